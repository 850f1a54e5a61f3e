// cfgtool: writes, reads back and queries the launcher's configuration files.
//
//   cfgtool encrypt <plain.xml> <file.cfg> [key option]
//   cfgtool decrypt <file.cfg> <plain.xml> [key option]
//   cfgtool get <file> <value path> [key option | --plain]
//
// Key options: --key <text>, or --registry <Brisa.ini> to use the key set
// there ([XMLConfig] Key); without one the launcher's default key is used.
// --plain reads a file that is not encrypted (such as mmog_data.xml), as the
// launcher does for files opened without a key.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "update/config/ConfigKey.h"
#include "util/ScopedHandle.h"
#include "xmlconfig/CfgCipher.h"
#include "xmlconfig/ConfigFile.h"
#include "xmlconfig/XmlTree.h"

namespace {

using namespace BrisaFactory;

// Returned from wmain as the process's exit code, so a calling script can tell the cases apart;
// renumbering an entry changes what such a script sees.
enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 1,
  kExitFile = 2,    // missing, unreadable or unwritable file
  kExitAbsent = 3,  // get: no value at that path
  kExitWrongKey = 4,
  kExitDamaged = 5,  // not an encrypted file, truncated or changed
  kExitBadXml = 6,
  kExitCrypto = 7,
};

constexpr wchar_t kUsage[] =
    L"usage:\n"
    L"  cfgtool encrypt <plain.xml> <file.cfg> [--key <text> | --registry <Brisa.ini>]\n"
    L"  cfgtool decrypt <file.cfg> <plain.xml> [--key <text> | --registry <Brisa.ini>]\n"
    L"  cfgtool get <file> <value path> [--key <text> | --registry <Brisa.ini> | --plain]\n"
    L"Without a key option the launcher's default key is used.\n";

// Converts in two passes, one to measure and one to fill, and writes the raw bytes, so neither the
// CRT nor the console's code page alters redirected output. Empty text measures 0 and skips the
// second pass.
void WriteUtf8(DWORD stream, const std::wstring& text) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(stream), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Hands the code back so that a caller can report and return in one statement.
int Fail(int code, const std::wstring& message) {
  WriteUtf8(STD_ERROR_HANDLE, L"cfgtool: " + message + L"\n");
  return code;
}

// There is no default label, so a compiler that warns about unhandled enumerators can point at a
// new LoadError. A value without a case ends as kExitDamaged.
int ExitFor(LoadError error) {
  switch (error) {
    case LoadError::kNone:
      return kExitOk;
    case LoadError::kMissing:
    case LoadError::kUnreadable:
      return kExitFile;
    case LoadError::kWrongKey:
      return kExitWrongKey;
    case LoadError::kDamaged:
      return kExitDamaged;
    case LoadError::kBadXml:
      return kExitBadXml;
    case LoadError::kCrypto:
      return kExitCrypto;
  }
  return kExitDamaged;
}

int FailLoad(const std::wstring& path, const LoadOutcome& outcome) {
  return Fail(ExitFor(outcome.error), path + L": " + outcome.message);
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH * 2];
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
  // When the buffer is too small the call returns the size it needs, so a length at or above the
  // buffer size is a failure like 0, and the path is used as given.
  return length > 0 && length < MAX_PATH * 2 ? std::wstring(full) : path;
}

