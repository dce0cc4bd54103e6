// Lookup speed per code point, per predicate and per pair, of tavo against ICU and utf8proc, on
// real text and synthetic workloads (workloads.h):
//
//   alnum        tavo::isAlphanumeric      u_isalnum                  utf8proc_category
//   space        tavo::isWhitespace        u_isspace                  utf8proc_category
//   pair         PropTable::getProps       u_isalnum + u_isspace      utf8proc_category
//   xid_start    hasProperty(xidStartBit)  u_hasBinaryProperty(XID_Start)      (identifier.bin)
//   xid_continue hasProperty(xidContinue…) u_hasBinaryProperty(XID_Continue)   (identifier.bin)
//   category     tavo::generalCategory     u_charType                 utf8proc_category
//   category-table  builtinCategories().getProps, the table held by the caller
//   script       builtinScripts().getProps uscript_getScript
//   *-chain      the same, each lookup depending on the answer before it (latency)
//
// and getProps on tables without an accelerator block (the shipped entries alone, and a compact
// encoding), the plain reference lookup, the first call (loading and checking a table), and,
// under tune/, the alternatives to each tuned choice of the entry search (table_search.h). After
// the runs it prints, per workload, the time of each and its ratio to ICU's counterpart.
#include "reference_lookup.h"
#include "table_encoding.h"
#include "table_format.h"
#include "table_search.h"
#include "tavo.h"
#include "workloads.h"

#include <benchmark/benchmark.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
namespace search = tavo::image::search;

// The most code points of a workload; each benchmark iteration looks them all up, the whole text
// where it is shorter, so that no short batch repeats for the branch predictor to learn.
constexpr std::size_t batch = std::size_t{1} << 19;

const std::string shippedPath = TAVO_SOURCE_DIR "/out/props.bin";
const std::string identifierPath = TAVO_SOURCE_DIR "/out/identifier.bin";

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Tables {
    Bytes shippedImage = readFile(shippedPath);
    tavo::image::TableShape shippedShape =
        tavo::image::checkTable(shippedImage.data(), shippedImage.size());
    std::vector<tavo::image::Range> ranges =
        tavo::tools::readRanges(shippedImage.data(), shippedShape);
    // The shipped entries in 7-byte entries without the block, as "tavo-table build
    // --no-accelerator" writes them, which the search's tuning rows read.
    Bytes entriesImage = tavo::tools::encodeTable(ranges, tavo::tools::Encoding::fixed);
    tavo::image::TableShape entriesShape =
        tavo::image::checkTable(entriesImage.data(), entriesImage.size());
    // The entries with minimal fields and no block, as "tavo-table build --compact
    // --no-accelerator" writes them.
    Bytes compactImage = tavo::tools::encodeTable(ranges, tavo::tools::Encoding::compact);
    tavo::PropTable shipped{shippedPath.c_str()};
    tavo::PropTable identifier{identifierPath.c_str()};
    tavo::PropTable entries{nullptr};
    tavo::PropTable compact{nullptr};
    // A table of 50,000 ranges over the BMP and plane 1, as a large property file gives, with its
    // block: more than 256 leaves, so two-byte index entries.
    Bytes largeImage = largeTable();
    tavo::PropTable large{nullptr};

    static Bytes largeTable() {
        std::vector<tavo::image::Range> ranges;
        std::uint32_t seed = 19;
        std::uint32_t cp = 0;
        while (ranges.size() < 50000) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t length = 1 + (seed >> 28);
            ranges.push_back({cp, length, static_cast<std::uint8_t>(1 + ((seed >> 8) & 3u))});
            cp += length + 1 + ((seed >> 20) & 3u);
        }
        Bytes img = tavo::tools::encodeTable(ranges, tavo::tools::Encoding::fixed);
        tavo::tools::appendAccelerator(img, ranges);
        return img;
    }

    Tables() {
        const auto& layout = entriesShape.layout;
        if (!shipped.isLoaded() || !identifier.isLoaded() || layout.startWidth != 3 ||
            layout.lengthWidth != 3) {
            std::fprintf(stderr, "tavo_bench: %s does not make a table of 7-byte entries\n",
                         shippedPath.c_str());
            std::exit(1);
        }
        entries.loadImage(entriesImage.data(), entriesImage.size());
        compact.loadImage(compactImage.data(), compactImage.size());
        large.loadImage(largeImage.data(), largeImage.size());
    }
};

// TwoStage is the plain two-stage table that a program would write by hand: a 16-bit block number
// per 256 code points and the blocks of property bytes, deduplicated (about 27 KB for props.bin):
// the lookup with the fewest instructions, as a peer to measure against.
struct TwoStage {
    std::vector<std::uint16_t> stage1;
    std::vector<std::uint8_t> stage2;

