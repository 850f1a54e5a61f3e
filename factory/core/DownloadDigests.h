#pragma once
// Digests that this process's downloads took while the bytes arrived: the
// MD5 component answers for a file just downloaded without reading it again.
// An entry holds only while the file's size and last write time are still
// what they were when the download ended, is used once, and is forgotten
// after a minute; the few most recent are kept.
#include <windows.h>

namespace BrisaFactory {

// Remembers the 16-byte MD5 of the file at `path` as it is now.
void RememberDownloadDigest(const wchar_t* path, const BYTE* digest);
// The remembered digest of `path`, whose open handle is `file`, when the
// file is unchanged since; the entry is dropped either way.
bool TakeDownloadDigest(const wchar_t* path, HANDLE file, BYTE* digest);

}  // namespace BrisaFactory
