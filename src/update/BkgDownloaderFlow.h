#pragma once
// The background-downloader flow of the update: before the update goes on
// with the version updater's task record, a running background downloader
// is asked to leave (BkgDownloaderControl.h), and the update goes on 3
// seconds later whether or not it has.
//
// The program looked for is the one in the executable directory, for the
// check as for the close: the background downloader lives beside the
// launcher, and the game directory is only the same folder in the usual
// installation.
//
// The flow owns its wait state; the wait timer and the next step are the
// orchestrator's (BkgDownloaderObserver), the system is UpdateEnvironment's.
#include <windows.h>

#include "framework/Log.h"
#include "update/UpdateEnvironment.h"
#include "util/FileOperator.h"

namespace Brisa {

class BkgDownloaderObserver {
 public:
  virtual ~BkgDownloaderObserver() = default;
  // The look for a background downloader begins (the freshness proxy is told).
  virtual void OnBkgDownloaderCheck() = 0;
  // The orchestrator's wait timer: started (false when none could be) and stopped.
  virtual bool StartBkgWaitTimer(UINT periodMs) = 0;
  virtual void StopBkgWaitTimer() = 0;
};

class BkgDownloaderFlow : private FileOperator<BkgDownloaderFlow>, private TLogHelp<BkgDownloaderFlow, 1374> {
 public:
  BkgDownloaderFlow(BkgDownloaderObserver& observer, UpdateEnvironment& environment)
      : m_observer(observer), m_environment(environment) {}
  BkgDownloaderFlow(const BkgDownloaderFlow&) = delete;
  BkgDownloaderFlow& operator=(const BkgDownloaderFlow&) = delete;

  // 1 when no background downloader runs and the update may go on at once;
  // 0 when it was asked to leave and the wait timer runs.
  int CheckBkgDownloader();
  // The wait timer fired: the wait is over (the update goes on).
  void OnWaitTimer();
  // Ends a wait without going on (the component is uninitialised).
  void StopWaiting();

 private:
  BkgDownloaderObserver& m_observer;
  UpdateEnvironment& m_environment;
  BOOL m_bBkgWaitTimerRunning = 0;
};

}  // namespace Brisa
