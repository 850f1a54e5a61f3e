#pragma once
// The component registry file ("Brisa.ini"): where it is, where it redirects,
// and where it says the factory library lives. Paths are kPathChars buffers.
#include <windows.h>

#include <cstddef>

namespace Brisa {

// Follows at most this many absolute redirections; a longer chain, or one that
// comes back to a file already visited, stops at the file reached so far.
constexpr int kMaxRegistryRedirects = 16;

// The directory of the host executable, computed once.
const wchar_t* ExecutableDirectory();

// hint: null/empty, relative to the executable directory, or absolute.
// False (and an empty registryFile) when a relative form is needed but the
// executable directory is unknown.
bool LocateRegistryFile(const wchar_t* hint, wchar_t* registryFile);
bool LocateRegistryFileFrom(const wchar_t* executableDirectory, const wchar_t* hint, wchar_t* registryFile);
void ResolveFactoryLibraryPath(const wchar_t* registryFile, wchar_t* libraryPath);

// Path rules of the registry file, exposed for tests.
bool IsRelativeRegistryPath(const wchar_t* path);
// Copies text without leading and trailing spaces and tabs; empty when the
// result does not fit capacity.
void TrimInto(const wchar_t* text, wchar_t* out, size_t capacity);
// The file's directory (through its last backslash, else last slash) joined
// with path; a piece that no longer fits is left out.
void JoinToFileDirectory(const wchar_t* file, const wchar_t* path, wchar_t* out);

}  // namespace Brisa
