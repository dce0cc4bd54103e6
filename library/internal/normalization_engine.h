// NFC over a table of NFC classes (normalization_part.h): the quick check, the normalization of
// a stretch between starters, and the loops of isNFC and appendNFC over UTF-8 and UTF-16. Shared
// by normalization.cpp (any table) and builtin_normalization.cpp (the built-in one). Internal to
// the library.
#ifndef TAVO_NORMALIZATION_ENGINE_H
#define TAVO_NORMALIZATION_ENGINE_H

#include "normalization_part.h"
#include "tavo.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace tavo {
namespace nfc {

inline constexpr std::uint32_t hangulFirst = 0xAC00;
inline constexpr std::uint32_t hangulCount = 11172;
inline constexpr std::uint32_t jamoL = 0x1100;
inline constexpr std::uint32_t jamoV = 0x1161;
inline constexpr std::uint32_t jamoT = 0x11A7;
inline constexpr std::uint32_t countL = 19;
inline constexpr std::uint32_t countV = 21;
inline constexpr std::uint32_t countT = 28;
// A stretch decomposes into the buffer on the stack up to this many code points.
inline constexpr std::size_t inlineStretch = 256;

inline std::uint32_t read16(const unsigned char* p) noexcept {
    return p[0] | std::uint32_t{p[1]} << 8;
}

// Classes reads a table's NFC classes: its block of bytes where it has one, else getProps.
struct Classes {
    const PropTable* table = nullptr;
    const unsigned char* const* part = nullptr;
    unsigned direct = 0;
    image::NormalizationView v;

    bool ok() const noexcept { return v.classes != nullptr; }

    unsigned classOf(std::uint32_t cp) const noexcept {
        return part != nullptr ? detail::valueByte(part, direct, cp) : table->getProps(cp);
    }
    // info is the class's ccc in bits 0-7 and its flags in bits 8-15.
    unsigned info(std::uint32_t cp) const noexcept {
        return read16(v.classes + 2 * std::size_t{classOf(cp)});
    }
    bool quiet(std::uint32_t cp) const noexcept {
        return cp < 0x300 || (cp < 0x10000 && ((v.quiet[cp >> 9] >> ((cp >> 6) & 7)) & 1u) != 0);
    }

    // mapping returns the record of cp, or 0 when it has none.
    std::uint32_t mapping(std::uint32_t cp) const noexcept {
        const std::size_t plane = cp >> 16;
        if (plane >= image::normalizationPlanes) {
            return 0;
        }
        std::size_t lo = read16(v.starts + 2 * plane);
        std::size_t hi = read16(v.starts + 2 * plane + 2);
        const std::uint32_t low = cp & 0xFFFF;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            const std::uint32_t k = read16(v.keys + 2 * mid);
            if (k < low) {
                lo = mid + 1;
            } else if (k > low) {
                hi = mid;
            } else {
                return image::loadLE<std::uint32_t>(v.mappings + 4 * mid);
            }
        }
        return 0;
    }
    std::uint32_t second(std::uint32_t mapping) const noexcept {
        const unsigned s = (mapping >> image::secondShift) & 0x7F;
        const unsigned char* p = v.seconds + 3 * std::size_t{s - 1};
        return s == 0 ? 0 : (p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16);
    }

    // compose returns the code point that a and b compose to, or 0.
    std::uint32_t compose(std::uint32_t a, std::uint32_t b) const noexcept {
        if (a - jamoL < countL && b - jamoV < countV) {
            return hangulFirst + ((a - jamoL) * countV + (b - jamoV)) * countT;
        }
        if (a - hangulFirst < hangulCount && (a - hangulFirst) % countT == 0 &&
            b - jamoT < countT && b != jamoT) {
            return a + (b - jamoT);
        }
        std::size_t lo = 0;
        std::size_t hi = v.compositionCount;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            const std::size_t r = read16(v.compositions + 2 * mid);
            const std::uint32_t m = image::loadLE<std::uint32_t>(v.mappings + 4 * r);
            const std::uint32_t first = m & image::firstMask;
            const std::uint32_t s = first == a ? second(m) : 0;
            if (first < a || (first == a && s < b)) {
                lo = mid + 1;
            } else if (first > a || s > b) {
                hi = mid;
            } else {
                // The record's code point: its plane is where its number lies.
                std::size_t plane = 0;
                while (read16(v.starts + 2 * plane + 2) <= r) {
                    ++plane;
                }
                return static_cast<std::uint32_t>(plane << 16) | read16(v.keys + 2 * r);
            }
        }
        return 0;
    }
};

Classes classesOf(const PropTable& table) noexcept;

// Stretch is the buffer of a stretch's code points and their combining classes.
class Stretch {
public:
    Stretch() noexcept = default;
    Stretch(const Stretch&) = delete;
    Stretch& operator=(const Stretch&) = delete;
    Stretch(Stretch&&) = delete;
    Stretch& operator=(Stretch&&) = delete;
    ~Stretch() = default;

