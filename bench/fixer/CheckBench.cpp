// A full check through GameFixer in VexoCore.dll, as a host runs it: the
// check list comes from the local server, the files are tested on the
// fixer's check thread, and the owner's sink is called through the message
// loop of this thread. The time runs from the list's arrival (stage 1, 100)
// to OnCheckFinished.
#include <windows.h>

#include <cstdio>

#include "CoreModule.h"
#include "FixerBench.h"
#include "HttpServer.h"
#include "interfaces/IGameFixer.h"
#include "interfaces/IMD5Hash.h"

namespace FixerBench {
namespace {

constexpr DWORD kNoProgressMs = 10000;
constexpr DWORD kCheckTimeoutMs = 600000;

class CheckSink final : public Brisa::IGameFixerEvent {
 public:
  void OnCheckProgress(ULONGLONG, int stage, int value) override {
    m_progressSeen = true;
    if (stage == 1 && value == 100) m_listArrived = Now();
  }
  void OnFixProgress(ULONGLONG, int) override {}
  void OnCheckFinished(ULONGLONG, int result, const wchar_t*, int brokenCount, const Brisa::BrokenFilesInfo*,
                       const wchar_t*) override {
    m_finished = Now();
    m_result = result;
    m_broken = brokenCount;
    m_done = true;
  }
  void OnFixFinished(ULONGLONG, int, const wchar_t*, const wchar_t*) override {}

  // Runs the message loop until the check ends; false when the fixer never
  // reported progress or did not finish in time.
  bool Wait() {
    const DWORD start = GetTickCount();
    while (!m_done) {
      const DWORD elapsed = GetTickCount() - start;
      if ((!m_progressSeen && elapsed > kNoProgressMs) || elapsed > kCheckTimeoutMs) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    return true;
  }

  bool m_progressSeen = false;
  bool m_done = false;
  double m_listArrived = 0;
  double m_finished = 0;
  int m_result = -1;
  int m_broken = -1;
};

unsigned long long FolderBytes(const std::wstring& folder) {
  unsigned long long total = 0;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0) continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      total += FolderBytes(folder + L"\\" + data.cFileName);
    else
      total += (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return total;
}

}  // namespace

int RunCheck(const std::wstring& folder) {
  const std::wstring game = folder + L"\\game";
  const std::wstring lists = folder + L"\\lists";
  Brisa::IBrisaComponentFactory* factory = Factory();
  auto* md5 = factory == nullptr ? nullptr
                                 : static_cast<Brisa::IMD5Hash*>(
                                       factory->CreateComponent(Brisa::IMD5Hash::kComponentId, nullptr));
  BYTE digest[16];
  if (md5 == nullptr || md5->HashFile(digest, (lists + L"\\game.lst").c_str()) != 0) {
    fprintf(stderr, "fixer_bench: cannot hash the check list\n");
    return 1;
  }
  md5->Release(FALSE);
  const std::string listMd5 = Hex(digest);
  const std::wstring listMd5Wide(listMd5.begin(), listMd5.end());

  VexoHttp::HttpServer server(lists);
  CoreModule module;
  if (!server.Start() || !module.loaded()) {
    fprintf(stderr, "fixer_bench: no server or no VexoCore.dll\n");
    return 1;
  }
  auto* fixer = module.CreateAs<Brisa::IGameFixer>(Brisa::IGameFixer::kComponentId);
  if (fixer == nullptr) {
    fprintf(stderr, "fixer_bench: VexoCore.dll gave no GameFixer\n");
    return 3;
  }
  const unsigned long long bytes = FolderBytes(game);
  double best = 1e30;
  int status = 0;
  for (int run = 0; run < kRuns && status == 0; ++run) {
    CheckSink sink;
    fixer->Check(&sink, 1, game.c_str(), true, false, server.Url("/game.lst").c_str(), listMd5Wide.c_str(),
                 server.Url("/files").c_str());
    if (!sink.Wait() || sink.m_listArrived == 0) {
      fprintf(stderr, "fixer_bench: the fixer's check did not run (no progress or no end)\n");
      status = 3;
    } else if (sink.m_result != 0 || sink.m_broken != 0) {
      fprintf(stderr, "fixer_bench: check ended with %d and %d broken files\n", sink.m_result, sink.m_broken);
      status = 1;
    } else {
      best = std::min(best, sink.m_finished - sink.m_listArrived);
    }
  }
  fixer->Release(FALSE);
  if (status != 0) return status;
  printf("check-seconds: %.3f\ncheck-mb-per-s: %.0f\n", best, bytes / best / 1e6);
  return 0;
}

}  // namespace FixerBench
