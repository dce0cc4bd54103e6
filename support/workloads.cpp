#include "workloads.h"

#include "tavo.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>

namespace bench {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// appendCodePoints decodes UTF-8 into points with tavo::decodeUtf8, skipping each ill-formed
// sequence (overlong forms, surrogates, values past U+10FFFF, cut sequences), up to limit code
// points.
void appendCodePoints(const std::string& text, std::vector<std::uint32_t>& points,
                      std::size_t limit) {
    std::size_t pos = 0;
    while (pos < text.size() && points.size() < limit) {
        const std::uint32_t cp = tavo::decodeUtf8(text, pos);
        if (cp != tavo::illFormed) {
            points.push_back(cp);
        }
    }
}

std::uint32_t le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// moTranslations returns the translated strings of a GNU .mo catalog, joined by newlines.
std::string moTranslations(const std::string& mo) {
    if (mo.size() < 28 || le32(mo, 0) != 0x950412DEu) {
        return "";
    }
    const std::uint32_t n = le32(mo, 8);
    const std::uint32_t table = le32(mo, 16);
    std::string out;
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
                    points.push_back(' ');
                }
            } else if (quoted && line[i] == '<' && i + 1 < line.size() && line[i + 1] == 'U') {
                const std::size_t close = line.find('>', i);
                if (close == std::string::npos) {
                    break;
                }
                points.push_back(static_cast<std::uint32_t>(
                    std::stoul(line.substr(i + 2, close - i - 2), nullptr, 16)));
                i = close;
            } else if (quoted) {
                points.push_back(static_cast<unsigned char>(line[i]));
            }
        }
        inNames = !line.empty() && line.back() == '/';
    }
}

std::vector<fs::path> sortedFiles(const fs::path& dir, const std::string& suffix) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// distinct returns n code points drawn from lo..hi without repeating one, in random order (all of
// the range, shuffled, when it holds n or fewer), so that no short batch repeats and the branch
// predictor cannot learn the workload.
std::vector<std::uint32_t> distinct(std::uint32_t lo, std::uint32_t hi, std::size_t n,
                                    unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> points;
    const std::size_t span = std::size_t{hi} - lo + 1;
    if (span <= n) {
        for (std::uint32_t cp = lo; cp <= hi; ++cp) {
            points.push_back(cp);
        }
    } else {
        // Floyd's sampling: n distinct values of the range.
        std::vector<bool> taken(span);
        for (std::size_t j = span - n; j < span; ++j) {
            std::size_t t = std::uniform_int_distribution<std::size_t>(0, j)(rng);
            if (taken[t]) {
                t = j;
            }
            taken[t] = true;
            points.push_back(lo + static_cast<std::uint32_t>(t));
        }
    }
    std::shuffle(points.begin(), points.end(), rng);
    return points;
}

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

// letters returns n code points drawn from the ranges, for text in scripts of plane 1.
std::vector<std::uint32_t>
letters(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges, std::size_t n,
        unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> points;
    while (points.size() < n) {
        const auto& r = ranges[rng() % ranges.size()];
        points.push_back(std::uniform_int_distribution<std::uint32_t>(r.first, r.second)(rng));
    }
    return points;
}

// proseText is English prose: the licence texts that every Debian system has, each once (a link
// to another is left out), 237 Ki code points. A single one (GPL-3, 35 Ki) is short enough for a
// branch predictor to learn over the iterations of a benchmark: a tokeniser run on it back to back
// took less than half the time that it took with other work between the passes.
Workload proseText(std::size_t limit) {
    Workload prose{"prose", "/usr/share/common-licenses/*", {}};
    for (const fs::path& file : sortedFiles("/usr/share/common-licenses", "")) {
        if (!fs::is_symlink(file)) {
            appendCodePoints(readText(file), prose.points, limit);
        }
    }
    return prose;
}

Workload cxxText(std::size_t limit) {
    Workload cxx{"cxx", "/usr/include/c++/12/bits/stl_algo.h and others", {}};
    for (const char* header :
         {"/usr/include/c++/12/bits/stl_algo.h", "/usr/include/c++/12/bits/stl_vector.h",
          "/usr/include/c++/12/bits/basic_string.h"}) {
        appendCodePoints(readText(header), cxx.points, limit);
    }
    return cxx;
}

