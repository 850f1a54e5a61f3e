/*
 * Turns message markup into a flat list of styled text runs and a list of link targets. The parser
 * walks the text once, hands tags to the tag parser and characters to a builder, which holds the
 * open font styles and the current link and starts a new run when either changes. A separate pass
 * then cuts the runs to the length that may be shown.
 */
#include "uilib/Markup.h"

#include <cwchar>
#include <cwctype>
#include <map>

namespace BrisaFactory {
namespace {

struct Style {
  bool bold = false;
  bool hasColor = false;
  COLORREF color = 0;
};

struct Tag {
  std::wstring name;  // lower case, "/font" for a closing tag
  std::map<std::wstring, std::wstring> attributes;
};

// Splits what stands between the angle brackets into a name and attributes. Each pass of the
// attribute loop consumes at least one character, even for a stray "=", so it ends on any input.
Tag ParseTag(const std::wstring& body) {
  Tag tag;
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < body.size() && iswspace(body[i])) ++i;
  };
  skipBlanks();
  while (i < body.size() && !iswspace(body[i]) && body[i] != L'=') tag.name += towlower(body[i++]);
  if (!tag.name.empty() && tag.name.back() == L'/') tag.name.pop_back();  // <br/>
  while (i < body.size()) {
    skipBlanks();
    std::wstring name;
    while (i < body.size() && !iswspace(body[i]) && body[i] != L'=') name += towlower(body[i++]);
    skipBlanks();
    std::wstring value;
    if (i < body.size() && body[i] == L'=') {
      ++i;
      skipBlanks();
      if (i < body.size() && (body[i] == L'"' || body[i] == L'\'')) {
        const wchar_t quote = body[i++];
        while (i < body.size() && body[i] != quote) value += body[i++];
        // Steps over the closing quote. Without one, i ends one past the size, which the "<" tests
        // accept.
        ++i;
      } else {
        while (i < body.size() && !iswspace(body[i])) value += body[i++];
      }
    }
    // The "/" of a self-closing tag is no attribute. A repeated attribute keeps its last value.
    if (!name.empty() && name != L"/") tag.attributes[name] = value;
  }
  return tag;
}

// Digits are checked first because wcstoul would also take a sign, blanks or "0x". "#FF8000" gives
// red 255, green 128, blue 0; on failure the color is left untouched.
bool ParseColor(const std::wstring& text, COLORREF* color) {
  if (text.size() != 7 || text[0] != L'#') return false;
  for (size_t i = 1; i < 7; ++i)
    if (!iswxdigit(text[i])) return false;
  const unsigned long rgb = wcstoul(text.c_str() + 1, nullptr, 16);
  *color = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  return true;
}

