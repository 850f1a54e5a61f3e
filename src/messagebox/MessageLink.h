#pragma once
// Links in message text: finding the first link target of a text. Opening a
// target is the web-address helpers' job (util/WebAddress.h).
#include <cstddef>

#include "util/WebAddress.h"

namespace Brisa {

constexpr size_t kLinkTargetChars = 1024;

enum class LinkExtraction {
  kNone,     // no complete anchor: the remembered link stays as it was
  kFound,    // the target was copied
  kTooLong,  // the target does not fit: the remembered link is emptied
};

// Finds the first `a href="` (case-sensitive) and copies the text up to the
// next double quote into target (kLinkTargetChars characters).
LinkExtraction ExtractFirstLink(const wchar_t* text, wchar_t* target);

}  // namespace Brisa
