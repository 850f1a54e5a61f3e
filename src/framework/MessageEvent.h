#pragma once
// Sending fixed-layout message records to the host through its message
// channel (set with SetMessageChannel).
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "vexo/IMessageChannel.h"
#include "vexo/MessageRecords.h"

namespace Brisa {

// Puts the event id and the kind text (at most 50 bytes) into a zeroed record.
inline void FillRecordHeader(MessageRecordHeader* header, DWORD eventId, const char* kind) {
  header->dwEventId = eventId;
  strncpy(header->szKind, kind, kRecordKindChars);
}

// Texts longer than this are not sent at all.
constexpr size_t kMaxRecordTextChars = 260;

template <typename Base>
class MessageEventImpl : public Base {
 public:
  void SetMessageChannel(IMessageChannel* channel) override { m_pMessageChannel = channel; }

  virtual void FireEmptyEvent(DWORD eventId) {
    EmptyRecord record = {};
    FillRecordHeader(&record.header, eventId, kEmptyRecordKind);
    SendMessageRecord(&record, sizeof(record));
  }

  void FireDwordEvent(DWORD eventId, DWORD param) {
    OneParamDwordRecord record = {};
    FillRecordHeader(&record.header, eventId, kOneParamDwordKind);
    record.dwParam = param;
    SendMessageRecord(&record, sizeof(record));
  }

  // The text goes out in the system code page, cut at 260 bytes (a full
  // field has no terminating zero).
  void FireDwordStringEvent(DWORD eventId, DWORD param, const wchar_t* text) {
    if (text == nullptr) return;
    const size_t length = wcslen(text);
    if (length > kMaxRecordTextChars) return;
    TwoParamDwordStringRecord record = {};
    FillRecordHeader(&record.header, eventId, kTwoParamDwordStringKind);
    record.dwParam = param;
    std::vector<char> ansi(length * 2 + 2, '\0');
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, ansi.data(), static_cast<int>(ansi.size()),
                                          nullptr, nullptr);
    if (bytes > 0) memcpy(record.szText, ansi.data(), static_cast<size_t>(bytes) < kRecordTextBytes ? static_cast<size_t>(bytes) : kRecordTextBytes);
    SendMessageRecord(&record, sizeof(record));
  }

 protected:
  // Records of every kind go out here; nothing is sent without a channel.
  void SendMessageRecord(const void* record, DWORD size) {
    if (m_pMessageChannel != nullptr) m_pMessageChannel->SendRecord(record, size);
  }

  IMessageChannel* m_pMessageChannel = nullptr;
};

}  // namespace Brisa
