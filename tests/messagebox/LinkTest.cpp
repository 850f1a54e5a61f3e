// A link in the message text, clicked in the dialog, opens in the "browser":
// test_browser.exe registered in the test prefix (TestBrowser.h), once as the
// shell's handler of http addresses, once (for https, whose shell handler is
// broken) as the program of ".htm" pages that the fallback finds. The browser
// writes the arguments it was given to a file of the test.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogDriver.h"
#include "MessageBoxFixture.h"
#include "TestBrowser.h"
#include "util/ProcessHelp.h"

namespace {

class LinkTest : public MessageBoxTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RegisterTestBrowser());
    m_log = m_folder.Child(L"browser.log");
    SetEnvironmentVariableW(L"VEXO_TEST_BROWSER_LOG", m_log.c_str());
    MessageBoxTest::SetUp();
  }

  // Shows a standard box, clicks link `index` of its text, then OK.
  void ClickLinkIn(const std::wstring& text, int index = 0) {
    bool clicked = false;
    // The link click is posted before the OK click, so the dialog handles it while the box is
    // still open.
    DialogUser user([&](const Dialog& dialog) {
      clicked = dialog.ClickLink(index);
      dialog.Click(L"Button_Ok");
    });
    EXPECT_EQ(IDOK, m_box->DoModal(nullptr, text.c_str(), L"Links", MB_OK, FALSE));
    EXPECT_TRUE(clicked) << "the text shows link " << index;
  }

  // The browser's arguments, once it has written them (at most timeoutMs).
  std::vector<std::string> BrowserArguments(DWORD timeoutMs = 20000) {
    const DWORD start = GetTickCount();
    std::string text;
    while (GetTickCount() - start < timeoutMs) {
      text = ReadFileBytes(m_log);
      // The end line is written last, so a log that is only half written is read again.
      if (text.find("--end--\n") != std::string::npos) break;
      Sleep(50);
    }
    std::vector<std::string> arguments;
    size_t at = 0;
    // Takes one argument from each line: "a\nb\n--end--\n" gives a and b. Without the end line the
    // result is a text that no test expects, which then shows in the failure message.
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = text.substr(at, end - at);
      if (line == "--end--") return arguments;
      arguments.push_back(line);
    }
    return {"<the browser was not started>"};
  }

  // The order matters: once Release has returned, no link thread can start another browser, and
  // once the running browsers have ended, the log is final. The box is gone afterwards, so this
  // comes after the last click of a test.
  void ExpectNoBrowser() {
    m_box->Release(FALSE);  // waits for the link thread to end
    m_box = nullptr;
    // A browser that the thread started is a process by now: once every
    // test browser has ended, all that any of them wrote is in the log.
    const std::wstring browser = TestProgramDirectory() + L"test_browser.exe";
    // The search goes by program path, so it also waits for browsers that parallel tests have
    // started.
    while (HANDLE running = Brisa::detail::FindProcessByPath(browser.c_str())) {
      const DWORD waited = WaitForSingleObject(running, 20000);
      CloseHandle(running);
      ASSERT_EQ(waited, WAIT_OBJECT_0) << "a test browser does not end";
    }
    EXPECT_EQ("", ReadFileBytes(m_log));
  }

  TempDirectory m_folder;
  std::wstring m_log;
};

using Args = std::vector<std::string>;

TEST_F(LinkTest, AWebLinkOpensThroughTheShell) {
  ClickLinkIn(L"<font>Read <a href=\"http://127.0.0.1:9/help?topic=update&x=1\">the help</a>.</font>");
  EXPECT_EQ((Args{"http://127.0.0.1:9/help?topic=update&x=1"}), BrowserArguments());
}

TEST_F(LinkTest, WhenTheShellCannotTheHtmBrowserOpensIt) {
  ClickLinkIn(L"See <a href=\"https://127.0.0.1:9/secure\">this page</a>");
  EXPECT_EQ((Args{"--via-htm", "https://127.0.0.1:9/secure"}), BrowserArguments());
}

TEST_F(LinkTest, ATargetCannotAddArgumentsThroughTheShell) {
  ClickLinkIn(L"<a href=\"http://127.0.0.1:9/a b\\ --new-window c\">x</a>");
  // The space becomes %20 and the backslash %5C, so the whole target stays one argument and
  // --new-window is no option of its own.
  EXPECT_EQ((Args{"http://127.0.0.1:9/a%20b%5C%20--new-window%20c"}), BrowserArguments());
}

TEST_F(LinkTest, ATargetCannotLeaveTheQuotesOfTheBrowserCommand) {
  ClickLinkIn(L"<a href=\"https://127.0.0.1:9/a\tb --x\\\">x</a>");
  // Left as it is, the backslash at the end would escape the closing quote of the command line. It
  // arrives as %5C, and the tab as %09.
  EXPECT_EQ((Args{"--via-htm", "https://127.0.0.1:9/a%09b%20--x%5C"}), BrowserArguments());
}

