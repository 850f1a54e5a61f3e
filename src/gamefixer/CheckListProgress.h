#pragma once
// Progress of the quoted-list reader for the window titled "VEXO20_CHECKWND"
// (class "static"), message 78646: wParam is the address of a text
// "Reading file information:<path>", lParam 0; the end of a read is (0, 1).
//
// The texts live in a module-lifetime ring of buffers, never freed, so the
// address a message carries stays valid for whoever reads it after the reader
// is gone, and keeps its text until 32 later messages. They are written under
// a lock, which CopyCheckListProgressText takes to copy one.
#include <windows.h>

#include <string>

namespace Brisa {

constexpr UINT kCheckListProgressMessage = 78646;  // 0x13336
constexpr size_t kCheckListProgressChars = 520;

// The progress window, or null when there is none.
HWND FindCheckListProgressWindow();
// Formats the text for path and posts its address (under the lock), then
// gives up the rest of the time slice.
void PostCheckListProgress(HWND window, const wchar_t* path);
// Posts the end message (0, 1).
void PostCheckListEnd(HWND window);
// A copy of the text a progress message points at, taken under the lock.
std::wstring CopyCheckListProgressText(WPARAM wParam);

}  // namespace Brisa
