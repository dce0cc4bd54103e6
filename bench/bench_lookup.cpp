// Lookup speed per code point: tavo's getProps on the shipped (fixed-size) table and on a compact
// encoding of it, the plain baseline lookup on both, and ICU's u_isalnum + u_isspace, on three
// workloads; and the cost of loading the shipped table. After the runs it prints the ratios.
#include "reference_lookup.h"
#include "table_image.h"
#include "tavo.h"

#include <benchmark/benchmark.h>
#include <unicode/uchar.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t batch = 1024; // code points per benchmark iteration

const std::string shippedPath = TAVO_SOURCE_DIR "/out/props.bin";

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// compactCopy re-encodes a fixed-size table's entries with minimal fields, as
// "tavo-table build --compact" writes them.
Bytes compactCopy(const Bytes& image) {
    const auto shape = tavo::image::checkTable(image.data(), image.size());
    if (!shape.ok() || shape.layout.startWidth == 0) {
        std::fprintf(stderr, "tavo_bench: %s is not a fixed-size table\n", shippedPath.c_str());
        std::exit(1);
    }
    return tavo::image::encodeTable(tavo::image::readRanges(image.data(), shape),
                                    tavo::image::Encoding::compact);
}

std::string writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

struct Tables {
    Bytes shippedImage = readFile(shippedPath);
    Bytes compactImage = compactCopy(shippedImage);
    std::string compactPath = writeFile(TAVO_BINARY_DIR "/compact-props.bin", compactImage);
    tavo::PropTable shipped{shippedPath.c_str()};
    tavo::PropTable compact{compactPath.c_str()};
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

void tavoCompact(benchmark::State& state, Workload w) {
    const tavo::PropTable& t = tables().compact;
    runBatch(state, w, [&](std::uint32_t cp) { return t.getProps(cp); });
}

void baselineShipped(benchmark::State& state, Workload w) {
    const Bytes& img = tables().shippedImage;
    const std::size_t n = tavo::reference::countOf(img.data());
    runBatch(state, w,
             [&](std::uint32_t cp) { return tavo::reference::getProps(img.data(), n, cp); });
}

void baselineCompact(benchmark::State& state, Workload w) {
    const Bytes& img = tables().compactImage;
    const std::size_t n = tavo::reference::countOf(img.data());
    runBatch(state, w,
             [&](std::uint32_t cp) { return tavo::reference::getProps(img.data(), n, cp); });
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

const char* const implementations[] = {"tavo/shipped", "tavo/compact", "baseline/shipped",
                                       "baseline/compact", "icu"};

// RatioReporter prints as the console does and keeps each run's time per code point.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nsPerCodepoint;
    double constructNs = 0;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) {
                continue;
            }
            const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
            const std::string name = run.benchmark_name();
            if (name.rfind("construct", 0) == 0) {
                constructNs = ns;
            } else {
                nsPerCodepoint[name] = ns / batch;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        std::printf("\nPer code point, ns (lower is better), and ratios:\n");
        std::printf("%-8s %8s %8s %8s %10s %10s | %9s %9s %9s %9s\n", "workload", "tavo", "compact",
                    "icu", "baseline", "base-cmp", "base/tavo", "bcmp/cmp", "tavo/icu", "cmp/icu");
        for (Workload w : {ascii, cjk, uniform}) {
            const std::string suffix = std::string("/") + workloadNames[w];
            auto get = [&](const char* impl) {
                const auto it = nsPerCodepoint.find(std::string(impl) + suffix);
                return it == nsPerCodepoint.end() ? 0.0 : it->second;
            };
            const double tavo = get("tavo/shipped");
            const double compact = get("tavo/compact");
            const double base = get("baseline/shipped");
            const double baseCompact = get("baseline/compact");
            const double icuNs = get("icu");
            std::printf("%-8s %8.2f %8.2f %8.2f %10.1f %10.1f | %8.0fx %8.1fx %8.2fx %8.2fx\n",
                        workloadNames[w], tavo, compact, icuNs, base, baseCompact, base / tavo,
                        baseCompact / compact, tavo / icuNs, compact / icuNs);
        }
        std::printf("constructing a PropTable from out/props.bin: %.1f us\n", constructNs / 1000);
    }
};

void registerAll() {
    void (*const functions[])(benchmark::State&, Workload) = {
        tavoShipped, tavoCompact, baselineShipped, baselineCompact, icu};
    for (std::size_t i = 0; i < std::size(functions); ++i) {
        for (Workload w : {ascii, cjk, uniform}) {
            const std::string name = std::string(implementations[i]) + "/" + workloadNames[w];
            benchmark::RegisterBenchmark(name.c_str(), functions[i], w);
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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
