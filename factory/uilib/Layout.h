#pragma once
// Layout files (".tpf"): one dialog described in XML.
//
//   <Layout>
//     <Window caption="Vexo" x="160" y="120" width="380" height="180"/>
//     <Control name="Static_Caption" type="caption" x="0" y="0" width="380" height="30" text="Vexo"/>
//     <Control name="RichTextBox_Text" type="richtext" x="72" y="46" width="290" height="70"/>
//     <Control name="Iconbox_Iditify" type="icon" x="20" y="50" width="36" height="36"/>
//     <Control name="Button_Ok" type="button" x="150" y="136" width="80" height="26" text="OK"/>
//   </Layout>
//
// Window: the caption and the rectangle (x and y are an offset from the owner
// window's top-left corner, or from the screen's when there is none; sizes in
// pixels). Control: a unique name, a type (caption, label, richtext, icon,
// button), a rectangle inside the window and an optional text (an icon takes
// an optional image path instead, see ImageCatalog.h). Every number is
// required and must be a plain integer; a file that breaks any rule builds no
// dialog.
#include <windows.h>

#include <string>
#include <vector>

namespace BrisaFactory {

enum class ControlType { kCaption, kLabel, kRichText, kIcon, kButton };

struct ControlSpec {
  std::wstring name;
  ControlType type = ControlType::kLabel;
  RECT rect = {};
  std::wstring text;
  std::wstring image;
};

struct LayoutSpec {
  std::wstring caption;
  RECT rect = {};
  std::vector<ControlSpec> controls;
};

bool ReadLayoutFile(const std::wstring& path, LayoutSpec* layout, std::wstring* error);

}  // namespace BrisaFactory
