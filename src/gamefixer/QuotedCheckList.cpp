#include "gamefixer/QuotedCheckList.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/Log.h"
#include "gamefixer/ParseList.h"
#include "util/PathFunctions.h"
#include "util/TextConvert.h"

namespace Brisa {

class GameFixer;

namespace {

using Log = TLogHelp<GameFixer, 1>;

constexpr size_t kWhiteEntryBytes = sizeof(WhiteListInfo::szEntries[0]);

// Limits the stated count to the array size, so loops over the entries stay inside the block.
DWORD UsedEntries(const WhiteListInfo& whiteList) {
  return whiteList.dwCount < static_cast<DWORD>(kWhiteListEntries) ? whiteList.dwCount
                                                                    : static_cast<DWORD>(kWhiteListEntries);
}

// At most 259 bytes of an entry, whatever the block holds.
std::string EntryText(const char (&entry)[kWhiteEntryBytes]) {
  return std::string(entry, strnlen(entry, kWhiteEntryBytes - 1));
}

std::wstring LowerAscii(const wchar_t* text) {
  std::wstring lower(text);
  for (wchar_t& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return lower;
}

bool HasZipFileExtension(const std::wstring& checkListFile) {
  wchar_t value[256] = {};
  GetPrivateProfileStringW(L"CheckFile", L"ZipFileExtension", L"", value, 256, checkListFile.c_str());
  return value[0] != L'\0';
}

}  // namespace

// Rewrites each used entry in place: "/Data/Log" becomes "data\log". Only one leading separator is
// removed. Bytes of non-ASCII UTF-8 characters lie above the ASCII range and stay as they are.
void NormaliseWhiteList(WhiteListInfo& whiteList) {
  for (DWORD i = 0; i < UsedEntries(whiteList); ++i) {
    std::string entry = EntryText(whiteList.szEntries[i]);
    for (char& c : entry) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c == '/') c = '\\';
    }
    if (!entry.empty() && entry[0] == '\\') entry.erase(0, 1);
    // Clearing the whole slot first removes the old tail and keeps the text terminated, as it is
    // at most one byte shorter than the slot.
    memset(whiteList.szEntries[i], 0, kWhiteEntryBytes);
    memcpy(whiteList.szEntries[i], entry.data(), entry.size());
    Log::LogTrace(L"[T][GameFixer::GetCheckList] whitefile: %s", Utf8ToWide(entry).c_str());
  }
}

void DropWhiteListed(CheckFileList& list, const WhiteListInfo& whiteList) {
  std::vector<std::wstring> fragments;
  // Converted once here rather than again for each record.
  for (DWORD i = 0; i < UsedEntries(whiteList); ++i) fragments.push_back(Utf8ToWide(EntryText(whiteList.szEntries[i])));
  if (fragments.empty()) return;
  // A fragment matches anywhere in the path, so "log\" covers "data\log\a.txt".
  list.Filter([&fragments](const CheckFileInfo& record) {
    const std::wstring path = LowerAscii(record.szPath.c_str());
    for (const std::wstring& fragment : fragments)
      if (path.find(fragment) != std::wstring::npos) return false;
    return true;
  });
}

void ReadQuotedSection(const std::wstring& checkListFile, CheckFileList& list, const wchar_t* sectionKey,
                       DWORD typeCode, const WhiteListInfo* whiteList) {
  CheckListFileTable table;
  DWORD refused = 0;
  {
    CParseList reader;
    reader.ParseCheckList(GetParentPath(checkListFile).c_str(), GetLastPathPart(checkListFile).c_str(), sectionKey,
                          typeCode);
    if (reader.TooLarge()) throw CheckListTooLarge();
    reader.TakeFileList(table);
    refused = reader.RefusedEntries();
  }
  if (list.size() + table.size() + refused > kMaxCheckListRecords) throw CheckListTooLarge();
  for (const auto& item : table)
    list.Add(item.first.data(), item.first.size(), item.second.szMd5.data(), item.second.szMd5.size(),
             item.second.dwSize, item.second.dwFlag != 0 ? 1 : 0);
  list.AddEmpty(refused);
  if (whiteList != nullptr) DropWhiteListed(list, *whiteList);
}

void ReadQuotedCheckList(const std::wstring& checkListFile, CheckFileList& keyList, CheckFileList& autoList,
                         WhiteListInfo* whiteList) {
  keyList.clear();
  autoList.clear();
  // A non-empty ZipFileExtension value leaves both lists empty and the white list unchanged.
  if (HasZipFileExtension(checkListFile)) return;
  Log::LogTrace(L"[T][GameFixer::GetCheckList], whitelist:");
  if (whiteList != nullptr) NormaliseWhiteList(*whiteList);
  ReadQuotedSection(checkListFile, keyList, L"[KeyCheck]", 1, whiteList);
  ReadQuotedSection(checkListFile, autoList, L"[AutoCheck]", 1, whiteList);
}

}  // namespace Brisa
