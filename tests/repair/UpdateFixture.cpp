/*
 * Drives the update component through its public interface, in the place of a launcher. SetUp
 * prepares the folder and the host, Start writes the configuration and creates the component, and
 * TearDown releases it. Answers go in as records through Execute, and their effects arrive partly
 * as window messages, so a test pumps its own thread before it checks them.
 */
#include "UpdateFixture.h"

void UpdateFixture::SetUp() {
  ASSERT_TRUE(temp.valid());
  ASSERT_TRUE(module.loaded()) << "VexoCore.dll: error " << module.error();
  game = temp.Child(L"Game Dir");
  ASSERT_TRUE(CreateDirectoryW(game.c_str(), nullptr));
  host.report = &report;
  host.settings = &settings;
}

void UpdateFixture::TearDown() {
  if (update != nullptr) update->Release(FALSE);
  update = nullptr;
}

void UpdateFixture::Start(const std::string& commonElements, const std::string& updateElements) {
  const std::string common = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CommonConfig>" + commonElements + "</CommonConfig>\n";
  const std::string updateXml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<UpdateConfig>" + updateElements + "</UpdateConfig>\n";
  // cfgtool writes "<folder>\config\<name>": the game folder is a child of temp.
  const std::wstring plainCommon = temp.Write(L"plain\\commonconfig.xml", common);
  const std::wstring plainUpdate = temp.Write(L"plain\\updateconfig.xml", updateXml);
  CreateDirectoryW((game + L"\\config").c_str(), nullptr);
  for (const auto& file : {std::make_pair(plainCommon, game + L"\\config\\commonconfig.cfg"),
                           std::make_pair(plainUpdate, game + L"\\config\\updateconfig.cfg")}) {
    const ChildResult result =
        ConfigTest::RunTool(L"encrypt " + ConfigTest::Quote(file.first) + L" " + ConfigTest::Quote(file.second));
    // A failed ASSERT leaves only Start, not the test; callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(result.exitCode, 0u) << result.output;
  }
  update = module.CreateAs<Brisa::IUpdate>(Brisa::IUpdate::kComponentId);
  ASSERT_NE(update, nullptr);
  // The channel and listener are set before InitWithGame, so nothing reported from then on is
  // missed.
  update->SetMessageChannel(&channel);
  update->SetUpdateListener(&listener);
  update->InitWithGame(&host, game.c_str(), 1, 0);
}

int UpdateFixture::ExecuteAnswer(DWORD command, DWORD parameter) {
  Brisa::OneParamDwordRecord record = {};
  record.header.dwEventId = command;
  // The record starts zeroed and one byte is held back, so the kind text stays terminated.
  strncpy(record.header.szKind, Brisa::kOneParamDwordKind, sizeof(record.header.szKind) - 1);
  record.dwParam = parameter;
  return update->Execute(&record, sizeof(record));
}

bool UpdateFixture::PumpQueued() {
  bool quit = false;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quit = quitSeen = true;
      quitCode = message.wParam;
      // Draining goes on after WM_QUIT. The result covers this call only, while quitSeen and
      // quitCode keep it for later.
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return quit;
}

bool UpdateFixture::PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // Sleeps until a message arrives or the remaining time is over, then done() is asked again.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    PumpQueued();
  }
  return true;
}
