// tavo-table build --normalization: the table of NFC classes that isNFC, toNFC and combiningClass
// read, from UnicodeData.txt (Canonical_Combining_Class and the canonical decompositions) and
// DerivedNormalizationProps.txt (NFC_QC and Full_Composition_Exclusion). The entries give each
// code point its class; the part "TVNF" (normalization_part.h) says what each class is and holds
// the decompositions and the pairs that compose. Hangul syllables decompose and compose by their
// arithmetic and have no record.
#include "tablekit.h"

#include "accelerator.h"
#include "normalization_part.h"
#include "table_encoding.h"
#include "table_parts.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavo {
namespace tools {
namespace {

// The half-open range from hangulFirst covers U+AC00 to U+D7A3 (0xAC00 + 11172 - 1). numberClasses
// and appendDecompositions must leave out the same range: the first withholds the "decomposes"
// flag, the second the record, and a flag without a record would make the table contradict itself.
constexpr std::uint32_t hangulFirst = 0xAC00;
constexpr std::uint32_t hangulCount = 11172;

// The result is a view into the same text, empty when s is all blanks. A carriage return is
// dropped only at the back, which is where a CRLF file leaves one.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// There is one more field than there are semicolons, so the result is never empty and f[0] can be
// read without a test: "a; b;" gives "a", "b" and "". The fields are views, valid only while the
// text behind line lives.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t semi = line.find(';', from);
        // After a final semicolon, from equals line.size(), which substr accepts and answers with
        // an empty field.
        out.push_back(trim(line.substr(from, semi == std::string_view::npos ? semi : semi - from)));
        if (semi == std::string_view::npos) {
            return out;
        }
        from = semi + 1;
    }
}

// The data of one code point that the classes are made of.
struct Data {
    // The three vectors are indexed directly by code point, so an index must be below
    // codepointLimit. A code point that no input line mentions keeps ccc 0.
    std::vector<std::uint8_t> ccc = std::vector<std::uint8_t>(codepointLimit, 0);
    // Zero stands for Yes, which is also what a code point without an NFC_QC line gets.
    std::vector<std::uint8_t> quickCheck = std::vector<std::uint8_t>(codepointLimit, 0);
    // Exclusion does not enter the class key; it sets a bit in the decomposition's record and
    // keeps the pair out of the list of those that compose.
    std::vector<bool> excluded = std::vector<bool>(codepointLimit, false);
    // The map's ascending order matters: appendDecompositions relies on it for its index of
    // planes.
    std::map<std::uint32_t, std::vector<std::uint32_t>> decompositions;
};

// The result is false in every case, so that a reader can report a fault and fail in one return
// statement.
bool where(const InputText& input, std::size_t line, const std::string& message,
           std::string& error) {
    error = input.path + ":" + std::to_string(line) + ": " + message;
    return false;
}

