/*
 * Records what an update component tells its host, statistics record and listener, and drives the
 * component through the test fixture. A test creates the component, sends command records or calls
 * the updater's sink, then compares the journals that the resulting callbacks filled. The report
 * also keeps the latest value per field, so later reads see earlier writes. SetUp comes before any
 * component is created, because it hands the module its factory.
 */
#include "UpdateTestSupport.h"

#include <cstring>
#include <cwchar>

#include "ConfigTestSupport.h"

namespace UpdateTest {

namespace {

std::wstring Number(DWORD value) { return std::to_wstring(value); }

}  // namespace

// Empties the whole journal even when nothing matches, so a test that needs two lines from the
// same calls must Take once and search the text itself. An empty result means no line matched.
std::wstring UpdaterLibrary::TakeLine(const std::wstring& prefix) const {
  const std::wstring journal = Take();
  size_t begin = 0;
  for (size_t end = journal.find(L'\n'); end != std::wstring::npos; end = journal.find(L'\n', begin)) {
    if (journal.compare(begin, prefix.size(), prefix) == 0) return journal.substr(begin, end - begin);
    begin = end + 1;
  }
  return std::wstring();
}

BOOL RecordingReport::SetAnsiString(DWORD field, const char* text, DWORD length, int scene) {
  std::wstring wide;
  // The cast through unsigned char keeps byte 0xE9 as 0x00E9; a signed char would be sign-extended
  // to 0xFFE9. Bytes are widened one by one, with no code page applied.
  for (DWORD i = 0; i < length && text != nullptr; ++i) wide += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
  // Goes into the journal only, under kind 'A'; GetString does not find it.
  writes.push_back({'A', field, wide, 0, scene});
  return TRUE;
}

BOOL RecordingReport::SetString(DWORD field, const wchar_t* text, int scene) {
  // A null text stays distinguishable from an empty one, and GetString later returns the same
  // "(null)" marker.
  const std::wstring value = text != nullptr ? text : L"(null)";
  writes.push_back({'S', field, value, 0, scene});
  strings[field] = value;
  return TRUE;
}

BOOL RecordingReport::SetNumber(DWORD field, DWORD value, int scene) {
  writes.push_back({'N', field, std::wstring(), value, scene});
  numbers[field] = value;
  return TRUE;
}

BOOL RecordingReport::GetString(DWORD field, wchar_t* out, DWORD capacity, int scene) {
  const auto found = strings.find(field);
  // The capacity must also hold the terminator: a text of 5 characters needs 6. On FALSE the
  // output buffer is left untouched.
  if (found == strings.end() || found->second.size() >= capacity) return FALSE;
  wmemcpy(out, found->second.c_str(), found->second.size() + 1);
  return TRUE;
}

BOOL RecordingReport::GetNumber(DWORD field, DWORD* value, int scene) {
  const auto found = numbers.find(field);
  if (found == numbers.end()) return FALSE;
  *value = found->second;
  return TRUE;
}

BOOL RecordingReport::Deliver(Brisa::ReportEntry* entry) {
  // The position stays at the end once the entries run out, so further calls keep answering FALSE
  // until FirstEntry or BeginEntries resets it.
  if (m_nextEntry >= entries.size()) return FALSE;
  const auto& texts = entries[m_nextEntry++];
  wcsncpy(entry->szText1, texts.first.c_str(), 259);
  wcsncpy(entry->szText2, texts.second.c_str(), 519);
  return TRUE;
}

BOOL RecordingReport::FirstEntry(Brisa::ReportEntry* entry) {
  m_nextEntry = 0;
  return Deliver(entry);
}

BOOL RecordingReport::NextEntry(Brisa::ReportEntry* entry) { return Deliver(entry); }

BOOL RecordingReport::GetVersionIp(wchar_t* out, DWORD capacity) {
  if (versionIp.size() >= capacity) return FALSE;
  wmemcpy(out, versionIp.c_str(), versionIp.size() + 1);
  return TRUE;
}

std::vector<ReportWrite> RecordingReport::WritesOf(char kind, DWORD field) const {
  std::vector<ReportWrite> found;
  for (const ReportWrite& write : writes)
    if (write.kind == kind && write.field == field) found.push_back(write);
  return found;
}

BOOL RecordingHost::QueryService(DWORD service, void** object) {
  // Logged before the answer is decided, so refused queries appear too. The session and connection
  // getters log nothing, which lets a test expect "QueryService 5" as the complete list.
  calls.push_back(L"QueryService " + Number(service));
  *object = (service == Brisa::kServiceRecordsService && withService) ? &this->service : nullptr;
  return *object != nullptr;
}

BOOL RecordingHost::GetSessionInfo(Brisa::SessionRecord* record) {
  if (!sessionFilled) return FALSE;
  record->dwHostValueA = hostValueA;
  return TRUE;
}

BOOL RecordingHost::GetConnectionSettings(Brisa::ConnectionSettings* settings) {
  *settings = connection;
  return TRUE;
}

void RecordingListener::OnUpdateFail(DWORD errorCode, const wchar_t* file) {
  // An empty file name leaves a trailing space, as in "OnUpdateFail 0 ", and tests must match it
  // exactly.
  Heard(L"OnUpdateFail " + Number(errorCode) + L" " + (file != nullptr ? file : L"(null)"));
}

void RecordingListener::OnProgress(const Brisa::VersionProgressRecord* record) {
  Heard(L"OnProgress object=" + std::wstring(record->szObjectText) + L" " +
                  Number(record->dwNoticeValue1) + L" " + Number(record->dwNoticeValue2));
}

void RecordingListener::OnUpdaterValue(DWORD value1, DWORD value2) {
  Heard(L"OnUpdaterValue " + Number(value1) + L" " + Number(value2));
}

void RecordingListener::OnUpdaterPair(DWORD value1, DWORD value2) {
  Heard(L"OnUpdaterPair " + Number(value1) + L" " + Number(value2));
}

void RecordingListener::OnNotifyUrl(const wchar_t* address, const wchar_t* objectText, DWORD a, DWORD b, DWORD c,
                                    DWORD d) {
  Heard(L"OnNotifyUrl " + std::wstring(address) + L" object=" + objectText + L" " + Number(a) + L" " +
                  Number(b) + L" " + Number(c) + L" " + Number(d));
}

DWORD EventIdOf(const std::string& record) { return FieldAt<DWORD>(record, 0); }

void ExpectRecords(const std::vector<std::string>& records, const ExpectedRecord* expected, size_t count,
                   const char* context) {
  SCOPED_TRACE(context);
  const size_t common = records.size() < count ? records.size() : count;
  for (size_t i = 0; i < common; ++i) {
    const std::string& record = records[i];
    EXPECT_EQ(expected[i].eventId, EventIdOf(record)) << "record " << i;
    EXPECT_EQ(expected[i].size, record.size()) << "record " << i;
    // The kind text is compared only if the record can hold the 4-byte event id, the text and its
    // terminator: "abc" needs 8 bytes.
    if (expected[i].kind != nullptr && record.size() >= 4 + strlen(expected[i].kind) + 1)
      EXPECT_STREQ(expected[i].kind, record.c_str() + 4) << "record " << i;
  }
  EXPECT_EQ(count, records.size()) << "number of records";
  // Surplus records are listed one by one; missing ones show up only in the count above.
  for (size_t i = common; i < records.size(); ++i)
    ADD_FAILURE() << "record " << i << " not expected: event 0x" << std::hex << EventIdOf(records[i]) << std::dec
                  << ", " << records[i].size() << " bytes";
}

// The body is inserted unescaped, so it must be well-formed XML. A failed assertion here ends only
// this helper, not the calling test.
void WriteCommonConfig(const TempDirectory& game, const std::string& body) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CommonConfig>" + body + "</CommonConfig>\n";
  ASSERT_FALSE(ConfigTest::WriteSealed(game, L"commonconfig.cfg", xml).empty()) << "cfgtool failed";
}

