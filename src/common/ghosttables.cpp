// The camera's ghost-image polynomials as compiled in.  The measured rows
// held here are those of class 1 on chips 1 and 18, class 2 on chip 1 and
// class 3 on chips 1 and 36; every other chip of a class takes that class's
// chip-1 row.  "rdgh" replaces the whole table from starghost.poly.dat.
#include "common/pipeparm.h"

namespace xov {

namespace {

struct GhostRow {
    int g, c;
    float a1, a2, a3, a4;  // column polynomial
    float b1, b2, b3, b4;  // row polynomial
};

constexpr GhostRow kRows[] = {
    {1, 1, -4.6503f, -0.00032874f, 0.99836f, -1.1688e-08f, 22.79f, 0.99762f, 0.00040703f, -3.8771e-08f},
    {1, 18, 22.237f, -8.48e-05f, 0.99827f, -2.1454e-08f, 7.5813f, 0.99827f, 0.00018377f, -3.3909e-08f},
    {2, 1, -40.756f, 0.0001031f, 0.99393f, 3.5098e-08f, 61.237f, 0.99385f, 0.00051195f, -2.4015e-08f},
    {3, 1, -184.71f, 0.0005128f, 0.97739f, 9.7516e-09f, 220.04f, 0.97642f, 0.00075447f, -1.5122e-08f},
    {3, 36, -151.97f, 0.00085819f, 0.97728f, 1.2238e-08f, 244.4f, 0.97606f, 0.001469f, -1.1491e-07f},
};

void put(bsmaskdata_t& d, int c, const GhostRow& r) {
    const float a[4] = {r.a1, r.a2, r.a3, r.a4};
    const float b[4] = {r.b1, r.b2, r.b3, r.b4};
    for (int k = 1; k <= 4; ++k) {
        d.ghostplx.coef(k, c, r.g) = a[k - 1];
        d.ghostply.coef(k, c, r.g) = b[k - 1];
    }
}

}  // namespace

bsmaskdata_t::bsmaskdata_t() {
    // Chip 1 of each class first, for every chip; then the chips measured
    // on their own.
    for (const GhostRow& r : kRows)
        if (r.c == 1)
            for (int c = 1; c <= kGhostChips; ++c) put(*this, c, r);
    for (const GhostRow& r : kRows)
        if (r.c != 1) put(*this, r.c, r);
}

}  // namespace xov
