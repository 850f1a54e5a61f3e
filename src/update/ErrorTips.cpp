/*
 * Builds the texts shown or recorded when an update fails, from configuration entries, an ini file
 * and the caller's failure details. The two tip composers share one path: read the three texts of
 * the code's entry, fall back to defaults when the notice is empty, fill placeholders, cut the
 * notice at its link text, then narrow notice and address into the caller's fields. The cut comes
 * after the replacements, so it searches the expanded notice. The remaining functions do not
 * depend on each other and hand their results straight back to the caller.
 */
#include "update/ErrorTips.h"

#include <errno.h>
#include <io.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "update/NarrowFields.h"
#include "util/EmptyClass.h"
#include "util/FixedBuffer.h"
#include "util/ScopedHandle.h"

namespace Brisa {
namespace {

// The three texts of a tip entry.
struct TipTexts {
  wchar_t szNotice[kTipChars] = {};
  wchar_t szUnderLine[kTipChars] = {};
  wchar_t szOpenAddr[kTipChars] = {};
};

void ReadTipEntry(CLiveUpdateConfig::CAssist& config, int errorCode, TipTexts* texts) {
  config.GetErrorTips(errorCode, L"Notice", texts->szNotice, kTipChars);
  config.GetErrorTips(errorCode, L"UnderLine", texts->szUnderLine, kTipChars);
  config.GetErrorTips(errorCode, L"OpenAddr", texts->szOpenAddr, kTipChars);
}

void ReadDefaultCodeTip(CLiveUpdateConfig::CAssist& config, TipTexts* texts) {
  config.GetLiveUpdateInfo(L"DefaultErrorCodeTip", L"Notice", texts->szNotice, kTipChars);
  config.GetLiveUpdateInfo(L"DefaultErrorCodeTip", L"UnderLine", texts->szUnderLine, kTipChars);
  config.GetLiveUpdateInfo(L"DefaultErrorCodeTip", L"OpenAddr", texts->szOpenAddr, kTipChars);
}

// Every placeholder in the notice replaced under the bound rule.
void ReplaceInNotice(wchar_t* notice, const wchar_t* placeholder, const wchar_t* value) {
  // The result is built in a second buffer because the notice is both the input and the final
  // destination. A null value counts as empty text, so its placeholder simply disappears.
  wchar_t replaced[kTipChars] = {};
  EmptyClass::ReplaceAll(notice, placeholder, value != nullptr ? value : L"", replaced, kTipChars);
  CopyIfFitsElseEmpty(notice, kTipChars, replaced);
}

// The link text is shown apart: the notice ends where it begins.
void CutAtUnderLine(TipTexts* texts) {
  // wcsstr finds an empty search text at the very start, so without this test a tip with no link
  // text would lose its whole notice.
  if (texts->szUnderLine[0] == L'\0') return;
  // The first occurrence counts: "Retry or see help" with the link text "see help" becomes "Retry
  // or ".
  if (wchar_t* at = wcsstr(texts->szNotice, texts->szUnderLine)) *at = L'\0';
}

// The fields are references to arrays, so sizeof gives the full 1,024 bytes; with plain pointers
// it would give the pointer size. Chinese characters take two bytes each in the target code page,
// so a 600-character Chinese notice fits the wide buffer but needs 1,200 bytes and leaves the tip
// empty.
void WriteTip(const TipTexts& texts, TipField& tip, TipField& link) {
  CopyNarrowIfFits(texts.szNotice, kCodePageChinese, tip, sizeof(tip));
  CopyNarrowIfFits(texts.szOpenAddr, kCodePageChinese, link, sizeof(link));
}

}  // namespace

void ComposeErrorTip(CLiveUpdateConfig::CAssist& config, int errorCode, const wchar_t* patchProjectName,
                     TipField& tip, TipField& link) {
  TipTexts texts;
  ReadTipEntry(config, errorCode, &texts);
  // Only the notice decides whether the defaults apply; an entry with just a link text or an
  // address still counts as having no tip.
  if (texts.szNotice[0] == L'\0') {
    if (errorCode == 0) {
      // Only the notice is read here, so the link text and address from the code's own entry stay
      // in use.
      config.GetLiveUpdateInfo(L"DefaultErrorTip", L"Notice", texts.szNotice, kTipChars);
    } else {
      ReadDefaultCodeTip(config, &texts);
      // The longest int, "-2147483648", has 11 characters and fits. _snwprintf writes no
      // terminator when the count is used up, hence the explicit one in the last element.
      wchar_t code[16];
      _snwprintf(code, 15, L"%d", errorCode);
      code[15] = L'\0';
      wchar_t projectName[260] = {};
      config.GetTaskInfo(L"ProjectOption", L"projectname", projectName, 260);
      // The replacements run one after another on the same notice, so a placeholder contained in
      // an inserted value is itself replaced if its turn is still to come.
      ReplaceInNotice(texts.szNotice, L"${ERRORCODE}", code);
      ReplaceInNotice(texts.szNotice, L"${PROJECTNAME}", projectName);
      ReplaceInNotice(texts.szNotice, L"${PATCHPROJECTNAME}", patchProjectName);
    }
  }
  CutAtUnderLine(&texts);
  WriteTip(texts, tip, link);
}

void ComposeErrorTipWithFile(CLiveUpdateConfig::CAssist& config, int errorCode, const wchar_t* file, TipField& tip,
                             TipField& link) {
  TipTexts texts;
  ReadTipEntry(config, errorCode, &texts);
  if (texts.szNotice[0] == L'\0') {
    if (errorCode == 0) {
      config.GetLiveUpdateInfo(L"DefaultErrorTip", L"Notice", texts.szNotice, kTipChars);
    } else {
      ReadDefaultCodeTip(config, &texts);
    }
  }
  // Runs for configured and default notices alike, whereas ComposeErrorTip fills placeholders only
  // in its default. It must precede the cut, which may remove part of the notice.
  ReplaceInNotice(texts.szNotice, L"${FILENAME}", file);
  CutAtUnderLine(&texts);
  WriteTip(texts, tip, link);
}

DWORD ReadErrorTipType(CLiveUpdateConfig::CAssist& config, int errorCode) {
  // Starts at 0 so that a lookup that writes nothing yields type 0.
  int type = 0;
  config.GetErrorType(errorCode, L"type", &type);
  return static_cast<DWORD>(type);
}

void ComposePromptText(int code, const wchar_t* baseDirectory, wchar_t* result) {
  // An empty result doubles as the "nothing found" mark tested at the end, so it must be set
  // before any step that can be skipped.
  result[0] = L'\0';
  wchar_t section[16];
  _itow(code, section, 10);
  wchar_t path[MAX_PATH] = {};
  BOOL havePath;
  if (baseDirectory == nullptr) {
    havePath = EmptyClass::ResolvePath(L"config\\prompt.ini", path, MAX_PATH, nullptr);
  } else {
    // A base directory that does not fit, or whose ".." leave it, names no file.
    havePath = EmptyClass::FormatText(path, MAX_PATH, FALSE, L"%s\\%s", baseDirectory, L"config\\prompt.ini") &&
               EmptyClass::NormalizePath(path, MAX_PATH);
  }
  if (havePath) EmptyClass::ReadIniString(path, section, L"text", result, kPromptTextChars);
  // Also taken when the key exists but is empty. The escape is the full-width colon; it ends at
  // the percent sign, but a hexadecimal digit placed right after it would become part of the
  // escape.
  if (result[0] == L'\0') EmptyClass::FormatText(result, kPromptTextChars, TRUE, L"Login error\xff1a%d", code);
}

BOOL SplitSystemErrorText(const wchar_t* fileText, std::wstring* file, std::wstring* systemError) {
  if (fileText == nullptr) return FALSE;
  // The last E is used because the path may contain capital E's itself. For "C:\a.txtE:32" it is
  // at index 8, which gives the file "C:\a.txt" and the error "32".
  const wchar_t* last = wcsrchr(fileText, L'E');
  if (last == nullptr) return FALSE;
  const size_t position = static_cast<size_t>(last - fileText);
  // Ensures that last + 2 points at a real character: "C:\a.txtE:" has length 10, which is not
  // above 8 + 2, and is refused. Both outputs are untouched on every FALSE return.
  if (wcslen(fileText) <= position + 2) return FALSE;
  file->assign(fileText, position);
  systemError->assign(last + 2);
  return TRUE;
}

// Integer division drops the fraction: 1,572,864 bytes print as 1M, 1,536 as 1K and 1,023 as
// 1023B.
void FormatFreeDiskSpace(ULONGLONG freeBytes, wchar_t* text, size_t capacity) {
  if (freeBytes / 1048576 > 0) {
    EmptyClass::FormatText(text, capacity, TRUE, L"Free Disk Space:%I64uM", freeBytes / 1048576);
  } else if (freeBytes / 1024 > 0) {
    EmptyClass::FormatText(text, capacity, TRUE, L"Free Disk Space:%I64uK", freeBytes / 1024);
  } else {
    EmptyClass::FormatText(text, capacity, TRUE, L"Free Disk Space:%I64uB", freeBytes);
  }
}

void FormatDownloadDiagnosis(const UpdateFailureDetail& detail, const std::wstring& guid, DWORD tick,
                             wchar_t* text, size_t capacity) {
  // Held in a local so that the pointer from c_str() stays valid during the formatting call.
  const std::wstring downloadPart = FieldText(detail.szDownloadPart);
  EmptyClass::FormatText(text, capacity, TRUE, L"G:%sF:%sT:%cD:%d", guid.empty() ? L"{no Guid}" : guid.c_str(),
                   downloadPart.c_str(), detail.dwTFlag == 0 ? L't' : L'x', tick);
}

void FormatHostDiagnosis(const UpdateFailureDetail& detail, wchar_t* text, size_t capacity) {
  const std::wstring hostPart = FieldText(detail.szHostPart);
  const std::wstring wherePart = FieldText(detail.szWherePart);
  EmptyClass::FormatText(text, capacity, TRUE, L"H:%sW:%sL:%dE:%d", hostPart.c_str(), wherePart.c_str(), detail.nLPart,
                   detail.nEPart);
}

// An address of 400 characters gives 126 and 259, and the last 15 are dropped. The length test is
// needed because substr throws when its start lies beyond the end, as it would for a 100-character
// address.
void SplitFailingAddress(const std::wstring& address, std::wstring* start, std::wstring* rest) {
  constexpr size_t kStartChars = 126;
  constexpr size_t kRestChars = 259;
  *start = address.substr(0, kStartChars);
  *rest = address.size() > kStartChars ? address.substr(kStartChars, kRestChars) : std::wstring();
}

void DescribeFileAccess(const wchar_t* file, wchar_t* text, size_t capacity) {
  const int access = _waccess(file, 0);
  // Saved at once, since later library calls may overwrite errno. Mode 0 above asks only whether
  // the file exists.
  const int accessError = errno;
  if (access == 0) {
    // Share mode 0 asks for exclusive use, so a file that another process holds open is reported
    // as an open error even though it exists. Write access makes a read-only file fail here too.
    ScopedHandle handle(
        CreateFileW(file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) {
      EmptyClass::FormatText(text, capacity, TRUE, L"%s;Open File Error:%lu", file, GetLastError());
      return;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle.get(), &size)) {
      EmptyClass::FormatText(text, capacity, TRUE, L"%s;GetFilesize Erro:%lu", file, GetLastError());
    } else {
      EmptyClass::FormatText(text, capacity, TRUE, L"%s;size:%I64dB", file, size.QuadPart);
    }
    return;
  }
  switch (accessError) {
    case EACCES:
      EmptyClass::FormatText(text, capacity, TRUE, L"%s;access deny", file);
      break;
    case ENOENT:
      EmptyClass::FormatText(text, capacity, TRUE, L"%s;file not exist", file);
      break;
    case EINVAL:
      EmptyClass::FormatText(text, capacity, TRUE, L"%s;param error", file);
      break;
    default:
      EmptyClass::FormatText(text, capacity, TRUE, L"%s;assess=-1", file);
      break;
  }
}

}  // namespace Brisa
