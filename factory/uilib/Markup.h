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

// The rich-text control shows at most this many characters of a text's runs
// (line breaks not counted); a longer text is cut at a character boundary
// and ends with an ellipsis. Messages are a few sentences: the bound keeps a
// hostile or broken text from stalling the dialog.
constexpr size_t kMaxShownCharacters = 2000;

// Cuts the runs after kMaxShownCharacters characters, never inside a
// surrogate pair, and ends the last kept run with "\u2026". Answers whether
// anything was cut.
bool LimitShownText(Markup* markup);

}  // namespace BrisaFactory