// Writes beside the target first and then replaces it, so a failed write
// never leaves a half-written configuration file behind.
bool WriteFileReplacing(const std::wstring& path, const std::vector<BYTE>& bytes, std::wstring& error) {
  // In the same folder as the target, so the move below stays on one volume; without
  // MOVEFILE_COPY_ALLOWED a move to another volume fails.
  const std::wstring temporary = path + L".cfgtool-tmp";
  Brisa::ScopedHandle file(
      CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    error = L"cannot be written (system error " + std::to_wstring(GetLastError()) + L")";
    return false;
  }
  DWORD written = 0;
  // No bytes means no write, and written stays 0, which still matches the size. The flush comes
  // before the rename, so the target's name is not given to data that has yet to reach the disk.
  const bool ok =
      (bytes.empty() || WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) &&
      written == bytes.size() && FlushFileBuffers(file.get());
  // Taken before the handle is closed, since closing may replace the thread's last error.
  const DWORD writeError = GetLastError();
  // The file was opened without sharing, so it must be closed before it can be moved or deleted.
  file.reset();
  if (!ok || !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Reports the step that failed: the move's error if the write went well, otherwise the saved
    // one. It is read before DeleteFileW can overwrite it.
    error = L"cannot be written (system error " + std::to_wstring(ok ? GetLastError() : writeError) + L")";
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

// The key starts as the default, so a run without a key option needs no special case. keyGiven is
// kept apart because the key's text cannot show whether an option set it.
struct Options {
  std::wstring command;
  std::vector<std::wstring> operands;
  std::string key = Brisa::kDefaultConfigKey;
  bool plain = false;
  bool keyGiven = false;
};

// False with an empty error means that the usage text is answer enough; false with a text names
// the mistake. Options may stand before, between or after the operands, whose number wmain checks.
bool ParseOptions(int argc, wchar_t** argv, Options& options, std::wstring& error) {
  if (argc < 2) return false;
  options.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (argument == L"--plain") {
      options.plain = true;
    } else if (argument == L"--key" || argument == L"--registry") {
      // The next argument is the value whatever it looks like: "--key --plain" makes "--plain" the
      // key.
      if (i + 1 >= argc) {
        error = argument + L" needs a value";
        return false;
      }
      // One flag serves both spellings, so "--key a --registry b" is refused just like a repeated
      // --key.
      if (options.keyGiven) {
        error = L"give one key option only";
        return false;
      }
      options.keyGiven = true;
      const std::wstring value = argv[++i];
      if (argument == L"--registry") {
        const std::wstring registry = FullPath(value);
        // Reports a mistyped path here, before a key is looked up in it.
        if (GetFileAttributesW(registry.c_str()) == INVALID_FILE_ATTRIBUTES) {
          error = registry + L": no such registry file";
          return false;
        }
        options.key = Brisa::ConfigFileKeyFrom(registry.c_str());
      } else {
        // With length -1 the size counts the terminator: "abc" gives 4, and the resize below cuts
        // it to 3. A failed conversion leaves one zero character, which the resize removes, so it
        // is refused as an empty key.
        const int size = WideCharToMultiByte(CP_UTF8, 0, value.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string key(static_cast<size_t>(size > 0 ? size : 1), '\0');
        if (size > 0) WideCharToMultiByte(CP_UTF8, 0, value.c_str(), -1, &key[0], size, nullptr, nullptr);
        key.resize(key.size() - 1);
        if (key.empty()) {
          error = L"the key must not be empty";
          return false;
        }
        options.key = key;
      }
    } else if (argument.size() > 1 && argument[0] == L'-' && argument[1] == L'-') {
      error = L"unknown option " + argument;
      return false;
    } else {
      options.operands.push_back(argument);
    }
  }
  // Checked after the loop because the two options can come in either order.
  if (options.plain && options.keyGiven) {
    error = L"--plain takes no key";
    return false;
  }
  // Encrypt and Decrypt do not look at this flag; accepted there, it would be ignored and the key
  // used all the same.
  if (options.plain && options.command != L"get") {
    error = L"--plain is only for get";
    return false;
  }
  return true;
}

// True when the launcher reads the bytes as UTF-8: a UTF-8 byte order mark,
// or no UTF-16 one and an XML declaration without an encoding or with
// "utf-8" (the XML default).
bool ReadAsUtf8(const std::vector<BYTE>& bytes) {
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return true;
  if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
    return false;
  // Only the first 200 bytes are examined. If "?>" is not among them, all of them are taken as the
  // declaration.
  const std::string head(bytes.begin(), bytes.begin() + (bytes.size() < 200 ? bytes.size() : 200));
  if (head.compare(0, 5, "<?xml") != 0) return true;
  const size_t end = head.find("?>");
  const std::string declaration = head.substr(0, end);
  const size_t encoding = declaration.find("encoding");
  if (encoding == std::string::npos) return true;
  const size_t quote = declaration.find_first_of("\"'", encoding);
  if (quote == std::string::npos) return true;
  // The name ends at the same kind of quote that opened it. encoding='UTF-8' yields "utf-8" and
  // true; "windows-1251" yields false, and Encrypt then skips its UTF-8 check.
  const size_t close = declaration.find(declaration[quote], quote + 1);
  std::string name = declaration.substr(quote + 1, close == std::string::npos ? std::string::npos : close - quote - 1);
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return name == "utf-8" || name == "utf8";
}

// The offset of the first byte that does not belong to well-formed UTF-8
// (no overlong forms, no surrogates, nothing above U+10FFFF), or npos.
size_t FirstInvalidUtf8(const std::vector<BYTE>& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const BYTE lead = bytes[i];
    size_t length;
    unsigned long minimum;
    unsigned long value;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, minimum = 0x80, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, minimum = 0x800, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, minimum = 0x10000, value = lead & 0x07;
    } else {
      // A continuation byte (80 to BF) or F8 and above cannot start a character.
      return i;
    }
    // A character cut off by the end of the file is reported at its lead byte.
    if (i + length > bytes.size()) return i;
    for (size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return i;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, which
      // passes the minimum of 0x800.
      value = (value << 6) | (bytes[i + k] & 0x3F);
    }
    // Examples refused here: C0 80 gives 0, below 0x80; ED A0 80 gives 0xD800, a surrogate; F4 90
    // 80 80 gives 0x110000.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return i;
    i += length;
  }
  return std::string::npos;
}