// catalogText is the translated messages of a locale's catalogs.
Workload catalogText(const std::string& name, const std::string& locale, std::size_t limit) {
    Workload catalog{name, "/usr/share/locale/" + locale + "/LC_MESSAGES/*.mo", {}};
    for (const fs::path& mo : sortedFiles("/usr/share/locale/" + locale + "/LC_MESSAGES", ".mo")) {
        appendCodePoints(moTranslations(readText(mo)), catalog.points, limit);
    }
    return catalog;
}

// afterEachWord fills w with text and one of the sequences, in turn, after each word (before a
// space that follows another code point), up to limit code points.
Workload afterEachWord(Workload w, const std::vector<std::uint32_t>& text,
                       const std::vector<std::vector<std::uint32_t>>& sequences,
                       std::size_t limit) {
    for (std::size_t i = 0, n = 0; i < text.size() && w.points.size() < limit; ++i) {
        if (text[i] == ' ' && !w.points.empty() && w.points.back() != ' ') {
            const auto& s = sequences[n++ % sequences.size()];
            w.points.insert(w.points.end(), s.begin(), s.end());
        }
        w.points.push_back(text[i]);
    }
    return w;
}

} // namespace

std::vector<Workload> graphemeTexts(std::size_t limit) {
    std::vector<Workload> all;
    all.push_back(proseText(limit));
    all.push_back(cxxText(limit));
    all.push_back(catalogText("zh", "zh_CN", limit));
    all.push_back(catalogText("hi", "hi", limit));
    // English with an emoji sequence after each word: faces, skin tones, flags, ZWJ families.
    const std::vector<std::vector<std::uint32_t>> sequences = {
        {0x1F600},
        {0x1F44D, 0x1F3FD},
        {0x1F1E9, 0x1F1EA},
        {0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D, 0x1F466},
        {0x2764, 0xFE0F},
        {0x1F3F3, 0xFE0F, 0x200D, 0x1F308},
        {0x1F469, 0x1F3FE, 0x200D, 0x1F4BB},
        {0x1F1EF, 0x1F1F5},
    };
    all.push_back(afterEachWord(
        {"emoji", "prose with an emoji sequence (ZWJ, flags, skin tones) after each word", {}},
        all[0].points, sequences, limit));
    // The ko catalogs with each Hangul syllable written as its jamo (L V, or L V T).
    const Workload ko = catalogText("ko", "ko", limit);
    Workload jamo{"ko-jamo", "the ko catalogs with each Hangul syllable as its jamo", {}};
    for (const std::uint32_t cp : ko.points) {
        if (cp >= 0xAC00 && cp <= 0xD7A3 && jamo.points.size() + 3 <= limit) {
            const std::uint32_t s = cp - 0xAC00;
            jamo.points.push_back(0x1100 + s / 588);
            jamo.points.push_back(0x1161 + (s % 588) / 28);
            if (s % 28 != 0) {
                jamo.points.push_back(0x11A7 + s % 28);
            }
        } else if (jamo.points.size() < limit) {
            jamo.points.push_back(cp);
        }
    }
    all.push_back(jamo);
    return all;
}

