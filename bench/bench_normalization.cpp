// NFC: tavo's isNFC and toNFC against ICU and utf8proc, over whole texts.
//
//   isNFC/<row>/<text>   whether the text is in NFC: tavo (UTF-8), icu (Normalizer2::
//                        isNormalizedUTF8), tavo-utf16, icu-utf16 (unorm2_isNormalized)
//   toNFC/<row>/<text>   the NFC of a text that is not in NFC: tavo (toNFC, a new string), icu
//                        (Normalizer2::normalizeUTF8 into a reused string), utf8proc (utf8proc_map
//                        with utf8proc_NFC's options, a new buffer), tavo-utf16 (toNFC), icu-utf16
//                        (unorm2_normalize into a reused buffer)
//
// The texts of isNFC are English prose, C++ source, the zh_CN, ja, ko, hi and vi catalogs (each
// put in NFC by ICU first, so that every row reads it whole) and the identifiers of Python's
// standard library and the LC_TIME words of every locale, each identifier asked alone, as a lexer
// asks; those of toNFC are the NFD (from ICU) of the catalogs of ten locales (mixed), of ko and of
// vi, and of the non-ASCII identifiers. After the runs it prints MB/s per text and the ratios of
// tavo's time to the peers'.
#include "identifier_texts.h"
#include "tavo.h"
#include "utf_encoding.h"
#include "workloads.h"

#include <benchmark/benchmark.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/unorm2.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Text is a text as one string, or as identifiers asked one at a time (pieces).
struct Text {
    std::string name;
    std::string utf8;
    std::u16string utf16;
    std::vector<std::string> pieces;
    std::vector<std::u16string> pieces16;
};

std::u16string utf16Of(const std::string& s) {
    std::u16string out;
    for (std::size_t pos = 0; pos < s.size();) {
        tavo::test::appendUtf16(out, tavo::decodeUtf8(s, pos));
    }
    return out;
}

std::string utf8Of(const std::u16string& s) {
    std::string out;
    for (std::size_t pos = 0; pos < s.size();) {
        tavo::test::appendUtf8(out, tavo::decodeUtf16(s, pos));
    }
    return out;
}

const icu::Normalizer2& icuNFC() {
    UErrorCode status = U_ZERO_ERROR;
    return *icu::Normalizer2::getNFCInstance(status);
}