// Each line sets only the code point of its first field, so the two lines that bound a range in
// UnicodeData.txt give nothing to the code points between them, which keep ccc 0 and no
// decomposition. On failure data may be partly filled.
bool readUnicodeData(const InputText& input, Data& data, std::string& error) {
    std::size_t pos = 0;
    std::string_view line;
    std::size_t number = 0;
    while (nextLine(input.text, pos, line)) {
        ++number;
        // The test for an empty line comes first because front() needs at least one character.
        // Skipped lines are still counted, so that a message names the line as an editor shows it.
        if (trim(line).empty() || line.front() == '#') {
            continue;
        }
        const std::vector<std::string_view> f = fields(line);
        std::uint32_t cp = 0;
        std::string problem;
        // Fields 0, 3 and 5 are the ones read, hence the minimum of six. Too short a line stops
        // the test before the parser runs and leaves problem empty, which selects the message
        // about fields.
        if (f.size() < 6 || !parseCodepointField(f[0], "UnicodeData.txt", cp, problem)) {
            return where(input, number,
                         problem.empty() ? "a line of UnicodeData.txt has 15 fields" : problem,
                         error);
        }
        unsigned ccc = 0;
        // Testing ccc before each further digit keeps the number from overflowing however long the
        // field is: "23000" grows through 2, 23, 230 and 2300, and the next digit finds it above
        // 254 and breaks off with 256, which the check below rejects.
        for (const char c : f[3]) {
            if (c < '0' || c > '9' || ccc > 254) {
                ccc = 256;
                break;
            }
            ccc = ccc * 10 + static_cast<unsigned>(c - '0');
        }
        // An empty field needs its own test, since the loop would leave it as a valid 0.
        if (f[3].empty() || ccc > 254) {
            return where(input, number,
                         "the combining class " + quoted(std::string(f[3])) +
                             " is not a number from 0 to 254",
                         error);
        }
        data.ccc[cp] = static_cast<std::uint8_t>(ccc);
        const std::string_view d = f[5];
        if (d.empty() || d.front() == '<') {
            continue; // none, or a compatibility decomposition
        }
        std::vector<std::uint32_t> to;
        std::size_t at = 0;
        while (at < d.size()) {
            // Without a further space, find gives npos and min turns it into the field's end. For
            // "0041 0300", space is 4 and then 9, so at goes 0, 5, 10 and the loop ends past the
            // size of 9.
            const std::size_t space = std::min(d.find(' ', at), d.size());
            std::uint32_t c = 0;
            if (!parseCodepointField(d.substr(at, space - at), "UnicodeData.txt", c, problem)) {
                return where(input, number, "the decomposition: " + problem, error);
            }
            to.push_back(c);
            at = space + 1;
        }
        // A record has room for one code point and the number of one second, so a longer
        // decomposition cannot be stored.
        if (to.empty() || to.size() > 2) {
            return where(input, number,
                         "the canonical decomposition of " + codepointText(cp) + " has " +
                             std::to_string(to.size()) +
                             " code points, where a table holds one or two",
                         error);
        }
        data.decompositions[cp] = to;
    }
    return true;
}

// quickChecks is only ever set to true, so the caller must start it at false. Where lines overlap,
// a later NFC_QC line overwrites an earlier one.
bool readNormalizationProps(const InputText& input, Data& data, bool& quickChecks,
                            std::string& error) {
    std::size_t pos = 0;
    std::string_view line;
    std::size_t number = 0;
    while (nextLine(input.text, pos, line)) {
        ++number;
        const std::string_view content = trim(line.substr(0, line.find('#')));
        if (content.empty()) {
            continue;
        }
        const std::vector<std::string_view> f = fields(content);
        // The number of fields is part of the test. Lines of other properties are skipped before
        // their code points are parsed, so a form of theirs that the parser would refuse does no
        // harm.
        const bool exclusion = f.size() == 2 && f[1] == "Full_Composition_Exclusion";
        const bool quick = f.size() == 3 && (f[1] == "NFC_QC" || f[1] == "NFC_Quick_Check");
        if (!exclusion && !quick) {
            continue; // another property
        }
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::string problem;
        // A lone code point has no dots: substr(0, npos) is then the whole field, and parsing it
        // twice makes first and last equal. For "0340..0341", dots is 4 and the last code point
        // starts at 6.
        const std::size_t dots = f[0].find("..");
        if (!parseCodepointField(f[0].substr(0, dots), "the file", first, problem) ||
            !parseCodepointField(dots == std::string_view::npos ? f[0] : f[0].substr(dots + 2),
                                 "the file", last, problem) ||
            last < first) {
            return where(input, number, problem.empty() ? "a reversed range" : problem, error);
        }
        // A line that says Y keeps this 0 and so writes Yes over its range.
        std::uint8_t value = 0;
        if (quick) {
            if (f[2] == "M" || f[2] == "Maybe") {
                value = image::quickCheckMaybe;
            } else if (f[2] == "N" || f[2] == "No") {
                value = image::quickCheckNo;
            } else if (f[2] != "Y" && f[2] != "Yes") {
                return where(input, number,
                             "NFC_QC " + quoted(std::string(f[2])) + " is not Y, N or M", error);
            }
            quickChecks = true;
        }
        for (std::uint32_t cp = first; cp <= last; ++cp) {
            if (quick) {
                data.quickCheck[cp] = value;
            } else {
                data.excluded[cp] = true;
            }
        }
    }
    return true;
}

