#pragma once
// Opening a web address that came from outside text (a message's link, a
// configured survey address): only web addresses are ever opened, and never
// in a way that lets the text choose another program or add arguments to the
// browser's command line.
#include <windows.h>

#include <cstddef>
#include <string>

namespace Brisa {

constexpr size_t kBrowserCommandChars = 520;
constexpr size_t kRegistryValueChars = 260;
// The longest address that is opened. Longer ones are refused: the fallback's
// command line could not hold them, and the shell of some systems (Wine's)
// overruns its own command buffer with addresses of about 1,000 characters.
constexpr size_t kMaxWebAddressChars = 512;

// The target as it may be handed on: http:// or https:// (any case) only,
// with every character that could end a quoted argument or split one
// (blanks, control characters, double quotes, backslashes) percent-encoded.
// False for any other kind of target.
bool MakeSafeWebAddress(const wchar_t* target, std::wstring* address);

// The browser's open command with the address put in place of its "%1"
// placeholder (a quoted "%1" or a bare %1 is cut off, as is everything after
// it) or appended, as one quoted argument. False when the result does not fit
// kBrowserCommandChars characters (nothing is run then).
bool BuildBrowserCommandLine(const wchar_t* openCommand, const std::wstring& address, wchar_t* commandLine);

// The program a command line starts: the quoted first token, or the text up
// to the first blank. Empty when there is none.
std::wstring CommandLineProgram(const wchar_t* commandLine);

// Reads the default value of root\subKey into output (at most size - 1
// characters and a terminating zero). Answers the status of opening the key:
// 0 when it could be opened (the output is empty when the value cannot be read).
LONG ReadRegDefaultValue(HKEY root, const wchar_t* subKey, wchar_t* output, DWORD size);

// Receives the lines that say why the fallback could not start the browser
// (a wide format with its arguments, msvcrt rules): the caller's error log.
using WebOpenErrorLog = void (*)(const wchar_t* format, ...);

// Opens address (already made safe) through the shell; when the shell cannot,
// through the program registered for ".htm" files. Blocks while the shell
// works: callers run it on a thread of its own.
void OpenWebAddress(const std::wstring& address, WebOpenErrorLog logError);

}  // namespace Brisa
