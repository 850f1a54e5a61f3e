// The boundary interfaces of the update component: every header compiles on
// its own, and the records keep the sizes the host and the updater rely on
// (offsets are checked where each record is declared).
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "interfaces/ICommonVersionUpdater.h"
#include "interfaces/IFreshUiProxy.h"
#include "vexo/ILaunchSettings.h"
#include "vexo/IModuleHost.h"
#include "interfaces/IPimLoginStorage.h"
#include "interfaces/IUpdateComponent.h"
#include "vexo/IReportRecord.h"
#include "vexo/IUpdate.h"
#include "interfaces/IUpdateConfigData.h"
#include "vexo/IUpdateListener.h"
#include "vexo/UpdateRecords.h"

namespace Brisa {
namespace {

// The vtable slot of a virtual operation: the Itanium ABI that mingw uses
// stores a virtual member-function pointer as 1 + its byte offset in the
// vtable.
template <typename F>
size_t SlotOf(F function) {
  static_assert(sizeof(F) == 2 * sizeof(void*), "Itanium member-function pointer");
  size_t raw[2];
  memcpy(raw, &function, sizeof(raw));
  return (raw[0] - 1) / sizeof(void*);
}

TEST(UpdateInterfaceSlots, LastSlotsSitWhereTheCallersExpectThem) {
  EXPECT_EQ(18u, SlotOf(&IHostServiceRecords::GetServiceRecords));
  EXPECT_EQ(10u, SlotOf(&IModuleHost::QueryService));
  EXPECT_EQ(12u, SlotOf(&IModuleHost::GetSessionInfo));
  EXPECT_EQ(22u, SlotOf(&IModuleHost::GetConnectionSettings));
  EXPECT_EQ(33u, SlotOf(&IModuleHost::PreparePhase));
  EXPECT_EQ(35u, SlotOf(&IModuleHost::GetReportRecord));
  EXPECT_EQ(37u, SlotOf(&IModuleHost::GetLaunchSettings));
  EXPECT_EQ(39u, SlotOf(&IModuleHost::NotifyPhase));
  EXPECT_EQ(1u, SlotOf(&IReportRecord::SetAnsiString));
  EXPECT_EQ(6u, SlotOf(&IReportRecord::GetNumber));
  EXPECT_EQ(12u, SlotOf(&IReportRecord::NextEntry));
  EXPECT_EQ(16u, SlotOf(&IReportRecord::GetVersionIp));
  EXPECT_EQ(12u, SlotOf(&ILaunchSettings::NeedAskBackup));
  EXPECT_EQ(15u, SlotOf(&ILaunchSettings::GetRepairFlag));
  EXPECT_EQ(16u, SlotOf(&ILaunchSettings::GetCheckListURL));
  EXPECT_EQ(17u, SlotOf(&ILaunchSettings::GetCheckListHash));
  EXPECT_EQ(18u, SlotOf(&ILaunchSettings::GetCheckExeURL));
  EXPECT_EQ(19u, SlotOf(&ILaunchSettings::GetCheckExeHash));
  EXPECT_EQ(6u, SlotOf(&IUpdateListener::OnProgress));
  EXPECT_EQ(16u, SlotOf(&IUpdateListener::OnNeedCopyTempFilesToDest));
  EXPECT_EQ(5u, SlotOf(&IVersionUpdaterEvent::OnVersionUpdateInfo));
  EXPECT_EQ(23u, SlotOf(&IVersionUpdaterEvent::OnNeedCopyTempFilesToDest));
  EXPECT_EQ(8u, SlotOf(&ICommonVersionUpdater::UpdateVersion));
  EXPECT_EQ(25u, SlotOf(&ICommonVersionUpdater::Command25));
  EXPECT_EQ(34u, SlotOf(&ICommonVersionUpdater::SetExternalContinue));
  EXPECT_EQ(17u, SlotOf(&IPimLoginStorage::ReadLoginRecord));
  EXPECT_EQ(11u, SlotOf(&IFreshUiProxy::Command11));
  EXPECT_EQ(7u, SlotOf(&IUpdateConfigData::GetTable));
  EXPECT_EQ(9u, SlotOf(&IUpdateConfigTable::GetTextAt));
  EXPECT_EQ(10u, SlotOf(&IUpdateConfigTable::Release));
  EXPECT_EQ(12u, SlotOf(&IUpdateConfigTable::GetCount));
  EXPECT_EQ(19u, SlotOf(&IUpdate::MergeVersionList));
  EXPECT_EQ(42u, SlotOf(&IUpdate::SetExternalContinue));
  EXPECT_EQ(43u, SlotOf(&IUpdateComponent::Uninitialize));
  EXPECT_EQ(45u, SlotOf(&IUpdateComponent::FireEmptyEvent));
  EXPECT_EQ(47u, SlotOf(&IUpdateComponent::OnTaskRecordReady));
}

// The callee pops what its declaration takes: the launch settings' text
// operations take the field alone, as every host declares them.
using FieldFill = BOOL (ILaunchSettings::*)(wchar_t*);
static_assert(std::is_same<decltype(&ILaunchSettings::GetCheckListURL), FieldFill>::value, "one argument");
static_assert(std::is_same<decltype(&ILaunchSettings::GetCheckListHash), FieldFill>::value, "one argument");
static_assert(std::is_same<decltype(&ILaunchSettings::GetCheckExeURL), FieldFill>::value, "one argument");
static_assert(std::is_same<decltype(&ILaunchSettings::GetCheckExeHash), FieldFill>::value, "one argument");

}  // namespace
}  // namespace Brisa
