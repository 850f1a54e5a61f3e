#pragma once
// The component registry file as the factory and its stand-ins read it.
#include <windows.h>

#include <string>

namespace BrisaFactory {

// The directory of the process's executable, without a trailing backslash.
std::wstring ExecutableDirectory();
// "<executable directory>\<name>".
std::wstring BesideExecutable(const std::wstring& name);

// True for a path with a colon or a leading backslash.
bool IsAbsolutePath(const std::wstring& path);
// The folder part of a file path ("." when it has none).
std::wstring DirectoryOf(const std::wstring& file);
// A relative path is taken from the given folder; an absolute one as it is.
std::wstring ResolveFrom(const std::wstring& folder, const std::wstring& path);

// The registry file a request names, found exactly as the module finds it
// (Brisa::LocateRegistryFile, util/RegistryFile.h): none means "Brisa.ini"
// beside the executable, a relative path is taken from the executable's
// folder, then the [Redirect] Path entries are followed. Empty when a
// relative form is needed and the executable's folder is unknown.
std::wstring RegistryFileFor(const wchar_t* registryPath);

// One trimmed value of the registry file; empty when missing.
std::wstring ReadRegistryValue(const std::wstring& registryFile, const wchar_t* section, const wchar_t* key);

}  // namespace BrisaFactory