// The character an entity at text[i] stands for, and its length.
bool ReadEntity(const std::wstring& text, size_t i, wchar_t* character, size_t* length) {
  static const struct {
    const wchar_t* name;
    wchar_t character;
  } kEntities[] = {{L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&amp;", L'&'}, {L"&quot;", L'"'}, {L"&nbsp;", 0x00A0}};
  for (const auto& entity : kEntities) {
    const size_t n = wcslen(entity.name);
    if (text.compare(i, n, entity.name) == 0) {
      *character = entity.character;
      *length = n;
      return true;
    }
  }
  return false;
}

class Builder {
 public:
  void Text(wchar_t c) {
    // Neighbouring characters of one style share a run, so "a<x>b" stays the single run "ab".
    if (m_markup.runs.empty() || !SameStyle(m_markup.runs.back())) {
      TextRun run;
      run.bold = Current().bold;
      run.hasColor = Current().hasColor;
      run.color = Current().color;
      run.link = m_link;
      m_markup.runs.push_back(run);
    }
    m_markup.runs.back().text += c;
  }
  void Break() {
    TextRun run;
    run.lineBreak = true;
    m_markup.runs.push_back(run);
  }
  // Starts from the enclosing style, so a nested font changes only what it names. An unreadable
  // color keeps the inherited one. The style is pushed even if nothing changed, so that each
  // closing tag has one to pop.
  void OpenFont(const Tag& tag) {
    Style style = Current();
    auto color = tag.attributes.find(L"color");
    if (color != tag.attributes.end() && ParseColor(color->second, &style.color)) style.hasColor = true;
    auto bold = tag.attributes.find(L"bold");
    if (bold != tag.attributes.end()) style.bold = bold->second == L"1" || bold->second == L"true";
    m_styles.push_back(style);
  }
  void CloseFont() {
    if (!m_styles.empty()) m_styles.pop_back();
  }
  // A link without href still gets an empty entry, which keeps the run indexes in step with the
  // list. Links do not nest: a second one replaces the first, and one closing tag ends both.
  void OpenLink(const Tag& tag) {
    auto href = tag.attributes.find(L"href");
    m_markup.links.push_back(href == tag.attributes.end() ? std::wstring() : href->second);
    m_link = static_cast<int>(m_markup.links.size()) - 1;
  }
  void CloseLink() { m_link = kNoLink; }
  Markup Take() { return std::move(m_markup); }

 private:
  Style Current() const { return m_styles.empty() ? Style() : m_styles.back(); }
  bool SameStyle(const TextRun& run) const {
    const Style style = Current();
    return !run.lineBreak && run.bold == style.bold && run.hasColor == style.hasColor &&
           (!style.hasColor || run.color == style.color) && run.link == m_link;
  }

  Markup m_markup;
  std::vector<Style> m_styles;
  int m_link = kNoLink;
};

}  // namespace

Markup ParseMarkup(const std::wstring& text) {
  Builder builder;
  // Once no ">" is left, no later "<" can open a tag: searching again for
  // each of them would make a text full of "<" quadratic.
  bool closingBracketLeft = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    // Dropping the carriage return makes CR LF a single break.
    if (c == L'\r') continue;
    if (c == L'\n') {
      builder.Break();
      continue;
    }
    if (c == L'&') {
      wchar_t character;
      size_t length;
      if (ReadEntity(text, i, &character, &length)) {
        builder.Text(character);
        // The loop adds the last step. Decoded text is not read again, so "&amp;lt;" shows as
        // "&lt;".
        i += length - 1;
        continue;
      }
    }
    if (c == L'<' && closingBracketLeft) {
      const size_t close = text.find(L'>', i + 1);
      if (close == std::wstring::npos) closingBracketLeft = false;
      if (close != std::wstring::npos) {
        const Tag tag = ParseTag(text.substr(i + 1, close - i - 1));
        if (tag.name == L"br") builder.Break();
        else if (tag.name == L"font") builder.OpenFont(tag);
        else if (tag.name == L"/font") builder.CloseFont();
        else if (tag.name == L"a") builder.OpenLink(tag);
        else if (tag.name == L"/a") builder.CloseLink();
        i = close;
        continue;
      }
    }
    builder.Text(c);
  }
  return builder.Take();
}

// With runs of 1500 and 700 characters, the second keeps 500 plus the ellipsis and later runs go.
// Exactly 2000 characters are not cut. The link list stays whole, so indexes remain valid.
bool LimitShownText(Markup* markup) {
  size_t shown = 0;
  for (size_t r = 0; r < markup->runs.size(); ++r) {
    TextRun& run = markup->runs[r];
    if (run.lineBreak) continue;
    if (shown + run.text.size() <= kMaxShownCharacters) {
      shown += run.text.size();
      continue;
    }
    size_t keep = kMaxShownCharacters - shown;
    // A high surrogate in last place would lose its other half, so it goes too. When earlier runs
    // used up the limit, keep is 0 and the run becomes just the ellipsis.
    if (keep > 0 && IS_HIGH_SURROGATE(run.text[keep - 1])) --keep;
    run.text.resize(keep);
    run.text += L'\u2026';
    markup->runs.resize(r + 1);
    return true;
  }
  return false;
}

}  // namespace BrisaFactory
