#pragma once
// The module loaded as a host loads it, with the recording factory handed
// over through SetFactoryHandle.
#include <windows.h>

#include <string>

#include "CallJournal.h"
#include "CoreModule.h"
#include "TestText.h"

class RecordingFactoryLibrary : public RecordingLibrary {
 public:
  RecordingFactoryLibrary() : RecordingLibrary(HostDirectory() + L"FakeFact.dll") {}

  // The calls recorded since the last Take, one per line.
  std::wstring Take() const { return TakeJournal("FakeFactoryJournal"); }
  void SetReleaseAnswer(BOOL answer) const {
    Function<void (*)(BOOL)>("FakeFactorySetReleaseAnswer")(answer);
  }
  void SetExportAnswersNull(BOOL answersNull) const {
    Function<void (*)(BOOL)>("FakeFactorySetExportAnswersNull")(answersNull);
  }
};
