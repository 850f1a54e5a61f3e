#pragma once
#include "framework/Component.h"
#include "interfaces/IVexoMessageBox.h"

namespace Brisa {

class CVexoMessageBox : public TComponentImpl<IVexoMessageBox, CVexoMessageBox, 1378, 1, 0> {
 public:
  CVexoMessageBox() = default;
  ~CVexoMessageBox() override = default;

  void SetRootPath(const wchar_t* path) override {}
  int DoModal(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type, BOOL useDefaultParent) override {
    return 0;
  }
  BOOL SetDefaultParentWindow(HWND window) override { return FALSE; }
  int DoModal_Ex(HWND parent, const wchar_t* text, const wchar_t* caption, const wchar_t* button1,
                 const wchar_t* button2, const wchar_t* button3, const wchar_t* button4, UINT type,
                 BOOL useDefaultParent) override {
    return 0;
  }
  void Uninitialize() override {}
};

}  // namespace Brisa
