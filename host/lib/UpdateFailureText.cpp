/*
 * Turns a failure code and the statistics record into a sentence for the user. The code selects a
 * table row, the row gives the fixed meaning and says where the particulars are found: the file
 * text or a string field of the record. Particulars that turn out empty are dropped, so the
 * meaning then stands alone. A second entry point skips the table and joins the record's
 * diagnostic fields as they are.
 */
#include "UpdateFailureText.h"

#include <cwctype>

namespace {

// One table row. The detail value only selects a branch in DetailOf, so a new kind of detail needs
// a case there as well.
struct KnownFailure {
  DWORD code;
  const wchar_t* meaning;
  enum class Detail { kNone, kFile, kDownloadReason, kReplacedFile, kFreeSpace, kFailureText } detail;
};

// The codes the version updater and the update component end a run with.
constexpr KnownFailure kFailures[] = {
    {262, L"a downloaded file cannot be written to the staging folder", KnownFailure::Detail::kFile},
    {263, L"a file of the new version cannot be downloaded", KnownFailure::Detail::kDownloadReason},
    {264, L"the version list cannot be downloaded", KnownFailure::Detail::kDownloadReason},
    {280, L"an installed file cannot be replaced", KnownFailure::Detail::kReplacedFile},
    {738197867, L"the installed version is unknown to the version list", KnownFailure::Detail::kFile},
    {738197926, L"the version list is refused", KnownFailure::Detail::kFailureText},
    {738197990, L"the assistant of an earlier client update did not end in time", KnownFailure::Detail::kNone},
    {738197994, L"the installed version file cannot be written", KnownFailure::Detail::kFile},
    {738198003, L"a downloaded file does not match its size and MD5", KnownFailure::Detail::kFile},
    {738198007, L"the game's drive has too little free space", KnownFailure::Detail::kFreeSpace},
    {0x2C000401, L"the update was stopped", KnownFailure::Detail::kNone},
    {0x2C000402, L"no version server was given", KnownFailure::Detail::kNone},
    {0x2C000403, L"no game folder was given", KnownFailure::Detail::kNone},
};

// A string field of the record, whichever scene the component wrote it with.
std::wstring StringField(const HostReportRecord& report, DWORD field) {
  // The key is a pair whose second part is the field number; the first part is ignored. Empty
  // strings are passed over, so a filled one under another key can still be found.
  for (const auto& entry : report.strings())
    if (entry.first.second == field && !entry.second.empty()) return entry.second;
  return std::wstring();
}

// The F part of the download diagnosis "G:<guid>F:<reason>T:<letter>D:<tick>".
std::wstring DownloadReason(const HostReportRecord& report) {
  // For "G:1F:1001T:aD:77" start is 3 and tick is 12. "T:a" takes the three characters before
  // "D:", so the reason is the 4 characters from position 5, "1001". The test against start + 5
  // keeps that length from going below zero. The last "D:" is used, so one inside the reason does
  // not cut it short.
  const std::wstring text = StringField(report, 8);
  const size_t start = text.find(L"F:");
  const size_t tick = text.rfind(L"D:");
  if (start == std::wstring::npos || tick == std::wstring::npos || tick < start + 5) return std::wstring();
  return text.substr(start + 2, tick - 3 - (start + 2));
}

// System messages usually end in a line break, which is trimmed so that the text fits inside a
// sentence. A code without a message gives length 0 and leaves just the number.
std::wstring SystemErrorText(DWORD error) {
  wchar_t text[256] = {};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                      text, 255, nullptr);
  std::wstring words(text, length);
  while (!words.empty() && std::iswspace(words.back())) words.pop_back();
  return L"system error " + std::to_wstring(error) + (words.empty() ? L"" : L": " + words);
}

// "<path>E:<system error>", as the updater gives a file it could not replace.
std::wstring ReplacedFileText(const std::wstring& file) {
  // The search runs from the end because the path itself may begin with drive E:
  // "E:\game\a.pakE:32" splits into "E:\game\a.pak" and 32. With no mark, or nothing after it, the
  // text is returned unchanged.
  const size_t mark = file.rfind(L"E:");
  if (mark == std::wstring::npos || mark + 2 >= file.size()) return file;
  const DWORD error = wcstoul(file.c_str() + mark + 2, nullptr, 10);
  return file.substr(0, mark) + L" (" + SystemErrorText(error) + L")";
}

std::wstring DetailOf(const KnownFailure& known, const std::wstring& file, const HostReportRecord& report) {
  switch (known.detail) {
    case KnownFailure::Detail::kFile: return file;
    case KnownFailure::Detail::kDownloadReason: return DownloadReason(report);
    case KnownFailure::Detail::kReplacedFile: return ReplacedFileText(file);
    case KnownFailure::Detail::kFreeSpace: return StringField(report, 6);
    case KnownFailure::Detail::kFailureText: return StringField(report, 2);
    case KnownFailure::Detail::kNone: break;
  }
  return std::wstring();
}

}  // namespace

// A code that is not in the table gives "an unknown failure", with the file text when there is
// one; the number itself is not part of the words.
std::wstring UpdateFailureInWords(DWORD errorCode, const std::wstring& file, const HostReportRecord& report) {
  for (const KnownFailure& known : kFailures) {
    if (known.code != errorCode) continue;
    const std::wstring detail = DetailOf(known, file, report);
    return detail.empty() ? known.meaning : std::wstring(known.meaning) + L": " + detail;
  }
  return file.empty() ? L"an unknown failure" : L"an unknown failure: " + file;
}

std::wstring UpdateFailureDiagnosis(const HostReportRecord& report) {
  std::wstring line;
  // This order is the order in the line. With just fields 8 and 6 filled, the result is field 8,
  // two spaces, field 6.
  for (DWORD field : {8u, 9u, 6u, 2u}) {
    const std::wstring text = StringField(report, field);
    if (text.empty()) continue;
    if (!line.empty()) line += L"  ";
    line += text;
  }
  return line;
}
