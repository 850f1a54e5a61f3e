#pragma once
// CVexoMessageBox: modal dialogs in the launcher's look. The user-interface
// library builds each dialog from a layout file; this component chooses the
// layout, fills the named controls, places the window over its parent, runs
// the modal loop and turns the control that ended it into an answer.
#include <windows.h>

#include <string>

#include "framework/BrisaPtr.h"
#include "framework/Component.h"
#include "framework/EventImpl.h"
#include "framework/Log.h"
#include "framework/WorkerThread.h"
#include "interfaces/IProcessRegister.h"
#include "interfaces/IUILib.h"
#include "vexo/IVexoMessageBox.h"
#include "messagebox/MessageLink.h"
#include "update/config/ConfigReaders.h"
#include "util/FileOperator.h"
#include "util/StringManipulate.h"

namespace Brisa {

// Where the default parent window is kept in the process register.
constexpr DWORD kMessageBoxRegisterRoot = 0x3FFFFFF2;
constexpr wchar_t kMessageBoxKeyName[] = L"VEXO_MESSAGEBOX_KEYNAME";
constexpr wchar_t kMessageBoxParentValue[] = L"VEXO_MESSAGEBOX_PARENTWINDOW";
constexpr size_t kRootPathChars = 520;
// How long teardown waits for a link thread that is still starting the browser.
constexpr DWORD kLinkThreadGraceMs = 2000;

class CVexoMessageBox : public TComponentImpl<IVexoMessageBox, CVexoMessageBox, 1378, 1, 0>,
                        public IEventImpl<IUILibEvent, 1>,
                        public StringManipulate<CVexoMessageBox>,
                        public FileOperator<CVexoMessageBox>,
                        public TLogHelp<CVexoMessageBox, 1378> {
 public:
  CVexoMessageBox();
  ~CVexoMessageBox() override;

  // IVexoMessageBox
  void SetRootPath(const wchar_t* path) override;
  int DoModal(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type, BOOL useDefaultParent) override;
  BOOL SetDefaultParentWindow(HWND window) override;
  int DoModal_Ex(HWND parent, const wchar_t* text, const wchar_t* caption, const wchar_t* button1,
                 const wchar_t* button2, const wchar_t* button3, const wchar_t* button4, UINT type,
                 BOOL useDefaultParent) override;
  void Uninitialize() override;

  // IUILibEvent: control events of the current dialog.
  void OnEvent(DWORD controlId, IVariableParam* event) override;

  // The link thread's work: opens its own copy of the link target.
  static void OpenLink(const std::wstring& target);

 private:
  HWND ResolveParent(HWND parent, BOOL useDefaultParent);
  // Joins the layout's relative path to the root path (or the executable's
  // directory); false when the result does not fit.
  bool ResolveLayout(const wchar_t* layout, wchar_t* path);
  // Remembers the text's first link and builds the dialog over parent; null
  // when there is no window.
  IUIWindow* LoadDialog(const wchar_t* layoutPath, const wchar_t* text, HWND parent);
  IUIControl* ControlNamed(const wchar_t* name, DWORD* id);
  void Advise(DWORD id);
  void ShowIcon(const wchar_t* iconName);
  void ShowText(const wchar_t* text);
  DWORD PlaceAndRun(IUIWindow* window, HWND parent);
  void RememberLink(const wchar_t* text);
  void StartLinkThread();

  IUILib* m_pUILib = nullptr;
  TBrisaPtr<IProcessRegister, 1> m_pProcessRegister;
  wchar_t m_szLinkURL[kLinkTargetChars] = {};
  WorkerThread m_linkThread;
  CLiveUpdateConfig::CAssist m_liveUpdateConfig;
  wchar_t m_szRootPath[kRootPathChars] = {};
};

}  // namespace Brisa
