#include "uilib/Dialog.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cwchar>

#include "core/FactoryLog.h"
#include "uilib/ImageCatalog.h"
#include "uilib/UILibAutomation.h"

namespace BrisaFactory {
namespace {

constexpr DWORD kFirstControlId = 1000;
constexpr COLORREF kBackgroundColor = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kCaptionColor = RGB(0x2B, 0x57, 0x97);
constexpr COLORREF kCaptionTextColor = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kTextColor = RGB(0x33, 0x33, 0x33);
constexpr COLORREF kLinkColor = RGB(0x00, 0x66, 0xCC);
constexpr int kCaptionPadding = 10;
constexpr int kButtonTextMargin = 6;  // each side, inside the button's edge
constexpr wchar_t kEllipsis[] = L"\u2026";
constexpr int kTextPadding = 2;
constexpr UINT_PTR kKeySubclassId = 1;

// A negative height asks for the character height without internal leading. The caller owns the
// font and must delete it.
HFONT MakeFont(bool bold, bool underline) {
  return CreateFontW(-12, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

// The inset moves the left edge only; the right edge stays. A rect from 0 to 300 with an inset of
// 10 gives x = 10 and a width of 290. For a child window the menu argument carries the control id.
HWND CreateChild(const wchar_t* windowClass, const ControlSpec& spec, DWORD style, DWORD id, HWND parent,
                 const wchar_t* text, int insetLeft = 0) {
  const RECT& r = spec.rect;
  return CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, r.left + insetLeft, r.top,
                         r.right - r.left - insetLeft, r.bottom - r.top, parent,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), LibraryInstance(), nullptr);
}

// The longest start of text that fits `width` pixels in the window's font,
// with an ellipsis after it; the whole text when it fits.
std::wstring FitWithEllipsis(HWND window, HFONT font, const std::wstring& text, int width) {
  HDC dc = GetDC(window);
  if (dc == nullptr) return text;
  HGDIOBJ previous = SelectObject(dc, font);
  auto widthOf = [dc](const std::wstring& candidate) {
    SIZE size = {};
    GetTextExtentPoint32W(dc, candidate.c_str(), static_cast<int>(candidate.size()), &size);
    return static_cast<int>(size.cx);
  };
  std::wstring fitted = text;
  if (widthOf(text) > width) {
    size_t keep = text.size();
    while (keep > 0 && widthOf(text.substr(0, keep) + kEllipsis) > width) --keep;
    // Not ending on a blank or inside a surrogate pair.
    while (keep > 0 && (text[keep - 1] == L' ' || IS_HIGH_SURROGATE(text[keep - 1]))) --keep;
    fitted = text.substr(0, keep) + kEllipsis;
  }
  SelectObject(dc, previous);
  ReleaseDC(window, dc);
  return fitted;
}

// ---- Controls -------------------------------------------------------------

class LabelControl : public UIControl {
 public:
  using UIControl::UIControl;
  bool Create(HWND parent) override {
    const bool caption = m_spec.type == ControlType::kCaption;
    // The caption's text ends before the buttons of its band (the close
    // button), where its ellipsis goes.
    ControlSpec spec = m_spec;
    if (caption) spec.rect.right = m_dialog->CaptionTextRight(m_spec.rect, kCaptionPadding);
    HWND hwnd = CreateChild(L"STATIC", spec, SS_LEFT | SS_NOPREFIX | (caption ? SS_CENTERIMAGE | SS_ENDELLIPSIS : 0),
                            m_id, parent, m_text.c_str(), caption ? kCaptionPadding : 0);
    if (!Attach(hwnd)) return false;
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_dialog->Font(caption, false)), FALSE);
    return true;
  }
};

class ButtonControl : public UIControl {
 public:
  using UIControl::UIControl;
  bool Create(HWND parent) override {
    HWND hwnd = CreateChild(L"BUTTON", m_spec, BS_PUSHBUTTON | WS_TABSTOP, m_id, parent, m_text.c_str());
    if (!Attach(hwnd)) return false;
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_dialog->Font(false, false)), FALSE);
    OnTextChanged();
    return true;
  }
  // A text longer than the button ends with an ellipsis instead of being
  // clipped at both edges (GetText still answers the whole text).
  void OnTextChanged() override {
    if (m_hwnd == nullptr) return;
    const int width = m_spec.rect.right - m_spec.rect.left - 2 * kButtonTextMargin;
    SetWindowTextW(m_hwnd, FitWithEllipsis(m_hwnd, m_dialog->Font(false, false), m_text, width).c_str());
  }
  void OnClicked(WPARAM wParam) override {
    m_dialog->Raise(m_id, Brisa::kUIEventClick, WM_COMMAND, static_cast<DWORD>(wParam));
  }
};

