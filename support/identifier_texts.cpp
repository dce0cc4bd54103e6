/*
 * Collects names in two passes that feed one list. The first finds the .py files under the
 * python3.* directories of /usr/lib and cuts each into names byte by byte, without parsing Python,
 * so keywords and words inside comments and strings count too. The second cuts the points of the
 * lc_time workload at separators and encodes each word in UTF-8. Both hand their names to one
 * filter, which drops empty and repeated ones.
 */
#include "identifier_texts.h"

#include "workloads.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace bench {
namespace {

// Every byte from 0x80 up counts as a letter, so a UTF-8 sequence is never split.
bool startsName(unsigned char c) {
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

bool continuesName(unsigned char c) { return startsName(c) || (c >= '0' && c <= '9'); }

// The lead byte holds the top bits and each later byte six more: 0xE9 gives 0xC0 | 3 and 0x80 |
// 0x29, the bytes C3 A9.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | cp >> 6));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | cp >> 12));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | cp >> 18));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

std::vector<std::string> identifierTexts() {
    std::vector<std::string> out;
    std::set<std::string> seen;
    // The set only answers whether a name is new; the vector keeps the order met.
    const auto take = [&](const std::string& name) {
        if (!name.empty() && seen.insert(name).second) {
            out.push_back(name);
        }
    };
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& dir : std::filesystem::directory_iterator("/usr/lib", ec)) {
        if (dir.path().filename().string().rfind("python3.", 0) != 0) {
            continue;
        }
        for (auto it = std::filesystem::recursive_directory_iterator(dir.path(), ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) {
                break;
            }
            if (it->is_regular_file(ec) && it->path().extension() == ".py") {
                files.push_back(it->path());
            }
        }
    }
    // Directory iteration has no specified order; sorting makes the order of the names depend on
    // the paths alone.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        for (std::size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            // The look back keeps the tail of a number from passing as a name: in "0x1F" the x
            // follows a digit, so nothing is taken.
            if (!startsName(c) ||
                (i > 0 && continuesName(static_cast<unsigned char>(text[i - 1])))) {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            while (j < text.size() && continuesName(static_cast<unsigned char>(text[j]))) {
                ++j;
            }
            take(text.substr(i, j - i));
            i = j;
        }
    }
    // The LC_TIME names, a word at a time.
    for (const Workload& w : workloads(std::size_t{1} << 22)) {
        if (w.name != "lc_time") {
            continue;
        }
        std::string word;
        for (const std::uint32_t cp : w.points) {
            if (cp == ' ' || cp == '.' || cp == ',' || cp == '-') {
                take(word);
                word.clear();
            } else {
                appendUtf8(word, cp);
            }
        }
        // The last word has no separator after it to hand it over.
        take(word);
    }
    return out;
}

} // namespace bench
