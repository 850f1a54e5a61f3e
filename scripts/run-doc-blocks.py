#!/usr/bin/env python3
"""Runs the shell blocks of the README and docs/ as a reader pastes them.

Every ```sh block of the given Markdown files runs, in file order and block
order, in one bash session (so a variable or a folder a block makes is there
for the next), from a scratch folder that stands for the top of the checkout:
each top-level entry of the checkout is linked into it and `build` names the
build folder, while whatever the blocks write stays in the scratch folder
(HOME included).

Each command line must end with exit code 0, or with N where a comment line
below it says "(exit code N)". A block that cannot run unattended (a
synopsis, a window someone must click, files of the reader's own) carries
the line <!-- not run: REASON --> right above its fence.

Documented ports (--port N and the addresses that use them) are replaced with
free ones, file by file, so the run cannot meet another server on the
machine; the servers a file starts in the background are stopped when its
blocks are done. A program the blocks leave running fails the run.

  run-doc-blocks.py CHECKOUT BUILD_DIR FILE.md...
"""
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile

NOT_RUN = re.compile(r"^<!--\s*not run:\s*(.+?)\s*-->\s*$")
FENCE_OPEN = re.compile(r"^```(sh|bash)\s*$")
EXIT_CODE = re.compile(r"\(exit code (\d+)\)")
PORT = re.compile(r"--port (\d+)")


def read_blocks(path):
    """(first line number, lines, reason it is not run or None) per sh block."""
    blocks = []
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        if FENCE_OPEN.match(lines[i]):
            marker = NOT_RUN.match(lines[i - 1]) if i > 0 else None
            start = i + 1
            end = start
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            if end == len(lines):
                sys.exit(f"{path}:{i + 1}: the block is never closed")
            blocks.append((start + 1, lines[start:end], marker.group(1) if marker else None))
            i = end
        i += 1
    return blocks


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def with_free_ports(blocks):
    ports = {}
    for _, lines, reason in blocks:
        if reason is None:
            for line in lines:
                for port in PORT.findall(line):
                    ports.setdefault(port, str(free_port()))
    if not ports:
        return blocks
    pattern = re.compile(r"(?<=[:\s])(" + "|".join(ports) + r")\b")
    return [(start, [pattern.sub(lambda m: ports[m.group(1)], line) for line in lines], reason)
            for start, lines, reason in blocks]


def expected_codes(lines):
    """The command lines of a block, each with the exit code its comments expect."""
    commands = []
    for number, line in enumerate(lines):
        stripped = line.strip()
        if not stripped:
            continue
        if stripped.startswith("#"):
            found = EXIT_CODE.search(stripped)
            if found and commands:
                commands[-1][2] = int(found.group(1))
            continue
        commands.append([number, line, 0])
    return commands


def script_for(files):
    parts = [
        "__vexo_check() {  # status expected file line text",
        '  [ "$1" = "$2" ] && return 0',
        '  echo "doc blocks: $3:$4 ended with exit code $1, the text says $2: $5" >&2',
        '  echo "doc blocks: (a block a reader cannot run unattended, such as a synopsis, takes the line' +
        ' <!-- not run: REASON --> right above its fence)" >&2',
        '  kill $(jobs -p) 2>/dev/null; exit 1',
        "}",
    ]
    counts = []
    for path, shown in files:
        blocks = with_free_ports(read_blocks(path))
        run = [b for b in blocks if b[2] is None]
        counts.append((shown, len(run), len(blocks) - len(run)))
        for start, lines, _ in run:
            parts.append(f"echo '== {shown}:{start}'")
            for number, line, code in expected_codes(lines):
                parts.append(line)
                parts.append(f"__vexo_check $? {code} {shlex.quote(shown)} {start + number} {shlex.quote(line.strip())}")
        parts.append("kill $(jobs -p) 2>/dev/null; wait 2>/dev/null")
    return "\n".join(parts) + "\n", counts


def leftover_processes(marker):
    """Processes still running from the scratch folder (its name in their command line)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            command = open(f"/proc/{entry}/cmdline", "rb").read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if marker in command and "run-doc-blocks" not in command:
            found.append((int(entry), command.strip()))
    return found


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    checkout, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    files = [(os.path.join(checkout, name), name) for name in sys.argv[3:]]
    script, counts = script_for(files)
    scratch = tempfile.mkdtemp(prefix="vexo-doc-blocks.")
    try:
        for entry in os.listdir(checkout):
            if entry not in ("build", ".git") and not entry.startswith("build"):
                os.symlink(os.path.join(checkout, entry), os.path.join(scratch, entry))
        os.symlink(build, os.path.join(scratch, "build"))
        # `~` is a home of the run's own: a block that writes there (a key, a
        # setting) must not touch the home of whoever runs the tests.
        home = os.path.join(scratch, "home")
        os.mkdir(home)
        result = subprocess.run(["bash", "-c", script], cwd=scratch, stdin=subprocess.DEVNULL,
                                env=dict(os.environ, HOME=home))
        # A program the blocks started and nobody stopped would stay on the
        # reader's machine too: a fault of the text. It is ended here.
        leftovers = leftover_processes(os.path.basename(scratch))
        for pid, command in leftovers:
            print(f"doc blocks: still running after the blocks: {command}")
            try:
                os.kill(pid, 15)
            except OSError:
                pass
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    summary = ", ".join(f"{name} {ran} run, {skipped} not run" for name, ran, skipped in counts if ran + skipped)
    print(f"doc blocks: {summary}")
    sys.exit(result.returncode or (1 if leftovers else 0))


if __name__ == "__main__":
    main()