// The low byte goes first (0x1234 becomes 34 12) and bits above the sixteenth are dropped
// silently, so a caller must have checked that its value fits.
void put16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// put16 writes the low two bytes and the third follows: U+1D165 becomes 65 D1 01.
void put24(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, v);
    out.push_back(static_cast<unsigned char>(v >> 16));
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, v);
    put16(out, v >> 16);
}

// readNormalizationInputs reads the UnicodeData.txt and the DerivedNormalizationProps.txt among
// sources into data, and the table's Unicode version.
bool readNormalizationInputs(const std::vector<InputText>& sources, const BuildRequest& request,
                             Data& data, std::string& version, std::string& error) {
    // Both pointers refer into sources.
    const InputText* unicodeData = nullptr;
    const InputText* props = nullptr;
    for (const InputText& source : sources) {
        const bool isData = isUnicodeData(source.text);
        // The reference picks the pointer to fill, so the files may come in either order. Whatever
        // isUnicodeData does not recognise counts as the property file, and a second file of
        // either kind finds its slot taken.
        const InputText*& slot = isData ? unicodeData : props;
        if (slot != nullptr) {
            error = "--normalization takes one UnicodeData.txt and one "
                    "DerivedNormalizationProps.txt: " +
                    slot->path + " and " + source.path + " are both a " +
                    (isData ? "UnicodeData.txt" : "property file");
            return false;
        }
        slot = &source;
    }
    if (unicodeData == nullptr || props == nullptr) {
        error = "--normalization needs UnicodeData.txt (Canonical_Combining_Class and the "
                "decompositions) and DerivedNormalizationProps.txt (NFC_QC and "
                "Full_Composition_Exclusion)";
        return false;
    }
    bool quickChecks = false;
    if (!readUnicodeData(*unicodeData, data, error) ||
        !readNormalizationProps(*props, data, quickChecks, error)) {
        return false;
    }
    // Without this check a file that lacks the property would quietly make every code point NFC_QC
    // Yes.
    if (!quickChecks) {
        error = props->path + ": gives no NFC_QC";
        return false;
    }
    // A version given in the request wins and skips the comparison of the inputs. Otherwise one
    // input's version is enough, and when neither states one the version stays empty.
    version = request.unicodeVersion;
    if (version.empty()) {
        const std::string a = inputUnicodeVersion(unicodeData->text);
        const std::string b = inputUnicodeVersion(props->text);
        if (!a.empty() && !b.empty() && a != b) {
            error = "the inputs are not of one Unicode version: " + unicodeData->path + " of " + a +
                    ", " + props->path + " of " + b +
                    " (--unicode-version X.Y.Z names the table's)";
            return false;
        }
        version = a.empty() ? b : a;
    }
    return true;
}

// pairSeconds returns in seconds, sorted, the second code points of the decompositions to pairs.
bool pairSeconds(const Data& data, std::vector<std::uint32_t>& seconds, std::string& error) {
    // The seconds of the pairs, and the firsts of those that compose.
    for (const auto& [cp, to] : data.decompositions) {
        // Pairs excluded from composition count too, since their records still name a second code
        // point. A decomposition to a single code point has none.
        if (to.size() == 2) {
            if (std::find(seconds.begin(), seconds.end(), to[1]) == seconds.end()) {
                seconds.push_back(to[1]);
            }
        }
    }
    if (seconds.size() > image::maxSeconds) {
        error = "the decompositions have " + std::to_string(seconds.size()) +
                " second code points, where a table holds " + std::to_string(image::maxSeconds);
        return false;
    }
    // appendDecompositions finds a second's number by binary search, which needs this order.
    std::sort(seconds.begin(), seconds.end());
    return true;
}

