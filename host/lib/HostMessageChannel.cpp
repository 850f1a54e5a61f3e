/*
 * Carries records from any thread to the thread that owns a hidden message-only window. SendRecord
 * posts a heap copy, and WindowProc takes it back and calls the handler from that thread's message
 * loop, so nothing is handled unless the loop runs. The window's user data links it to the
 * channel.
 */
#include "HostMessageChannel.h"

#include <cstring>
#include <memory>
#include <string>

#include "framework/PostedPayload.h"

namespace {

constexpr wchar_t kWindowClass[] = L"VexoHostMessageChannel";
constexpr UINT kRecordMessage = WM_APP + 1;  // wParam: MessageRecord (owned payload)
constexpr size_t kMaxRecordBytes = 1 << 20;  // far above the largest record (5,998 bytes)

ATOM RegisterChannelClass(WNDPROC procedure) {
  // Runs once per process, since a class name can be registered only once; later channels reuse
  // the atom.
  static const ATOM atom = [procedure] {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassW(&windowClass);
  }();
  return atom;
}

}  // namespace

HostMessageChannel::HostMessageChannel(MessageRecordHandler handler) : m_handler(std::move(handler)) {
  // A failure here or below leaves m_window null, and SendRecord then answers 0.
  if (RegisterChannelClass(&WindowProc) == 0) return;
  m_window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                             nullptr);
  if (m_window != nullptr) SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

HostMessageChannel::~HostMessageChannel() {
  if (m_window == nullptr) return;
  // Unlinked first so that no message reaches a dying channel, then drained, because destroying
  // the window would not free queued payloads. DestroyWindow works only on the thread that created
  // the window.
  SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
  Brisa::DrainOwnedPayloads<MessageRecord>(m_window, kRecordMessage);
  DestroyWindow(m_window);
}

int HostMessageChannel::SendRecord(const void* record, DWORD size) {
  if (m_window == nullptr || record == nullptr || size == 0 || size > kMaxRecordBytes) return 0;
  // Copied because the caller's buffer need not outlive the call.
  auto copy = std::make_unique<MessageRecord>(static_cast<const BYTE*>(record), static_cast<const BYTE*>(record) + size);
  return Brisa::PostOwnedPayload(m_window, kRecordMessage, std::move(copy)) ? 1 : 0;
}

LRESULT CALLBACK HostMessageChannel::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kRecordMessage) return DefWindowProcW(window, message, wParam, lParam);
  // Taken before the channel is checked, so the record is freed even when nobody handles it.
  std::unique_ptr<MessageRecord> record = Brisa::TakeOwnedPayload<MessageRecord>(wParam);
  auto* channel = reinterpret_cast<HostMessageChannel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (channel != nullptr && record != nullptr && channel->m_handler) channel->m_handler(*record);
  return 0;
}

DWORD RecordEventId(const MessageRecord& record) {
  DWORD id = 0;
  // A record shorter than four bytes gives 0; memcpy avoids an unaligned read.
  if (record.size() >= sizeof(id)) memcpy(&id, record.data(), sizeof(id));
  return id;
}

std::string RecordKind(const MessageRecord& record) {
  if (record.size() <= 4) return std::string();
  // Limits the scan to the record: one of 24 bytes leaves 20 for the text, one of 100 the full 50.
  // The text may fill its field without a terminator.
  const size_t available = record.size() - 4 < 50 ? record.size() - 4 : 50;
  const char* kind = reinterpret_cast<const char*>(record.data() + 4);
  return std::string(kind, strnlen(kind, available));
}
