// Display columns of whole texts (width/...): displayWidth over UTF-8 and UTF-16 against the
// ways a C or C++ program gets the same answer per grapheme cluster,
//
//   utf8proc    utf8proc_iterate and utf8proc_grapheme_break_stateful, and utf8proc_charwidth
//               of each cluster's first code point of non-zero width
//   icu         ICU's character BreakIterator (ubrk_next over a UTF-8 UText, opened once), and
//               per cluster the first code point that is no mark or format character:
//               u_getIntPropertyValue(UCHAR_EAST_ASIAN_WIDTH) W or F is 2, else 1
//   icu-utf16   the same over UTF-16
//
// and a plain loop of mbrtowc and wcwidth (C.UTF-8) per code point, which answers less (per code
// point); and the columns of each code point of the texts (point/...): codePointWidth against
// wcwidth and utf8proc_charwidth. The texts, whole or their first 256 Ki code points: English
// prose, C++ source, the zh_CN, ja, ko and hi catalogs, English with emoji sequences (ZWJ
// families, flags, skin tones) after each word, and catalog messages of ten locales in turn.
// After the runs it prints MB/s per text and the ratios of tavo's time to the peers'.
#include "tavo.h"
#include "utf_encoding.h"
#include "workloads.h"

#include <benchmark/benchmark.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <utf8proc.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

struct Text {
    std::string name;
    std::vector<std::uint32_t> points;
    std::string utf8;
    std::u16string utf16;
};

const std::vector<Text>& texts() {
    static const std::vector<Text> all = [] {
        const std::size_t limit = 1 << 18;
        std::map<std::string, bench::Workload> byName;
        for (const bench::Workload& w : bench::workloads(limit)) {
            byName.emplace(w.name, w);
        }
        for (const bench::Workload& w : bench::graphemeTexts(limit)) {
            byName.insert_or_assign(w.name == "emoji" ? "emoji-seq" : w.name, w);
        }
        std::vector<Text> out;
        for (const char* name : {"prose", "cxx", "zh", "ja", "ko", "hi", "emoji-seq", "mixed"}) {
            const auto it = byName.find(name);
            if (it == byName.end() || it->second.points.empty()) {
                std::fprintf(stderr, "tavo_bench_width: no %s text: this machine lacks %s\n", name,
                             it == byName.end() ? "it" : it->second.source.c_str());
                continue;
            }
            Text t{name, it->second.points, {}, {}};
            for (const std::uint32_t cp : t.points) {
                tavo::test::appendUtf8(t.utf8, cp);
                tavo::test::appendUtf16(t.utf16, cp);
            }
            out.push_back(std::move(t));
        }
        return out;
    }();
    return all;
}

std::size_t widthTavo(const Text& t) { return tavo::displayWidth(t.utf8); }
std::size_t widthTavo16(const Text& t) { return tavo::displayWidth(t.utf16); }

std::size_t widthUtf8proc(const Text& t) {
    const auto* s = reinterpret_cast<const utf8proc_uint8_t*>(t.utf8.data());
    const auto length = static_cast<utf8proc_ssize_t>(t.utf8.size());
    std::size_t total = 0;
    int cluster = 0;
    utf8proc_int32_t state = 0;
    utf8proc_int32_t last = -1;
    for (utf8proc_ssize_t i = 0; i < length;) {
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t k = utf8proc_iterate(s + i, length - i, &c);
        i += k > 0 ? k : 1;
        if (last < 0 || utf8proc_grapheme_break_stateful(last, c, &state)) {
            total += static_cast<std::size_t>(cluster);
            cluster = utf8proc_charwidth(c);
        } else if (cluster == 0) {
            cluster = utf8proc_charwidth(c);
        }
        last = c;
    }
    return total + static_cast<std::size_t>(cluster);
}

UBreakIterator* characterBreaks() {
    static UBreakIterator* const it = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* b = ubrk_open(UBRK_CHARACTER, "en", nullptr, 0, &status);
        return U_SUCCESS(status) ? b : nullptr;
    }();
    return it;
}

// icuColumns is a cluster's columns from its first code point that is no mark, format
// character or control: East_Asian_Width W or F is 2, else 1; 0 for none.
int icuColumns(UChar32 c) {
    const std::int8_t type = u_charType(c);
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR ||
        type == U_CONTROL_CHAR) {
        return 0;
    }
    const int eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    return eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : 1;
}

std::size_t widthIcu(const Text& t) {
    UErrorCode status = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, t.utf8.data(), static_cast<int64_t>(t.utf8.size()), &status);
    UBreakIterator* it = characterBreaks();
    ubrk_setUText(it, &ut, &status);
    const auto* s = reinterpret_cast<const std::uint8_t*>(t.utf8.data());
    std::size_t total = 0;
    std::int32_t start = ubrk_first(it);
    for (std::int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
        for (std::int32_t i = start; i < end;) {
            UChar32 c = 0;
            U8_NEXT(s, i, end, c);
            if (const int w = icuColumns(c < 0 ? 0xFFFD : c); w != 0) {
                total += static_cast<std::size_t>(w);
                break;
            }
        }
    }
    utext_close(&ut);
    return total;
}

std::size_t widthIcu16(const Text& t) {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = characterBreaks();
    ubrk_setText(it, reinterpret_cast<const UChar*>(t.utf16.data()),
                 static_cast<int32_t>(t.utf16.size()), &status);
    const auto* s = reinterpret_cast<const UChar*>(t.utf16.data());
    std::size_t total = 0;
    std::int32_t start = ubrk_first(it);
    for (std::int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
        for (std::int32_t i = start; i < end;) {
            UChar32 c = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
            U16_NEXT(s, i, end, c);
#pragma GCC diagnostic pop
            if (const int w = icuColumns(c); w != 0) {
                total += static_cast<std::size_t>(w);
                break;
            }
        }
    }
    return total;
}

