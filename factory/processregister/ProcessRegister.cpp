// Stand-in process register (component 991): one key store for the whole
// process, shared by every instance. Key and value names compare without
// regard to case, as registry names do. Handles are never closed: each one
// names a key and the access it was opened with.
#include <windows.h>

#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/FactoryLog.h"
#include "core/StandIn.h"
#include "interfaces/IProcessRegister.h"

using Brisa::IProcessRegister;

namespace BrisaFactory {
namespace {

// Both the key maps and the value maps sort with this, so "Path" and "PATH" find the same entry.
// The spelling stored first is the one that stays.
struct NoCaseLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};

struct Value {
  DWORD type = 0;
  std::vector<BYTE> bytes;
};

struct Key {
  std::map<std::wstring, Value, NoCaseLess> values;
};

// The pointer stays good because a Key lives in its own heap block and no code here erases one.
struct Handle {
  Key* key;
  DWORD access;
};

class Store {
 public:
  static Store& Instance() {
    static Store store;
    return store;
  }

  // Fails unless the access holds at least one of the read and write bits. The two outputs are
  // written only on success.
  bool Open(DWORD root, const wchar_t* name, DWORD access, bool create, DWORD* handle, DWORD* disposition) {
    if (name == nullptr || handle == nullptr || (access & Brisa::kRegisterAccessReadWrite) == 0) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Any root number is accepted: an unseen one gets an empty map here, even if the open then
    // fails.
    auto& keys = m_roots[root];
    auto it = keys.find(name);
    bool created = false;
    if (it == keys.end()) {
      if (!create) return false;
      it = keys.emplace(name, std::make_unique<Key>()).first;
      created = true;
    }
    // Opening the same key twice gives two entries, each with its own access. The first open in
    // the process returns 1, which KeyOf maps back to index 0.
    m_handles.push_back({it->second.get(), access});
    *handle = static_cast<DWORD>(m_handles.size());  // handles start at 1
    if (disposition != nullptr) *disposition = created ? Brisa::kRegisterKeyCreated : Brisa::kRegisterKeyOpened;
    return true;
  }

  bool Query(DWORD handle, const wchar_t* name, DWORD* type, void* data, DWORD* size) {
    if (name == nullptr || type == nullptr || size == nullptr) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    Key* key = KeyOf(handle, Brisa::kRegisterAccessRead);
    if (key == nullptr) return false;
    auto it = key->values.find(name);
    if (it == key->values.end()) return false;
    const Value& value = it->second;
    // A non-zero type on entry is a demand: a value of another type fails and leaves the outputs
    // as they were. Zero accepts any type.
    if (*type != 0 && *type != value.type) return false;
    const DWORD needed = static_cast<DWORD>(value.bytes.size());
    // This is also the way to ask for the size: for an 8-byte value, null data or a size of 4
    // fails with the size set to 8. The type is not written in that case.
    if (data == nullptr || *size < needed) {
      *size = needed;
      return false;
    }
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (needed != 0) memcpy(data, value.bytes.data(), needed);
    *type = value.type;
    *size = needed;
    return true;
  }

  bool Set(DWORD handle, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    if (name == nullptr || (data == nullptr && size != 0)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    Key* key = KeyOf(handle, Brisa::kRegisterAccessWrite);
    if (key == nullptr) return false;
    // Creates the value if it is new; otherwise both its type and its bytes are replaced.
    Value& value = key->values[name];
    value.type = type;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    value.bytes.assign(bytes, bytes + size);
    return true;
  }

 private:
  // The caller must hold m_mutex, since Open may grow m_handles and move its entries. Every access
  // bit asked for must have been granted at opening.
  Key* KeyOf(DWORD handle, DWORD access) const {
    if (handle == 0 || handle > m_handles.size()) return nullptr;
    const Handle& entry = m_handles[handle - 1];
    return (entry.access & access) == access ? entry.key : nullptr;
  }

  std::mutex m_mutex;
  std::map<DWORD, std::map<std::wstring, std::unique_ptr<Key>, NoCaseLess>> m_roots;
  std::vector<Handle> m_handles;
};

class ProcessRegister final : public TStandIn<IProcessRegister> {
 public:
  BOOL CreateKey(DWORD rootKey, const wchar_t* name, DWORD, DWORD access, DWORD* key, DWORD* disposition,
                 DWORD) override {
    if (Store::Instance().Open(rootKey, name, access, true, key, disposition)) return TRUE;
    FactoryLog(kFactoryLogError, L"[ProcessRegister] cannot create key %s under 0x%08lX", name ? name : L"(null)",
               rootKey);
    return FALSE;
  }
  BOOL OpenKey(DWORD rootKey, const wchar_t* name, DWORD, DWORD access, DWORD* key) override {
    return Store::Instance().Open(rootKey, name, access, false, key, nullptr);
  }
  BOOL QueryValue(DWORD key, const wchar_t* name, DWORD* type, void* data, DWORD* size) override {
    return Store::Instance().Query(key, name, type, data, size);
  }
  BOOL SetValue(DWORD key, const wchar_t* name, DWORD type, const void* data, DWORD size) override {
    return Store::Instance().Set(key, name, type, data, size);
  }
};

BRISA_STAND_IN(ProcessRegister, IProcessRegister::kComponentId);

}  // namespace
}  // namespace BrisaFactory
