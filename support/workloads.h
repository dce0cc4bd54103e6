// The code points that the benchmarks look up and tokenise, and some tests run over: real text read
// at run time from files that a Debian machine has (each workload says what it lacks when a file is
// missing) and synthetic sets.
#ifndef TAVO_BENCH_WORKLOADS_H
#define TAVO_BENCH_WORKLOADS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Workload {
    std::string name;
    std::string source;                // where the code points come from
    std::vector<std::uint32_t> points; // empty when the machine lacks the source
};

// workloads returns, in order: English prose (the licence texts), C++ source (standard library
// headers), the zh_CN, ja and ko message catalogs, catalog messages of ten locales in turn, the
// month and day names of every locale, the prose with an emoji after each word, the zh catalogs
// with CJK Extension B mixed in, letters of plane-1 scripts (each of these at most `limit` code
// points, or the whole text), then distinct code points: the whole BMP and 256 Ki of all of
// Unicode, shuffled, printable ASCII (limit) and the whole CJK block.
std::vector<Workload> workloads(std::size_t limit);

// graphemeTexts returns the texts that are split into grapheme clusters: English prose, C++
// source, the zh_CN and hi catalogs, the prose with an emoji sequence (faces, skin tones, flags,
// ZWJ families) after each word, and the ko catalogs with each Hangul syllable written as its
// jamo; each at most `limit` code points, or the whole text.
std::vector<Workload> graphemeTexts(std::size_t limit);

// wordTexts returns the texts that are split into words: English prose, C++ source, the de, ru,
// hi and ko catalogs, the prose with an emoji sequence after each word (as graphemeTexts) and the
// mixed-script catalog text (as workloads); each at most `limit` code points, or the whole text.
std::vector<Workload> wordTexts(std::size_t limit);

// catalog returns the messages of a locale's catalogs (/usr/share/locale/LOCALE/LC_MESSAGES/*.mo),
// at most `limit` code points, as the catalog workloads hold them.
Workload catalog(const std::string& name, const std::string& locale, std::size_t limit);

} // namespace bench

#endif
