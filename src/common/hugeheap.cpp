#include "common/hugeheap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace xov {

namespace {

// The heap's start up to its first huge-page boundary, taken once and kept
// (where the compiler cannot see it unused).
void* volatile held = nullptr;

}  // namespace

void heap_on_huge_pages() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    // The largest threshold the library takes for serving requests from the
    // heap (beyond it every request is a mapping of its own, on small pages).
    constexpr int kStep = 32 << 20;
    if (mallopt(M_MMAP_THRESHOLD, kStep) == 0) return;
    mallopt(M_TOP_PAD, kStep);
    mallopt(M_TRIM_THRESHOLD, 4 * kStep);
    // One request larger than the heap's free end makes it grow by a whole
    // step now; the step's huge-page extents are then marked for huge pages
    // (the heap's later growth, beyond this step, stays on small pages).
    void* probe = std::malloc(std::size_t{1} << 20);
    if (probe == nullptr) return;
    const auto first = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // A heap that could not grow (the request was mapped apart) is left as
    // it is.
    if (first >= end || end - first < (std::size_t{1} << 20)) return;
    const std::uintptr_t lo = (first + kHuge - 1) / kHuge * kHuge, hi = end / kHuge * kHuge;
    if (hi <= lo) return;
    madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
    // The heap's free end up to the first huge-page boundary is taken once
    // and kept (never touched, so it costs no memory): the requests that
    // follow start on huge pages.
    if (lo - first > 64) held = std::malloc(lo - first);
#endif
}

}  // namespace xov
