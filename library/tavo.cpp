#include "tavo.h"

#include "accelerator.h"
#include "file_reading.h"
#include "table_format.h"
#include "table_search.h"

namespace tavo {
namespace {

// The table is its four fields, the derived facts and where its accelerator block is: 56 bytes
// where pointers are 64-bit, 36 where they are 32-bit (i686, armv7, wasm32).
static_assert(sizeof(PropTable) == (sizeof(void*) == 8 ? 56 : 36), "PropTable is 56 or 36 bytes");

} // namespace

PropTable::PropTable(const char* path)
    : data(nullptr), size(0), count(0), ownsData(false), entriesOffset(0), startWidth(0),
      lengthWidth(0), lastCodepoint(0), blockIndex(nullptr), blockLeaves(nullptr), blockLimit(0),
      blockPlanes(0), blockPlaneShift(0) {
    load(path);
}

PropTable::~PropTable() {
    clear();
    // The stores of clear must reach memory although the object's lifetime ends here: a call
    // from an atexit handler or a later static destructor still reads this table, and must find
    // it empty. GCC would otherwise drop them as dead stores into a dying object.
#if defined(__GNUC__)
    __asm__ __volatile__("" : : "r"(this) : "memory");
#endif
}

PropTable::PropTable(PropTable&& other) noexcept
    : data(other.data), size(other.size), count(other.count), ownsData(other.ownsData),
      entriesOffset(other.entriesOffset), startWidth(other.startWidth),
      lengthWidth(other.lengthWidth), lastCodepoint(other.lastCodepoint),
      blockIndex(other.blockIndex), blockLeaves(other.blockLeaves), blockLimit(other.blockLimit),
      blockPlanes(other.blockPlanes), blockPlaneShift(other.blockPlaneShift) {
    other.forgetImage();
}

PropTable& PropTable::operator=(PropTable&& other) noexcept {
    if (&other == this) {
        return *this;
    }
    clear();
    data = other.data;
    size = other.size;
    count = other.count;
    ownsData = other.ownsData;
    entriesOffset = other.entriesOffset;
    startWidth = other.startWidth;
    lengthWidth = other.lengthWidth;
    lastCodepoint = other.lastCodepoint;
    blockIndex = other.blockIndex;
    blockLeaves = other.blockLeaves;
    blockLimit = other.blockLimit;
    blockPlanes = other.blockPlanes;
    blockPlaneShift = other.blockPlaneShift;
    other.forgetImage();
    return *this;
}

void PropTable::clear() noexcept {
    if (ownsData && data != nullptr) {
        delete[] data;
    }
    data = nullptr;
    size = 0;
    count = 0;
    ownsData = false;
    entriesOffset = 0;
    startWidth = 0;
    lengthWidth = 0;
    lastCodepoint = 0;
    blockIndex = nullptr;
    blockLeaves = nullptr;
    blockLimit = 0;
    blockPlanes = 0;
    blockPlaneShift = 0;
}

void PropTable::forgetImage() noexcept {
    // A moved-from table keeps its size and count, and reads nothing: no image, no block.
    data = nullptr;
    ownsData = false;
    entriesOffset = 0;
    blockIndex = nullptr;
    blockLeaves = nullptr;
    blockLimit = 0;
}

bool PropTable::validateImage() noexcept {
    const image::TableShape shape = image::checkTable(data, size);
    if (!shape.ok()) {
        return false;
    }
    // Entry 0 begins at offset 6 to 10, so a loaded table's entriesOffset is never 0.
    entriesOffset = static_cast<std::uint8_t>(shape.layout.entriesOffset);
    startWidth = shape.layout.startWidth;
    lengthWidth = shape.layout.lengthWidth;
    lastCodepoint = shape.layout.lastCodepoint;
    count = shape.count;
    // A block that fails any check is ignored: the table answers from its entries.
    const image::Accelerator block = image::checkAccelerator(data, size, shape);
    if (block.ok()) {
        blockIndex = data + block.indexOffset;
        blockLeaves = data + block.leavesOffset;
        blockLimit = block.limit;
        blockPlanes = block.planes;
        blockPlaneShift = static_cast<std::uint8_t>(block.planes == 2   ? 1
                                                    : block.planes == 4 ? 2
                                                                        : 3);
    }
    return true;
}

bool PropTable::load(const char* path) {
    clear();
    image::FileImage file;
    const image::ReadResult read =
        image::readFile(path, image::minFileSize, image::maxFileSize, file);
    if (file.bytes) {
        // Kept also when the file did not read whole, until the next load or the destructor.
        size = file.size;
        data = file.bytes.release();
        ownsData = true;
    }
    return read.status == image::ReadStatus::ok && validateImage();
}

bool PropTable::loadImage(const unsigned char* bytes, std::size_t imageSize) noexcept {
    clear();
    // checkTable refuses sizes outside [6, 0x7FFFFFFF] before it reads anything.
    if (bytes == nullptr) {
        return false;
    }
    data = bytes;
    size = imageSize;
    if (!validateImage()) {
        clear();
        return false;
    }
    return true;
}

std::uint8_t PropTable::searchEntries(std::uint32_t codepoint) const noexcept {
    if (data == nullptr) {
        return 0;
    }
    return image::search::lookup(
        data, count, image::Layout{entriesOffset, startWidth, lengthWidth, lastCodepoint},
        codepoint);
}

std::uint32_t PropTable::readVarint(const unsigned char*& p) noexcept {
    return image::decodeVarint(p);
}

} // namespace tavo
