/*
 * Reads a dialog description from XML into a layout structure. A visitor is called for the
 * elements and decides by depth and name: the root is checked, the window fills the caption and
 * rectangle, and each control is checked and appended in file order. The first broken rule stops
 * the reading with a reason. The caller's structure is replaced only when the whole file has
 * passed, so a failure leaves it as it was.
 */
#include "uilib/Layout.h"

#include <cwchar>

#include "uilib/XmlElements.h"

namespace BrisaFactory {
namespace {

constexpr int kMaxExtent = 4096;

// Turns position and size into edges: x 72, y 46, width 290, height 70 gives left 72, top 46,
// right 362, bottom 116. All four attributes must parse, and the rectangle is written only after
// the size check.
bool ReadRect(const XmlAttributes& attributes, RECT* rect, std::wstring* error) {
  int x, y, width, height;
  if (!ParseIntAttribute(attributes, L"x", &x, error) || !ParseIntAttribute(attributes, L"y", &y, error) ||
      !ParseIntAttribute(attributes, L"width", &width, error) ||
      !ParseIntAttribute(attributes, L"height", &height, error))
    return false;
  if (width <= 0 || height <= 0 || width > kMaxExtent || height > kMaxExtent) {
    *error = L"width and height must be between 1 and 4096";
    return false;
  }
  *rect = {x, y, x + width, y + height};
  return true;
}

// Names compare exactly, so "Button" is an unknown type. A new control type needs an entry in this
// table as well as in the enumeration.
bool ReadControlType(const std::wstring& name, ControlType* type) {
  static const struct {
    const wchar_t* name;
    ControlType type;
  } kTypes[] = {{L"caption", ControlType::kCaption}, {L"label", ControlType::kLabel},
                {L"richtext", ControlType::kRichText}, {L"icon", ControlType::kIcon},
                {L"button", ControlType::kButton}};
  for (const auto& entry : kTypes) {
    if (name == entry.name) {
      *type = entry.type;
      return true;
    }
  }
  return false;
}

// A missing attribute and an empty one look the same to the caller, which is why name="" is
// refused like no name.
std::wstring AttributeOr(const XmlAttributes& attributes, const wchar_t* name) {
  auto it = attributes.find(name);
  return it == attributes.end() ? std::wstring() : it->second;
}

}  // namespace

bool ReadLayoutFile(const std::wstring& path, LayoutSpec* layout, std::wstring* error) {
  LayoutSpec result;
  bool haveWindow = false;
  auto visit = [&](const std::wstring& name, const XmlAttributes& attributes, int depth, std::wstring* why) {
    if (depth == 0) {
      if (name == L"Layout") return true;
      *why = L"the root element is <" + name + L">, not <Layout>";
      return false;
    }
    if (depth != 1) {
      *why = L"<" + name + L"> is nested too deep";
      return false;
    }
    if (name == L"Window") {
      if (haveWindow) {
        *why = L"more than one <Window>";
        return false;
      }
      // Controls may stand before or after the window element, so its presence is checked only
      // once the file has been read.
      haveWindow = true;
      result.caption = AttributeOr(attributes, L"caption");
      return ReadRect(attributes, &result.rect, why);
    }
    if (name != L"Control") {
      *why = L"unknown element <" + name + L">";
      return false;
    }
    ControlSpec control;
    control.name = AttributeOr(attributes, L"name");
    if (control.name.empty()) {
      *why = L"a <Control> has no name";
      return false;
    }
    // Controls are looked up by name later, so a second one with the same name would be ambiguous.
    for (const ControlSpec& other : result.controls) {
      if (other.name == control.name) {
        *why = L"control " + control.name + L" is defined twice";
        return false;
      }
    }
    const std::wstring type = AttributeOr(attributes, L"type");
    if (!ReadControlType(type, &control.type)) {
      *why = L"control " + control.name + L" has an unknown type \"" + type + L"\"";
      return false;
    }
    control.text = AttributeOr(attributes, L"text");
    control.image = AttributeOr(attributes, L"image");
    if (!ReadRect(attributes, &control.rect, why)) {
      *why = L"control " + control.name + L": " + *why;
      return false;
    }
    result.controls.push_back(std::move(control));
    return true;
  };
  if (!ReadXmlElements(path, visit, error)) return false;
  if (!haveWindow) {
    *error = L"there is no <Window> element";
    return false;
  }
  *layout = std::move(result);
  return true;
}

}  // namespace BrisaFactory
