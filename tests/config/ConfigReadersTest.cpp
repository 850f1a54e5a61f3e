// The configuration readers and the XML configuration service together:
// fixtures sealed by cfgtool.exe, read through BrisaFact.dll as the update
// component, the message box and the download wrapper read them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "module/Module.h"
#include "update/config/ConfigKey.h"
#include "update/config/ConfigReaders.h"
#include "update/config/SettingsSources.h"

using Brisa::CCommonConfig;
using Brisa::CLiveUpdateConfig;
using Brisa::DownloadServer;
using ConfigTest::CountOf;
using ConfigTest::LogText;
using ConfigTest::WriteSealed;

namespace {

// Empty tag type that serves only as the template argument of TLogHelp in StartLog.
struct ConfigReadersTest_Log {};

// The values sit on the edges the tests probe. Exact8 and Seven have 8 and 7 characters for a
// capacity of 8, and DLServiceServer and StunServer have 31 and 32 for a capacity of 32. The
// number tests need the blanks around 0x200, the empty backuppath and the name that is no number.
const char kCommonXml[] = R"(<?xml version="1.0" encoding="utf-8"?>
<CommonConfig>
  <safe>
    <minappid>100</minappid>
    <maxappid> 0x200 </maxappid>
  </safe>
  <notice><SurveyURL>https://survey.example.com/?q=1&amp;r=2</SurveyURL></notice>
  <client>
    <uitype>-3</uitype>
    <backuppath></backuppath>
    <name>not a number</name>
  </client>
  <Fit><Exact8>12345678</Exact8><Seven>1234567</Seven></Fit>
  <DownloadServers>
    <TcpConnServer>tcp.dl.example.com</TcpConnServer>
    <DLServiceServer>a234567890123456789012345678901</DLServiceServer>
    <StunServer>a2345678901234567890123456789012</StunServer>
    <NetServiceServer>net.dl.example.com</NetServiceServer>
    <HelloServer>hello.dl.example.com</HelloServer>
    <ConnServer>conn.dl.example.com</ConnServer>
    <ServiceServer>svc.dl.example.com</ServiceServer>
    <ReportServer>report.dl.example.com</ReportServer>
  </DownloadServers>
</CommonConfig>
)";

// The ErrorTips elements share one name and differ only by their ErrorCode attribute. Entry 280
// has no type on purpose, and its CDATA section lets the address contain a bare ampersand.
const char kUpdateXml[] = R"(<?xml version="1.0" encoding="utf-8"?>
<UpdateConfig>
  <ProjectOption><projectname>Vexo Online</projectname></ProjectOption>
  <DefaultErrorTip><Notice>${PROJECTNAME} could not update. Restart ${PROJECTNAME}.</Notice></DefaultErrorTip>
  <DefaultErrorCodeTip><Notice>Error ${ERRORCODE}</Notice></DefaultErrorCodeTip>
  <ErrorTips ErrorCode="259"><Notice>The disk is full.</Notice><type>2</type></ErrorTips>
  <ErrorTips ErrorCode="-5"><Notice>Negative code</Notice><type>7</type></ErrorTips>
  <ErrorTips ErrorCode="280">
    <Notice>12345678</Notice>
    <UnderLine>1234567</UnderLine>
    <OpenAddr><![CDATA[https://help.example.com/?a=1&b=2]]></OpenAddr>
  </ErrorTips>
</UpdateConfig>
)";

// The update texts without a project name.
const char kUpdateXmlNoProject[] = R"(<UpdateConfig>
  <DefaultErrorTip><Notice>[${PROJECTNAME}] and [${PROJECTNAME}]</Notice></DefaultErrorTip>
</UpdateConfig>
)";

// Wraps the buffer so that EXPECT_EQ compares the characters; two wchar_t pointers would be
// compared by address. The buffer must be terminated.
std::wstring Text(const wchar_t* buffer) { return buffer; }

