// The client integrity check through the module, switched on by
// commonconfig.cfg checkclient\enablecheck: after the background downloader
// is out of the way (the task record hand-over, slot 47), the check client
// proxy checks the launcher's files against the list the launch settings
// name; damaged files raise the repair offer, and a damaged repair tool is
// downloaded, verified and put in place first. The tool is then started with
// the list's address and hash. These cases share the test programs' folder
// and its repair mutex (RESOURCE_LOCK in CMakeLists.txt).
#include "DemoGame.h"
#include "HttpServer.h"
#include "LauncherWait.h"
#include "RepairChildren.h"
#include "UpdateFixture.h"
#include "interfaces/IUpdateComponent.h"
#include "vexo/UpdateRecords.h"

namespace {

constexpr DWORD kRepairPrompt = 0x1000010D;
constexpr DWORD kProceedEvent = 0x10000108;

class ClientCheckFlowTest : public UpdateFixture {
 protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    ASSERT_TRUE(server.Start());
    toolName = L"repair_child_" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    toolPath = TestProgramDirectory() + toolName;
    DeleteFileW(toolPath.c_str());
    DeleteFileW((toolPath + L".starts").c_str());
    toolBytes = ReadFileBytes(TestChildPath());
    ASSERT_FALSE(toolBytes.empty());
    server.AddRoute("/tools/" + ToUtf8(toolName), toolBytes);
    missing = L"missing_" + std::to_wstring(GetCurrentProcessId()) + L".dat";
    const std::string present = ReadFileBytes(TestProgramDirectory() + L"Brisa.ini");
    brokenList = "[full_check_files]\r\nGame\\Brisa.ini|" + demo::Md5Hex(present) + "|" +
                 std::to_string(present.size()) + "|0\r\nGame\\" + ToUtf8(missing) + "|" + demo::Md5Hex("x") + "|1|0\r\n";
    intactList = "[full_check_files]\r\nGame\\Brisa.ini|" + demo::Md5Hex(present) + "|" + std::to_string(present.size()) + "|0\r\n";
    server.AddRoute("/lists/broken.lst", brokenList);
    server.AddRoute("/lists/intact.lst", intactList);
    settings.repairFlag = 1;
    settings.exeUrl = server.Url("/tools/" + ToUtf8(toolName));
    settings.exeHash = demo::Widen(demo::Md5Hex(toolBytes));
  }
  void TearDown() override {
    UpdateFixture::TearDown();
    VexoTool::WaitForProcessesByPath(toolPath, 10000);
    DeleteFileW(toolPath.c_str());
    DeleteFileW((toolPath + L".starts").c_str());
  }

  void UseList(const char* name, const std::string& bytes) {
    settings.listUrl = server.Url(std::string("/lists/") + name);
    settings.listHash = demo::Widen(demo::Md5Hex(bytes));
  }
  void StartChecked(bool enabled) {
    Start((enabled ? "<checkclient><enablecheck>1</enablecheck>" : "<checkclient>") +
          std::string("<checktoolname>") + ToUtf8(toolName) + "</checktoolname></checkclient>");
  }
  // The update component's own slot 47, as the version updater's task
  // record reaches it.
  void HandOverTaskRecord() {
    auto* component = static_cast<Brisa::IUpdateComponent*>(update);
    Brisa::UpdateTaskRecord record = {};
    component->OnTaskRecordReady(&record);
  }
  bool Sent(DWORD eventId) const {
    for (DWORD id : channel.EventIds())
      if (id == eventId) return true;
    return false;
  }
  const Brisa::TwoParamDwordStringRecord* Prompt() const {
    for (const auto& record : channel.records)
      if (record.size() == sizeof(Brisa::TwoParamDwordStringRecord) &&
          reinterpret_cast<const Brisa::TwoParamDwordStringRecord*>(record.data())->header.dwEventId == kRepairPrompt)
        return reinterpret_cast<const Brisa::TwoParamDwordStringRecord*>(record.data());
    return nullptr;
  }

  VexoHttp::HttpServer server;
  std::wstring toolName, toolPath, missing;
  std::string toolBytes, brokenList, intactList;
};

TEST_F(ClientCheckFlowTest, OffByDefault) {
  UseList("broken.lst", brokenList);
  ASSERT_NO_FATAL_FAILURE(StartChecked(false));
  HandOverTaskRecord();
  EXPECT_EQ(channel.EventIds(), std::vector<DWORD>{kProceedEvent});
  EXPECT_EQ(server.RequestCount("/lists/broken.lst"), 0);
  // The host is asked whether to offer a game backup.
  EXPECT_NE(ReadFileBytes(game + L"\\config\\LoginP.dat").find("askbackup=0"), std::string::npos);
}

TEST_F(ClientCheckFlowTest, DamagedClientFilesRaiseTheRepairOffer) {
  ASSERT_TRUE(WriteFileBytes(toolPath, toolBytes));  // the tool is intact
  UseList("broken.lst", brokenList);
  ASSERT_NO_FATAL_FAILURE(StartChecked(true));
  HandOverTaskRecord();
  const Brisa::TwoParamDwordStringRecord* prompt = Prompt();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->dwParam, 1u);
  EXPECT_FALSE(Sent(kProceedEvent));
  EXPECT_EQ(report.Values(5), (std::vector<DWORD>{1, 2}));  // not intact, then the broken file
  ASSERT_EQ(report.ansiStrings.size(), 1u);
  EXPECT_EQ(report.ansiStrings[0].second, ToUtf8(missing));
  // Yes: the tool starts with the list's address and hash, quoted.
  ExecuteAnswer(kRepairPrompt, 1);
  EXPECT_TRUE(PumpQueued());
  ASSERT_TRUE(VexoTool::WaitForProcessesByPath(toolPath, 10000));
  EXPECT_EQ(StartsOf(toolPath), L"\"" + toolPath + L"\" -t -u \"" + settings.listUrl + L"\" \"" + settings.listHash + L"\"\n");
  EXPECT_EQ(report.Values(2), std::vector<DWORD>{41});
}

TEST_F(ClientCheckFlowTest, ABrokenRepairToolIsDownloadedAndVerifiedFirst) {
  ASSERT_TRUE(WriteFileBytes(toolPath, "damaged tool"));
  UseList("intact.lst", intactList);
  ASSERT_NO_FATAL_FAILURE(StartChecked(true));
  HandOverTaskRecord();
  // The client is intact: once the tool is back the update goes on.
  ASSERT_TRUE(PumpUntil([this] { return Sent(kProceedEvent); }));
  EXPECT_EQ(ReadFileBytes(toolPath), toolBytes);
  EXPECT_EQ(server.RequestCount("/tools/" + ToUtf8(toolName)), 1);
  EXPECT_EQ(Prompt(), nullptr);
}

TEST_F(ClientCheckFlowTest, AToolThatStaysBrokenIsNeverStarted) {
  server.AddRoute("/tools/" + ToUtf8(toolName), "not the tool");
  UseList("intact.lst", intactList);
  ASSERT_NO_FATAL_FAILURE(StartChecked(true));
  HandOverTaskRecord();
  ASSERT_TRUE(PumpUntil([this] { return Sent(kProceedEvent); }));
  EXPECT_EQ(server.RequestCount("/tools/" + ToUtf8(toolName)), 2);
  EXPECT_FALSE(FileExistsAt(toolPath));
  // Answering yes to an offer now starts nothing: the tool fails its hash.
  ExecuteAnswer(kRepairPrompt, 1);
  EXPECT_FALSE(PumpQueued());
  EXPECT_EQ(report.Values(2), std::vector<DWORD>{46});
}

}  // namespace
