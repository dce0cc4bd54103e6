// isNFC and toNFC on arbitrary text, as UTF-8 and, read in pairs of bytes, as UTF-16, each in a
// buffer of its own size: toNFC is idempotent, isNFC(toNFC(s)) holds, isNFC(s) is whether toNFC(s)
// is s, and appendNFC appends what toNFC returns. With a table built from Debian's 15.0 UCD (the
// Unicode version of ICU 72), toNFC is ICU's NFC: of the UTF-16 text as it is (ICU takes an
// unpaired surrogate for a code point that composes with nothing, as tavo takes it for a
// boundary), and of the UTF-8 text piece by piece between its ill-formed sequences, which toNFC
// copies as they are.
#include "memory_file.h"
#include "tablekit.h"
#include "tavo.h"

#include <unicode/unorm2.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Ucd15 is the table of Debian's 15.0 UCD, when the machine has it.
struct Ucd15 {
    std::vector<unsigned char> image;
    tavo::PropTable table{nullptr};
    const UNormalizer2* nfc = nullptr;

    Ucd15() {
        const std::string dir = TAVO_UCD15_DIR "/";
        const std::string a = readText(dir + "UnicodeData.txt");
        const std::string b = readText(dir + "DerivedNormalizationProps.txt");
        tavo::tools::BuildRequest request;
        request.normalization = true;
        std::string error;
        UErrorCode status = U_ZERO_ERROR;
        nfc = unorm2_getNFCInstance(&status);
        if (a.empty() || b.empty() || U_FAILURE(status) ||
            !tavo::tools::buildTable({{"UnicodeData.txt", a}, {"props", b}}, request, image,
                                     error) ||
            !table.loadImage(image.data(), image.size())) {
            nfc = nullptr;
        }
    }
};

std::u16string icuNFC(const UNormalizer2* n, std::u16string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    std::u16string out(s.size() * 3 + 8, u'\0');
    const int32_t length = unorm2_normalize(n, s.data(), static_cast<int32_t>(s.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &status);
    require(U_SUCCESS(status), "ICU normalizes");
    out.resize(static_cast<std::size_t>(length));
    return out;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | cp >> 6));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | cp >> 12));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | cp >> 18));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// icuNFC8 is ICU's NFC of each well-formed piece of a UTF-8 text, the ill-formed sequences
// copied between them.
std::string icuNFC8(const UNormalizer2* n, std::string_view s) {
    std::string out;
    std::u16string piece;
    const auto flush = [&] {
        const std::u16string nfc = icuNFC(n, piece);
        for (std::size_t pos = 0; pos < nfc.size();) {
            appendUtf8(out, tavo::decodeUtf16(nfc, pos));
        }
        piece.clear();
    };
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t at = pos;
        const std::uint32_t cp = tavo::decodeUtf8(s, pos);
        if (cp == tavo::illFormed) {
            flush();
            out.append(s.substr(at, pos - at));
        } else if (cp < 0x10000) {
            piece.push_back(static_cast<char16_t>(cp));
        } else {
            piece.push_back(static_cast<char16_t>(0xD7C0 + (cp >> 10)));
            piece.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        }
    }
    flush();
    return out;
}

template <typename Text>
void holds(const tavo::PropTable* table, const Text& s) {
    using View = std::basic_string_view<typename Text::value_type>;
    const View view(s);
    const Text once = table != nullptr ? tavo::toNFC(*table, view) : tavo::toNFC(view);
    const Text twice = table != nullptr ? tavo::toNFC(*table, View(once)) : tavo::toNFC(View(once));
    require(once == twice, "toNFC is idempotent");
    const bool is = table != nullptr ? tavo::isNFC(*table, view) : tavo::isNFC(view);
    require(is == (once == s), "isNFC(s) is whether toNFC(s) is s");
    require(table != nullptr ? tavo::isNFC(*table, View(once)) : tavo::isNFC(View(once)),
            "isNFC(toNFC(s))");
    Text appended(s.substr(0, 3));
    if (table != nullptr) {
        tavo::appendNFC(*table, appended, view);
    } else {
        tavo::appendNFC(appended, view);
    }
    require(appended == s.substr(0, 3) + once, "appendNFC appends toNFC's answer");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Ucd15 ucd15;
    // Each in a buffer of its own size, so that a read past the end is one past an allocation.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::u16string text16(size / 2, u'\0');
    for (std::size_t i = 0; i < text16.size(); ++i) {
        text16[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    }
    holds(nullptr, text);
    holds(nullptr, text16);
    if (ucd15.nfc != nullptr) {
        holds(&ucd15.table, text);
        holds(&ucd15.table, text16);
        require(tavo::toNFC(ucd15.table, std::u16string_view(text16)) == icuNFC(ucd15.nfc, text16),
                "toNFC is ICU's NFC (UTF-16)");
        require(tavo::toNFC(ucd15.table, std::string_view(text)) == icuNFC8(ucd15.nfc, text),
                "toNFC is ICU's NFC of each well-formed piece (UTF-8)");
    }
    return 0;
}