class IconControl : public UIControl {
 public:
  using UIControl::UIControl;
  ~IconControl() override {
    if (m_icon != nullptr) DestroyIcon(m_icon);
  }
  // A picture that cannot be loaded does not fail the control: ShowImage logs it, and the dialog
  // opens with the space empty.
  bool Create(HWND parent) override {
    HWND hwnd = CreateChild(L"STATIC", m_spec, SS_ICON | SS_CENTERIMAGE | SS_REALSIZECONTROL, m_id, parent, L"");
    if (!Attach(hwnd)) return false;
    if (!m_spec.image.empty()) ShowImage(m_spec.image);
    return true;
  }
  BOOL SetProperty(Brisa::IVariableParam* properties) override {
    if (properties == nullptr) return FALSE;
    const wchar_t* image = properties->GetStringPtr(Brisa::kUIPropertyImagePath);
    return image != nullptr && ShowImage(image);
  }

 private:
  // On failure the picture shown before stays in place. The layout rect decides the size at which
  // the icon is loaded.
  bool ShowImage(const std::wstring& imagePath) {
    std::wstring file, error;
    if (!ResolveImagePath(m_dialog->layoutDirectory(), imagePath, &file, &error)) {
      FactoryLog(kFactoryLogError, L"[UILib] image %s of %s: %s", imagePath.c_str(), m_spec.name.c_str(),
                 error.c_str());
      return false;
    }
    const RECT& r = m_spec.rect;
    HICON icon = static_cast<HICON>(
        LoadImageW(nullptr, file.c_str(), IMAGE_ICON, r.right - r.left, r.bottom - r.top, LR_LOADFROMFILE));
    if (icon == nullptr) {
      FactoryLog(kFactoryLogError, L"[UILib] cannot load the icon file %s (error %lu)", file.c_str(),
                 GetLastError());
      return false;
    }
    // The new icon goes in before the old one is destroyed, so the window never holds a destroyed
    // handle. Icons loaded without LR_SHARED belong to the caller, hence the DestroyIcon here and
    // in the destructor.
    SendMessageW(m_hwnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    if (m_icon != nullptr) DestroyIcon(m_icon);
    m_icon = icon;
    return true;
  }

  HICON m_icon = nullptr;
};

// Shows the message markup with word wrapping; links are drawn underlined
// and raise kUIEventLinkClicked when pressed and released on the same link.
class RichTextControl : public UIControl {
 public:
  using UIControl::UIControl;

  // The class has no background brush, so erasing does nothing and Paint has to fill the whole
  // client area.
  static void RegisterClass() {
    static const bool registered = [] {
      WNDCLASSEXW wc = {sizeof(wc)};
      wc.lpfnWndProc = &RichTextControl::WindowProc;
      wc.hInstance = LibraryInstance();
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.lpszClassName = kUIRichTextClass;
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
  }

  bool Create(HWND parent) override {
    RegisterClass();
    const RECT& r = m_spec.rect;
    HWND hwnd = CreateWindowExW(0, kUIRichTextClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, parent,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(m_id)), LibraryInstance(), this);
    // Attach must come first: it sets m_hwnd, without which Layout makes no pieces. The text from
    // the layout is parsed only by the OnTextChanged that follows.
    if (!Attach(hwnd)) return false;
    OnTextChanged();
    return true;
  }

 protected:
  // Pieces refer to runs by index, so they must be rebuilt whenever m_markup is replaced. Limiting
  // the text comes before Layout so that only what remains is measured.
  void OnTextChanged() override {
    m_markup = ParseMarkup(m_text);
    LimitShownText(&m_markup);
    Layout();
    if (m_hwnd != nullptr) InvalidateRect(m_hwnd, nullptr, TRUE);
  }

 private:
  // One stretch of text on one line, in client coordinates. Trailing blanks are in neither the
  // text nor the rect, so the gap between two words of a link is not underlined and does not react
  // to the mouse.
  struct Piece {
    std::wstring text;
    RECT rect;
    size_t run;
  };

