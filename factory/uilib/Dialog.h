#pragma once
// The dialog windows and controls that the stand-in user-interface library
// builds from a layout: a top-level popup window with real Win32 child
// controls (static texts, push buttons, an icon, and the rich-text control
// that shows the message markup).
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "interfaces/IUILib.h"
#include "uilib/Layout.h"
#include "uilib/Markup.h"

namespace BrisaFactory {

// Where the dialog sends the events of its controls. Answers false when the
// library went away during the call: the caller then touches nothing more.
class EventDispatcher {
 public:
  virtual bool Dispatch(DWORD controlId, DWORD code, DWORD message, DWORD wParam, const wchar_t* linkTarget) = 0;

 protected:
  ~EventDispatcher() = default;
};

class UIDialog;

class UIControl : public Brisa::IUIControl {
 public:
  UIControl(UIDialog* dialog, const ControlSpec& spec, DWORD id);
  virtual ~UIControl();
  UIControl(const UIControl&) = delete;
  UIControl& operator=(const UIControl&) = delete;

  // Creates the control's window; false (with the reason in the log) on failure.
  virtual bool Create(HWND parent) = 0;
  virtual void OnClicked(WPARAM) {}

  // IUIControl: what a control does not support does nothing.
  BOOL SetText(const wchar_t* text) override;
  const wchar_t* GetText() override { return m_text.c_str(); }
  void ClearText() override { SetText(L""); }
  void SetFocus() override;
  BOOL SetProperty(Brisa::IVariableParam*) override { return FALSE; }

  DWORD id() const { return m_id; }
  const std::wstring& name() const { return m_spec.name; }
  const ControlSpec& spec() const { return m_spec; }
  HWND window() const { return m_hwnd; }

 protected:
  // Every control window carries its layout name and forwards its key
  // messages as events (Tab and Escape then move the focus or close).
  bool Attach(HWND hwnd);
  virtual void OnTextChanged() {}
  static LRESULT CALLBACK KeySubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data);

  UIDialog* m_dialog;
  ControlSpec m_spec;
  DWORD m_id;
  HWND m_hwnd = nullptr;
  std::wstring m_text;
};

class UIDialog final : public Brisa::IUIWindow {
 public:
  UIDialog(EventDispatcher* dispatcher, std::wstring layoutDirectory);
  ~UIDialog();
  UIDialog(const UIDialog&) = delete;
  UIDialog& operator=(const UIDialog&) = delete;

  // Builds the window (hidden) and its controls.
  bool Create(const LayoutSpec& layout, HWND owner, std::wstring* error);

  // IUIWindow
  BOOL GetRect(RECT* rect, DWORD reserved) override;
  void Destroy() override;
  void PrepareModal() override;
  DWORD RunModal() override;
  void EndModal(DWORD controlId) override;
  BOOL SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags) override;

  HWND window() const { return m_hwnd; }
  UIControl* FindControl(DWORD id) const;
  DWORD FindControlId(const wchar_t* name) const;
  const std::wstring& layoutDirectory() const { return m_layoutDirectory; }

  // For the controls.
  bool Raise(DWORD controlId, DWORD code, DWORD message, DWORD wParam, const wchar_t* linkTarget = nullptr) {
    return m_dispatcher->Dispatch(controlId, code, message, wParam, linkTarget);
  }
  void RequestFocus(HWND control);
  HFONT Font(bool bold, bool underline) const;
  // Where the caption's text must end in its band: `gap` pixels before the
  // first button that stands in the band (the close button), else the band's end.
  int CaptionTextRight(const RECT& band, int gap) const;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();
  const UIControl* Caption() const;

  EventDispatcher* m_dispatcher;
  std::wstring m_layoutDirectory;
  LayoutSpec m_layout;
  HWND m_hwnd = nullptr;
  HWND m_focus = nullptr;
  std::vector<std::unique_ptr<UIControl>> m_controls;
  HFONT m_fonts[4] = {};
  HBRUSH m_captionBrush = nullptr;
  HBRUSH m_backgroundBrush = nullptr;
  bool m_ending = false;
  bool m_inModalLoop = false;
  DWORD m_endId = Brisa::kUIEndByWindowClose;
};

// The module instance of the library (BrisaFact.dll).
HINSTANCE LibraryInstance();

}  // namespace BrisaFactory
