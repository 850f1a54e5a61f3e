#pragma once
// The host's message channel: every record the update component sends is
// copied and posted to a hidden window of the thread that created the
// channel (the host's user-interface thread), whose message loop hands it to
// the record handler in the order the records were sent. A record sent from
// any thread is handled on that thread, never inside SendRecord.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "vexo/IMessageChannel.h"

using MessageRecord = std::vector<BYTE>;
using MessageRecordHandler = std::function<void(const MessageRecord& record)>;

class HostMessageChannel final : public Brisa::IMessageChannel {
 public:
  // `handler` must outlive the channel.
  explicit HostMessageChannel(MessageRecordHandler handler);
  ~HostMessageChannel();  // records still queued are dropped
  HostMessageChannel(const HostMessageChannel&) = delete;
  HostMessageChannel& operator=(const HostMessageChannel&) = delete;

  // Answers 1 when the record was queued for the window, 0 otherwise.
  int SendRecord(const void* record, DWORD size) override;

  bool ready() const { return m_window != nullptr; }
  HWND window() const { return m_window; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  MessageRecordHandler m_handler;
  HWND m_window = nullptr;
};

// The event id (first four bytes) and the kind text (next 50 bytes) of a record.
DWORD RecordEventId(const MessageRecord& record);
std::string RecordKind(const MessageRecord& record);
