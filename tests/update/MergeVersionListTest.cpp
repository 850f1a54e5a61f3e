// MergeVersionList on the component class: entries of a new id are kept
// whole, entries of a known id add only the items not yet kept.
#include <gtest/gtest.h>

#include <vector>

#include "update/Update.h"

namespace Brisa {
namespace {

// The four keys decide whether two items count as the same; the payload byte is no key, so it
// shows which of two equal items was kept.
VersionItem Item(DWORD key48, DWORD key52, WORD key56, DWORD key60, BYTE payload) {
  VersionItem item = {};
  item.dwKey48 = key48;
  item.dwKey52 = key52;
  item.wKey56 = key56;
  item.dwKey60 = key60;
  item.reserved0[0] = payload;
  return item;
}

// The entry only points into items, so that vector must outlive it. dwValue is derived from the
// id, 101 for id 1, which lets a test see that it was carried over.
VersionEntry Entry(DWORD id, const std::vector<VersionItem>& items) {
  VersionEntry entry = {};
  entry.dwValue = 100 + id;
  entry.dwId = id;
  entry.items.pFirst = items.data();
  entry.items.pLast = items.data() + items.size();
  entry.items.pEndOfStorage = entry.items.pLast;
  entry.dwValue24 = 24;
  entry.dwValue28 = 28;
  return entry;
}

// Borrows the entries in the same way: the vector must stay alive and unchanged while the list is
// in use.
VersionEntryList List(const std::vector<VersionEntry>& entries) {
  return {entries.data(), entries.data() + entries.size(), entries.data() + entries.size()};
}

class MergeVersionListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_update = static_cast<CUpdate*>(static_cast<IUpdateComponent*>(CUpdate::Create()));
    ASSERT_NE(nullptr, m_update);
  }
  void TearDown() override {
    // SetUp may have stopped at its assertion, and TearDown still runs then.
    if (m_update != nullptr) m_update->Release(FALSE);
  }
  CUpdate* m_update = nullptr;
};

TEST_F(MergeVersionListTest, ANewIdIsKeptWholeAKnownIdGainsOnlyNewItems) {
  const std::vector<VersionItem> first = {Item(1, 2, 3, 4, 0xA1), Item(5, 6, 7, 8, 0xA2)};
  const std::vector<VersionEntry> entries = {Entry(1, first), Entry(2, {})};
  const VersionEntryList list = List(entries);
  m_update->MergeVersionList(&list);

  // Item 1 again (other payload, same keys), and one that differs only in its 16-bit key.
  const std::vector<VersionItem> again = {Item(1, 2, 3, 4, 0xB1), Item(1, 2, 9, 4, 0xB2)};
  const std::vector<VersionEntry> more = {Entry(1, again), Entry(3, again)};
  const VersionEntryList moreList = List(more);
  // Entry 1 is known by now and is merged item by item, while entry 3 is new and takes the same
  // two items whole.
  m_update->MergeVersionList(&moreList);

  const auto& kept = m_update->MergedVersionLists();
  ASSERT_EQ(3u, kept.size());
  EXPECT_EQ(1u, kept[0].dwId);
  EXPECT_EQ(101u, kept[0].dwValue);
  // Two items from the first list plus 0xB2, whose 16-bit key is 9 instead of 3; 0xB1 has the keys
  // of 0xA1 and is dropped.
  ASSERT_EQ(3u, kept[0].items.size());
  EXPECT_EQ(0xA1, kept[0].items[0].reserved0[0]) << "the first item is kept as it was";
  EXPECT_EQ(0xB2, kept[0].items[2].reserved0[0]);
  EXPECT_EQ(2u, kept[1].dwId);
  EXPECT_TRUE(kept[1].items.empty());
  EXPECT_EQ(3u, kept[2].dwId);
  EXPECT_EQ(2u, kept[2].items.size());
  EXPECT_EQ(24u, kept[2].dwValue24);
  EXPECT_EQ(28u, kept[2].dwValue28);
}

TEST_F(MergeVersionListTest, NullAndEmptyListsChangeNothing) {
  m_update->MergeVersionList(nullptr);
  // Zeroed, so the first and last pointers are both null and the range is empty.
  const VersionEntryList empty = {};
  m_update->MergeVersionList(&empty);
  EXPECT_TRUE(m_update->MergedVersionLists().empty());
}

}  // namespace
}  // namespace Brisa
