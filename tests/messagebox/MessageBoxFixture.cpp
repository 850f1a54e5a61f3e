/*
 * Supplies the setup the dialog tests share: a temporary root folder holding copies of the shipped
 * layouts, and a message box component created before a test and released after it. The root's
 * constructor writes each layout's own name into its window caption, so a dialog's title tells
 * which file was built. CreateBox needs a loaded module, which SetUp asserts first.
 */
#include "MessageBoxFixture.h"

namespace {

const wchar_t* const kLayoutNames[] = {L"Dlg_ComSmall1", L"Dlg_ComSmall2", L"Dlg_ComBig1",   L"Dlg_ComBig2",
                                       L"Dlg_Security1", L"Dlg_Security2", L"Dlg_Security3", L"Dlg_Security4"};

void ReplaceFirst(std::string* text, const std::string& from, const std::string& to) {
  const size_t at = text->find(from);
  if (at != std::string::npos) text->replace(at, from.size(), to);
}

}  // namespace

TestLayoutRoot::TestLayoutRoot() {
  const std::wstring shipped = TestProgramDirectory() + L"ui\\";
  for (const wchar_t* name : kLayoutNames) {
    std::string layout = ReadFileBytes(shipped + L"Layout\\" + name + L".tpf");
    const std::string caption = "<Window caption=\"" + ToUtf8(name) + "\"";
    // A layout may carry either caption. The call whose text is absent changes nothing, and a
    // caption already replaced no longer matches the second call.
    ReplaceFirst(&layout, "<Window caption=\"Vexo\"", caption);
    ReplaceFirst(&layout, "<Window caption=\"Notice\"", caption);
    m_folder.Write(std::wstring(L"ui\\Layout\\") + name + L".tpf", layout);
  }
  m_folder.Write(L"ui\\Layout\\dirbtn_type1.xml",
                 "<Images><Group name=\"Iconbox\">"
                 "<Image name=\"question\" file=\"..\\Icons\\question.ico\"/>"
                 "</Group></Images>");
  m_folder.Write(L"ui\\Icons\\question.ico", ReadFileBytes(shipped + L"Icons\\question.ico"));
}

void TestLayoutRoot::WriteLayout(const std::wstring& fileName, const std::string& content) const {
  m_folder.Write(L"ui\\Layout\\" + fileName, content);
}

std::string LogText() { return ThisProcessLogText(); }

void MessageBoxTest::SetUp() {
  RemoveStaleProcessLog();
  ASSERT_TRUE(m_module.loaded()) << "VexoCore.dll: error " << m_module.error();
  if (m_createInSetUp) CreateBox();
}

void MessageBoxTest::CreateBox() {
  m_box = m_module.CreateAs<Brisa::IVexoMessageBox>(Brisa::IVexoMessageBox::kComponentId);
  ASSERT_NE(nullptr, m_box);
}

void MessageBoxTest::TearDown() {
  // Runs even when SetUp failed, so the box may still be null here.
  if (m_box != nullptr) m_box->Release(FALSE);
  m_box = nullptr;
}
