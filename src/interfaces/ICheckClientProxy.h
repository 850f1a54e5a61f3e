#pragma once
// The check client proxy (component 33554456): checks the launcher's own
// client files against a check list, tells whether the repair tool is intact,
// and downloads the repair tool again when it is not.
//
// Every user obtains the proxy afresh and releases it after each use, so the
// proxy keeps its state (the last check, a download in progress) between
// uses. A download reports back through slots 31-33 of the update component
// given to SetUpdateComponent, on the thread that called DownloadRepairExe,
// which must run a message loop.
#include "vexo/IComponent.h"

namespace Brisa {

struct IUpdate;

struct ICheckClientProxy : IComponent {
  static constexpr DWORD kComponentId = 33554456;
  // The component that downloads report to; null stops reporting.
  virtual void SetUpdateComponent(IUpdate* update) = 0;  // slot 8
  // Downloads the check list, verifies it against checkListHash and checks
  // the client files it names, then remembers the addresses of the repair
  // tool. Blocks until done; nonzero when the list was read and checked.
  virtual BOOL StartClientCheck(DWORD repairFlag, const wchar_t* checkListUrl, const wchar_t* checkListHash,
                                const wchar_t* checkExeUrl, const wchar_t* checkExeHash) = 0;  // slot 9
  // The name of the index-th broken client file of the last check; an empty
  // text when there is none. Stays valid until the next check.
  virtual const wchar_t* GetBrokenFile(DWORD index) = 0;  // slot 10
  // Nonzero when the last check found every client file intact (or none ran).
  virtual BOOL IsClientOK() = 0;  // slot 11
  // Nonzero when the repair tool's MD5 digest matches its hash.
  virtual BOOL IsRepairExeOK() = 0;  // slot 12
  // Starts downloading the repair tool; the end is reported through
  // OnRepairEXEProgress, OnDownloadRepairEXESuccess or OnRepairEXEFail.
  virtual void DownloadRepairExe() = 0;  // slot 13
};

}  // namespace Brisa
