#include "messagebox/MessageBoxHelpers.h"

#include "framework/BrisaPtr.h"
#include "vexo/IVexoMessageBox.h"

namespace Brisa {
namespace {

void ReplaceEvery(std::wstring* text, const wchar_t* pattern, const wchar_t* replacement) {
  const std::wstring from(pattern);
  const std::wstring to(replacement);
  // The search goes on after each replacement, so it always ends.
  for (size_t at = text->find(from); at != std::wstring::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

// Writes the text to the debugger output as it reaches the message box.
void TraceText(const wchar_t* text) {
  OutputDebugStringW(L"VexoMessageBoxImpl : ");
  OutputDebugStringW(text);
  OutputDebugStringW(L"\n");
}

// The markup string is local, so the pointer passed to show is valid only until show returns.
template <typename Show>
int ShowThroughComponent(const wchar_t* text, Show show) {
  TBrisaPtr<IVexoMessageBox, 1> messageBox;
  if (!messageBox || text == nullptr) return 0;
  TraceText(text);
  const std::wstring markup = PlainTextToMarkup(text);
  return show(messageBox.Get(), markup.c_str());
}

}  // namespace

std::wstring PlainTextToMarkup(const wchar_t* text) {
  std::wstring markup = text != nullptr ? text : L"";
  // For example "a\nb" becomes "<font>a<br>b</font>"; a carriage return before the line feed stays
  // in the text.
  ReplaceEvery(&markup, L"\n", L"<br>");
  // Either marker leaves the whole text unwrapped. The match is exact, so "<font color=..." alone
  // does not count and gets wrapped again.
  if (markup.find(L"<font>") != std::wstring::npos || markup.find(L"</a>") != std::wstring::npos) return markup;
  return L"<font>" + markup + L"</font>";
}

int ShowMessageBox(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type) {
  return ShowThroughComponent(text, [&](IVexoMessageBox* box, const wchar_t* markup) {
    return box->DoModal(parent, markup, caption, type, TRUE);
  });
}

int ShowMessageBoxNoParent(const wchar_t* text, const wchar_t* caption, UINT type) {
  return ShowThroughComponent(text, [&](IVexoMessageBox* box, const wchar_t* markup) {
    return box->DoModal(nullptr, markup, caption, type, FALSE);
  });
}

int ShowMessageBoxEx(HWND parent, const wchar_t* text, const wchar_t* caption, const wchar_t* button1,
                     const wchar_t* button2, const wchar_t* button3, const wchar_t* button4, UINT type) {
  return ShowThroughComponent(text, [&](IVexoMessageBox* box, const wchar_t* markup) {
    return box->DoModal_Ex(parent, markup, caption, button1, button2, button3, button4, type, TRUE);
  });
}

}  // namespace Brisa