void UpdateComponentTest::SetUp() {
  RemoveStaleProcessLog();
  ASSERT_TRUE(m_module.loaded()) << "VexoCore.dll: error " << m_module.error();
  ASSERT_NE(nullptr, m_factory.handle()) << "UpdateTestFact.dll";
  ASSERT_TRUE(m_game.valid());
  m_module.SetFactoryHandle(m_factory.handle());
}

// Overwrites m_update without releasing it, so a test that wants a second component calls
// ReleaseUpdate first.
void UpdateComponentTest::CreateUpdate(DWORD gameIdLow, DWORD gameIdHigh) {
  m_update = m_module.CreateAs<Brisa::IUpdateComponent>(Brisa::IUpdate::kComponentId);
  ASSERT_NE(nullptr, m_update);
  m_update->SetMessageChannel(&m_channel);
  m_update->InitWithGame(&m_host, m_game.path().c_str(), gameIdLow, gameIdHigh);
  m_update->SetUpdateListener(&m_listener);
}

int UpdateComponentTest::Command(DWORD command, DWORD size, DWORD parameter) {
  // The parameter occupies bytes 54 to 57, so the buffer has at least 58 bytes even when a shorter
  // size is announced. Command(0x1000010D, 57, 1) therefore passes 57 while the memory behind it
  // stays valid.
  std::vector<BYTE> record(size < 58 ? 58 : size, 0);
  memcpy(record.data(), &command, sizeof(command));
  memcpy(record.data() + 54, &parameter, sizeof(parameter));
  return m_update->Execute(record.data(), size);
}

Brisa::IVersionUpdaterEvent* UpdateComponentTest::Sink() {
  Brisa::IVersionUpdaterEvent* sink = m_factory.Sink();
  EXPECT_NE(nullptr, sink) << "no sink registered with the updater";
  return sink;
}

// Clearing the pointer makes a second call harmless, so a test may release early and TearDown can
// still run.
void UpdateComponentTest::ReleaseUpdate() {
  if (m_update != nullptr) m_update->Release(FALSE);
  m_update = nullptr;
}

// Runs before the fixture's members are destroyed, so the host, channel and listener still exist
// while the component shuts down and files its last values.
void UpdateComponentTest::TearDown() { ReleaseUpdate(); }

}  // namespace UpdateTest
