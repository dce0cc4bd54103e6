// Splitting text into words and grapheme clusters with tavo's loops, against ICU.
//
// words/...: the words of a text (bench::wordTexts), counting the segments and the word-like
// ones: tavo::words (the loop), spanWord in a loop (segments alone), and ICU's word
// BreakIterator (ubrk_next and ubrk_getRuleStatus, opened once, over a UTF-8 UText or UTF-16).
// graphemes/...: the clusters of bench::graphemeTexts: tavo::graphemes, spanGrapheme in a loop,
// and ICU's character BreakIterator. Throughput is in bytes of UTF-8 for every row, so that the
// rows of a text compare. Each text is at most 256 Ki code points, or the whole text.
//
//   taskset -c 11 build/bench/tavo_bench_words --benchmark_repetitions=3
//       --benchmark_report_aggregates_only=true
#include "tavo.h"
#include "utf_encoding.h"
#include "workloads.h"

#include <benchmark/benchmark.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Text {
    std::string name;
    std::string utf8;
    std::u16string utf16;
};

std::vector<Text> textsOf(const std::vector<bench::Workload>& workloads) {
    std::vector<Text> out;
    for (const bench::Workload& w : workloads) {
        if (w.points.empty()) {
            std::fprintf(stderr, "tavo_bench_words: no %s text: this machine lacks %s\n",
                         w.name.c_str(), w.source.c_str());
            continue;
        }
        Text t{w.name, {}, {}};
        for (const std::uint32_t cp : w.points) {
            tavo::test::appendUtf8(t.utf8, cp);
            tavo::test::appendUtf16(t.utf16, cp);
        }
        out.push_back(std::move(t));
    }
    return out;
}

const std::vector<Text>& wordTexts() {
    static const std::vector<Text> all = textsOf(bench::wordTexts(1 << 18));
    return all;
}

const std::vector<Text>& graphemeTexts() {
    static const std::vector<Text> all = textsOf(bench::graphemeTexts(1 << 18));
    return all;
}

// Counts is what a row finds: segments, and the word-like ones among them.
struct Counts {
    std::size_t segments = 0;
    std::size_t words = 0;
};

template <typename Text>
Counts wordsLoop(const Text& text) {
    Counts c;
    for (const auto& w : tavo::words(text)) {
        ++c.segments;
        c.words += w.isWordLike ? 1 : 0;
    }
    return c;
}

template <typename View, typename Text>
Counts wordSpans(const Text& text) {
    Counts c;
    for (View rest = text; !rest.empty(); ++c.segments) {
        rest.remove_prefix(tavo::spanWord(rest));
    }
    return c;
}

template <typename Text>
Counts clustersLoop(const Text& text) {
    Counts c;
    for (const auto g : tavo::graphemes(text)) {
        static_cast<void>(g);
        ++c.segments;
    }
    return c;
}

template <typename View, typename Text>
Counts clusterSpans(const Text& text) {
    Counts c;
    for (View rest = text; !rest.empty(); ++c.segments) {
        rest.remove_prefix(tavo::spanGrapheme(rest));
    }
    return c;
}

// An ICU BreakIterator of each kind, opened once: opening one takes far longer than a text.
UBreakIterator* breaks(UBreakIteratorType type) {
    static UBreakIterator* const word = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* b = ubrk_open(UBRK_WORD, "en", nullptr, 0, &status);
        return U_SUCCESS(status) ? b : nullptr;
    }();
    static UBreakIterator* const character = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* b = ubrk_open(UBRK_CHARACTER, "en", nullptr, 0, &status);
        return U_SUCCESS(status) ? b : nullptr;
    }();
    return type == UBRK_WORD ? word : character;
}

Counts countBreaks(UBreakIterator* it, bool status) {
    Counts c;
    ubrk_first(it);
    while (ubrk_next(it) != UBRK_DONE) {
        ++c.segments;
        if (status) {
            c.words += ubrk_getRuleStatus(it) >= UBRK_WORD_NONE_LIMIT ? 1u : 0u;
        }
    }
    return c;
}

template <UBreakIteratorType Type>
Counts icu8(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
    ubrk_setUText(breaks(Type), &ut, &status);
    const Counts c = countBreaks(breaks(Type), Type == UBRK_WORD);
    utext_close(&ut);
    return c;
}

template <UBreakIteratorType Type>
Counts icu16(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(breaks(Type), text.data(), static_cast<int32_t>(text.size()), &status);
    return countBreaks(breaks(Type), Type == UBRK_WORD);
}

struct Row {
    const char* name;
    Counts (*utf8)(const std::string&);
    Counts (*utf16)(const std::u16string&);
};

const Row wordRows[] = {
    {"tavo-loop", wordsLoop<std::string>, nullptr},
    {"tavo-span", wordSpans<std::string_view, std::string>, nullptr},
    {"icu", icu8<UBRK_WORD>, nullptr},
    {"tavo-loop-utf16", nullptr, wordsLoop<std::u16string>},
    {"tavo-span-utf16", nullptr, wordSpans<std::u16string_view, std::u16string>},
    {"icu-utf16", nullptr, icu16<UBRK_WORD>},
};

const Row clusterRows[] = {
    {"tavo-loop", clustersLoop<std::string>, nullptr},
    {"tavo-span", clusterSpans<std::string_view, std::string>, nullptr},
    {"icu", icu8<UBRK_CHARACTER>, nullptr},
    {"tavo-loop-utf16", nullptr, clustersLoop<std::u16string>},
    {"tavo-span-utf16", nullptr, clusterSpans<std::u16string_view, std::u16string>},
    {"icu-utf16", nullptr, icu16<UBRK_CHARACTER>},
};

void run(benchmark::State& state, const Row* r, const Text* t) {
    Counts c;
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        c = r->utf8 != nullptr ? r->utf8(t->utf8) : r->utf16(t->utf16);
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(t->utf8.size()));
    state.counters["segments"] = static_cast<double>(c.segments);
    state.counters["words"] = static_cast<double>(c.words);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    for (const Text& t : wordTexts()) {
        for (const Row& r : wordRows) {
            benchmark::RegisterBenchmark(("words/" + std::string(r.name) + "/" + t.name).c_str(),
                                         run, &r, &t);
        }
    }
    for (const Text& t : graphemeTexts()) {
        for (const Row& r : clusterRows) {
            benchmark::RegisterBenchmark(
                ("graphemes/" + std::string(r.name) + "/" + t.name).c_str(), run, &r, &t);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
