// The code points of the lines that the build fuzzers write into UCD files.
#ifndef TAVO_FUZZ_UCD_LINES_H
#define TAVO_FUZZ_UCD_LINES_H

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

// pickRange draws a range, mostly small and low, sometimes up to all of Unicode.
inline void pickRange(FuzzedDataProvider& in, std::uint32_t& first, std::uint32_t& last) {
    const std::uint32_t limit = in.ConsumeIntegralInRange(0, 7) != 0 ? 0x400 : 0x110000;
    first = in.ConsumeIntegralInRange<std::uint32_t>(0, limit - 1);
    const std::uint32_t span =
        in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange<std::uint32_t>(0, limit);
    last = std::min<std::uint32_t>(first + span, 0x10FFFF);
}

// rangeText writes first..last as a line's first field does: "0041", or "0041..005A".
inline std::string rangeText(std::uint32_t first, std::uint32_t last) {
    char text[32];
    if (first == last) {
        std::snprintf(text, sizeof text, "%04X", first);
    } else {
        std::snprintf(text, sizeof text, "%04X..%04X", first, last);
    }
    return text;
}

#endif
