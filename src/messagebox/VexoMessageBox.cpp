#include "messagebox/VexoMessageBox.h"

#include <objbase.h>

#include <cwchar>
#include <memory>
#include <string>

#include "framework/VariableParam.h"
#include "util/FixedBuffer.h"
#include "vexo/ComponentIds.h"

namespace Brisa {
namespace {

constexpr size_t kLayoutPathChars = 260;
constexpr size_t kImagePathChars = 260;
constexpr size_t kCaptionChars = 260;
// Counted without the terminating zero: 53 characters still take the small layout, 54 the big one.
constexpr size_t kShortTextLimit = 54;  // texts of this length or more get the big layout
// DoModal returns this when it refuses a request before a layout is chosen.
constexpr int kNoAnswer = 6;

// One row per standard box type. A dialog reports just two outcomes, so Button_Cancel,
// Button_Close and any other end share otherAnswer.
struct StandardBoxType {
  const wchar_t* smallLayout;
  const wchar_t* bigLayout;
  int okAnswer;     // the dialog was ended by Button_Ok
  int otherAnswer;  // it was ended any other way
};

// Indexed by uType % 16.
constexpr StandardBoxType kStandardBoxTypes[] = {
    {L"ui\\Layout\\Dlg_ComSmall1.tpf", L"ui\\Layout\\Dlg_ComBig1.tpf", IDOK, 0},           // MB_OK
    {L"ui\\Layout\\Dlg_ComSmall2.tpf", L"ui\\Layout\\Dlg_ComBig2.tpf", IDOK, IDCANCEL},    // MB_OKCANCEL
    {L"ui\\Layout\\Dlg_ComSmall2.tpf", L"ui\\Layout\\Dlg_ComBig2.tpf", IDABORT, IDRETRY},  // MB_ABORTRETRYIGNORE
    {L"ui\\Layout\\Dlg_ComSmall2.tpf", L"ui\\Layout\\Dlg_ComBig2.tpf", IDYES, IDNO},       // MB_YESNOCANCEL
    {L"ui\\Layout\\Dlg_ComSmall2.tpf", L"ui\\Layout\\Dlg_ComBig2.tpf", IDYES, IDNO},       // MB_YESNO
    {L"ui\\Layout\\Dlg_ComSmall2.tpf", L"ui\\Layout\\Dlg_ComBig2.tpf", IDRETRY, IDCANCEL}, // MB_RETRYCANCEL
};
// The bound that DoModal checks before indexing: types 6 to 15 have no row and are refused.
constexpr UINT kStandardBoxTypeCount = sizeof(kStandardBoxTypes) / sizeof(kStandardBoxTypes[0]);

// Indexed by the icon value (uType without its low four bits) / 16. The
// no-icon entry and the information entry are two images.
constexpr const wchar_t* kIconNames[] = {L"info", L"error", L"question", L"warning", L"Info"};
// The highest icon value with a name: 0x40 / 16 = 4 is the last index of kIconNames, so a larger
// value must be refused before the lookup.
constexpr UINT kMaxIconValue = 0x40;
constexpr wchar_t kIconImagePrefix[] = L"dirbtn_type1.xml/Iconbox/";

// Indexed by the type of DoModal_Ex minus one, since those types count from 1.
constexpr const wchar_t* kExtendedLayouts[] = {
    L"ui\\Layout\\Dlg_Security1.tpf", L"ui\\Layout\\Dlg_Security2.tpf", L"ui\\Layout\\Dlg_Security3.tpf",
    L"ui\\Layout\\Dlg_Security4.tpf"};

// The position in this table plus one is the answer of DoModal_Ex, so the order matters.
constexpr const wchar_t* kExtendedButtons[] = {L"Button_1", L"Button_2", L"Button_3", L"Button_4"};
// A click or the Return key on one of these ends the dialog. The list covers both families; a name
// that the current layout lacks has id 0 and matches nothing.
constexpr const wchar_t* kEndingButtons[] = {L"Button_Ok", L"Button_Cancel", L"Button_Close", L"Button_1",
                                             L"Button_2",  L"Button_3",      L"Button_4"};

// Bags are given back through Release, not delete, so the smart pointer needs its own deleter.
struct ReleaseBag {
  void operator()(IVariableParam* bag) const { bag->Release(FALSE); }
};
using ScopedBag = std::unique_ptr<IVariableParam, ReleaseBag>;
ScopedBag NewBag() { return ScopedBag(new CVariableParam2()); }

bool IsEmpty(const wchar_t* text) { return text == nullptr || text[0] == L'\0'; }

}  // namespace

// If the library cannot be created, m_pUILib stays null, and both DoModal methods and OnEvent test
// for that before they use it.
CVexoMessageBox::CVexoMessageBox() {
  if (CreateBrisaComponent(&m_pUILib, kUILibId, nullptr)) m_pUILib->AddEventSink(this, 0);
}

CVexoMessageBox::~CVexoMessageBox() = default;

void CVexoMessageBox::Uninitialize() {
  if (m_pUILib != nullptr) {
    // The sink was registered as a plain this pointer, so it is withdrawn while the library can
    // still be called.
    m_pUILib->RemoveEventSink(this);
    ReleaseBrisaComponent(&m_pUILib);
  }
  // The thread works on its own copy and holds the module: it is never
  // ended by force; it gets a moment to finish and otherwise ends alone.
  m_linkThread.WaitThenLetGo(kLinkThreadGraceMs);
}

void CVexoMessageBox::SetRootPath(const wchar_t* path) {
  if (path != nullptr) CopyIfFitsElseUntouched(m_szRootPath, path);
}

BOOL CVexoMessageBox::SetDefaultParentWindow(HWND window) {
  if (!m_pProcessRegister) return FALSE;
  DWORD key = 0;
  DWORD disposition = 0;
  if (!m_pProcessRegister->CreateKey(kMessageBoxRegisterRoot, kMessageBoxKeyName, kRegisterKeyProcessLifetime,
                                     kRegisterAccessReadWrite, &key, &disposition, 0))
    return FALSE;
  // Window handles carry only 32 significant bits, on 64-bit Windows too, so a DWORD holds one
  // whole. A null window is stored as 0 and reads back as no parent.
  DWORD handle = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window));
  return m_pProcessRegister->SetValue(key, kMessageBoxParentValue, kRegisterValueBinary, &handle, sizeof(handle))
             ? TRUE
             : FALSE;
}

