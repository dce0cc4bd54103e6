/*
 * Replaces the global new and delete operators so that allocations can be made to fail on demand
 * and array blocks can be counted. Both forms of new pass through countDown first; only the array
 * form then consults failNext, stores its size in front and updates the block counters. Array and
 * scalar blocks thus differ in layout, and each must go back through the matching delete.
 */
#include "alloc_hooks.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tavo {
namespace test {

ArrayAllocations& arrayAllocations() {
    // Built on first use, so an allocation during another file's static initialization finds it
    // ready.
    static ArrayAllocations counters;
    return counters;
}

} // namespace test
} // namespace tavo

namespace {

// Each block carries its size in front, so that a release can update the live byte count.
constexpr std::size_t header = alignof(std::max_align_t);

// countDown throws std::bad_alloc when failAfter has run out.
void countDown() {
    auto& a = tavo::test::arrayAllocations();
    long left = a.failAfter.load();
    // A failAfter of 2 lets two calls through, throws on the third and is left at -1, which
    // disarms it; while it is negative, anyCalls stands still.
    while (left >= 0) {
        if (a.failAfter.compare_exchange_weak(left, left - 1)) {
            if (left == 0) {
                throw std::bad_alloc();
            }
            a.anyCalls++;
            return;
        }
    }
}

void* allocate(std::size_t n) {
    countDown();
    auto& a = tavo::test::arrayAllocations();
    long pending = a.failNext.load();
    while (pending > 0) {
        if (a.failNext.compare_exchange_weak(pending, pending - 1)) {
            throw std::bad_alloc();
        }
    }
    auto* block = static_cast<unsigned char*>(std::malloc(n + header));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(block, &n, sizeof n);
    a.calls++;
    a.liveBytes += static_cast<long long>(n);
    a.lastSize = n;
    // Stepping by the maximal fundamental alignment keeps the caller's pointer as aligned as
    // malloc's.
    return block + header;
}

void release(void* p) noexcept {
    if (p == nullptr) {
        return;
    }
    auto* block = static_cast<unsigned char*>(p) - header;
    std::size_t n = 0;
    std::memcpy(&n, block, sizeof n);
    auto& a = tavo::test::arrayAllocations();
    a.releases++;
    a.liveBytes -= static_cast<long long>(n);
    std::free(block);
}

} // namespace

void* operator new[](std::size_t n) { return allocate(n); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

void* operator new(std::size_t n) {
    countDown();
    // malloc(0) may return null, which would be taken for exhaustion below.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
