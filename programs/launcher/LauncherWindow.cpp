#include "LauncherWindow.h"

#include <commctrl.h>

#include "InstalledVersion.h"
#include "LauncherControls.h"
#include "LauncherMessages.h"
#include "framework/PostedPayload.h"

namespace {

using namespace launcher;

// The window's client area at 96 DPI; everything scales with the DPI.
constexpr int kClientWidth = 620;
constexpr int kClientHeight = 400;
constexpr int kMargin = 20;
constexpr int kButtonWidth = 106;
constexpr int kButtonHeight = 30;
constexpr int kButtonGap = 10;
constexpr COLORREF kTipColor = RGB(0xB0, 0x20, 0x20);
constexpr COLORREF kMutedColor = RGB(0x50, 0x50, 0x50);

struct ButtonSpec {
  int id;
  const wchar_t* text;
};
// Left to right; the access keys work with Alt, Escape presses Cancel.
constexpr ButtonSpec kButtons[] = {{kUpdateButtonId, L"&Update"},
                                   {kPlayButtonId, L"&Play"},
                                   {kCheckButtonId, L"C&heck files"},
                                   {kRepairButtonId, L"&Repair files"},
                                   {kCancelButtonId, L"Cancel"}};

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// The system's message font face at `points`, scaled for dpi.
HFONT MakeFont(int points, int weight, int dpi) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  LOGFONTW font = {};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
    font = metrics.lfMessageFont;
  else
    wcscpy(font.lfFaceName, L"Tahoma");
  font.lfHeight = -MulDiv(points, dpi, 72);
  font.lfWidth = 0;
  font.lfWeight = weight;
  font.lfQuality = CLEARTYPE_QUALITY;
  return CreateFontIndirectW(&font);
}

ATOM RegisterWindowClass(WNDPROC procedure) {
  static const ATOM atom = [procedure] {
    WNDCLASSEXW windowClass = {sizeof(windowClass)};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    windowClass.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass);
  }();
  return atom;
}

}  // namespace

LauncherWindow::LauncherWindow(const CoreModule& module, const LauncherSettings& settings)
    : m_module(module), m_settings(settings) {}

LauncherWindow::~LauncherWindow() {
  if (m_window != nullptr) DestroyWindow(m_window);
  m_update.reset();
  m_fixer.reset();
  if (m_font != nullptr) DeleteObject(m_font);
  if (m_titleFont != nullptr) DeleteObject(m_titleFont);
  if (m_background != nullptr) DeleteObject(m_background);
}

bool LauncherWindow::Create(int showCommand) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS | ICC_LINK_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  if (RegisterWindowClass(&WindowProc) == 0) return false;
  m_dpi = ScreenDpi();
  m_font = MakeFont(9, FW_NORMAL, m_dpi);
  m_titleFont = MakeFont(16, FW_BOLD, m_dpi);
  m_background = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  RECT frame = {0, 0, Scale(kClientWidth), Scale(kClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const std::wstring title = m_settings.gameName + kTitleSuffix;
  CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                             frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                             GetModuleHandleW(nullptr), this);
  if (m_window == nullptr) return false;  // WM_NCCREATE set it
  CreateControls();
  LayoutControls();
  SetState(State::kAsking, L"Checking for a new version...");
  ShowWindow(m_window, showCommand);
  UpdateWindow(m_window);
  StartVersionCheck();
  return true;
}

LRESULT CALLBACK LauncherWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* created = static_cast<LauncherWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    created->m_window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* self = reinterpret_cast<LauncherWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->OnMessage(message, wParam, lParam);
}

LRESULT LauncherWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) OnCommand(LOWORD(wParam));
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == kLinkId && (header->code == NM_CLICK || header->code == NM_RETURN)) OpenFailureLink();
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      return OnColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case DM_GETDEFID: {
      // Enter presses the button the state offers first.
      const int defaults[] = {kUpdateButtonId, kPlayButtonId, kRepairButtonId};
      for (int id : defaults)
        if (ButtonEnabled(id)) return MAKELRESULT(id, DC_HASDEFID);
      return 0;
    }
    case kVersionCheckedMessage: {
      std::unique_ptr<NewerVersionAnswer> answer = Brisa::TakeOwnedPayload<NewerVersionAnswer>(wParam);
      if (answer != nullptr) OnVersionChecked(*answer);
      return 0;
    }
    case kUpdateEndedMessage:
      OnUpdateEnded();
      return 0;
    case kFixerEventMessage:
      OnFixerEvent();
      return 0;
    case WM_CLOSE:
      DestroyWindow(m_window);
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_NCDESTROY: {
      const LRESULT result = DefWindowProcW(m_window, message, wParam, lParam);
      SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
      m_window = nullptr;
      return result;
    }
    default:
      return DefWindowProcW(m_window, message, wParam, lParam);
  }
}