// The factory's own diagnostics reach the log file once a log component is
// up (as in a running launcher); before that they go to the debugger output.
void StartLog() {
  RemoveStaleProcessLog();
  Brisa::TLogHelp<ConfigReadersTest_Log, 0>::LogTrace(L"config test starts");
}

// Gives each test both files, sealed with the default key, and both readers pointed at them. The
// tests then differ only in what they ask for.
class ConfigReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(WriteSealed(m_dir, L"commonconfig.cfg", kCommonXml).empty());
    ASSERT_FALSE(WriteSealed(m_dir, L"updateconfig.cfg", kUpdateXml).empty());
    // The files are written first because a service that has read a file goes on answering from it
    // until the next Retarget.
    m_common.Retarget(m_dir.path().c_str());
    m_update.Retarget(m_dir.path().c_str());
    // Checked here because readers without a service return 0 for numbers and leave texts alone,
    // which would make the later failures hard to understand.
    ASSERT_TRUE(m_common.HasService());
    ASSERT_TRUE(m_update.HasService());
  }

  TempDirectory m_dir;
  CCommonConfig::CAssist m_common;
  CLiveUpdateConfig::CAssist m_update;
};

TEST_F(ConfigReadersTest, ReadsEveryPathForm) {
  // section\key
  EXPECT_EQ(m_common.GetInt(L"safe", L"minappid", 0), 100);
  EXPECT_EQ(m_common.GetInt(L"safe", L"maxappid", 0), 0x200);  // hexadecimal, blanks around
  // The default of 1 differs from the stored -3, so a reader that lost the sign or fell back to
  // the default would be noticed.
  EXPECT_EQ(m_common.GetInt(L"client", L"uitype", 1), -3);
  EXPECT_EQ(m_common.GetInt(L"SAFE", L"MinAppId", 0), 100);  // names ignore case
  // Buffers start as "keep" throughout these tests, so a text that was never written can be told
  // from one that was set to empty.
  wchar_t url[260] = L"keep";
  m_common.GetString(L"notice", L"SurveyURL", url, 260, L"");
  EXPECT_EQ(Text(url), L"https://survey.example.com/?q=1&r=2");

  // UpdateConfig\section\key
  wchar_t project[260] = {};
  m_update.GetTaskInfo(L"ProjectOption", L"projectname", project, 260);
  EXPECT_EQ(Text(project), L"Vexo Online");

  // UpdateConfig\ErrorTips[ErrorCode=%d]\key picks the entry of the code.
  struct TipCase {
    int code;
    const wchar_t* key;
    const wchar_t* tip;
    int type;
  };
  // Code 280 is found but has no type, and code 281 has no entry at all. Both give type 0, and the
  // missing entry gives an empty tip.
  const TipCase tips[] = {
      {259, L"Notice", L"The disk is full.", 2},
      {-5, L"Notice", L"Negative code", 7},
      {280, L"OpenAddr", L"https://help.example.com/?a=1&b=2", 0},
      {281, L"Notice", L"", 0},
  };
  for (const TipCase& c : tips) {
    wchar_t tip[1024] = L"keep";
    m_update.GetErrorTips(c.code, c.key, tip, 1024);
    EXPECT_EQ(Text(tip), c.tip) << c.code;
    // Starting from -1 shows that the reader itself writes the 0 for a missing type instead of
    // leaving the variable alone.
    int type = -1;
    m_update.GetErrorType(c.code, L"type", &type);
    EXPECT_EQ(type, c.type) << c.code;
  }
}