    std::size_t size() const noexcept { return n_; }
    std::uint32_t* cps() noexcept { return heap_.empty() ? cps_ : heap_.data(); }
    unsigned char* cccs() noexcept { return heap_.empty() ? cccs_ : heapCcc_.data(); }
    void clear() noexcept { n_ = 0; }
    // push may throw std::bad_alloc past the inline buffer.
    void push(std::uint32_t cp, unsigned ccc) {
        if (n_ == inlineStretch && heap_.empty()) {
            heap_.assign(cps_, cps_ + n_);
            heapCcc_.assign(cccs_, cccs_ + n_);
        }
        if (!heap_.empty()) {
            heap_.push_back(cp);
            heapCcc_.push_back(static_cast<unsigned char>(ccc));
        } else {
            cps_[n_] = cp;
            cccs_[n_] = static_cast<unsigned char>(ccc);
        }
        ++n_;
    }
    void resize(std::size_t n) noexcept {
        n_ = n;
        if (!heap_.empty()) {
            heap_.resize(n);
            heapCcc_.resize(n);
        }
    }

private:
    std::size_t n_ = 0;
    std::uint32_t cps_[inlineStretch] = {};
    unsigned char cccs_[inlineStretch] = {};
    std::vector<std::uint32_t> heap_;
    std::vector<unsigned char> heapCcc_;
};

// decompose appends the full canonical decomposition of cp to out.
inline void decompose(const Classes& c, std::uint32_t cp, Stretch& out, unsigned depth = 0) {
    if (cp - hangulFirst < hangulCount) {
        const std::uint32_t s = cp - hangulFirst;
        out.push(jamoL + s / (countV * countT), 0);
        out.push(jamoV + (s % (countV * countT)) / countT, 0);
        if (s % countT != 0) {
            out.push(jamoT + s % countT, 0);
        }
        return;
    }
    const unsigned info = c.info(cp);
    // A decomposition deeper than the data's (three levels) comes of a table that loops.
    if ((info & (image::decomposesFlag << 8)) != 0 && depth < 8) {
        if (const std::uint32_t m = c.mapping(cp); m != 0) {
            decompose(c, m & image::firstMask, out, depth + 1);
            if (const std::uint32_t s = c.second(m); s != 0) {
                decompose(c, s, out, depth + 1);
            }
            return;
        }
    }
    out.push(cp, info & 0xFF);
}

// normalize puts the stretch's decomposition in canonical order and composes it, in place.
inline void normalize(const Classes& c, Stretch& b) noexcept {
    std::uint32_t* cp = b.cps();
    unsigned char* cc = b.cccs();
    const std::size_t n = b.size();
    // Canonical ordering: a stable insertion sort of each run of non-starters.
    for (std::size_t i = 1; i < n; ++i) {
        const unsigned k = cc[i];
        if (k == 0 || cc[i - 1] <= k) {
            continue;
        }
        const std::uint32_t x = cp[i];
        std::size_t j = i;
        while (j > 0 && cc[j - 1] > k) {
            cp[j] = cp[j - 1];
            cc[j] = cc[j - 1];
            --j;
        }
        cp[j] = x;
        cc[j] = static_cast<unsigned char>(k);
    }
    if (n == 0) {
        return;
    }
    // Canonical composition: each code point composes with the last starter unless a code point
    // between them has a combining class as high as its own, or is a starter.
    std::size_t starter = 0;
    bool haveStarter = cc[0] == 0;
    unsigned last = haveStarter ? 0 : 256;
    std::size_t out = 1;
    for (std::size_t i = 1; i < n; ++i) {
        const unsigned k = cc[i];
        if (haveStarter && (last < k || last == 0)) {
            if (const std::uint32_t composite = c.compose(cp[starter], cp[i]); composite != 0) {
                cp[starter] = composite;
                continue;
            }
        }
        if (k == 0) {
            starter = out;
            haveStarter = true;
        }
        last = k;
        cp[out] = cp[i];
        cc[out] = static_cast<unsigned char>(k);
        ++out;
    }
    b.resize(out);
}

