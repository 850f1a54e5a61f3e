// The parameter bag as outside components use it: through IVariableParam.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/VariableParam.h"

namespace Brisa {
namespace {

// Lets unique_ptr end a bag through Release, the way a component is given up, instead of deleting
// it through the interface. The tests therefore clean up even when an ASSERT returns early.
struct ReleaseBag {
  void operator()(IVariableParam* bag) const { bag->Release(FALSE); }
};
using Bag = std::unique_ptr<IVariableParam, ReleaseBag>;

// Hands the bag out as the interface, so the tests' calls go through the virtual methods as an
// outside component's would.
Bag NewBag() { return Bag(new CVariableParam2()); }

TEST(VariableParam, IdentifiesItselfAsAPlainObject) {
  Bag bag = NewBag();
  EXPECT_EQ(282u, bag->GetComponentID());
  EXPECT_EQ(1, bag->Reserved1());
  // The request is accepted but has no effect: the bag still reports that it is not freed
  // automatically.
  bag->SetAutoFree(TRUE);
  EXPECT_FALSE(bag->IsAutoFree());
}

// The second argument of the getters decides whether the entry survives the read. A plain read
// leaves 7 in place, a removing read still answers 7, and the next read finds nothing and answers
// 0.
TEST(VariableParam, GetWithRemoveFlagTakesTheValueOut) {
  Bag bag = NewBag();
  bag->SetInt(5, 7);
  EXPECT_EQ(7, bag->GetInt(5, FALSE));
  EXPECT_TRUE(bag->HasInt(5));
  EXPECT_EQ(7, bag->GetInt(5, TRUE));
  EXPECT_FALSE(bag->HasInt(5));
  EXPECT_EQ(0, bag->GetInt(5, FALSE));
}

TEST(VariableParam, TablesAreIndependentPerKey) {
  Bag bag = NewBag();
  bag->SetInt(5, 7);
  EXPECT_TRUE(bag->SetString(5, L"x"));
  bag->SetHandle(5, 0xDEADBEEF);
  bag->SetBool(5, 2);  // stored as given, not normalised
  bag->SetFloat(5, 1.5f);
  // Key 5 is in use in five tables at once. Removing the int must leave the other four entries
  // alone, and flags were not set for it at all.
  bag->RemoveInt(5);
  EXPECT_FALSE(bag->HasInt(5));
  EXPECT_STREQ(L"x", bag->GetStringPtr(5));
  EXPECT_EQ(0xDEADBEEFu, bag->GetHandle(5, FALSE));
  EXPECT_EQ(2, bag->GetBool(5, FALSE));
  EXPECT_FLOAT_EQ(1.5f, bag->GetFloat(5, FALSE));
  EXPECT_FALSE(bag->HasFlags(5));
}

TEST(VariableParam, AbsentKeysReadAsZeroAndEmpty) {
  Bag bag = NewBag();
  // Asking for removal of a key that is absent is harmless and answers zero like a plain read.
  EXPECT_EQ(0u, bag->GetHandle(1, TRUE));
  EXPECT_EQ(0, bag->GetBool(1, TRUE));
  EXPECT_EQ(0.0f, bag->GetFloat(1, TRUE));
  EXPECT_EQ(0u, bag->GetFlags(1, TRUE));
  EXPECT_EQ(0u, bag->GetStringLength(1));
  // An absent string gives a null pointer, not an empty text, so callers must check before they
  // use it.
  EXPECT_EQ(nullptr, bag->GetStringPtr(1));
  // For an absent key the buffer is emptied. That differs from a stored text that does not fit,
  // which leaves the buffer untouched.
  wchar_t text[4] = L"old";
  bag->GetString(1, text, 4, FALSE);
  EXPECT_STREQ(L"", text);
  EXPECT_FALSE(bag->HasHandle(1) || bag->HasString(1) || bag->HasInt(1) || bag->HasBool(1) || bag->HasFloat(1));
}

TEST(VariableParam, NullTextIsNotStored) {
  Bag bag = NewBag();
  EXPECT_FALSE(bag->SetString(3, nullptr));
  EXPECT_FALSE(bag->AddString(3, nullptr));
  EXPECT_FALSE(bag->HasString(3));
  // Empty text is a real value, unlike null. HasString is what tells it from an absent key, since
  // both have length 0.
  EXPECT_TRUE(bag->AddString(3, L""));
  EXPECT_TRUE(bag->HasString(3));
}

TEST(VariableParam, GetStringCopiesOnlyWhatFitsAndRemovesOnlyThen) {
  Bag bag = NewBag();
  bag->SetString(1, L"abcd");
  EXPECT_EQ(4u, bag->GetStringLength(1));

  wchar_t small[4] = L"zzz";
  bag->GetString(1, small, 4, TRUE);  // capacity equal to the length: nothing
  EXPECT_STREQ(L"zzz", small);
  EXPECT_TRUE(bag->HasString(1));

  // With nowhere to copy to, the removal flag is ignored, so the text is not lost.
  bag->GetString(1, nullptr, 100, TRUE);
  EXPECT_TRUE(bag->HasString(1));

  // Four characters and the terminator need exactly 5, the smallest capacity that copies and
  // therefore also removes.
  wchar_t fits[5] = {};
  bag->GetString(1, fits, 5, TRUE);
  EXPECT_STREQ(L"abcd", fits);
  EXPECT_FALSE(bag->HasString(1));
}

TEST(VariableParam, StringPointerFollowsTheEntry) {
  Bag bag = NewBag();
  wchar_t source[] = L"first";
  bag->SetString(2, source);
  source[0] = L'X';  // the bag keeps its own copy
  EXPECT_STREQ(L"first", bag->GetStringPtr(2));
  // The pointer is fetched again after the store; one taken earlier should not be relied on once
  // the entry changes.
  bag->SetString(2, L"second");
  EXPECT_STREQ(L"second", bag->GetStringPtr(2));
}

TEST(VariableParam, FlagsOrAndOrFirstStore) {
  Bag bag = NewBag();
  bag->SetFlags(9, 0x0F, 0);  // no flags yet: stored whatever the mode
  EXPECT_EQ(0x0Fu, bag->GetFlags(9, FALSE));
  // Mode 0 replaces: 0x03 over 0x0F gives 0x03, where combining would have kept 0x0F.
  bag->SetFlags(9, 0x03, 0);
  EXPECT_EQ(0x03u, bag->GetFlags(9, FALSE));
  // Mode 1 combines: 0x03 with 0x10 added gives 0x13.
  bag->SetFlags(9, 0x10, 1);
  EXPECT_EQ(0x13u, bag->GetFlags(9, FALSE));
  EXPECT_EQ(0x13u, bag->GetFlags(9, TRUE));
  EXPECT_FALSE(bag->HasFlags(9));

  // RemoveFlags drops one key, while ClearFlags empties the whole table.
  bag->SetFlags(4, 1, 1);
  bag->SetFlags(6, 1, 1);
  bag->RemoveFlags(4);
  EXPECT_FALSE(bag->HasFlags(4));
  EXPECT_TRUE(bag->HasFlags(6));
  bag->ClearFlags();
  EXPECT_FALSE(bag->HasFlags(6));
}

TEST(VariableParam, ClearEmptiesEveryTable) {
  Bag bag = NewBag();
  for (DWORD key = 0; key < 4; ++key) {
    bag->SetHandle(key, 1);
    bag->SetString(key, L"s");
    bag->SetInt(key, 1);
    bag->SetBool(key, 1);
    bag->SetFloat(key, 1);
    bag->SetFlags(key, 1, 1);
  }
  bag->Clear();
  for (DWORD key = 0; key < 4; ++key) {
    EXPECT_FALSE(bag->HasHandle(key) || bag->HasString(key) || bag->HasInt(key) || bag->HasBool(key) ||
                 bag->HasFloat(key) || bag->HasFlags(key));
  }
  // Left unset on purpose of the check: FirstInt must answer false, and neither variable is read
  // afterwards.
  DWORD k;
  int v;
  EXPECT_FALSE(bag->FirstInt(&k, &v));
}

TEST(VariableParam, EnumerationRunsInKeyOrder) {
  Bag bag = NewBag();
  // Stored as 3, 1, 2 so that walking in order of insertion would be noticed. Values are ten times
  // their key, which ties the two outputs together in the loop.
  bag->SetInt(3, 30);
  bag->SetInt(1, 10);
  bag->SetInt(2, 20);
  std::vector<DWORD> keys;
  DWORD key = 0;
  int value = 0;
  for (BOOL more = bag->FirstInt(&key, &value); more; more = bag->NextInt(&key, &value)) {
    keys.push_back(key);
    EXPECT_EQ(static_cast<int>(key) * 10, value);
  }
  EXPECT_EQ((std::vector<DWORD>{1, 2, 3}), keys);
  // Asking again past the end keeps answering false and does not start over.
  EXPECT_FALSE(bag->NextInt(&key, &value));
}

TEST(VariableParam, EnumerationOfAnEmptyOrMissingTableAnswersZero) {
  Bag bag = NewBag();
  DWORD key;
  DWORD handle;
  BYTE flag;
  float number;
  EXPECT_FALSE(bag->FirstHandle(&key, &handle));
  EXPECT_FALSE(bag->NextHandle(&key, &handle));
  EXPECT_FALSE(bag->FirstBool(&key, &flag));
  EXPECT_FALSE(bag->FirstFloat(&key, &number));
  bag->SetBool(1, 1);
  bag->RemoveBool(1);  // the table exists but is empty
  EXPECT_FALSE(bag->FirstBool(&key, &flag));
  bag->SetHandle(1, 5);
  // An entry exists by now, so it is the missing output pointer that makes these calls fail.
  EXPECT_FALSE(bag->FirstHandle(nullptr, &handle));
  EXPECT_FALSE(bag->FirstHandle(&key, nullptr));
}

TEST(VariableParam, StringEnumerationStopsAtATooSmallBuffer) {
  Bag bag = NewBag();
  // With room for 4, "ab" and "c" fit but "abcdef" needs 7. The refused step does not advance, so
  // the caller can retry with a larger buffer and lose no entry.
  bag->SetString(1, L"ab");
  bag->SetString(2, L"abcdef");
  bag->SetString(3, L"c");
  DWORD key = 0;
  wchar_t text[4] = {};
  ASSERT_TRUE(bag->FirstString(&key, text, 4));
  EXPECT_EQ(1u, key);
  EXPECT_STREQ(L"ab", text);
  EXPECT_FALSE(bag->NextString(&key, text, 4));  // does not fit: the position stays
  wchar_t wide[16] = {};
  ASSERT_TRUE(bag->NextString(&key, wide, 16));
  EXPECT_EQ(2u, key);
  EXPECT_STREQ(L"abcdef", wide);
  ASSERT_TRUE(bag->NextString(&key, text, 4));
  EXPECT_EQ(3u, key);
  EXPECT_FALSE(bag->NextString(&key, wide, 16));
}

// The position is a plain index kept once per bag, not per table. FirstInt leaves it at 1, so
// NextFloat skips key 7, returns key 8 and moves it to 2, and the int under key 2 is never
// delivered. Finish one walk before starting another.
TEST(VariableParam, OnePositionIsSharedByAllTables) {
  Bag bag = NewBag();
  bag->SetInt(1, 1);
  bag->SetInt(2, 2);
  bag->SetFloat(7, 7.0f);
  bag->SetFloat(8, 8.0f);
  DWORD key;
  int value;
  float number;
  ASSERT_TRUE(bag->FirstInt(&key, &value));      // position 1
  ASSERT_TRUE(bag->NextFloat(&key, &number));    // the float walk starts at 1
  EXPECT_EQ(8u, key);
  EXPECT_FALSE(bag->NextInt(&key, &value));      // position 2 is past the ints
}

TEST(VariableParam, CopyToWithClearFirstLeavesExactlyTheseValues) {
  Bag source = NewBag();
  source->SetHandle(1, 11);
  source->SetBool(2, 1);
  source->SetFloat(3, 3.5f);
  source->SetInt(4, 44);
  source->SetString(5, L"five");
  source->SetFlags(6, 0x01, 1);

  Bag target = NewBag();
  target->SetInt(99, 9);
  target->SetString(98, L"gone");
  // Shares key 6 with the source on purpose: had the target not been cleared first, the result
  // would be 0x11 instead of 0x01.
  target->SetFlags(6, 0x10, 1);
  source->CopyTo(target.get(), TRUE);
  EXPECT_FALSE(target->HasInt(99));
  EXPECT_FALSE(target->HasString(98));
  EXPECT_EQ(11u, target->GetHandle(1, FALSE));
  EXPECT_EQ(1, target->GetBool(2, FALSE));
  EXPECT_FLOAT_EQ(3.5f, target->GetFloat(3, FALSE));
  EXPECT_EQ(44, target->GetInt(4, FALSE));
  EXPECT_STREQ(L"five", target->GetStringPtr(5));
  EXPECT_EQ(0x01u, target->GetFlags(6, FALSE));

  source->CopyTo(nullptr, TRUE);  // nothing happens
}

TEST(VariableParam, CopyToWithoutClearKeepsAndOrsFlags) {
  Bag source = NewBag();
  source->SetFlags(6, 0x01, 1);
  source->SetInt(4, 44);
  Bag target = NewBag();
  target->SetFlags(6, 0x10, 1);
  target->SetInt(99, 9);
  // Without clearing, the flags of key 6 combine, 0x10 with 0x01 to 0x11, and the target keeps its
  // own key 99.
  source->CopyTo(target.get(), FALSE);
  EXPECT_EQ(0x11u, target->GetFlags(6, FALSE));
  EXPECT_EQ(9, target->GetInt(99, FALSE));
  EXPECT_EQ(44, target->GetInt(4, FALSE));
}

TEST(VariableParam, SingleCopiesNeedATargetAndTheKey) {
  Bag source = NewBag();
  Bag target = NewBag();
  source->SetHandle(1, 5);
  source->SetBool(1, 1);
  source->SetInt(1, 6);
  source->SetFloat(1, 2.0f);
  source->SetString(1, L"s");
  source->SetFlags(1, 4, 1);
  // CopyFlagsTo combines with what the target has: 8 and 4 give 12.
  target->SetFlags(1, 8, 1);

  EXPECT_TRUE(source->CopyHandleTo(target.get(), 1));
  EXPECT_TRUE(source->CopyBoolTo(target.get(), 1));
  EXPECT_TRUE(source->CopyIntTo(target.get(), 1));
  EXPECT_TRUE(source->CopyFloatTo(target.get(), 1));
  EXPECT_TRUE(source->CopyStringTo(target.get(), 1));
  EXPECT_TRUE(source->CopyFlagsTo(target.get(), 1));
  EXPECT_EQ(5u, target->GetHandle(1, FALSE));
  EXPECT_EQ(6, target->GetInt(1, FALSE));
  EXPECT_STREQ(L"s", target->GetStringPtr(1));
  EXPECT_EQ(12u, target->GetFlags(1, FALSE));

  // Key 2 is absent from the source, so the copies report failure; a null target does the same
  // even for a key that exists.
  EXPECT_FALSE(source->CopyHandleTo(target.get(), 2));
  EXPECT_FALSE(source->CopyStringTo(target.get(), 2));
  EXPECT_FALSE(source->CopyFlagsTo(target.get(), 2));
  EXPECT_FALSE(source->CopyIntTo(nullptr, 1));
  EXPECT_FALSE(source->CopyFlagsTo(nullptr, 1));
}

// A host built with another compiler reaches the bag through vtable slots.
template <typename R, typename... A>
R CallSlot(IVariableParam* bag, int slot, A... args) {
  using Fn = R(__thiscall*)(void*, A...);
  // The object begins with its vtable pointer, and slot indexes that table. The bag is passed as
  // the first argument because __thiscall takes the object there. The template arguments must
  // match the method's real signature, as nothing checks them.
  Fn fn = reinterpret_cast<Fn>((*reinterpret_cast<void***>(bag))[slot]);
  return fn(bag, args...);
}

// Pins the positions that binary callers depend on. Adding, removing or reordering virtual methods
// ahead of these slots would make the calls land on other methods. The extra parentheses keep the
// commas in the template arguments from splitting the macro's arguments.
TEST(VariableParam, OperationsStandInTheirSlots) {
  Bag bag = NewBag();
  EXPECT_EQ(TRUE, (CallSlot<BOOL, DWORD, int>(bag.get(), 10, 1u, 42)));
  EXPECT_EQ(42, bag->GetInt(1, FALSE));
  EXPECT_EQ(TRUE, (CallSlot<BOOL, DWORD, const wchar_t*>(bag.get(), 11, 1u, L"text")));
  EXPECT_EQ(4u, (CallSlot<DWORD, DWORD>(bag.get(), 18, 1u)));
  CallSlot<void, DWORD, DWORD, BOOL>(bag.get(), 41, 2u, 0x5u, TRUE);
  EXPECT_EQ(0x5u, bag->GetFlags(2, FALSE));
  EXPECT_STREQ(L"text", (CallSlot<const wchar_t*, DWORD>(bag.get(), 57, 1u)));
}

}  // namespace
}  // namespace Brisa
