// The update component's primary vtable as a host calls it: IUpdate's slots,
// then Uninitialize (43), GetDllRegistryPath (44) and the class's own
// FireEmptyEvent (45), ReportUpdateVersions (46), OnTaskRecordReady (47).
#include <gtest/gtest.h>

#include <cstring>

#include "update/Update.h"

namespace Brisa {
namespace {

// The Itanium ABI stores a virtual member-function pointer as 1 + its byte
// offset in the vtable of the class it is taken from.
template <typename F>
size_t SlotOf(F function) {
  size_t raw[2];
  static_assert(sizeof(F) == sizeof(raw), "Itanium member-function pointer");
  memcpy(raw, &function, sizeof(raw));
  return (raw[0] - 1) / sizeof(void*);
}

TEST(UpdateComponentSlots, OwnOperationsFollowTheComponentBase) {
  EXPECT_EQ(42u, SlotOf(&CUpdate::SetExternalContinue));
  EXPECT_EQ(43u, SlotOf(&CUpdate::Uninitialize));
  EXPECT_EQ(44u, SlotOf(&CUpdate::GetDllRegistryPath));
  EXPECT_EQ(45u, SlotOf(&CUpdate::FireEmptyEvent));
  EXPECT_EQ(46u, SlotOf(&CUpdate::ReportUpdateVersions));
  EXPECT_EQ(47u, SlotOf(&CUpdate::OnTaskRecordReady));
}

}  // namespace
}  // namespace Brisa