  HFONT FontOf(const TextRun& run) const { return m_dialog->Font(run.bold, run.link != kNoLink); }

  // Leaves the run's font selected in the device context; Layout puts the old one back at its end.
  int Measure(HDC dc, const TextRun& run, const std::wstring& text) const {
    SelectObject(dc, FontOf(run));
    SIZE size = {};
    if (!GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size) || size.cx == 0)
      return static_cast<int>(text.size()) * 7;  // no metrics (no display): an estimate keeps the layout usable
    return size.cx;
  }

  // How many leading characters of text fit in width (at least one, and
  // never half a surrogate pair): one measuring call, however long the word.
  size_t FittingPrefix(HDC dc, const TextRun& run, const std::wstring& text, int width) const {
    SelectObject(dc, FontOf(run));
    INT fit = 0;
    SIZE size = {};
    size_t count;
    if (GetTextExtentExPointW(dc, text.c_str(), static_cast<int>(text.size()), width, &fit, nullptr, &size) &&
        size.cx > 0)
      count = static_cast<size_t>(fit);
    else
      count = static_cast<size_t>(width > 0 ? width / 7 : 0);  // the same estimate as Measure
    if (count >= text.size()) return text.size();
    // Cutting after a high surrogate would split a character, so that half goes to the next line.
    if (count > 0 && IS_HIGH_SURROGATE(text[count - 1])) --count;
    // Returning zero would keep Layout's inner loop at the same place for ever. A surrogate pair
    // that does not fit is therefore returned whole, as 2, and any other character as 1.
    return count > 0 ? count : (text.size() > 1 && IS_HIGH_SURROGATE(text[0]) ? 2 : 1);
  }

  // Places words from left to right and wraps at the right padding, carrying x and y across runs
  // so that a change of style does not start a new line. It runs again after a text change or a
  // resize. With a font height of 14 a line takes 17 pixels, so the first two start at y = 2 and y
  // = 19.
  void Layout() {
    m_pieces.clear();
    if (m_hwnd == nullptr) return;
    RECT client;
    GetClientRect(m_hwnd, &client);
    const int right = client.right - kTextPadding;
    HDC dc = GetDC(m_hwnd);
    HGDIOBJ oldFont = SelectObject(dc, m_dialog->Font(false, false));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    const int lineHeight = (metrics.tmHeight > 0 ? metrics.tmHeight : 14) + 3;
    int x = kTextPadding;
    int y = kTextPadding;
    // Lines below the control are never seen: laying them out is wasted work.
    const int bottom = client.bottom;
    for (size_t r = 0; r < m_markup.runs.size() && y < bottom; ++r) {
      const TextRun& run = m_markup.runs[r];
      if (run.lineBreak) {
        x = kTextPadding;
        y += lineHeight;
        continue;
      }
      size_t start = 0;
      while (start < run.text.size() && y < bottom) {
        // A word with the blanks after it.
        size_t end = start;
        while (end < run.text.size() && run.text[end] != L' ') ++end;
        while (end < run.text.size() && run.text[end] == L' ') ++end;
        std::wstring word = run.text.substr(start, end - start);
        int width = Measure(dc, run, word);
        // The width includes the blanks after the word. In a client 100 wide, right is 98, so a
        // word of 45 at x = 60 would reach 105 and moves to the next line. A word already at the
        // line start is not moved, as a new line would give it no more room.
        if (x + width > right && x > kTextPadding) {
          x = kTextPadding;
          y += lineHeight;
          // A word is blank throughout when a run begins with spaces, or when a cut left only
          // spaces over.
          if (word.find_first_not_of(L' ') == std::wstring::npos) {  // no blanks at a line start
            start = end;
            continue;
          }
        }
        // A word longer than a line is cut where it stops fitting.
        if (x + width > right && word.size() > 1) {
          word.resize(FittingPrefix(dc, run, word, right - x));
          width = Measure(dc, run, word);
        }
        // For a word of blanks alone, npos + 1 wraps round to 0 and the piece is empty, but x
        // still advances by the blanks.
        const size_t letters = word.find_last_not_of(L' ') + 1;
        const int lettersWidth = letters < word.size() ? Measure(dc, run, word.substr(0, letters)) : width;
        m_pieces.push_back({word.substr(0, letters), {x, y, x + lettersWidth, y + lineHeight}, r});
        x += width;
        // Advances by the possibly shortened word, so the rest of a cut word is taken up in the
        // next pass and wraps there.
        start += word.size();
      }
    }
    SelectObject(dc, oldFont);
    ReleaseDC(m_hwnd, dc);
  }