// numberClasses gives each code point its key (ccc and flags) and its class, the classes' keys
// in order and their names.
bool numberClasses(const Data& data, std::vector<std::uint16_t>& key,
                   std::vector<std::uint16_t>& keys, std::vector<std::uint8_t>& classOf,
                   std::vector<std::pair<std::string, std::string>>& names, std::string& error) {
    // Each code point's class: class 0 is ccc 0 and NFC_QC Yes without flags, the others are
    // numbered in the order of their ccc and flags.
    key.assign(codepointLimit, 0);
    // Key 0 is put in by hand so that it sorts first and is class 0 whatever the data holds.
    keys = {0};
    for (std::uint32_t cp = 0; cp < codepointLimit; ++cp) {
        const bool hangul = cp >= hangulFirst && cp < hangulFirst + hangulCount;
        // The low two bits are the quick check value and 0x04 says that a record exists. With the
        // combining class in the high byte, ccc 230 with NFC_QC Yes and a decomposition gives
        // 0xE604.
        const unsigned flags =
            data.quickCheck[cp] | (data.decompositions.count(cp) != 0 && !hangul ? 0x04u : 0u);
        key[cp] = static_cast<std::uint16_t>(unsigned{data.ccc[cp]} << 8 | flags);
        keys.push_back(key[cp]);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // A class number is one byte, so 256 classes, numbered 0 to 255, are the most that fit.
    if (keys.size() > 256) {
        error = "the data makes " + std::to_string(keys.size()) +
                " classes of combining class and NFC_QC, where a table holds 256";
        return false;
    }
    classOf.assign(codepointLimit, 0);
    for (std::uint32_t cp = 0; cp < codepointLimit; ++cp) {
        // Each key is in keys, so lower_bound finds it exactly and its position is the class: with
        // keys 0, 0x0004 and 0xE600, a code point of key 0xE600 gets class 2.
        classOf[cp] = static_cast<std::uint8_t>(
            std::lower_bound(keys.begin(), keys.end(), key[cp]) - keys.begin());
    }
    // The names go out in the order of the keys, so a name's position is its class number.
    // Indexing quick by the low two bits relies on Maybe being 1 and No being 2.
    for (const std::uint16_t k : keys) {
        static const char* const quick[] = {"Yes", "Maybe", "No"};
        std::string name = "ccc " + std::to_string(k >> 8) + " NFC_QC " + quick[k & 3];
        name += (k & 0x04) != 0 ? " decomposes" : "";
        names.emplace_back(name, "");
    }
    return true;
}

// appendQuietWords appends the quiet words of the part and the blocks' numbers of them.
bool appendQuietWords(const std::vector<std::uint16_t>& key, std::vector<unsigned char>& part,
                      std::string& error) {
    // The quiet words: a bit per code point of the BMP of ccc 0 and NFC_QC Yes, but for the
    // surrogates, so that a reader of UTF-8 that tests a three-byte sequence's bit needs no test
    // of them; the blocks of 64 name their words, which repeat.
    std::vector<std::uint64_t> words;
    std::vector<unsigned char> wordOf;
    for (std::uint32_t block = 0; block < image::quietBlocks; ++block) {
        std::uint64_t word = 0;
        for (std::uint32_t i = 0; i < 64; ++i) {
            const std::uint32_t cp = block * 64 + i;
            // The mask 0xFF03 passes over the flag 0x04, so a code point that decomposes but is
            // NFC_QC Yes, such as U+00C0 with key 0x0004, is still quiet.
            const bool quiet = (key[cp] & 0xFF03) == 0 && (cp < 0xD800 || cp > 0xDFFF);
            // The lowest code point of a block takes bit 0: U+0041 is bit 1 of block 1.
            word |= quiet ? std::uint64_t{1} << i : 0;
        }
        auto it = std::find(words.begin(), words.end(), word);
        if (it == words.end()) {
            words.push_back(word);
            // push_back may move the words, so the iterator is taken afresh.
            it = words.end() - 1;
        }
        // Checking right after the word is added keeps its index at 255 or below, which the cast
        // to a byte needs.
        if (words.size() > 256) {
            error = "the code points of ccc 0 and NFC_QC Yes make more than 256 kinds of block of "
                    "64 code points, where a table holds 256";
            return false;
        }
        wordOf.push_back(static_cast<unsigned char>(it - words.begin()));
    }
    part.insert(part.end(), wordOf.begin(), wordOf.end());
    // There are 1 to 256 words, so the count is stored less one to fit a byte.
    part.push_back(static_cast<unsigned char>(words.size() - 1));
    for (const std::uint64_t w : words) {
        put32(part, static_cast<std::uint32_t>(w));
        put32(part, static_cast<std::uint32_t>(w >> 32));
    }
    return true;
}

// appendDecompositions appends the part's decompositions plane by plane, the seconds and the
// pairs that compose.
bool appendDecompositions(const Data& data, const std::vector<std::uint32_t>& seconds,
                          std::vector<unsigned char>& part, std::string& error) {
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> records;
    for (const auto& [cp, to] : data.decompositions) {
        if (cp < hangulFirst || cp >= hangulFirst + hangulCount) {
            records.emplace_back(cp, to);
        }
    }
    // Record numbers and their count are written with put16, which would cut off a larger value.
    if (records.size() > 0xFFFF) {
        error = "the data has more than 65,535 canonical decompositions";
        return false;
    }
    std::size_t record = 0;
    // Entry p is the number of the first record at or past plane p, so plane p's records run from
    // entry p up to entry p + 1; that is why the loop goes one past the last plane. With records
    // for U+00C0, U+00C1 and U+1D15E the entries begin 0, 2, 3.
    for (std::uint32_t plane = 0; plane <= image::normalizationPlanes; ++plane) {
        while (record < records.size() && (records[record].first >> 16) < plane) {
            ++record;
        }
        put16(part, static_cast<std::uint32_t>(record));
    }
    for (const auto& r : records) {
        // The low 16 bits are enough, because the index above tells the plane.
        put16(part, r.first & 0xFFFF);
    }
    for (const auto& [cp, to] : records) {
        // The mapping packs the first code point in the low bits, then the second's position plus
        // one from secondShift up, where 0 means that there is no second. With the sorted seconds
        // 0300 and 0301, U+00C0 (0041 0300) stores 1 there. lower_bound finds the second exactly,
        // as pairSeconds gathered them from the same decompositions.
        std::uint32_t mapping = to[0];
        if (to.size() == 2) {
            const auto s = std::lower_bound(seconds.begin(), seconds.end(), to[1]);
            mapping |= static_cast<std::uint32_t>(s - seconds.begin() + 1) << image::secondShift;
        }
        mapping |= data.excluded[cp] ? image::excludedBit : 0;
        put32(part, mapping);
    }
    part.push_back(static_cast<unsigned char>(seconds.size()));
    for (const std::uint32_t s : seconds) {
        put24(part, s);
    }
    // Each pair carries the number of its record, and sorting orders them by first and then second
    // code point. Only the record number is written, since the record already holds both code
    // points. There are no more pairs than records, so the count fits 16 bits.
    std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t>> pairs;
    for (std::size_t r = 0; r < records.size(); ++r) {
        const auto& [cp, to] = records[r];
        if (to.size() == 2 && !data.excluded[cp]) {
            pairs.push_back({{to[0], to[1]}, static_cast<std::uint32_t>(r)});
        }
    }
    std::sort(pairs.begin(), pairs.end());
    put16(part, static_cast<std::uint32_t>(pairs.size()));
    for (const auto& p : pairs) {
        put16(part, p.second);
    }
    return true;
}

} // namespace

