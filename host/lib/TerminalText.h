#pragma once
// Text for the terminal that shows right whatever its characters: a console
// gets it as UTF-16 (WriteConsoleW), a pipe or a file as UTF-8, so Chinese
// tips survive either way (the C runtime would turn them into the ANSI code
// page, "?" under most locales).
#include <cstdio>
#include <string>

// Writes `text` to stdout or stderr (`stream`), flushing the C runtime's buffer first.
void WriteTerminal(FILE* stream, const std::wstring& text);
// printf-style (msvcrt wide formats: %ls and %s are wide).
void PrintTerminal(FILE* stream, const wchar_t* format, ...);

// The text of a fixed character field: up to its first zero byte or its end,
// converted from `codePage`.
std::wstring DecodeField(const char* field, size_t fieldBytes, unsigned codePage);