TEST_F(LinkTest, OnlyWebAddressesAreOpened) {
  // The targets include a file address, a bare path, and httpx, which shares its first letters
  // with http. One check after the loop covers them all.
  for (const wchar_t* target : {L"file:///C:/windows/notepad.exe", L"C:\\windows\\system32\\cmd.exe",
                                L"mailto:someone@example.com", L"httpx://127.0.0.1/", L"\"http://127.0.0.1/\""})
    ClickLinkIn(std::wstring(L"<a href=\"") + target + L"\">open</a>");
  ExpectNoBrowser();
  EXPECT_NE(std::string::npos, LogText().find("not a web address, not opened: file:///C:/windows/notepad.exe"));
}

TEST_F(LinkTest, EveryLinkOfATextOpensItsFirstTarget) {
  // Index 1 clicks the second link, yet the first address opens: the box keeps one target for the
  // whole text.
  ClickLinkIn(L"<a href=\"http://127.0.0.1:9/first\">one</a> and <a href=\"http://127.0.0.1:9/second\">two</a>", 1);
  EXPECT_EQ((Args{"http://127.0.0.1:9/first"}), BrowserArguments());
}

TEST_F(LinkTest, AnUnfinishedAnchorKeepsThePreviousTarget) {
  {
    // This box is only shown, to leave its target behind. The inner block ends its DialogUser
    // before the next one starts.
    DialogUser user([](const Dialog& dialog) { dialog.Click(L"Button_Ok"); });
    m_box->DoModal(nullptr, L"<a href=\"http://127.0.0.1:9/kept\">kept</a>", L"", MB_OK, FALSE);
  }
  // The address has no closing quote, so no new target is taken from this text and the click opens
  // the one kept from the box before.
  ClickLinkIn(L"<a href=\"http://127.0.0.1:9/unfinished>open</a>");
  EXPECT_EQ((Args{"http://127.0.0.1:9/kept"}), BrowserArguments());
}

TEST_F(LinkTest, AnExtendedBoxOpensTheLinkOfItsOwnText) {
  {
    DialogUser user([](const Dialog& dialog) { dialog.Click(L"Button_Ok"); });
    // Leaves an older target in the same box object, so the test would notice if DoModal_Ex did
    // not replace it.
    m_box->DoModal(nullptr, L"<a href=\"http://127.0.0.1:9/older\">older</a>", L"", MB_OK, FALSE);
  }
  bool clicked = false;
  DialogUser user([&](const Dialog& dialog) {
    clicked = dialog.ClickLink(0);
    dialog.Click(L"Button_1");
  });
  EXPECT_EQ(1, m_box->DoModal_Ex(nullptr, L"Why? <a href=\"http://127.0.0.1:9/own\">Read</a>", L"", L"OK", L"", L"",
                                 L"", 1, FALSE));
  EXPECT_TRUE(clicked);
  EXPECT_EQ((Args{"http://127.0.0.1:9/own"}), BrowserArguments());
}

TEST_F(LinkTest, ATargetOf1024CharactersIsNotOpened) {
  {
    DialogUser user([](const Dialog& dialog) { dialog.Click(L"Button_Ok"); });
    m_box->DoModal(nullptr, L"<a href=\"http://127.0.0.1:9/older\">older</a>", L"", MB_OK, FALSE);
  }
  // The part before the letters has 19 characters, so the target has exactly 1024. The older link
  // shown first proves that a refused target does not fall back to the previous one.
  const std::wstring target = L"http://127.0.0.1:9/" + std::wstring(1024 - 19, L'a');
  ClickLinkIn(L"<a href=\"" + target + L"\">long</a>");
  ExpectNoBrowser();
  EXPECT_NE(std::string::npos, LogText().find("the link target does not fit 1024 characters"));
}

TEST_F(LinkTest, AddressesUpTo512CharactersAreOpened) {
  // 19 + 493 = 512 characters, the longest address that is still opened.
  const std::string target = "http://127.0.0.1:9/" + std::string(512 - 19, 'b');
  ClickLinkIn(L"<a href=\"" + std::wstring(target.begin(), target.end()) + L"\">long</a>");
  EXPECT_EQ((Args{target}), BrowserArguments());
}

// The limit counts the encoded address: 19 + 491 + 1 = 511 characters as written, but the space at
// the end grows to %20, which adds two.
TEST_F(LinkTest, LongerAddressesAreRefused) {
  // 511 characters that the encoding makes 513.
  ClickLinkIn(L"<a href=\"http://127.0.0.1:9/" + std::wstring(491, L'c') + L" \">long</a>");
  ExpectNoBrowser();
  EXPECT_NE(std::string::npos, LogText().find("the address is longer than 512 characters, not opened"));
}

TEST_F(LinkTest, ReleasingTheBoxRightAfterTheClickIsSafe) {
  bool clicked = false;
  {
    DialogUser user([&](const Dialog& dialog) {
      clicked = dialog.ClickLink(0);
      dialog.Click(L"Button_Ok");
    });
    // An https link needs both the failed shell attempt and the .htm program, so the link thread
    // may still be at work when the box is released.
    m_box->DoModal(nullptr, L"<a href=\"https://127.0.0.1:9/late\">late</a>", L"", MB_OK, FALSE);
  }
  // Release waits for that thread, so the link opens although the box is gone.
  m_box->Release(FALSE);
  m_box = nullptr;
  EXPECT_TRUE(clicked);
  EXPECT_EQ((Args{"--via-htm", "https://127.0.0.1:9/late"}), BrowserArguments());
}

}  // namespace