// The defaults differ from call to call, so a value left over from an earlier read cannot pass. An
// empty element counts as absent when read as a number but as a value when read as text, which is
// why backuppath is read both ways.
TEST_F(ConfigReadersTest, AbsentValuesGiveTheDefault) {
  EXPECT_EQ(m_common.GetInt(L"safe", L"nosuchkey", 42), 42);
  EXPECT_EQ(m_common.GetInt(L"nosuchsection", L"minappid", -7), -7);
  EXPECT_EQ(m_common.GetInt(L"client", L"name", 5), 5);        // not a number
  EXPECT_EQ(m_common.GetInt(L"client", L"backuppath", 9), 9);  // empty element

  wchar_t tool[520] = {};
  m_common.GetString(L"checkclient", L"checktoolname", tool, 520, L"repair.exe");
  EXPECT_EQ(Text(tool), L"repair.exe");
  // An empty element is a value: the empty text, not the default.
  wchar_t backup[260] = L"keep";
  m_common.GetString(L"client", L"backuppath", backup, 260, L"ClientBack");
  EXPECT_EQ(Text(backup), L"");

  // The update readers default to the empty text.
  wchar_t task[260] = L"keep";
  m_update.GetTaskInfo(L"ProjectOption", L"nosuchkey", task, 260);
  EXPECT_EQ(Text(task), L"");
  int type = -1;
  // GetErrorType takes no default from the caller: an unknown code overwrites the -1 with 0.
  m_update.GetErrorType(999, L"type", &type);
  EXPECT_EQ(type, 0);
}

TEST_F(ConfigReadersTest, CopiesATextOnlyWhenItIsShorterThanTheCapacity) {
  // Each read runs twice with capacity 8: the 8-character value is refused,
  // the 7-character one is copied whole.
  auto check = [](const char* what, const std::function<void(wchar_t*, size_t, bool)>& read) {
    // The array is larger than the capacity of 8 passed on, so a reader that wrote the terminator
    // one place too far would still stay inside it.
    wchar_t buffer[16] = L"keep";
    // The refused read has to come first, while the buffer still holds "keep"; after the second
    // read there would be nothing left to show that it was untouched.
    read(buffer, 8, true);
    EXPECT_EQ(Text(buffer), L"keep") << what << ": a text of exactly the capacity";
    read(buffer, 8, false);
    EXPECT_EQ(Text(buffer), L"1234567") << what << ": one character shorter";
  };
  check("GetString", [&](wchar_t* out, size_t capacity, bool exact) {
    m_common.GetString(L"Fit", exact ? L"Exact8" : L"Seven", out, capacity, L"");
  });
  // Entry 280 keeps its 8-character text in Notice and its 7-character one in UnderLine, so the
  // same code serves both reads.
  check("GetErrorTips", [&](wchar_t* out, size_t capacity, bool exact) {
    m_update.GetErrorTips(280, exact ? L"Notice" : L"UnderLine", out, capacity);
  });
  // A default that does not fit is refused the same way.
  wchar_t buffer[8] = L"keep";
  // The default has 8 characters and would need 9 places with its terminator, so the buffer of 8
  // stays as it was.
  m_common.GetString(L"Fit", L"absent", buffer, 8, L"12345678");
  EXPECT_EQ(Text(buffer), L"keep");
}

// The project name is looked up in the same file, under ProjectOption, and put in for each
// placeholder. Both occurrences in the notice must change, not just the first.
TEST_F(ConfigReadersTest, ReplacesEveryProjectNamePlaceholder) {
  wchar_t text[1024] = L"keep";
  m_update.GetLiveUpdateInfo(L"DefaultErrorTip", L"Notice", text, 1024);
  EXPECT_EQ(Text(text), L"Vexo Online could not update. Restart Vexo Online.");
  // Texts without the placeholder come through unchanged.
  m_update.GetLiveUpdateInfo(L"DefaultErrorCodeTip", L"Notice", text, 1024);
  // Only the project name is filled in by this reader. The error code placeholder is passed
  // through for the caller to handle.
  EXPECT_EQ(Text(text), L"Error ${ERRORCODE}");
  // A result that does not fit the output leaves it empty.
  wchar_t small[20] = L"keep";
  // The finished text has 50 characters and cannot fit into 20. Unlike GetString, which leaves the
  // buffer alone, this reader empties it, so the caller never shows half a sentence or an old
  // text.
  m_update.GetLiveUpdateInfo(L"DefaultErrorTip", L"Notice", small, 20);
  EXPECT_EQ(Text(small), L"");
}

