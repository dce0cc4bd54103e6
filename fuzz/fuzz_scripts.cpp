// Script_Extensions on arbitrary input. An input that begins "OVAT" is a table image for
// ScriptExtensions::loadImage over builtinScripts(): refused or loaded, it never reads outside the
// image, and a loaded one answers sets of the Script table's scripts, never empty. Any other input
// is text: resolvedScripts of it as UTF-8 must equal the intersection of its code points' augmented
// sets (every script for none; empty for an ill-formed sequence), and the same code points in
// UTF-16 must resolve alike.
#include "tavo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

void appendUtf16(std::u16string& out, std::uint32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
}

void image(const std::uint8_t* data, std::size_t size) {
    // A copy of its own size, so that a read past it is caught.
    std::vector<unsigned char> bytes(data, data + size);
    tavo::ScriptExtensions x;
    if (!x.loadImage(bytes.data(), bytes.size(), tavo::builtinScripts())) {
        check(!x.isLoaded() && x.of('a').empty() && x.resolved("a").empty());
        return;
    }
    const std::uint32_t points[] = {0, 'a', 0x300, 0x30FC, 0xFFFF, 0x10000, 0x10FFFF, 0x110000};
    for (const std::uint32_t cp : points) {
        const tavo::ScriptSet& set = x.of(cp);
        check(!set.empty() && (set & x.all()) == set);
    }
    const tavo::ScriptSet r = x.resolved("a\xE3\x83\xBC");
    check((r & x.all()) == r);
}

void text(const std::uint8_t* data, std::size_t size) {
    const tavo::ScriptExtensions& x = tavo::builtinScriptExtensions();
    const std::string_view u8(reinterpret_cast<const char*>(data), size);
    tavo::ScriptSet want = x.all();
    bool illFormed = false;
    std::u16string u16;
    for (std::size_t pos = 0; pos < u8.size();) {
        const std::uint32_t cp = tavo::decodeUtf8(u8, pos);
        if (cp == tavo::illFormed) {
            illFormed = true;
            break;
        }
        want &= x.augmented(cp);
        appendUtf16(u16, cp);
    }
    const tavo::ScriptSet got = tavo::resolvedScripts(u8);
    if (illFormed) {
        check(got.empty());
        return;
    }
    check(got == want);
    check(tavo::resolvedScripts(std::u16string_view(u16)) == want);
    check(tavo::isSingleScript(u8) == !want.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 4 && std::memcmp(data, "OVAT", 4) == 0) {
        image(data, size);
    } else {
        text(data, size);
    }
    return 0;
}
