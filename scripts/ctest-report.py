#!/usr/bin/env python3
"""Says how the cases of one ctest run ended, and what a run left behind.

  ctest-report.py cases CONSOLE_LOG LAST_TEST_LOG
      One line per case, "<result> <seconds> <name>", in the order ctest
      finished them. The result is one of
        passed     the case passed
        assertion  GoogleTest reported a failure (the case ran to its end)
        time-out   ctest ended the case at its time limit
        crash      it ended otherwise: an exception, a signal, an exit code
                   without a failure report, or it did not start
      CONSOLE_LOG is what ctest printed; LAST_TEST_LOG is the
      Testing/Temporary/LastTest.log of the same run (each case's output).

  ctest-report.py leftovers WINEPREFIX
      The programs still running in the Wine session of WINEPREFIX other than
      Wine's own, one "<pid> <command>" line each: a test program or a helper
      it started that outlived its case (and may hold a case's output pipe).
"""
import os
import re
import sys

RESULT_LINE = re.compile(
    r"^\s*\d+/\d+ Test\s+#\d+: (?P<name>.+) \.+\s*(?:\*\*\*)?(?P<status>.+?)\s+(?P<seconds>[\d.]+) sec$")
OUTPUT_START = re.compile(r"^\d+/\d+ Test: (?P<name>.+)$")
# What GoogleTest prints for a failed expectation or assertion, also for one
# raised after the last case (the leftover-thread check of GTestMain.cpp).
FAILURE_MARKS = ("[  FAILED  ]", ": Failure\n", "Failure\nExpected", "unknown file: Failure")


def case_outputs(last_test_log):
    outputs, name, lines = {}, None, []
    try:
        with open(last_test_log, errors="replace") as log:
            for line in log:
                start = OUTPUT_START.match(line.rstrip("\n"))
                if start:
                    name, lines = start.group("name"), []
                elif name is not None and line.startswith("<end of output>"):
                    outputs[name] = "".join(lines)
                    name = None
                elif name is not None:
                    lines.append(line)
    except OSError:
        pass
    return outputs


def classify(status, output):
    if status == "Passed":
        return "passed"
    if status == "Timeout":
        return "time-out"
    if status == "Failed" and any(mark in output for mark in FAILURE_MARKS):
        return "assertion"
    return "crash"


def cases(console_log, last_test_log):
    outputs = case_outputs(last_test_log)
    with open(console_log, errors="replace") as console:
        for line in console:
            found = RESULT_LINE.match(line)
            if found:
                result = classify(found.group("status").strip(), outputs.get(found.group("name"), ""))
                print(result, found.group("seconds"), found.group("name"))


# Wine's own programs of a session; everything else still running is left over.
WINE_OWN = ("wineserver", "services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe", "rpcss.exe",
            "explorer.exe", "session-keeper.exe", "conhost.exe", "tabtip.exe")


def leftovers(prefix):
    key = ("WINEPREFIX=" + prefix).encode()
    for pid in sorted((p for p in os.listdir("/proc") if p.isdigit()), key=int):
        try:
            # Only Wine's processes: the shells and tools around a run see the
            # same WINEPREFIX.
            if not os.path.basename(os.readlink("/proc/%s/exe" % pid)).startswith("wine"):
                continue
            with open("/proc/%s/environ" % pid, "rb") as environ:
                if key not in environ.read().split(b"\0"):
                    continue
            with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                command = cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        program = re.split(r"[\\/]", command.split(" ")[0])[-1].lower() if command else ""
        if command and not any(program.startswith(own) for own in WINE_OWN):
            print(pid, command[:160])


def main(argv):
    if len(argv) == 4 and argv[1] == "cases":
        cases(argv[2], argv[3])
    elif len(argv) == 3 and argv[1] == "leftovers":
        leftovers(argv[2])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
