/*
 * Walks an XML file once from front to back and hands each start tag, with its attributes, to a
 * callback, so no document tree is built. ReadXmlElements gets the reader factory, opens the file
 * as a stream, joins the two and then loops over the nodes. An answer of false comes with an error
 * text, written here or begun by the visitor that refused an element. ParseIntAttribute works on
 * the attribute map that a visitor is given.
 */
#include "uilib/XmlElements.h"

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <cwchar>

namespace BrisaFactory {
namespace {

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// mingw ships the header but no import library: the reader is loaded by name.
CreateXmlReaderFn XmlReaderFactory() {
  // Initialised once, on the first call. A failed load is remembered too, so later calls answer
  // null without trying again. The library is not freed, because the function pointer must stay
  // valid.
  static CreateXmlReaderFn create = []() -> CreateXmlReaderFn {
    HMODULE xmllite = LoadLibraryW(L"xmllite.dll");
    if (xmllite == nullptr) return nullptr;
    return reinterpret_cast<CreateXmlReaderFn>(reinterpret_cast<void*>(GetProcAddress(xmllite, "CreateXmlReader")));
  }();
  return create;
}

// Owns one COM reference and drops it in the destructor. Receive exposes the raw slot without
// releasing what it holds, so use it on an empty pointer only. A copy would release the same
// reference twice, hence the deleted copies.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (m_p != nullptr) m_p->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T** Receive() { return &m_p; }
  T* operator->() const { return m_p; }
  T* Get() const { return m_p; }

 private:
  T* m_p = nullptr;
};

std::wstring Describe(HRESULT hr, IXmlReader* reader) {
  UINT line = 0;
  if (reader != nullptr) reader->GetLineNumber(&line);
  wchar_t text[96];
  _snwprintf(text, 95, L"XML error 0x%08lX at line %u", static_cast<unsigned long>(hr), line);
  // _snwprintf writes no terminator when the text fills the count it was given.
  text[95] = L'\0';
  return text;
}

}  // namespace

bool ReadXmlElements(const std::wstring& path, const XmlElementVisitor& visit, std::wstring* error) {
  CreateXmlReaderFn create = XmlReaderFactory();
  if (create == nullptr) {
    *error = L"the XML reader (xmllite.dll) is not available";
    return false;
  }
  ComPtr<IStream> stream;
  if (FAILED(SHCreateStreamOnFileW(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, stream.Receive()))) {
    *error = L"the file cannot be opened";
    return false;
  }
  ComPtr<IXmlReader> reader;
  // With DTDs prohibited, a file cannot bring entity definitions that expand while it is read.
  if (FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.Receive()), nullptr)) ||
      FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
      FAILED(reader->SetInput(stream.Get()))) {
    *error = L"the XML reader cannot be set up";
    return false;
  }
  XmlNodeType type;
  HRESULT hr;
  int elements = 0;
  // Read answers S_FALSE at the end of the input, which ends the loop just as an error does; the
  // FAILED test below tells the two apart.
  while ((hr = reader->Read(&type)) == S_OK) {
    if (type != XmlNodeType_Element) continue;
    const wchar_t* name = nullptr;
    UINT depth = 0;
    // Name and depth are taken before the attributes are walked, since the getters report on the
    // node the reader stands on. The name is copied because its memory belongs to the reader.
    reader->GetLocalName(&name, nullptr);
    reader->GetDepth(&depth);
    std::wstring elementName = name != nullptr ? name : L"";
    XmlAttributes attributes;
    for (HRESULT more = reader->MoveToFirstAttribute(); more == S_OK; more = reader->MoveToNextAttribute()) {
      const wchar_t* attributeName = nullptr;
      const wchar_t* value = nullptr;
      reader->GetLocalName(&attributeName, nullptr);
      reader->GetValue(&value, nullptr);
      attributes[attributeName != nullptr ? attributeName : L""] = value != nullptr ? value : L"";
    }
    ++elements;
    // The line number is appended to the visitor's own text, so a visitor that refuses an element
    // should set the error first.
    if (!visit(elementName, attributes, static_cast<int>(depth), error)) {
      UINT line = 0;
      reader->GetLineNumber(&line);
      *error += L" (line " + std::to_wstring(line) + L")";
      return false;
    }
  }
  if (FAILED(hr)) {
    *error = Describe(hr, reader.Get());
    return false;
  }
  if (elements == 0) {
    *error = L"the file has no elements";
    return false;
  }
  return true;
}

bool ParseIntAttribute(const XmlAttributes& attributes, const wchar_t* name, int* value, std::wstring* error) {
  auto it = attributes.find(name);
  if (it == attributes.end()) {
    *error = std::wstring(L"attribute ") + name + L" is missing";
    return false;
  }
  const std::wstring& text = it->second;
  size_t start = (!text.empty() && (text[0] == L'-' || text[0] == L'+')) ? 1 : 0;
  // At most six digits keep the value within 999999 either way, so the conversion cannot overflow.
  // "-12" has start 1 and two digits; "-" alone and an empty text have none and are refused.
  bool digits = text.size() > start && text.size() - start <= 6;
  for (size_t i = start; digits && i < text.size(); ++i) digits = iswdigit(text[i]) != 0;
  if (!digits) {
    *error = std::wstring(L"attribute ") + name + L" is not a number: \"" + text + L"\"";
    return false;
  }
  *value = _wtoi(text.c_str());
  return true;
}

}  // namespace BrisaFactory