void LauncherWindow::OnDestroy() {
  Brisa::DrainOwnedPayloads<NewerVersionAnswer>(m_window, kVersionCheckedMessage);
  // Releasing the components stops what they still run.
  m_update.reset();
  m_fixer.reset();
  PostQuitMessage(0);
}

HWND LauncherWindow::AddControl(const wchar_t* className, int id, DWORD style, const wchar_t* text) {
  HWND control = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, m_window,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(id == kGameNameId ? m_titleFont : m_font), FALSE);
  return control;
}

void LauncherWindow::CreateControls() {
  AddControl(WC_STATICW, kGameNameId, SS_LEFT | SS_NOPREFIX, m_settings.gameName.c_str());
  AddControl(WC_STATICW, kVersionId, SS_LEFT | SS_NOPREFIX);
  AddControl(WC_STATICW, kStatusId, SS_LEFT | SS_NOPREFIX);
  HWND progress = AddControl(PROGRESS_CLASSW, kProgressId, PBS_SMOOTH);
  SendMessageW(progress, PBM_SETRANGE32, 0, 100);
  AddControl(WC_STATICW, kDetailId, SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS);
  AddControl(WC_STATICW, kTipId, SS_LEFT | SS_NOPREFIX);
  AddControl(WC_LINK, kLinkId, WS_TABSTOP);
  AddControl(WC_LISTBOXW, kBrokenListId, WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOINTEGRALHEIGHT | LBS_NOSEL);
  for (const ButtonSpec& button : kButtons) AddControl(WC_BUTTONW, button.id, WS_TABSTOP | BS_PUSHBUTTON, button.text);
}

void LauncherWindow::LayoutControls() {
  struct Place {
    int id, top, height;
  };
  const int width = kClientWidth - 2 * kMargin;
  // The tip with its link and the broken-file list share one place: the
  // state shows one of them.
  const Place places[] = {{kGameNameId, 18, 34},    {kVersionId, 56, 20}, {kStatusId, 88, 38},
                          {kProgressId, 132, 18},   {kDetailId, 156, 20}, {kTipId, 190, 46},
                          {kLinkId, 238, 20},       {kBrokenListId, 190, 116}};
  for (const Place& place : places)
    MoveWindow(GetDlgItem(m_window, place.id), Scale(kMargin), Scale(place.top), Scale(width), Scale(place.height),
               FALSE);
  const int buttonsWidth = 5 * kButtonWidth + 4 * kButtonGap;
  int left = (kClientWidth - buttonsWidth) / 2;
  for (const ButtonSpec& button : kButtons) {
    MoveWindow(GetDlgItem(m_window, button.id), Scale(left), Scale(kClientHeight - kMargin - kButtonHeight),
               Scale(kButtonWidth), Scale(kButtonHeight), FALSE);
    left += kButtonWidth + kButtonGap;
  }
}

LRESULT LauncherWindow::OnColorStatic(HDC dc, HWND control) {
  const int id = GetDlgCtrlID(control);
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  SetTextColor(dc, id == kTipId ? kTipColor : id == kDetailId || id == kVersionId ? kMutedColor
                                                                                 : GetSysColor(COLOR_WINDOWTEXT));
  return reinterpret_cast<LRESULT>(m_background);
}

void LauncherWindow::OnCommand(int id) {
  if (!ButtonEnabled(id)) return;
  switch (id) {
    case kUpdateButtonId: StartUpdate(); break;
    case kPlayButtonId: Play(); break;
    case kCheckButtonId: StartCheck(); break;
    case kRepairButtonId: StartFix(); break;
    case kCancelButtonId: Cancel(); break;
    default: break;
  }
}

bool LauncherWindow::ButtonEnabled(int id) const {
  HWND button = GetDlgItem(m_window, id);
  return button != nullptr && IsWindowEnabled(button);
}

