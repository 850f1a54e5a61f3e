#pragma once
// The message markup that the rich-text control shows: "<br>" (or a line
// feed) breaks a line, "<font color=\"#RRGGBB\" bold=\"1\">...</font>" styles a
// run, "<a href=\"target\">...</a>" is a link. The entities &lt; &gt; &amp;
// &quot; and &nbsp; stand for their characters. Anything else between angle
// brackets is dropped; a "<" without a closing ">" is shown as it is.
#include <windows.h>

#include <string>
#include <vector>

namespace BrisaFactory {

constexpr int kNoLink = -1;

struct TextRun {
  std::wstring text;      // empty for a line break
  bool lineBreak = false;
  bool bold = false;
  bool hasColor = false;
  COLORREF color = 0;
  int link = kNoLink;     // index into Markup::links
};

struct Markup {
  std::vector<TextRun> runs;
  std::vector<std::wstring> links;  // targets, in the order of the text
};

Markup ParseMarkup(const std::wstring& text);

}  // namespace BrisaFactory
