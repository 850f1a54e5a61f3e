#pragma once
// Caller-side helpers: show plain text (line feeds as line breaks) in the
// module's message box, reached through the component factory. Each answers
// the box's answer, or 0 when the text is null or there is no message box.
#include <windows.h>

#include <string>

namespace Brisa {

int ShowMessageBox(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type);
int ShowMessageBoxNoParent(const wchar_t* text, const wchar_t* caption, UINT type);
int ShowMessageBoxEx(HWND parent, const wchar_t* text, const wchar_t* caption, const wchar_t* button1,
                     const wchar_t* button2, const wchar_t* button3, const wchar_t* button4, UINT type);

// The markup the helpers pass on: line feeds become "<br>"; a text without
// "<font>" and without "</a>" is wrapped in "<font>...</font>". Texts of any
// length are converted whole.
std::wstring PlainTextToMarkup(const wchar_t* text);

}  // namespace Brisa
