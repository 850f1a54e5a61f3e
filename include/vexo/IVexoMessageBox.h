#pragma once
// The message box (component 1378): modal dialogs in the launcher's look,
// built from the layout files "ui\Layout\*.tpf" below the root path. Both
// boxes run a modal loop on the calling thread until the box closes.
#include "Abi.h"
#include "IComponent.h"

namespace Brisa {

struct IVexoMessageBox : IComponent {
  static constexpr DWORD kComponentId = 1378;
  // slot 8: the folder that holds "ui\Layout" (until set: the host executable's).
  virtual void VEXO_METHOD SetRootPath(const wchar_t* path) = 0;
  // slot 9: a standard box; `type` is MB_* buttons | MB_ICON*, the text is
  // markup whose first link can be opened. Answers IDOK, IDCANCEL, IDYES, ...,
  // or the type's close answer (0 for MB_OK) when closed otherwise.
  // `useDefaultParent` nonzero places it over the stored default parent.
  virtual int VEXO_METHOD DoModal(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type,
                                  BOOL useDefaultParent) = 0;
  // slot 10: stores the default parent window for every box of the process.
  virtual BOOL VEXO_METHOD SetDefaultParentWindow(HWND window) = 0;
  // slot 11: the extended box: four buttons with the caller's texts, the
  // caption after the project name; `type` 1-4 chooses the layout. Answers
  // 1-4 for the button pressed, 0 when closed otherwise.
  virtual int VEXO_METHOD DoModal_Ex(HWND parent, const wchar_t* text, const wchar_t* caption, const wchar_t* button1,
                                     const wchar_t* button2, const wchar_t* button3, const wchar_t* button4, UINT type,
                                     BOOL useDefaultParent) = 0;
};

}  // namespace Brisa