std::u16string icuNFD(const std::u16string& s) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    std::u16string out(s.size() * 4 + 16, u'\0');
    const int32_t n = unorm2_normalize(nfd, s.data(), static_cast<int32_t>(s.size()), out.data(),
                                       static_cast<int32_t>(out.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::u16string icuNFC16(const std::u16string& s) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    std::u16string out(s.size() * 3 + 16, u'\0');
    const int32_t n = unorm2_normalize(nfc, s.data(), static_cast<int32_t>(s.size()), out.data(),
                                       static_cast<int32_t>(out.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(n) : 0);
    return out;
}

Text textOf(const std::string& name, const std::vector<std::uint32_t>& points) {
    Text t{name, {}, {}, {}, {}};
    for (const std::uint32_t cp : points) {
        tavo::test::appendUtf8(t.utf8, cp);
        tavo::test::appendUtf16(t.utf16, cp);
    }
    return t;
}

Text nfdOf(const Text& t) {
    Text d{t.name + "-nfd", {}, icuNFD(t.utf16), {}, {}};
    d.utf8 = utf8Of(d.utf16);
    for (const std::u16string& p : t.pieces16) {
        d.pieces16.push_back(icuNFD(p));
        d.pieces.push_back(utf8Of(d.pieces16.back()));
        d.utf8 += d.pieces.back();
    }
    return d;
}

struct Texts {
    std::vector<Text> normal;     // for isNFC
    std::vector<Text> decomposed; // for toNFC
};

const Texts& texts() {
    static const Texts all = [] {
        Texts out;
        std::map<std::string, Text> byName;
        const auto keep = [&](const bench::Workload& w) {
            if (w.points.empty()) {
                std::fprintf(stderr,
                             "tavo_bench_normalization: no %s text: this machine lacks %s\n",
                             w.name.c_str(), w.source.c_str());
                return;
            }
            byName[w.name] = textOf(w.name, w.points);
        };
        // 8 Mi code points: more than any of these texts holds, so that each is whole.
        for (const bench::Workload& w : bench::workloads(std::size_t{1} << 23)) {
            if (w.name == "prose" || w.name == "cxx" || w.name == "zh" || w.name == "ja" ||
                w.name == "ko" || w.name == "mixed") {
                keep(w);
            }
        }
        keep(bench::catalog("hi", "hi", std::size_t{1} << 23));
        keep(bench::catalog("vi", "vi", std::size_t{1} << 23));
        for (const char* name : {"prose", "cxx", "zh", "ja", "ko", "hi", "vi"}) {
            if (byName.count(name) != 0) {
                Text t = byName[name];
                t.utf16 = icuNFC16(t.utf16);
                t.utf8 = utf8Of(t.utf16);
                out.normal.push_back(t);
            }
        }
        Text ids{"ident", {}, {}, {}, {}};
        Text foreign{"ident-intl", {}, {}, {}, {}};
        for (const std::string& id : bench::identifierTexts()) {
            const bool ascii =
                std::none_of(id.begin(), id.end(), [](char c) { return (c & 0x80) != 0; });
            Text& t = ascii ? ids : foreign;
            t.pieces.push_back(id);
            t.pieces16.push_back(utf16Of(id));
            t.utf8 += id;
        }
        if (!ids.pieces.empty()) {
            out.normal.push_back(ids);
            out.normal.push_back(foreign);
        }
        for (const char* name : {"mixed", "ko", "vi"}) {
            if (byName.count(name) != 0) {
                out.decomposed.push_back(nfdOf(byName[name]));
            }
        }
        if (!foreign.pieces.empty()) {
            out.decomposed.push_back(nfdOf(foreign));
        }
        return out;
    }();
    return all;
}

// Each row returns a count that depends on every answer, so that no work is optimised away.
using Row8 = std::size_t (*)(const Text&);

std::size_t isTavo(const Text& t) {
    if (t.pieces.empty()) {
        return tavo::isNFC(t.utf8) ? 1u : 0u;
    }
    std::size_t n = 0;
    for (const std::string& p : t.pieces) {
        n += tavo::isNFC(p) ? 1u : 0u;
    }
    return n;
}

std::size_t isTavo16(const Text& t) {
    if (t.pieces16.empty()) {
        return tavo::isNFC(t.utf16) ? 1 : 0;
    }
    std::size_t n = 0;
    for (const std::u16string& p : t.pieces16) {
        n += tavo::isNFC(p) ? 1u : 0u;
    }
    return n;
}

std::size_t isIcu(const Text& t) {
    const icu::Normalizer2& nfc = icuNFC();
    UErrorCode status = U_ZERO_ERROR;
    if (t.pieces.empty()) {
        return nfc.isNormalizedUTF8(t.utf8, status) ? 1u : 0u;
    }
    std::size_t n = 0;
    for (const std::string& p : t.pieces) {
        n += nfc.isNormalizedUTF8(p, status) ? 1u : 0u;
    }
    return n;
}

std::size_t isIcu16(const Text& t) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (t.pieces16.empty()) {
        return unorm2_isNormalized(nfc, t.utf16.data(), static_cast<int32_t>(t.utf16.size()),
                                   &status)
                   ? 1u
                   : 0u;
    }
    std::size_t n = 0;
    for (const std::u16string& p : t.pieces16) {
        n += unorm2_isNormalized(nfc, p.data(), static_cast<int32_t>(p.size()), &status) ? 1u : 0u;
    }
    return n;
}

std::size_t toTavo(const Text& t) {
    if (t.pieces.empty()) {
        return tavo::toNFC(t.utf8).size();
    }
    std::size_t n = 0;
    for (const std::string& p : t.pieces) {
        n += tavo::toNFC(p).size();
    }
    return n;
}

std::size_t toTavo16(const Text& t) {
    if (t.pieces16.empty()) {
        return tavo::toNFC(t.utf16).size();
    }
    std::size_t n = 0;
    for (const std::u16string& p : t.pieces16) {
        n += tavo::toNFC(p).size();
    }
    return n;
}

std::size_t toIcu(const Text& t) {
    const icu::Normalizer2& nfc = icuNFC();
    static std::string out;
    std::size_t n = 0;
    const auto one = [&](const std::string& s) {
        out.clear();
        icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(s.size()));
        UErrorCode status = U_ZERO_ERROR;
        nfc.normalizeUTF8(0, s, sink, nullptr, status);
        n += out.size();
    };
    if (t.pieces.empty()) {
        one(t.utf8);
    } else {
        for (const std::string& p : t.pieces) {
            one(p);
        }
    }
    return n;
}

