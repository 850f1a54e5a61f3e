#pragma once
// Fixed-layout records exchanged with the host over its message channel, in
// both directions: little-endian, packed, character fields ANSI and
// zero-padded.
#include <stddef.h>

#include "Abi.h"

namespace Brisa {

constexpr size_t kRecordKindChars = 50;
constexpr size_t kRecordTextBytes = 260;

#pragma pack(push, 1)
struct MessageRecordHeader {
  DWORD dwEventId;                // bytes 0-3
  char szKind[kRecordKindChars];  // bytes 4-53: "EMPTY", "ONEPARAMDWORD", ...
};

struct EmptyRecord {
  MessageRecordHeader header;
};

struct OneParamDwordRecord {
  MessageRecordHeader header;
  DWORD dwParam;  // bytes 54-57
};

struct TwoParamDwordStringRecord {
  MessageRecordHeader header;
  DWORD dwParam;                  // bytes 54-57
  char szText[kRecordTextBytes];  // bytes 58-317; no terminator when full
};
#pragma pack(pop)

static_assert(sizeof(EmptyRecord) == 54, "EMPTY record layout");
static_assert(sizeof(OneParamDwordRecord) == 58, "ONEPARAMDWORD record layout");
static_assert(sizeof(TwoParamDwordStringRecord) == 318, "TWOPARAMDWORDSTRING record layout");
static_assert(offsetof(MessageRecordHeader, szKind) == 4, "layout");
static_assert(offsetof(OneParamDwordRecord, dwParam) == 54, "layout");
static_assert(offsetof(TwoParamDwordStringRecord, dwParam) == 54, "layout");
static_assert(offsetof(TwoParamDwordStringRecord, szText) == 58, "layout");

constexpr char kEmptyRecordKind[] = "EMPTY";
constexpr char kOneParamDwordKind[] = "ONEPARAMDWORD";
constexpr char kTwoParamDwordStringKind[] = "TWOPARAMDWORDSTRING";

}  // namespace Brisa
