/*
 * Stores the number and string fields an update run writes and gives them back or prints them.
 * Both field kinds sit in maps keyed by scene and then field id, so a second write to the same key
 * replaces the first, and a read finds a field only under the scene it was written with. The entry
 * list is separate: AddEntry appends to it, and the reading methods share one cursor, so two
 * readers can't walk it independently. Describe reads both maps and labels each field through the
 * two meaning functions.
 */
#include "HostReportRecord.h"

#include <cwchar>
#include <set>

#include "util/FixedBuffer.h"

// The same id means different things here and in ReportStringMeaning: number 2 is the outcome,
// string 2 the failure text. An id without a case gets an empty label, and Describe still prints
// its value.
const wchar_t* ReportNumberMeaning(DWORD field) {
  switch (field) {
    case 0: return L"start kind (31 first start, 37 a later one)";
    case 2: return L"outcome (1 background, 2 closed, 3 updated, 4 failed; then the error code)";
    case 3: return L"milliseconds from the updater start to its event 6";
    case 4: return L"download time, seconds";
    case 5: return L"current speed, KiB/s";
    case 6: return L"install time, seconds";
    case 7: return L"longest download stall, seconds";
    case 10: return L"self-update (2)";
    case 13: return L"seconds from the first start to self-update or release";
    case 14: return L"downloaded bytes (low 32 bits)";
    case 15: return L"recorded run durations";
    case 16: case 17: case 18: return L"a run duration, seconds";
    case 19: return L"the updater reported step 10 (4)";
    default: return L"";
  }
}

const wchar_t* ReportStringMeaning(DWORD field) {
  switch (field) {
    case 2: return L"the updater's failure text";
    case 3: return L"versions updated to";
    case 4: return L"update sequence";
    case 5: return L"the updater's result text, or the failing address";
    case 6: return L"rest of the failing address, or the free disk space";
    case 7: return L"statistics line (name, size, speeds, percentage)";
    case 8: return L"download diagnosis";
    case 9: return L"success text, or host/file diagnosis";
    default: return L"";
  }
}

// Null is refused and leaves the field as it was, while SetString stores null as an empty text. A
// length of 0 converts to nothing and stores an empty string.
BOOL HostReportRecord::SetAnsiString(DWORD field, const char* text, DWORD length, int scene) {
  if (text == nullptr) return FALSE;
  // The call without an output buffer only measures; the second fills exactly that many
  // characters. The length goes to both calls, so the text needs no terminator.
  const int chars = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  std::wstring wide(chars > 0 ? chars : 0, L'\0');
  if (chars > 0) MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), &wide[0], chars);
  m_strings[{scene, field}] = wide;
  return TRUE;
}

BOOL HostReportRecord::SetString(DWORD field, const wchar_t* text, int scene) {
  m_strings[{scene, field}] = text != nullptr ? text : L"";
  return TRUE;
}

BOOL HostReportRecord::SetNumber(DWORD field, DWORD value, int scene) {
  m_numbers[{scene, field}] = value;
  return TRUE;
}

// A missing field empties the caller's buffer, so old text in it can't be taken for the field's
// value.
BOOL HostReportRecord::GetString(DWORD field, wchar_t* out, DWORD capacity, int scene) {
  const auto it = m_strings.find({scene, field});
  if (it == m_strings.end()) {
    if (out != nullptr && capacity > 0) out[0] = L'\0';
    return FALSE;
  }
  return Brisa::CopyIfFitsElseUntouched(out, capacity, it->second);
}

BOOL HostReportRecord::GetNumber(DWORD field, DWORD* value, int scene) {
  const auto it = m_numbers.find({scene, field});
  if (it == m_numbers.end() || value == nullptr) return FALSE;
  *value = it->second;
  return TRUE;
}

// This already delivers entry 0, so the following NextEntry gives entry 1. After BeginEntries, it
// is NextEntry that gives entry 0.
BOOL HostReportRecord::FirstEntry(Brisa::ReportEntry* entry) {
  m_nextEntry = 0;
  return DeliverEntry(entry);
}

BOOL HostReportRecord::NextEntry(Brisa::ReportEntry* entry) { return DeliverEntry(entry); }

// The cursor moves only when an entry is delivered; a null record doesn't skip one.
BOOL HostReportRecord::DeliverEntry(Brisa::ReportEntry* entry) {
  if (entry == nullptr || m_nextEntry >= m_entries.size()) return FALSE;
  const auto& texts = m_entries[m_nextEntry++];
  Brisa::CopyIfFitsElseUntouched(entry->szText1, texts.first);
  Brisa::CopyIfFitsElseUntouched(entry->szText2, texts.second);
  return TRUE;
}

BOOL HostReportRecord::GetVersionIp(wchar_t* out, DWORD capacity) {
  return Brisa::CopyIfFitsElseUntouched(out, capacity, m_versionServer);
}

void HostReportRecord::AddEntry(const std::wstring& text1, const std::wstring& text2) {
  m_entries.emplace_back(text1, text2);
}

std::wstring HostReportRecord::Describe() const {
  // Scenes are gathered from both maps, so one that has only strings is printed too. The set puts
  // them in ascending order.
  std::set<int> scenes;
  for (const auto& number : m_numbers) scenes.insert(number.first.first);
  for (const auto& text : m_strings) scenes.insert(text.first.first);
  if (scenes.empty()) return L"statistics: no fields were written\n";
  std::wstring out = L"statistics:\n";
  wchar_t line[1400];
  for (int scene : scenes) {
    // _snwprintf writes no terminator when the text fills its limit, so the last of the 1400
    // places is set to zero after each call. A longer line is cut.
    _snwprintf(line, 1399, L"  scene %d\n", scene);
    line[1399] = L'\0';
    out += line;
    for (const auto& number : m_numbers) {
      if (number.first.first != scene) continue;
      _snwprintf(line, 1399, L"    number %2lu = %-10lu %ls\n", number.first.second, number.second,
                 ReportNumberMeaning(number.first.second));
      line[1399] = L'\0';
      out += line;
    }
    for (const auto& text : m_strings) {
      if (text.first.first != scene) continue;
      _snwprintf(line, 1399, L"    string %2lu = \"%ls\"  %ls\n", text.first.second, text.second.c_str(),
                 ReportStringMeaning(text.first.second));
      line[1399] = L'\0';
      out += line;
    }
  }
  return out;
}