    explicit TwoStage(const std::vector<tavo::image::Range>& ranges) {
        std::vector<std::uint8_t> all(0x110000, 0);
        for (const tavo::image::Range& r : ranges) {
            for (std::uint64_t cp = r.start;
                 cp < std::uint64_t{r.start} + r.length && cp < all.size(); ++cp) {
                all[cp] = r.props;
            }
        }
        std::map<std::vector<std::uint8_t>, std::uint16_t> seen;
        for (std::size_t b = 0; b < all.size() / 256; ++b) {
            std::vector<std::uint8_t> block(all.begin() + static_cast<std::ptrdiff_t>(b * 256),
                                            all.begin() +
                                                static_cast<std::ptrdiff_t>(b * 256 + 256));
            const auto found = seen.emplace(block, static_cast<std::uint16_t>(seen.size()));
            if (found.second) {
                stage2.insert(stage2.end(), block.begin(), block.end());
            }
            stage1.push_back(found.first->second);
        }
    }

    std::uint8_t operator()(std::uint32_t cp) const {
        return cp < 0x110000 ? stage2[std::size_t{stage1[cp >> 8]} * 256 + (cp & 0xFF)] : 0;
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

const TwoStage& twoStage() {
    static const TwoStage t(tables().ranges);
    return t;
}

const std::vector<bench::Workload>& workloads() {
    static const std::vector<bench::Workload> all = bench::workloads(batch);
    return all;
}

template <typename Lookup>
void runBatch(benchmark::State& state, const bench::Workload& w, Lookup lookup) {
    const std::vector<std::uint32_t>& cps = w.points;
    for (auto _ : state) {
        unsigned sum = 0;
        for (std::uint32_t cp : cps) {
            sum += static_cast<unsigned>(lookup(cp));
        }
        // A copy, so that sum itself never escapes and stays in a register through the loop.
        unsigned result = sum;
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cps.size()));
}

// runChain looks the code points up one after another, each lookup's argument depending on the
// answer before it, as in a lexer's state machine: it measures a lookup's latency where runBatch
// measures its throughput. The answer goes through an empty asm statement, after which the
// compiler knows nothing of its value, so that it cannot turn the tie into a test and a jump that
// the processor predicts (clang did so with a chain tied by arithmetic alone); it is then tied to
// the next argument through an addition of it and a zero the compiler cannot see (a shift
// distributes over OR and XOR, which would let a compiler compute the index from the code point
// alone).
template <typename Lookup>
void runChain(benchmark::State& state, const bench::Workload& w, Lookup lookup) {
    const std::vector<std::uint32_t>& cps = w.points;
    std::uint32_t hidden = 0;
    benchmark::DoNotOptimize(hidden); // a 0 the compiler cannot see, to tie each lookup to the last
    const std::uint32_t zero = hidden;
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        std::uint32_t answer = 0;
        for (std::uint32_t cp : cps) {
            // NOLINTNEXTLINE(bugprone-signed-char-misuse): only the dependence counts
            answer = static_cast<std::uint32_t>(lookup(cp + (answer & zero)));
            asm volatile("" : "+r"(answer));
        }
        std::uint32_t result = answer;
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cps.size()));
}

bool utf8procAlnum(std::uint32_t cp) {
    const utf8proc_category_t c = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    return (c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO) || c == UTF8PROC_CATEGORY_ND;
}

bool utf8procSpace(std::uint32_t cp) {
    const utf8proc_category_t c = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    return (c >= UTF8PROC_CATEGORY_ZS && c <= UTF8PROC_CATEGORY_ZP) || (cp >= 0x09 && cp <= 0x0D) ||
           (cp >= 0x1C && cp <= 0x1F) || cp == 0x85;
}

unsigned utf8procPair(std::uint32_t cp) {
    const utf8proc_category_t c = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    const bool alnum =
        (c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO) || c == UTF8PROC_CATEGORY_ND;
    const bool space = (c >= UTF8PROC_CATEGORY_ZS && c <= UTF8PROC_CATEGORY_ZP) ||
                       (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F) || cp == 0x85;
    return static_cast<unsigned>(alnum) | static_cast<unsigned>(space) << 1;
}

using Function = void (*)(benchmark::State&, const bench::Workload&);

// Row is one benchmark, run on every workload: `peer` names the row it is measured against.
struct Row {
    const char* name;
    const char* peer;
    Function function;
};

