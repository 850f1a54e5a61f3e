#pragma once
#include "Abi.h"
#include "IComponent.h"

namespace Brisa {

struct IVexoMessageBox : IComponent {
  static constexpr DWORD kComponentId = 1378;
  virtual void VEXO_METHOD SetRootPath(const wchar_t* path) = 0;  // slot 8
  virtual int VEXO_METHOD DoModal(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type,
                                  BOOL useDefaultParent) = 0;        // slot 9
  virtual BOOL VEXO_METHOD SetDefaultParentWindow(HWND window) = 0;  // slot 10
  virtual int VEXO_METHOD DoModal_Ex(HWND parent, const wchar_t* text, const wchar_t* caption, const wchar_t* button1,
                                     const wchar_t* button2, const wchar_t* button3, const wchar_t* button4, UINT type,
                                     BOOL useDefaultParent) = 0;  // slot 11
};

}  // namespace Brisa