// The caller's own parent wins. The stored default is consulted only for a null parent with
// useDefaultParent set, and any failure on the way gives null, which means a dialog without a
// parent.
HWND CVexoMessageBox::ResolveParent(HWND parent, BOOL useDefaultParent) {
  if (parent != nullptr || !useDefaultParent || !m_pProcessRegister) return parent;
  DWORD key = 0;
  if (!m_pProcessRegister->OpenKey(kMessageBoxRegisterRoot, kMessageBoxKeyName, kRegisterKeyProcessLifetime,
                                   kRegisterAccessReadWrite, &key))
    return nullptr;
  DWORD type = 0;
  DWORD handle = 0;
  // Passed in as the room available in handle, which must match the DWORD that
  // SetDefaultParentWindow stored.
  DWORD size = sizeof(handle);
  if (!m_pProcessRegister->QueryValue(key, kMessageBoxParentValue, &type, &handle, &size)) return nullptr;
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(handle));
}

bool CVexoMessageBox::ResolveLayout(const wchar_t* layout, wchar_t* path) {
  return ResolvePath(layout, path, kLayoutPathChars, m_szRootPath) != FALSE;
}

// Must run before any control is looked up: ControlNamed searches the layout that is loaded here.
IUIWindow* CVexoMessageBox::LoadDialog(const wchar_t* layoutPath, const wchar_t* text, HWND parent) {
  // The link a user clicks in a box is the first one of that box's own text
  // (both families).
  RememberLink(text);
  // A parent that is no window leaves the dialog without an owner, whatever
  // an earlier dialog was given.
  m_pUILib->SetParentWindow(IsWindow(parent) ? parent : nullptr);
  m_pUILib->LoadLayout(layoutPath, 0);
  return m_pUILib->GetMainWindow();
}