std::size_t widthMbrtowc(const Text& t) {
    std::mbstate_t state{};
    std::size_t total = 0;
    const char* s = t.utf8.data();
    std::size_t left = t.utf8.size();
    while (left > 0) {
        wchar_t c = 0;
        std::size_t k = std::mbrtowc(&c, s, left, &state);
        if (k == static_cast<std::size_t>(-1) || k == static_cast<std::size_t>(-2)) {
            state = std::mbstate_t{};
            k = 1;
            c = 0xFFFD;
        } else if (k == 0) {
            k = 1;
        }
        s += k;
        left -= k;
        total += static_cast<std::size_t>(std::max(::wcwidth(c), 0));
    }
    return total;
}

std::size_t pointsTavo(const Text& t) {
    std::size_t total = 0;
    for (const std::uint32_t cp : t.points) {
        total += static_cast<std::size_t>(std::max(tavo::codePointWidth(cp), 0));
    }
    return total;
}

std::size_t pointsWcwidth(const Text& t) {
    std::size_t total = 0;
    for (const std::uint32_t cp : t.points) {
        total += static_cast<std::size_t>(std::max(::wcwidth(static_cast<wchar_t>(cp)), 0));
    }
    return total;
}

std::size_t pointsUtf8proc(const Text& t) {
    std::size_t total = 0;
    for (const std::uint32_t cp : t.points) {
        total += static_cast<std::size_t>(
            std::max(utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)), 0));
    }
    return total;
}

struct Row {
    const char* name;
    std::size_t (*run)(const Text&);
};

const Row widthRows[] = {{"tavo", widthTavo},         {"tavo-utf16", widthTavo16},
                         {"utf8proc", widthUtf8proc}, {"icu", widthIcu},
                         {"icu-utf16", widthIcu16},   {"mbrtowc", widthMbrtowc}};
const Row pointRows[] = {
    {"tavo", pointsTavo}, {"wcwidth", pointsWcwidth}, {"utf8proc", pointsUtf8proc}};

// measure runs a row over a text; throughput is in bytes of UTF-8 for every row.
void measure(benchmark::State& state, const Row* r, const Text* t) {
    std::size_t n = 0;
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        n = r->run(*t);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(t->utf8.size()));
    state.counters["columns"] = static_cast<double>(n);
    state.counters["points"] = static_cast<double>(t->points.size());
}

// Reporter keeps the median time per iteration of each benchmark and prints the ratios.
class Reporter : public benchmark::ConsoleReporter {
public:
    explicit Reporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.iterations != 0 && r.run_type == Run::RT_Iteration) {
                ns_[r.run_name.function_name].push_back(r.real_accumulated_time * 1e9 /
                                                        static_cast<double>(r.iterations));
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printTables() const {
        std::printf("\ndisplayWidth: MB/s of UTF-8 text (medians), and tavo's time against the "
                    "faster of utf8proc and icu (per cluster) and against mbrtowc+wcwidth\n%-10s",
                    "");
        for (const Row& r : widthRows) {
            std::printf(" %10s", r.name);
        }
        std::printf(" %12s %12s %12s\n", "/cluster-way", "16/icu-utf16", "/mbrtowc");
        for (const Text& t : texts()) {
            std::printf("%-10s", t.name.c_str());
            for (const Row& r : widthRows) {
                std::printf(" %10.0f", mbps(t, nsOf("width", r.name, t)));
            }
            const double tavo = nsOf("width", "tavo", t);
            const double cluster = std::min(nsOf("width", "utf8proc", t), nsOf("width", "icu", t));
            std::printf(" %11.3fx %11.3fx %11.3fx\n", tavo / cluster,
                        nsOf("width", "tavo-utf16", t) / nsOf("width", "icu-utf16", t),
                        tavo / nsOf("width", "mbrtowc", t));
        }
        std::printf("\ncodePointWidth: ns per code point (medians), and tavo's time against "
                    "wcwidth and utf8proc_charwidth\n%-10s",
                    "");
        for (const Row& r : pointRows) {
            std::printf(" %10s", r.name);
        }
        std::printf(" %12s %12s\n", "/wcwidth", "/utf8proc");
        for (const Text& t : texts()) {
            std::printf("%-10s", t.name.c_str());
            for (const Row& r : pointRows) {
                std::printf(" %10.2f",
                            nsOf("point", r.name, t) / static_cast<double>(t.points.size()));
            }
            const double tavo = nsOf("point", "tavo", t);
            std::printf(" %11.3fx %11.3fx\n", tavo / nsOf("point", "wcwidth", t),
                        tavo / nsOf("point", "utf8proc", t));
        }
    }

private:
    static double mbps(const Text& t, double ns) {
        return static_cast<double>(t.utf8.size()) * 1e3 / ns;
    }
    double nsOf(const char* group, const char* row, const Text& t) const {
        const auto it = ns_.find(std::string(group) + "/" + row + "/" + t.name);
        if (it == ns_.end()) {
            return 0;
        }
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }

    std::map<std::string, std::vector<double>> ns_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
        std::fprintf(stderr, "tavo_bench_width: no C.UTF-8 locale for mbrtowc and wcwidth\n");
        return 1;
    }
    for (const Text& t : texts()) {
        for (const Row& r : widthRows) {
            benchmark::RegisterBenchmark(("width/" + std::string(r.name) + "/" + t.name).c_str(),
                                         measure, &r, &t);
        }
        for (const Row& r : pointRows) {
            benchmark::RegisterBenchmark(("point/" + std::string(r.name) + "/" + t.name).c_str(),
                                         measure, &r, &t);
        }
    }
    Reporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTables();
    benchmark::Shutdown();
    return 0;
}