  int LinkAt(POINT point) const {
    for (const Piece& piece : m_pieces) {
      const int link = m_markup.runs[piece.run].link;
      if (link != kNoLink && PtInRect(&piece.rect, point)) return link;
    }
    return kNoLink;
  }

  // Gives the first piece only: a link of several words, or one that wraps, has several.
  bool LinkRect(int link, RECT* rect) const {
    for (const Piece& piece : m_pieces) {
      if (m_markup.runs[piece.run].link == link) {
        *rect = piece.rect;
        return true;
      }
    }
    return false;
  }

  void Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    RECT client;
    GetClientRect(m_hwnd, &client);
    HBRUSH background = CreateSolidBrush(kBackgroundColor);
    FillRect(dc, &client, background);
    DeleteObject(background);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, m_dialog->Font(false, false));
    for (const Piece& piece : m_pieces) {
      const TextRun& run = m_markup.runs[piece.run];
      SelectObject(dc, FontOf(run));
      SetTextColor(dc, run.link != kNoLink ? kLinkColor : run.hasColor ? run.color : kTextColor);
      TextOutW(dc, piece.rect.left, piece.rect.top, piece.text.c_str(), static_cast<int>(piece.text.size()));
    }
    SelectObject(dc, oldFont);
    EndPaint(m_hwnd, &ps);
  }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<RichTextControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // m_hwnd is still null until Attach, so messages sent while the window is being created take
    // the default path.
    if (self == nullptr || self->m_hwnd != hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
    const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
      case WM_PAINT:
        self->Paint();
        return 0;
      case WM_SIZE:
        self->Layout();
        return 0;
      case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
      case WM_LBUTTONDOWN:
        ::SetFocus(hwnd);
        self->m_pressedLink = self->LinkAt(point);
        return 0;
      case WM_LBUTTONUP: {
        const int link = self->LinkAt(point);
        // Press and release must hit the same link; pressing on one and releasing on another, or
        // on plain text, raises nothing.
        const bool clicked = link != kNoLink && link == self->m_pressedLink;
        self->m_pressedLink = kNoLink;
        if (clicked) {
          // A copy, so that the string passed on stays valid even if m_markup is replaced while
          // the event is being raised.
          const std::wstring target = self->m_markup.links[link];
          self->m_dialog->Raise(self->m_id, Brisa::kUIEventLinkClicked, WM_LBUTTONUP, static_cast<DWORD>(wParam),
                                target.c_str());
        }
        return 0;
      }
      case WM_SETCURSOR: {
        POINT cursor;
        GetCursorPos(&cursor);
        ScreenToClient(hwnd, &cursor);
        if (self->LinkAt(cursor) != kNoLink) {
          SetCursor(LoadCursorW(nullptr, IDC_HAND));
          return TRUE;
        }
        break;
      }
      // Returns the full length whatever the buffer holds, so a null buffer can be used to
      // measure. With 5 characters shown and room for 4, it copies 3 and a terminator and returns
      // 5.
      case kUIRichTextGetShownText: {
        std::wstring shown;
        for (const TextRun& run : self->m_markup.runs) shown += run.lineBreak ? std::wstring(L"\n") : run.text;
        auto* buffer = reinterpret_cast<wchar_t*>(lParam);
        if (buffer != nullptr && wParam > 0) {
          const size_t count = shown.size() < wParam ? shown.size() : wParam - 1;
          wmemcpy(buffer, shown.c_str(), count);
          buffer[count] = L'\0';
        }
        return static_cast<LRESULT>(shown.size());
      }
      case kUIRichTextGetLinkRect:
        return lParam != 0 && self->LinkRect(static_cast<int>(wParam), reinterpret_cast<RECT*>(lParam));
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  Markup m_markup;
  std::vector<Piece> m_pieces;
  int m_pressedLink = kNoLink;
};

