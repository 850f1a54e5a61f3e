#pragma once
// Words for the update's failure codes, so that the host never shows a bare
// number: what failed, and where the component's records say more (the
// failing file, the system error, the download's own reason).
#include <windows.h>

#include <string>

#include "HostReportRecord.h"

// What one update failure is, in a few words, with its particulars:
//   264 -> "the version list cannot be downloaded: cannot reach the server (1001)"
//   280 -> "an installed file cannot be replaced: C:\game\data.pak (system error 5: Access denied.)"
// `file` is the failure's file text (IUpdateListener::OnUpdateFail), `report`
// the statistics record the component diagnosed the failure into.
std::wstring UpdateFailureInWords(DWORD errorCode, const std::wstring& file, const HostReportRecord& report);

// The component's diagnosis of the failure from the statistics record (the
// download and host details, the free disk space, the updater's failure
// text), one line; "" when it wrote none.
std::wstring UpdateFailureDiagnosis(const HostReportRecord& report);
