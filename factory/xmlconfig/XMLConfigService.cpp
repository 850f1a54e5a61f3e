// The XML configuration service: values of the XML files of one folder,
// encrypted (opened with a key) or plain (opened without).
#include <cwchar>
#include <map>
#include <string>

#include "core/FactoryLog.h"
#include "core/StandIn.h"
#include "interfaces/ITXMLConfig.h"
#include "xmlconfig/ConfigFile.h"
#include "xmlconfig/XmlTree.h"

namespace BrisaFactory {
namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// Decimal with an optional sign, or hexadecimal after "0x"; surrounding
// white space allowed. False for anything else or a value beyond 32 bits.
bool ParseNumber(const wchar_t* text, int& value) {
  while (IsSpace(*text)) ++text;
  // A sign is not accepted before 0x: in "-0x10" the digit loop stops at x and the text is
  // refused.
  const bool hex = text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
  const bool negative = !hex && *text == L'-';
  if (!hex && (*text == L'-' || *text == L'+')) ++text;
  if (hex) text += 2;
  // Hexadecimal may use all 32 bits, so 0xFFFFFFFF gives -1. Decimal keeps to the int range, whose
  // negative side reaches one further, to 2147483648.
  const unsigned long long limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  unsigned long long magnitude = 0;
  int digits = 0;
  for (;; ++text, ++digits) {
    int digit;
    if (*text >= L'0' && *text <= L'9')
      digit = *text - L'0';
    else if (hex && *text >= L'a' && *text <= L'f')
      digit = *text - L'a' + 10;
    else if (hex && *text >= L'A' && *text <= L'F')
      digit = *text - L'A' + 10;
    else
      break;
    // Tested after every digit, so the 64-bit magnitude stays far from overflow however long the
    // text is.
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    if (magnitude > limit) return false;
  }
  while (IsSpace(*text)) ++text;
  // Refuses a text with no digits, such as "0x" or "-", and trailing characters, as in "12px".
  if (digits == 0 || *text != L'\0') return false;
  // Negation runs in unsigned arithmetic, because 2147483648 does not fit an int before its sign
  // is applied.
  value = negative ? static_cast<int>(0u - static_cast<unsigned>(magnitude))
                   : static_cast<int>(static_cast<unsigned>(magnitude));
  return true;
}

std::wstring LowerAscii(const wchar_t* text) {
  std::wstring lower = text;
  for (wchar_t& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return lower;
}

// Answers values by file name and path from trees cached in m_files. Open sets folder and key and
// drops the cache; after that each file is loaded at its first lookup. Absent files, absent values
// and numbers that cannot be parsed end in the caller's default, so a failure shows only in the
// log.
class CXMLConfigService : public TStandIn<Brisa::ITXMLConfig> {
 public:
  ~CXMLConfigService() override { ForgetKey(); }

  void Open(const wchar_t* folder, const char* key, DWORD keyLength) override {
    // The old key is wiped and the old trees dropped first, so nothing from the previous folder
    // can answer. Text pointers from GetString end here too.
    ForgetKey();
    m_files.clear();
    m_folder = folder != nullptr ? folder : L"";
    while (!m_folder.empty() && (m_folder.back() == L'\\' || m_folder.back() == L'/')) m_folder.pop_back();
    m_keyed = key != nullptr && keyLength > 0;
    if (m_keyed) m_key.assign(key, keyLength);
    // The key itself is never written anywhere.
    FactoryLog(kFactoryLogTrace, L"[XMLConfig] Open %s (%s)", m_folder.c_str(),
               m_keyed ? L"encrypted files" : L"plain files");
    const DWORD attributes = GetFileAttributesW(m_folder.c_str());
    if (m_folder.empty() || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      FactoryLog(kFactoryLogError, L"[XMLConfig] folder \"%s\" does not exist; every value is absent",
                 m_folder.c_str());
  }

  int GetInt(const wchar_t* fileName, const wchar_t* valuePath, int defaultValue) override {
    const wchar_t* text = Lookup(fileName, valuePath);
    if (text == nullptr) return defaultValue;
    int value = 0;
    if (ParseNumber(text, value)) return value;
    FactoryLog(kFactoryLogError, L"[XMLConfig] %s: %s is not a number (\"%.64s\"); the default %d is used", fileName,
               valuePath, text, defaultValue);
    return defaultValue;
  }

  void XMLConfigReserved10() override {}

  // The result points into the cached tree and holds until the next Open or the service's end; a
  // default comes back as the caller's own pointer.
  const wchar_t* GetString(const wchar_t* fileName, const wchar_t* valuePath, const wchar_t* defaultValue) override {
    const wchar_t* text = Lookup(fileName, valuePath);
    return text != nullptr ? text : defaultValue;
  }

 private:
  struct LoadedFile {
    bool usable = false;
    XmlTree tree;
  };

  const wchar_t* Lookup(const wchar_t* fileName, const wchar_t* valuePath) {
    if (fileName == nullptr || fileName[0] == L'\0' || valuePath == nullptr) return nullptr;
    const LoadedFile& file = Load(fileName);
    return file.usable ? file.tree.Find(valuePath) : nullptr;
  }

  // Each file is read once per Open; a file that cannot be used is reported
  // once and then answers every value as absent.
  const LoadedFile& Load(const wchar_t* fileName) {
    const std::wstring name = LowerAscii(fileName);
    auto found = m_files.find(name);
    if (found != m_files.end()) return found->second;
    // The entry is made before loading and starts unusable, so a failed file is remembered and not
    // read again. A map keeps its elements in place, so the returned reference outlives later
    // inserts.
    LoadedFile& file = m_files[name];
    if (m_folder.empty()) return file;
    const std::wstring path = m_folder + L"\\" + fileName;
    const LoadOutcome outcome = LoadConfigFile(path, m_keyed ? &m_key : nullptr, file.tree);
    file.usable = outcome.error == LoadError::kNone;
    if (outcome.error == LoadError::kMissing)
      FactoryLog(kFactoryLogTrace, L"[XMLConfig] %s not found; its values are absent", path.c_str());
    else if (!file.usable)
      FactoryLog(kFactoryLogError, L"[XMLConfig] %s cannot be used: %s; its values are answered as absent",
                 path.c_str(), outcome.message.c_str());
    return file;
  }

  void ForgetKey() {
    // clear() only drops the length and may leave the bytes in the buffer, so they are overwritten
    // first.
    if (!m_key.empty()) SecureZeroMemory(&m_key[0], m_key.size());
    m_key.clear();
    m_keyed = false;
  }

  std::wstring m_folder;
  std::string m_key;
  bool m_keyed = false;
  std::map<std::wstring, LoadedFile> m_files;
};

}  // namespace

BRISA_STAND_IN(CXMLConfigService, Brisa::ITXMLConfig::kComponentId);

}  // namespace BrisaFactory
