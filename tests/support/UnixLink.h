#pragma once
// A real symbolic link for tests of code that must not follow links. Wine
// has no working CreateSymbolicLinkW, but a Unix symbolic link inside a
// drive is followed by Windows programs, so the link is made (and removed
// again, the link only) by the system's own ln and rm. What Win32 sees of it
// (Wine 8): a link to a folder has FILE_ATTRIBUTE_REPARSE_POINT (reparse tag
// 0 in find data); a link to a file has its target's attributes and size, no
// reparse attribute even when opened with FILE_FLAG_OPEN_REPARSE_POINT, and
// GetFinalPathNameByHandleW gives its target's path; DeleteFileW and
// SetFileAttributesW on a link to a file act on the target, MoveFileExW
// moves the target, while MoveFileExW onto the link replaces the link
// itself; a link whose target is gone does not exist for GetFileAttributesW
// or FindFirstFileW, CREATE_ALWAYS and OPEN_ALWAYS make its target, and
// CREATE_NEW fails with ERROR_FILE_EXISTS.
#include <windows.h>

#include <functional>
#include <string>

class UnixLink {
 public:
  // Makes link (a Windows path) point at target (a Windows path), which must
  // exist (valid() waits for the link to be seen); remove the target
  // afterwards for a link whose target is gone.
  UnixLink(const std::wstring& target, const std::wstring& link);
  // Removes the link itself, never what it points at.
  ~UnixLink();
  UnixLink(const UnixLink&) = delete;
  UnixLink& operator=(const UnixLink&) = delete;

  bool valid() const { return m_made; }

 private:
  std::string m_unixLink;
  std::wstring m_windowsLink;
  bool m_made = false;
};

// The Unix path of a Windows path under Wine; empty when there is none.
std::string UnixPathOf(const std::wstring& windowsPath);

// Runs a Unix program (Wine starts native programs given by a Unix path on
// drive Z:) and waits until its effect is seen, at most waitMs: Wine answers
// such a start before the program has run, so the caller's condition is the
// signal. True once done() holds.
bool RunUnixProgram(const std::wstring& program, const std::wstring& commandLine, const std::function<bool()>& done,
                    DWORD waitMs = 5000);
