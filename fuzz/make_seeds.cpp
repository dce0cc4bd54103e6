// Writes the fuzzers' seed corpora: DIR/tables holds well-formed tables in every varint form and
// malformed ones, DIR/unicode holds UnicodeData.txt excerpts, DIR/text texts for the spans (a
// first byte that chooses the table and the bit, then the text), DIR/graphemes texts for
// spanGrapheme (a first byte that chooses the table, then the text).
//   tavo_fuzz_seeds DIR SHIPPED_TABLE [UNICODEDATA]
#include "tablekit.h"
#include "tables.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using tavo::test::Bytes;
using tavo::test::operator+;

namespace {

// Creates DIR's subfolders on demand, so main needs no setup step. Names must differ within a
// folder; the counters and loop indices see to that.
void put(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    tavo::test::writeBytes(dir / name, bytes);
}

// The parameter is a std::string, so a literal passed here ends at its first zero byte. Bytes from
// 0x80 up keep their value even where char is signed.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Records ascend by code point, and each First line is followed directly by its Last, the two
// standing for a whole range, such as 3400..4DBF.
const char* const ucdExcerpt =
    "0000;<control>;Cc;0;BN;;;;;N;NULL;;;;\n"
    "0009;<control>;Cc;0;S;;;;;N;CHARACTER TABULATION;;;;\n"
    "0020;SPACE;Zs;0;WS;;;;;N;;;;;\n"
    "0030;DIGIT ZERO;Nd;0;EN;;0;0;0;N;;;;;\n"
    "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
    "0085;<control>;Cc;0;B;;;;;N;NEXT LINE (NEL);;;;\n"
    "00A0;NO-BREAK SPACE;Zs;0;CS;<noBreak> 0020;;;;N;NON-BREAKING SPACE;;;;\n"
    "2028;LINE SEPARATOR;Zl;0;WS;;;;;N;;;;;\n"
    "3400;<CJK Ideograph Extension A, First>;Lo;0;L;;;;;N;;;;;\n"
    "4DBF;<CJK Ideograph Extension A, Last>;Lo;0;L;;;;;N;;;;;\n"
    "1F600;GRINNING FACE;So;0;ON;;;;;N;;;;;\n"
    "20000;<CJK Ideograph Extension B, First>;Lo;0;L;;;;;N;;;;;\n"
    "2A6DF;<CJK Ideograph Extension B, Last>;Lo;0;L;;;;;N;;;;;\n";

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tavo_fuzz_seeds DIR SHIPPED_TABLE [UNICODEDATA]\n");
        return 2;
    }
    const fs::path dir = argv[1];
    const fs::path tables = dir / "tables";
    const fs::path unicode = dir / "unicode";
    // Deletes everything under DIR before the inputs are read, so neither the shipped table nor
    // UNICODEDATA may lie inside it. Seeds of an earlier run don't linger.
    fs::remove_all(dir);

    const Bytes shipped = tavo::test::readBytes(argv[2]);
    put(tables, "shipped.bin", shipped);
    put(tables, "example.bin", tavo::test::exampleTable());
    put(tables, "empty-table.bin", tavo::test::header(0));
    put(tables, "trailing.bin", tavo::test::exampleTable() + Bytes{0xFF, 0x80});
    // The constant seed starts the same random sequence on every run.
    std::mt19937 rng(1);
    for (int i = 0; i < 24; ++i) {
        // The first four tables have 1 to 4 entries; from there the size grows by 11 a step, from
        // 52 at i = 4 to 261 at i = 23.
        const std::size_t n =
            i < 4 ? static_cast<std::size_t>(i + 1) : 8 + static_cast<std::size_t>(i) * 11;
        // The cast relies on the enumerators of Widths having the values 0 to 2 in the order of
        // names below: i = 4 gives 1, hence "random-mixed-4.bin".
        const auto widths = static_cast<tavo::test::Widths>(i % 3);
        const char* const names[] = {"minimal-", "mixed-", "fixed-"};
        const auto entries = tavo::test::randomEntries(rng, n, widths);
        put(tables, "random-" + std::string(names[i % 3]) + std::to_string(i) + ".bin",
            tavo::test::image(entries));
        // The same entries with an accelerator block, as tavo-table writes them.
        put(tables, "accelerated-" + std::to_string(i) + ".bin",
            tavo::test::acceleratedImage(entries));
    }
    // The number is the image's position in malformedImages(), so inserting one there renames the
    // seeds after it.
    int serial = 0;
    for (const tavo::test::Malformed& m : tavo::test::malformedImages()) {
        put(tables, "malformed-" + std::to_string(serial++) + ".bin", m.bytes);
    }

    const fs::path texts = dir / "text";
    // The third sample holds a lone continuation byte, an overlong form, a surrogate, a value
    // above U+10FFFF and, at the very end, a sequence cut short by the end of the text.
    const char* const samples[] = {
        "int main() { return value_1 + naïve; } // comment\n",
        "Chinese 中文 and CJK Extension B 𠀀𠀁, Gothic 𐌰𐌱, maths 𝐀𝐁, emoji 😀 after words",
        "ill-formed: \x80 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xF0\x9F\x98",
        "\t\n\x0B\x0C\r \xC2\x85\xC2\xA0\xE2\x80\xA8\xE3\x80\x80 spaces",
    };
    int textSerial = 0;
    for (const char* sample : samples) {
        // fuzz_spans takes the table from the low two bits and the property bit from the rest: 6
        // is table 2 with bit 1, 13 is table 1 with bit 3.
        for (unsigned choice : {0u, 1u, 6u, 13u}) {
            put(texts, "text-" + std::to_string(textSerial++) + ".txt",
                Bytes{static_cast<unsigned char>(choice)} + text(sample));
        }
    }

    // Texts for spanGrapheme, after a byte that chooses the table.
    const fs::path graphemes = dir / "graphemes";
    // A hex escape takes in every hex digit that follows, so the literals break before "1" and
    // "b"; joined, \x80 and 1 would read as \x801.
    const char* const clusters[] = {
        "e\xCC\x81 \r\n\r\r\n a\xCC\x88\xCC\x81 \xD8\x80"
        "1",
        "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB", // three regional indicators
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 "
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD a\xE2\x80\x8D"
        "b",
        "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8 \xEA\xB0\x80\xE1\x86\xA8", // jamo
        "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7 \xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D"
        "\xE0\xA4\xB7 \xE1\xB3\xB5\xE0\xA4\x95", // conjuncts, and a linker that starts one
        "ill-formed \xCC \x80\xCC\x81 \xED\xA0\x80\xCC\x81 \xF0\x9F\x98",
    };
    int clusterSerial = 0;
    for (const char* sample : clusters) {
        // One seed for each remainder that fuzz_graphemes distinguishes; with 3 it expects every
        // code point to be a cluster of its own, and 4 selects the built-in table.
        for (unsigned choice : {0u, 1u, 2u, 3u, 4u}) {
            put(graphemes, "text-" + std::to_string(clusterSerial++) + ".txt",
                Bytes{static_cast<unsigned char>(choice)} + text(sample));
        }
    }

    put(unicode, "excerpt.txt", text(ucdExcerpt));
    // The carriage return lands after the last semicolon, in a field that is otherwise empty.
    put(unicode, "crlf.txt", text("0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\r\n"));
    if (argc > 3) {
        // The first and last few hundred lines of the real file.
        std::ifstream in(argv[3]);
        std::string line;
        std::string head;
        std::vector<std::string> lines;
        while (std::getline(in, line)) {
            // getline drops the newline, so it is put back; a last line without one gains it.
            lines.push_back(line + "\n");
        }
        for (std::size_t i = 0; i < lines.size() && i < 300; ++i) {
            head += lines[i];
        }
        std::string tail;
        // The test keeps the unsigned subtraction from wrapping: 60 lines start at 0, 1000 at 900.
        // Below 400 lines, head and tail overlap.
        for (std::size_t i = lines.size() > 100 ? lines.size() - 100 : 0; i < lines.size(); ++i) {
            tail += lines[i];
        }
        // An empty or unreadable file gives no lines, and then neither seed is written.
        if (!lines.empty()) {
            put(unicode, "head.txt", text(head));
            put(unicode, "tail.txt", text(tail));
        }
    }
    return 0;
}