std::size_t toIcu16(const Text& t) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    static std::u16string out;
    std::size_t n = 0;
    const auto one = [&](const std::u16string& s) {
        if (out.size() < s.size() * 2 + 16) {
            out.resize(s.size() * 2 + 16);
        }
        n += static_cast<std::size_t>(unorm2_normalize(nfc, s.data(),
                                                       static_cast<int32_t>(s.size()), out.data(),
                                                       static_cast<int32_t>(out.size()), &status));
    };
    if (t.pieces16.empty()) {
        one(t.utf16);
    } else {
        for (const std::u16string& p : t.pieces16) {
            one(p);
        }
    }
    return n;
}

std::size_t toUtf8proc(const Text& t) {
    std::size_t n = 0;
    const auto one = [&](const std::string& s) {
        // utf8proc_NFC itself, with the text's length instead of its NUL: the catalogs hold NULs.
        utf8proc_uint8_t* r = nullptr;
        const utf8proc_ssize_t length =
            utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                         static_cast<utf8proc_ssize_t>(s.size()), &r,
                         static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
        n += length > 0 ? static_cast<std::size_t>(length) : 0;
        std::free(r);
    };
    if (t.pieces.empty()) {
        one(t.utf8);
    } else {
        for (const std::string& p : t.pieces) {
            one(p);
        }
    }
    return n;
}

struct Row {
    const char* name;
    Row8 run;
};

const Row checks[] = {
    {"tavo", isTavo}, {"icu", isIcu}, {"tavo-utf16", isTavo16}, {"icu-utf16", isIcu16}};
const Row normalizers[] = {{"tavo", toTavo},
                           {"icu", toIcu},
                           {"utf8proc", toUtf8proc},
                           {"tavo-utf16", toTavo16},
                           {"icu-utf16", toIcu16}};

void run(benchmark::State& state, const Row* row, const Text* t) {
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        benchmark::DoNotOptimize(row->run(*t));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(t->utf8.size()));
}

