// The download wrapper through the module DLL, with a recording factory that
// keeps the configuration record the wrapper hands over and journals every
// call to the engine and configuration components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DownloadTestSupport.h"
#include "interfaces/IDownloadEngine.h"
#include "vexo/IDownloadWrapper.h"

namespace {

using Brisa::IDownloadWrapper;

// Spelled as a number and not taken from the interface's constant, so a change of the id that
// hosts use makes these tests fail. The same number is expected in the journal's RegisterSingleton
// line.
constexpr DWORD kWrapperId = 33554457;

// Ignores all events; the tests need only its address, which the journal prints in the
// AddEventSink and RemoveEventSink lines.
class NullSink final : public Brisa::IDownloadEngineEvent {
 public:
  int Reserved0() override { return 1; }
  void OnTaskStart(int, DWORD) override {}
  void OnTaskProgress(int, ULONGLONG, ULONGLONG) override {}
  void OnTaskSuccess(int, const wchar_t*) override {}
  void OnTaskFail(int, DWORD) override {}
};

// Has to give the same text as the pointers in the journal, since whole lines are compared.
// _snwprintf writes no terminator when the text fills the buffer, so the last element is set by
// hand.
std::wstring Pointer(const void* p) {
  wchar_t text[32];
  _snwprintf(text, 31, L"%p", p);
  text[31] = L'\0';
  return text;
}

// Each test gets a new singleton: TearDown forces the release, as a plain one would leave it alive
// with its sink and engine for the next test. That also happens before sink is destroyed. factory
// is declared before module, so the recording library is loaded first and unloaded last.
class Downloadwrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(factory.handle() != nullptr);
    ASSERT_TRUE(module.loaded()) << "error " << module.error();
    // Must precede the creation of the wrapper, whose construction already asks the factory for
    // components and would otherwise miss the recording one.
    module.SetFactoryHandle(factory.handle());
    wrapper = module.CreateAs<IDownloadWrapper>(kWrapperId);
    ASSERT_NE(wrapper, nullptr);
  }
  void TearDown() override {
    if (wrapper != nullptr) wrapper->Release(TRUE);
  }

  // Starts with a sink and answers the record that reached the configuration.
  std::vector<BYTE> RecordFor(const std::wstring& address, const std::wstring& text) {
    // The sink has to be set first: without one StartDownload answers 0 before a record is built.
    // The checks below are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    wrapper->SetDownloadEventSink(&sink);
    EXPECT_EQ(wrapper->StartDownload(address.c_str(), text.c_str(), 1, 7), 1);
    std::vector<BYTE> record;
    EXPECT_TRUE(factory.LastRecord(&record));
    return record;
  }

  FakeDownloadFactory factory;
  CoreModule module;
  IDownloadWrapper* wrapper = nullptr;
  NullSink sink;
};

struct SplitCase {
  const char* name;
  const wchar_t* address;
  const wchar_t* host;
  const wchar_t* path;
  WORD port;
  DWORD scheme;
  // As inet_addr gives it, in network byte order, or 0 when the host is a name and not a dotted
  // address.
  DWORD ipv4;
  const wchar_t* portLine;  // null: no port decision was logged (answer 0)
};

