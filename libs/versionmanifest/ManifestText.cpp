#include "ManifestText.h"

#include <cstring>

namespace VexoManifest {
namespace {

// The length of the strict UTF-8 sequence at `at`, 0 when there is none.
size_t Utf8SequenceLength(const BYTE* text, size_t size, size_t at) {
  const BYTE lead = text[at];
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned value = 0;
  unsigned least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, value = lead & 0x1F, least = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, value = lead & 0x0F, least = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, value = lead & 0x07, least = 0x10000;
  else return 0;
  if (size - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((text[at + i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (text[at + i] & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

bool StartsWith(const BYTE* text, size_t size, size_t at, const char* prefix) {
  const size_t length = strlen(prefix);
  return size - at >= length && memcmp(text + at, prefix, length) == 0;
}

// Where the markup that starts at `at` ("<!--", "<![CDATA[", "<?") ends, past
// its closing text; `at` itself for any other markup.
size_t SkipUnparsed(const BYTE* text, size_t size, size_t at) {
  static const struct {
    const char* open;
    const char* close;
  } kUnparsed[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
  for (const auto& part : kUnparsed) {
    if (!StartsWith(text, size, at, part.open)) continue;
    for (size_t end = at + strlen(part.open); end < size; ++end)
      if (StartsWith(text, size, end, part.close)) return end + strlen(part.close);
    return size;
  }
  return at;
}

}  // namespace

std::wstring RawTextProblem(const std::vector<BYTE>& bytes) {
  const BYTE* text = bytes.data();
  const size_t size = bytes.size();
  if (size >= 2 && ((text[0] == 0xFF && text[1] == 0xFE) || (text[0] == 0xFE && text[1] == 0xFF)))
    return std::wstring();
  size_t at = size >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  bool inTag = false;
  BYTE quote = 0;  // the quote of the attribute value being read
  while (at < size) {
    const size_t length = Utf8SequenceLength(text, size, at);
    if (length == 0) return L"invalid UTF-8 at byte " + std::to_wstring(at);
    const BYTE c = text[at];
    if (quote != 0) {
      if (c == quote) quote = 0;
      else if (c < 0x20) return L"a control character in an attribute value at byte " + std::to_wstring(at);
    } else if (inTag) {
      if (c == '"' || c == '\'') quote = c;
      else if (c == '>') inTag = false;
    } else if (c == '<') {
      const size_t past = SkipUnparsed(text, size, at);
      if (past != at) {
        // What is skipped must be valid UTF-8 too.
        for (size_t inner = at; inner < past;) {
          const size_t step = Utf8SequenceLength(text, size, inner);
          if (step == 0) return L"invalid UTF-8 at byte " + std::to_wstring(inner);
          inner += step;
        }
        at = past;
        continue;
      }
      inTag = true;
    }
    at += length;
  }
  return std::wstring();
}

}  // namespace VexoManifest
