#pragma once
// The update component's progress and failure records as the host reads
// them. Their texts are in the encoding "client\uitype" of commonconfig.cfg
// chooses: 0 UTF-8; 1 (the default) the item name and the percentage in the
// ANSI code page, the other texts and every failure tip in code page 936.
#include <windows.h>

#include <string>

#include "HostMessageChannel.h"

struct UpdateProgressView {
  int shownPercent = 0;
  std::wstring percentText;  // the displayed percentage as the component wrote it ("42.57")
  int step = 0;              // 1 download, 2 install, ...
  int totalProgress = 0;
  std::wstring itemName, secondText, versionLabel, versionKey, projectText;
  DWORD totalSize = 0, downloaded = 0, speed = 0;
};

struct UpdateFailView {
  DWORD errorCode = 0;
  std::wstring file;  // the failure's file text, from the update listener
  std::wstring tip, link;
  DWORD tipType = 0;
};

// False when the record is not a whole "VERSIONUPDATEINFO" / "UPDATEFAILINFO" record.
bool ReadVersionUpdateInfo(const MessageRecord& record, int uiType, UpdateProgressView* view);
bool ReadUpdateFailInfo(const MessageRecord& record, UpdateFailView* view);

// client\uitype of <gameDir>\config\commonconfig.cfg, read through the
// factory's XML configuration service with the deployment's key; 1 when the
// file or the value is missing.
int ReadUiType(const std::wstring& gameDir);

// "downloading", "installing", "step 5", ... for a progress step.
std::wstring UpdateStepName(int step);

// A progress record's speed: "1.2 MiB/s", "640 KiB/s".
std::wstring UpdateSpeedText(DWORD bytesPerSecond);
