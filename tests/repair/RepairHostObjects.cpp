#include "RepairHostObjects.h"

#include <cstring>

std::vector<DWORD> RecordingReport::Values(DWORD field) const {
  std::vector<DWORD> values;
  for (const Number& number : numbers)
    if (number.field == field) values.push_back(number.value);
  return values;
}

BOOL RecordingReport::SetAnsiString(DWORD field, const char* text, DWORD length, int) {
  ansiStrings.emplace_back(field, std::string(text, length));
  return TRUE;
}

BOOL RecordingReport::SetNumber(DWORD field, DWORD value, int scene) {
  numbers.push_back({field, value, scene});
  return TRUE;
}

// Rewinds and then shares the code of NextEntry, so the list can be walked again and an empty one
// answers FALSE at once.
BOOL RecordingReport::FirstEntry(Brisa::ReportEntry* entry) {
  m_next = 0;
  return NextEntry(entry);
}

BOOL RecordingReport::NextEntry(Brisa::ReportEntry* entry) {
  if (m_next >= entries.size()) return FALSE;
  // Longer text is cut at the limit, and shorter text is padded with zeros up to it.
  wcsncpy(entry->szText1, entries[m_next].first.c_str(), 259);
  wcsncpy(entry->szText2, entries[m_next].second.c_str(), 519);
  ++m_next;
  return TRUE;
}

BOOL RecordingReport::GetVersionIp(wchar_t* out, DWORD capacity) {
  if (versionIp.size() >= capacity) return FALSE;
  wcscpy(out, versionIp.c_str());
  return TRUE;
}

int RecordingChannel::SendRecord(const void* record, DWORD size) {
  const BYTE* bytes = static_cast<const BYTE*>(record);
  // The bytes are copied, so the sender may reuse its record after the call.
  records.emplace_back(bytes, bytes + size);
  return 1;
}

std::vector<DWORD> RecordingChannel::EventIds() const {
  std::vector<DWORD> ids;
  for (const auto& record : records) {
    DWORD id = 0;
    // A record too short for an id counts as 0, which keeps the ids at the same positions as the
    // records.
    if (record.size() >= 4) memcpy(&id, record.data(), 4);
    ids.push_back(id);
  }
  return ids;
}