// All checks come before the write, so a refused input leaves an existing output untouched. The
// tree serves only as a check: what gets sealed is the file's own bytes, with layout, comments and
// encoding as they were.
int Encrypt(const Options& options) {
  const std::wstring& input = options.operands[0];
  const std::wstring& output = options.operands[1];
  std::vector<BYTE> plain;
  LoadOutcome outcome = ReadFileBytes(input, plain);
  if (outcome.error != LoadError::kNone) return FailLoad(input, outcome);
  if (LooksSealed(plain)) return Fail(kExitUsage, input + L": is already encrypted");
  // Refuse to seal what the launcher could not read.
  XmlTree tree;
  std::wstring error;
  if (!tree.Parse(plain, error)) return Fail(kExitBadXml, input + L": " + error);
  // The reader would silently turn such bytes into other characters.
  const size_t invalid = ReadAsUtf8(plain) ? FirstInvalidUtf8(plain) : std::string::npos;
  if (invalid != std::string::npos)
    return Fail(kExitBadXml, input + L": byte " + std::to_wstring(invalid) +
                                 L" is not UTF-8, but the file is read as UTF-8 (its declaration or the XML default)");
  std::vector<BYTE> sealed;
  const CfgStatus status = SealConfig(options.key, plain, sealed);
  if (status != CfgStatus::kOk) return Fail(kExitCrypto, DescribeCfgStatus(status));
  if (!WriteFileReplacing(output, sealed, error)) return Fail(kExitFile, output + L": " + error);
  return kExitOk;
}

// The output is not touched until the load has succeeded, so a wrong key leaves an earlier file
// there as it was.
int Decrypt(const Options& options) {
  const std::wstring& input = options.operands[0];
  const std::wstring& output = options.operands[1];
  std::vector<BYTE> plain;
  LoadOutcome outcome = LoadConfigBytes(input, &options.key, plain);
  if (outcome.error != LoadError::kNone) return FailLoad(input, outcome);
  std::wstring error;
  if (!WriteFileReplacing(output, plain, error)) return Fail(kExitFile, output + L": " + error);
  return kExitOk;
}

// The value goes to standard output and errors to standard error, so a script can capture the
// value alone. A null pointer selects reading without a key.
int Get(const Options& options) {
  const std::wstring& input = options.operands[0];
  const std::wstring& path = options.operands[1];
  XmlTree tree;
  LoadOutcome outcome = LoadConfigFile(input, options.plain ? nullptr : &options.key, tree);
  if (outcome.error != LoadError::kNone) return FailLoad(input, outcome);
  const wchar_t* value = tree.Find(path.c_str());
  if (value == nullptr) return Fail(kExitAbsent, input + L": no value at " + path);
  WriteUtf8(STD_OUTPUT_HANDLE, std::wstring(value) + L"\n");
  return kExitOk;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  std::wstring error;
  if (!ParseOptions(argc, argv, options, error)) {
    // The code Fail returns is dropped, as the usage text and the same exit code follow.
    if (!error.empty()) Fail(kExitUsage, error);
    WriteUtf8(STD_ERROR_HANDLE, kUsage);
    return kExitUsage;
  }
  const bool known = options.command == L"encrypt" || options.command == L"decrypt" || options.command == L"get";
  // Each command takes exactly two operands; Encrypt, Decrypt and Get index both without checking
  // again.
  if (!known || options.operands.size() != 2) {
    WriteUtf8(STD_ERROR_HANDLE, kUsage);
    return kExitUsage;
  }
  if (options.command == L"encrypt") return Encrypt(options);
  if (options.command == L"decrypt") return Decrypt(options);
  return Get(options);
}
