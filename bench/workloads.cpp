/*
 * Builds the texts that benchmarks run over, each a list of code points with a name and a note of
 * its source. Some come from files installed on the machine: a reader yields raw bytes, and a
 * decoder appends code points until the list holds limit of them. Catalogs and locale sources
 * first pass through parsers that pick out the useful strings. The rest are random draws from
 * fixed ranges. An unreadable source gives no error, just a workload whose points are empty.
 */
#include "workloads.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace bench {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so callers need no check of their own.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// appendUtf8 decodes UTF-8 into points, skipping malformed bytes, up to limit code points.
void appendUtf8(const std::string& text, std::vector<std::uint32_t>& points, std::size_t limit) {
    std::size_t i = 0;
    while (i < text.size() && points.size() < limit) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the number of continuation bytes; -1 marks a stray one (0x80..0xBF).
        const int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
        if (extra < 0 || (extra > 0 && i + static_cast<std::size_t>(extra) >= text.size())) {
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload. For E4 BD A0, extra is 2 and the mask 0x0F, so
        // cp goes 0x4, 0x13D, 0x4F60.
        std::uint32_t cp = extra == 0 ? b : b & (0x3Fu >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = ok && (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if (ok && cp <= 0x10FFFF) {
            points.push_back(cp);
            i += static_cast<std::size_t>(extra) + 1;
        } else {
            // Moves on by one byte, not the whole sequence, so that a character starting inside
            // the broken one is still found.
            ++i;
        }
    }
}

// Copies the bytes because at need not be aligned. The caller must have checked that at + 4 lies
// within s.
std::uint32_t le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// moTranslations returns the translated strings of a GNU .mo catalog, joined by newlines.
std::string moTranslations(const std::string& mo) {
    // The header must be whole before its fields are read. A catalog in the other byte order fails
    // the magic number and gives no text.
    if (mo.size() < 28 || le32(mo, 0) != 0x950412DEu) {
        return "";
    }
    const std::uint32_t n = le32(mo, 8);
    const std::uint32_t table = le32(mo, 16);
    std::string out;
    // Each table entry is a length and an offset, 8 bytes in all. The sum is taken in size_t so
    // that a large table offset does not wrap in 32 bits; an entry past the end stops the loop.
    for (std::size_t i = 0; i < n && std::size_t{table} + 8 * (i + 1) <= mo.size(); ++i) {
        const std::uint32_t length = le32(mo, table + 8 * i);
        const std::uint32_t offset = le32(mo, table + 8 * i + 4);
        if (std::size_t{offset} + length <= mo.size()) {
            out.append(mo, offset, length);
            out += '\n';
        }
    }
    return out;
}

// appendLcTimeNames appends the day and month names of a glibc locale source, with its <Uxxxx>
// escapes decoded, each name followed by a space.
void appendLcTimeNames(const std::string& text, std::vector<std::uint32_t>& points,
                       std::size_t limit) {
    static const char* const keys[] = {"abday", "day", "abmon", "mon", "alt_mon", "ab_alt_mon"};
    bool inTime = false;
    bool inNames = false;
    std::size_t pos = 0;
    while (pos < text.size() && points.size() < limit) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.rfind("LC_TIME", 0) == 0) {
            inTime = true;
            continue;
        }
        if (line.rfind("END LC_TIME", 0) == 0) {
            inTime = false;
        }
        if (!inTime) {
            continue;
        }
        if (!inNames) {
            for (const char* key : keys) {
                const std::size_t n = std::strlen(key);
                // The blank after the key makes it match whole: "mon" does not take a line that
                // starts with "mon_".
                if (line.compare(0, n, key) == 0 && n < line.size() &&
                    (line[n] == ' ' || line[n] == '\t')) {
                    inNames = true;
                }
            }
        }
        if (!inNames) {
            continue;
        }
        // The quoted names, with their escapes.
        bool quoted = false;
        for (std::size_t i = 0; i < line.size() && points.size() < limit; ++i) {
            if (line[i] == '"') {
                quoted = !quoted;
                if (!quoted) {
                    // The space goes in at the closing quote, so separators between names, outside
                    // quotes, add nothing.
                    points.push_back(' ');
                }
            } else if (quoted && line[i] == '<' && i + 1 < line.size() && line[i + 1] == 'U') {
                const std::size_t close = line.find('>', i);
                if (close == std::string::npos) {
                    break;
                }
                // With '<' at 1 and '>' at 7, the digits of <U4E00> are the 4 characters from 3.
                // Setting i to close then skips the escape.
                points.push_back(static_cast<std::uint32_t>(
                    std::stoul(line.substr(i + 2, close - i - 2), nullptr, 16)));
                i = close;
            } else if (quoted) {
                points.push_back(static_cast<unsigned char>(line[i]));
            }
        }
        // A line ending in '/' continues the list, so the next line is read for names without
        // needing a key.
        inNames = !line.empty() && line.back() == '/';
    }
}

