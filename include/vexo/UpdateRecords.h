#pragma once
// Fixed-layout records exchanged between the update component, the host and
// the version updater. Little-endian and packed; bytes not named here are
// opaque to the update component and copied as they stand. Wide texts are
// UTF-16 and zero-terminated within their field; a reader never looks past a
// field's end.
#include <stddef.h>

#include "Abi.h"

namespace Brisa {

#pragma pack(push, 1)

// Filled when starting the updater fails (528 bytes).
struct UpdateFailureRecord {
  DWORD dwValue;        // 0
  DWORD dwErrorCode;    // 4: 0x2C0001F7 when the free disk space is short
  wchar_t szText[260];  // 8
};

// The host's session information (444 bytes), asked before an update starts.
struct SessionRecord {
  DWORD dwValue0;      // 0
  DWORD dwHostValueA;  // 4: passed to the updater as the first start value
  BYTE reserved8[436];
};

// The buffer the host's service 5 fills (266,768 bytes).
struct ServiceRecords {
  BYTE reserved0[1828];
  DWORD dwHostValueB;  // 1828: passed to the updater as the second start value
  BYTE reserved1832[264936];
};

// One connection (proxy) entry of the host's connection settings (1,832 bytes).
struct ConnectionEntry {
  DWORD dwValue;        // 0
  wchar_t szName[128];  // 4: a usable entry has a non-empty name
  WORD wPort;           // 260: a usable entry has a number above 0
  BYTE reserved262[1570];
};

// What the stand-in version updater also reads from the entry it is given
// (opaque to the update component): at byte 264 a base path (wchar[260],
// empty: "/"), at byte 784 to the entry's end mirrors of the entry's server
// with the same content, "host:port;host:port", tried in turn when one
// cannot be reached, answers 5xx or sends a file that does not match.
constexpr size_t kConnectionEntryBasePathOffset = 264;
constexpr size_t kConnectionEntryBasePathChars = 260;
constexpr size_t kConnectionEntryMirrorsOffset = 784;
constexpr size_t kConnectionEntryMirrorsChars = (1832 - kConnectionEntryMirrorsOffset) / sizeof(wchar_t);

// The host's connection settings (5,504 bytes).
struct ConnectionSettings {
  DWORD dwValue;               // 0: not read
  LONG nChosenEntry;           // 4: index into entries; only 0-2 are valid
  ConnectionEntry entries[3];  // 8
};

// One entry of the statistics record's entry list (2,084 bytes).
struct ReportEntry {
  BYTE reserved0[524];
  wchar_t szText1[260];  // 524
  wchar_t szText2[520];  // 1044
};

// The updater's result block (11,768 bytes), opaque to the update component.
struct UpdateResultBlock {
  BYTE data[11768];
};

// The updater's task record (21,016 bytes), opaque to the update component.
struct UpdateTaskRecord {
  BYTE data[21016];
};

// The configuration data's version entry matching the installed game version
// (2,064 bytes).
struct UpdateVersionData {
  wchar_t szText1009[520];  // 0: text of value 1009
  wchar_t szText1010[256];  // 1040: text of value 1010
  wchar_t szKey[256];       // 1552: the matched version key (value 1001)
};

// One item of a version entry (2,728 bytes). Two items are the same when the
// four key fields are equal.
struct VersionItem {
  BYTE reserved0[48];
  DWORD dwKey48;  // 48
  DWORD dwKey52;  // 52
  WORD wKey56;    // 56
  WORD reserved58;
  DWORD dwKey60;  // 60
  BYTE reserved64[2664];
};

// A run of items laid out like a C++ vector of the 32-bit runtime (first, last,
// end of storage), without depending on any library type across the boundary.
struct VersionItemRange {
  const VersionItem* pFirst;
  const VersionItem* pLast;
  const VersionItem* pEndOfStorage;
};

// One version entry of MergeVersionList (32 bytes).
struct VersionEntry {
  DWORD dwValue;           // 0
  DWORD dwId;              // 4
  VersionItemRange items;  // 8
  BYTE reserved20[4];
  DWORD dwValue24;  // 24
  DWORD dwValue28;  // 28
};

// The list argument of MergeVersionList: a run of entries laid out the same way.
struct VersionEntryList {
  const VersionEntry* pFirst;
  const VersionEntry* pLast;
  const VersionEntry* pEndOfStorage;
};

#pragma pack(pop)

static_assert(sizeof(UpdateFailureRecord) == 528, "failure record is 528 bytes");
static_assert(offsetof(UpdateFailureRecord, dwErrorCode) == 4, "layout");
static_assert(offsetof(UpdateFailureRecord, szText) == 8, "layout");

static_assert(sizeof(SessionRecord) == 444, "session record is 444 bytes");
static_assert(offsetof(SessionRecord, dwHostValueA) == 4, "layout");

static_assert(sizeof(ServiceRecords) == 266768, "service buffer is 266,768 bytes");
static_assert(offsetof(ServiceRecords, dwHostValueB) == 1828, "layout");

static_assert(sizeof(ConnectionEntry) == 1832, "connection entry is 1,832 bytes");
static_assert(offsetof(ConnectionEntry, szName) == 4, "layout");
static_assert(offsetof(ConnectionEntry, wPort) == 260, "layout");
static_assert(sizeof(ConnectionSettings) == 5504, "connection settings are 5,504 bytes");
static_assert(offsetof(ConnectionSettings, nChosenEntry) == 4, "layout");
static_assert(offsetof(ConnectionSettings, entries) == 8, "layout");

static_assert(sizeof(ReportEntry) == 2084, "report entry is 2,084 bytes");
static_assert(offsetof(ReportEntry, szText1) == 524, "layout");
static_assert(offsetof(ReportEntry, szText2) == 1044, "layout");

static_assert(sizeof(UpdateResultBlock) == 11768, "result block is 11,768 bytes");
static_assert(sizeof(UpdateTaskRecord) == 21016, "task record is 21,016 bytes");

static_assert(sizeof(UpdateVersionData) == 2064, "version data is 2,064 bytes");
static_assert(offsetof(UpdateVersionData, szText1010) == 1040, "layout");
static_assert(offsetof(UpdateVersionData, szKey) == 1552, "layout");

static_assert(sizeof(VersionItem) == 2728, "version item is 2,728 bytes");
static_assert(offsetof(VersionItem, dwKey48) == 48, "layout");
static_assert(offsetof(VersionItem, dwKey52) == 52, "layout");
static_assert(offsetof(VersionItem, wKey56) == 56, "layout");
static_assert(offsetof(VersionItem, dwKey60) == 60, "layout");
static_assert(sizeof(void*) == 4, "the boundary records are those of the 32-bit module");
static_assert(sizeof(VersionEntry) == 32, "version entry is 32 bytes");
static_assert(offsetof(VersionEntry, dwId) == 4, "layout");
static_assert(offsetof(VersionEntry, items) == 8, "layout");
static_assert(offsetof(VersionEntry, dwValue24) == 24, "layout");
static_assert(offsetof(VersionEntry, dwValue28) == 28, "layout");

}  // namespace Brisa
