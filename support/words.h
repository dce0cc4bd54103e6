// Tables of word classes built from UCD files, and segments as spanWord and the loops find them,
// for the tests that hold spanWord and tavo::words to the rules and to other implementations.
// Header-only; its users link tavo_tablekit.
#ifndef TAVO_TEST_WORDS_H
#define TAVO_TEST_WORDS_H

#include "graphemes.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavo {
namespace test {

// buildWords makes a table of word classes of files, as tavo-table build --words does.
inline std::unique_ptr<GraphemeTable> buildWords(const std::vector<std::string>& paths,
                                                 const std::string& version = "",
                                                 bool accelerator = true) {
    std::vector<std::string> texts;
    texts.reserve(paths.size());
    for (const std::string& p : paths) {
        texts.push_back(readText(p));
    }
    std::vector<tools::InputText> inputs;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        inputs.push_back({paths[i], texts[i]});
    }
    tools::BuildRequest request;
    request.encoding = tools::Encoding::compact;
    request.words = true;
    request.unicodeVersion = version;
    request.accelerator = accelerator;
    auto t = std::make_unique<GraphemeTable>();
    std::string error;
    if (!tools::buildTable(inputs, request, t->image, error)) {
        throw std::runtime_error(error);
    }
    if (!t->table.loadImage(t->image.data(), t->image.size())) {
        throw std::runtime_error("the table built from " + paths.front() + " does not load");
    }
    return t;
}

// Segment is a segment's end and word-likeness.
struct Segment {
    std::size_t end;
    bool like;
    bool operator==(const Segment& o) const { return end == o.end && like == o.like; }
};

inline std::ostream& operator<<(std::ostream& out, const Segment& s) {
    return out << s.end << (s.like ? "w" : "");
}

// wordSegments splits text with spanWord and isWordLike (with builtinWords() for a null table),
// reading the text from an allocation of its exact size.
template <typename Text>
std::vector<Segment> wordSegments(const PropTable* words, const Text& text) {
    using Unit = typename Text::value_type;
    const std::unique_ptr<Unit[]> copy(new Unit[text.size()]);
    std::copy(text.begin(), text.end(), copy.get());
    std::vector<Segment> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t left = text.size() - pos;
        const std::basic_string_view<Unit> view(copy.get() + pos, left);
        const std::size_t n = words != nullptr ? spanWord(*words, view) : spanWord(view);
        if (n == 0 || n > left) {
            throw std::runtime_error("spanWord measured " + std::to_string(n) + " of " +
                                     std::to_string(left) + " units");
        }
        const std::basic_string_view<Unit> segment(copy.get() + pos, n);
        out.push_back(
            {pos + n, words != nullptr ? isWordLike(*words, segment) : isWordLike(segment)});
        pos += n;
    }
    return out;
}

// loopSegments splits text with tavo::words, and loopClusters with tavo::graphemes; each checks
// that the segments follow one another from the text's start.
template <typename Text>
std::vector<Segment> loopSegments(const PropTable* words, const Text& text) {
    using Unit = typename Text::value_type;
    const std::unique_ptr<Unit[]> copy(new Unit[text.size()]);
    std::copy(text.begin(), text.end(), copy.get());
    const std::basic_string_view<Unit> view(copy.get(), text.size());
    std::vector<Segment> out;
    const auto take = [&](const auto& w) {
        const std::size_t at = out.empty() ? 0 : out.back().end;
        if (w.text.data() != copy.get() + at || w.text.empty()) {
            throw std::runtime_error("tavo::words gave a segment that does not follow the last");
        }
        out.push_back({at + w.text.size(), w.isWordLike});
    };
    if (words != nullptr) {
        for (const auto& w : tavo::words(*words, view)) {
            take(w);
        }
    } else {
        for (const auto& w : tavo::words(view)) {
            take(w);
        }
    }
    return out;
}

template <typename Text>
std::vector<std::size_t> loopClusters(const PropTable* graphemes, const Text& text) {
    using Unit = typename Text::value_type;
    const std::unique_ptr<Unit[]> copy(new Unit[text.size()]);
    std::copy(text.begin(), text.end(), copy.get());
    const std::basic_string_view<Unit> view(copy.get(), text.size());
    std::vector<std::size_t> out;
    const auto take = [&](std::basic_string_view<Unit> g) {
        const std::size_t at = out.empty() ? 0 : out.back();
        if (g.data() != copy.get() + at || g.empty()) {
            throw std::runtime_error(
                "tavo::graphemes gave a cluster that does not follow the last");
        }
        out.push_back(at + g.size());
    };
    if (graphemes != nullptr) {
        for (const auto g : tavo::graphemes(*graphemes, view)) {
            take(g);
        }
    } else {
        for (const auto g : tavo::graphemes(view)) {
            take(g);
        }
    }
    return out;
}

} // namespace test
} // namespace tavo

#endif
