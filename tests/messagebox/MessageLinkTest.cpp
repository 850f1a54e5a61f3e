// Link extraction and the message text markup, in process (opening a link:
// tests/util/WebAddressTests.cpp).
#include <gtest/gtest.h>

#include <string>

#include "messagebox/MessageBoxHelpers.h"
#include "messagebox/MessageLink.h"

namespace Brisa {
namespace {

TEST(ExtractFirstLink, TakesTheFirstCompleteAnchor) {
  wchar_t target[kLinkTargetChars] = L"previous";
  EXPECT_EQ(LinkExtraction::kFound,
            ExtractFirstLink(L"<a href=\"http://one/\">1</a> <a href=\"http://two/\">2</a>", target));
  EXPECT_STREQ(L"http://one/", target);
  EXPECT_EQ(LinkExtraction::kFound, ExtractFirstLink(L"<a href=\"\">empty</a>", target));
  EXPECT_STREQ(L"", target);
}

TEST(ExtractFirstLink, AnIncompleteOrOtherAnchorKeepsThePreviousTarget) {
  // The match is literal: lower case, one blank, double quotes and a closing quote are required.
  // The cast gives the null the same type as the literals, which the braced list needs.
  for (const wchar_t* text : {L"<a href=\"http://never-closed>x</a>", L"<A HREF=\"http://upper/\">x</A>",
                              L"<a href='http://single/'>x</a>", L"<a  href=\"http://two-blanks/\">x</a>",
                              L"no link at all", static_cast<const wchar_t*>(nullptr)}) {
    wchar_t target[kLinkTargetChars] = L"previous";
    EXPECT_EQ(LinkExtraction::kNone, ExtractFirstLink(text, target)) << (text ? text : L"(null)");
    EXPECT_STREQ(L"previous", target);
  }
}

// The buffer includes the terminator, so kLinkTargetChars - 1 characters fit and one more does
// not. Too long a target clears the buffer, unlike a missing anchor, which leaves it alone. These
// texts also show that the match does not need the opening bracket.
TEST(ExtractFirstLink, ATargetThatDoesNotFitEmptiesTheRememberedOne) {
  wchar_t target[kLinkTargetChars] = L"previous";
  const std::wstring fits(kLinkTargetChars - 1, L'f');
  EXPECT_EQ(LinkExtraction::kFound, ExtractFirstLink((L"a href=\"" + fits + L"\"").c_str(), target));
  EXPECT_EQ(fits, target);
  const std::wstring tooLong(kLinkTargetChars, L't');
  EXPECT_EQ(LinkExtraction::kTooLong, ExtractFirstLink((L"a href=\"" + tooLong + L"\"").c_str(), target));
  EXPECT_STREQ(L"", target);
}

// Line feeds become <br> in each case, but the <font> wrapper is added only when the text has no
// anchor or font tag of its own. Empty text is wrapped too.
TEST(PlainTextToMarkup, ConvertsLineFeedsAndWrapsPlainText) {
  EXPECT_EQ(L"<font>one<br>two<br>three</font>", PlainTextToMarkup(L"one\ntwo\nthree"));
  EXPECT_EQ(L"see <a href=\"http://h/\">this</a><br>now", PlainTextToMarkup(L"see <a href=\"http://h/\">this</a>\nnow"));
  EXPECT_EQ(L"<font>styled</font><br>x", PlainTextToMarkup(L"<font>styled</font>\nx"));
  EXPECT_EQ(L"<font></font>", PlainTextToMarkup(L""));
  const std::wstring longText(3000, L'x');
  EXPECT_EQ(L"<font>" + longText + L"</font>", PlainTextToMarkup(longText.c_str())) << "converted whole";
}

}  // namespace
}  // namespace Brisa