// The units of UTF-8 and UTF-16: decoding one code point and encoding one.
inline std::uint32_t next(const char* s, std::size_t n, std::size_t& pos) noexcept {
    return decodeUtf8(std::string_view(s, n), pos);
}
inline std::uint32_t next(const char16_t* s, std::size_t n, std::size_t& pos) noexcept {
    return decodeUtf16(std::u16string_view(s, n), pos);
}
inline void encode(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        const char u[2] = {static_cast<char>(0xC0 | cp >> 6),
                           static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(u, 2);
    } else if (cp < 0x10000) {
        const char u[3] = {static_cast<char>(0xE0 | cp >> 12),
                           static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(u, 3);
    } else {
        const char u[4] = {
            static_cast<char>(0xF0 | cp >> 18), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(u, 4);
    }
}
inline void encode(std::u16string& out, std::uint32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        const char16_t u[2] = {static_cast<char16_t>(0xD7C0 + (cp >> 10)),
                               static_cast<char16_t>(0xDC00 | (cp & 0x3FF))};
        out.append(u, 2);
    }
}

// isStarter tells whether info is that of a code point before which a stretch may begin: ccc 0
// and NFC_QC Yes.
inline bool isStarter(unsigned info) noexcept {
    return (info & (0xFF | image::quickCheckMask << 8)) == 0;
}

// stretchEnd returns where the stretch that holds the code point before pos ends: at the next
// starter or ill-formed sequence, or at n.
template <typename Unit>
std::size_t stretchEnd(const Classes& c, const Unit* s, std::size_t n, std::size_t pos) noexcept {
    while (pos < n) {
        std::size_t at = pos;
        const std::uint32_t cp = next(s, n, at);
        if (cp == illFormed || c.quiet(cp) || isStarter(c.info(cp))) {
            return pos;
        }
        pos = at;
    }
    return n;
}

// fill decomposes s[from, to) into b.
template <typename Unit>
void fill(const Classes& c, const Unit* s, std::size_t n, std::size_t from, std::size_t to,
          Stretch& b) {
    b.clear();
    std::size_t pos = from;
    while (pos < to) {
        decompose(c, next(s, n, pos), b);
    }
}

// Problem is what scan found: the end of text (at n), or the stretch [from, to) around a code
// point that the quick check does not pass.
struct Problem {
    std::size_t from = 0;
    std::size_t to = 0;
    bool maybe = false;
};

// scan passes from pos over text that the quick check accepts, and returns the stretch around
// the first code point that it does not; from == to == n at the end.
template <typename Unit>
Problem scan(const Classes& c, const Unit* s, std::size_t n, std::size_t pos) noexcept {
    std::size_t starter = pos;
    unsigned last = 0;
    while (pos < n) {
        const std::uint32_t unit = static_cast<std::make_unsigned_t<Unit>>(s[pos]);
        if (unit < 0x80) {
            starter = pos++;
            last = 0;
            continue;
        }
        std::size_t at = pos;
        const std::uint32_t cp = next(s, n, at);
        if (cp == illFormed) {
            starter = pos = at;
            last = 0;
            continue;
        }
        if (c.quiet(cp)) {
            starter = pos;
            pos = at;
            last = 0;
            continue;
        }
        const unsigned info = c.info(cp);
        const unsigned k = info & 0xFF;
        const unsigned quick = (info >> 8) & image::quickCheckMask;
        if (quick == image::quickCheckNo || (k != 0 && k < last) ||
            quick == image::quickCheckMaybe) {
            return {starter, stretchEnd(c, s, n, at), quick == image::quickCheckMaybe};
        }
        if (k == 0) {
            starter = pos;
        }
        last = k;
        pos = at;
    }
    return {n, n, false};
}

// restIsNFC decides the stretch of a Maybe that scan found and goes on from there: the buffer
// is made only once the quick check has failed.
template <typename Unit>
bool restIsNFC(const Classes& c, const Unit* s, std::size_t n, Problem p) {
    Stretch b;
    for (;;) {
        if (p.from == n) {
            return true;
        }
        if (!p.maybe) {
            return false;
        }
        fill(c, s, n, p.from, p.to, b);
        normalize(c, b);
        // The stretch is in NFC when its code points are those of its normal form.
        std::size_t at = p.from;
        const std::uint32_t* cp = b.cps();
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (at >= p.to || next(s, n, at) != cp[i]) {
                return false;
            }
        }
        if (at != p.to) {
            return false;
        }
        p = scan(c, s, n, p.to);
    }
}

template <typename Unit>
bool isNFCIn(const Classes& c, const Unit* s, std::size_t n) noexcept {
    if (!c.ok()) {
        return false;
    }
    const Problem p = scan(c, s, n, 0);
    if (p.from == n) {
        return true;
    }
    try {
        return restIsNFC(c, s, n, p);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

template <typename Unit, typename String>
void appendIn(const Classes& c, String& out, const Unit* s, std::size_t n) {
    if (!c.ok()) {
        out.append(s, n);
        return;
    }
    Problem p = scan(c, s, n, 0);
    out.append(s, p.from);
    if (p.from == n) {
        return;
    }
    // The buffer is made only once the quick check has failed.
    Stretch b;
    for (;;) {
        fill(c, s, n, p.from, p.to, b);
        normalize(c, b);
        const std::uint32_t* cp = b.cps();
        for (std::size_t i = 0; i < b.size(); ++i) {
            encode(out, cp[i]);
        }
        const std::size_t copied = p.to;
        p = scan(c, s, n, copied);
        out.append(s + copied, p.from - copied);
        if (p.from == n) {
            return;
        }
    }
}

} // namespace nfc
} // namespace tavo

#endif // TAVO_NORMALIZATION_ENGINE_H
