#include "table_format.h"

namespace tavo {
namespace image {

std::uint32_t decodeVarint(const unsigned char*& p) noexcept {
    std::uint32_t value = 0;
    const unsigned n = fieldAt(p, value);
    if (n != 0) {
        p += n;
        return value;
    }
    // A malformed field of more than 5 bytes: the rest adds nothing, and is skipped.
    p += maxVarintBytes;
    while ((*p++ & 0x80u) != 0) {
    }
    return value;
}

} // namespace image
} // namespace tavo
