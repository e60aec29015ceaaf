// quik1 and slow1: the sorts of reals with and without a companion table.
#include <cstddef>
#include <span>
#include <utility>

#include "common/arrays.h"
#include "common/blankpix.h"
#include "numeric/numlib.h"
#include "numeric/mmm.h"
#include "numeric/quicksort.h"

namespace xov {

using skysort::TableRows;
using skysort::quicksort;

// Sorts the first nnn keys of kkk ascending and carries jrrr columns of rrr along, column c of
// place k at word c*irrr + k; the table needs at least nnn rows and irrr*jrrr words, checked
// before anything moves.
void quik1(int nnn, std::span<float> kkk, std::span<float> rrr, int irrr, int jrrr) {
    if (nnn < 2) return;
    detail::need("quik1", nnn, kkk.size());
    if (jrrr < 0 || jrrr > kQuik1MaxCols) index_fault("quik1 columns", jrrr, kQuik1MaxCols);
    if (jrrr > 0) {
        if (irrr < nnn) index_fault("quik1 table rows", nnn, irrr);
        const long long words = static_cast<long long>(irrr) * jrrr;
        if (static_cast<unsigned long long>(words) > rrr.size()) index_fault("quik1 table", static_cast<long>(words),
                                                                             static_cast<long>(rrr.size()));
    }
    // With jrrr 0 the row loops run no times, so only the keys move.
    TableRows rows{rrr.data(), static_cast<std::size_t>(irrr), jrrr, {}};
    quicksort(kkk.data(), nnn, rows);
}

// Each pair is compared both ways and swapped when out of order; for [2,1] the pass with i = 1
// swaps them, giving [1,2].
void slow1(int n, std::span<float> kkk) {
    if (n < 2) return;
    detail::need("slow1", n, kkk.size());
    float* a = kkk.data();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (a[j] > a[i]) std::swap(a[i], a[j]);
}

}  // namespace xov
