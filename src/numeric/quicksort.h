// The quicksort behind mmm and quik1: keys in place, optionally with the
// rows of a companion table.  Shared by the sky estimator and the sorts of
// tables, so that both run the same comparisons.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

namespace xov::skysort {

// Companion rows of quik1.  Places are 0-based here.  The row of a place is
// saved before its key is overwritten, so a table that is the key array
// itself sees the same value written twice and stays consistent.
struct NoRows {
    void save(int) {}
    void restore(int) {}
    void move(int, int) {}
};

struct TableRows {
    float* r;
    std::size_t ld;
    int ncol;
    float held[kQuik1MaxCols];
    void save(int k) {
        for (int c = 0; c < ncol; ++c) held[c] = r[static_cast<std::size_t>(c) * ld + static_cast<std::size_t>(k)];
    }
    void restore(int k) {
        for (int c = 0; c < ncol; ++c) r[static_cast<std::size_t>(c) * ld + static_cast<std::size_t>(k)] = held[c];
    }
    void move(int from, int to) {
        for (int c = 0; c < ncol; ++c) {
            const std::size_t base = static_cast<std::size_t>(c) * ld;
            r[base + static_cast<std::size_t>(to)] = r[base + static_cast<std::size_t>(from)];
        }
    }
};

// Quicksort over an explicit stack: median-of-three pivot, partition by
// moving a hole between two scans, straight insertion for segments of at
// most 9 values, the smaller side sorted first so that the stack never holds
// more than log2(n) segments.  The insertion scan stops at the first place
// of its segment (every value below it is no larger), so it cannot run off
// the array and needs no guard value.
template <class Rows>
void quicksort(float* a, int n, Rows& rows) {
    struct Seg {
        int lo, hi;
    };
    Seg stack[64];
    int top = 0;
    int lo = 0;
    int hi = n - 1;
    for (;;) {
        if (hi - lo < 9) {
            for (int i = lo + 1; i <= hi; ++i) {
                const float v = a[i];
                if (!(a[i - 1] > v)) continue;
                rows.save(i);
                int k = i - 1;
                while (k >= lo && a[k] > v) {
                    a[k + 1] = a[k];
                    rows.move(k, k + 1);
                    --k;
                }
                a[k + 1] = v;
                rows.restore(k + 1);
            }
            if (top == 0) return;
            --top;
            lo = stack[top].lo;
            hi = stack[top].hi;
            continue;
        }

        // Pivot: the median of the first, middle and last key.
        const int mid = lo + (hi - lo) / 2;
        int p;
        const float x = a[lo], y = a[mid], z = a[hi];
        if (x < y)
            p = y < z ? mid : (x < z ? hi : lo);
        else
            p = x < z ? lo : (y < z ? hi : mid);
        const float pv = a[p];
        rows.save(p);
        if (p != lo) {
            a[p] = a[lo];
            rows.move(lo, p);
        }

        // The hole starts at lo.
        int i = lo;
        int j = hi;
        for (;;) {
            while (j > i && a[j] > pv) --j;
            if (j == i) break;
            a[i] = a[j];
            rows.move(j, i);
            ++i;  // the hole is at j now
            while (i < j && a[i] < pv) ++i;
            if (i == j) break;
            a[j] = a[i];
            rows.move(i, j);
            --j;  // the hole is at i now
        }
        a[i] = pv;
        rows.restore(i);

        const int m = i;
        if (m - lo < hi - m) {
            stack[top++] = {m + 1, hi};
            hi = m - 1;
        } else {
            stack[top++] = {lo, m - 1};
            lo = m + 1;
        }
    }
}

}  // namespace xov::skysort
