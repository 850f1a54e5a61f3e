#pragma once
#include "framework/Component.h"
#include "interfaces/IDownloadWrapper.h"

namespace Brisa {

class CDownloadwrapper : public TComponentImpl<IDownloadWrapper, CDownloadwrapper, 33554457, 1, 1> {
 public:
  CDownloadwrapper() = default;
  ~CDownloadwrapper() override = default;

  void SetDownloadEventSink(IEvent* sink) override {}
  int StartDownload(const wchar_t* address, const wchar_t* secondText, DWORD taskValueA,
                    DWORD taskValueB) override {
    return 0;
  }
  void Uninitialize() override {}
};

}  // namespace Brisa
