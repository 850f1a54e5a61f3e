#pragma once
// Paths and files in fixed buffers (capacities in characters, including the
// terminating zero). A path that does not fit its buffer is refused, never
// cut: the answer is 0 and the output is left as it was.
//
// FileOperator<C> is an empty mix-in base for the classes that use these
// helpers; free-standing code uses them through EmptyClass (util/EmptyClass.h).
// Separators are backslash and forward slash. A path is relative when it is
// null, or has no colon and does not begin with a backslash.
#include <windows.h>

#include <cstddef>

namespace Brisa {

namespace detail {

const wchar_t* ExeDirectory();
BOOL IsRelativePath(const wchar_t* path);
BOOL MakeFullPath(const wchar_t* relativePath, wchar_t* output, size_t capacity, const wchar_t* baseDirectory);
// MakeFullPath with the directory taken when no base is given (the executable
// directory; empty when the program's path did not fit).
BOOL MakeFullPathOr(const wchar_t* relativePath, wchar_t* output, size_t capacity, const wchar_t* baseDirectory,
                    const wchar_t* defaultDirectory);
BOOL ResolvePath(const wchar_t* path, wchar_t* output, size_t capacity, const wchar_t* baseDirectory);
BOOL FileExists(const wchar_t* path, BOOL allowDirectory);
BOOL GetFileName(const wchar_t* path, wchar_t* output, size_t capacity);
BOOL ConvertSlashes(wchar_t* path, size_t capacity);
BOOL NormalizePath(wchar_t* path, size_t capacity);
BOOL DeleteFileForce(const wchar_t* path);
BOOL HasFreeDiskSpace(DWORD bytes);

}  // namespace detail

template <typename C>
class FileOperator {
 public:
  virtual ~FileOperator() = default;

  // The directory of the process's executable (no trailing backslash);
  // computed once, empty when the path does not fit 260 characters.
  static const wchar_t* GetExeDir() { return detail::ExeDirectory(); }
  static BOOL IsRelativePath(const wchar_t* path) { return detail::IsRelativePath(path); }
  // "<base>\<relativePath>", the base being the executable directory when
  // null or empty. 0 for a null pointer, a capacity below 2, no fit, or no
  // base at all (the executable directory is unknown).
  static BOOL MakeFullPath(const wchar_t* relativePath, wchar_t* output, size_t capacity,
                           const wchar_t* baseDirectory = nullptr) {
    return detail::MakeFullPath(relativePath, output, capacity, baseDirectory);
  }
  // An absolute path copied, a relative one through MakeFullPath.
  static BOOL ResolvePath(const wchar_t* path, wchar_t* output, size_t capacity,
                          const wchar_t* baseDirectory = nullptr) {
    return detail::ResolvePath(path, output, capacity, baseDirectory);
  }
  // 1 when the resolved path exists; a directory counts only with allowDirectory.
  static BOOL FileExists(const wchar_t* path, BOOL allowDirectory) {
    return detail::FileExists(path, allowDirectory);
  }
  // The part after the last backslash (else the last forward slash), or the
  // whole path.
  static BOOL GetFileName(const wchar_t* path, wchar_t* output, size_t capacity) {
    return detail::GetFileName(path, output, capacity);
  }
  // Forward slashes to backslashes in place; paths of fewer than 260 characters.
  static BOOL ConvertSlashes(wchar_t* path, size_t capacity) { return detail::ConvertSlashes(path, capacity); }
  // In place: trims spaces, backslashes only, removes "\.\" and "dir\..\"
  // steps, lower case (current locale). 0, with the path unchanged, when a
  // "\..\" has no directory left to remove or the result does not fit.
  static BOOL NormalizePath(wchar_t* path, size_t capacity) { return detail::NormalizePath(path, capacity); }
  // Deletes the resolved file, clearing a read-only attribute first. Answers
  // the result of the deletion; 0 when the path does not exist.
  static BOOL DeleteFileForce(const wchar_t* path) { return detail::DeleteFileForce(path); }
  // 1 when the disk of the current directory has more than bytes free for the caller.
  static BOOL HasFreeDiskSpace(DWORD bytes) { return detail::HasFreeDiskSpace(bytes); }
};

}  // namespace Brisa