std::vector<Workload> workloads(std::size_t limit) {
    std::vector<Workload> all;
    all.push_back(proseText(limit));
    all.push_back(cxxText(limit));
    all.push_back(catalogText("zh", "zh_CN", limit));
    all.push_back(catalogText("ja", "ja", limit));
    all.push_back(catalogText("ko", "ko", limit));

    // Catalog text that switches script from message to message: the messages of the catalogs
    // that these locales all have, taken in turn from each locale.
    Workload mixed{"mixed", "the catalogs of de, ru, el, ar, he, hi, th, ko, zh_CN and ja", {}};
    const char* const mixedLocales[] = {"de", "ru", "el", "ar",    "he",
                                        "hi", "th", "ko", "zh_CN", "ja"};
    for (const fs::path& first : sortedFiles("/usr/share/locale/de/LC_MESSAGES", ".mo")) {
        std::vector<std::vector<std::string>> messages;
        for (const char* locale : mixedLocales) {
            const std::string text =
                moTranslations(readText(std::string("/usr/share/locale/") + locale +
                                        "/LC_MESSAGES/" + first.filename().string()));
            std::vector<std::string> lines;
            for (std::size_t pos = 0, end = 0; pos < text.size(); pos = end + 1) {
                end = text.find('\n', pos);
                lines.push_back(text.substr(pos, end - pos + 1));
            }
            if (lines.empty()) {
                messages.clear();
                break; // a catalog that one locale lacks
            }
            messages.push_back(std::move(lines));
        }
        for (std::size_t i = 0; !messages.empty() && mixed.points.size() < limit; ++i) {
            bool any = false;
            for (const std::vector<std::string>& lines : messages) {
                if (i < lines.size()) {
                    appendCodePoints(lines[i], mixed.points, limit);
                    any = true;
                }
            }
            if (!any) {
                break;
            }
        }
    }
    all.push_back(mixed);

    Workload names{"lc_time", "the LC_TIME names of /usr/share/i18n/locales (package locales)", {}};
    for (const fs::path& file : sortedFiles("/usr/share/i18n/locales", "")) {
        appendLcTimeNames(readText(file), names.points, limit);
    }
    all.push_back(names);

    // English with an emoji after each word.
    all.push_back(afterEachWord({"emoji", "prose with an emoji after each word", {}}, all[0].points,
                                {{0x1F600}, {0x1F44D}, {0x1F389}, {0x2764}, {0x1F680}, {0x1F914}},
                                limit));
    // The zh catalogs with an ideograph of CJK Extension B after every eighth code point.
    Workload extB{"zh+extb", "the zh_CN catalogs with CJK Extension B ideographs mixed in", {}};
    std::mt19937 rng(45);
    for (std::size_t i = 0; i < all[2].points.size() && extB.points.size() < limit; ++i) {
        extB.points.push_back(all[2].points[i]);
        if (i % 8 == 7) {
            extB.points.push_back(0x20000 + static_cast<std::uint32_t>(rng() % 0xA6E0));
        }
    }
    all.push_back(extB);
    // Letters of plane-1 scripts: Gothic, Deseret, Osage, Brahmi, the mathematical alphanumerics,
    // Adlam.
    all.push_back({"plane1", "letters of Gothic, Deseret, Osage, Brahmi, maths, Adlam",
                   letters({{0x10330, 0x1034A},
                            {0x10400, 0x1044F},
                            {0x104B0, 0x104FB},
                            {0x11003, 0x11037},
                            {0x1D400, 0x1D6A5},
                            {0x1E900, 0x1E943}},
                           limit, 46)});
    // Distinct code points: every code point of the BMP once, and 256 Ki of all of Unicode.
    all.push_back({"bmp", "every code point of U+0000..U+FFFF once, shuffled",
                   distinct(0, 0xFFFF, 0x10000, 7)});
    all.push_back({"uniform", "256 Ki distinct code points of U+0000..U+10FFFF, shuffled",
                   distinct(0, 0x10FFFF, 0x40000, 42)});
    all.push_back({"ascii", "uniform over U+0020..U+007E", uniform(0x20, 0x7E, limit, 43)});
    all.push_back({"cjk", "every code point of U+4E00..U+9FFF once, shuffled",
                   distinct(0x4E00, 0x9FFF, 0x5200, 44)});
    return all;
}

std::vector<Workload> wordTexts(std::size_t limit) {
    std::vector<Workload> clusters = graphemeTexts(limit);
    std::vector<Workload> all;
    all.push_back(std::move(clusters[0])); // prose
    all.push_back(std::move(clusters[1])); // cxx
    all.push_back(catalogText("de", "de", limit));
    all.push_back(catalogText("ru", "ru", limit));
    all.push_back(catalogText("hi", "hi", limit));
    all.push_back(catalogText("ko", "ko", limit));
    all.push_back(std::move(clusters[4])); // emoji
    for (Workload& w : workloads(limit)) {
        if (w.name == "mixed") {
            all.push_back(std::move(w));
        }
    }
    return all;
}

Workload catalog(const std::string& name, const std::string& locale, std::size_t limit) {
    return catalogText(name, locale, limit);
}

} // namespace bench
