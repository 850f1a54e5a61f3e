#pragma once
// The assistant's command line, built from its values alone so that it can be
// checked whole. Options and their order are what the assistant reads:
//
//   "<assistant>" -m "<pattern>","<game folder>" -e "<launcher>" -q <user number>
//     -s "<service id>" -i "<dns>","<port>","<QoS id>","<version server>" -g "<project>"
//     [-v "<version entries>"]
//
// Every value is quoted by the Microsoft C runtime's rules (backslashes before
// a quote doubled, embedded quotes escaped), so no value can end its argument
// or add one. The user number goes in unquoted and only when it is all digits.
#include <windows.h>

#include <string>

#include "util/DecimalText.h"  // IsDigitsOnly

namespace Brisa {

struct AssistantCommandLineValues {
  std::wstring assistantPath;
  std::wstring backupPattern;  // "<backup folder>\*.*"
  std::wstring gameDirectory;
  std::wstring launcherPath;   // the launcher's executable
  std::wstring userNumber;     // from LoginP.dat; anything but digits is left out
  DWORD serviceId = 0;         // parsed from hexadecimal
  std::wstring dns, port, qosId, versionServer;
  std::wstring projectName;
  bool hasVersionEntries = false;  // "-v" only with a statistics record
  std::wstring versionEntries;
};


std::wstring BuildAssistantCommandLine(const AssistantCommandLineValues& values);

}  // namespace Brisa
