/*
 * Writes the shell's open commands below HKEY_CLASSES_ROOT, one default value per key, stopping at
 * the first write that fails and keeping those made before it.
 */
#include "TestBrowser.h"

#include <windows.h>

#include "TestFiles.h"

namespace {

bool SetDefaultValue(const std::wstring& subKey, const std::wstring& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The null name means the key's default value. The size includes the closing zero:
  // "VexoTestPage" takes (12 + 1) * 2 = 26 bytes.
  const LONG status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

}  // namespace

bool RegisterTestBrowser() {
  const std::wstring browser = L"\"" + TestProgramDirectory() + L"test_browser.exe\"";
  return SetDefaultValue(L"http\\shell\\open\\command", browser + L" \"%1\"") &&
         SetDefaultValue(L"https\\shell\\open\\command", L"\"C:\\vexo-no-such-folder\\browser.exe\" \"%1\"") &&
         SetDefaultValue(L".htm", L"VexoTestPage") &&
         SetDefaultValue(L"VexoTestPage\\shell\\open\\command", browser + L" --via-htm \"%1\"");
}