template <std::size_t Front, unsigned Arity, unsigned LW = 3>
void tuneFixed(benchmark::State& state, const bench::Workload& w) {
    const Tables& t = tables();
    const unsigned char* first = t.entriesImage.data() + t.entriesShape.layout.entriesOffset;
    const std::size_t n = t.entriesShape.count;
    const std::uint32_t last = t.entriesShape.layout.lastCodepoint;
    runBatch(state, w, [&](std::uint32_t cp) -> unsigned {
        return cp > last ? 0 : search::findInFixedLayout<3, LW, Front, Arity>(first, n, 7, cp);
    });
}

template <bool On>
void tunePastLast(benchmark::State& state, const bench::Workload& w) {
    const Tables& t = tables();
    const auto& shape = t.entriesShape;
    runBatch(state, w, [&](std::uint32_t cp) -> unsigned {
        return On ? search::lookup(t.entriesImage.data(), shape.count, shape.layout, cp)
                  : search::findInEntries(t.entriesImage.data() + shape.layout.entriesOffset,
                                          shape.count, shape.layout, cp);
    });
}

void tuneWalk(benchmark::State& state, const bench::Workload& w) {
    const Tables& t = tables();
    const auto& shape = t.entriesShape;
    const unsigned char* first = t.entriesImage.data() + shape.layout.entriesOffset;
    runBatch(state, w, [&](std::uint32_t cp) -> unsigned {
        return cp > shape.layout.lastCodepoint ? 0 : search::walk(first, shape.count, cp);
    });
}

void referenceOf(benchmark::State& state, const bench::Workload& w, const Bytes& img) {
    const std::size_t n = tavo::reference::countOf(img.data());
    runBatch(state, w,
             [&](std::uint32_t cp) { return tavo::reference::getProps(img.data(), n, cp); });
}

