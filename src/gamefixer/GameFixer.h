#pragma once
#include "framework/Component.h"
#include "interfaces/IGameFixer.h"

namespace Brisa {

class GameFixer : public TComponentImpl<IGameFixer, GameFixer, 65537, 1, 0> {
 public:
  GameFixer() = default;
  ~GameFixer() override = default;

  void Check(IGameFixerEvent* sink, ULONGLONG gameId, const wchar_t* gameFolder, bool fullCheck, bool quotedList,
             const wchar_t* checkListUrl, const wchar_t* checkListMd5, const wchar_t* baseUrl) override {}
  void Fix() override {}
  void Stop() override {}
  void SetWhiteListInfo(ULONGLONG gameId, const WhiteListInfo* info) override {}
  void Uninitialize() override {}
};

}  // namespace Brisa
