#pragma once
// Thread timers bound to member functions of C. A thread timer (no window)
// calls a plain procedure whose first argument is a null window handle, so a
// small code thunk puts the object's address into that argument and jumps to
// the shared procedure. Timers fire on the thread that started them, inside
// its message loop.
#include <windows.h>

#include <cstring>
#include <forward_list>

namespace Brisa {

template <typename C, int bLocked>
class TTimerable {
 public:
  using Handler = void (C::*)();
  using HandlerWithArgs = void (C::*)(DWORD key, DWORD tickTime);

  TTimerable() {
    if (bLocked) InitializeCriticalSection(&m_lock);
    m_pThunk = MakeThunk();
  }

  virtual ~TTimerable() {
    for (TimerEntry& entry : m_entries)
      if (entry.uPlatformId != 0) KillTimer(nullptr, entry.uPlatformId);
    if (m_pThunk != nullptr) VirtualFree(m_pThunk, 0, MEM_RELEASE);
    if (bLocked) DeleteCriticalSection(&m_lock);
  }

  TTimerable(const TTimerable&) = delete;
  TTimerable& operator=(const TTimerable&) = delete;

  // Starts (or restarts) the timer of this key on the calling thread.
  BOOL StartTimer(DWORD key, UINT intervalMs, HandlerWithArgs handler) {
    if (handler == nullptr) return FALSE;
    Guard guard(this);
    TimerEntry* entry = FindOrAppend(key);
    Stop(entry);
    if (m_pThunk == nullptr) return FALSE;
    const UINT_PTR platformId = SetTimer(nullptr, 0, intervalMs, reinterpret_cast<TIMERPROC>(m_pThunk));
    if (platformId == 0) return FALSE;
    entry->uPlatformId = platformId;
    entry->pfnHandlerWithArgs = handler;
    return TRUE;
  }

  void StopTimer(DWORD key) {
    Guard guard(this);
    Stop(FindOrAppend(key));
  }

 protected:
  // The platform id of a key's running timer; 0 when it is not running.
  UINT_PTR TimerPlatformId(DWORD key) const {
    for (const TimerEntry& entry : m_entries)
      if (entry.dwKey == key) return entry.uPlatformId;
    return 0;
  }

 private:
  struct TimerEntry {
    DWORD dwKey = 0;
    UINT_PTR uPlatformId = 0;
    Handler pfnHandler = nullptr;
    HandlerWithArgs pfnHandlerWithArgs = nullptr;
  };

  // mov dword ptr [esp+4], <object>; jmp <TimerProc>
  static constexpr SIZE_T kThunkBytes = 13;

  class Guard {
   public:
    explicit Guard(TTimerable* owner) : m_owner(owner) {
      if (bLocked) EnterCriticalSection(&m_owner->m_lock);
    }
    ~Guard() {
      if (bLocked) LeaveCriticalSection(&m_owner->m_lock);
    }

   private:
    TTimerable* m_owner;
  };

  // The thunk is written while writable and then made execute-only, so no
  // page is ever writable and executable at once.
  void* MakeThunk() {
    static_assert(sizeof(void*) == 4, "the timer thunk is x86 code");
    auto* code = static_cast<BYTE*>(VirtualAlloc(nullptr, kThunkBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (code == nullptr) return nullptr;
    const DWORD object = reinterpret_cast<DWORD>(this);
    const DWORD target = reinterpret_cast<DWORD>(&TimerProc);
    const DWORD distance = target - (reinterpret_cast<DWORD>(code) + kThunkBytes);
    const BYTE store[4] = {0xC7, 0x44, 0x24, 0x04};
    memcpy(code, store, 4);
    memcpy(code + 4, &object, 4);
    code[8] = 0xE9;
    memcpy(code + 9, &distance, 4);
    DWORD former = 0;
    if (!VirtualProtect(code, kThunkBytes, PAGE_EXECUTE_READ, &former)) {
      VirtualFree(code, 0, MEM_RELEASE);
      return nullptr;
    }
    FlushInstructionCache(GetCurrentProcess(), code, kThunkBytes);
    return code;
  }

  static void CALLBACK TimerProc(HWND object, UINT message, UINT_PTR platformId, DWORD tickTime) {
    auto* self = reinterpret_cast<TTimerable*>(object);
    if (self != nullptr) self->OnTimer(message, platformId, tickTime);
  }

  void OnTimer(UINT message, UINT_PTR platformId, DWORD tickTime) {
    TimerEntry copy;
    {
      Guard guard(this);
      const TimerEntry* found = nullptr;
      for (const TimerEntry& entry : m_entries) {
        if (entry.uPlatformId != platformId) continue;
        found = &entry;
        break;
      }
      if (found == nullptr) return;
      copy = *found;  // the handler may start or stop timers
    }
    C* owner = static_cast<C*>(this);
    if (copy.pfnHandler != nullptr) {
      (owner->*copy.pfnHandler)();
    } else if (copy.pfnHandlerWithArgs != nullptr) {
      (owner->*copy.pfnHandlerWithArgs)(copy.dwKey, tickTime);
    }
  }

  TimerEntry* FindOrAppend(DWORD key) {
    auto last = m_entries.before_begin();
    for (auto it = m_entries.begin(); it != m_entries.end(); last = it++)
      if (it->dwKey == key) return &*it;
    TimerEntry& entry = *m_entries.emplace_after(last);
    entry.dwKey = key;
    return &entry;
  }

  static void Stop(TimerEntry* entry) {
    if (entry->pfnHandler == nullptr && entry->pfnHandlerWithArgs == nullptr) return;
    KillTimer(nullptr, entry->uPlatformId);
    entry->uPlatformId = 0;
    entry->pfnHandler = nullptr;
    entry->pfnHandlerWithArgs = nullptr;
  }

  std::forward_list<TimerEntry> m_entries;  // in start order; entries stay until destruction
  void* m_pThunk = nullptr;
  CRITICAL_SECTION m_lock;  // used only when bLocked is nonzero
};

}  // namespace Brisa
