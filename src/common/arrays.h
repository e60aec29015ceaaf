// One-based fixed arrays for the process-wide records.
//
// Numbers that the user sees (frames 1..15, objects 1..150000, boxes,
// directory entries) are the indices used in the code, so the records keep
// 1-based indexing.  A two-index array has its first index varying fastest,
// as nfl(1..6, f) are the six counters of frame f side by side.  Every access
// is checked: an index outside the array is a programming fault and stops the
// program before anything is written outside the record.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "common/zeroblock.h"

namespace xov {

[[noreturn]] void index_fault(const char* what, long index, long size);

template <class T, int N>
struct Vec1 {
    std::array<T, N> a{};
    T& operator()(int k) {
        if (k < 1 || k > N) index_fault("Vec1", k, N);
        return a[static_cast<std::size_t>(k - 1)];
    }
    const T& operator()(int k) const {
        if (k < 1 || k > N) index_fault("Vec1", k, N);
        return a[static_cast<std::size_t>(k - 1)];
    }
    static constexpr int size() { return N; }
    void fill(const T& v) { a.fill(v); }
};

template <class T, int N, int M>
struct Mat1 {
    std::array<T, static_cast<std::size_t>(N) * M> a{};
    T& operator()(int k, int l) {
        if (k < 1 || k > N) index_fault("Mat1 first index", k, N);
        if (l < 1 || l > M) index_fault("Mat1 second index", l, M);
        return a[static_cast<std::size_t>(l - 1) * N + static_cast<std::size_t>(k - 1)];
    }
    const T& operator()(int k, int l) const {
        return const_cast<Mat1*>(this)->operator()(k, l);
    }
    static constexpr int rows() { return N; }
    static constexpr int cols() { return M; }
    void fill(const T& v) { a.fill(v); }
};

// A two-index array of N values for each of L lists, the list (second index)
// kept apart: a list's values come into being, zero, when the list is first
// touched through the changing accessor, so a table sized for the largest
// list costs nothing at start-up and nothing for a list never used (and,
// its zeros given by the kernel page by page, only the pages written).
// Reading through the constant accessor a list never touched gives zero.
template <class T, int N, int L>
struct ListCols {
    std::array<ZeroBlock<T>, L> col;
    T& operator()(int k, int l) {
        check(k, l);
        ZeroBlock<T>& c = col[static_cast<std::size_t>(l - 1)];
        if (c.empty()) [[unlikely]]
            c.reset(N);
        return c[static_cast<std::size_t>(k - 1)];
    }
    const T& operator()(int k, int l) const {
        check(k, l);
        static const T zero{};
        const ZeroBlock<T>& c = col[static_cast<std::size_t>(l - 1)];
        return c.empty() ? zero : c[static_cast<std::size_t>(k - 1)];
    }
    static constexpr int rows() { return N; }
    static constexpr int cols() { return L; }

private:
    static void check(int k, int l) {
        if (k < 1 || k > N) index_fault("ListCols first index", k, N);
        if (l < 1 || l > L) index_fault("ListCols second index", l, L);
    }
};

}  // namespace xov
