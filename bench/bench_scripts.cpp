// Script_Extensions and the resolved script set, of tavo against ICU, on real text (workloads.h):
//
//   scx          ScriptExtensions::of(cp), the set     uscript_getScriptExtensions into an
//                held in memory (the table held)       array, held in memory
//   scx-read     of(cp).contains(cp & 0xFF)            the same call, its first script + count
//   scx-free     tavo::scriptExtensions(cp), as read   (against scx-read/icu)
//   scx-has      of(cp).contains(Latn)                 uscript_hasScript(cp, USCRIPT_LATIN)
//   scx-chain    whether the set holds Latin (ICU: whether its first script is Latin), each
//                lookup's code point tied to the answer before it (latency)
//   resolved     tavo::resolvedScripts(identifier)    UTS #39 section 5.1 written plainly over
//                                                     U8_NEXT and uscript_getScriptExtensions
//
// The identifiers are the words of each text (its runs of XID_Continue code points), in UTF-8.
// After the runs it prints, per workload, the time per code point (per identifier for resolved)
// and its ratio to ICU's.
#include "tavo.h"
#include "utf_encoding.h"
#include "workloads.h"

#include <benchmark/benchmark.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::size_t batch = std::size_t{1} << 19;

const std::vector<bench::Workload>& workloads() {
    static const std::vector<bench::Workload> all = bench::workloads(batch);
    return all;
}

bool realText(const bench::Workload& w) {
    return !w.points.empty() && w.name != "bmp" && w.name != "all" && w.name != "cjk";
}

// identifiers returns the words of a workload, in UTF-8.
const std::vector<std::string>& identifiers(const bench::Workload& w) {
    static std::map<std::string, std::vector<std::string>> cache;
    std::vector<std::string>& words = cache[w.name];
    if (!words.empty()) {
        return words;
    }
    const tavo::PropTable& ids = tavo::builtinIdentifiers();
    std::string word;
    for (const std::uint32_t cp : w.points) {
        if (ids.hasProperty(cp, tavo::xidContinueBit)) {
            tavo::test::appendUtf8(word, cp);
            continue;
        }
        if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// IcuResolved is the resolved script set of the plain implementation: every script, or these.
struct IcuResolved {
    bool all = true;
    std::bitset<USCRIPT_CODE_LIMIT> scripts;
};

IcuResolved icuResolved(const std::string& text) {
    IcuResolved resolved;
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < n) {
        UChar32 cp = 0;
        U8_NEXT(s, i, n, cp);
        UScriptCode codes[32];
        UErrorCode status = U_ZERO_ERROR;
        const int count = cp < 0 ? 0 : uscript_getScriptExtensions(cp, codes, 32, &status);
        std::bitset<USCRIPT_CODE_LIMIT> set;
        bool any = false;
        for (int k = 0; k < count; ++k) {
            const UScriptCode c = codes[k];
            any = any || c == USCRIPT_COMMON || c == USCRIPT_INHERITED;
            set.set(static_cast<std::size_t>(c));
            if (c == USCRIPT_HAN) {
                set.set(USCRIPT_HAN_WITH_BOPOMOFO).set(USCRIPT_JAPANESE).set(USCRIPT_KOREAN);
            } else if (c == USCRIPT_HIRAGANA || c == USCRIPT_KATAKANA) {
                set.set(USCRIPT_JAPANESE);
            } else if (c == USCRIPT_HANGUL) {
                set.set(USCRIPT_KOREAN);
            } else if (c == USCRIPT_BOPOMOFO) {
                set.set(USCRIPT_HAN_WITH_BOPOMOFO);
            }
        }
        if (any) {
            continue;
        }
        if (resolved.all) {
            resolved.all = false;
            resolved.scripts = set;
        } else {
            resolved.scripts &= set;
        }
    }
    return resolved;
}

template <typename Lookup>
void runBatch(benchmark::State& state, const bench::Workload& w, Lookup lookup) {
    for (auto _ : state) {
        unsigned sum = 0;
        for (const std::uint32_t cp : w.points) {
            sum += lookup(cp);
        }
        unsigned result = sum;
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.points.size()));
}

// runChain ties each lookup's code point to the answer before it: cp + (answer & zero), with a
// zero that an asm statement hides from the compiler.
template <typename Lookup>
void runChain(benchmark::State& state, const bench::Workload& w, Lookup lookup) {
    std::uint32_t zero = 0;
    asm volatile("" : "+r"(zero));
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        unsigned answer = 0;
        for (const std::uint32_t cp : w.points) {
            answer = lookup(cp + (answer & zero));
        }
        unsigned result = answer;
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.points.size()));
}

// materialized holds a set in memory, as ICU's call leaves its scripts in the caller's array.
unsigned materialized(tavo::ScriptSet set) {
    benchmark::DoNotOptimize(set);
    return 1;
}

unsigned icuExtensions(std::uint32_t cp) {
    UScriptCode codes[32];
    UErrorCode status = U_ZERO_ERROR;
    const int n = uscript_getScriptExtensions(static_cast<UChar32>(cp), codes, 32, &status);
    benchmark::DoNotOptimize(codes);
    return static_cast<unsigned>(n);
}