// A missing project name counts as an empty one: the text around the placeholders is still
// delivered, and the brackets show that nothing else was removed.
TEST(ConfigReaders, WithoutProjectNameThePlaceholdersBecomeEmpty) {
  TempDirectory dir;
  ASSERT_FALSE(WriteSealed(dir, L"updateconfig.cfg", kUpdateXmlNoProject).empty());
  CLiveUpdateConfig::CAssist update;
  update.Retarget(dir.path().c_str());
  wchar_t text[1024] = L"keep";
  update.GetLiveUpdateInfo(L"DefaultErrorTip", L"Notice", text, 1024);
  EXPECT_EQ(Text(text), L"[] and []");
}

TEST(ConfigReaders, RetargetReadsTheNewDirectoryAndAnEmptyOneKeepsTheOld) {
  TempDirectory first;
  TempDirectory second;
  // The root element is called c here and the value is still found, so the name of the root plays
  // no part in the common reader's lookups.
  ASSERT_FALSE(WriteSealed(first, L"commonconfig.cfg", "<c><safe><minappid>1</minappid></safe></c>").empty());
  ASSERT_FALSE(WriteSealed(second, L"commonconfig.cfg", "<c><safe><minappid>2</minappid></safe></c>").empty());
  ASSERT_FALSE(WriteSealed(second, L"updateconfig.cfg",
                           "<UpdateConfig><ProjectOption><projectname>Second</projectname></ProjectOption>"
                           "</UpdateConfig>")
                   .empty());
  CCommonConfig::CAssist common;
  CLiveUpdateConfig::CAssist update;
  // Constructed for the executable's directory.
  EXPECT_EQ(std::wstring(common.GetDirectory()) + L"\\", TestProgramDirectory());

  common.Retarget(first.path().c_str());
  EXPECT_EQ(common.GetInt(L"safe", L"minappid", 0), 1);
  common.Retarget(second.path().c_str());
  // Each reader has its own directory, so moving one does not move the other and both have to be
  // retargeted.
  update.Retarget(second.path().c_str());
  EXPECT_EQ(common.GetInt(L"safe", L"minappid", 0), 2);
  wchar_t project[260] = {};
  update.GetTaskInfo(L"ProjectOption", L"projectname", project, 260);
  EXPECT_EQ(Text(project), L"Second");

  // An empty or null directory keeps the directory but opens the service
  // again, so a file replaced in the meantime is read afresh.
  ASSERT_FALSE(WriteSealed(second, L"commonconfig.cfg", "<c><safe><minappid>3</minappid></safe></c>").empty());
  // Still 2 although the file now says 3: a replaced file is not noticed by itself, only after the
  // next Retarget.
  EXPECT_EQ(common.GetInt(L"safe", L"minappid", 0), 2);
  common.Retarget(L"");
  EXPECT_EQ(std::wstring(common.GetDirectory()), second.path());
  EXPECT_EQ(common.GetInt(L"safe", L"minappid", 0), 3);
  // The value changes once more so that the null case is proven by itself; otherwise the 3 read
  // after the empty directory would satisfy it as well.
  ASSERT_FALSE(WriteSealed(second, L"commonconfig.cfg", "<c><safe><minappid>4</minappid></safe></c>").empty());
  common.Retarget(nullptr);
  EXPECT_EQ(common.GetInt(L"safe", L"minappid", 0), 4);
  EXPECT_TRUE(common.HasService());
}

