#pragma once
// Progress of the quoted-list reader for the window titled "VEXO20_CHECKWND"
// (class "static"), message 78646: wParam is the address of a text
// "Reading file information:<path>", lParam 0; the end of a read is (0, 1).
//
// The text lives in one module-lifetime buffer, never freed, so the address a
// message carries stays valid for whoever reads it after the reader is gone.
// It is written under a lock, and the window's owner can take the same lock
// to copy it (CopyCheckListProgressText).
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
