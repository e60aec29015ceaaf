#include "common/store.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace xov {

buffsize_t buffsize;

std::int32_t* dumpic() {
    // Anonymous mapping: zero-filled, and untouched pages cost nothing.  Huge
    // pages make the first touch of a 40 MB frame some forty times cheaper.
    static std::int32_t* store = [] {
        const std::size_t bytes = static_cast<std::size_t>(kStoreWords) * sizeof(std::int32_t);
        // Mapped one huge page larger and started on a huge-page boundary,
        // so that the first frame's start is backed by huge pages too.
        constexpr std::size_t kHuge = std::size_t{2} << 20;
        const std::size_t size = (bytes + kHuge - 1) / kHuge * kHuge;
        void* p = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            std::fprintf(stderr, " *** cannot allocate the picture store\n");
            std::exit(1);
        }
        auto* raw = static_cast<std::byte*>(p);
        const std::size_t head = (kHuge - reinterpret_cast<std::uintptr_t>(raw) % kHuge) % kHuge;
        if (head > 0) munmap(raw, head);
        if (kHuge - head > 0) munmap(raw + head + size, kHuge - head);
        void* base = raw + head;
#ifdef MADV_HUGEPAGE
        madvise(base, size, MADV_HUGEPAGE);
#endif
        return static_cast<std::int32_t*>(base);
    }();
    return store;
}

Pics pics(int kf) { return Pics{dumpic(), buffsize.nu, buffsize.nv, kf}; }

}  // namespace xov
