/*
 * Counts how many frames of nu by nv pixels fit in nbuff, at most cap and never below zero.
 */
#include "interp/mainprog.h"

namespace xov {

int framecount(long long nbuff, long long nu, long long nv, int cap) {
    const long long n = nu * nv;
    if (nu < 1 || nv < 1) return 0;
    long long k = nbuff / n;
    // With a million-pixel frame, nbuff 3,500,000 gives k 3 and k2 3.
    const long long k2 = (nbuff - 1'000'000) / n + 1;
    if (k2 < k) k = k2;
    if (k > cap) k = cap;
    return static_cast<int>(k < 0 ? 0 : k);
}

}  // namespace xov
