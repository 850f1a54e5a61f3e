#pragma once
// A configuration document read with the platform's XmlLite reader, and the
// lookup of values by their path.
//
// A value path names elements separated by backslashes; element names match
// ignoring the case of A-Z. A step may carry one attribute filter,
// "name[attribute=value]" (the value may be quoted with ' or "), which picks
// the first element of that name whose attribute has exactly that value. The
// first step names the root element; a path whose first step is not the root
// element's name is looked up beneath the root, so "safe\minappid" reads
// <CommonConfig><safe><minappid> as well as a document whose root is <safe>.
// The value is the element's text with surrounding white space removed; an
// element that is not there has no value (an empty element has an empty one).
#include <windows.h>

#include <string>
#include <vector>

namespace BrisaFactory {

class XmlTree {
 public:
  // Parses UTF-8/UTF-16 XML (XmlLite detects the encoding). DTDs are refused.
  // On failure the tree is empty and error describes where and why.
  bool Parse(const std::vector<BYTE>& bytes, std::wstring& error);

  // The value at path, or null when there is none. The pointer stays valid
  // as long as the tree is neither parsed again nor destroyed.
  const wchar_t* Find(const wchar_t* path) const;

  // One element as read: attributes in document order, text trimmed,
  // children as indexes for At().
  struct Element {
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    std::wstring text;
    std::vector<size_t> children;
  };
  // For documents walked element by element: the root (null before a
  // successful Parse) and the element a child index names.
  const Element* Root() const { return m_elements.empty() ? nullptr : &m_elements[0]; }
  const Element& At(size_t index) const { return m_elements[index]; }

 private:
  struct Step {
    std::wstring name;
    std::wstring attribute;  // empty: no filter
    std::wstring value;
  };

  static bool ParsePath(const wchar_t* path, std::vector<Step>& steps);
  static bool Matches(const Element& element, const Step& step);
  const Element* Walk(const Element& from, const std::vector<Step>& steps, size_t first) const;

  std::vector<Element> m_elements;  // [0] is the root element once parsed
};

}  // namespace BrisaFactory