std::unique_ptr<UIControl> MakeControl(UIDialog* dialog, const ControlSpec& spec, DWORD id) {
  switch (spec.type) {
    case ControlType::kCaption:
    case ControlType::kLabel:
      return std::make_unique<LabelControl>(dialog, spec, id);
    case ControlType::kButton:
      return std::make_unique<ButtonControl>(dialog, spec, id);
    case ControlType::kIcon:
      return std::make_unique<IconControl>(dialog, spec, id);
    case ControlType::kRichText:
      return std::make_unique<RichTextControl>(dialog, spec, id);
  }
  return nullptr;
}

}  // namespace

// Looks the module up by the address of this very function, which gives the right handle whether
// the code sits in a DLL or in the program. The reference count is left alone, so there is nothing
// to release. Window classes are registered and used with this same handle.
HINSTANCE LibraryInstance() {
  static HINSTANCE instance = [] {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&LibraryInstance), &module);
    return static_cast<HINSTANCE>(module);
  }();
  return instance;
}

// ---- UIControl --------------------------------------------------------------

UIControl::UIControl(UIDialog* dialog, const ControlSpec& spec, DWORD id)
    : m_dialog(dialog), m_spec(spec), m_id(id), m_text(spec.text) {}

// The subclass carries a raw pointer to this object, so it must come off while the window is still
// there. UIDialog::Destroy therefore clears the controls before it destroys the dialog window.
UIControl::~UIControl() {
  if (m_hwnd != nullptr && IsWindow(m_hwnd)) {
    RemoveWindowSubclass(m_hwnd, &UIControl::KeySubclass, kKeySubclassId);
    RemovePropW(m_hwnd, kUIControlNameProperty);
  }
}

bool UIControl::Attach(HWND hwnd) {
  if (hwnd == nullptr) {
    FactoryLog(kFactoryLogError, L"[UILib] cannot create control %s (error %lu)", m_spec.name.c_str(),
               GetLastError());
    return false;
  }
  m_hwnd = hwnd;
  // The property holds a pointer into m_spec.name, not a copy, so the name must not change while
  // the window has the property.
  SetPropW(hwnd, kUIControlNameProperty, const_cast<wchar_t*>(m_spec.name.c_str()));
  SetWindowSubclass(hwnd, &UIControl::KeySubclass, kKeySubclassId, reinterpret_cast<DWORD_PTR>(this));
  return true;
}

// Null counts as empty text. Calling this before Create is allowed: the text is kept and used when
// the window is made.
BOOL UIControl::SetText(const wchar_t* text) {
  m_text = text != nullptr ? text : L"";
  // The rich-text control keeps its markup as its window text too.
  if (m_hwnd != nullptr) SetWindowTextW(m_hwnd, m_text.c_str());
  OnTextChanged();
  return TRUE;
}

void UIControl::SetFocus() {
  if (m_hwnd != nullptr) m_dialog->RequestFocus(m_hwnd);
}

