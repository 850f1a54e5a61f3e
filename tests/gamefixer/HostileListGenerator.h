#pragma once
// A seeded generator of malformed and hostile check lists: overlong lines and
// fields, missing fields, binary bytes, traversal and absolute paths and
// thousands of sub-list markers, mixed with well-formed lines.
#include <cstdint>
#include <string>

// A list in the pipe format (quoted = false) or the quoted format.
std::string MakeHostileList(uint32_t seed, bool quoted, int lines);
