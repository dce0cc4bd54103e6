// Real identifiers, for the normalization benchmark and its tests: the names of Python's standard
// library (its .py files, as a lexer would take them) and the words of the LC_TIME names of every
// locale, which hold letters and marks of many scripts.
#ifndef TAVO_BENCH_IDENTIFIER_TEXTS_H
#define TAVO_BENCH_IDENTIFIER_TEXTS_H

#include <string>
#include <vector>

namespace bench {

// identifierTexts returns the identifiers in UTF-8, in the order met, each once; empty when the
// machine has neither source (python3's /usr/lib/python3.*, the locales package).
std::vector<std::string> identifierTexts();

} // namespace bench

#endif
