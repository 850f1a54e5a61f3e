/*
 * Turns a fixer result code into text through one constant table searched from top to bottom.
 * DescribeFixerResult gives the raw name and meaning, and FixerResultInWords builds its sentence
 * from that answer, so a new code needs only a new row in the table. The texts are string
 * literals, so the returned pointers stay valid for the life of the program.
 */
#include "FixerResults.h"

namespace {

struct KnownResult {
  // The key of the search. The codes have gaps (no 55, and a jump from 61 to 220), so a code
  // cannot serve as an index.
  int code;
  FixerResultText text;
};

// The results the fixer hands to OnCheckFinished and OnFixFinished, with what each one means to a user.
constexpr KnownResult kResults[] = {
    {0, {L"", L"success"}},
    {48,
     {L"ERROR_DOWNLOAD_FILE_FAILED", L"a download failed (the check list or a game file)"}},
    {49,
     {L"ERROR_REPLACE_FILE_FAILED", L"a downloaded file could not be moved over the installed one"}},
    {50,
     {L"ERROR_INVALID_LIST_FILE_INFO", L"the check list's address or MD5 is missing or unusable"}},
    {51,
     {L"ERROR_FILE_HASH_NOT_MATCHED", L"a downloaded file has the wrong MD5 digest"}},
    {52,
     {L"ERROR_MAKE_GAMEPATH_DIR_FAILED", L"a folder of the game could not be created"}},
    {53,
     {L"ERROR_REMOVE_READONLY_ATTR_FAILED", L"the read-only attribute of an installed file could not be removed"}},
    {54,
     {L"ERROR_CREATE_DOWNLOAD_PATH_FAILED", L"the temporary download folder could not be created"}},
    {56,
     {L"ERROR_INVALID_BRISADL_CALLBACK_TASK_ID", L"the download engine reported an invalid task"}},
    {57,
     {L"ERROR_BRISA_CALLBACK_NOT_MATCH", L"the download engine reported a task that is not the running one"}},
    {58,
     {L"ERROR_CREATE_MESSAGE_WINDOW_FAILED", L"the fixer has no message window, so no result could reach the host"}},
    {59,
     {L"ERROR_CREATE_CHECKING_THREAD_FAILED", L"the checking thread could not be started"}},
    {60,
     {L"ERROR_INVAILD_CHECKLIST_FORMAT",
      L"the check list is not usable (its name lacks \".lst\", or it names unsafe paths)"}},
    {61, {L"ERROR_CHECKLIST_TOO_LARGE", L"the check list holds more records than a check takes (2,000,000)"}},
    {220, {L"", L"the download engine component is missing"}},
    {221, {L"", L"the download engine did not start"}},
    {6101019,
     {L"ERROR_INVALID_BRISADL_TASK_ID", L"the download engine refused to start a download"}},
};

}  // namespace

FixerResultText DescribeFixerResult(int result) {
  for (const KnownResult& known : kResults)
    if (known.code == result) return known.text;
  // The name is empty here, not null, because FixerResultInWords reads its first character.
  return {L"", L"an unknown result"};
}

std::wstring FixerResultInWords(int result) {
  const FixerResultText text = DescribeFixerResult(result);
  std::wstring words = std::wstring(text.meaning) + L" (" + std::to_wstring(result);
  // Rows without a name leave out the comma part: 220 gives "the download engine component is
  // missing (220)", while 48 ends in "(48, ERROR_DOWNLOAD_FILE_FAILED)".
  if (text.name[0] != L'\0') words += std::wstring(L", ") + text.name;
  return words + L")";
}