// Layouts need not contain every control. A missing one gives null and id 0, which Advise ignores,
// so callers can pass the id on unchecked.
IUIControl* CVexoMessageBox::ControlNamed(const wchar_t* name, DWORD* id) {
  const DWORD found = m_pUILib->GetControlID(name, 0);
  if (id != nullptr) *id = found;
  return found != 0 ? m_pUILib->GetControl(found) : nullptr;
}

void CVexoMessageBox::Advise(DWORD id) {
  if (id != 0) m_pUILib->AdviseControlEvent(id, this);
}

// The image name is the prefix plus the icon's name: L"error" gives
// "dirbtn_type1.xml/Iconbox/error".
void CVexoMessageBox::ShowIcon(const wchar_t* iconName) {
  IUIControl* icon = ControlNamed(L"Iconbox_Iditify", nullptr);
  if (icon == nullptr) return;
  wchar_t imagePath[kImagePathChars] = {};
  FormatText(imagePath, kImagePathChars, TRUE, L"%s%s", kIconImagePrefix, iconName);
  ScopedBag properties = NewBag();
  properties->SetString(kUIPropertyImagePath, imagePath);
  icon->SetProperty(properties.get());
}

void CVexoMessageBox::ShowText(const wchar_t* text) {
  DWORD id = 0;
  IUIControl* control = ControlNamed(L"RichTextBox_Text", &id);
  if (control == nullptr) return;
  control->ClearText();
  control->SetText(text);
  // Without this subscription a click on a link in the text would not reach OnEvent.
  Advise(id);
}

