#pragma once
// What the stand-in user-interface library shows of its windows to programs
// that drive them as a user would (tests, the screenshot tool): how to find a
// dialog and its controls, and where a rich-text control draws its links.
#include <windows.h>

namespace BrisaFactory {

// Window class of every dialog the library builds (a top-level popup).
constexpr const wchar_t kUIDialogClass[] = L"BrisaUILibDialog";
// Window class of the rich-text control.
constexpr const wchar_t kUIRichTextClass[] = L"BrisaUIRichText";
// Window property of every control window: its layout name, a wide string
// owned by the control (valid while the window exists; same process only).
constexpr const wchar_t kUIControlNameProperty[] = L"BrisaUI.ControlName";
// Rich-text control: wParam = link index (0 = first link of the text),
// lParam = RECT* that receives, in client coordinates, where the first piece
// of that link is drawn. Answers 1 when the link exists.
constexpr UINT kUIRichTextGetLinkRect = WM_USER + 0x101;
// Rich-text control: copies the text it shows (the markup's characters after
// the length bound, a line feed for each line break) into the wchar_t buffer
// of lParam, wParam characters with the terminating zero, cut to fit. Answers
// the shown text's length in characters.
constexpr UINT kUIRichTextGetShownText = WM_USER + 0x102;

}  // namespace BrisaFactory
