// Lookup speed per code point: tavo's getProps on the shipped (fixed-size) tables, props.bin and
// identifier.bin, and on a compact encoding of props.bin, the plain reference lookup on both, and
// ICU's u_isalnum + u_isspace, on three workloads; the cost of loading the shipped table; and,
// under tune/, the alternatives to each tuned choice of the search (table_search.h). After the runs
// it prints the ratios of what ran.
#include "reference_lookup.h"
#include "table_image.h"
#include "table_search.h"
#include "tavo.h"

#include <benchmark/benchmark.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
namespace search = tavo::image::search;

constexpr std::size_t batch = 1024; // code points per benchmark iteration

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
    // The shipped table's entries with minimal fields, as "tavo-table build --compact" writes.
    Bytes compactImage = tavo::image::encodeTable(
        tavo::image::readRanges(shippedImage.data(), shippedShape), tavo::image::Encoding::compact);
    tavo::PropTable shipped{shippedPath.c_str()};
    tavo::PropTable identifier{identifierPath.c_str()};
    tavo::PropTable compact{nullptr};

    Tables() {
        const auto& layout = shippedShape.layout;
        if (!shipped.isLoaded() || !identifier.isLoaded() || layout.startWidth != 3 ||
            layout.lengthWidth != 3) {
            std::fprintf(stderr, "tavo_bench: %s is not a table of 7-byte entries\n",
                         shippedPath.c_str());
            std::exit(1);
        }
        compact.loadImage(compactImage.data(), compactImage.size());
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

enum Workload { ascii, cjk, uniform };
const char* const workloadNames[] = {"ascii", "cjk", "uniform"};

const std::vector<std::uint32_t>& codepoints(Workload w) {
    static const std::vector<std::vector<std::uint32_t>> all = [] {
        std::vector<std::vector<std::uint32_t>> sets;
        const std::pair<std::uint32_t, std::uint32_t> bounds[] = {
            {0x20, 0x7E}, {0x4E00, 0x9FFF}, {0x0, 0x10FFFF}};
        std::mt19937 rng(42);
        for (const auto& [lo, hi] : bounds) {
            std::uniform_int_distribution<std::uint32_t> pick(lo, hi);
            std::vector<std::uint32_t> cps(batch);
            for (std::uint32_t& cp : cps) {
                cp = pick(rng);
            }
            sets.push_back(cps);
        }
        return sets;
    }();
    return all[w];
}

template <typename Lookup>
void runBatch(benchmark::State& state, Workload w, Lookup lookup) {
    const std::vector<std::uint32_t>& cps = codepoints(w);
    for (auto _ : state) {
        unsigned sum = 0;
        for (std::uint32_t cp : cps) {
            sum += lookup(cp);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cps.size()));
}

void tavoShipped(benchmark::State& state, Workload w) {
    const tavo::PropTable& t = tables().shipped;
    runBatch(state, w, [&](std::uint32_t cp) { return t.getProps(cp); });
}

void tavoIdentifier(benchmark::State& state, Workload w) {
    const tavo::PropTable& t = tables().identifier;
    runBatch(state, w, [&](std::uint32_t cp) { return t.getProps(cp); });
}

void tavoCompact(benchmark::State& state, Workload w) {
    const tavo::PropTable& t = tables().compact;
    runBatch(state, w, [&](std::uint32_t cp) { return t.getProps(cp); });
}

void referenceOf(benchmark::State& state, Workload w, const Bytes& img) {
    const std::size_t n = tavo::reference::countOf(img.data());
    runBatch(state, w,
             [&](std::uint32_t cp) { return tavo::reference::getProps(img.data(), n, cp); });
}

void referenceShipped(benchmark::State& state, Workload w) {
    referenceOf(state, w, tables().shippedImage);
}

void referenceCompact(benchmark::State& state, Workload w) {
    referenceOf(state, w, tables().compactImage);
}

void icu(benchmark::State& state, Workload w) {
    runBatch(state, w, [](std::uint32_t cp) {
        const auto c = static_cast<UChar32>(cp);
        return static_cast<unsigned>(u_isalnum(c) != 0) | static_cast<unsigned>(u_isspace(c) != 0)
                                                              << 1;
    });
}

void constructShipped(benchmark::State& state) {
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        tavo::PropTable t(shippedPath.c_str());
        benchmark::DoNotOptimize(t.getProps(0x41));
    }
}

// The tuned choices of table_search.h, each against its alternatives, on the shipped table and
// with everything else as the library has it.

// tuneFixed runs the fixed-layout search with a front window of Front entries and Arity-way
// rounds, with the length fields' width known at compile time (LW 3) or read from the table (LW
// 0), behind the check past the last range.
template <std::size_t Front, unsigned Arity, unsigned LW = 3>
void tuneFixed(benchmark::State& state, Workload w) {
    const Tables& t = tables();
    const unsigned char* first = t.shippedImage.data() + t.shippedShape.layout.entriesOffset;
    const std::size_t n = t.shippedShape.count;
    const std::uint32_t last = t.shippedShape.layout.lastCodepoint;
    runBatch(state, w, [&](std::uint32_t cp) -> unsigned {
        return cp > last ? 0 : search::fixed<3, LW, Front, Arity>(first, n, 7, cp);
    });
}

