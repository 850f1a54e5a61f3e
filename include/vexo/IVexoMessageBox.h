#pragma once
#include "IComponent.h"

namespace Brisa {

struct IVexoMessageBox : IComponent {
  static constexpr DWORD kComponentId = 1378;
  virtual void SetRootPath(const wchar_t* path) = 0;  // slot 8
  virtual int DoModal(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type,
                      BOOL useDefaultParent) = 0;      // slot 9
  virtual BOOL SetDefaultParentWindow(HWND window) = 0;  // slot 10
  virtual int DoModal_Ex(HWND parent, const wchar_t* text, const wchar_t* caption, const wchar_t* button1,
                         const wchar_t* button2, const wchar_t* button3, const wchar_t* button4, UINT type,
                         BOOL useDefaultParent) = 0;  // slot 11
};

}  // namespace Brisa
