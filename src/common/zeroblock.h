// Storage for a table of plain values that starts at zero and costs only
// the pages that are written.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace xov {

// n values of a plain type T, all zero when made.  The values live in an
// anonymous mapping: the kernel gives every page as zeros when it is first
// touched, so a table sized for the largest case (150,000 objects, a bit
// per pixel of a frame) costs nothing for the part never written, where a
// std::vector would write every zero (and take every page) at once.
// Copies copy the values.
template <class T>
class ZeroBlock {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    ZeroBlock() = default;
    explicit ZeroBlock(std::size_t n) { reset(n); }
    ZeroBlock(const ZeroBlock& o) {
        if (o.n_ > 0) {
            reset(o.n_);
            std::memcpy(p_, o.p_, o.n_ * sizeof(T));
        }
    }
    ZeroBlock(ZeroBlock&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
    ZeroBlock& operator=(ZeroBlock o) noexcept {
        std::swap(p_, o.p_);
        std::swap(n_, o.n_);
        return *this;
    }
    ~ZeroBlock() { release(); }

    // n values, all zero (the old ones dropped).
    void reset(std::size_t n) {
        release();
        if (n == 0) return;
        void* m = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        p_ = static_cast<T*>(m);
        n_ = n;
    }
    bool empty() const { return n_ == 0; }
    std::size_t size() const { return n_; }
    T* data() { return p_; }
    const T* data() const { return p_; }
    T& operator[](std::size_t k) { return p_[k]; }
    const T& operator[](std::size_t k) const { return p_[k]; }

private:
    T* p_ = nullptr;
    std::size_t n_ = 0;
    void release() {
        if (p_ != nullptr) munmap(p_, n_ * sizeof(T));
        p_ = nullptr;
        n_ = 0;
    }
};

}  // namespace xov
