#pragma once
// Records of an update run's progress and failure: the progress record the
// version updater fills for every progress event, the "VERSIONUPDATEINFO"
// and "UPDATEFAILINFO" records the update component sends to the host, and
// the failure detail record the updater fills on request.
//
// Little-endian and packed; every byte not named here is zero. Wide texts are
// UTF-16 and zero-terminated within their field; a reader never looks past a
// field's end (a text that fills its field is read as cut at the field end).
#include <stddef.h>

#include "Abi.h"
#include "UpdateEvents.h"

namespace Brisa {

constexpr char kVersionUpdateInfoKind[] = "VERSIONUPDATEINFO";
constexpr char kUpdateFailInfoKind[] = "UPDATEFAILINFO";

#pragma pack(push, 1)

// Filled by the version updater for every progress event (3,704 bytes).
struct VersionProgressRecord {
  DWORD dwValue0;  // 0: passed on to the host as it is
  BYTE reserved4[4];
  wchar_t szItemName[260];      // 8: a change starts new per-item speed statistics
  wchar_t szSecondText[384];    // 528
  wchar_t szVersionLabel[128];  // 1296
  wchar_t szVersionKey[260];    // 1552
  DWORD dwTotalSize;            // 2072: bytes
  BYTE reserved2076[4];
  ULONGLONG ullRequiredSize;  // 2080: bytes; its low half becomes the free-space threshold
  DWORD dwSpeed;              // 2088: bytes per second
  DWORD dwSpeed2;             // 2092: second speed value
  ULONGLONG ullDownloaded;    // 2096: bytes
  BYTE reserved2104[16];
  DWORD dwTotalProgress;       // 2120: 0-100
  DWORD dwSingleProgress;      // 2124: 0-100
  DWORD dwStep;                // 2128
  DWORD dwStrategy;            // 2132
  wchar_t szProjectText[260];  // 2136
  BYTE reserved2656[520];
  wchar_t szObjectText[260];  // 3176: only in records made from a text notice
  DWORD dwNoticeValue1;       // 3696: only in records made from a text notice
  DWORD dwNoticeValue2;       // 3700: only in records made from a text notice
};

// The "VERSIONUPDATEINFO" record sent to the host (5,998 bytes). Character
// fields are zero-padded and hold at most their size minus one byte.
struct VersionUpdateInfoRecord {
  DWORD dwEventId;           // 0: kVersionUpdateInfoEvent
  char szKind[50];           // 4: "VERSIONUPDATEINFO"
  DWORD dwValue0;            // 54: the progress record's first value
  char szItemName[520];      // 58
  char szSecondText[128];    // 578
  char szVersionLabel[128];  // 706
  char szVersionKey[128];    // 834
  char szProjectText[520];   // 962
  DWORD dwTotalSize;         // 1482
  DWORD dwRequiredSize;      // 1486: low 32 bits
  DWORD dwSpeed;             // 1490
  DWORD dwDownloaded;        // 1494: low 32 bits
  DWORD dwSpeed2;            // 1498: step 1 only
  WORD wShownPercent;        // 1502: displayed percentage, integer part
  WORD wTotalProgress;       // 1504
  WORD wStep;                // 1506
  WORD wStrategy;            // 1508
  char szPercentText[128];   // 1510: displayed percentage as text, ANSI code page
  BYTE reserved1638[4360];
};

// The "UPDATEFAILINFO" record sent to the host when a failure is reported
// (3,084 bytes). The tip and its link are in code page 936.
struct UpdateFailInfoRecord {
  DWORD dwEventId;       // 0: kUpdateFailEvent
  char szKind[1024];     // 4: "UPDATEFAILINFO"
  DWORD dwErrorCode;     // 1028
  char szTip[1024];      // 1032
  DWORD dwTipType;       // 2056
  char szTipLink[1024];  // 2060
};

// Filled by the version updater's GetFailureDetail (10,284 bytes); zeroed by
// the caller first, so an updater that fills nothing leaves empty texts.
struct UpdateFailureDetail {
  wchar_t szFailingAddress[4096];  // 0
  wchar_t szDownloadPart[260];     // 8192: "F" of the download diagnosis
  wchar_t szHostPart[260];         // 8712: "H" of the host diagnosis
  wchar_t szWherePart[520];        // 9232: "W" of the host diagnosis
  LONG nLPart;                     // 10272: "L"
  LONG nEPart;                     // 10276: "E"
  DWORD dwTFlag;                   // 10280: 0 gives the letter t, anything else x
};

#pragma pack(pop)

static_assert(sizeof(VersionProgressRecord) == 3704, "progress record is 3,704 bytes");
static_assert(offsetof(VersionProgressRecord, dwValue0) == 0, "layout");
static_assert(offsetof(VersionProgressRecord, szItemName) == 8, "layout");
static_assert(offsetof(VersionProgressRecord, szSecondText) == 528, "layout");
static_assert(offsetof(VersionProgressRecord, szVersionLabel) == 1296, "layout");
static_assert(offsetof(VersionProgressRecord, szVersionKey) == 1552, "layout");
static_assert(offsetof(VersionProgressRecord, dwTotalSize) == 2072, "layout");
static_assert(offsetof(VersionProgressRecord, ullRequiredSize) == 2080, "layout");
static_assert(offsetof(VersionProgressRecord, dwSpeed) == 2088, "layout");
static_assert(offsetof(VersionProgressRecord, dwSpeed2) == 2092, "layout");
static_assert(offsetof(VersionProgressRecord, ullDownloaded) == 2096, "layout");
static_assert(offsetof(VersionProgressRecord, dwTotalProgress) == 2120, "layout");
static_assert(offsetof(VersionProgressRecord, dwSingleProgress) == 2124, "layout");
static_assert(offsetof(VersionProgressRecord, dwStep) == 2128, "layout");
static_assert(offsetof(VersionProgressRecord, dwStrategy) == 2132, "layout");
static_assert(offsetof(VersionProgressRecord, szProjectText) == 2136, "layout");
static_assert(offsetof(VersionProgressRecord, szObjectText) == 3176, "layout");
static_assert(offsetof(VersionProgressRecord, dwNoticeValue1) == 3696, "layout");
static_assert(offsetof(VersionProgressRecord, dwNoticeValue2) == 3700, "layout");

static_assert(sizeof(VersionUpdateInfoRecord) == 5998, "VERSIONUPDATEINFO record is 5,998 bytes");
static_assert(offsetof(VersionUpdateInfoRecord, szKind) == 4, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, dwValue0) == 54, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, szItemName) == 58, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, szSecondText) == 578, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, szVersionLabel) == 706, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, szVersionKey) == 834, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, szProjectText) == 962, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, dwTotalSize) == 1482, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, dwRequiredSize) == 1486, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, dwSpeed) == 1490, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, dwDownloaded) == 1494, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, dwSpeed2) == 1498, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, wShownPercent) == 1502, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, wTotalProgress) == 1504, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, wStep) == 1506, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, wStrategy) == 1508, "layout");
static_assert(offsetof(VersionUpdateInfoRecord, szPercentText) == 1510, "layout");

