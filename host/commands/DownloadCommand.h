#pragma once
#include <string>

// Downloads `file` below the folder of `address` into the current directory
// through the module's download wrapper, drawing a progress bar; 0 on success.
int DownloadWithProgress(const std::wstring& address, const std::wstring& file);
