/*
 * Empties the caller's buffer, if there is one, and answers 0.
 */
#include "downloadwrapper/DefaultServers.h"

namespace Brisa {

int ReadDefaultServerHost(DefaultServer server, wchar_t* out, size_t capacity) {
  if (out != nullptr && capacity > 0) out[0] = L'\0';
  return 0;
}

}  // namespace Brisa
