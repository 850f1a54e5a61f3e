#pragma once
// The user-facing texts of a failed update, composed from the launcher's
// configuration: the error tip and its link for an error code (entries
// ErrorTips[ErrorCode=N] of updateconfig.cfg with the defaults of
// DefaultErrorCodeTip and DefaultErrorTip), the prompt texts of
// config\prompt.ini, and the diagnosis texts written into the statistics.
//
// Pure functions over the configuration readers: nothing here keeps state.
// Placeholders are replaced within the 1,024-character notice: a replacement
// that would reach that bound is not made and replacing that placeholder
// stops (the notice is empty when not even the first one fitted). Tip and
// link go out in code page 936 and only whole: a text that does not fit the
// 1,024-byte field leaves it empty.
#include <windows.h>

#include <cstddef>
#include <string>

#include "vexo/UpdateProgressRecords.h"
#include "update/config/ConfigReaders.h"

namespace Brisa {

constexpr size_t kTipChars = 1024;      // notice, underline and address texts
constexpr size_t kTipFieldBytes = 1024;  // the narrow tip and link fields
constexpr size_t kPromptTextChars = 520;
// A narrow tip or link field: the size travels with the text.
using TipField = char[kTipFieldBytes];

// The tip of the code into tip and link (zero-filled by the caller). A code without notice takes the defaults: DefaultErrorTip for
// code 0; for any other code DefaultErrorCodeTip with "${ERRORCODE}",
// "${PROJECTNAME}" and "${PATCHPROJECTNAME}" replaced in its notice.
void ComposeErrorTip(CLiveUpdateConfig::CAssist& config, int errorCode, const wchar_t* patchProjectName,
                     TipField& tip, TipField& link);

// The same for a failure that names a file: only code 0 takes
// DefaultErrorTip, no code or project placeholders are replaced, and every
// "${FILENAME}" of the notice (configured or default) becomes file.
void ComposeErrorTipWithFile(CLiveUpdateConfig::CAssist& config, int errorCode, const wchar_t* file, TipField& tip,
                             TipField& link);

// The "type" of the code's tip entry; 0 when absent.
DWORD ReadErrorTipType(CLiveUpdateConfig::CAssist& config, int errorCode);

// Key "text" of the section named by the code in "config\prompt.ini" of the
// executable's directory, or of baseDirectory when given (normalised, so in
// lower case); "Login error：<code>" when there is none. result holds
// kPromptTextChars characters.
void ComposePromptText(int code, const wchar_t* baseDirectory, wchar_t* result);

// A file text of code 280 is "<file>E:<system error>": splits it at its last
// capital E. 1 when there is one with at least one character after "E:".
BOOL SplitSystemErrorText(const wchar_t* fileText, std::wstring* file, std::wstring* systemError);

// "Free Disk Space:<n>M" (MiB when at least one), else "<n>K", else "<n>B",
// into text (260 characters).
void FormatFreeDiskSpace(ULONGLONG freeBytes, wchar_t* text, size_t capacity);

// The download diagnosis "G:<guid>F:<F part>T:<t|x>D:<tick>" ("{no Guid}"
// for an empty guid) and the host diagnosis "H:<H part>W:<W part>L:<L>E:<E>"
// of the updater's failure detail, each cut to capacity - 1 characters.
void FormatDownloadDiagnosis(const UpdateFailureDetail& detail, const std::wstring& guid, DWORD tick,
                             wchar_t* text, size_t capacity);
void FormatHostDiagnosis(const UpdateFailureDetail& detail, wchar_t* text, size_t capacity);

// The failing address over two statistics fields: its first 126 characters
// and, when it is longer, the following ones (at most 259; rest is empty
// otherwise).
void SplitFailingAddress(const std::wstring& address, std::wstring* start, std::wstring* rest);

// What can be told about the file of a failure: it opens for reading and
// writing (and its size), or why not ("%s;access deny", "%s;file not exist",
// ...). At most 519 characters into text (520).
void DescribeFileAccess(const wchar_t* file, wchar_t* text, size_t capacity);

}  // namespace Brisa
