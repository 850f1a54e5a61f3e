#pragma once
// The update component's conversation with the host over the message channel:
// the event ids of the records it sends (IMessageChannel::SendRecord), the
// commands the host sends into IModule::Execute, and the failure code the
// component sets itself. Record layouts: MessageRecords.h and
// UpdateProgressRecords.h.
#include "Abi.h"

namespace Brisa {

// Event ids of the records the update component sends; each line names the
// record kind (bytes 4-53 of every record).
enum : DWORD {
  kUpdateSuccessEvent = 0x10000100,      // EMPTY: the update succeeded; the updater is released
  kUpdateFailEvent = 0x10000101,         // UPDATEFAILINFO: a failure with its tip (UpdateFailInfoRecord)
  kUpdaterSignal3Event = 0x10000102,     // EMPTY: the updater's event 3
  kBackgroundUpdateEvent = 0x10000103,   // EMPTY: the updater goes on updating in the background
  kVersionUpdateInfoEvent = 0x10000104,  // VERSIONUPDATEINFO: progress, at every event and every 2 s
  kUpdaterSignal6Event = 0x10000105,     // EMPTY: the updater's event 6
  kUpdaterSignal7Event = 0x10000106,     // EMPTY: the updater's event 7
  kPluginsDownloadedEvent = 0x10000107,  // EMPTY: every plug-in downloaded, or the download reached 100
  kProceedWithUpdateEvent = 0x10000108,  // EMPTY: the update goes on without a repair
  kUpdaterValueEvent = 0x10000109,       // ONEPARAMDWORD: the updater's event 11 (its second value)
  kWaitNoticeBeginEvent = 0x1000010A,    // EMPTY: the updater waits; show a wait notice
  kWaitNoticeEndEvent = 0x1000010B,      // EMPTY: the wait is over
  kRepairPromptEvent = 0x1000010D,       // TWOPARAMDWORDSTRING: ask the user whether to run the repair
                                         // tool (text: the question); answer with kRepairAnswerCommand
  kUpdaterPairEvent = 0x21E1A802,        // UpdaterPairRecord (12 bytes), then an EMPTY record with this id
};

// Commands of IModule::Execute: a record in the message-record layout
// (MessageRecords.h) whose first four bytes are the command; the length
// passed is the record's size.
enum : DWORD {
  kStartUpdateCommand = 0x100,        // start an update run; answers StartUpdate's result (0: failed,
                                      // reported as kUpdateFailEvent)
  kContinueUpdateCommand = 0x101,     // let the updater go on where it waits; answers 1
  kCloseUpdateCommand = 0x102,        // end the run the user closed; 1 when it was ended
  kClientUpdateCommand = 0x103,       // update the launcher's own files (starts the assistant program)
  kUpdaterCommand23Command = 0x105,   // stop the updater's run (its command 23); answers 0
  kRepairAnswerCommand = 0x1000010D,  // ONEPARAMDWORD, parameter 1: run the repair tool, 0: do not
};

// The failure code of a start refused because the current volume has too
// little free space (in UpdateFailureRecord::dwErrorCode and kUpdateFailEvent).
// Every other failure code comes from the version updater.
constexpr DWORD kDiskSpaceShortError = 0x2C0001F7;

#pragma pack(push, 1)
// The 12-byte record of kUpdaterPairEvent, sent before its EMPTY record.
struct UpdaterPairRecord {
  DWORD dwEventId;  // 0: kUpdaterPairEvent
  DWORD dwValue1;   // 4
  DWORD dwValue2;   // 8
};
#pragma pack(pop)
static_assert(sizeof(UpdaterPairRecord) == 12, "pair record is 12 bytes");

}  // namespace Brisa
