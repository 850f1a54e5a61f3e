/*
 * Reads the version manifest into plain structures, writes it back as XML, and answers what
 * follows from it: which versions come after the installed one, which of their files are still
 * needed, and at which address a file lies. ParseManifest checks size and raw text, builds an XML
 * tree and lets a Reader walk it from the root through versions to files and rows; the first
 * failed check ends the walk. VersionsAfter then gives pointers into the parsed manifest, and
 * NewestFilesOfChain takes such a chain and thins out copies. The order of versions in the
 * manifest is therefore the order of updates.
 */
#include "VersionManifest.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <set>

#include "ManifestText.h"
#include "Staging.h"
#include "util/DecimalText.h"
#include "util/SafePath.h"
#include "util/TextConvert.h"
#include "xmlconfig/XmlTree.h"

namespace VexoManifest {
namespace {

using BrisaFactory::XmlTree;
using Element = XmlTree::Element;

// Limits in wchar_t units, without a terminating null. Reader::Text refuses a longer value instead
// of cutting it.
constexpr size_t kMaxText1Chars = 255;
constexpr size_t kMaxText12Chars = 127;
constexpr size_t kMaxRowKeyChars = 255;
constexpr size_t kMaxText1009Chars = 519;
constexpr size_t kMaxText1010Chars = 255;
constexpr size_t kMaxLabelChars = 127;
constexpr size_t kMaxProductChars = 259;
constexpr size_t kMaxConfigRows = 10000;

// Null tells a missing attribute from an empty one. The pointer leads into the element's own
// storage, so it is good only while the tree is.
const std::wstring* Attribute(const Element& element, const wchar_t* name) {
  for (const auto& attribute : element.attributes)
    if (attribute.first == name) return &attribute.second;
  return nullptr;
}

bool IsMd5Text(const std::wstring& text) {
  if (text.size() != 32) return false;
  for (wchar_t c : text)
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) return false;
  return true;
}

bool IsSha256Text(const std::wstring& text) {
  if (text.size() != 64) return false;
  for (wchar_t c : text)
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) return false;
  return true;
}