const Row rows[] = {
    // Per predicate: the public functions as a program calls them.
    {"alnum/tavo", "alnum/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) { return tavo::isAlphanumeric(cp); });
     }},
    {"alnum/icu", "alnum/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) { return u_isalnum(static_cast<UChar32>(cp)); });
     }},
    {"alnum/utf8proc", "alnum/icu",
     [](benchmark::State& s, const bench::Workload& w) { runBatch(s, w, utf8procAlnum); }},
    {"space/tavo", "space/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) { return tavo::isWhitespace(cp); });
     }},
    {"space/icu", "space/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) { return u_isspace(static_cast<UChar32>(cp)); });
     }},
    {"space/utf8proc", "space/icu",
     [](benchmark::State& s, const bench::Workload& w) { runBatch(s, w, utf8procSpace); }},
    {"alnum/two-stage", "alnum/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         const TwoStage& t = twoStage();
         runBatch(s, w, [&](std::uint32_t cp) { return (t(cp) & 1u) != 0; });
     }},
    {"space/two-stage", "space/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         const TwoStage& t = twoStage();
         runBatch(s, w, [&](std::uint32_t cp) { return (t(cp) & 2u) != 0; });
     }},
    // Per pair: both answers at once.
    {"pair/tavo", "pair/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         const tavo::PropTable& t = tables().shipped;
         runBatch(s, w, [&](std::uint32_t cp) { return t.getProps(cp); });
     }},
    {"pair/icu", "pair/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) {
             const auto c = static_cast<UChar32>(cp);
             return static_cast<unsigned>(u_isalnum(c) != 0) |
                    static_cast<unsigned>(u_isspace(c) != 0) << 1;
         });
     }},
    {"pair/utf8proc", "pair/icu",
     [](benchmark::State& s, const bench::Workload& w) { runBatch(s, w, utf8procPair); }},
    {"pair/two-stage", "pair/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         const TwoStage& t = twoStage();
         runBatch(s, w, [&](std::uint32_t cp) { return t(cp); });
     }},
    // identifier.bin.
    {"xid_start/tavo", "xid_start/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         const tavo::PropTable& t = tables().identifier;
         runBatch(s, w, [&](std::uint32_t cp) { return t.hasProperty(cp, tavo::xidStartBit); });
     }},
    {"xid_start/icu", "xid_start/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) {
             return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_XID_START);
         });
     }},
    {"xid_continue/tavo", "xid_continue/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         const tavo::PropTable& t = tables().identifier;
         runBatch(s, w, [&](std::uint32_t cp) { return t.hasProperty(cp, tavo::xidContinueBit); });
     }},
    {"xid_continue/icu", "xid_continue/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) {
             return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_XID_CONTINUE);
         });
     }},
    // Values: General_Category and Script, from the built-in tables of values.
    {"category/tavo", "category/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) {
             return static_cast<unsigned>(tavo::generalCategory(cp));
         });
     }},
    {"category-table/tavo", "category/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         const tavo::PropTable& t = tavo::builtinCategories();
         runBatch(s, w, [&](std::uint32_t cp) { return t.getProps(cp); });
     }},
    {"category/icu", "category/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) {
             return static_cast<unsigned>(u_charType(static_cast<UChar32>(cp)));
         });
     }},
    {"category/utf8proc", "category/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) {
             return static_cast<unsigned>(utf8proc_category(static_cast<utf8proc_int32_t>(cp)));
         });
     }},
    {"script/tavo", "script/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         const tavo::PropTable& t = tavo::builtinScripts();
         runBatch(s, w, [&](std::uint32_t cp) { return t.getProps(cp); });
     }},
    {"script/icu", "script/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) {
             UErrorCode status = U_ZERO_ERROR;
             return static_cast<unsigned>(uscript_getScript(static_cast<UChar32>(cp), &status));
         });
     }},
    {"category-chain/tavo", "category-chain/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runChain(s, w, [](std::uint32_t cp) {
             return static_cast<unsigned>(tavo::generalCategory(cp));
         });
     }},
    {"category-chain/icu", "category-chain/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runChain(s, w, [](std::uint32_t cp) {
             return static_cast<unsigned>(u_charType(static_cast<UChar32>(cp)));
         });
     }},
    {"script-chain/tavo", "script-chain/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         const tavo::PropTable& t = tavo::builtinScripts();
         runChain(s, w, [&](std::uint32_t cp) { return t.getProps(cp); });
     }},
    {"script-chain/icu", "script-chain/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runChain(s, w, [](std::uint32_t cp) {
             UErrorCode status = U_ZERO_ERROR;
             return static_cast<unsigned>(uscript_getScript(static_cast<UChar32>(cp), &status));
         });
     }},
    // Latency: each lookup waits for the answer before it.
    {"alnum-chain/tavo", "alnum-chain/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runChain(s, w, [](std::uint32_t cp) { return tavo::isAlphanumeric(cp); });
     }},
    {"alnum-chain/icu", "alnum-chain/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runChain(s, w, [](std::uint32_t cp) { return u_isalnum(static_cast<UChar32>(cp)); });
     }},
    {"space-chain/tavo", "space-chain/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runChain(s, w, [](std::uint32_t cp) { return tavo::isWhitespace(cp); });
     }},
    {"space-chain/icu", "space-chain/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runChain(s, w, [](std::uint32_t cp) { return u_isspace(static_cast<UChar32>(cp)); });
     }},
    {"xid_start-chain/tavo", "xid_start-chain/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         const tavo::PropTable& t = tables().identifier;
         runChain(s, w, [&](std::uint32_t cp) { return t.hasProperty(cp, tavo::xidStartBit); });
     }},
    {"xid_start-chain/icu", "xid_start-chain/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runChain(s, w, [](std::uint32_t cp) {
             return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_XID_START);
         });
     }},
    {"identifier/tavo", "identifier/tavo",
     [](benchmark::State& s, const bench::Workload& w) {
         const tavo::PropTable& t = tables().identifier;
         runBatch(s, w, [&](std::uint32_t cp) { return t.getProps(cp); });
     }},
    {"large/tavo", "pair/tavo",
     [](benchmark::State& s, const bench::Workload& w) {
         const tavo::PropTable& t = tables().large;
         runBatch(s, w, [&](std::uint32_t cp) { return t.getProps(cp); });
     }},
    // Tables without a block: the shipped entries alone, a compact encoding, the reference.
    {"entries/tavo", "pair/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         const tavo::PropTable& t = tables().entries;
         runBatch(s, w, [&](std::uint32_t cp) { return t.getProps(cp); });
     }},
    {"compact/tavo", "pair/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         const tavo::PropTable& t = tables().compact;
         runBatch(s, w, [&](std::uint32_t cp) { return t.getProps(cp); });
     }},
    {"reference/entries", "pair/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         referenceOf(s, w, tables().entriesImage);
     }},
    // The tuned choices of the entry search, each against its alternatives.
    {"tune/front:0", "tune/front:8", tuneFixed<0, search::arity>},
    {"tune/front:4", "tune/front:8", tuneFixed<4, search::arity>},
    {"tune/front:8", "tune/front:8", tuneFixed<8, search::arity>},
    {"tune/front:16", "tune/front:8", tuneFixed<16, search::arity>},
    {"tune/front:32", "tune/front:8", tuneFixed<32, search::arity>},
    {"tune/arity:2", "tune/arity:4", tuneFixed<search::frontWindow, 2>},
    {"tune/arity:4", "tune/arity:4", tuneFixed<search::frontWindow, 4>},
    {"tune/length-width:compiled", "tune/length-width:compiled",
     tuneFixed<search::frontWindow, search::arity, 3>},
    {"tune/length-width:table", "tune/length-width:compiled",
     tuneFixed<search::frontWindow, search::arity, 0>},
    {"tune/past-last:on", "tune/past-last:on", tunePastLast<true>},
    {"tune/past-last:off", "tune/past-last:on", tunePastLast<false>},
    {"tune/layout:fixed", "tune/layout:fixed", tunePastLast<true>},
    {"tune/layout:walk", "tune/layout:fixed", tuneWalk},
};