// icuRead reads the scripts that the call leaves, as scx-read reads a set: its first and count.
unsigned icuRead(std::uint32_t cp) {
    UScriptCode codes[32];
    UErrorCode status = U_ZERO_ERROR;
    const int n = uscript_getScriptExtensions(static_cast<UChar32>(cp), codes, 32, &status);
    return static_cast<unsigned>(codes[0]) + static_cast<unsigned>(n);
}

// icuFirst gives the first of cp's scripts, for the chain.
unsigned icuFirst(std::uint32_t cp) {
    UScriptCode codes[32];
    UErrorCode status = U_ZERO_ERROR;
    uscript_getScriptExtensions(static_cast<UChar32>(cp), codes, 32, &status);
    return static_cast<unsigned>(codes[0] == USCRIPT_LATIN);
}

const unsigned latin = tavo::builtinScripts().findValue("Latin");

struct Row {
    const char* name;
    const char* peer;
    void (*function)(benchmark::State&, const bench::Workload&);
};

// The tables held by the caller, as a loop over many code points holds them.
const tavo::ScriptExtensions& extensions = tavo::builtinScriptExtensions();

const Row rows[] = {
    {"scx/tavo", "scx/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) { return materialized(extensions.of(cp)); });
     }},
    {"scx/icu", "scx/icu",
     [](benchmark::State& s, const bench::Workload& w) { runBatch(s, w, icuExtensions); }},
    {"scx-read/tavo", "scx-read/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) {
             return static_cast<unsigned>(extensions.of(cp).contains(cp & 0xFF));
         });
     }},
    {"scx-read/icu", "scx-read/icu",
     [](benchmark::State& s, const bench::Workload& w) { runBatch(s, w, icuRead); }},
    {"scx-free/tavo", "scx-read/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) {
             return static_cast<unsigned>(tavo::scriptExtensions(cp).contains(cp & 0xFF));
         });
     }},
    {"scx-has/tavo", "scx-has/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) {
             return static_cast<unsigned>(extensions.of(cp).contains(latin));
         });
     }},
    {"scx-has/icu", "scx-has/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runBatch(s, w, [](std::uint32_t cp) {
             return static_cast<unsigned>(
                 uscript_hasScript(static_cast<UChar32>(cp), USCRIPT_LATIN));
         });
     }},
    {"scx-chain/tavo", "scx-chain/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         runChain(s, w, [](std::uint32_t cp) {
             return static_cast<unsigned>(extensions.of(cp).contains(latin));
         });
     }},
    {"scx-chain/icu", "scx-chain/icu",
     [](benchmark::State& s, const bench::Workload& w) { runChain(s, w, icuFirst); }},
    {"resolved/tavo", "resolved/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         const std::vector<std::string>& words = identifiers(w);
         for (auto _ : s) {
             unsigned single = 0;
             for (const std::string& word : words) {
                 single += tavo::resolvedScripts(word).empty() ? 0u : 1u;
             }
             benchmark::DoNotOptimize(single);
         }
         s.SetItemsProcessed(s.iterations() * static_cast<std::int64_t>(words.size()));
     }},
    {"resolved/icu", "resolved/icu",
     [](benchmark::State& s, const bench::Workload& w) {
         const std::vector<std::string>& words = identifiers(w);
         for (auto _ : s) {
             unsigned single = 0;
             for (const std::string& word : words) {
                 const IcuResolved r = icuResolved(word);
                 single += r.all || r.scripts.any() ? 1u : 0u;
             }
             benchmark::DoNotOptimize(single);
         }
         s.SetItemsProcessed(s.iterations() * static_cast<std::int64_t>(words.size()));
     }},
};

// RatioReporter prints as the console does, keeps each benchmark's time per iteration (the
// median of its repetitions), and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.iterations == 0) {
                continue;
            }
            const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
            if (run.run_type == Run::RT_Iteration) {
                samples_[run.run_name.function_name].push_back(ns);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double nsOf(const std::string& name) const {
        const auto s = samples_.find(name);
        if (s == samples_.end()) {
            return -1;
        }
        std::vector<double> v = s->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

    void printRatios() const {
        std::printf("\nns per code point (resolved: per identifier), and the ratio to ICU's\n");
        for (const bench::Workload& w : workloads()) {
            if (!realText(w)) {
                continue;
            }
            std::printf("%-10s", w.name.c_str());
            for (const Row& row : rows) {
                if (std::string(row.name) == row.peer) {
                    continue;
                }
                const double units = std::string(row.name).rfind("resolved", 0) == 0
                                         ? static_cast<double>(identifiers(w).size())
                                         : static_cast<double>(w.points.size());
                const double ns = nsOf(std::string(row.name) + "/" + w.name) / units;
                const double peer = nsOf(std::string(row.peer) + "/" + w.name) / units;
                if (ns >= 0 && peer > 0) {
                    std::printf("  %s %.2f (%.2fx)", row.name, ns, ns / peer);
                }
            }
            std::printf("\n");
        }
    }

private:
    std::map<std::string, std::vector<double>> samples_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    for (const bench::Workload& w : workloads()) {
        if (!realText(w)) {
            continue;
        }
        identifiers(w);
        for (const Row& row : rows) {
            benchmark::RegisterBenchmark((std::string(row.name) + "/" + w.name).c_str(),
                                         row.function, w);
        }
    }
    RatioReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
