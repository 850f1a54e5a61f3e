#pragma once
#include "IComponent.h"
#include "IEvent.h"

namespace Brisa {

struct WhiteListInfo;

// Field widths of BrokenFilesInfo.
constexpr int kBrokenFilesShown = 5;

#pragma pack(push, 1)
struct BrokenFilesInfo {
  DWORD dwCount;
  wchar_t szNames[kBrokenFilesShown][260];
  wchar_t szPaths[kBrokenFilesShown][520];
};
#pragma pack(pop)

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
