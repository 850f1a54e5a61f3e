#pragma once
// Reads a command's "--name value" options and "--flag" switches in order and
// says why it refuses one: an unknown option is named, a missing value too.
//   HostOptions options(L"check", args);
//   while (options.More()) {
//     if (options.Value(L"--game", &game) || options.Flag(L"--fix", &fix)) continue;
//     return options.RejectUnknown();
//   }
//   if (!options.ok()) return 2;
#include <string>

#include "util/DecimalText.h"

#include "Command.h"

class HostOptions {
 public:
  HostOptions(const wchar_t* command, const HostArgs& args) : m_command(command), m_args(args) {}

  // True while an argument is left and nothing was refused.
  bool More() const { return m_ok && m_at < m_args.size(); }
  bool ok() const { return m_ok; }

  // The current argument is the switch `name`: sets *on and moves on.
  bool Flag(const wchar_t* name, bool* on);
  // The current argument is `name`: takes the argument after it into *value
  // (refused, with the reason printed, when there is none).
  bool Value(const wchar_t* name, std::wstring* value);
  // Prints "<command>: unknown option X" with the usage; answers 2.
  int RejectUnknown();

 private:
  const wchar_t* m_command;
  const HostArgs& m_args;
  size_t m_at = 0;
  bool m_ok = true;
};

// Prints "<command>: <reason>" and the command's usage to stderr; answers 2
// (the exit code of a bad command line).
int UsageError(const wchar_t* command, const wchar_t* format, ...);

// Numeric options: the one strict reader of every program (util/DecimalText.h).
using Brisa::ParseUnsigned;

// True for exactly 32 hexadecimal digits (an MD5 digest).
bool IsMd5Hex(const std::wstring& text);

// A folder that exists (not a file).
bool FolderExists(const std::wstring& path);
