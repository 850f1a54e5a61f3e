/*
 * Turns a three-part image path into the file to load: splits it, has the catalog in the layout
 * folder read element by element, and keeps the file of the matching image. The result is written
 * only on success; a refused path, an unreadable catalog or a missing image fills the error text
 * instead.
 */
#include "uilib/ImageCatalog.h"

#include "uilib/XmlElements.h"

namespace BrisaFactory {

bool ResolveImagePath(const std::wstring& layoutDirectory, const std::wstring& imagePath, std::wstring* file,
                      std::wstring* error) {
  // In "dirbtn_type1.xml/Iconbox/question" the slashes are at 16 and 24, so the group is the 7
  // characters from 17. Fewer or more than two slashes are refused.
  const size_t first = imagePath.find(L'/');
  const size_t second = first == std::wstring::npos ? first : imagePath.find(L'/', first + 1);
  if (second == std::wstring::npos || imagePath.find(L'/', second + 1) != std::wstring::npos) {
    *error = L"an image path is <catalog>/<group>/<name>";
    return false;
  }
  const std::wstring catalog = imagePath.substr(0, first);
  const std::wstring group = imagePath.substr(first + 1, second - first - 1);
  const std::wstring name = imagePath.substr(second + 1);
  // The catalog is a file of the layout folder, never a path elsewhere.
  if (catalog.empty() || catalog.find_first_of(L"\\:") != std::wstring::npos || catalog == L".." ||
      group.empty() || name.empty()) {
    *error = L"the image path names no catalog, group or image";
    return false;
  }
  const std::wstring catalogPath = layoutDirectory + L"\\" + catalog;
  std::wstring found;
  bool inGroup = false;
  auto visit = [&](const std::wstring& element, const XmlAttributes& attributes, int depth, std::wstring*) {
    auto attribute = [&](const wchar_t* key) {
      auto it = attributes.find(key);
      return it == attributes.end() ? std::wstring() : it->second;
    };
    // Each element at depth 1 sets this anew, so a sibling that does not match ends the group.
    if (depth == 1) inGroup = element == L"Group" && attribute(L"name") == group;
    // The first match that has a file wins; one without a file counts as not found.
    if (depth == 2 && inGroup && element == L"Image" && attribute(L"name") == name && found.empty())
      found = attribute(L"file");
    return true;
  };
  if (!ReadXmlElements(catalogPath, visit, error)) {
    *error = catalogPath + L": " + *error;
    return false;
  }
  if (found.empty()) {
    *error = L"no image " + group + L"/" + name + L" in " + catalogPath;
    return false;
  }
  *file = found.find(L':') != std::wstring::npos ? found : layoutDirectory + L"\\" + found;
  return true;
}

}  // namespace BrisaFactory
