// A translation unit that uses the library's header and nothing else: whatever static
// initialisation the header brings would show in this object file.
#include "tavo.h"

bool tavoHeaderProbe(std::uint32_t cp) {
    return tavo::isAlphanumeric(cp) || tavo::isWhitespace(cp);
}
