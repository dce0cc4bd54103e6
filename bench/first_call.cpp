// tavo_first_call MODE: the time, in ns, of one first call in this fresh process, printed alone.
// bench/first_call.py runs it many times per mode, each run a new process, and reports medians:
//
//   icu         ICU's first u_isalnum
//   alnum       tavo::isAlphanumeric's first call: reads ../out/props.bin, checks it, answers
//   identifier  a PropTable of out/identifier.bin, and its first answer
//   embedded    tavo::builtinProperties()'s first call (loadImage of the table compiled in)
//   embedded-identifier  the same for builtinIdentifiers()
//   icu-category  ICU's first u_charType
//   category      tavo::generalCategory's first call (builtinCategories(), compiled in)
//
// A load recognises bytes equal to a table compiled into the program and skips checking them
// again. This program carries both built-in tables, as every program does with a shared libtavo;
// tavo_first_call_alone, built from this file with TAVO_FIRST_CALL_ALONE, calls neither builtin
// function, so that a static libtavo links neither table and its loads take the whole check.
#include "tavo.h"

#include <unicode/uchar.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

template <typename F>
long long timed(F f) {
    const auto start = std::chrono::steady_clock::now();
    const bool answer = f();
    const auto end = std::chrono::steady_clock::now();
    if (!answer) {
        std::fprintf(stderr, "tavo_first_call: the first call answered wrong\n");
        return -1;
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavo_first_call icu|alnum|identifier|embedded|"
                             "embedded-identifier|icu-category|category\n");
        return 2;
    }
    const char* mode = argv[1];
    long long ns = -1;
    if (std::strcmp(mode, "icu") == 0) {
        ns = timed([] { return u_isalnum(0x4E00) != 0; });
    } else if (std::strcmp(mode, "alnum") == 0) {
        ns = timed([] { return tavo::isAlphanumeric(0x4E00); });
    } else if (std::strcmp(mode, "identifier") == 0) {
        ns = timed([] {
            const tavo::PropTable table(TAVO_SOURCE_DIR "/out/identifier.bin");
            return table.hasProperty(0x4E00, tavo::xidStartBit);
        });
#ifndef TAVO_FIRST_CALL_ALONE
    } else if (std::strcmp(mode, "embedded") == 0) {
        ns = timed([] { return tavo::builtinProperties().hasProperty(0x4E00, 0); });
    } else if (std::strcmp(mode, "embedded-identifier") == 0) {
        ns =
            timed([] { return tavo::builtinIdentifiers().hasProperty(0x4E00, tavo::xidStartBit); });
    } else if (std::strcmp(mode, "icu-category") == 0) {
        ns = timed([] { return u_charType(0x4E00) == U_OTHER_LETTER; });
    } else if (std::strcmp(mode, "category") == 0) {
        ns = timed(
            [] { return tavo::generalCategory(0x4E00) == tavo::GeneralCategory::otherLetter; });
#endif
    } else {
        std::fprintf(stderr, "tavo_first_call: unknown mode %s\n", mode);
        return 2;
    }
    if (ns < 0) {
        return 1;
    }
    std::printf("%lld\n", ns);
    return 0;
}