std::vector<fs::path> sortedFiles(const fs::path& dir, const std::string& suffix) {
    std::vector<fs::path> files;
    std::error_code ec;
    // With ec, a missing directory gives an empty list instead of throwing.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            files.push_back(e.path());
        }
    }
    // Directory order is unspecified; sorting fixes which files fill the text before limit is
    // reached.
    std::sort(files.begin(), files.end());
    return files;
}

// Both ends of lo..hi are included, and the fixed seed repeats the same text from run to run.
std::vector<std::uint32_t> uniform(std::uint32_t lo, std::uint32_t hi, std::size_t n,
                                   unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::uint32_t> pick(lo, hi);
    std::vector<std::uint32_t> points(n);
    for (std::uint32_t& cp : points) {
        cp = pick(rng);
    }
    return points;
}

} // namespace

// The limit applies to each workload separately. Workloads without text stay in the list, so the
// caller must test for empty points.
std::vector<Workload> workloads(std::size_t limit) {
    std::vector<Workload> all;

    Workload prose{"prose", "/usr/share/common-licenses/GPL-3", {}};
    appendUtf8(readText(prose.source), prose.points, limit);
    all.push_back(prose);

    Workload cxx{"cxx", "/usr/include/c++/12/bits/stl_algo.h and others", {}};
    for (const char* header :
         {"/usr/include/c++/12/bits/stl_algo.h", "/usr/include/c++/12/bits/stl_vector.h",
          "/usr/include/c++/12/bits/basic_string.h"}) {
        // The headers share one list, so a later one only fills what the earlier ones left below
        // limit.
        appendUtf8(readText(header), cxx.points, limit);
    }
    all.push_back(cxx);

    for (const char* locale : {"zh_CN", "ja"}) {
        Workload catalog{std::string(locale) == "ja" ? "ja" : "zh",
                         std::string("/usr/share/locale/") + locale + "/LC_MESSAGES/*.mo",
                         {}};
        for (const fs::path& mo :
             sortedFiles(std::string("/usr/share/locale/") + locale + "/LC_MESSAGES", ".mo")) {
            appendUtf8(moTranslations(readText(mo)), catalog.points, limit);
        }
        all.push_back(catalog);
    }

    Workload names{"lc_time", "the LC_TIME names of /usr/share/i18n/locales (package locales)", {}};
    // The empty suffix matches every regular file, as locale sources have no common extension.
    for (const fs::path& file : sortedFiles("/usr/share/i18n/locales", "")) {
        appendLcTimeNames(readText(file), names.points, limit);
    }
    all.push_back(names);

    all.push_back({"bmp", "uniform over U+0000..U+FFFF", uniform(0, 0xFFFF, limit, 7)});
    // 16 of the 17 planes lie above U+FFFF, so about 94% of these points do too, unlike in bmp.
    all.push_back({"uniform", "uniform over U+0000..U+10FFFF", uniform(0, 0x10FFFF, limit, 42)});
    all.push_back({"ascii", "uniform over U+0020..U+007E", uniform(0x20, 0x7E, limit, 43)});
    all.push_back({"cjk", "uniform over U+4E00..U+9FFF", uniform(0x4E00, 0x9FFF, limit, 44)});
    return all;
}

} // namespace bench
