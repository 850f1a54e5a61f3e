#pragma once
// The update component as a launcher holds it: VexoCore.dll loaded with
// LoadLibraryW, component 1374 given recording host objects and a game folder
// whose config folder holds commonconfig.cfg and updateconfig.cfg written by
// cfgtool; messages pumped on the test's thread.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ConfigTestSupport.h"
#include "CoreModule.h"
#include "RepairHostObjects.h"
#include "vexo/IUpdate.h"
#include "vexo/MessageRecords.h"

class UpdateFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes commonconfig.cfg with these elements inside <CommonConfig> and
  // updateconfig.cfg with these inside <UpdateConfig>; then creates the
  // component for the game folder.
  void Start(const std::string& commonElements, const std::string& updateElements = std::string());

  int ExecuteAnswer(DWORD command, DWORD parameter);
  // Pumps this thread's messages until done() or timeoutMs; a WM_QUIT seen on
  // the way is remembered (quitCode), as a launcher's loop would end on it.
  bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);
  // Pumps what is queued now; true when a WM_QUIT was among it.
  bool PumpQueued();

  TempDirectory temp;
  std::wstring game;
  RecordingReport report;
  RecordingLaunchSettings settings;
  RecordingModuleHost host;
  RecordingChannel channel;
  RecordingListener listener;
  CoreModule module;
  Brisa::IUpdate* update = nullptr;
  bool quitSeen = false;
  WPARAM quitCode = 0;
};
