/*
 * Builds check lists that mix broken lines with plausible ones, to feed a parser. MakeHostileList
 * writes a header for the chosen format, then appends random lines, now and then a flood of
 * sub-list markers, and switches section halfway. Every choice draws from one seeded random
 * engine, so adding, removing or reordering a draw changes everything that follows it for the same
 * seed.
 */
#include "HostileListGenerator.h"

#include <random>

namespace {

const char* const kHostilePaths[] = {
    "..\\..\\evil.txt", "Game\\..\\..\\evil.txt", "C:\\Windows\\evil.txt", "\\\\server\\share\\evil.txt",
    "/etc/evil", "\\evil.txt", "Game\\a\\..\\..\\..\\evil.txt", "Game\\CON", "Game\\x:stream",
    "Game\\...\\evil", "Game\\.. \\evil", "Z:evil",
};

const char* const kMarkers[] = {"[KeyCheck_VFSList]", "[AutoCheck_ChunkList]", "[x_vfslist]", "[_chunklist]",
                                "[KeyCheck]", "[AutoCheck]", "[fast_check_files]", "[full_check_files]",
                                "[PathEscape]", "[info]", "[CheckFile]", "["};

class Generator {
 public:
  Generator(uint32_t seed, bool quoted) : m_random(seed), m_quoted(quoted) {}

  // Picks one of nine kinds of line, returned without its line end. Binary kinds may hold newline
  // or NUL bytes, so one result can read as several lines.
  std::string Line() {
    switch (Pick(9)) {
      // Gives either 800 to 4799 or 500 to 539 equal letters.
      case 0: return std::string(Pick(2) ? 800 + Pick(4000) : 500 + Pick(40), 'a' + static_cast<char>(Pick(26)));
      case 1: return Record(std::string(520 + Pick(600), 'p'), std::string(100 + Pick(400), 'd'), Digits(5 + Pick(40)));
      case 2: return Record(Pick(2) ? "Game\\f.txt" : "", "", "");  // missing fields
      case 3: return Binary(1 + Pick(300));
      case 4: return Record(kHostilePaths[Pick(sizeof(kHostilePaths) / sizeof(kHostilePaths[0]))], Hex(32), "4");
      case 5: return kMarkers[Pick(sizeof(kMarkers) / sizeof(kMarkers[0]))];
      case 6: return "\"a\" \"b\" \"" + Binary(Pick(40)) + "\" " + Hex(32) + " " + Digits(Pick(12)) + "-" + Digits(3);
      case 7: return Pick(2) ? "blank=" + Binary(Pick(8)) : std::string(1, static_cast<char>(Pick(256))) + "=%";
      default: return Record("Game\\ok" + std::to_string(Pick(1000)) + ".txt", Hex(32), Digits(1 + Pick(9)));
    }
  }

  // Returns 2000 to 3999 markers, about a quarter of them followed by a record, each line already
  // ended.
  std::string SubListFlood() {
    std::string text;
    for (int i = 0, n = 2000 + static_cast<int>(Pick(2000)); i < n; ++i) {
      text += Pick(2) ? "[Key_VFSList]\n" : "[Auto_ChunkList]\n";
      if (Pick(4) == 0) text += "\"a\" \"b\" c 1\n";
    }
    return text;
  }

  // Returns 0 to n - 1; n must not be 0, since it is the divisor.
  uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(m_random() % n); }

 private:
  std::string Record(const std::string& path, const std::string& md5, const std::string& size) {
    if (m_quoted) return "\"" + path + "\" " + md5 + " " + size + " " + Digits(1);
    return path + "|" + md5 + "|" + size + "|" + Digits(1);
  }
  std::string Binary(uint32_t length) {
    std::string bytes;
    for (uint32_t i = 0; i < length; ++i) bytes += static_cast<char>(Pick(256));
    return bytes;
  }
  std::string Hex(uint32_t length) {
    std::string text;
    for (uint32_t i = 0; i < length; ++i) text += "0123456789abcdef"[Pick(16)];
    return text;
  }
  // About one result in five starts with a minus sign, even in otherwise well-formed records, and
  // a length of 0 gives an empty string or a lone minus.
  std::string Digits(uint32_t length) {
    std::string text = Pick(5) == 0 ? "-" : "";
    for (uint32_t i = 0; i < length; ++i) text += static_cast<char>('0' + Pick(10));
    return text;
  }

  std::mt19937 m_random;
  bool m_quoted;
};

}  // namespace

std::string MakeHostileList(uint32_t seed, bool quoted, int lines) {
  Generator generator(seed, quoted);
  std::string text = quoted ? "[CheckFile]\nZipFileExtension=\n[KeyCheck]\n" : "[PathEscape]\n[fast_check_files]\n";
  for (int i = 0; i < lines; ++i) {
    // With lines = 10 the second section starts before the sixth line; with lines = 0 the loop
    // never runs and only the header is returned.
    if (i == lines / 2) text += quoted ? "[AutoCheck]\n" : "[full_check_files]\n";
    if (generator.Pick(50) == 0) text += generator.SubListFlood();
    text += generator.Line();
    // Mixes both line ends in one list, about one in three being CRLF.
    text += generator.Pick(3) == 0 ? "\r\n" : "\n";
  }
  return text;
}