// firstCall measures what the first call of a classification function costs: reading, checking
// (its accelerator block included) and holding a table.
void firstCall(benchmark::State& state, const std::string* path) {
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        tavo::PropTable t(path->c_str());
        benchmark::DoNotOptimize(t.getProps(0x41));
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// RatioReporter prints as the console does and keeps each benchmark's time per iteration: the
// median of its repetitions (or the median aggregate, when only aggregates are reported).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations == 0) {
                continue;
            }
            const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration) {
                samples_[name].push_back(ns);
            } else if (run.aggregate_name == "median") {
                medians_[name] = ns;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // nsOf returns the time per iteration of the benchmark called name, or a negative value when
    // it did not run.
    double nsOf(const std::string& name) const {
        if (const auto m = medians_.find(name); m != medians_.end()) {
            return m->second;
        }
        if (const auto s = samples_.find(name); s != samples_.end()) {
            return median(s->second);
        }
        return -1;
    }

    void printRatios() const {
        std::printf("\nPer code point: ns, and the ratio to the row it is measured against (the "
                    "median of repetitions; lower is better)\n%-28s",
                    "");
        for (const bench::Workload& w : workloads()) {
            std::printf(" %16s", w.name.c_str());
        }
        std::printf("\n");
        for (const Row& row : rows) {
            std::string line;
            bool any = false;
            for (const bench::Workload& w : workloads()) {
                const double units = static_cast<double>(w.points.size());
                const double ns = nsOf(std::string(row.name) + "/" + w.name) / units;
                const double peer = nsOf(std::string(row.peer) + "/" + w.name) / units;
                char cell[64];
                if (ns < 0) {
                    std::snprintf(cell, sizeof cell, " %16s", "-");
                } else if (peer > 0 && std::string(row.name) != row.peer) {
                    any = true;
                    std::snprintf(cell, sizeof cell, " %8.2f (%5.2fx)", ns, ns / peer);
                } else {
                    any = true;
                    std::snprintf(cell, sizeof cell, " %8.2f        ", ns);
                }
                line += cell;
            }
            if (any) {
                std::printf("%-28s%s\n", row.name, line.c_str());
            }
        }
        for (const char* table : {"props", "identifier"}) {
            if (const double ns = nsOf(std::string("first-call/") + table); ns >= 0) {
                std::printf("first call (load and check %s.bin): %.1f us\n", table, ns / 1000);
            }
        }
    }

private:
    std::map<std::string, std::vector<double>> samples_;
    std::map<std::string, double> medians_;
};

// warmUp spins for half a second before the first measurement, so that it does not run on a
// cold core.
void warmUp() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    std::uint32_t x = 1;
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 1000; ++i) {
            x = x * 1664525u + 1013904223u;
        }
        benchmark::DoNotOptimize(x);
    }
}

void registerAll() {
    for (const bench::Workload& w : workloads()) {
        if (w.points.empty()) {
            std::fprintf(stderr, "tavo_bench: no %s workload: this machine lacks %s\n",
                         w.name.c_str(), w.source.c_str());
            continue;
        }
        for (const Row& row : rows) {
            const std::string name = std::string(row.name) + "/" + w.name;
            benchmark::RegisterBenchmark(name.c_str(), row.function, w);
        }
    }
    benchmark::RegisterBenchmark("first-call/props", firstCall, &shippedPath);
    benchmark::RegisterBenchmark("first-call/identifier", firstCall, &identifierPath);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // tavo::isAlphanumeric and tavo::isWhitespace read "../out/props.bin": from bench/, the
    // shipped table.
    if (::chdir(TAVO_SOURCE_DIR "/bench") != 0) {
        std::perror("tavo_bench: cannot enter the source tree's bench/");
        return 1;
    }
    tables();
    registerAll();
    warmUp();
    // Colour only on a terminal, so that redirected output holds no escape codes.
    RatioReporter reporter(::isatty(STDOUT_FILENO) != 0
                               ? benchmark::ConsoleReporter::OO_ColorTabular
                               : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
