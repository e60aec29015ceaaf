#include "common/store.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

namespace xov {

buffsize_t buffsize;

std::int32_t* dumpic() {
    // Anonymous mapping: zero-filled, and untouched pages cost nothing.  Huge
    // pages make the first touch of a 40 MB frame some forty times cheaper.
    static std::int32_t* store = [] {
        const std::size_t bytes = static_cast<std::size_t>(kStoreWords) * sizeof(std::int32_t);
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            std::fprintf(stderr, " *** cannot allocate the picture store\n");
            std::exit(1);
        }
#ifdef MADV_HUGEPAGE
        madvise(p, bytes, MADV_HUGEPAGE);
#endif
        return static_cast<std::int32_t*>(p);
    }();
    return store;
}

Pics pics(int kf) { return Pics{dumpic(), buffsize.nu, buffsize.nv, kf}; }

}  // namespace xov
