/*
 * Converts the update component's raw progress and failure records into views with wide text, and
 * formats steps and speeds for display. A record is checked for size and kind before its fields
 * are decoded, so a refused record leaves the view untouched. The encoding of progress texts
 * depends on the UI type, which is read from the game's configuration through the factory library
 * and passed in by the caller.
 */
#include "UpdateRecordText.h"

#include <cstdio>
#include <cstring>

#include "CoreModule.h"
#include "TerminalText.h"
#include "interfaces/IBrisaComponentFactory.h"
#include "interfaces/ITXMLConfig.h"
#include "vexo/UpdateProgressRecords.h"
#include "update/config/ConfigKey.h"

namespace {

// The simplified Chinese code page, named outright so that these texts decode the same under any
// system locale.
constexpr unsigned kTipCodePage = 936;

// Copies the record out of the byte buffer, so its fields can be read whatever the buffer's
// alignment. Longer input is accepted and its tail ignored; shorter input is refused before the
// copy. On false the output record must not be used.
template <typename Record>
bool ReadWhole(const MessageRecord& bytes, const char* kind, Record* record) {
  if (bytes.size() < sizeof(Record)) return false;
  memcpy(record, bytes.data(), sizeof(Record));
  return strncmp(record->szKind, kind, sizeof(record->szKind)) == 0;
}

}  // namespace

bool ReadVersionUpdateInfo(const MessageRecord& bytes, int uiType, UpdateProgressView* view) {
  Brisa::VersionUpdateInfoRecord record;
  if (!ReadWhole(bytes, Brisa::kVersionUpdateInfoKind, &record)) return false;
  view->shownPercent = record.wShownPercent;
  view->percentText = DecodeField(record.szPercentText, sizeof(record.szPercentText), CP_ACP);
  view->step = record.wStep;
  view->totalProgress = record.wTotalProgress;
  view->totalSize = record.dwTotalSize;
  view->downloaded = record.dwDownloaded;
  view->speed = record.dwSpeed;
  // Any value other than 0 is handled like 1. The percentage above is outside this choice and is
  // read in the ANSI code page for both.
  const unsigned itemPage = uiType == 0 ? CP_UTF8 : CP_ACP;
  const unsigned textPage = uiType == 0 ? CP_UTF8 : kTipCodePage;
  view->itemName = DecodeField(record.szItemName, sizeof(record.szItemName), itemPage);
  view->secondText = DecodeField(record.szSecondText, sizeof(record.szSecondText), textPage);
  view->versionLabel = DecodeField(record.szVersionLabel, sizeof(record.szVersionLabel), textPage);
  view->versionKey = DecodeField(record.szVersionKey, sizeof(record.szVersionKey), textPage);
  view->projectText = DecodeField(record.szProjectText, sizeof(record.szProjectText), textPage);
  return true;
}

// Leaves view->file alone, since the record has no such text; UpdateSession::Finish fills it from
// the listener.
bool ReadUpdateFailInfo(const MessageRecord& bytes, UpdateFailView* view) {
  Brisa::UpdateFailInfoRecord record;
  if (!ReadWhole(bytes, Brisa::kUpdateFailInfoKind, &record)) return false;
  view->errorCode = record.dwErrorCode;
  view->tip = DecodeField(record.szTip, sizeof(record.szTip), kTipCodePage);
  view->link = DecodeField(record.szTipLink, sizeof(record.szTipLink), kTipCodePage);
  view->tipType = record.dwTipType;
  return true;
}

// Each stage that fails, from loading the library to creating the configuration service, falls
// through to the default of 1, so callers get a usable value and no error.
int ReadUiType(const std::wstring& gameDir) {
  constexpr int kDefault = 1;
  const std::wstring directory = HostDirectory();
  HMODULE library = LoadLibraryW((directory + L"BrisaFact.dll").c_str());
  if (library == nullptr) return kDefault;
  int uiType = kDefault;
  auto create = reinterpret_cast<Brisa::CreateComponentExport>(
      reinterpret_cast<void*>(GetProcAddress(library, "CreateComponent")));
  auto* factory = create != nullptr ? static_cast<Brisa::IBrisaComponentFactory*>(
                                          create(Brisa::IBrisaComponentFactory::kComponentId, 0))
                                    : nullptr;
  if (factory != nullptr) {
    auto* config = static_cast<Brisa::ITXMLConfig*>(factory->CreateComponent(Brisa::ITXMLConfig::kComponentId, nullptr));
    if (config != nullptr) {
      std::string key = Brisa::ConfigFileKeyFrom((directory + L"Brisa.ini").c_str());
      config->Open((gameDir + L"\\config").c_str(), key.c_str(), static_cast<DWORD>(key.size()));
      // The key has served its purpose once Open returns, so it is wiped before the value is read.
      SecureZeroMemory(&key[0], key.size());
      uiType = config->GetInt(L"commonconfig.cfg", L"client\\uitype", kDefault);
      // The factory comes from the loaded library, so the service has to be given back before
      // FreeLibrary.
      factory->ReleaseComponent(config);
    }
  }
  FreeLibrary(library);
  return uiType;
}

std::wstring UpdateStepName(int step) {
  switch (step) {
    case 1: return L"downloading";
    case 2: return L"installing";
    case 11: return L"repairing";
    default: return L"step " + std::to_wstring(step);
  }
}

std::wstring UpdateSpeedText(DWORD bytesPerSecond) {
  wchar_t text[32];
  if (bytesPerSecond >= 1024 * 1024)
    _snwprintf(text, 31, L"%.1f MiB/s", bytesPerSecond / (1024.0 * 1024.0));
  else
    _snwprintf(text, 31, L"%lu KiB/s", bytesPerSecond / 1024);
  // _snwprintf writes no terminator when the text fills its count.
  text[31] = L'\0';
  return text;
}
