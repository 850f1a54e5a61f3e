#pragma once
// The game file fixer (component 65537) as its owner sees it, the owner's
// event sink, and the records both exchange.
#include "IComponent.h"
#include "IEvent.h"

namespace Brisa {

// Field widths of BrokenFilesInfo and WhiteListInfo.
constexpr int kBrokenFilesShown = 5;
constexpr int kWhiteListEntries = 5;

#pragma pack(push, 1)
// Files of one game that a quoted check list must not check: each entry is a
// path fragment (NUL-terminated UTF-8, at most 259 bytes); a record whose
// path contains one, ignoring case, is dropped. 330 32-bit words.
struct WhiteListInfo {
  DWORD dwReserved;
  DWORD dwCount;  // entries in use; only the first five are read
  char szEntries[kWhiteListEntries][260];
  DWORD dwTail[3];
};

struct BrokenFilesInfo {
  DWORD dwCount;
  wchar_t szNames[kBrokenFilesShown][260];
  wchar_t szPaths[kBrokenFilesShown][520];
};
#pragma pack(pop)
static_assert(sizeof(WhiteListInfo) == 330 * 4, "WhiteListInfo is 330 words");
static_assert(sizeof(BrokenFilesInfo) == 4 + 5 * 260 * 2 + 5 * 520 * 2, "BrokenFilesInfo layout");

// The owner's sink; called on the fixer's window thread.
struct IGameFixerEvent {
  virtual void OnCheckProgress(ULONGLONG gameId, int stage, int value) = 0;  // slot 0
  virtual void OnFixProgress(ULONGLONG gameId, int percentage) = 0;          // slot 1
  virtual void OnCheckFinished(ULONGLONG gameId, int result, const wchar_t* message, int brokenCount,
                               const BrokenFilesInfo* broken, const wchar_t* currentFile) = 0;  // slot 2
  virtual void OnFixFinished(ULONGLONG gameId, int result, const wchar_t* message,
                             const wchar_t* currentFile) = 0;  // slot 3
};

struct IGameFixer : IComponent {
  static constexpr DWORD kComponentId = 65537;
  virtual void Check(IGameFixerEvent* sink, ULONGLONG gameId, const wchar_t* gameFolder, bool fullCheck,
                     bool quotedList, const wchar_t* checkListUrl, const wchar_t* checkListMd5,
                     const wchar_t* baseUrl) = 0;                              // slot 8
  virtual void Fix() = 0;                                                      // slot 9
  virtual void Stop() = 0;                                                     // slot 10
  virtual void SetWhiteListInfo(ULONGLONG gameId, const WhiteListInfo* info) = 0;  // slot 11
};

}  // namespace Brisa