// RunModal does not call IsDialogMessage, so moving with Tab and closing with Escape are done
// here. The event is raised first, and a false answer from Raise swallows the key. Other keys go
// on to the control.
LRESULT CALLBACK UIControl::KeySubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR data) {
  auto* self = reinterpret_cast<UIControl*>(data);
  if (message == WM_KEYDOWN) {
    HWND dialog = GetParent(hwnd);
    if (!self->m_dialog->Raise(self->m_id, Brisa::kUIEventKeyMessage, WM_KEYDOWN, static_cast<DWORD>(wParam)))
      return 0;
    if (wParam == VK_TAB) {
      HWND next = GetNextDlgTabItem(dialog, hwnd, GetKeyState(VK_SHIFT) < 0);
      if (next != nullptr) ::SetFocus(next);
      return 0;
    }
    if (wParam == VK_ESCAPE) {
      // Posted, not sent, so the close is handled after this key message has been finished with.
      PostMessageW(dialog, WM_CLOSE, 0, 0);
      return 0;
    }
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

// ---- UIDialog ---------------------------------------------------------------

UIDialog::UIDialog(EventDispatcher* dispatcher, std::wstring layoutDirectory)
    : m_dispatcher(dispatcher), m_layoutDirectory(std::move(layoutDirectory)) {}

UIDialog::~UIDialog() {
  Destroy();
  for (HFONT font : m_fonts)
    if (font != nullptr) DeleteObject(font);
  if (m_captionBrush != nullptr) DeleteObject(m_captionBrush);
  if (m_backgroundBrush != nullptr) DeleteObject(m_backgroundBrush);
}

// Bold counts 1 and underline 2, so bold underlined text uses font 3. The loop in Create fills the
// array by the same bits, and the two must stay in step.
HFONT UIDialog::Font(bool bold, bool underline) const { return m_fonts[(bold ? 1 : 0) + (underline ? 2 : 0)]; }

bool UIDialog::Create(const LayoutSpec& layout, HWND owner, std::wstring* error) {
  static const bool registered = [] {
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.lpfnWndProc = &UIDialog::WindowProc;
    wc.hInstance = LibraryInstance();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kUIDialogClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  m_layout = layout;
  // Fonts and brushes must exist before the windows, because controls ask for their font while
  // being created and painting uses the brushes.
  for (int i = 0; i < 4; ++i) m_fonts[i] = MakeFont((i & 1) != 0, (i & 2) != 0);
  m_captionBrush = CreateSolidBrush(kCaptionColor);
  m_backgroundBrush = CreateSolidBrush(kBackgroundColor);
  const RECT& r = layout.rect;
  m_hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kUIDialogClass, layout.caption.c_str(),
                           WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           owner, nullptr, LibraryInstance(), this);
  if (m_hwnd == nullptr) {
    *error = L"the window cannot be created (error " + std::to_wstring(GetLastError()) + L")";
    return false;
  }
  // Ids follow the layout order: 1000, 1001 and so on. They must fit in 16 bits, since WM_COMMAND
  // returns them in the low word of wParam, and must not be 0, which FindControlId returns for no
  // match.
  DWORD id = kFirstControlId;
  for (const ControlSpec& spec : layout.controls) {
    std::unique_ptr<UIControl> control = MakeControl(this, spec, id++);
    if (!control->Create(m_hwnd)) {
      *error = L"control " + spec.name + L" cannot be created";
      Destroy();
      return false;
    }
    m_controls.push_back(std::move(control));
  }
  return true;
}

UIControl* UIDialog::FindControl(DWORD id) const {
  for (const auto& control : m_controls)
    if (control->id() == id) return control.get();
  return nullptr;
}

DWORD UIDialog::FindControlId(const wchar_t* name) const {
  if (name == nullptr) return 0;
  for (const auto& control : m_controls)
    if (control->name() == name) return control->id();
  return 0;
}

int UIDialog::CaptionTextRight(const RECT& band, int gap) const {
  int right = band.right;
  for (const ControlSpec& spec : m_layout.controls) {
    const RECT& r = spec.rect;
    const bool inBand = r.top < band.bottom && r.bottom > band.top && r.left > band.left;
    if (spec.type == ControlType::kButton && inBand && r.left - gap < right) right = r.left - gap;
  }
  return right > band.left ? right : band.right;
}

// The first caption in layout order is the one that counts for the band, the colours and dragging;
// a further one would be drawn as a plain label.
const UIControl* UIDialog::Caption() const {
  for (const auto& control : m_controls)
    if (control->spec().type == ControlType::kCaption) return control.get();
  return nullptr;
}

// Answers with the rect from the layout, which does not follow the window when it is moved.
BOOL UIDialog::GetRect(RECT* rect, DWORD) {
  if (rect == nullptr) return FALSE;
  *rect = m_layout.rect;
  return TRUE;
}

void UIDialog::Destroy() {
  m_controls.clear();
  if (m_hwnd != nullptr) {
    HWND hwnd = m_hwnd;
    // Cleared before DestroyWindow, so that WindowProc sends the messages of the teardown to the
    // default handling. It also ends a RunModal loop that is still going.
    m_hwnd = nullptr;
    DestroyWindow(hwnd);
  }
}

// Remembers the control even while the window is hidden; PrepareModal or WM_SETFOCUS then applies
// the choice.
void UIDialog::RequestFocus(HWND control) {
  m_focus = control;
  if (m_hwnd != nullptr && IsWindowVisible(m_hwnd)) ::SetFocus(control);
}

void UIDialog::PrepareModal() {
  if (m_hwnd == nullptr) return;
  if (!IsWindowVisible(m_hwnd)) ShowWindow(m_hwnd, SW_SHOW);
  SetActiveWindow(m_hwnd);
  if (m_focus != nullptr) ::SetFocus(m_focus);
}

// Blocks until the dialog ends but neither hides nor destroys it. A nested call returns at once
// with the window-close result. That result also stands if the loop stops without EndModal, and an
// EndModal made before this call is forgotten.
DWORD UIDialog::RunModal() {
  if (m_hwnd == nullptr || m_inModalLoop) return Brisa::kUIEndByWindowClose;
  m_ending = false;
  m_endId = Brisa::kUIEndByWindowClose;
  HWND owner = GetWindow(m_hwnd, GW_OWNER);
  // An owner that was already disabled is left so, and is not enabled at the end either: whoever
  // disabled it still relies on that.
  const bool disableOwner = owner != nullptr && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  if (!IsWindowVisible(m_hwnd)) ShowWindow(m_hwnd, SW_SHOW);
  m_inModalLoop = true;
  MSG msg;
  while (!m_ending && m_hwnd != nullptr) {
    // No window filter, so the other windows of this thread keep working while the dialog is open.
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {  // the application is quitting: pass the request on
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  m_inModalLoop = false;
  if (disableOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  return m_endId;
}

void UIDialog::EndModal(DWORD controlId) {
  m_endId = controlId;
  m_ending = true;
  // The loop tests m_ending only after GetMessageW returns, and a sent message is handled inside
  // that call without making it return. A posted message does make it return.
  if (m_hwnd != nullptr) PostMessageW(m_hwnd, WM_NULL, 0, 0);  // wakes the loop
}

BOOL UIDialog::SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  return m_hwnd != nullptr && ::SetWindowPos(m_hwnd, insertAfter, x, y, width, height, flags);
}

void UIDialog::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hwnd, &ps);
  RECT client;
  GetClientRect(m_hwnd, &client);
  FillRect(dc, &client, m_backgroundBrush);
  if (const UIControl* caption = Caption()) {
    // The band takes its top and bottom from the caption control but spans the full client width,
    // so it also covers the padding left of the text.
    RECT band = caption->spec().rect;
    band.left = 0;
    band.right = client.right;
    FillRect(dc, &band, m_captionBrush);
  }
  EndPaint(m_hwnd, &ps);
}

LRESULT CALLBACK UIDialog::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    // Set here because CreateWindowExW has not returned yet; without it the check below would keep
    // the remaining creation messages from OnMessage.
    reinterpret_cast<UIDialog*>(create->lpCreateParams)->m_hwnd = hwnd;
  }
  auto* self = reinterpret_cast<UIDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr || self->m_hwnd != hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->OnMessage(message, wParam, lParam);
}

