#pragma once
// The user-interface library: builds dialogs from layout files, gives access
// to their named controls and delivers control events to sinks.
#include "vexo/IComponent.h"
#include "vexo/IEvent.h"
#include "vexo/IVariableParam.h"

namespace Brisa {

enum : DWORD {
  // Event codes, in the handle table of an event bag under kUIEventKeyCode.
  kUIEventKeyMessage = 0x300100,   // a key message reached the control
  kUIEventClick = 0x300200,        // a button was clicked
  kUIEventLinkClicked = 0x300400,  // a link of a rich-text control was clicked
  // Keys of an event bag (handle table).
  kUIEventKeyMessageId = 0,  // the window message behind the event
  kUIEventKeyWParam = 1,     // its first parameter
  kUIEventKeyCode = 4,       // the event code
  // String table of a link event: the link's target as the markup gives it.
  kUIEventKeyLinkTarget = 2,
  // GetProperty: the dialog's window handle, answered in the integer table.
  kUIPropertyWindowHandle = 0x300005,
  // SetProperty of an image control: the image path, in the string table.
  kUIPropertyImagePath = 0x10001F,
  // What RunModal answers when the window itself was closed (Escape, Alt+F4).
  kUIEndByWindowClose = 0xFFFFFFFF,
};

// Receives the events of the controls it was advised for, on the thread that
// runs the dialog's modal loop. The bag belongs to the library.
struct IUILibEvent : IEvent {
  virtual void OnEvent(DWORD controlId, IVariableParam* event) = 0;  // slot 1
};

// A control of the current dialog. Operations a control does not support do
// nothing (and answer 0).
struct IUIControl {
  virtual BOOL SetText(const wchar_t* text) = 0;               // slot 0
  virtual const wchar_t* GetText() = 0;                        // slot 1: null when there is none
  virtual void ClearText() = 0;                                // slot 2
  virtual void SetFocus() = 0;                                 // slot 3
  virtual BOOL SetProperty(IVariableParam* properties) = 0;    // slot 4
};

// The dialog window built by LoadLayout.
struct IUIWindow {
  // The rectangle the layout gives: an offset from the owner's top-left corner
  // (from the screen's when there is no owner) and the size.
  virtual BOOL GetRect(RECT* rect, DWORD reserved) = 0;  // slot 0
  virtual void Destroy() = 0;                            // slot 1
  // Called once before RunModal: makes the window visible and focuses the
  // control that asked for the focus.
  virtual void PrepareModal() = 0;                       // slot 2
  // Runs a modal loop (the owner is disabled meanwhile) until EndModal, and
  // answers the id given to it (kUIEndByWindowClose for a closed window).
  virtual DWORD RunModal() = 0;                          // slot 3
  virtual void EndModal(DWORD controlId) = 0;            // slot 4
  virtual BOOL SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags) = 0;  // slot 5
};

// IEventProducer is the second base: sinks registered there are the only
// ones AdviseControlEvent delivers to; removing a sink ends its advices.
struct IUILib : IComponent, IEventProducer {
  static constexpr DWORD kComponentId = 186;

  // Builds the dialog of a layout file, replacing the previous one. A missing
  // or broken file builds nothing (GetMainWindow then answers null).
  virtual BOOL LoadLayout(const wchar_t* path, DWORD reserved) = 0;        // slot 8
  // Dialogs built afterwards are owned by this window (null: no owner).
  virtual void SetParentWindow(HWND parent) = 0;                           // slot 9
  virtual DWORD GetControlID(const wchar_t* name, DWORD reserved) = 0;     // slot 10: 0 when absent
  virtual IUIControl* GetControl(DWORD controlId) = 0;                     // slot 11
  virtual IUIWindow* GetMainWindow() = 0;                                  // slot 12
  virtual BOOL AdviseControlEvent(DWORD controlId, IUILibEvent* sink) = 0;  // slot 13
  virtual BOOL GetProperty(IVariableParam* properties, DWORD propertyId) = 0;  // slot 14
};

}  // namespace Brisa
