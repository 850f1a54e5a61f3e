#pragma once
// The host's statistics record: keeps every number and string field the
// update component writes, per scene, and can print them all. Number and
// string fields are separate sets of ids.
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vexo/HostObjectSlots.h"
#include "vexo/IReportRecord.h"

class HostReportRecord final : public Brisa::ReportRecordSlots {
 public:
  // `versionServer` answers GetVersionIp.
  explicit HostReportRecord(std::wstring versionServer = std::wstring()) : m_versionServer(std::move(versionServer)) {}

  BOOL SetAnsiString(DWORD field, const char* text, DWORD length, int scene) override;
  BOOL SetString(DWORD field, const wchar_t* text, int scene) override;
  BOOL SetNumber(DWORD field, DWORD value, int scene) override;
  BOOL GetString(DWORD field, wchar_t* out, DWORD capacity, int scene) override;
  BOOL GetNumber(DWORD field, DWORD* value, int scene) override;
  void BeginEntries() override { m_nextEntry = 0; }
  BOOL FirstEntry(Brisa::ReportEntry* entry) override;
  BOOL NextEntry(Brisa::ReportEntry* entry) override;
  BOOL GetVersionIp(wchar_t* out, DWORD capacity) override;

  // An entry of the list FirstEntry/NextEntry deliver (the versions a host
  // knows of): the two texts of the 2,084-byte entry record.
  void AddEntry(const std::wstring& text1, const std::wstring& text2);

  using Key = std::pair<int, DWORD>;  // scene, field id
  const std::map<Key, DWORD>& numbers() const { return m_numbers; }
  const std::map<Key, std::wstring>& strings() const { return m_strings; }

  // Every field, grouped by scene, each with its id and what it means.
  std::wstring Describe() const;

 private:
  BOOL DeliverEntry(Brisa::ReportEntry* entry);

  std::wstring m_versionServer;
  std::map<Key, DWORD> m_numbers;
  std::map<Key, std::wstring> m_strings;
  std::vector<std::pair<std::wstring, std::wstring>> m_entries;
  size_t m_nextEntry = 0;
};

// What a statistics field holds, for the printout ("" when unknown).
const wchar_t* ReportNumberMeaning(DWORD field);
const wchar_t* ReportStringMeaning(DWORD field);