// Having a service and having files are separate matters. The service is present here, so the
// caller's defaults apply and texts are written, unlike in
// WithoutServiceNumbersAreZeroAndTextsUntouched.
TEST(ConfigReaders, AMissingConfigFolderReadsAsAbsent) {
  StartLog();
  TempDirectory dir;
  CCommonConfig::CAssist common;
  CLiveUpdateConfig::CAssist update;
  common.Retarget(dir.Child(L"no-such-game").c_str());
  update.Retarget(dir.Child(L"no-such-game").c_str());
  ASSERT_TRUE(common.HasService());
  EXPECT_EQ(common.GetInt(L"safe", L"minappid", 17), 17);
  wchar_t text[260] = L"keep";
  common.GetString(L"notice", L"SurveyURL", text, 260, L"fallback");
  EXPECT_EQ(Text(text), L"fallback");
  update.GetLiveUpdateInfo(L"DefaultErrorTip", L"Notice", text, 260);
  EXPECT_EQ(Text(text), L"");
  EXPECT_NE(LogText().find("does not exist"), std::string::npos);
}

// Files the service cannot use answer every value as absent; each is logged
// once per opening, and the key is never written to the log.
TEST(ConfigReaders, AWrongKeyOrADamagedFileReadsAsAbsentAndIsLoggedOnce) {
  StartLog();
  TempDirectory dir;
  // Sealed with a key that no setting names, so the service tries the default key and finds that
  // it does not fit.
  ASSERT_FALSE(WriteSealed(dir, L"commonconfig.cfg", kCommonXml, L"another key").empty());
  const std::wstring update = WriteSealed(dir, L"updateconfig.cfg", kUpdateXml);
  ASSERT_FALSE(update.empty());
  // Damage one byte of the encrypted text.
  std::string bytes = ReadFileBytes(update);
  bytes[bytes.size() / 2] ^= 0x20;
  // Replaces the file that WriteSealed made. The service looks for its files in the config folder
  // below the target directory.
  dir.Write(L"config\\updateconfig.cfg", bytes);

  CCommonConfig::CAssist common;
  CLiveUpdateConfig::CAssist live;
  common.Retarget(dir.path().c_str());
  live.Retarget(dir.path().c_str());
  // Several rounds are needed to show that the failure is remembered: the values stay absent in
  // each round, yet the counts below allow a single log line per file.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(common.GetInt(L"safe", L"minappid", 55), 55);
    wchar_t tip[1024] = L"keep";
    live.GetErrorTips(259, L"Notice", tip, 1024);
    EXPECT_EQ(Text(tip), L"");
  }
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "commonconfig.cfg cannot be used: the key does not match this file"), 1u) << log;
  EXPECT_EQ(CountOf(log, "updateconfig.cfg cannot be used: the file is damaged"), 1u) << log;
  // Neither the key that was tried nor the one the file was sealed with may appear, even in the
  // message about a mismatch.
  EXPECT_EQ(log.find(Brisa::kDefaultConfigKey), std::string::npos);
  EXPECT_EQ(log.find("another key"), std::string::npos);
}

// The unusable file must not affect the other one: commonconfig.cfg in the same folder still
// delivers its 100.
TEST(ConfigReaders, AFileThatIsNotXmlReadsAsAbsent) {
  StartLog();
  TempDirectory dir;
  ASSERT_FALSE(WriteSealed(dir, L"commonconfig.cfg", kCommonXml).empty());
  // A plain (not encrypted) file where an encrypted one is expected.
  dir.Write(L"config\\updateconfig.cfg", kUpdateXml);
  CCommonConfig::CAssist common;
  CLiveUpdateConfig::CAssist live;
  common.Retarget(dir.path().c_str());
  live.Retarget(dir.path().c_str());
  EXPECT_EQ(common.GetInt(L"safe", L"minappid", 0), 100);
  wchar_t project[260] = L"keep";
  live.GetTaskInfo(L"ProjectOption", L"projectname", project, 260);
  EXPECT_EQ(Text(project), L"");
  EXPECT_EQ(CountOf(LogText(), "updateconfig.cfg cannot be used: not an encrypted configuration file"), 1u);
}

