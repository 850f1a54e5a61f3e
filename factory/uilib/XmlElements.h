#pragma once
// Reads the elements of a small XML file (layouts, image catalogs) with the
// platform's XmlLite, element by element.
#include <functional>
#include <map>
#include <string>

namespace BrisaFactory {

using XmlAttributes = std::map<std::wstring, std::wstring>;

// Called for each element start: its name, attributes and depth (root = 0).
// Answering false stops the walk with that error.
using XmlElementVisitor =
    std::function<bool(const std::wstring& name, const XmlAttributes& attributes, int depth, std::wstring* error)>;

// false with a readable reason (and the line) when the file cannot be opened,
// is not well-formed, or the visitor refused an element.
bool ReadXmlElements(const std::wstring& path, const XmlElementVisitor& visit, std::wstring* error);

// Strict number attribute: optional sign and digits only.
bool ParseIntAttribute(const XmlAttributes& attributes, const wchar_t* name, int* value, std::wstring* error);

}  // namespace BrisaFactory
