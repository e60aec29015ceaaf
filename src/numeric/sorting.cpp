// Sorting: Shell's method, heapsort with and without a companion array, and
// heapsort index tables.
#include "common/console.h"
#include "numeric/numlib.h"

namespace xov {

namespace {

// A 1-based view of an array: element k is p[k - 1].
template <class T>
struct One {
    T* p;
    T& operator[](int k) const { return p[k - 1]; }
};

// Heapsort of ra[1..n] ascending, moving rb[1..n] alongside when rb has
// elements.
template <class K, class C>
void heapsort(int n, One<K> ra, One<C> rb0) {
    C* const rb = rb0.p;
    if (n < 2) return;
    int l = n / 2 + 1;
    int ir = n;
    for (;;) {
        K rra;
        C rrb{};
        if (l > 1) {
            --l;
            rra = ra[l];
            if (rb) rrb = rb0[l];
        } else {
            rra = ra[ir];
            ra[ir] = ra[1];
            if (rb) {
                rrb = rb0[ir];
                rb0[ir] = rb0[1];
            }
            if (--ir == 1) {
                ra[1] = rra;
                if (rb) rb0[1] = rrb;
                return;
            }
        }
        int i = l;
        int j = l + l;
        while (j <= ir) {
            if (j < ir && ra[j] < ra[j + 1]) ++j;
            if (rra < ra[j]) {
                ra[i] = ra[j];
                if (rb) rb0[i] = rb0[j];
                i = j;
                j += j;
            } else {
                j = ir + 1;
            }
        }
        ra[i] = rra;
        if (rb) rb0[i] = rrb;
    }
}

// Heapsort index table over arrin[1..n] into indx[1..n].
template <class K>
void index_table(int n, One<const K> arrin, One<int> indx) {
    for (int j = 1; j <= n; ++j) indx[j] = j;
    if (n < 2) return;
    int l = n / 2 + 1;
    int ir = n;
    for (;;) {
        int indxt;
        K q;
        if (l > 1) {
            --l;
            indxt = indx[l];
            q = arrin[indxt];
        } else {
            indxt = indx[ir];
            q = arrin[indxt];
            indx[ir] = indx[1];
            if (--ir == 1) {
                indx[1] = indxt;
                return;
            }
        }
        int i = l;
        int j = l + l;
        while (j <= ir) {
            if (j < ir && arrin[indx[j]] < arrin[indx[j + 1]]) ++j;
            if (q < arrin[indx[j]]) {
                indx[i] = indx[j];
                i = j;
                j += j;
            } else {
                j = ir + 1;
            }
        }
        indx[i] = indxt;
    }
}

template <class K>
void checked_index(const char* who, int n, std::span<const K> arrin, std::span<int> indx) {
    if (n <= 0) {
        outln("  ++++ zero object for ranking +++");
        if (!indx.empty()) indx[0] = 0;
        return;
    }
    detail::need(who, n, arrin.size());
    detail::need(who, n, indx.size());
    index_table(n, One<const K>{arrin.data()}, One<int>{indx.data()});
}

}  // namespace

void rshsort(int n, std::span<float> arr) {
    if (n < 2) return;
    detail::need("rshsort", n, arr.size());
    const One<float> a{arr.data()};
    // log2 n passes (rounded down, counted in integers so that the last
    // increment is always 1); the increment halves each pass.
    int lognb2 = 0;
    while ((static_cast<long long>(2) << lognb2) <= n) ++lognb2;
    int m = n;
    for (int nn = 1; nn <= lognb2; ++nn) {
        m /= 2;
        const int k = n - m;
        for (int j = 1; j <= k; ++j) {
            int i = j;
            while (i >= 1) {
                const int l = i + m;
                if (!(a[l] < a[i])) break;
                const float t = a[i];
                a[i] = a[l];
                a[l] = t;
                i -= m;
            }
        }
    }
}

void sort(int n, std::span<float> ra) {
    if (n < 2) return;
    detail::need("sort", n, ra.size());
    heapsort(n, One<float>{ra.data()}, One<int>{nullptr});
}

void rnsort2(int n, std::span<float> ra, std::span<int> rb) {
    if (n < 2) return;
    detail::need("rnsort2", n, ra.size());
    detail::need("rnsort2", n, rb.size());
    heapsort(n, One<float>{ra.data()}, One<int>{rb.data()});
}

void n2sort(int n, std::span<int> ra) {
    if (n < 2) return;
    detail::need("n2sort", n, ra.size());
    heapsort(n, One<int>{ra.data()}, One<int>{nullptr});
}

void nsort2(int n, std::span<int> ra, std::span<int> rb) {
    if (n < 2) return;
    detail::need("nsort2", n, ra.size());
    detail::need("nsort2", n, rb.size());
    heapsort(n, One<int>{ra.data()}, One<int>{rb.data()});
}

void indexx(int n, std::span<const float> arrin, std::span<int> indx) { checked_index("indexx", n, arrin, indx); }

void nindexx(int n, std::span<const int> arrin, std::span<int> indx) { checked_index("nindexx", n, arrin, indx); }

}  // namespace xov
