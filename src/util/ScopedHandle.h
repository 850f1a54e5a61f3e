#pragma once
// Sole owners of Win32 handles: one type per close function, all alike.
//   ScopedHandle          CloseHandle (process, thread, event, mutex, file,
//                         mapping, pipe, snapshot)
//   ScopedFindHandle      FindClose (FindFirstFileW searches)
//   ScopedMappedView      UnmapViewOfFile (MapViewOfFile views)
//   ScopedInternetHandle  WinHttpCloseHandle (sessions, connections, requests)
//   ScopedRegistryKey     RegCloseKey (opened or created registry keys)
// Null and INVALID_HANDLE_VALUE both mean "none" for kernel handles, since the
// Win32 calls that create them differ in which one they answer on failure.
// Closing never changes the thread's last error, so a failing call's error
// can still be read after an owner went out of scope or was reset.
#include <windows.h>
#include <winhttp.h>

namespace Brisa {

template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  bool valid() const { return Traits::IsValid(handle_); }
  explicit operator bool() const { return valid(); }
  Handle get() const { return handle_; }
  // Gives up ownership without closing: the caller now owns the handle.
  [[nodiscard]] Handle release() {
    Handle handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset(Handle handle = nullptr) {
    if (valid()) {
      const DWORD error = GetLastError();
      Traits::Close(handle_);
      SetLastError(error);
    }
    handle_ = handle;
  }
  // Closes what is held and lends the slot to a call that answers a handle
  // through a pointer (CreatePipe, DuplicateHandle).
  Handle* put() {
    reset();
    return &handle_;
  }

 private:
  Handle handle_ = nullptr;
};

struct KernelHandleTraits {
  using Handle = HANDLE;
  static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) { CloseHandle(handle); }
};

struct FindHandleTraits {
  using Handle = HANDLE;
  static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) { FindClose(handle); }
};

struct MappedViewTraits {
  using Handle = const void*;
  static bool IsValid(const void* view) { return view != nullptr; }
  static void Close(const void* view) { UnmapViewOfFile(view); }
};

struct InternetHandleTraits {
  using Handle = HINTERNET;
  static bool IsValid(HINTERNET handle) { return handle != nullptr; }
  static void Close(HINTERNET handle) { WinHttpCloseHandle(handle); }
};

struct RegistryKeyTraits {
  using Handle = HKEY;
  static bool IsValid(HKEY key) { return key != nullptr; }
  static void Close(HKEY key) { RegCloseKey(key); }
};

using ScopedHandle = UniqueHandle<KernelHandleTraits>;
using ScopedFindHandle = UniqueHandle<FindHandleTraits>;
using ScopedMappedView = UniqueHandle<MappedViewTraits>;
using ScopedInternetHandle = UniqueHandle<InternetHandleTraits>;
using ScopedRegistryKey = UniqueHandle<RegistryKeyTraits>;

}  // namespace Brisa