// tunePastLast runs the library's search with (On) or without the early answer for code points
// past the last range.
template <bool On>
void tunePastLast(benchmark::State& state, Workload w) {
    const Tables& t = tables();
    const auto& shape = t.shippedShape;
    runBatch(state, w, [&](std::uint32_t cp) -> unsigned {
        return On ? search::lookup(t.shippedImage.data(), shape.count, shape.layout, cp)
                  : search::entries(t.shippedImage.data(), shape.count, shape.layout, cp);
    });
}

// tuneWalk answers the shipped table with the walk that compact tables get instead of the
// fixed-layout search.
void tuneWalk(benchmark::State& state, Workload w) {
    const Tables& t = tables();
    const auto& shape = t.shippedShape;
    const unsigned char* first = t.shippedImage.data() + shape.layout.entriesOffset;
    runBatch(state, w, [&](std::uint32_t cp) -> unsigned {
        return cp > shape.layout.lastCodepoint ? 0 : search::walk(first, shape.count, cp);
    });
}

using Function = void (*)(benchmark::State&, Workload);

struct Row {
    const char* name;
    Function function;
};

const Row rows[] = {
    {"tavo/shipped", tavoShipped},
    {"tavo/identifier", tavoIdentifier},
    {"tavo/compact", tavoCompact},
    {"reference/shipped", referenceShipped},
    {"reference/compact", referenceCompact},
    {"icu", icu},
    {"tune/front:0", tuneFixed<0, search::arity>},
    {"tune/front:4", tuneFixed<4, search::arity>},
    {"tune/front:8", tuneFixed<8, search::arity>},
    {"tune/front:16", tuneFixed<16, search::arity>},
    {"tune/front:32", tuneFixed<32, search::arity>},
    {"tune/arity:2", tuneFixed<search::frontWindow, 2>},
    {"tune/arity:4", tuneFixed<search::frontWindow, 4>},
    {"tune/length-width:compiled", tuneFixed<search::frontWindow, search::arity, 3>},
    {"tune/length-width:table", tuneFixed<search::frontWindow, search::arity, 0>},
    {"tune/past-last:on", tunePastLast<true>},
    {"tune/past-last:off", tunePastLast<false>},
    {"tune/layout:fixed", tunePastLast<true>},
    {"tune/layout:walk", tuneWalk},
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// RatioReporter prints as the console does and keeps each benchmark's time per code point: the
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

    // nsPer returns the time per unit of the benchmark called name, or a negative value when it
    // did not run.
    double nsPer(const std::string& name, double units) const {
        if (const auto m = medians_.find(name); m != medians_.end()) {
            return m->second / units;
        }
        if (const auto s = samples_.find(name); s != samples_.end()) {
            return median(s->second) / units;
        }
        return -1;
    }

    void printRatios() const {
        std::printf("\nPer code point, ns (median of repetitions; lower is better):\n");
        std::printf("%-28s %9s %9s %9s | %s\n", "", "ascii", "cjk", "uniform",
                    "/ icu per workload");
        for (const Row& row : rows) {
            std::string line;
            std::string ratios;
            bool any = false;
            for (Workload w : {ascii, cjk, uniform}) {
                const std::string suffix = std::string("/") + workloadNames[w];
                const double ns = nsPer(row.name + suffix, batch);
                const double icuNs = nsPer("icu" + suffix, batch);
                char cell[64];
                if (ns < 0) {
                    std::snprintf(cell, sizeof cell, " %9s", "-");
                } else {
                    any = true;
                    std::snprintf(cell, sizeof cell, " %9.2f", ns);
                }
                line += cell;
                if (ns >= 0 && icuNs > 0) {
                    std::snprintf(cell, sizeof cell, " %7.2fx", ns / icuNs);
                } else {
                    std::snprintf(cell, sizeof cell, " %8s", "-");
                }
                ratios += cell;
            }
            if (any) {
                std::printf("%-28s%s |%s\n", row.name, line.c_str(), ratios.c_str());
            }
        }
        if (const double us = nsPer("construct/shipped", 1000); us >= 0) {
            std::printf("constructing a PropTable from out/props.bin: %.1f us\n", us);
        }
    }

private:
    std::map<std::string, std::vector<double>> samples_;
    std::map<std::string, double> medians_;
};

void registerAll() {
    for (const Row& row : rows) {
        for (Workload w : {ascii, cjk, uniform}) {
            const std::string name = std::string(row.name) + "/" + workloadNames[w];
            benchmark::RegisterBenchmark(name.c_str(), row.function, w);
        }
    }
    benchmark::RegisterBenchmark("construct/shipped", constructShipped);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    tables();
    registerAll();
    // Colour only on a terminal, so that redirected output holds no escape codes.
    RatioReporter reporter(::isatty(STDOUT_FILENO) != 0
                               ? benchmark::ConsoleReporter::OO_ColorTabular
                               : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
