#pragma once
// The message box as a host reaches it: VexoCore.dll loaded with LoadLibraryW,
// component 1378 created through its export, the dialogs built by the
// stand-in user-interface library of BrisaFact.dll.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "CoreModule.h"
#include "TestFiles.h"
#include "vexo/IVexoMessageBox.h"

// A root folder with every layout the message box names, each a copy of the
// shipped one whose window caption is its own file name (so a test sees which
// layout was built), and an image catalog that knows one icon: "question".
class TestLayoutRoot {
 public:
  TestLayoutRoot();
  const std::wstring& path() const { return m_folder.path(); }
  // Replaces one layout file of the root.
  void WriteLayout(const std::wstring& fileName, const std::string& content) const;

 private:
  TempDirectory m_folder;
};

// This test program's log file as the stand-in log component writes it.
std::string LogText();

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Creates the component (SetUp does unless the fixture asks otherwise).
  void CreateBox();

  CoreModule m_module;
  Brisa::IVexoMessageBox* m_box = nullptr;
  bool m_createInSetUp = true;
};