// Blocks until the dialog has ended and returns the id it was ended with. The window is destroyed
// before the return, so callers compare ids they saved earlier and no longer touch its controls.
DWORD CVexoMessageBox::PlaceAndRun(IUIWindow* window, HWND parent) {
  // The layout's rectangle is an offset from the parent's top-left corner.
  RECT parentRect = {};
  if (parent != nullptr) GetWindowRect(parent, &parentRect);
  RECT dialogRect = {};
  window->GetRect(&dialogRect, 0);
  {
    ScopedBag properties = NewBag();
    m_pUILib->GetProperty(properties.get(), kUIPropertyWindowHandle);
    HWND dialog = reinterpret_cast<HWND>(
        static_cast<INT_PTR>(properties->GetInt(kUIPropertyWindowHandle, TRUE)));
    if (IsWindow(dialog)) SetForegroundWindow(dialog);
  }
  // With the parent's corner at (100, 50) and a layout rectangle of (20, 30, 420, 230), the dialog
  // appears at (120, 80), 400 wide and 200 high. Without a parent the corner is (0, 0) and the
  // layout's numbers are screen coordinates.
  window->SetWindowPos(HWND_TOPMOST, parentRect.left + dialogRect.left, parentRect.top + dialogRect.top,
                       dialogRect.right - dialogRect.left, dialogRect.bottom - dialogRect.top, SWP_SHOWWINDOW);
  // To the front once, without staying on top.
  window->SetWindowPos(HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
  window->PrepareModal();
  const DWORD endId = window->RunModal();
  window->Destroy();
  return endId;
}

// A target that is too long leaves m_szLinkURL empty, so a later click does nothing instead of
// opening a cut address.
void CVexoMessageBox::RememberLink(const wchar_t* text) {
  if (ExtractFirstLink(text, m_szLinkURL) == LinkExtraction::kTooLong)
    LogError(L"[CVexoMessageBox::DoModal] the link target does not fit %u characters and is not remembered",
             static_cast<unsigned>(kLinkTargetChars));
}

int CVexoMessageBox::DoModal(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type,
                             BOOL useDefaultParent) {
  int answer = kNoAnswer;
  // The low four bits select the box and the rest the icon. MB_YESNO | MB_ICONQUESTION is 0x24:
  // row 4, icon value 0x20, name index 2, "question". Further flags such as MB_DEFBUTTON2 (0x100)
  // raise the icon value above the limit, and the request is refused.
  const UINT boxType = type % 16;
  const UINT iconValue = type & ~0xFu;
  if (m_pUILib == nullptr || !m_pProcessRegister || boxType >= kStandardBoxTypeCount || iconValue > kMaxIconValue)
    return answer;
  LogTrace(L"[CVexoMessageBox::DoModal] lpszText = %s", text);

  const StandardBoxType& row = kStandardBoxTypes[boxType];
  const size_t length = text != nullptr ? wcslen(text) : 0;
  const wchar_t* layout = length < kShortTextLimit ? row.smallLayout : row.bigLayout;
  // Set before the dialog exists, so the early returns below hand back okAnswer as well.
  answer = row.okAnswer;
  wchar_t layoutPath[kLayoutPathChars] = {};
  if (!ResolveLayout(layout, layoutPath)) {
    LogError(L"[CVexoMessageBox::DoModal] the path of %s does not fit", layout);
    return answer;
  }
  parent = ResolveParent(parent, useDefaultParent);
  IUIWindow* window = LoadDialog(layoutPath, text, parent);
  if (window == nullptr) return answer;

  ShowIcon(kIconNames[iconValue / 16]);
  ShowText(text);
  IUIControl* captionControl = ControlNamed(L"Static_Caption", nullptr);
  if (captionControl != nullptr && !IsEmpty(caption)) captionControl->SetText(caption);
  DWORD cancelId = 0, closeId = 0, okId = 0;
  ControlNamed(L"Button_Cancel", &cancelId);
  ControlNamed(L"Button_Close", &closeId);
  Advise(cancelId);
  Advise(closeId);
  IUIControl* okButton = ControlNamed(L"Button_Ok", &okId);
  // With the focus here, the Return key reaches OnEvent as a key press on Button_Ok and confirms
  // the box.
  if (okButton != nullptr) okButton->SetFocus();
  Advise(okId);

  const DWORD endId = PlaceAndRun(window, parent);
  // A layout without Button_Ok has okId 0, which must not count as a match, even if the dialog
  // ended with 0.
  if (okId == 0 || endId != okId) answer = row.otherAnswer;
  return answer;
}

// Returns 1 to 4 for the button that ended the dialog, and 0 when it was closed another way or
// could not be shown.
int CVexoMessageBox::DoModal_Ex(HWND parent, const wchar_t* text, const wchar_t* caption, const wchar_t* button1,
                                const wchar_t* button2, const wchar_t* button3, const wchar_t* button4, UINT type,
                                BOOL useDefaultParent) {
  int answer = 0;
  const bool knownType = type >= 1 && type <= 4;
  // An unknown type is logged and shown with the first layout rather than refused.
  const wchar_t* layout = kExtendedLayouts[knownType ? type - 1 : 0];
  if (!knownType) LogTrace(L"[CVexoMessageBox::DoModal_Ex] uType = %d", static_cast<int>(type));
  wchar_t layoutPath[kLayoutPathChars] = {};
  const bool resolved = ResolveLayout(layout, layoutPath);
  if (m_pUILib == nullptr) return answer;
  LogTrace(L"[CVexoMessageBox::DoModal_Ex] lpszText = %s", text);
  if (!resolved) {
    LogError(L"[CVexoMessageBox::DoModal_Ex] the path of %s does not fit", layout);
    return answer;
  }
  parent = ResolveParent(parent, useDefaultParent);
  IUIWindow* window = LoadDialog(layoutPath, text, parent);
  if (window == nullptr) return answer;

  ShowText(text);
  if (IUIControl* captionControl = ControlNamed(L"Static_Caption", nullptr)) {
    wchar_t projectName[kCaptionChars] = {};
    m_liveUpdateConfig.GetTaskInfo(L"ProjectOption", L"projectname", projectName, kCaptionChars);
    const wchar_t* ownText = captionControl->GetText();
    // An empty caption keeps the layout's own text, which is still prefixed with the project name:
    // "Game" and "Notice" become "Game Notice".
    const wchar_t* shown = !IsEmpty(caption) ? caption : (ownText != nullptr ? ownText : L"");
    // Built in a separate buffer because shown may point to the control's own text, which SetText
    // is about to replace.
    wchar_t captionText[kCaptionChars] = {};
    FormatText(captionText, kCaptionChars, TRUE, L"%s %s", projectName, shown);
    captionControl->SetText(captionText);
  }
  DWORD closeId = 0;
  ControlNamed(L"Button_Close", &closeId);
  Advise(closeId);
  const wchar_t* buttonTexts[] = {button1, button2, button3, button4};
  DWORD buttonIds[4] = {};
  for (int i = 0; i < 4; ++i) {
    IUIControl* button = ControlNamed(kExtendedButtons[i], &buttonIds[i]);
    if (button != nullptr) {
      if (i == 0) button->SetFocus();
      button->SetText(buttonTexts[i]);
    }
    Advise(buttonIds[i]);
  }

  const DWORD endId = PlaceAndRun(window, parent);
  // Id 0 marks a button the layout lacks and is skipped, so it cannot be taken for the answer.
  for (int i = 0; i < 4; ++i)
    if (buttonIds[i] != 0 && endId == buttonIds[i]) return i + 1;
  return answer;
}

// Called for the controls passed to Advise. Id 0 is turned away first, because a name missing from
// the layout also gives 0 and would otherwise match.
void CVexoMessageBox::OnEvent(DWORD controlId, IVariableParam* event) {
  AssertAliveForCallback();
  _CallStackCounter guard(this);
  if (m_pUILib == nullptr || event == nullptr || controlId == 0) return;
  const DWORD code = event->GetHandle(kUIEventKeyCode, FALSE);
  for (const wchar_t* name : kEndingButtons) {
    if (m_pUILib->GetControlID(name, 0) != controlId) continue;
    const DWORD message = event->GetHandle(kUIEventKeyMessageId, TRUE);
    const DWORD parameter = event->GetHandle(kUIEventKeyWParam, TRUE);
    if (code == kUIEventClick || (message == WM_KEYDOWN && parameter == VK_RETURN)) {
      // The id given here is what RunModal hands back to PlaceAndRun and what both DoModal methods
      // compare.
      if (IUIWindow* window = m_pUILib->GetMainWindow()) window->EndModal(controlId);
    }
    return;
  }
  if (controlId == m_pUILib->GetControlID(L"RichTextBox_Text", 0) && code == kUIEventLinkClicked)
    StartLinkThread();
}

void CVexoMessageBox::StartLinkThread() {
  if (m_szLinkURL[0] == L'\0') return;
  // The thread opens its own copy of the target. An earlier thread needs no
  // watching: it owns everything it uses.
  if (!m_linkThread.Start([target = std::wstring(m_szLinkURL)]() { OpenLink(target); }))
    LogError(L"[CVexoMessageBox::OnEvent] cannot start the link thread (error %lu)", GetLastError());
}

void CVexoMessageBox::OpenLink(const std::wstring& target) {
  std::wstring address;
  if (!MakeSafeWebAddress(target.c_str(), &address)) {
    LogError(L"[CVexoMessageBox::OpenLinkThread] not a web address, not opened: %s", target.c_str());
  } else if (address.size() > kMaxWebAddressChars) {
    LogError(L"[CVexoMessageBox::OpenLinkThread] the address is longer than %u characters, not opened",
             static_cast<unsigned>(kMaxWebAddressChars));
  } else {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    OpenWebAddress(address, &LogError);
    if (SUCCEEDED(com)) CoUninitialize();
  }
}

}  // namespace Brisa