LRESULT UIDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    // Reports the background as erased, since Paint fills the whole client area; erasing first
    // would only add flicker.
    case WM_ERASEBKGND:
      return 1;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        if (UIControl* control = FindControl(LOWORD(wParam))) control->OnClicked(wParam);
      }
      return 0;
    // The static control fills its background with the returned brush, so the text background
    // colour must match it. The dialog keeps ownership of both brushes.
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      const UIControl* caption = Caption();
      const bool isCaption = caption != nullptr && caption->window() == reinterpret_cast<HWND>(lParam);
      SetBkColor(dc, isCaption ? kCaptionColor : kBackgroundColor);
      SetTextColor(dc, isCaption ? kCaptionTextColor : kTextColor);
      return reinterpret_cast<LRESULT>(isCaption ? m_captionBrush : m_backgroundBrush);
    }
    case WM_NCHITTEST: {
      // The caption band moves the window.
      const LRESULT hit = DefWindowProcW(m_hwnd, message, wParam, lParam);
      // A static control without SS_NOTIFY lets the hit test through to its parent, so pointing at
      // the caption text arrives here too. With a caption bottom of 30, a point at client y = 12
      // counts as HTCAPTION and Windows drags the window; y = 30 does not.
      const UIControl* caption = Caption();
      if (hit != HTCLIENT || caption == nullptr) return hit;
      POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(m_hwnd, &point);
      return point.y < caption->spec().rect.bottom ? HTCAPTION : hit;
    }
    // When the dialog itself receives the focus, for example on being activated again, it hands it
    // to the control last asked for.
    case WM_SETFOCUS:
      if (m_focus != nullptr && IsWindow(m_focus)) ::SetFocus(m_focus);
      return 0;
    // Ends the modal loop only. The default handling would destroy the window, which is left to
    // Destroy.
    case WM_CLOSE:
      EndModal(Brisa::kUIEndByWindowClose);
      return 0;
  }
  return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

}  // namespace BrisaFactory