// Shown as its name, not as a dump of its bytes.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitAddress : public Downloadwrapper, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitAddress, RecordCarriesTheSplitAddressAndNothingElse) {
  const SplitCase& c = GetParam();
  const std::vector<BYTE> record = RecordFor(c.address, L"file.bin");

  ExpectedRecord expected;
  expected.Fixed().Address(c.host, c.ipv4, c.port, c.path, L"file.bin", c.scheme);
  // All 23308 bytes are compared, with every byte not set above expected as zero. Leftovers behind
  // a terminator or in an unused slot fail as well, and the value shown is the offset to look up
  // in the layout.
  EXPECT_EQ(FirstDifference(record, expected.bytes()), -1) << "first differing offset";

  const std::wstring log = factory.Log();
  EXPECT_NE(log.find(std::wstring(L"[CDownloadwrapper::SplitDownloadUrlString]解析URL = ") + c.address + L"\n"),
            std::wstring::npos)
      << log;
  if (c.portLine != nullptr) {
    // The closing newline belongs to the search, so a line ending in Port = 8080 cannot satisfy a
    // case that expects Port = 80.
    EXPECT_NE(log.find(std::wstring(L"[CDownloadwrapper::SplitDownloadUrlString]") + c.portLine + L"\n"),
              std::wstring::npos)
        << log;
  } else {
    // The two fragments cover both kinds of port line, the one for a default port and the one for
    // a port given in the address, so their absence shows that no decision was logged.
    EXPECT_EQ(log.find(L"配置端口"), std::wstring::npos) << log;
    EXPECT_EQ(log.find(L"配置了端口"), std::wstring::npos) << log;
  }
  wchar_t closing[600];
  _snwprintf(closing, 599,
             L"[CDownloadwrapper::SplitDownloadUrlString]URL 配置, strHostName = %s, strServerPath = %s, "
             L"ushPort = %u\n",
             c.host, c.path, c.port);
  closing[599] = L'\0';
  EXPECT_NE(log.find(closing), std::wstring::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SplitAddress,
    ::testing::Values(
        SplitCase{"httpPath", L"http://hx/dir/sub/file.bin", L"hx", L"dir/sub/", 80, 1, 0, L"服务器没有配置端口, DefaultPort = 80"},
        SplitCase{"httpsPort", L"https://hx:8443/a/f", L"hx", L"a/", 8443, 5, 0, L"服务器配置了端口, Port = 8443"},
        SplitCase{"httpsNoPort", L"https://hx/f", L"hx", L"", 443, 5, 0, L"服务器没有配置端口, DefaultPort = 443"},
        SplitCase{"portWithoutSlash", L"https://hx:8443", L"", L"", 80, 5, 0, nullptr},
        // inet_addr's answer as stored: the bytes 10, 0, 0, 5 in address order.
        SplitCase{"dottedNoScheme", L"10.0.0.5/x/y", L"10.0.0.5", L"x/", 80, 1, 0x0500000A, L"服务器没有配置端口, DefaultPort = 80"},
        // A colon inside the path does not make a port.
        SplitCase{"colonInPath", L"http://hx/v1:2/f.bin", L"hx", L"v1:2/", 80, 1, 0, L"服务器没有配置端口, DefaultPort = 80"},
        // A port that is not a 16-bit decimal number is not cut to one: port 0, which no engine connects to.
        SplitCase{"portTooLarge", L"http://hx:70000/a/f", L"hx", L"a/", 0, 1, 0, nullptr},
        SplitCase{"portNotDecimal", L"http://hx:80x/a/f", L"hx", L"a/", 0, 1, 0, nullptr},
        SplitCase{"loopbackPort", L"http://127.0.0.1:8080/d/f", L"127.0.0.1", L"d/", 8080, 1, 0x0100007F,
                  L"服务器配置了端口, Port = 8080"}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// Holds std::wstring and not pointers because the long values are built at run time and must
// outlive the function that builds them.
struct FitCase {
  const char* name;
  std::wstring address;
  std::wstring text;
  std::wstring host;  // as expected in the record
  std::wstring path;
  std::wstring storedText;
};

// Shown as its name, not as a dump of its bytes.
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

// Each pair sits on either side of a field's capacity, terminator included: 64 characters for the
// host, 4096 for the path and 260 for the text. The offsets agree: the path runs from 0 to 8192,
// which is 4096 two-byte characters, and the text from 8192 to 8712, which is 260.
std::vector<FitCase> FitCases() {
  const std::wstring host63(63, L'h'), host64(64, L'h');
  const std::wstring path4095 = std::wstring(4094, L'p') + L"/", path4096 = std::wstring(4095, L'p') + L"/";
  const std::wstring text259(259, L't'), text260(260, L't');
  return {
      {"host63", L"http://" + host63 + L"/d/f", L"f", host63, L"d/", L"f"},
      {"host64", L"http://" + host64 + L"/d/f", L"f", L"", L"d/", L"f"},
      {"path4095", L"http://hx/" + path4095 + L"f", L"f", L"hx", path4095, L"f"},
      {"path4096", L"http://hx/" + path4096 + L"f", L"f", L"hx", L"", L"f"},
      {"text259", L"http://hx/d/f", text259, L"hx", L"d/", text259},
      {"text260", L"http://hx/d/f", text260, L"hx", L"d/", L""},
  };
}

class TextFit : public Downloadwrapper, public ::testing::WithParamInterface<FitCase> {};

TEST_P(TextFit, TextThatDoesNotFitItsFieldLeavesItEmpty) {
  const FitCase& c = GetParam();
  // RecordFor expects StartDownload to answer 1 here too: the wrapper does not refuse a value that
  // is too long, it hands over a record with that field empty. A shortened host or path would name
  // a different server or file.
  const std::vector<BYTE> record = RecordFor(c.address, c.text);
  ExpectedRecord expected;
  expected.Fixed().Address(c.host, 0, 80, c.path, c.storedText, 1);
  EXPECT_EQ(FirstDifference(record, expected.bytes()), -1) << "first differing offset";
}

INSTANTIATE_TEST_SUITE_P(Fields, TextFit, ::testing::ValuesIn(FitCases()),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return info.param.name; });

TEST_F(Downloadwrapper, DefaultServerHostsComeFromTheDeploymentsConfiguration) {
  // One length that just fits and one that is one too long, for the two sizes of host field: 32
  // characters and 256 characters, terminator included.
  const std::wstring name31(31, L'a'), name32(32, L'b'), name255(255, L'c'), name256(256, L'd');
  const struct {
    const wchar_t* key;
    std::wstring value;
  } settings[] = {
      {L"TcpConnServer", name31},   {L"DLServiceServer", name32},   {L"StunServer", L"stun.example"},
      {L"NetServiceServer", name255}, {L"HelloServer", name256},    {L"ConnServer", L"conn.example"},
      {L"ReportServer", L"report.example"},  // "ServiceServer" stays absent
  };
  // The values are set after SetUp has built the wrapper and still reach the record, so the host
  // names are read when a download starts and not when the singleton is created.
  for (const auto& setting : settings)
    factory.SetValue(L"commonconfig.cfg", std::wstring(L"DownloadServers\\") + setting.key, setting.value);

  const std::vector<BYTE> record = RecordFor(L"http://hx/d/f", L"f");
  ExpectedRecord expected;
  // NetServiceServer is expected at two offsets, 18162 and 18676: one setting fills two server
  // fields.
  expected.Fixed().Address(L"hx", 0, 80, L"d/", L"f", 1);
  // Names that do not fit their field (32 and 256 characters here) and the
  // absent one leave their fields empty; the ports are written regardless.
  expected.Text(17964, name31).Text(18096, L"stun.example").Text(18162, name255).Text(18676, name255);
  expected.Text(19706, L"conn.example").Text(20734, L"report.example");
  EXPECT_EQ(FirstDifference(record, expected.bytes()), -1) << "first differing offset";

  const std::wstring log = factory.Log();
  EXPECT_NE(log.find(L"DLServiceServer is longer than 31 characters"), std::wstring::npos) << log;
  EXPECT_NE(log.find(L"HelloServer is longer than 255 characters"), std::wstring::npos) << log;
}

TEST_F(Downloadwrapper, ConfigurationReadersOpenTheConfigFolderOfTheExecutable) {
  // Both readers open when a singleton is built.
  wrapper->Release(TRUE);
  // Empties the journal of what the release wrote, so that the calls counted below come from the
  // new construction alone.
  factory.Take();
  wrapper = module.CreateAs<IDownloadWrapper>(kWrapperId);
  const std::wstring calls = factory.Take();
  const std::wstring open = L"XMLConfig Open " + HostDirectory() + L"config keyLength=16\n";
  EXPECT_EQ(CountOf(calls, open), 2u) << calls;
}

TEST_F(Downloadwrapper, StartBeforeASinkAnswersZeroButObtainsTheEngine) {
  factory.Take();
  EXPECT_EQ(wrapper->StartDownload(L"http://hx/d/f", L"f", 1, 7), 0);
  // 148 is the id under which the engine is requested, 140 the one for the configuration
  // component. The engine is obtained before the sink is checked and is then kept, which is why
  // the second start does not ask for it again.
  EXPECT_EQ(factory.Take(), L"CreateComponent 148\n");

  wrapper->SetDownloadEventSink(&sink);
  EXPECT_EQ(wrapper->StartDownload(L"http://hx/d/f", L"f", 1, 7), 1);
  const std::wstring calls = factory.Take();
  EXPECT_EQ(CountOf(calls, L"CreateComponent 148"), 0u) << "the engine obtained first is used";
  // The order matters as much as the calls. The sink is registered and the record attached to key
  // 7 before CreateTask, so the start event has a listener and the engine finds a record for the
  // key. The empty folder passed to PrepareEngine leaves downloads in the current directory.
  EXPECT_EQ(calls, L"PrepareEngine \"\"\nAddEventSink " + Pointer(&sink) +
                       L" value=0\nCreateComponent 140\nLoadConfigRecord label=\"\"\nSetTaskConfig 7 config\n"
                       L"CreateTask 7 1 -1 0 4 1 0\n");
}

TEST_F(Downloadwrapper, RepeatedStartsReuseTheEngineAndReplaceTheConfiguration) {
  wrapper->SetDownloadEventSink(&sink);
  factory.Take();
  // CreateTask answers a task id, and 0 is the first valid one, so 0 and 5 both count as started
  // and only the negative answer turns into 0.
  for (int answer : {0, 5, -1}) {
    factory.Setup(answer);
    EXPECT_EQ(wrapper->StartDownload(L"http://hx/d/f", L"f", 3, 9), answer >= 0 ? 1 : 0) << answer;
  }
  const std::wstring calls = factory.Take();
  EXPECT_EQ(CountOf(calls, L"CreateComponent 148"), 1u) << calls;
  EXPECT_EQ(CountOf(calls, L"CreateComponent 140"), 3u) << calls;
  // Three starts obtain three configurations but release two: the last one is held until the next
  // start or a forced release. The failed third start replaces its predecessor like the others.
  EXPECT_EQ(CountOf(calls, L"Release 140 force=0"), 2u) << "each start gives back the previous configuration";
  EXPECT_EQ(CountOf(calls, L"Release 148"), 0u) << calls;
  // The sink is registered again on every start although the engine stays the same, so an engine
  // has to cope with a sink it already knows.
  EXPECT_EQ(CountOf(calls, L"AddEventSink " + Pointer(&sink) + L" value=0"), 3u) << calls;
  EXPECT_EQ(CountOf(calls, L"CreateTask 9 3 -1 0 4 1 0"), 3u) << calls;
}

TEST_F(Downloadwrapper, WithoutAConfigurationComponentTheTaskIsStillCreated) {
  // The engine is served and the configuration component is not. The wrapper goes on to CreateTask
  // and leaves the decision to the engine; the recording one answers 0 here, whereas the engine in
  // DownloadEngineTest.cpp answers -1 for a key without a configuration.
  factory.Setup(0, true, false);
  wrapper->SetDownloadEventSink(&sink);
  factory.Take();
  EXPECT_EQ(wrapper->StartDownload(L"http://hx/d/f", L"f", 1, 2), 1);
  const std::wstring calls = factory.Take();
  EXPECT_EQ(CountOf(calls, L"LoadConfigRecord"), 0u) << calls;
  EXPECT_EQ(CountOf(calls, L"SetTaskConfig"), 0u) << calls;
  EXPECT_EQ(CountOf(calls, L"CreateTask 2 1 -1 0 4 1 0"), 1u) << calls;
}

TEST_F(Downloadwrapper, WithoutAnEngineNothingElseIsAsked) {
  factory.Setup(0, false, true);
  wrapper->SetDownloadEventSink(&sink);
  factory.Take();
  EXPECT_EQ(wrapper->StartDownload(L"http://hx/d/f", L"f", 1, 2), 0);
  // The whole journal is compared: after the refusal there is no PrepareEngine, no sink and no
  // request for a configuration.
  EXPECT_EQ(factory.Take(), L"CreateComponent 148 refused\n");
}

TEST_F(Downloadwrapper, LocalNamesThatAreDevicesAreRefusedBeforeTheEngineIsAsked) {
  wrapper->SetDownloadEventSink(&sink);
  factory.Take();
  for (const wchar_t* text : {L"COM1", L"aux", L"LPT1.bin", L"sub\\com2.log", L"dir/CON.txt"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(wrapper->StartDownload(L"http://hx/d/f", text, 1, 2), 0);
    const std::wstring calls = factory.Take();
    // The first refused start may still obtain the engine, and later ones find it already held, so
    // both journals are allowed. Anything more, such as PrepareEngine or a record, would mean the
    // name was checked too late.
    EXPECT_TRUE(calls.empty() || calls == L"CreateComponent 148\n") << calls;  // the engine is only obtained
  }
  EXPECT_NE(factory.Log().find(L"local name refused, it names a DOS device: sub\\com2.log"), std::wstring::npos)
      << factory.Log();
  // Reserved names end in a single digit, COM1 to COM9, so a check that only looked at the first
  // four characters would wrongly refuse this one.
  EXPECT_EQ(wrapper->StartDownload(L"http://hx/d/f", L"COM10.bin", 1, 2), 1) << "not a device";
}

TEST_F(Downloadwrapper, SingletonSurvivesAPlainReleaseAndAForcedOneEndsIt) {
  wrapper->SetDownloadEventSink(&sink);
  ASSERT_EQ(wrapper->StartDownload(L"http://hx/d/f", L"f", 1, 2), 1);
  EXPECT_EQ(module.CreateAs<IDownloadWrapper>(kWrapperId), wrapper) << "every creation answers the singleton";
  factory.Take();

  wrapper->Release(FALSE);
  // A plain release makes no call to the factory's components: engine, configuration and sink all
  // stay in place, and the module still may not be unloaded.
  EXPECT_EQ(factory.Take(), L"");
  EXPECT_FALSE(module.CanUnloadNow());

  wrapper->Release(TRUE);
  wrapper = nullptr;
  // Uninitialize, then the destructor closes both configuration readers.
  EXPECT_EQ(factory.Take(), L"Release 140 force=0\nRemoveEventSink " + Pointer(&sink) +
                                L"\nRelease 148 force=0\nRelease 33554449 force=0\nRelease 33554449 force=0\n"
                                L"NotifyModuleIdle\n");
  EXPECT_TRUE(module.CanUnloadNow());

  // A new creation builds a new singleton, announced again, without the old
  // one's sink or engine.
  wrapper = module.CreateAs<IDownloadWrapper>(kWrapperId);
  ASSERT_NE(wrapper, nullptr);
  const std::wstring created = factory.Take();
  // The new address has to be announced exactly once, or the factory would go on knowing the
  // singleton that was ended.
  EXPECT_EQ(CountOf(created, L"RegisterSingleton 33554457 " + Pointer(wrapper)), 1u) << created;
  EXPECT_EQ(wrapper->StartDownload(L"http://hx/d/f", L"f", 1, 2), 0) << "the new singleton has no sink";
  EXPECT_EQ(factory.Take(), L"CreateComponent 148\n");
  wrapper->SetDownloadEventSink(&sink);
  EXPECT_EQ(wrapper->StartDownload(L"http://hx/d/f", L"f", 1, 2), 1);
}

TEST_F(Downloadwrapper, AReplacedSinkIsUnregisteredFromTheEngine) {
  NullSink second;
  wrapper->SetDownloadEventSink(&sink);
  ASSERT_EQ(wrapper->StartDownload(L"http://hx/d/f", L"f", 1, 2), 1);
  factory.Take();
  wrapper->SetDownloadEventSink(&second);
  // Replacing a sink only removes the old one from the engine. The new one is registered by the
  // next StartDownload, which is why no AddEventSink appears here.
  EXPECT_EQ(factory.Take(), L"RemoveEventSink " + Pointer(&sink) + L"\n");
  wrapper->SetDownloadEventSink(&second);
  EXPECT_EQ(factory.Take(), L"") << "setting the same sink again changes nothing";
}

}  // namespace