// Reporter keeps the median time of each benchmark, then prints the tables of ratios.
class Reporter : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.benchmark_name();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") {
                continue;
            }
            const std::string key =
                r.run_type == Run::RT_Aggregate ? name.substr(0, name.rfind('_')) : name;
            ns_[key] = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond   ? 1e3
                                                  : r.time_unit == benchmark::kMillisecond ? 1e6
                                                                                           : 1.0);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double ns(const std::string& name) const {
        const auto it = ns_.find(name);
        return it == ns_.end() ? -1 : it->second;
    }

    static std::string ratio(double a, double b) {
        char cell[32];
        if (a > 0 && b > 0) {
            std::snprintf(cell, sizeof cell, " %9.3fx", a / b);
        } else {
            std::snprintf(cell, sizeof cell, " %10s", "-");
        }
        return cell;
    }

    void printTables() const {
        std::printf("\nThe texts, in UTF-8:");
        for (const Text& t : texts().normal) {
            std::printf(" %s %zu B", t.name.c_str(), t.utf8.size());
            if (!t.pieces.empty()) {
                std::printf(" (%zu identifiers)", t.pieces.size());
            }
        }
        for (const Text& t : texts().decomposed) {
            std::printf(" %s %zu B", t.name.c_str(), t.utf8.size());
        }
        std::printf("\n");
        std::printf(
            "\nisNFC: MB/s of UTF-8 text, and tavo's time against ICU's (UTF-8 and UTF-16)\n");
        std::printf("%-12s %10s %10s %10s %10s %10s %10s\n", "", "tavo", "icu", "tavo-utf16",
                    "icu-utf16", "tavo/icu", "utf16/icu");
        for (const Text& t : texts().normal) {
            const auto mbs = [&](const char* row) {
                const double v = ns(std::string("isNFC/") + row + "/" + t.name);
                return v > 0 ? static_cast<double>(t.utf8.size()) * 1e3 / v : 0.0;
            };
            const auto at = [&](const char* row) {
                return ns(std::string("isNFC/") + row + "/" + t.name);
            };
            std::printf("%-12s %10.0f %10.0f %10.0f %10.0f%s%s\n", t.name.c_str(), mbs("tavo"),
                        mbs("icu"), mbs("tavo-utf16"), mbs("icu-utf16"),
                        ratio(at("tavo"), at("icu")).c_str(),
                        ratio(at("tavo-utf16"), at("icu-utf16")).c_str());
        }
        std::printf("\ntoNFC of text not in NFC: MB/s of UTF-8 input, and tavo's time against the "
                    "peers'\n");
        std::printf("%-16s %9s %9s %9s %10s %9s %9s %10s %9s\n", "", "tavo", "icu", "utf8proc",
                    "tavo-utf16", "icu-utf16", "tavo/icu", "/utf8proc", "utf16/icu");
        for (const Text& t : texts().decomposed) {
            const auto at = [&](const char* row) {
                return ns(std::string("toNFC/") + row + "/" + t.name);
            };
            const auto mbs = [&](const char* row) {
                const double v = at(row);
                return v > 0 ? static_cast<double>(t.utf8.size()) * 1e3 / v : 0.0;
            };
            std::printf("%-16s %9.0f %9.0f %9.0f %10.0f %9.0f%s%s%s\n", t.name.c_str(), mbs("tavo"),
                        mbs("icu"), mbs("utf8proc"), mbs("tavo-utf16"), mbs("icu-utf16"),
                        ratio(at("tavo"), at("icu")).c_str(),
                        ratio(at("tavo"), at("utf8proc")).c_str(),
                        ratio(at("tavo-utf16"), at("icu-utf16")).c_str());
        }
    }

private:
    std::map<std::string, double> ns_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Every row agrees on every text before any is timed.
    for (const Text& t : texts().normal) {
        if (isTavo(t) != isIcu(t) || isTavo16(t) != isIcu16(t)) {
            std::fprintf(stderr, "tavo_bench_normalization: isNFC differs from ICU on %s\n",
                         t.name.c_str());
        }
    }
    for (const Text& t : texts().normal) {
        for (const Row& r : checks) {
            benchmark::RegisterBenchmark(("isNFC/" + std::string(r.name) + "/" + t.name).c_str(),
                                         run, &r, &t);
        }
    }
    for (const Text& t : texts().decomposed) {
        for (const Row& r : normalizers) {
            benchmark::RegisterBenchmark(("toNFC/" + std::string(r.name) + "/" + t.name).c_str(),
                                         run, &r, &t);
        }
    }
    Reporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTables();
    benchmark::Shutdown();
    return 0;
}
