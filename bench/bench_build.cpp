// How long tavo-table build takes, in process (tools::buildTable, after the files are read): the
// shipped tables from the vendored Unicode 18.0 files, and a property file of 100,000 lines of
// ranges that overlap, with a General_Category file of as many lines. Time and memory grow with
// the lines and ranges, not with the code points they cover. Peak memory is the tool's own:
//   /usr/bin/time -v build-release/tools/tavo-table build ...
#include "tablekit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string data = TAVO_SOURCE_DIR "/data/ucd-18.0.0/";

void build(benchmark::State& state, const std::vector<tavo::tools::InputText>& inputs,
           const std::vector<tavo::tools::BitOption>& bits) {
    std::vector<unsigned char> table;
    std::string error;
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        tavo::tools::BuildRequest request;
        request.bits = bits;
        if (!tavo::tools::buildTable(inputs, request, table, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(table.data());
    }
    state.counters["bytes"] = static_cast<double>(table.size());
}

void shipped(benchmark::State& state, bool identifiers) {
    static const std::string gc = readText(data + "DerivedGeneralCategory.txt");
    static const std::string core = readText(data + "DerivedCoreProperties.txt");
    std::vector<tavo::tools::InputText> inputs = {{"DerivedGeneralCategory.txt", gc}};
    std::vector<tavo::tools::BitOption> bits;
    if (identifiers) {
        inputs.push_back({"DerivedCoreProperties.txt", core});
        bits = {{0x04, "XID_Start", "", "XID_Start"}, {0x08, "XID_Continue", "", "XID_Continue"}};
    }
    build(state, inputs, bits);
}

// large writes n lines of General_Category, one code point or range each, and n lines of a
// binary property over random ranges that overlap, some of them all of Unicode.
void large(benchmark::State& state) {
    static const auto texts = [] {
        const std::size_t n = 100000;
        std::mt19937 rng(100000u);
        std::string gc;
        const char* const values[] = {"Lu", "Ll", "Nd", "Zs", "Po", "Cn"};
        for (std::uint32_t i = 0; i < n; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%04X..%04X ; %s\n", i * 11, i * 11 + 9,
                          values[rng() % 6]);
            gc += line;
        }
        std::string props;
        for (std::size_t i = 0; i < n; ++i) {
            const auto first = static_cast<std::uint32_t>(rng() % 0x110000);
            const std::uint32_t last =
                i % 100 == 0 ? 0x10FFFF
                             : std::min<std::uint32_t>(
                                   first + static_cast<std::uint32_t>(rng() % 5000), 0x10FFFF);
            char line[64];
            std::snprintf(line, sizeof line, "%04X..%04X ; Other_Property\n", first, last);
            props += line;
        }
        return std::pair<std::string, std::string>(gc, props);
    }();
    build(state, {{"gc.txt", texts.first}, {"props.txt", texts.second}},
          {{0x04, "Other_Property", "", "Other_Property"}});
}

BENCHMARK_CAPTURE(shipped, props, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(shipped, identifier, true)->Unit(benchmark::kMillisecond);
BENCHMARK(large)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
