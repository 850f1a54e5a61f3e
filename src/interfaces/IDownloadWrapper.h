#pragma once
#include "IComponent.h"
#include "IEvent.h"

namespace Brisa {

struct IDownloadWrapper : IComponent {
  static constexpr DWORD kComponentId = 33554457;
  virtual void SetDownloadEventSink(IEvent* sink) = 0;  // slot 8
  // slot 9: 1 when the engine created a task, else 0.
  virtual int StartDownload(const wchar_t* address, const wchar_t* secondText, DWORD taskValueA,
                            DWORD taskValueB) = 0;
};

}  // namespace Brisa