std::wstring LauncherWindow::InstalledVersion() const {
  std::wstring version, error;
  return VexoManifest::ReadInstalledVersion(m_settings.gameDir, version, error) ? version : std::wstring();
}

void LauncherWindow::SetState(State state, const std::wstring& status) {
  m_state = state;
  const bool updating = state == State::kUpdating;
  const bool fixing = state == State::kChecking || state == State::kFixing;
  const bool busy = updating || fixing || state == State::kAsking;
  const bool current = m_versions.answered && !m_versions.updateAvailable() && !InstalledVersion().empty();
  const bool offline = state == State::kServerUnknown && !InstalledVersion().empty();
  const bool offerUpdate = state == State::kUpdateAvailable || state == State::kUpdateFailed ||
                           state == State::kUpdateStopped || state == State::kServerUnknown;
  EnableWindow(GetDlgItem(m_window, kUpdateButtonId), offerUpdate);
  EnableWindow(GetDlgItem(m_window, kPlayButtonId), !busy && (current || offline) && !m_settings.executable.empty());
  EnableWindow(GetDlgItem(m_window, kCheckButtonId), !busy && m_settings.hasCheckList());
  EnableWindow(GetDlgItem(m_window, kRepairButtonId), state == State::kBrokenFiles);
  EnableWindow(GetDlgItem(m_window, kCancelButtonId), updating || fixing);
  const bool failed = state == State::kUpdateFailed;
  ShowWindow(GetDlgItem(m_window, kTipId), failed ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(m_window, kLinkId), failed && !m_failure.link.empty() ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(m_window, kBrokenListId), state == State::kBrokenFiles ? SW_SHOW : SW_HIDE);
  if (!updating && !fixing) ShowProgress(state == State::kUpToDate || state == State::kFilesIntact ? 100 : 0, L"");
  SetDlgItemTextW(m_window, kStatusId, status.c_str());
  ShowVersionLine();
  // The focus never stays on a button that was just greyed.
  HWND focus = GetFocus();
  if (focus == nullptr || !IsWindowEnabled(focus)) {
    for (const ButtonSpec& button : kButtons)
      if (ButtonEnabled(button.id)) {
        SetFocus(GetDlgItem(m_window, button.id));
        break;
      }
  }
}

void LauncherWindow::ShowVersionLine() {
  const std::wstring installed = InstalledVersion();
  std::wstring line = installed.empty() ? L"Installed version unknown" : L"Installed version " + installed;
  if (m_versions.updateAvailable() && m_state != State::kUpToDate)
    line += L"     \x00B7     " + m_versions.newestLabel + L" is available";
  SetDlgItemTextW(m_window, kVersionId, line.c_str());
}

void LauncherWindow::ShowProgress(int percent, const std::wstring& detail) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  SendDlgItemMessageW(m_window, kProgressId, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
  SetDlgItemTextW(m_window, kDetailId, detail.c_str());
}

void LauncherWindow::ShowFailure(const UpdateFailView& failure) {
  m_failure = failure;
  SetDlgItemTextW(m_window, kTipId, failure.tip.c_str());
  // The link control shows the address; what is opened is the address itself
  // (OpenFailureLink), so markup characters in it are only dropped from view.
  std::wstring shown;
  for (wchar_t c : failure.link)
    if (c != L'<' && c != L'>') shown += c;
  SetDlgItemTextW(m_window, kLinkId, (L"<a>" + shown + L"</a>").c_str());
}

void LauncherWindow::ShowBrokenFiles(const FixerReport& report) {
  HWND list = GetDlgItem(m_window, kBrokenListId);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const DWORD limit = static_cast<DWORD>(Brisa::kBrokenFilesShown);
  const DWORD shown = report.broken.dwCount < limit ? report.broken.dwCount : limit;
  for (DWORD i = 0; i < shown; ++i) {
    std::wstring path(report.broken.szPaths[i], wcsnlen(report.broken.szPaths[i], 520));
    if (path.empty()) path.assign(report.broken.szNames[i], wcsnlen(report.broken.szNames[i], 260));
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.c_str()));
  }
  if (report.brokenCount > static_cast<int>(shown)) {
    const std::wstring more = L"... and " + std::to_wstring(report.brokenCount - static_cast<int>(shown)) + L" more";
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(more.c_str()));
  }
}
