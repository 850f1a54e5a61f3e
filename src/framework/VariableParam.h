#pragma once
// CVariableParam2: the module's parameter bag. A plain object, not a
// registered component: whoever creates it with `new` owns it and ends it
// with Release (any argument). Tables are created on first store and kept in
// key order; one enumeration position is shared by all tables.
#include <map>
#include <memory>
#include <string>

#include "vexo/IVariableParam.h"

namespace Brisa {

class CVariableParam2 final : public IVariableParam {
 public:
  CVariableParam2();
  // Duplicating a bag is done by CopyTo into a second one.
  CVariableParam2(const CVariableParam2&) = delete;
  CVariableParam2& operator=(const CVariableParam2&) = delete;

  // IComponent
  DWORD GetComponentID() override { return kComponentId; }
  int Reserved1() override { return 1; }
  void Release(BOOL bForce) override;
  // Lifetime is in the owner's hands alone: the answer is fixed, and SetAutoFree has no effect.
  BOOL IsAutoFree() override { return FALSE; }
  void SetAutoFree(BOOL) override {}
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}

  // IVariableParam
  BOOL SetFloat(DWORD key, float value) override;
  BOOL SetBool(DWORD key, BYTE value) override;
  BOOL SetInt(DWORD key, int value) override;
  BOOL SetString(DWORD key, const wchar_t* value) override;
  BOOL SetHandle(DWORD key, DWORD value) override;
  // A missing key reads as zero in the numeric getters; the Has calls tell it from a stored zero.
  // A nonzero remove takes the entry out after reading.
  DWORD GetHandle(DWORD key, BOOL remove) override;
  BYTE GetBool(DWORD key, BOOL remove) override;
  int GetInt(DWORD key, BOOL remove) override;
  float GetFloat(DWORD key, BOOL remove) override;
  void GetString(DWORD key, wchar_t* output, DWORD capacity, BOOL remove) override;
  DWORD GetStringLength(DWORD key) override;
  BOOL HasHandle(DWORD key) override;
  BOOL HasString(DWORD key) override;
  BOOL HasInt(DWORD key) override;
  BOOL HasBool(DWORD key) override;
  BOOL HasFloat(DWORD key) override;
  void Clear() override;
  void RemoveHandle(DWORD key) override;
  void RemoveBool(DWORD key) override;
  void RemoveInt(DWORD key) override;
  void RemoveFloat(DWORD key) override;
  void RemoveString(DWORD key) override;
  void CopyTo(IVariableParam* other, BOOL clearFirst) override;
  BOOL CopyHandleTo(IVariableParam* other, DWORD key) override;
  BOOL CopyBoolTo(IVariableParam* other, DWORD key) override;
  BOOL CopyIntTo(IVariableParam* other, DWORD key) override;
  BOOL CopyFloatTo(IVariableParam* other, DWORD key) override;
  BOOL CopyStringTo(IVariableParam* other, DWORD key) override;
  // The Add calls are the Set calls under a second name, so adding an existing key replaces its
  // value.
  BOOL AddHandle(DWORD key, DWORD value) override { return SetHandle(key, value); }
  BOOL AddString(DWORD key, const wchar_t* value) override { return SetString(key, value); }
  BOOL AddInt(DWORD key, int value) override { return SetInt(key, value); }
  BOOL AddBool(DWORD key, BYTE value) override { return SetBool(key, value); }
  BOOL AddFloat(DWORD key, float value) override { return SetFloat(key, value); }
  void SetFlags(DWORD key, DWORD bits, BOOL mode) override;
  DWORD GetFlags(DWORD key, BOOL remove) override;
  void ClearFlags() override;
  void RemoveFlags(DWORD key) override;
  BOOL HasFlags(DWORD key) override;
  BOOL CopyFlagsTo(IVariableParam* other, DWORD key) override;
  BOOL FirstHandle(DWORD* key, DWORD* value) override;
  BOOL NextHandle(DWORD* key, DWORD* value) override;
  BOOL FirstString(DWORD* key, wchar_t* output, DWORD capacity) override;
  BOOL NextString(DWORD* key, wchar_t* output, DWORD capacity) override;
  BOOL FirstInt(DWORD* key, int* value) override;
  BOOL NextInt(DWORD* key, int* value) override;
  BOOL FirstBool(DWORD* key, BYTE* value) override;
  BOOL NextBool(DWORD* key, BYTE* value) override;
  BOOL FirstFloat(DWORD* key, float* value) override;
  BOOL NextFloat(DWORD* key, float* value) override;
  const wchar_t* GetStringPtr(DWORD key) override;

  // Public because the helper functions in the .cpp file, which are not members, name these types.
  template <typename T>
  using Table = std::map<DWORD, T>;
  // A value table: null until its first store.
  template <typename T>
  using LazyTable = std::unique_ptr<Table<T>>;

 private:
  // Private, so outside code can neither declare a bag as a local variable nor delete it through a
  // pointer to this class; Release does the deleting.
  ~CVariableParam2();

  // Keys are separate per table: key 7 may hold a handle, a text and an int at the same time, and
  // removing one leaves the others.
  LazyTable<DWORD> m_handles;
  LazyTable<std::wstring> m_strings;
  LazyTable<int> m_ints;
  LazyTable<BYTE> m_bools;
  LazyTable<float> m_floats;
  // Index of the entry that the following Next call will write, whichever table that call walks.
  DWORD m_position = 0;
  // Held directly rather than through a pointer, so it needs no null test. The First and Next
  // calls don't cover it.
  Table<DWORD> m_flags;
};

}  // namespace Brisa
