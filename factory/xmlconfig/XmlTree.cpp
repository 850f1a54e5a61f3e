/*
 * Parses XML into a flat list of elements and answers text by backslash-separated paths. Parse
 * pulls nodes from XmlLite in document order, with a stack of open elements linking each new one
 * to its parent by index; the root is element 0. Find splits a path into steps and walks those
 * links. A failed Parse leaves the list empty, so later lookups return null. Parse must not run
 * while a pointer from Find is still in use.
 */
#include "xmlconfig/XmlTree.h"

#include <objidl.h>
#include <shlwapi.h>
#include <wrl/client.h>
#include <xmllite.h>

#include <cwchar>

namespace BrisaFactory {
namespace {

using Microsoft::WRL::ComPtr;

// Deeper documents are refused; configuration files are a few levels deep.
constexpr UINT kMaxElementDepth = 64;
// The number repeats kMaxElementDepth; change both together.
constexpr wchar_t kTooDeep[] = L"nested deeper than 64 levels";

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// mingw-w64 ships no import library for XmlLite; the system copy is loaded
// once (from the system folder only) and stays for the process's life.
CreateXmlReaderFn XmlReaderFactory() {
  // The result is kept even when it is null, so a failed load is not tried again.
  static CreateXmlReaderFn factory = [] {
    HMODULE module = LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) module = LoadLibraryW(L"xmllite.dll");
    if (module == nullptr) return CreateXmlReaderFn{};
    return reinterpret_cast<CreateXmlReaderFn>(reinterpret_cast<void*>(GetProcAddress(module, "CreateXmlReader")));
  }();
  return factory;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

bool IsXmlSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

void TrimXmlSpace(std::wstring& text) {
  size_t end = text.size();
  while (end > 0 && IsXmlSpace(text[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && IsXmlSpace(text[begin])) ++begin;
  text = text.substr(begin, end - begin);
}

std::wstring Unquote(std::wstring value) {
  if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Where a node starts and what it is, to tell a reader that moves on from one
// that answers the same node again.
struct NodeMark {
  UINT line = 0;
  UINT column = 0;
  XmlNodeType type = XmlNodeType_None;
  std::wstring value;
  bool operator==(const NodeMark& other) const {
    return line == other.line && column == other.column && type == other.type && value == other.value;
  }
};

// XmlLite's string pointers hold only until the reader moves, so the mark copies the text; an
// element counts by its name.
NodeMark MarkOf(IXmlReader* reader, XmlNodeType type) {
  NodeMark mark;
  mark.type = type;
  reader->GetLineNumber(&mark.line);
  reader->GetLinePosition(&mark.column);
  const wchar_t* name = nullptr;
  const wchar_t* value = nullptr;
  UINT length = 0;
  if (type == XmlNodeType_Element || type == XmlNodeType_EndElement) {
    if (SUCCEEDED(reader->GetLocalName(&name, &length)) && name != nullptr) mark.value.assign(name, length);
  } else if (SUCCEEDED(reader->GetValue(&value, &length)) && value != nullptr) {
    mark.value.assign(value, length);
  }
  return mark;
}

}  // namespace

bool XmlTree::Parse(const std::vector<BYTE>& bytes, std::wstring& error) {
  m_elements.clear();
  error.clear();
  auto fail = [&](const wchar_t* what, HRESULT hr, UINT line, UINT column) {
    wchar_t text[200];
    if (line != 0)
      _snwprintf(text, 199, L"%s at line %u, column %u (0x%08lX)", what, line, column, static_cast<unsigned long>(hr));
    else
      _snwprintf(text, 199, L"%s (0x%08lX)", what, static_cast<unsigned long>(hr));
    // _snwprintf writes no terminator when the text fills the 199 characters.
    text[199] = L'\0';
    error = text;
    m_elements.clear();
    return false;
  };

  CreateXmlReaderFn factory = XmlReaderFactory();
  if (factory == nullptr) return fail(L"the XmlLite reader is not available", E_NOTIMPL, 0, 0);
  ComPtr<IStream> stream;
  stream.Attach(SHCreateMemStream(bytes.empty() ? nullptr : bytes.data(), static_cast<UINT>(bytes.size())));
  if (!stream) return fail(L"out of memory", E_OUTOFMEMORY, 0, 0);
  ComPtr<IXmlReader> reader;
  HRESULT hr = factory(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.GetAddressOf()), nullptr);
  if (FAILED(hr)) return fail(L"the XmlLite reader cannot be created", hr, 0, 0);
  // A DOCTYPE ends the read with WC_E_DTDPROHIBITED, worded below, so a file cannot define its own
  // entities.
  reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
  // XmlLite counts the text inside the deepest element as one level more:
  // its bound is one above ours, so the element count below decides.
  reader->SetProperty(XmlReaderProperty_MaxElementDepth, kMaxElementDepth + 1);
  hr = reader->SetInput(stream.Get());
  if (FAILED(hr)) return fail(L"the XML text cannot be read", hr, 0, 0);

  // Some XmlLite builds answer the last node again and again at the end of
  // an unterminated text instead of failing: the same node twice in a row,
  // or more nodes than the text has bytes, ends the read as malformed.
  const size_t maxNodes = bytes.size() + 16;
  // A text of 100 bytes may yield 116 nodes; the 117th ends the read.
  size_t nodes = 0;
  NodeMark last;
  std::vector<size_t> open;
  XmlNodeType type;
  while ((hr = reader->Read(&type)) == S_OK) {
    const NodeMark mark = MarkOf(reader.Get(), type);
    if ((nodes > 0 && mark == last) || ++nodes > maxNodes)
      return fail(L"not well-formed XML (unexpected end of the text)", MX_E_INPUTEND, mark.line, mark.column);
    last = mark;
    if (type == XmlNodeType_Element) {
      // The stack holds the ancestors, so 64 of them make this element level 65, which is refused.
      if (open.size() >= kMaxElementDepth) return fail(kTooDeep, SC_E_MAXELEMENTDEPTH, mark.line, mark.column);
      Element element;
      const wchar_t* text = nullptr;
      reader->GetLocalName(&text, nullptr);
      element.name = text != nullptr ? text : L"";
      for (HRESULT at = reader->MoveToFirstAttribute(); at == S_OK; at = reader->MoveToNextAttribute()) {
        const wchar_t* name = nullptr;
        const wchar_t* value = nullptr;
        reader->GetLocalName(&name, nullptr);
        reader->GetValue(&value, nullptr);
        element.attributes.emplace_back(name != nullptr ? name : L"", value != nullptr ? value : L"");
      }
      // Goes back from the last attribute to its element before asking whether it is empty. A
      // self-closing element gets no end node; pushed by mistake, it would stay open and take its
      // siblings as children.
      reader->MoveToElement();
      const bool empty = reader->IsEmptyElement() != FALSE;
      // Links are indexes because push_back may move the elements; the number is taken before the
      // push and so names the new one.
      const size_t index = m_elements.size();
      if (!open.empty()) m_elements[open.back()].children.push_back(index);
      m_elements.push_back(std::move(element));
      if (!empty) open.push_back(index);
    } else if (type == XmlNodeType_EndElement) {
      if (!open.empty()) open.pop_back();
    } else if (type == XmlNodeType_Text || type == XmlNodeType_CDATA || type == XmlNodeType_Whitespace) {
      const wchar_t* value = nullptr;
      UINT length = 0;
      reader->GetValue(&value, &length);
      // Text may arrive in pieces, around a child or a comment, and is joined in the innermost
      // open element: 1, then a child holding 2, then 3 gives the parent 13.
      if (!open.empty() && value != nullptr) m_elements[open.back()].text.append(value, length);
    }
  }
  if (FAILED(hr)) {
    UINT line = 0;
    UINT column = 0;
    reader->GetLineNumber(&line);
    reader->GetLinePosition(&column);
    const wchar_t* what = L"not well-formed XML";
    if (hr == static_cast<HRESULT>(WC_E_DTDPROHIBITED)) what = L"a DTD is not allowed in a configuration file";
    if (hr == static_cast<HRESULT>(SC_E_MAXELEMENTDEPTH)) what = kTooDeep;
    return fail(what, hr, line, column);
  }
  if (!open.empty()) return fail(L"not well-formed XML (unclosed element)", MX_E_INPUTEND, last.line, last.column);
  if (m_elements.empty()) return fail(L"no root element", E_FAIL, 0, 0);
  // Trimmed only now, because white space between two pieces belongs to the text.
  for (Element& element : m_elements) TrimXmlSpace(element.text);
  return true;
}

// Splits a path such as Server\Item[id="3"]\Port into three steps, the middle one with a filter.
// Empty names are refused, so leading, trailing and doubled backslashes fail; success means at
// least one step, which Find relies on for steps[0].
bool XmlTree::ParsePath(const wchar_t* path, std::vector<Step>& steps) {
  steps.clear();
  if (path == nullptr || path[0] == L'\0') return false;
  const wchar_t* cursor = path;
  for (;;) {
    const wchar_t* end = wcschr(cursor, L'\\');
    std::wstring piece = end != nullptr ? std::wstring(cursor, end) : std::wstring(cursor);
    Step step;
    const size_t open = piece.find(L'[');
    step.name = piece.substr(0, open);
    if (open != std::wstring::npos) {
      const size_t equals = piece.find(L'=', open);
      if (piece.back() != L']' || equals == std::wstring::npos) return false;
      // In Item[id=3] the size is 10, open is 4 and equals is 7: the attribute is 2 characters
      // from 5, the value 10 - 7 - 2 = 1 character from 8.
      step.attribute = piece.substr(open + 1, equals - open - 1);
      step.value = Unquote(piece.substr(equals + 1, piece.size() - equals - 2));
      if (step.attribute.empty()) return false;
    }
    if (step.name.empty()) return false;
    steps.push_back(std::move(step));
    if (end == nullptr) return true;
    cursor = end + 1;
  }
}

// Names match without regard to case, attribute values exactly; without a filter the name is
// enough.
bool XmlTree::Matches(const Element& element, const Step& step) {
  if (!SameName(element.name, step.name)) return false;
  if (step.attribute.empty()) return true;
  for (const auto& attribute : element.attributes)
    if (SameName(attribute.first, step.attribute)) return attribute.second == step.value;
  return false;
}

// Depth-first over every child that matches, so a section written twice is
// searched in both places (the first in document order wins).
const XmlTree::Element* XmlTree::Walk(const Element& from, const std::vector<Step>& steps, size_t first) const {
  // The index first counts the steps already matched; each step goes one level deeper, so
  // recursion stays within the tree's depth.
  if (first == steps.size()) return &from;
  for (size_t child : from.children) {
    const Element& element = m_elements[child];
    if (!Matches(element, steps[first])) continue;
    if (const Element* found = Walk(element, steps, first + 1)) return found;
  }
  return nullptr;
}

// The root's name may be given or left out: for a root Config, both Config\Port and Port find the
// same child, and the reading with the root is tried first. An element with no text gives an empty
// string, an absent one null.
const wchar_t* XmlTree::Find(const wchar_t* path) const {
  std::vector<Step> steps;
  if (m_elements.empty() || !ParsePath(path, steps)) return nullptr;
  const Element& root = m_elements[0];
  const Element* found = Matches(root, steps[0]) ? Walk(root, steps, 1) : nullptr;
  if (found == nullptr) found = Walk(root, steps, 0);
  return found != nullptr ? found->text.c_str() : nullptr;
}

}  // namespace BrisaFactory