// Each of the four readers logs its arguments together with the value it delivered. The log is
// read once at the end and searched for parts of lines, so the prefix of a log line does not
// matter.
TEST_F(ConfigReadersTest, LogsWhatTheUpdateReadersRead) {
  wchar_t project[260] = {};
  m_update.GetTaskInfo(L"ProjectOption", L"projectname", project, 260);
  wchar_t tip[1024] = {};
  m_update.GetErrorTips(259, L"Notice", tip, 1024);
  int type = 0;
  m_update.GetErrorType(259, L"type", &type);
  wchar_t text[1024] = {};
  m_update.GetLiveUpdateInfo(L"DefaultErrorCodeTip", L"Notice", text, 1024);
  const std::string log = LogText();
  EXPECT_NE(log.find("CLiveUpdateConfig::GetTaskInfo, Section=ProjectOption, Key=projectname, Value=Vexo Online"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("CLiveUpdateConfig::GetErrorTips, ErrorCode=259, Key=Notice, Tips=The disk is full."),
            std::string::npos);
  EXPECT_NE(log.find("CLiveUpdateConfig::GetErrorType, ErrorCode=259, type=2"), std::string::npos);
  EXPECT_NE(log.find("CLiveUpdateConfig::GetLiveUpdateInfo, Section=DefaultErrorCodeTip, Key=Notice, "
                     "Value=Error ${ERRORCODE}"),
            std::string::npos);
  EXPECT_EQ(log.find(Brisa::kDefaultConfigKey), std::string::npos);
}

TEST_F(ConfigReadersTest, ReadsTheDownloadServerHosts) {
  struct ServerCase {
    DownloadServer server;
    size_t capacity;
    const wchar_t* host;  // null: refused, the field stays as it was
  };
  // The capacities are 32 for the first three servers and 256 for the others, and one place is
  // always taken by the terminator. A host of 31 characters therefore just fits a field of 32,
  // while one of 32 is refused whole and not cut short.
  const ServerCase cases[] = {
      {DownloadServer::kTcpConnection, 32, L"tcp.dl.example.com"},
      {DownloadServer::kServiceFirst, 32, L"a234567890123456789012345678901"},  // 31 characters fit
      {DownloadServer::kStun, 32, nullptr},                                     // 32 do not
      {DownloadServer::kNetService, 256, L"net.dl.example.com"},
      {DownloadServer::kHello, 256, L"hello.dl.example.com"},
      {DownloadServer::kConnection, 256, L"conn.dl.example.com"},
      {DownloadServer::kFurtherService, 256, L"svc.dl.example.com"},
      {DownloadServer::kReport, 256, L"report.dl.example.com"},
  };
  for (const ServerCase& c : cases) {
    // The field starts empty in each round, so a refused host must still read as empty afterwards.
    wchar_t field[256] = {};
    const BOOL copied = m_common.GetDownloadServerHost(c.server, field, c.capacity);
    // The BOOL is compared with a bool, so success has to be exactly TRUE; another non-zero value
    // would fail.
    EXPECT_EQ(copied, c.host != nullptr) << static_cast<int>(c.server);
    EXPECT_EQ(Text(field), c.host != nullptr ? c.host : L"") << static_cast<int>(c.server);
  }
  // The refusal is logged with the longest length allowed, which is the capacity of 32 less the
  // terminator.
  EXPECT_NE(LogText().find("Key=StunServer is longer than 31 characters"), std::string::npos);
  wchar_t field[256] = L"keep";
  // The count used as a server number names no server, so the call fails and leaves the field
  // alone.
  EXPECT_FALSE(m_common.GetDownloadServerHost(static_cast<DownloadServer>(Brisa::kDownloadServerCount), field, 256));
  EXPECT_EQ(Text(field), L"keep");

  // Without the section every field stays empty.
  TempDirectory bare;
  ASSERT_FALSE(WriteSealed(bare, L"commonconfig.cfg", "<CommonConfig/>").empty());
  m_common.Retarget(bare.path().c_str());
  // The field still holds "keep" from the check above. It is emptied here so that the comparison
  // shows nothing was written.
  field[0] = L'\0';
  EXPECT_FALSE(m_common.GetDownloadServerHost(DownloadServer::kTcpConnection, field, 32));
  EXPECT_EQ(Text(field), L"");
  EXPECT_NE(LogText().find("Key=TcpConnServer is not configured"), std::string::npos);
}

// Without an XML configuration service (here: no factory library at all)
// numbers read as 0, not as the default, and texts are left untouched.
TEST(ConfigReaders, WithoutServiceNumbersAreZeroAndTextsUntouched) {
  TempDirectory dir;
  const std::wstring registry = dir.Write(L"Brisa.ini", "[361]\r\nDLL=no-such-factory.dll\r\n");
  // Has to precede the readers, because they already look for their service when they are
  // constructed.
  SetDLLRegistry(registry.c_str());
  CCommonConfig::CAssist common;
  CLiveUpdateConfig::CAssist update;
  ASSERT_FALSE(common.HasService());
  ASSERT_FALSE(update.HasService());
  // The default passed in is 1, so the 0 shows that it is ignored when there is no service.
  EXPECT_EQ(common.GetInt(L"client", L"uitype", 1), 0);
  wchar_t text[260] = L"keep";
  common.GetString(L"notice", L"SurveyURL", text, 260, L"default");
  EXPECT_EQ(Text(text), L"keep");
  update.GetTaskInfo(L"ProjectOption", L"projectname", text, 260);
  EXPECT_EQ(Text(text), L"keep");
  update.GetErrorTips(259, L"Notice", text, 260);
  EXPECT_EQ(Text(text), L"keep");
  int type = 5;
  // With a service a missing type would be written as 0; without one the variable keeps its 5.
  update.GetErrorType(259, L"type", &type);
  EXPECT_EQ(type, 5);
  EXPECT_FALSE(common.GetDownloadServerHost(DownloadServer::kReport, text, 260));
  EXPECT_EQ(Text(text), L"keep");
  // The service is tried again only by Retarget; still none here.
  update.Retarget(dir.path().c_str());
  EXPECT_FALSE(update.HasService());
  EXPECT_EQ(Brisa::ReadGameVersion(dir.path().c_str()), L"");
}

// The key is a setting of the registry file; the built-in one is only its default.
TEST(ConfigReaders, TheKeyComesFromTheRegistryFile) {
  TempDirectory dir;
  ASSERT_FALSE(
      WriteSealed(dir, L"commonconfig.cfg", "<c><safe><minappid>8</minappid></safe></c>", L"deployment-key-1").empty());
  const std::wstring registry = ConfigTest::WriteRegistryFile(dir, "[XMLConfig]\r\nKey=deployment-key-1\r\n");
  // Set before the reader opens its service, so that the file sealed with the deployment key can
  // be opened at all.
  SetDLLRegistry(registry.c_str());
  CCommonConfig::CAssist common;
  common.Retarget(dir.path().c_str());
  EXPECT_EQ(common.GetInt(L"safe", L"minappid", 0), 8);
  EXPECT_EQ(Brisa::ConfigFileKey(), "deployment-key-1");
  EXPECT_EQ(LogText().find("deployment-key-1"), std::string::npos);

  // A blank setting is no setting.
  const std::wstring blank = dir.Write(L"blank.ini", "[XMLConfig]\r\nKey=   \r\n");
  // ConfigFileKeyFrom reads the file it is given, without that file having to be made the active
  // registry. The blanks do not count as a key, so the default is returned.
  EXPECT_EQ(Brisa::ConfigFileKeyFrom(blank.c_str()), Brisa::kDefaultConfigKey);
}

// A long key is read whole, so files sealed with it (cfgtool --key) open.
TEST(ConfigReaders, ALongKeyIsReadWhole) {
  TempDirectory dir;
  std::string key;
  // The letters repeat from a to z over 600 characters, so a key cut off at a fixed buffer size
  // would differ in length and fail the comparison.
  for (int i = 0; i < 600; ++i) key += static_cast<char>('a' + i % 26);
  ASSERT_FALSE(WriteSealed(dir, L"commonconfig.cfg", "<c><safe><minappid>9</minappid></safe></c>",
                           std::wstring(key.begin(), key.end()))
                   .empty());
  const std::wstring registry = ConfigTest::WriteRegistryFile(dir, "[XMLConfig]\r\nKey=" + key + "\r\n");
  EXPECT_EQ(Brisa::ConfigFileKeyFrom(registry.c_str()), key);
  SetDLLRegistry(registry.c_str());
  CCommonConfig::CAssist common;
  common.Retarget(dir.path().c_str());
  EXPECT_EQ(common.GetInt(L"safe", L"minappid", 0), 9);
}

// The version file is plain XML directly in the game directory, not a sealed file in the config
// folder. A missing file and a null directory both give an empty text.
TEST(SettingsSources, ReadsTheGameVersionFromThePlainVersionFile) {
  TempDirectory game;
  game.Write(L"mmog_data.xml",
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<VersionUpdateData><ClientConf><VersionData>"
             "<Version>1.2.3.4</Version></VersionData></ClientConf></VersionUpdateData>");
  EXPECT_EQ(Brisa::ReadGameVersion(game.path().c_str()), L"1.2.3.4");

  TempDirectory empty;
  EXPECT_EQ(Brisa::ReadGameVersion(empty.path().c_str()), L"");
  EXPECT_EQ(Brisa::ReadGameVersion(nullptr), L"");
  // UTF-16 with BOM is read as well.
  const std::wstring wide =
      L"<VersionUpdateData><ClientConf><VersionData><Version>9.8</Version>"
      L"</VersionData></ClientConf></VersionUpdateData>";
  std::string utf16 = "\xFF\xFE";
  // Writes the low byte first, to match the FF FE mark: the character 9 becomes 39 00. The braces
  // build a string of exactly two characters, so the zero byte is kept.
  for (wchar_t c : wide) utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  empty.Write(L"mmog_data.xml", utf16);
  EXPECT_EQ(Brisa::ReadGameVersion(empty.path().c_str()), L"9.8");
}

// The setting is read from a fixed path below the given folder. A missing key, an empty folder and
// a null section all lead to the caller's default.
TEST(SettingsSources, ReadsTheDownloaderSettingOrItsDefault) {
  TempDirectory appData;
  appData.Write(L"Corvane\\BrisaDL\\Common.ini", "[QOS]\r\nGUID={1234-ABCD}\r\n");
  EXPECT_EQ(Brisa::ReadDownloaderSettingIn(appData.path().c_str(), L"QOS", L"GUID", L""), L"{1234-ABCD}");
  EXPECT_EQ(Brisa::ReadDownloaderSettingIn(appData.path().c_str(), L"QOS", L"Other", L"none"), L"none");
  EXPECT_EQ(Brisa::ReadDownloaderSettingIn(L"", L"QOS", L"GUID", L"fallback"), L"fallback");
  EXPECT_EQ(Brisa::ReadDownloaderSettingIn(appData.path().c_str(), nullptr, L"GUID", L"d"), L"d");
  // The user's own folder: a section nobody writes gives the default.
  EXPECT_EQ(Brisa::ReadDownloaderSetting(L"ConfigTestNoSuchSection", L"GUID", L"dflt"), L"dflt");
}

}  // namespace