static_assert(sizeof(UpdateFailInfoRecord) == 3084, "UPDATEFAILINFO record is 3,084 bytes");
static_assert(offsetof(UpdateFailInfoRecord, szKind) == 4, "layout");
static_assert(offsetof(UpdateFailInfoRecord, dwErrorCode) == 1028, "layout");
static_assert(offsetof(UpdateFailInfoRecord, szTip) == 1032, "layout");
static_assert(offsetof(UpdateFailInfoRecord, dwTipType) == 2056, "layout");
static_assert(offsetof(UpdateFailInfoRecord, szTipLink) == 2060, "layout");

static_assert(sizeof(UpdateFailureDetail) == 10284, "failure detail record is 10,284 bytes");
static_assert(offsetof(UpdateFailureDetail, szDownloadPart) == 8192, "layout");
static_assert(offsetof(UpdateFailureDetail, szHostPart) == 8712, "layout");
static_assert(offsetof(UpdateFailureDetail, szWherePart) == 9232, "layout");
static_assert(offsetof(UpdateFailureDetail, nLPart) == 10272, "layout");
static_assert(offsetof(UpdateFailureDetail, nEPart) == 10276, "layout");
static_assert(offsetof(UpdateFailureDetail, dwTFlag) == 10280, "layout");

}  // namespace Brisa
