// The check client proxy (33554456) of BrisaFact.dll: the client check
// against a served list, the repair tool's hash, and the download of the tool
// reported to the update component of VexoCore.dll on this thread's message
// loop. The tool lands in the launcher's folder (here the test programs'
// folder) under a name of this process's own.
#include <algorithm>

#include "DemoGame.h"
#include "FactoryLibrary.h"
#include "HttpServer.h"
#include "UpdateFixture.h"
#include "interfaces/ICheckClientProxy.h"

namespace {

constexpr DWORD kProceedEvent = 0x10000108;

class CheckClientProxyTest : public UpdateFixture {
 protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    ASSERT_TRUE(server.Start());
    ASSERT_NO_FATAL_FAILURE(Start(""));
    Brisa::IBrisaComponentFactory* factory = FactoryOfLibrary(GetModuleHandleW(L"BrisaFact.dll"));
    ASSERT_NE(factory, nullptr);
    proxy = static_cast<Brisa::ICheckClientProxy*>(factory->CreateComponent(Brisa::ICheckClientProxy::kComponentId, nullptr));
    ASSERT_NE(proxy, nullptr);
    toolName = L"repairtool_" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    toolPath = TestProgramDirectory() + toolName;
    DeleteFileW(toolPath.c_str());
    server.AddRoute("/tools/" + ToUtf8(toolName), toolBytes);
    // The list names one real file beside the program and one that is missing.
    const std::string present = ReadFileBytes(TestProgramDirectory() + L"Brisa.ini");
    missing = L"missing_" + std::to_wstring(GetCurrentProcessId()) + L".dat";
    list = "[full_check_files]\r\nGame\\Brisa.ini|" + demo::Md5Hex(present) + "|" + std::to_string(present.size()) +
           "|0\r\nGame\\" + ToUtf8(missing) + "|" + demo::Md5Hex("x") + "|1|0\r\n";
    server.AddRoute("/lists/client.lst", list);
  }
  void TearDown() override {
    if (proxy != nullptr) {
      proxy->SetUpdateComponent(nullptr);
      proxy->Release(FALSE);
    }
    UpdateFixture::TearDown();
    DeleteFileW(toolPath.c_str());
  }

  BOOL Check(const std::string& listMd5, const std::string& toolMd5) {
    return proxy->StartClientCheck(1, server.Url("/lists/client.lst").c_str(), demo::Widen(listMd5).c_str(),
                                   server.Url("/tools/" + ToUtf8(toolName)).c_str(), demo::Widen(toolMd5).c_str());
  }
  bool Proceeded() const {
    for (DWORD id : channel.EventIds())
      if (id == kProceedEvent) return true;
    return false;
  }

  VexoHttp::HttpServer server;
  Brisa::ICheckClientProxy* proxy = nullptr;
  std::wstring toolName, toolPath, missing;
  const std::string toolBytes = std::string(40000, 'r') + "repair tool";
  std::string list;
};

TEST_F(CheckClientProxyTest, ChecksTheClientAgainstTheList) {
  ASSERT_TRUE(Check(demo::Md5Hex(list), demo::Md5Hex(toolBytes)));
  EXPECT_FALSE(proxy->IsClientOK());
  EXPECT_EQ(std::wstring(proxy->GetBrokenFile(0)), missing);
  EXPECT_EQ(std::wstring(proxy->GetBrokenFile(1)), L"");
  EXPECT_FALSE(proxy->IsRepairExeOK());  // not downloaded yet
  // Every user obtains the proxy afresh: the check outlives this one.
  proxy->Release(FALSE);
  Brisa::IBrisaComponentFactory* factory = FactoryOfLibrary(GetModuleHandleW(L"BrisaFact.dll"));
  proxy = static_cast<Brisa::ICheckClientProxy*>(factory->CreateComponent(Brisa::ICheckClientProxy::kComponentId, nullptr));
  EXPECT_EQ(std::wstring(proxy->GetBrokenFile(0)), missing);
  // A list that fails its hash is not read.
  EXPECT_FALSE(Check(demo::Md5Hex("other"), demo::Md5Hex(toolBytes)));
  EXPECT_TRUE(proxy->IsClientOK());
}

TEST_F(CheckClientProxyTest, DownloadedToolIsVerifiedMovedInAndReported) {
  ASSERT_TRUE(Check(demo::Md5Hex(list), demo::Md5Hex(toolBytes)));
  proxy->SetUpdateComponent(update);
  // A failed first download (reported by the launcher itself) starts another.
  update->OnRepairEXEFail(7);
  ASSERT_TRUE(PumpUntil([this] { return Proceeded(); }));
  EXPECT_EQ(ReadFileBytes(toolPath), toolBytes);
  EXPECT_FALSE(FileExistsAt(toolPath + L".download"));
  EXPECT_TRUE(proxy->IsRepairExeOK());
  EXPECT_EQ(report.Values(3), std::vector<DWORD>{1});  // downloads started
  EXPECT_EQ(report.Values(4).size(), 1u);
  // The host saw the download as repair progress (step 11): from 0 to 100.
  std::vector<WORD> percents;
  for (const auto& record : channel.records) {
    if (record.size() != 5998 || *reinterpret_cast<const DWORD*>(record.data()) != 0x10000104) continue;
    EXPECT_EQ(*reinterpret_cast<const WORD*>(record.data() + 1506), 11);
    percents.push_back(*reinterpret_cast<const WORD*>(record.data() + 1502));
  }
  ASSERT_GE(percents.size(), 2u);
  EXPECT_EQ(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

TEST_F(CheckClientProxyTest, AToolThatFailsItsHashIsNeverPutInPlace) {
  ASSERT_TRUE(Check(demo::Md5Hex(list), demo::Md5Hex("another tool")));
  proxy->SetUpdateComponent(update);
  update->OnRepairEXEFail(7);
  // Two downloads, both refused; then the update goes on without the tool.
  ASSERT_TRUE(PumpUntil([this] { return Proceeded(); }));
  EXPECT_EQ(server.RequestCount("/tools/" + ToUtf8(toolName)), 2);
  EXPECT_FALSE(FileExistsAt(toolPath));
  EXPECT_FALSE(FileExistsAt(toolPath + L".download"));
  EXPECT_EQ(report.Values(3), std::vector<DWORD>{3});  // the proxy's hash-mismatch code
}

}  // namespace