// The table is assigned only after the inputs are read and the part is complete, so a failure
// leaves the caller's table as it was.
bool buildNormalizationTable(const std::vector<InputText>& sources, const BuildRequest& request,
                             std::vector<unsigned char>& table, std::string& error) {
    Data data;
    std::string version;
    std::vector<std::uint32_t> seconds;
    std::vector<std::uint16_t> key;
    std::vector<std::uint16_t> keys;
    std::vector<std::uint8_t> classOf;
    std::vector<std::pair<std::string, std::string>> names;
    if (!readNormalizationInputs(sources, request, data, version, error) ||
        !pairSeconds(data, seconds, error) ||
        !numberClasses(data, key, keys, classOf, names, error)) {
        return false;
    }
    // The part: classes, decompositions plane by plane, seconds, the pairs that compose.
    std::vector<unsigned char> part = {image::normalizationVersion,
                                       static_cast<unsigned char>(keys.size() - 1)};
    // Each class takes two bytes, the combining class and then the flags, which is the reverse of
    // the order put16 would give.
    for (const std::uint16_t k : keys) {
        part.push_back(static_cast<unsigned char>(k >> 8));
        part.push_back(static_cast<unsigned char>(k & 0xFF));
    }
    // Both calls append to part, so their order is the layout: quiet words first, then the
    // decompositions.
    if (!appendQuietWords(key, part, error) || !appendDecompositions(data, seconds, part, error)) {
        return false;
    }

    const std::vector<image::Range> entries = collectRanges(classOf);
    table = encodeTable(entries, request.encoding);
    if (request.accelerator) {
        // isNFC and toNFC read the classes of a text's code points, whose loads do not wait for one
        // another, and pass over the quiet code points of the BMP without them: a paged BMP keeps
        // the tables within 32,000 bytes.
        appendValueAccelerator(table, entries, true);
    }
    // The description must be appended directly before the part, because normalizationFaultText
    // reports a normalization part that does not start right behind a description of values.
    appendValuesDescription(table, version, "NFC_Class", names);
    appendPart(table, image::normalizationSignature, part);
    return true;
}

