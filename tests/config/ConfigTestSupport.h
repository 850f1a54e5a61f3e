#pragma once
// Shared by the configuration tests: fixtures written by cfgtool.exe into a
// folder of the test's own, the tool run as a child process, and this
// process's log file.
#include <windows.h>

#include <string>

#include "StandInFixture.h"
#include "TestText.h"

namespace ConfigTest {

// Runs build/bin/cfgtool.exe with the arguments (quoted as given) and waits.
ChildResult RunTool(const std::wstring& arguments);
using ::Quote;

// Writes xml as "<folder>\config\<name>" sealed with key (or the default key
// when empty) through cfgtool; answers the path, empty when the tool failed.
std::wstring WriteSealed(const TempDirectory& folder, const std::wstring& name, const std::string& xml,
                         const std::wstring& key = std::wstring());

// Everything this process has logged so far (UTF-8), from the stand-in log
// component's file "log\<program>_<pid>.log" beside the test program.
std::string LogText();
using ::CountOf;

// A registry file in folder that names BrisaFact.dll beside the test program
// and adds `extra` (more sections).
std::wstring WriteRegistryFile(const TempDirectory& folder, const std::string& extra);

}  // namespace ConfigTest
