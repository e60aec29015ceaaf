#include "common/workbuf.h"

#include <sys/mman.h>

#include <array>
#include <cstdint>

namespace xov {

namespace {

constexpr std::size_t kHuge = std::size_t{2} << 20;  // the size of a huge page

struct Mapping {
    void* base = nullptr;
    std::size_t bytes = 0;
};

std::array<Mapping, static_cast<std::size_t>(WorkSlot::count)> slots;

}  // namespace

std::span<std::byte> workbuf_bytes(WorkSlot slot, std::size_t bytes) {
    Mapping& m = slots.at(static_cast<std::size_t>(slot));
    if (bytes == 0) bytes = 1;
    if (m.bytes < bytes) {
        if (m.base != nullptr) munmap(m.base, m.bytes);
        m = Mapping{};
        // Whole huge pages, so that the kernel can back all of it with them.
        const std::size_t size = (bytes + kHuge - 1) / kHuge * kHuge;
        // Mapped one huge page larger and trimmed to a huge-page boundary.
        void* p = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return {};
        auto* raw = static_cast<std::byte*>(p);
        const auto addr = reinterpret_cast<std::uintptr_t>(raw);
        const std::size_t head = (kHuge - addr % kHuge) % kHuge;
        if (head > 0) munmap(raw, head);
        if (kHuge - head > 0) munmap(raw + head + size, kHuge - head);
        void* base = raw + head;
#ifdef MADV_HUGEPAGE
        madvise(base, size, MADV_HUGEPAGE);
#endif
        m = Mapping{base, size};
    }
    return {static_cast<std::byte*>(m.base), bytes};
}

}  // namespace xov
