/*
 * Turns outside text into an http or https address that fits in one quoted argument, and opens
 * such an address in a browser. MakeSafeWebAddress has to run first, because
 * BuildBrowserCommandLine puts quotes around the address without checking it. OpenWebAddress tries
 * the shell; if that fails, the fallback looks up the class of .htm in the registry, reads its
 * open command, inserts the address and starts the program. A command that does not fit or start
 * is logged if there is a log; an unreadable registry key ends the attempt silently.
 */
#include "util/WebAddress.h"

#include <shellapi.h>

#include <cwchar>

#include "util/ScopedHandle.h"

namespace Brisa {
namespace {

bool StartsWithNoCase(const wchar_t* text, const wchar_t* prefix) {
  return _wcsnicmp(text, prefix, wcslen(prefix)) == 0;
}

bool NeedsEncoding(wchar_t c) { return c <= 0x20 || c == 0x7F || c == L'"' || c == L'\\'; }

bool OpenThroughShell(const std::wstring& address) {
  const INT_PTR result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success as a value above 32; smaller values are error codes.
  return result > 32;
}

void OpenThroughBrowserCommand(const std::wstring& address, WebOpenErrorLog logError) {
  // Used twice: first for the class name registered for .htm, then for that class's open command.
  wchar_t command[kBrowserCommandChars] = {};
  if (ReadRegDefaultValue(HKEY_CLASSES_ROOT, L".htm", command, kBrowserCommandChars) != ERROR_SUCCESS) return;
  wchar_t commandKey[kBrowserCommandChars] = {};
  // The count leaves out the last character, which stays zero from the initialisation, so the key
  // is terminated even when the text fills the rest. A longer text gives a negative result.
  if (_snwprintf(commandKey, kBrowserCommandChars - 1, L"%s\\shell\\open\\command", command) < 0) return;
  if (ReadRegDefaultValue(HKEY_CLASSES_ROOT, commandKey, command, kBrowserCommandChars) != ERROR_SUCCESS) return;

  wchar_t commandLine[kBrowserCommandChars] = {};
  if (!BuildBrowserCommandLine(command, address, commandLine)) {
    if (logError != nullptr)
      logError(L"[CVexoMessageBox::OpenLinkThread] the browser command line does not fit %u characters",
               static_cast<unsigned>(kBrowserCommandChars));
    return;
  }
  // The program is named explicitly, so a blank in an unquoted path can
  // never make the system try a shorter path first.
  const std::wstring program = CommandLineProgram(commandLine);
  if (program.empty()) return;
  STARTUPINFOW startup = {sizeof(startup)};
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line it is given, so that has to be a writable
  // array; program is a separate copy.
  if (!CreateProcessW(program.c_str(), commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    if (logError != nullptr)
      logError(L"[CVexoMessageBox::OpenLinkThread] cannot start the browser %s (error %lu)", program.c_str(),
               GetLastError());
    return;
  }
  // Nothing waits for the browser: its handles are only closed.
  ScopedHandle browserThread(process.hThread);
  ScopedHandle browser(process.hProcess);
}

}  // namespace

bool MakeSafeWebAddress(const wchar_t* target, std::wstring* address) {
  if (target == nullptr || !(StartsWithNoCase(target, L"http://") || StartsWithNoCase(target, L"https://")))
    return false;
  std::wstring safe;
  for (const wchar_t* c = target; *c != L'\0'; ++c) {
    if (!NeedsEncoding(*c)) {
      safe += *c;
      continue;
    }
    wchar_t escape[4];
    _snwprintf(escape, 4, L"%%%02X", static_cast<unsigned>(*c));
    // Three characters are a whole escape, since the encoded values end at 0x7F; the fourth is the
    // terminating zero.
    safe.append(escape, 3);
  }
  *address = std::move(safe);
  return true;
}

bool BuildBrowserCommandLine(const wchar_t* openCommand, const std::wstring& address, wchar_t* commandLine) {
  std::wstring command = openCommand != nullptr ? openCommand : L"";
  const size_t quotedPlaceholder = command.find(L"\"%1\"");
  const size_t placeholder = command.find(L"%1");
  // The quoted form is tested first, since cutting at the bare %1 inside it would leave an opening
  // quote behind.
  if (quotedPlaceholder != std::wstring::npos) command.resize(quotedPlaceholder);
  else if (placeholder != std::wstring::npos) command.resize(placeholder);
  // The address holds no quote, blank or backslash (MakeSafeWebAddress), so
  // the quotes below always enclose exactly one argument.
  command += L" \"" + address + L"\"";
  // At most 519 characters pass, leaving room for the zero copied below.
  if (command.size() >= kBrowserCommandChars) return false;
  wmemcpy(commandLine, command.c_str(), command.size() + 1);
  return true;
}

std::wstring CommandLineProgram(const wchar_t* commandLine) {
  const wchar_t* c = commandLine;
  while (*c == L' ' || *c == L'\t') ++c;
  if (*c == L'"') {
    const wchar_t* close = wcschr(c + 1, L'"');
    // An opening quote without a closing one gives no program, and the caller then starts nothing.
    return close == nullptr ? std::wstring() : std::wstring(c + 1, close);
  }
  const wchar_t* end = c;
  while (*end != L'\0' && *end != L' ' && *end != L'\t') ++end;
  return std::wstring(c, end);
}

LONG ReadRegDefaultValue(HKEY root, const wchar_t* subKey, wchar_t* output, DWORD size) {
  ScopedRegistryKey key;
  const LONG status = RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE, key.put());
  if (status != ERROR_SUCCESS) return status;
  wchar_t value[kRegistryValueChars] = {};
  LONG bytes = sizeof(value) - sizeof(wchar_t);  // always leaves a terminating zero
  if (RegQueryValueW(key.get(), nullptr, value, &bytes) != ERROR_SUCCESS) value[0] = L'\0';
  if (output != nullptr && size > 0) lstrcpynW(output, value, static_cast<int>(size));
  return ERROR_SUCCESS;
}

void OpenWebAddress(const std::wstring& address, WebOpenErrorLog logError) {
  if (OpenThroughShell(address)) return;
  OpenThroughBrowserCommand(address, logError);
}

}  // namespace Brisa
