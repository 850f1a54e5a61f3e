/*
 * Keeps keyed values in one ordered map per value type and hands them out by key or by walking a
 * table in key order. Setters go through Store, getters through Take or Find, and the First and
 * Next calls through WalkTo, so the rules for a missing table or key sit in those few helpers. A
 * typed table may be null, which the helpers treat as empty. Flags live apart in a plain map with
 * their own merge rule. A walk begins with a First call, because the Next calls continue from the
 * position it leaves.
 */
#include "framework/VariableParam.h"

#include <cwchar>
#include <iterator>

namespace Brisa {
namespace {

template <typename T>
using LazyTable = CVariableParam2::LazyTable<T>;

// T is deduced from both the table and the value, so the two must agree exactly: text has to
// arrive as std::wstring, not as a pointer. A key already present has its value replaced.
template <typename T>
void Store(LazyTable<T>& table, DWORD key, T value) {
  if (!table) table = std::make_unique<CVariableParam2::Table<T>>();
  (*table)[key] = std::move(value);
}

// The answer points into the map itself. It stays valid while other keys come and go, but not
// after this key is erased or the table is reset.
template <typename T>
const T* Find(const LazyTable<T>& table, DWORD key) {
  if (!table) return nullptr;
  auto it = table->find(key);
  return it == table->end() ? nullptr : &it->second;
}

template <typename T>
void Erase(LazyTable<T>& table, DWORD key) {
  if (table) table->erase(key);
}

// The value under key (T{} when absent), removed afterwards when asked.
template <typename T>
T Take(LazyTable<T>& table, DWORD key, BOOL remove) {
  const T* found = Find(table, key);
  if (found == nullptr) return T{};
  // Copied before the erase, which destroys the entry that found points to.
  T value = *found;
  if (remove) table->erase(key);
  return value;
}

// Writes the entry at `index` through `write` (which answers whether it could
// write) and advances the shared position when it did.
template <typename T, typename Write>
BOOL WalkTo(const LazyTable<T>& table, DWORD index, DWORD* position, Write write) {
  // The position counts entries and is not an iterator. With keys 5, 9 and 20, index 0 writes 5
  // and leaves position 1, then 9 and 20 follow, and index 3 is refused because 3 >= 3. Removing a
  // key already passed moves the later ones down by one, so a table should not lose entries during
  // a walk.
  if (!table || index >= table->size()) return FALSE;
  auto it = std::next(table->begin(), index);
  // A refused write leaves the position alone, so the following Next call meets the same entry
  // again.
  if (!write(it->first, it->second)) return FALSE;
  *position = index + 1;
  return TRUE;
}

template <typename T>
BOOL WalkValue(const LazyTable<T>& table, DWORD index, DWORD* position, DWORD* key, T* value) {
  if (key == nullptr || value == nullptr) return FALSE;
  return WalkTo(table, index, position, [&](DWORD k, const T& v) {
    *key = k;
    *value = v;
    return true;
  });
}

BOOL WalkString(const LazyTable<std::wstring>& table, DWORD index, DWORD* position, DWORD* key, wchar_t* output,
                DWORD capacity) {
  if (key == nullptr || output == nullptr) return FALSE;
  return WalkTo(table, index, position, [&](DWORD k, const std::wstring& v) {
    // capacity counts the terminating zero: a text of 3 characters needs 4. With less, key and
    // output stay untouched.
    if (capacity <= v.size()) return false;
    *key = k;
    wmemcpy(output, v.c_str(), v.size() + 1);
    return true;
  });
}

}  // namespace

CVariableParam2::CVariableParam2() = default;
CVariableParam2::~CVariableParam2() = default;

// The object is gone when this returns, so the caller must drop its pointer.
void CVariableParam2::Release(BOOL) { delete this; }

BOOL CVariableParam2::SetFloat(DWORD key, float value) {
  Store(m_floats, key, value);
  return TRUE;
}
BOOL CVariableParam2::SetBool(DWORD key, BYTE value) {
  Store(m_bools, key, value);
  return TRUE;
}
BOOL CVariableParam2::SetInt(DWORD key, int value) {
  Store(m_ints, key, value);
  return TRUE;
}
BOOL CVariableParam2::SetString(DWORD key, const wchar_t* value) {
  if (value == nullptr) return FALSE;
  Store(m_strings, key, std::wstring(value));
  return TRUE;
}
BOOL CVariableParam2::SetHandle(DWORD key, DWORD value) {
  Store(m_handles, key, value);
  return TRUE;
}

DWORD CVariableParam2::GetHandle(DWORD key, BOOL remove) { return Take(m_handles, key, remove); }
BYTE CVariableParam2::GetBool(DWORD key, BOOL remove) { return Take(m_bools, key, remove); }
int CVariableParam2::GetInt(DWORD key, BOOL remove) { return Take(m_ints, key, remove); }
float CVariableParam2::GetFloat(DWORD key, BOOL remove) { return Take(m_floats, key, remove); }

// A missing key gives an empty text. A buffer too small for the text and its zero is left
// unwritten, and the entry then stays even when remove is set. GetStringLength plus 1 is the
// capacity needed.
void CVariableParam2::GetString(DWORD key, wchar_t* output, DWORD capacity, BOOL remove) {
  if (output == nullptr) return;
  const std::wstring* found = Find(m_strings, key);
  if (found == nullptr) {
    if (capacity > 0) output[0] = L'\0';
    return;
  }
  if (capacity <= found->size()) return;
  wmemcpy(output, found->c_str(), found->size() + 1);
  if (remove) m_strings->erase(key);
}

// 0 stands for a missing key as well as for an empty text; HasString tells them apart.
DWORD CVariableParam2::GetStringLength(DWORD key) {
  const std::wstring* found = Find(m_strings, key);
  return found == nullptr ? 0 : static_cast<DWORD>(found->size());
}

BOOL CVariableParam2::HasHandle(DWORD key) { return Find(m_handles, key) != nullptr; }
BOOL CVariableParam2::HasString(DWORD key) { return Find(m_strings, key) != nullptr; }
BOOL CVariableParam2::HasInt(DWORD key) { return Find(m_ints, key) != nullptr; }
BOOL CVariableParam2::HasBool(DWORD key) { return Find(m_bools, key) != nullptr; }
BOOL CVariableParam2::HasFloat(DWORD key) { return Find(m_floats, key) != nullptr; }

// Typed tables go back to null and are built again by the next store. The walk position is not
// reset here; the First calls do that.
void CVariableParam2::Clear() {
  m_handles.reset();
  m_strings.reset();
  m_ints.reset();
  m_bools.reset();
  m_floats.reset();
  m_flags.clear();
}

void CVariableParam2::RemoveHandle(DWORD key) { Erase(m_handles, key); }
void CVariableParam2::RemoveBool(DWORD key) { Erase(m_bools, key); }
void CVariableParam2::RemoveInt(DWORD key) { Erase(m_ints, key); }
void CVariableParam2::RemoveFloat(DWORD key) { Erase(m_floats, key); }
void CVariableParam2::RemoveString(DWORD key) { Erase(m_strings, key); }

// Entries go in through the other bag's own setters, so its rules decide what happens to keys it
// already holds. A target of this class replaces its values but merges its flags, because they are
// passed with mode TRUE: 0x1 here and 0x4 there give 0x5.
void CVariableParam2::CopyTo(IVariableParam* other, BOOL clearFirst) {
  if (other == nullptr) return;
  if (clearFirst) other->Clear();
  if (m_handles)
    for (const auto& entry : *m_handles) other->SetHandle(entry.first, entry.second);
  if (m_bools)
    for (const auto& entry : *m_bools) other->SetBool(entry.first, entry.second);
  if (m_floats)
    for (const auto& entry : *m_floats) other->SetFloat(entry.first, entry.second);
  if (m_ints)
    for (const auto& entry : *m_ints) other->SetInt(entry.first, entry.second);
  if (m_strings)
    for (const auto& entry : *m_strings) other->SetString(entry.first, entry.second.c_str());
  for (const auto& entry : m_flags) other->SetFlags(entry.first, entry.second, TRUE);
}

// The tests run left to right, so neither pointer is used while null. The answer is TRUE only when
// the key exists here and the other bag's setter also reports success.
BOOL CVariableParam2::CopyHandleTo(IVariableParam* other, DWORD key) {
  const DWORD* found = Find(m_handles, key);
  return other != nullptr && found != nullptr && other->SetHandle(key, *found);
}
BOOL CVariableParam2::CopyBoolTo(IVariableParam* other, DWORD key) {
  const BYTE* found = Find(m_bools, key);
  return other != nullptr && found != nullptr && other->SetBool(key, *found);
}
BOOL CVariableParam2::CopyIntTo(IVariableParam* other, DWORD key) {
  const int* found = Find(m_ints, key);
  return other != nullptr && found != nullptr && other->SetInt(key, *found);
}
BOOL CVariableParam2::CopyFloatTo(IVariableParam* other, DWORD key) {
  const float* found = Find(m_floats, key);
  return other != nullptr && found != nullptr && other->SetFloat(key, *found);
}
BOOL CVariableParam2::CopyStringTo(IVariableParam* other, DWORD key) {
  const std::wstring* found = Find(m_strings, key);
  return other != nullptr && found != nullptr && other->SetString(key, found->c_str());
}

// A new key takes bits as given, whatever the mode. For a key already present, a nonzero mode adds
// the bits and a zero mode keeps only those also in bits: with 0x5 stored and bits 0x3, the
// results are 0x7 and 0x1.
void CVariableParam2::SetFlags(DWORD key, DWORD bits, BOOL mode) {
  auto it = m_flags.find(key);
  if (it == m_flags.end()) {
    m_flags.emplace(key, bits);
    return;
  }
  it->second = mode ? (it->second | bits) : (it->second & bits);
}

DWORD CVariableParam2::GetFlags(DWORD key, BOOL remove) {
  auto it = m_flags.find(key);
  if (it == m_flags.end()) return 0;
  DWORD flags = it->second;
  if (remove) m_flags.erase(it);
  return flags;
}

void CVariableParam2::ClearFlags() { m_flags.clear(); }
void CVariableParam2::RemoveFlags(DWORD key) { m_flags.erase(key); }
BOOL CVariableParam2::HasFlags(DWORD key) { return m_flags.count(key) != 0; }

// SetFlags returns nothing, so TRUE means that the entry existed and was passed on.
BOOL CVariableParam2::CopyFlagsTo(IVariableParam* other, DWORD key) {
  auto it = m_flags.find(key);
  if (other == nullptr || it == m_flags.end()) return FALSE;
  other->SetFlags(key, it->second, TRUE);
  return TRUE;
}

// The position is reset even when the call then fails on an empty table or a null pointer. This
// also restarts a walk under way in another table, so finish one table before starting the next.
BOOL CVariableParam2::FirstHandle(DWORD* key, DWORD* value) {
  m_position = 0;
  return WalkValue(m_handles, 0, &m_position, key, value);
}
BOOL CVariableParam2::NextHandle(DWORD* key, DWORD* value) {
  return WalkValue(m_handles, m_position, &m_position, key, value);
}
BOOL CVariableParam2::FirstString(DWORD* key, wchar_t* output, DWORD capacity) {
  m_position = 0;
  return WalkString(m_strings, 0, &m_position, key, output, capacity);
}
BOOL CVariableParam2::NextString(DWORD* key, wchar_t* output, DWORD capacity) {
  return WalkString(m_strings, m_position, &m_position, key, output, capacity);
}
BOOL CVariableParam2::FirstInt(DWORD* key, int* value) {
  m_position = 0;
  return WalkValue(m_ints, 0, &m_position, key, value);
}
BOOL CVariableParam2::NextInt(DWORD* key, int* value) { return WalkValue(m_ints, m_position, &m_position, key, value); }
BOOL CVariableParam2::FirstBool(DWORD* key, BYTE* value) {
  m_position = 0;
  return WalkValue(m_bools, 0, &m_position, key, value);
}
BOOL CVariableParam2::NextBool(DWORD* key, BYTE* value) {
  return WalkValue(m_bools, m_position, &m_position, key, value);
}
BOOL CVariableParam2::FirstFloat(DWORD* key, float* value) {
  m_position = 0;
  return WalkValue(m_floats, 0, &m_position, key, value);
}
BOOL CVariableParam2::NextFloat(DWORD* key, float* value) {
  return WalkValue(m_floats, m_position, &m_position, key, value);
}

// The pointer leads into the stored string: it must not be freed, and it ends when this key is set
// again or removed, or the bag is cleared or released. Null means a missing key, unlike an empty
// text.
const wchar_t* CVariableParam2::GetStringPtr(DWORD key) {
  const std::wstring* found = Find(m_strings, key);
  return found == nullptr ? nullptr : found->c_str();
}

}  // namespace Brisa
