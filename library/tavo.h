// tavo: Unicode alphanumeric and whitespace classification from a compact range table.
//
// The table file props.bin lists ranges of code points with one property byte each (bit 0x01
// alphanumeric, bit 0x02 whitespace), as varints. PropTable reads a file whole and searches it in
// that encoded form; isAlphanumeric and isWhitespace answer from "../out/props.bin".
#ifndef TAVO_H
#define TAVO_H

#include <cstddef>
#include <cstdint>

namespace tavo {

// PropTable holds one table file in memory, byte for byte, and answers the property byte of any
// code point by searching the encoded entries in place. It owns its image, can be moved but not
// copied, and allocates exactly one array of the file's size. getProps only reads, so one loaded
// table may be searched from many threads at once.
class PropTable {
public:
    // PropTable loads the table file at path; a missing or refused file gives a table that
    // answers 0 for every code point. Only allocation failure propagates (std::bad_alloc).
    explicit PropTable(const char* path);
    ~PropTable();

    PropTable(PropTable&& other) noexcept;
    PropTable& operator=(PropTable&& other) noexcept;
    PropTable(const PropTable&) = delete;
    PropTable& operator=(const PropTable&) = delete;

    // load replaces what the table holds with the table file at path and reports whether the
    // file was accepted. It refuses a file that cannot be opened, is not a regular file, is
    // shorter than 6 or longer than 0x7FFFFFFF bytes, cannot be read whole, or is not a
    // well-formed table (see tavo_format.h); a refused file leaves the table answering 0. When the
    // file was read but refused, the table keeps its image until the next load, move assignment
    // or destruction. std::bad_alloc propagates after the file is closed, with no image held.
    bool load(const char* path);

    // getProps returns the property byte of codepoint, or 0 when no entry covers it or the table
    // is empty. Any 32-bit value may be asked.
    std::uint8_t getProps(std::uint32_t codepoint) const noexcept;

    // readVarint decodes the unsigned LEB128 varint at p and leaves p on the byte after it. Groups
    // land at bits 0, 7, 14, 21 and 28 (of a fifth byte only the low 4 bits count); later bytes
    // add nothing. The caller guarantees a terminated field: it reads until a byte below 0x80.
    static std::uint32_t readVarint(const unsigned char*& p) noexcept;

private:
    unsigned char* data;
    std::size_t size;
    std::size_t count;
    bool ownsData;
    // Facts that load derives while it validates, kept in the padding after ownsData so that the
    // table is no larger than its four fields make it: where entry 0 begins, the widths of every
    // entry's start and length fields when all entries share them (0 when they differ), and the
    // last code point that any entry covers.
    std::uint8_t entriesOffset;
    std::uint8_t startWidth;
    std::uint8_t lengthWidth;
    std::uint32_t lastCodepoint;
};

// isAlphanumeric reports whether codepoint has the alphanumeric bit (0x01) in the table at
// "../out/props.bin", resolved against the working directory at the first call. The table is read
// once, on the first call, and kept until exit; a missing or refused file makes every answer false.
inline bool isAlphanumeric(std::uint32_t codepoint) {
    static const PropTable table("../out/props.bin");
    return (table.getProps(codepoint) & 0x01u) != 0;
}

// isWhitespace reports whether codepoint has the whitespace bit (0x02) in the table at
// "../out/props.bin", with its own table, read on its own first call as for isAlphanumeric.
inline bool isWhitespace(std::uint32_t codepoint) {
    static const PropTable table("../out/props.bin");
    return (table.getProps(codepoint) & 0x02u) != 0;
}

} // namespace tavo

#endif // TAVO_H