// Folds A to Z only, independent of the locale; other letters stay as they are.
std::wstring Lowercase(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

std::wstring Backslashes(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix) {
  // The length test must come first, or the subtraction would wrap around for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() &&
         _wcsicmp(text.c_str() + (text.size() - suffix.size()), suffix.c_str()) == 0;
}

// Parsing state: the first problem found wins and names its place.
class Reader {
 public:
  explicit Reader(const XmlTree& tree) : m_tree(tree) {}

  // Returns false so that a check can report and leave in one statement. Later calls do not
  // overwrite the first message.
  bool Fail(const std::wstring& where, const std::wstring& what) {
    if (m_error.empty()) m_error = where + L": " + what;
    return false;
  }
  const std::wstring& error() const { return m_error; }

  // `required` asks only that the attribute is there. An empty value passes here and is left to
  // the caller's own check, such as IsMd5Text or IsValidVersionKey. A missing optional attribute
  // clears `out`, so no old value survives.
  bool Text(const Element& element, const wchar_t* name, size_t maxChars, bool required, std::wstring& out,
            const std::wstring& where) {
    const std::wstring* value = Attribute(element, name);
    if (value == nullptr) {
      if (required) return Fail(where, std::wstring(L"attribute ") + name + L" is missing");
      out.clear();
      return true;
    }
    if (value->size() > maxChars)
      return Fail(where, std::wstring(L"attribute ") + name + L" is longer than " + std::to_wstring(maxChars) +
                             L" characters");
    // Tabs and line breaks are below 0x20 and are refused as well.
    for (wchar_t c : *value)
      if (c < 0x20) return Fail(where, std::wstring(L"attribute ") + name + L" holds a control character");
    out = *value;
    return true;
  }

  bool File(const Element& element, FileEntry& entry, const std::wstring& where) {
    std::wstring path, size, md5, sha256;
    if (!Text(element, L"path", kMaxRelativePathChars, true, path, where) ||
        !Text(element, L"size", 20, true, size, where) || !Text(element, L"md5", 32, true, md5, where) ||
        !Text(element, L"sha256", 64, false, sha256, where))
      return false;
    // Done before the checks, so that they and the duplicate search see one spelling: "data/a.txt"
    // and "data\a.txt" become the same path.
    path = Backslashes(path);
    // A path ending in a separator would name a folder, which cannot be downloaded or hashed as a
    // file.
    if (!Brisa::IsSafeRelativePath(path) || path.back() == L'\\')
      return Fail(where, L"path \"" + path + L"\" is not a file path inside the game folder");
    // A file named "a.dat.vexopart" would be staged at the very path PartFilePath gives for
    // "a.dat", and the two would overwrite each other.
    if (EndsWithNoCase(path, kPartSuffix)) return Fail(where, L"path \"" + path + L"\" ends like a partial download");
    // Below 2^40, as documented.
    if (!Brisa::ParseUnsigned(size, kMaxFileBytes - 1, &entry.size))
      return Fail(where, L"size \"" + size + L"\" is not a byte count below 2^40");
    if (!IsMd5Text(md5)) return Fail(where, L"md5 \"" + md5 + L"\" is not 32 hex digits");
    if (!sha256.empty() && !IsSha256Text(sha256))
      return Fail(where, L"sha256 \"" + sha256 + L"\" is not 64 hex digits");
    entry.path = path;
    // The computed digests are lowercase and compared with ==, so a manifest with uppercase digits
    // would never match without this.
    entry.md5 = Lowercase(md5);
    entry.sha256 = Lowercase(sha256);
    return true;
  }

  // <RemovedFile path="..."/>: the same path rules as a file of the version.
  bool RemovedPath(const Element& element, std::wstring& path, const std::wstring& where) {
    if (!Text(element, L"path", kMaxRelativePathChars, true, path, where)) return false;
    path = Backslashes(path);
    if (!Brisa::IsSafeRelativePath(path) || path.back() == L'\\')
      return Fail(where, L"path \"" + path + L"\" is not a file path inside the game folder");
    if (EndsWithNoCase(path, kPartSuffix)) return Fail(where, L"path \"" + path + L"\" ends like a partial download");
    return true;
  }

  bool Config(const Element& element, ConfigData& config, const std::wstring& where) {
    if (config.present) return Fail(where, L"a second ConfigData");
    // Set even when the element has no attributes or rows, so "present but empty" stays different
    // from "absent", and WriteManifest writes it out again.
    config.present = true;
    std::wstring flags;
    if (!Text(element, L"text1", kMaxText1Chars, false, config.text1, where) ||
        !Text(element, L"text12", kMaxText12Chars, false, config.text12, where) ||
        !Text(element, L"flags", 10, false, flags, where))
      return false;
    // Missing or empty flags leave this 0. The largest value accepted, 4294967295, has exactly the
    // ten digits that the length limit allows.
    unsigned long long value = 0;
    if (!flags.empty() && !Brisa::ParseUnsigned(flags, MAXDWORD, &value))
      return Fail(where, L"flags \"" + flags + L"\" is not a 32-bit number");
    config.flags = static_cast<DWORD>(value);
    for (size_t child : element.children) {
      const Element& row = m_tree.At(child);
      // Children with other names are skipped, not refused, and do not count in the row numbers of
      // messages.
      if (row.name != L"Row") continue;
      if (config.rows.size() >= kMaxConfigRows) return Fail(where, L"too many rows");
      const std::wstring rowWhere = where + L" row " + std::to_wstring(config.rows.size() + 1);
      ConfigRow parsed;
      if (!Text(row, L"key", kMaxRowKeyChars, true, parsed.key, rowWhere) ||
          !Text(row, L"text1009", kMaxText1009Chars, false, parsed.text1009, rowWhere) ||
          !Text(row, L"text1010", kMaxText1010Chars, false, parsed.text1010, rowWhere))
        return false;
      config.rows.push_back(std::move(parsed));
    }
    return true;
  }

  bool VersionElement(const Element& element, Version& version) {
    // Messages use the version's position until its key has been checked, and the key from then
    // on.
    const std::wstring where = L"version " + std::to_wstring(m_versionIndex);
    if (!Text(element, L"key", kMaxVersionKeyChars, true, version.key, where)) return false;
    if (!IsValidVersionKey(version.key)) return Fail(where, L"key \"" + version.key + L"\" is not a plain folder name");
    const std::wstring named = L"version " + version.key;
    if (!Text(element, L"label", kMaxLabelChars, false, version.label, named)) return false;
    if (version.label.empty()) version.label = version.key;
    // Set 0 takes the paths of File, Plugin, BackgroundFile and RemovedFile, set 1 those of
    // LauncherFile. "a.dll" may thus be a File and a LauncherFile of one version, but not a File
    // and a Plugin.
    std::set<std::wstring> paths[4];
    // One limit covers the five kinds of file element together, not each kind.
    size_t count = 0;
    for (size_t child : element.children) {
      const Element& item = m_tree.At(child);
      if (item.name == L"ConfigData") {
        if (!Config(item, version.config, named + L" ConfigData")) return false;
        continue;
      }
      if (item.name == L"RemovedFile") {
        if (++count > kMaxFilesPerVersion) return Fail(named, L"too many files");
        std::wstring path;
        if (!RemovedPath(item, path, named + L" RemovedFile " + std::to_wstring(version.removedFiles.size() + 1)))
          return false;
        // A version cannot both put a file in place and delete it.
        if (!paths[0].insert(Brisa::WindowsPathKey(path)).second)
          return Fail(named, L"path \"" + path + L"\" is listed twice");
        version.removedFiles.push_back(std::move(path));
        continue;
      }
      std::vector<FileEntry>* list = nullptr;
      int kind = 0;
      // The comma makes both assignments one statement, so the else-if chain needs no braces.
      if (item.name == L"File") list = &version.files, kind = 0;
      else if (item.name == L"LauncherFile") list = &version.launcherFiles, kind = 1;
      else if (item.name == L"Plugin") list = &version.plugins, kind = 2;
      else if (item.name == L"BackgroundFile") list = &version.backgroundFiles, kind = 3;
      // Unknown elements are skipped before the count goes up, so they do not use up the limit.
      if (list == nullptr) continue;
      if (++count > kMaxFilesPerVersion) return Fail(named, L"too many files");
      FileEntry entry;
      // Numbered within its own kind: the third Plugin of version 1.2 is named "version 1.2 Plugin
      // 3" wherever it stands among the other elements.
      if (!File(item, entry, named + L" " + item.name + L" " + std::to_wstring(list->size() + 1))) return false;
      // Game files, plug-ins and background files share the game folder, so
      // one path may appear once among them; launcher files go elsewhere.
      const int space = kind == 1 ? 1 : 0;
      if (!paths[space].insert(Brisa::WindowsPathKey(entry.path)).second)
        return Fail(named, L"path \"" + entry.path + L"\" is listed twice");
      list->push_back(std::move(entry));
    }
    return true;
  }

  bool ManifestElement(const Element& root, Manifest& manifest) {
    if (root.name != L"VersionManifest") return Fail(L"manifest", L"the root element is not VersionManifest");
    std::wstring format;
    if (!Text(root, L"format", 10, false, format, L"manifest")) return false;
    // A manifest without a format is read as format 1.
    if (!format.empty() && format != L"1") return Fail(L"manifest", L"format \"" + format + L"\" is not supported");
    if (!Text(root, L"product", kMaxProductChars, false, manifest.product, L"manifest")) return false;
    if (!Text(root, L"signed", 20, false, manifest.signedAt, L"manifest") ||
        !Text(root, L"expires", 20, false, manifest.expires, L"manifest"))
      return false;
    // Only the form of the two times is checked here; they are kept as text and not compared with
    // the clock.
    if (!manifest.signedAt.empty() && !IsUtcTimeText(manifest.signedAt))
      return Fail(L"manifest", L"signed \"" + manifest.signedAt + L"\" is not a UTC time (YYYY-MM-DDTHH:MM:SSZ)");
    if (!manifest.expires.empty() && !IsUtcTimeText(manifest.expires))
      return Fail(L"manifest", L"expires \"" + manifest.expires + L"\" is not a UTC time (YYYY-MM-DDTHH:MM:SSZ)");
    std::set<std::wstring> keys;
    for (size_t child : root.children) {
      const Element& element = m_tree.At(child);
      if (element.name != L"Version") continue;
      // Raised before the version is read, so the first one is called "version 1" in messages.
      ++m_versionIndex;
      if (manifest.versions.size() >= kMaxVersions) return Fail(L"manifest", L"too many versions");
      Version version;
      if (!VersionElement(element, version)) return false;
      // Keys name folders, and VersionsAfter looks them up ignoring case, so "1.0a" and "1.0A"
      // count as one key.
      if (!keys.insert(Lowercase(version.key)).second)
        return Fail(L"version " + version.key, L"the key is listed twice");
      manifest.versions.push_back(std::move(version));
    }
    if (manifest.versions.empty()) return Fail(L"manifest", L"no version is listed");
    return true;
  }

 private:
  // Held by reference: the tree must outlive the Reader.
  const XmlTree& m_tree;
  std::wstring m_error;
  size_t m_versionIndex = 0;
};

// Going byte by byte is fine in UTF-8, as the four escaped characters are ASCII and bytes of
// longer sequences are 0x80 or above. The apostrophe can stay because WriteManifest puts values in
// double quotes.
std::string EscapeXml(const std::wstring& text) {
  std::string utf8 = Brisa::WideToUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

void WriteFiles(std::string& out, const char* element, const std::vector<FileEntry>& files) {
  for (const FileEntry& file : files) {
    out += "    <";
    out += element;
    out += " path=\"" + EscapeXml(file.path) + "\" size=\"" + std::to_string(file.size) + "\" md5=\"" +
           EscapeXml(file.md5) + "\"";
    // Left out when empty; Reader::File reads a missing sha256 back as the same empty text.
    if (!file.sha256.empty()) out += " sha256=\"" + EscapeXml(file.sha256) + "\"";
    out += "/>\n";
  }
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// One path segment list, percent-encoded, separators as "/".
std::wstring EncodePath(const std::wstring& path) {
  // Encodes the UTF-8 bytes, not the wide characters, so one letter can give several groups:
  // "data\é 1.txt" becomes "data/%C3%A9%201.txt". Runs of separators shrink to one slash.
  const std::string utf8 = Brisa::WideToUtf8(path);
  static const char kHex[] = "0123456789ABCDEF";
  std::wstring out;
  for (char raw : utf8) {
    // A plain char may be signed; a byte such as 0xC3 would then be negative and index outside
    // kHex.
    const unsigned char c = static_cast<unsigned char>(raw);
    if (c == '\\' || c == '/') {
      if (out.empty() || out.back() != L'/') out += L'/';
    } else if (IsUnreserved(c)) {
      out += static_cast<wchar_t>(c);
    } else {
      out += L'%';
      out += static_cast<wchar_t>(kHex[c >> 4]);
      out += static_cast<wchar_t>(kHex[c & 15]);
    }
  }
  return out;
}

// Encodes `basePath` but takes `rest` as already encoded. The result starts with one slash and has
// one before `rest`: "patch\" and "manifest.xml" give "/patch/manifest.xml".
std::wstring JoinAddress(const std::wstring& basePath, const std::wstring& rest) {
  std::wstring base = EncodePath(basePath);
  while (!base.empty() && base.back() == L'/') base.pop_back();
  if (base.empty() || base.front() != L'/') base.insert(base.begin(), L'/');
  // An empty base, or one of slashes alone, has become "/" by now; clearing it avoids
  // "//manifest.xml".
  if (base == L"/") base.clear();
  return base + L"/" + rest;
}

}  // namespace

// Background files are left out of the sum, and removed files have no size to add.
unsigned long long Version::DownloadBytes() const {
  unsigned long long total = 0;
  for (const auto* list : {&files, &launcherFiles, &plugins})
    for (const FileEntry& file : *list) total += file.size;
  return total;
}

// Drops from each version the files that a later one lists or removes again. replacedUpTo[i] is
// the last index that took over a file dropped from version i, or i when none was. With version 0
// listing a and b, version 1 listing a and version 2 removing b, version 0 keeps no files and gets
// 2, version 1 keeps a and gets 1, version 2 gets 2. Only `files` is thinned; launcher files,
// plug-ins, background files, removals and ConfigData are copied whole.
std::vector<Version> NewestFilesOfChain(const std::vector<const Version*>& chain, std::vector<size_t>& replacedUpTo) {
  std::map<std::wstring, size_t> lastListing;  // lowercase path -> index in the chain
  // The chain must run from oldest to newest: later entries overwrite earlier ones, which leaves
  // the index of the last listing.
  for (size_t i = 0; i < chain.size(); ++i) {
    for (const FileEntry& file : chain[i]->files) lastListing[Lowercase(file.path)] = i;
    for (const std::wstring& path : chain[i]->removedFiles) lastListing[Lowercase(path)] = i;
  }
  std::vector<Version> newest;
  replacedUpTo.assign(chain.size(), 0);
  for (size_t i = 0; i < chain.size(); ++i) {
    Version version = *chain[i];
    version.files.clear();
    replacedUpTo[i] = i;
    for (const FileEntry& file : chain[i]->files) {
      // The path is sure to be in the map, as the first loop entered each file of the chain under
      // the same lowercase key.
      const size_t last = lastListing[Lowercase(file.path)];
      if (last == i)
        version.files.push_back(file);
      else
        replacedUpTo[i] = std::max(replacedUpTo[i], last);
    }
    newest.push_back(std::move(version));
  }
  return newest;
}

// The key becomes a folder name and a part of the download address, so only ASCII letters, digits,
// '.', '-' and '_' pass. "1.0-beta" is valid; "-_-" is not, for want of a letter or digit.
bool IsValidVersionKey(const std::wstring& key) {
  if (key.empty() || key.size() > kMaxVersionKeyChars) return false;
  bool hasAlnum = false;
  for (wchar_t c : key) {
    const bool alnum = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    if (!alnum && c != L'.' && c != L'-' && c != L'_') return false;
    hasAlnum = hasAlnum || alnum;
  }
  // "." and ".." name other folders; a trailing dot is dropped by the system.
  return hasAlnum && key.back() != L'.';
}

bool ParseManifest(const std::vector<BYTE>& bytes, Manifest& manifest, std::wstring& error) {
  // The caller's manifest is emptied first and filled only after the whole document has passed, so
  // a failure never leaves half a manifest behind.
  manifest = Manifest();
  error.clear();
  if (bytes.size() > kMaxManifestBytes) {
    error = L"manifest: larger than " + std::to_wstring(kMaxManifestBytes) + L" bytes";
    return false;
  }
  // Runs on the raw bytes, before the XML parser sees them.
  const std::wstring rawProblem = RawTextProblem(bytes);
  if (!rawProblem.empty()) {
    error = L"manifest: " + rawProblem;
    return false;
  }
  XmlTree tree;
  std::wstring xmlError;
  if (!tree.Parse(bytes, xmlError)) {
    error = L"manifest: " + xmlError;
    return false;
  }
  Reader reader(tree);
  Manifest parsed;
  if (!reader.ManifestElement(*tree.Root(), parsed)) {
    error = reader.error();
    return false;
  }
  manifest = std::move(parsed);
  return true;
}

bool IsUtcTimeText(const std::wstring& text) {
  // YYYY-MM-DDTHH:MM:SSZ, with month, day, hour, minute and second in range.
  static const wchar_t kShape[] = L"dddd-dd-ddTdd:dd:ddZ";
  // The fixed length must be settled first, as the loop and the lambda below index without further
  // checks.
  if (text.size() != 20) return false;
  for (size_t i = 0; i < 20; ++i) {
    // A 'd' in the shape stands for a digit; the other characters must appear exactly as written.
    if (kShape[i] == L'd' ? !(text[i] >= L'0' && text[i] <= L'9') : text[i] != kShape[i]) return false;
  }
  // Reads two digits as a number: "07" at position 5 gives 0 * 10 + 7 = 7. Each part is checked by
  // itself, the day up to 31 whatever the month.
  auto number = [&](size_t at) { return (text[at] - L'0') * 10 + (text[at + 1] - L'0'); };
  return number(5) >= 1 && number(5) <= 12 && number(8) >= 1 && number(8) <= 31 && number(11) <= 23 &&
         number(14) <= 59 && number(17) <= 59;
}

// The output depends on the manifest alone, with a fixed order of elements and attributes, so
// equal manifests give equal bytes, which matters where the exact bytes are signed. Files are
// grouped by kind, so the order of mixed kinds in a parsed document is not kept. Values are
// escaped but not validated.
std::string WriteManifest(const Manifest& manifest) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VersionManifest format=\"1\" product=\"" +
                    EscapeXml(manifest.product) + "\"";
  if (!manifest.signedAt.empty()) out += " signed=\"" + EscapeXml(manifest.signedAt) + "\"";
  if (!manifest.expires.empty()) out += " expires=\"" + EscapeXml(manifest.expires) + "\"";
  out += ">\n";
  for (const Version& version : manifest.versions) {
    out += "  <Version key=\"" + EscapeXml(version.key) + "\" label=\"" + EscapeXml(version.label) + "\">\n";
    WriteFiles(out, "File", version.files);
    WriteFiles(out, "LauncherFile", version.launcherFiles);
    WriteFiles(out, "Plugin", version.plugins);
    WriteFiles(out, "BackgroundFile", version.backgroundFiles);
    for (const std::wstring& path : version.removedFiles) out += "    <RemovedFile path=\"" + EscapeXml(path) + "\"/>\n";
    if (version.config.present) {
      out += "    <ConfigData text1=\"" + EscapeXml(version.config.text1) + "\" flags=\"" +
             std::to_string(version.config.flags) + "\" text12=\"" + EscapeXml(version.config.text12) + "\">\n";
      for (const ConfigRow& row : version.config.rows)
        out += "      <Row key=\"" + EscapeXml(row.key) + "\" text1009=\"" + EscapeXml(row.text1009) +
               "\" text1010=\"" + EscapeXml(row.text1010) + "\"/>\n";
      out += "    </ConfigData>\n";
    }
    out += "  </Version>\n";
  }
  out += "</VersionManifest>\n";
  return out;
}

// With versions 1.0, 1.1 and 1.2 and 1.1 installed, the chain is 1.2 alone. True with an empty
// chain means the newest version is installed; false means the key is not listed. The pointers
// lead into `manifest`, so it must stay alive and its version list unchanged while the chain is in
// use.
bool VersionsAfter(const Manifest& manifest, const std::wstring& installedKey, std::vector<const Version*>& chain) {
  chain.clear();
  size_t index = 0;
  while (index < manifest.versions.size() && _wcsicmp(manifest.versions[index].key.c_str(), installedKey.c_str()) != 0)
    ++index;
  if (index == manifest.versions.size()) return false;
  for (++index; index < manifest.versions.size(); ++index) chain.push_back(&manifest.versions[index]);
  return true;
}

std::wstring ManifestAddressPath(const std::wstring& basePath) { return JoinAddress(basePath, L"manifest.xml"); }

std::wstring FileAddressPath(const std::wstring& basePath, const std::wstring& versionKey,
                             const std::wstring& relativePath) {
  // Key and path are encoded here, once, because JoinAddress leaves `rest` alone; a second pass
  // would turn "%20" into "%2520".
  return JoinAddress(basePath, EncodePath(versionKey) + L"/" + EncodePath(relativePath));
}

}  // namespace VexoManifest