// An empty result means nothing to report here, which includes an image without a normalization
// part and one whose parts checkParts does not accept.
std::string normalizationFaultText(const unsigned char* image, std::size_t size,
                                   const image::TableShape& shape) {
    const image::Accelerator block = image::checkAccelerator(image, size, shape);
    const image::Parts parts = image::checkParts(image, size, shape, block);
    std::size_t n = 0;
    const unsigned char* part =
        parts.ok() ? image::findNormalization(
                         image, size, block.ok() ? block.offset + block.size : shape.entriesEnd, n)
                   : nullptr;
    if (part == nullptr) {
        return "";
    }
    // The offset is that of the part's contents, behind its header; the message about placement
    // subtracts partHeaderSize to point at the header itself.
    const std::size_t at = static_cast<std::size_t>(part - image);
    const unsigned char* d =
        parts.descriptionOffset != 0 ? image + parts.descriptionOffset : nullptr;
    if (d == nullptr || !image::DescriptionReader(d).ofValues() ||
        part != d + parts.descriptionSize + image::partHeaderSize) {
        return "offset " + std::to_string(at - image::partHeaderSize) +
               ": a normalization part that does not follow a description of values at once";
    }
    // checkNormalization answers n + 1 when it finds no fault. Any other value is an offset within
    // the part, so at is added to give the offset in the image.
    const std::size_t fault =
        image::checkNormalization(part, n, image, shape, image::DescriptionReader(d).valueCount());
    if (fault != n + 1) {
        return "offset " + std::to_string(at + fault) +
               ": a normalization part that breaks its layout or disagrees with the entries";
    }
    return "";
}

} // namespace tools
} // namespace tavo
