/*
 * Answers lookups in one version's configuration data by value id and, for row texts, by row.
 * GetTable makes a new heap table for each call, which shares the constant data by reference count
 * and so stays readable after the data object is gone. A caller whose text buffer was too small
 * finds the needed capacity in its own variable and can ask again.
 */
#include "versionupdater/ConfigDataObject.h"

#include <cwchar>
#include <new>

#include "util/FixedBuffer.h"

namespace BrisaFactory {
namespace {

using Brisa::IUpdateConfigTable;

// A text is copied only when it fits with its terminator; otherwise the
// capacity is set to what it needs and the buffer is left alone.
BOOL CopyIfFitsElseTellSize(const std::wstring& text, wchar_t* out, DWORD* capacity) {
  // A null buffer gets no size, so a caller asking for the size must pass a real buffer. "abc"
  // with a capacity of 2 answers FALSE and sets the capacity to 4.
  if (out == nullptr || capacity == nullptr) return FALSE;
  if (Brisa::CopyIfFitsElseUntouched(out, *capacity, text)) return TRUE;
  *capacity = static_cast<DWORD>(text.size() + 1);
  return FALSE;
}

class ConfigTable final : public IUpdateConfigTable {
 public:
  explicit ConfigTable(std::shared_ptr<const VexoManifest::ConfigData> data) : m_data(std::move(data)) {}

  void TableReserved0() override {}  // 0
  void TableReserved1() override {}  // 1
  void TableReserved2() override {}  // 2
  BOOL GetNumber(DWORD valueId, DWORD* value) override {  // 3
    if (value == nullptr || valueId != Brisa::kConfigValueFlags) return FALSE;
    *value = m_data->flags;
    return TRUE;
  }
  void TableReserved4() override {}  // 4
  BOOL GetText(DWORD valueId, wchar_t* out, DWORD* capacity) override {  // 5
    if (valueId == Brisa::kConfigValueText1) return CopyIfFitsElseTellSize(m_data->text1, out, capacity);
    if (valueId == Brisa::kConfigValueText12) return CopyIfFitsElseTellSize(m_data->text12, out, capacity);
    // FALSE with the capacity unchanged means an unknown id, not a short buffer.
    return FALSE;
  }
  void TableReserved6() override {}  // 6
  void TableReserved7() override {}  // 7
  void TableReserved8() override {}  // 8
  BOOL GetTextAt(DWORD valueId, DWORD row, wchar_t* out, DWORD* capacity) override {  // 9
    if (row >= m_data->rows.size()) return FALSE;
    const VexoManifest::ConfigRow& entry = m_data->rows[row];
    if (valueId == Brisa::kConfigValueVersionKey) return CopyIfFitsElseTellSize(entry.key, out, capacity);
    if (valueId == Brisa::kConfigValueText1009) return CopyIfFitsElseTellSize(entry.text1009, out, capacity);
    if (valueId == Brisa::kConfigValueText1010) return CopyIfFitsElseTellSize(entry.text1010, out, capacity);
    return FALSE;
  }
  void Release() override { delete this; }  // 10: the asker's release ends the table
  void TableReserved11() override {}        // 11
  DWORD GetCount() override { return static_cast<DWORD>(m_data->rows.size()); }  // 12

 private:
  // Private, so a table can end only through Release and cannot be placed on the stack.
  ~ConfigTable() = default;
  std::shared_ptr<const VexoManifest::ConfigData> m_data;
};

}  // namespace

IUpdateConfigTable* ConfigDataObject::GetTable() {
  if (!m_data) return nullptr;
  // The nothrow form turns a failed allocation into null, so no bad_alloc passes through the
  // interface.
  return new (std::nothrow) ConfigTable(m_data);
}

}  // namespace BrisaFactory
