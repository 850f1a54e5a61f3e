/*
 * Parses the version server's address and answers the update component's queries from it.
 * ParseVersionServer checks the lengths that GetConnectionSettings later relies on when it fills
 * fixed-size fields. The host object keeps its own copy of the server and owns the record and
 * service objects it hands out, so pointers to them last only as long as the host.
 */
#include "LauncherModuleHost.h"

#include <algorithm>
#include <cwchar>

#include "HostOptions.h"

namespace {

bool ParseOneServer(const std::wstring& address, VersionServer* server, std::wstring* reason) {
  const std::wstring scheme = L"http://";
  if (address.compare(0, scheme.size(), scheme) != 0) {
    *reason = L"the version server's address must begin with http://";
    return false;
  }
  std::wstring rest = address.substr(scheme.size());
  if (!rest.empty() && rest.back() == L'/') rest.pop_back();
  if (rest.find(L'/') != std::wstring::npos) {
    *reason = L"the version server is a host name and a port; a path is not used";
    return false;
  }
  const size_t colon = rest.find(L':');
  const std::wstring name = rest.substr(0, colon);
  // At most 127 characters are accepted, the number GetConnectionSettings copies into an entry's
  // name.
  if (name.empty() || name.size() >= 128) {
    *reason = L"the version server's address names no host (or one too long)";
    return false;
  }
  // 80 stands when the address has no colon.
  unsigned long long port = 80;
  if (colon != std::wstring::npos && (!ParseUnsigned(rest.substr(colon + 1), 65535, &port) || port == 0)) {
    *reason = L"the version server's port is not a number from 1 to 65535";
    return false;
  }
  server->hostName = name;
  server->port = static_cast<WORD>(port);
  return true;
}

// The offset counts bytes, but chars counts wide characters including the terminator and must be
// at least 1. With chars 8, a text of 10 is cut to 7 and terminated.
void CopyEntryText(Brisa::ConnectionEntry& entry, size_t offset, size_t chars, const std::wstring& text) {
  auto* field = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(&entry) + offset);
  const size_t count = std::min(text.size(), chars - 1);
  wmemcpy(field, text.c_str(), count);
  field[count] = L'\0';
}

// "host:port;host:port", as the version updater reads it.
std::wstring MirrorListText(const VersionServer& server) {
  std::wstring text;
  for (const VersionServer::Mirror& mirror : server.mirrors)
    text += (text.empty() ? L"" : L";") + mirror.hostName + L":" + std::to_wstring(mirror.port);
  return text;
}

}  // namespace

// Each part between commas must be a full address, so a trailing comma leaves an empty part and is
// refused. The result is built in a local and assigned last, so *server is unchanged on failure.
bool ParseVersionServer(const std::wstring& address, VersionServer* server, std::wstring* reason) {
  size_t start = 0;
  VersionServer first;
  for (bool isFirst = true;; isFirst = false) {
    const size_t comma = address.find(L',', start);
    VersionServer one;
    if (!ParseOneServer(address.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start), &one,
                        reason))
      return false;
    if (isFirst)
      first = one;
    else
      first.mirrors.push_back({one.hostName, one.port});
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  // A length equal to the field's size is refused as well, because the terminator needs a place. A
  // list that passes here is not cut by CopyEntryText.
  if (MirrorListText(first).size() >= Brisa::kConnectionEntryMirrorsChars) {
    *reason = L"too many mirrors";
    return false;
  }
  *server = first;
  return true;
}

BOOL HostServiceRecords::GetServiceRecords(Brisa::ServiceRecords* records) {
  if (records == nullptr) return FALSE;
  records->dwHostValueB = hostValueB;
  return TRUE;
}

// The report is built from the parameter because m_server is declared after it and isn't
// constructed yet at that point.
LauncherModuleHost::LauncherModuleHost(const VersionServer& server) : report(server.hostName), m_server(server) {}

// The cast to the interface comes before the conversion to void*, so the caller gets the address
// of that interface. For any other service number *object becomes null and the answer is FALSE.
BOOL LauncherModuleHost::QueryService(DWORD serviceNumber, void** object) {
  if (object == nullptr) return FALSE;
  *object = serviceNumber == Brisa::kServiceRecordsService ? static_cast<Brisa::IHostServiceRecords*>(&service)
                                                           : nullptr;
  return *object != nullptr;
}

BOOL LauncherModuleHost::GetSessionInfo(Brisa::SessionRecord* record) {
  if (record == nullptr) return FALSE;
  record->dwValue0 = sizeof(Brisa::SessionRecord);
  record->dwHostValueA = sessionValueA;
  return TRUE;
}

// One usable entry, the first, chosen: the version server.
BOOL LauncherModuleHost::GetConnectionSettings(Brisa::ConnectionSettings* settings) {
  if (settings == nullptr) return FALSE;
  settings->nChosenEntry = 0;
  Brisa::ConnectionEntry& entry = settings->entries[0];
  wcsncpy(entry.szName, m_server.hostName.c_str(), 127);
  entry.szName[127] = L'\0';
  entry.wPort = m_server.port;
  // The component passes the chosen entry alone: it carries the others as its mirrors.
  CopyEntryText(entry, Brisa::kConnectionEntryMirrorsOffset, Brisa::kConnectionEntryMirrorsChars,
                MirrorListText(m_server));
  // Only two mirrors get entries of their own, 1 and 2; a third appears just in the chosen entry's
  // mirror list. Entries without a mirror are left as the caller passed them.
  for (size_t i = 0; i < m_server.mirrors.size() && i + 1 < 3; ++i) {
    wcsncpy(settings->entries[i + 1].szName, m_server.mirrors[i].hostName.c_str(), 127);
    settings->entries[i + 1].wPort = m_server.mirrors[i].port;
  }
  return TRUE;
}
