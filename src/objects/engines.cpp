#include "objects/engines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numeric>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/nodata.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/workers.h"
#include "numeric/aperture.h"
#include "numeric/mmm.h"
#include "numeric/numlib.h"
#include "numeric/regionsky.h"
#include "numeric/sharpcut.h"
#include "objects/blankpeaks.h"
#include "objects/sharptest.h"
#include "objects/smoothcheck.h"

namespace xov {

namespace {

constexpr float kFlatSkew = 1.0e8f;  // mmm's mark of a patch without spread
constexpr int kReport = 500;         // finoba and afinob print every 500th object

// A pixel of frame nfr at full resolution; beyond the picture the nearest
// pixel inside it.
std::int32_t full(const Pics& p, int nfr, int i, int j) {
    const int ni = std::max(pic.nii(nfr), 1), nj = std::max(pic.njj(nfr), 1);
    return p.ix(std::clamp(i, 1, ni), std::clamp(j, 1, nj), nfr);
}

// A candidate of the binned picture at (i, j) moved to the brightest pixel
// of its 2 x 2 block at full resolution (the first of equals, row by row).
void to_full(const Pics& p, int nfr, int& i, int& j) {
    int bi = 2 * i - 1, bj = 2 * j - 1;
    std::int32_t best = full(p, nfr, bi, bj);
    for (int y = 2 * j - 1; y <= 2 * j; ++y)
        for (int x = 2 * i - 1; x <= 2 * i; ++x) {
            if (x > pic.nii(nfr) || y > pic.njj(nfr)) continue;
            const std::int32_t v = p.ix(x, y, nfr);
            if (v > best) {
                best = v;
                bi = x;
                bj = y;
            }
        }
    i = bi;
    j = bj;
}

// The cosmic-ray test at (ic, jc) of the full-resolution frame with the
// background b0 and its noise: whether the candidate is as sharp as a hit,
// with at least one low side neighbour and at least `diags` low diagonal
// ones.  find takes the noise of the frame's sky, afin that of the
// candidate's ring.  A divisor of 1 or below in size tests nothing.
bool sharp_peak(const Pics& p, int nfr, int ic, int jc, float b0, float noise, float rwd, int diags) {
    if (!sharp_test_runs(rwd)) return false;
    int side = 0, diag = 0;
    sharp_counts(p, nfr, ic, jc, b0, noise, std::fabs(rwd), side, diag);
    return side >= 1 && diag >= diags;
}

// The scans of the smoothed check's climb to its peak: max(imerad, 2),
// held to kMaxClimb.  A smoothed peak farther from the candidate than that
// belongs to another object, found from its own peak; the scans run out
// and the candidate is rejected.  (A patch that held any climb would be as
// large as the picture, built for every candidate.)
constexpr int kMaxClimb = 25;
int climb_scans(int imerad) { return std::clamp(imerad, 2, kMaxClimb); }

// Places a flag row holds beyond its columns, all 0: for_flags reads the
// flags sixty-four at a time.
constexpr std::size_t kFlagPad = 64;

// Marks, for columns i1..i2 of row j, the pixels that no neighbour
// outshines (strictly brighter with `strict` false, at least as bright with
// it true): flag[i - i1] is 1 for those.  One pass without branches, which
// the compiler runs on several pixels at a time; the rows around j must lie
// inside the picture and columns i1 - 1 .. i2 + 1 too.  A blank pixel is
// never marked (inside a blank block every pixel is as bright as its
// neighbours); beside it a pixel is judged by its other neighbours.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void peak_flags(const SearchPicture& s, int j, int i1, int i2, bool strict, std::vector<unsigned char>& flag) {
    const std::size_t n = static_cast<std::size_t>(std::max(i2 - i1 + 1, 0));
    if (flag.size() < n + kFlagPad) flag.resize(n + kFlagPad);
    std::fill(flag.begin() + static_cast<std::ptrdiff_t>(n), flag.end(), 0);
    const std::int32_t* a = &s.v[static_cast<std::size_t>(j - 2) * static_cast<std::size_t>(s.nu) + static_cast<std::size_t>(i1 - 1)];
    const std::int32_t* r = a + s.nu;
    const std::int32_t* b = r + s.nu;
    unsigned char* f = flag.data();
    const int w = static_cast<int>(n);
    if (strict) {
        for (int k = 0; k < w; ++k) {
            const std::int32_t v = r[k];
            f[k] = static_cast<unsigned char>((v > r[k - 1]) & (v > r[k + 1]) & (v > a[k - 1]) & (v > a[k]) & (v > a[k + 1]) &
                                              (v > b[k - 1]) & (v > b[k]) & (v > b[k + 1]));
        }
    } else {
        for (int k = 0; k < w; ++k) {
            const std::int32_t v = r[k];
            f[k] = static_cast<unsigned char>((v >= r[k - 1]) & (v >= r[k + 1]) & (v >= a[k - 1]) & (v >= a[k]) & (v >= a[k + 1]) &
                                              (v >= b[k - 1]) & (v >= b[k]) & (v >= b[k + 1]) & (v != kBlankPixel));
        }
    }
}

// Calls fn(k) for every flagged place k < w in order; the flags are read
// sixty-four at a time as the bits of one word, and only the set ones are
// visited (one loop end a word, where most places hold no candidate).
template <class Fn>
void for_flags(const std::vector<unsigned char>& flag, int w, Fn&& fn) {
    for (int base = 0; base < w; base += 64) {
        std::uint64_t bits = 0;
        for (int g = 0; g < 8; ++g) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, flag.data() + base + 8 * g, sizeof eight);
            // Byte q's low bit to bit q of the product's top byte.
            bits |= (((eight & 0x0101010101010101ULL) * 0x0102040810204080ULL) >> 56) << (8 * g);
        }
        while (bits != 0) {
            const int k = base + std::countr_zero(bits);
            bits &= bits - 1;
            if (k >= w) return;
            if (!fn(k)) return;
        }
    }
}

// Whether one of a candidate's side patches stands on another object's
// light (a star 4 to 8 px along the row): it rises far above the box
// around the candidate (kNeighbourRise times as far as the other patch
// lies below it, and kNeighbourNoises noises), where the two patches of a
// smooth slope lie about as far above the box as below it.  The other
// patch is then the background: averaged in, the neighbour's light hid a
// star a quarter as bright 6 px beside a brighter one along the row, while
// one as far above or below it was found.
constexpr float kNeighbourRise = 3.0f;
constexpr float kNeighbourNoises = 5.0f;
bool patch_on_neighbour(const SearchPicture& s, float gl, float gr, float sout) {
    const float noise = s.noise > 0.0f ? s.noise : s.picture_noise;
    const float lo = std::min(gl, gr), hi = std::max(gl, gr);
    return noise > 0.0f && hi - sout > kNeighbourNoises * noise && hi - sout > kNeighbourRise * std::max(sout - lo, 0.0f);
}

// A level far below the frame's sky: more than kSkyNoises noises under it
// (never while the noise is not known).
bool far_below_sky(const SearchPicture& s, float level) { return s.noise > 0.0f && level < s.sky - kSkyNoises * s.noise; }

// The background g of a candidate beside a level far below the frame's sky
// (a strip that fewer exposures reach, a dead area): a side patch that far
// below, beside one that is not, is not the candidate's sky, and the other
// patch's level is taken.  The mean of the two would lie where neither the
// candidate nor its surroundings are, and the sky's noise beside the low
// level would pass for objects.
float beside_low_level(const SearchPicture& s, float g, float gl, float gr) {
    const bool l = far_below_sky(s, gl), r = far_below_sky(s, gr);
    if (l == r) return g;
    return l ? gr : gl;
}

// Whether the 7 x 7 box around (i, j) reaches into a level far below the
// frame's sky (a low strip or dead area along its rows, which the side
// patches in the candidate's own rows do not see): kLowPixels of its
// pixels lie there.  Its outside level is then pulled down by that area
// and is no background to lower the candidate's toward; the sky's noise
// beside the area would pass for objects.
bool box_reaches_low_level(const SearchPicture& s, int i, int j) {
    constexpr int kLowPixels = 3;
    if (s.noise <= 0.0f) return false;
    int n = 0;
    for (int y = j - 3; y <= j + 3; ++y)
        for (int x = i - 3; x <= i + 3; ++x) {
            // A blank pixel is no level at all, low or high.
            const std::int32_t v = s.at(x, y);
            n += !nodata_value(v, s.chip_rules) && far_below_sky(s, static_cast<float>(v));
        }
    return n >= kLowPixels;
}

// The level of the 5 x 5 side patch at columns i1..i1 + 4 of rows j - 2 ..
// j + 2, given as level, without its pixels far below the frame's sky: a
// patch whose rows reach a low strip or dead area (one along the picture's
// top or bottom) is pulled down by it, and the sky's noise beside the area
// would pass for objects.  A patch without such pixels, or with nothing
// else, keeps its level.
float patch_level_off_low(const SearchPicture& s, int i1, int j, float level) {
    if (s.noise <= 0.0f) return level;
    long long sum = 0;
    int n = 0, low = 0;
    for (int y = j - 2; y <= j + 2; ++y)
        for (int x = i1; x <= i1 + 4; ++x) {
            const std::int32_t v = s.at(x, y);
            if (nodata_value(v, s.chip_rules)) continue;
            if (far_below_sky(s, static_cast<float>(v))) {
                ++low;
                continue;
            }
            sum += v;
            ++n;
        }
    if (low == 0 || n == 0) return level;
    return static_cast<float>(static_cast<double>(sum) / n);
}

// Whether core level b stands out of background g.  On a background far
// below the frame's sky the candidate must stand out of its own
// surroundings too: the level sout of the box outside its core is the
// background where it is higher (a patch across the edge of the low level
// can take a level below both sides).  There the ratio form asks for what
// its fraction means at the sky (th sky ADU, thresky noises of the sky
// when computed): the same fraction of a level that low would take the
// noise there for objects.  The fraction is of the sky as the ratio reads
// it (the frame's sky moved by the threshold's shift).
bool stands_out(const SearchPicture& s, const Threshold& th, float b, float g, float sout) {
    if (!far_below_sky(s, g)) return th.reaches(b, g, th.cut());
    const float own = std::max(g, sout);
    return th.diff ? th.reaches(b, own, th.cut()) : b - own >= th.th * (s.sky + th.shift);
}

// The core level B and the level S of the 7 x 7 box outside the core,
// whose sum is s7.
inline void core_from_box(const SearchPicture& s, int i, int j, long long s7, float& b, float& sout) {
    const long long x1 = static_cast<long long>(s.at(i, j)) + s.at(i - 1, j) + s.at(i + 1, j) + s.at(i, j - 1) + s.at(i, j + 1);
    const long long x2 = static_cast<long long>(s.at(i - 1, j - 1)) + s.at(i + 1, j - 1) + s.at(i - 1, j + 1) + s.at(i + 1, j + 1);
    b = (static_cast<float>(x1) + 0.5f * static_cast<float>(x2)) / 7.0f;
    sout = (static_cast<float>(s7) - 7.0f * b) / 42.0f;
}

// The side patches in use: the left one starts at column i - 8, the right
// one ends at i + 8; near an edge the other one stands for both.  False
// when neither lies inside the picture.
bool patch_columns(const SearchPicture& s, int i, int& left, int& right) {
    left = i - 8;
    right = i + 4;
    const bool no_left = i <= 8, no_right = i > s.ni - 9;
    if (no_left && no_right) return false;
    if (no_left) left = right;
    if (no_right) right = left;
    return true;
}

// A 5 x 5 patch's level by the robust estimator (its first-pass mean when
// it has no spread), its pixels without data left out (blank ones; inside
// the pipeline also a chip's empty area); flat reports that case.  A patch
// without data has no level (NaN).
float patch_mode(const SearchPicture& s, int i1, int j, bool& flat) {
    std::array<float, 25> v{};
    int k = 0;
    for (int y = j - 2; y <= j + 2; ++y)
        for (int x = i1; x <= i1 + 4; ++x)
            if (!nodata_value(s.at(x, y), s.chip_rules)) v[static_cast<std::size_t>(k++)] = static_cast<float>(s.at(x, y));
    flat = false;
    if (k == 0) return std::numeric_limits<float>::quiet_NaN();
    int nz3 = 0, niter = 0;
    float mean = 0, med = 0, mode = 0, sig = 0, skew = 0, rej = 0, one = 0;
    mmm(v, k, nz3, mean, med, mode, sig, skew, rej, niter, 1.0f, one);
    flat = skew > kFlatSkew;
    return flat ? one : mode;
}

// The patches of one row for the estimator: their first columns, the
// picture's rows from j - 2 on, and which patches go the plain way.
struct RowPatches {
    const SearchPicture* s;
    std::span<const int> cols;
    const std::int32_t* top;
    std::vector<unsigned char>* plain;
};

// Patches first .. first + 15 of the row sorted into the estimator's table;
// lanes beyond the last patch repeat it.  A patch with a pixel without data
// (those sort first) or one that cannot be loaded goes the plain way
// (patch_mode), which leaves those pixels out; its places are set to 0, so
// that the estimator works on plain numbers there.
void sort_row_patches(void* ctx, int first, std::int32_t* rows, std::size_t rowstride) {
    constexpr std::size_t kGroup = 2 * kPixelLanes, kPlaces = 25;
    const RowPatches& r = *static_cast<const RowPatches*>(ctx);
    const std::span<const int> cols = r.cols;
    const std::size_t b = static_cast<std::size_t>(first), m = std::min(kGroup, cols.size() - b);
    const std::size_t nu = static_cast<std::size_t>(r.s->nu);
    std::array<const std::int32_t*, kGroup> corner{};
    int last = 0;
    for (std::size_t l = 0; l < kGroup; ++l) {
        const int c = cols[b + std::min(l, m - 1)];
        corner[l] = r.top + (c - 1);
        last = std::max(last, c);
    }
    // Eight words may be read from each patch row: past the picture's last
    // column they run into the next row, which lies inside.
    const bool inside = static_cast<std::size_t>(r.top - r.s->v.data()) + 4 * nu + static_cast<std::size_t>(last - 1) + 8 <= r.s->v.size();
    if (inside) load_sort_patch_columns(rows, rowstride, corner.data(), nu);
    for (std::size_t l = 0; l < m; ++l) {
        if (inside && !nodata_value(rows[l], r.s->chip_rules)) continue;
        (*r.plain)[b + l] = 1;
        for (std::size_t q = 0; q < kPlaces; ++q) rows[q * rowstride + l] = 0;
    }
}

// The levels of the 5 x 5 patches of rows j - 2 .. j + 2 whose first
// columns are cols, as patch_mode gives them.  Patches are sorted sixteen at
// a time as whole numbers, and the estimator runs on the row's sorted
// samples together, in whole numbers; a patch of values too large for that,
// or with a pixel without data, goes the plain way.
void patch_modes(const SearchPicture& s, int j, std::span<const int> cols, std::vector<float>& level,
                 std::vector<unsigned char>& flat) {
    const std::size_t n = cols.size();
    level.resize(n);
    flat.resize(n);
    if (n == 0) return;
    thread_local std::vector<unsigned char> plain;
    plain.assign(n, 0);
    RowPatches rp{&s, cols, s.v.data() + static_cast<std::size_t>(j - 3) * static_cast<std::size_t>(s.nu), &plain};
    mmm_sorted_levels25(static_cast<int>(n), sort_row_patches, &rp, kFlatSkew, level, flat);
    for (std::size_t k = 0; k < n; ++k) {
        if (plain[k] == 0 && (flat[k] & kLevelTaken) != 0) {
            flat[k] = (flat[k] & kLevelFlat) != 0 ? 1 : 0;
            continue;
        }
        bool f = false;
        level[k] = patch_mode(s, cols[k], j, f);
        flat[k] = f ? 1 : 0;
    }
}

// The mean of a 5 x 5 patch over its pixels that hold data; NaN when none
// does.
float patch_mean(const SearchPicture& s, int i1, int j) {
    long long sum = 0;
    int n = 0;
    for (int y = j - 2; y <= j + 2; ++y)
        for (int x = i1; x <= i1 + 4; ++x) {
            const std::int32_t v = s.at(x, y);
            if (nodata_value(v, s.chip_rules)) continue;
            sum += v;
            ++n;
        }
    if (n == 0) return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(sum) / static_cast<float>(n);
}

// Whether the 7 x 7 box around (i, j) holds a pixel without data.
bool box_has_blank(const SearchPicture& s, int i, int j) {
    for (int y = j - 3; y <= j + 3; ++y)
        for (int x = i - 3; x <= i + 3; ++x)
            if (nodata_value(s.at(x, y), s.chip_rules)) return true;
    return false;
}

// Column sums of finoba stay exact in 32 bits while no pixel reaches this
// size.
constexpr std::int32_t kSmall = 1 << 25;

// Whether the n pixels of a row are all small enough for the column sums.
bool small_row(const std::int32_t* r, int n) {
    std::int32_t lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
        lo = std::min(lo, r[i]);
        hi = std::max(hi, r[i]);
    }
    return lo > -kSmall && hi < kSmall;
}

// Moves the column sums over 7 and over 5 rows one row on: in7/out7 are the
// rows entering and leaving the 7, in5/out5 those of the 5.  False when the
// entering row holds a value too large for the sums to stay exact.
__attribute__((target_clones("avx2", "default"))) bool roll_columns(const std::int32_t* in7, const std::int32_t* out7,
                                                                     const std::int32_t* in5, const std::int32_t* out5, int n,
                                                                     std::int32_t* c7, std::int32_t* c5) {
    // The sums move in unsigned arithmetic: a row with a value too large
    // (a blank pixel) wraps them harmlessly, and the caller drops them.
    std::int32_t lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
        lo = std::min(lo, in7[i]);
        hi = std::max(hi, in7[i]);
        c7[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(c7[i]) + static_cast<std::uint32_t>(in7[i]) - static_cast<std::uint32_t>(out7[i]));
        c5[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(c5[i]) + static_cast<std::uint32_t>(in5[i]) - static_cast<std::uint32_t>(out5[i]));
    }
    return lo > -kSmall && hi < kSmall;
}

// Clears, for the columns i1..i2 of row j, the flags of candidates that are
// certainly too faint for threshold th whichever background the judgement
// takes (the mean of the patches, or the fainter patch averaged with the
// box): a test of every column at once, without divisions, whose margin
// lies far above the rounding of the single-precision judgement that
// decides every case it leaves open.  Most local maxima are noise on the
// sky and end here.  Only columns with both side patches inside the
// picture are tested; c7 and c5 hold the column sums with column i at
// [i + 3], and every pixel is small enough for the sums to be exact.
__attribute__((target_clones("avx2", "default"))) void clear_faint(const SearchPicture& s, int j, int i1, int i2,
                                                                    const std::int32_t* c7, const std::int32_t* c5, const Threshold& th,
                                                                    std::vector<unsigned char>& flag) {
    // Ratio form: faint below f times the background, both as read (with
    // the form's shift); difference form: below the background plus d.
    const bool diff = th.diff;
    const float f = 1.0f + th.th, d = th.th, sh = th.shift, ash = std::fabs(sh);
    if (!diff && !(f > 0.0f)) return;
    const int ia = std::max(i1, 9), ib = std::min(i2, s.ni - 9);
    const std::size_t nu = static_cast<std::size_t>(s.nu);
    const std::int32_t* r = &s.v[static_cast<std::size_t>(j - 1) * nu];
    const std::int32_t* a = r - nu;
    const std::int32_t* b = r + nu;
    unsigned char* fl = flag.data();
    for (int i = ia; i <= ib; ++i) {
        // Row pointers are 0-based: column i stands at [i - 1].
        const int k = i - 1;
        const std::int32_t x1 = r[k] + r[k - 1] + r[k + 1] + a[k] + b[k];
        const std::int32_t x2 = a[k - 1] + a[k + 1] + b[k - 1] + b[k + 1];
        const std::int32_t* q = c7 + i;
        const std::int32_t box = q[0] + q[1] + q[2] + q[3] + q[4] + q[5] + q[6];
        const std::int32_t* ql = c5 + i - 5;
        const std::int32_t* qr = c5 + i + 7;
        const std::int32_t pl = ql[0] + ql[1] + ql[2] + ql[3] + ql[4];
        const std::int32_t pr = qr[0] + qr[1] + qr[2] + qr[3] + qr[4];
        const float core = static_cast<float>(x1) + 0.5f * static_cast<float>(x2);
        const float bc = core * (1.0f / 7.0f);
        const float fbox = static_cast<float>(box);
        const float sout = (fbox - core) * (1.0f / 42.0f);
        const float gl = static_cast<float>(pl) * 0.04f, gr = static_cast<float>(pr) * 0.04f;
        const float g = std::min((gl + gr) * 0.5f, (std::min(gl, gr) + sout) * 0.5f);
        const float spread = std::fabs(gl) + std::fabs(gr) + std::fabs(sout) + std::fabs(fbox) * (1.0f / 42.0f);
        const float tol = diff ? 1.0e-4f * (std::fabs(bc) + spread + std::fabs(d)) : 1.0e-4f * (std::fabs(bc) + ash + f * (spread + ash));
        const bool faint = diff ? bc + tol < g + d : (g + sh > tol) & (bc + sh + tol < f * (g + sh));
        fl[i - i1] = static_cast<unsigned char>(fl[i - i1] & !faint);
    }
}


// A candidate of finobj that passed the level and sharpness tests: its
// place on the full picture, background and core level.
struct Hit {
    int ic = 0, jc = 0;
    float g = 0.0f, b = 0.0f;
};

// The work arrays of one row of finobj.
struct RowScratch {
    std::vector<unsigned char> flag;
    // The row's candidates, the first columns of their two side patches
    // (left, right) and the patches' levels.
    std::vector<int> cand, cols;
    std::vector<float> level;
    std::vector<unsigned char> flat;
    // The row's distinct patch columns, the place of each column among them
    // (slot, -1 between rows) and of each candidate's patches (use).
    std::vector<int> uniq, use, slot;
    // The sums over rows row - 3 .. row + 3 of every column, moved on from
    // row to row as a worker takes the rows in order.
    std::vector<long long> c7;
    int row = 0;
};

// The column sums c7 of one row moved on to the next: the row coming in
// added, the row going out taken away.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void roll_sums(long long* c7, const std::int32_t* in, const std::int32_t* gone,
                                                                   std::size_t n) {
    for (std::size_t x = 0; x < n; ++x) c7[x] += static_cast<long long>(in[x]) - gone[x];
}

// The column sums of w for row j: the last row's moved on by one, or
// summed afresh.
void column_sums(const SearchPicture& s, int j, RowScratch& w) {
    const std::size_t ni = static_cast<std::size_t>(std::max(s.ni, 0)), nu = static_cast<std::size_t>(s.nu);
    const std::int32_t* v = s.v.data();
    if (w.c7.size() == ni && w.row == j - 1 && j > 1) {
        roll_sums(w.c7.data(), v + static_cast<std::size_t>(j + 2) * nu, v + static_cast<std::size_t>(j - 5) * nu, ni);
    } else {
        w.c7.assign(ni, 0);
        for (int y = j - 3; y <= j + 3; ++y) {
            const std::int32_t* r = v + static_cast<std::size_t>(y - 1) * nu;
            for (std::size_t x = 0; x < ni; ++x) w.c7[x] += r[x];
        }
    }
    w.row = j;
}

// For every row j of the picture searched (from 1; [0] unused), whether
// rows j - 3 .. j + 3 hold a pixel without data in the picture's columns:
// only there can a candidate's 7 x 7 box hold one.
std::vector<unsigned char> boxes_with_gaps(const SearchPicture& s) {
    const int nj = std::max(s.nj, 0);
    const std::size_t ni = static_cast<std::size_t>(std::max(s.ni, 0)), nu = static_cast<std::size_t>(s.nu);
    std::vector<unsigned char> row(static_cast<std::size_t>(nj) + 1, 0), box(row.size(), 0);
    parallel_for(nj, 64, [&](int k, int) {
        row[static_cast<std::size_t>(k) + 1] = any_nodata(s.v.data() + static_cast<std::size_t>(k) * nu, ni, s.chip_rules) ? 1 : 0;
    });
    for (int j = 1; j <= nj; ++j)
        for (int y = std::max(j - 3, 1); y <= std::min(j + 3, nj); ++y) box[static_cast<std::size_t>(j)] |= row[static_cast<std::size_t>(y)];
    return box;
}

// The hits of row j, in column order.  gaps: whether rows j - 3 .. j + 3
// hold a pixel without data.
void row_hits(const Pics& p, int nfr, const SearchPicture& s, int j, bool gaps, const Threshold& th, int ipar, int iadu, float rwd,
              RowScratch& w, std::vector<Hit>& hits) {
    hits.clear();
    if (w.slot.size() < static_cast<std::size_t>(std::max(s.ni, 0)) + 1) w.slot.resize(static_cast<std::size_t>(std::max(s.ni, 0)) + 1, -1);
    const int i1 = 4, i2 = s.ni - 3, wd = i2 - i1 + 1;
    peak_flags(s, j, i1, i2, false, w.flag);
    // Room for every column as a candidate, written in place.
    const std::size_t room = static_cast<std::size_t>(std::max(wd, 0));
    if (w.cand.size() < room) {
        w.cand.resize(room);
        w.cols.resize(2 * room);
        w.use.resize(2 * room);
        w.uniq.resize(2 * room);
    }
    int* const cand = w.cand.data();
    int* const cols = w.cols.data();
    std::size_t ncand = 0;
    for_flags(w.flag, wd, [&](int k) {
        const int i = i1 + k;
        if (s.at(i, j) >= iadu) return true;
        if (gaps && blank_beside(s, i, j) && outshone_across_blank(s, i, j, false)) return true;
        int lc = 0, rc = 0;
        if (!patch_columns(s, i, lc, rc)) return true;
        cand[ncand] = i;
        cols[2 * ncand] = lc;
        cols[2 * ncand + 1] = rc;
        ++ncand;
        return true;
    });
    // A patch shared by two candidates (the right one of a candidate and
    // the left one of another 12 columns on, or both of one near an edge)
    // is estimated once.
    int* const slot = w.slot.data();
    int* const uniq = w.uniq.data();
    int* const use = w.use.data();
    int nuniq = 0;
    for (std::size_t q = 0; q < 2 * ncand; ++q) {
        int& u = slot[cols[q]];
        if (u < 0) {
            u = nuniq;
            uniq[nuniq++] = cols[q];
        }
        use[q] = u;
    }
    for (int q = 0; q < nuniq; ++q) slot[uniq[q]] = -1;
    patch_modes(s, j, std::span<const int>(uniq, static_cast<std::size_t>(nuniq)), w.level, w.flat);
    if (ncand > 0) column_sums(s, j, w);
    for (std::size_t c = 0; c < ncand; ++c) {
        const int i = w.cand[c];
        // The box sum from the sums over rows j - 3 .. j + 3 of its columns.
        const long long* c7 = w.c7.data() + (i - 4);
        float b = 0.0f, sout = 0.0f, wcore = 7.0f;
        // A box that holds a blank pixel: the levels of its pixels with
        // data (a core with too few of them judges no candidate).
        if (!gaps || !box_has_blank(s, i, j))
            core_from_box(s, i, j, c7[0] + c7[1] + c7[2] + c7[3] + c7[4] + c7[5] + c7[6], b, sout);
        else if (!core_levels_data(s, i, j, b, sout, wcore))
            continue;
        const std::size_t ul = static_cast<std::size_t>(w.use[2 * c]), ur = static_cast<std::size_t>(w.use[2 * c + 1]);
        bool lflat = w.flat[ul] != 0, rflat = w.flat[ur] != 0;
        float gl = w.level[ul], gr = w.level[ur];
        // A side patch without data (all blank) has no level: the other
        // one stands for both, as beside the picture's edge.
        if (std::isnan(gl) && std::isnan(gr)) continue;
        if (std::isnan(gl)) {
            gl = gr;
            lflat = rflat;
        } else if (std::isnan(gr)) {
            gr = gl;
            rflat = lflat;
        }
        float g = (gl + gr) / 2.0f;
        if (lflat && rflat) {
            if (th.well_below(g, sout, 0.015f)) g = (std::min(gl, gr) + sout) / 2.0f;
        } else if (lflat) {
            g = gr;
        } else if (rflat) {
            g = gl;
        }
        // Beside a neighbour the other patch is the background, and the
        // candidate's core stands out of the box around it as well (a peak
        // of the noise on the neighbour's wing does not).
        const bool beside = patch_on_neighbour(s, gl, gr, sout);
        const float core = b;
        if (beside) g = std::min(gl, gr);
        g = beside_low_level(s, g, gl, gr);
        b = core_with_background(b, wcore, g);
        if (!stands_out(s, th, b, g, sout)) continue;
        if (beside && !th.reaches(core, sout, th.cut())) continue;
        int ic = i, jc = j;
        if (std::abs(ipar) > 2) to_full(p, nfr, ic, jc);
        if (sharp_peak(p, nfr, ic, jc, g, th.noise_at(g), rwd, 1)) continue;
        hits.push_back(Hit{ic, jc, g, b});
    }
}

}  // namespace

bool finobj(const Pics& p, int nfr, const SearchPicture& s, EngineOut out, const Threshold& th, int ipar, int maxnob, int iadu, float rwd) {
    out.nob = 0;
    // The rows are searched side by side (a row's search writes nothing);
    // their hits then join the list row by row, in order, as one search
    // would list them.
    const int j1 = 4, nrows = std::max(s.nj - 3 - j1 + 1, 0);
    std::vector<std::vector<Hit>> rows(static_cast<std::size_t>(nrows));
    std::vector<RowScratch> scratch(static_cast<std::size_t>(worker_count()));
    const std::vector<unsigned char> gaps = boxes_with_gaps(s);
    parallel_for(nrows, 16, [&](int k, int w) {
        const int j = j1 + k;
        row_hits(p, nfr, s, j, gaps[static_cast<std::size_t>(j)] != 0, th, ipar, iadu, rwd, scratch[static_cast<std::size_t>(w)],
                 rows[static_cast<std::size_t>(k)]);
    });
    for (const std::vector<Hit>& hits : rows) {
        for (const Hit& h : hits) {
            if (out.nob + 1 > maxnob) {
                outln(" ****** OBJECT CATALOGUE FULL *********");
                if (out.stoprow != nullptr) *out.stoprow = h.jc;
                return true;
            }
            out.iji[static_cast<std::size_t>(out.nob)] = h.ic;
            out.ijj[static_cast<std::size_t>(out.nob)] = h.jc;
            ++out.nob;
            outln(" #" + fmt::Ifull(out.nob, 4) + "  " + "I,J:" + fmt::I(h.ic, 5) + fmt::I(h.jc, 5) + " " + " pk:" +
                  fmt::I(full(p, nfr, h.ic, h.jc), 6) + "  bk,fl:" + fmt::F(h.g, 8, 1) + fmt::F(h.b, 8, 1) + " % " + fmt::F(th.excess(h.b, h.g), 9, th.excess_decimals()));
        }
    }
    return true;
}

bool finoba(const SearchPicture& s, EngineOut out, const Threshold& th, int maxnob, int iadu, int iadulow, float rwd) {
    out.nob = 0;
    // The sharpness divisor rounded to a whole number: one of 1 or below in
    // size tests nothing (1 would call every pixel low, 0 divide by zero).
    // A negative one keeps its sign: its step lies below the base, and the
    // test passes every candidate.
    const int iwd = nint(rwd);
    const bool sharp_test = sharp_test_runs(static_cast<float>(iwd));
    std::vector<unsigned char> flag;
    const int i1 = 4, i2 = s.ni - 3, w = i2 - i1 + 1;
    // The column sums over the 7 and the 5 rows around the current row are
    // kept as the row moves, one pass that runs on several columns at a
    // time; a box or patch sum is then a few of them.  They hold exactly in
    // 32 bits while no pixel reaches 2^25 in size; a row of larger values
    // ends their use.
    bool columns = s.nj >= 7 && s.ni >= 7;
    const std::size_t wn = static_cast<std::size_t>(s.ni) + 8;  // columns 1..ni at [i + 3]
    std::vector<std::int32_t> cs7(wn, 0), cs5(wn, 0);
    if (columns)
        for (int y = 1; y <= 7 && columns; ++y) {
            const std::int32_t* r = &s.v[static_cast<std::size_t>(y - 1) * static_cast<std::size_t>(s.nu)];
            columns = small_row(r, s.ni);
            if (!columns) break;
            for (int i = 0; i < s.ni; ++i) {
                cs7[static_cast<std::size_t>(i) + 4] += r[i];
                if (y >= 2 && y <= 6) cs5[static_cast<std::size_t>(i) + 4] += r[i];
            }
        }
    // From row j - 1 to row j.
    auto roll = [&](int j) {
        const std::size_t nu = static_cast<std::size_t>(s.nu);
        const std::int32_t* r = s.v.data();
        if (!roll_columns(r + static_cast<std::size_t>(j + 2) * nu, r + static_cast<std::size_t>(j - 5) * nu,
                          r + static_cast<std::size_t>(j + 1) * nu, r + static_cast<std::size_t>(j - 4) * nu, s.ni, cs7.data() + 4,
                          cs5.data() + 4))
            columns = false;
    };
    for (int j = 4; j <= s.nj - 3; ++j) {
        if (columns && j > 4) roll(j);
        peak_flags(s, j, i1, i2, false, flag);
        if (columns) clear_faint(s, j, i1, i2, cs7.data(), cs5.data(), th, flag);
        bool stop = false;
        for_flags(flag, w, [&](int k) {
            const int i = i1 + k;
            const std::int32_t v = s.at(i, j);
            if (v >= iadu || v < iadulow) return true;
            if (s.at(i - 1, j) == v || s.at(i - 1, j - 1) == v || s.at(i, j - 1) == v || s.at(i + 1, j - 1) == v) return true;
            if (!columns && blank_beside(s, i, j) && outshone_across_blank(s, i, j, false)) return true;
            int lc = 0, rc = 0;
            if (!patch_columns(s, i, lc, rc)) return true;
            // The core level, the level of the box outside it and those of
            // the left and right patches.
            float b = 0.0f, sout = 0.0f, gl = 0.0f, gr = 0.0f, wcore = 7.0f;
            if (columns) {
                // Column i (1-based) of the column sums stands at [i + 3].
                const std::int32_t* c7 = cs7.data() + i;
                const std::int32_t* cl = cs5.data() + lc + 3;
                const std::int32_t* cr = cs5.data() + rc + 3;
                const std::int32_t box = c7[0] + c7[1] + c7[2] + c7[3] + c7[4] + c7[5] + c7[6];
                const std::int32_t pl = cl[0] + cl[1] + cl[2] + cl[3] + cl[4];
                const std::int32_t pr = cr[0] + cr[1] + cr[2] + cr[3] + cr[4];
                core_from_box(s, i, j, box, b, sout);
                gl = static_cast<float>(pl) / 25.0f;
                gr = static_cast<float>(pr) / 25.0f;
            } else {
                // Pixels without data may lie about: the levels are of the
                // pixels with data, the core's as well as the box's.
                if (!core_levels_data(s, i, j, b, sout, wcore)) return true;
                gl = patch_mean(s, lc, j);
                gr = patch_mean(s, rc, j);
                if (std::isnan(gl) && std::isnan(gr)) return true;
                if (std::isnan(gl)) gl = gr;
                if (std::isnan(gr)) gr = gl;
            }
            gl = patch_level_off_low(s, lc, j, gl);
            gr = patch_level_off_low(s, rc, j, gr);
            float g = (gl + gr) / 2.0f;
            if (th.well_below(g, sout, 0.01f) && !box_reaches_low_level(s, i, j)) g = (std::min(gl, gr) + sout) / 2.0f;
            g = beside_low_level(s, g, gl, gr);
            b = core_with_background(b, wcore, g);
            if (!stands_out(s, th, b, g, sout)) return true;
            if (sharp_test) {
                const int ixb = trunc_int(th.lowered(g));
                const long long ixt = (static_cast<long long>(v) - ixb) / iwd;
                // A pixel without data holds no light and is not low.
                int low = 0;
                for (int y = j - 1; y <= j + 1; ++y)
                    for (int x = i - 1; x <= i + 1; ++x) {
                        const std::int32_t q = s.at(x, y);
                        low += !nodata_value(q, s.chip_rules) && static_cast<long long>(q) - ixb <= ixt;
                    }
                if (low >= 3) return true;
            }
            if (out.nob + 1 > maxnob) {
                outln("****** OBJECT CATALOGUE FULL *********");
                if (out.stoprow != nullptr) *out.stoprow = j;
                stop = true;
                return false;
            }
            out.iji[static_cast<std::size_t>(out.nob)] = i;
            out.ijj[static_cast<std::size_t>(out.nob)] = j;
            ++out.nob;
            if (out.nob % kReport == 0)
                outln(" #" + fmt::Ifull(out.nob, 4) + "  " + "(I,J):" + fmt::I(i, 5) + fmt::I(j, 5) + " " + " pk:" + fmt::I(v, 7) +
                      " bk,flx:" + fmt::F(g, 8, 1) + fmt::F(b, 8, 1) + "  %:" + fmt::F(th.excess(b, g), 10, th.excess_decimals()));
            return true;
        });
        if (stop) return true;
    }
    return true;
}

namespace {

// The chords of a circle of diameter d (rows -d/2 .. d/2), printed with
// its pixel count; the count in n.
std::vector<int> circle(int d, int& half, int& n) {
    std::vector<int> it(static_cast<std::size_t>(std::max(d, 1) + 1), 0);
    float qq = 0, rr = 0, pp = 0;
    aparay(d, it, half, qq, rr, pp, n, 1);
    return it;
}

}  // namespace

bool afinob(const Pics& p, int nfr, const SearchPicture& s, std::span<const std::int32_t> mask, int ilpos, int jlpos, int iupos,
            int jupos, EngineOut out, const Threshold& th, int ipar, int maxnob, int iadut, const FindSetup& set) {
    out.nob = 0;
    const int iadu = std::abs(iadut);
    const int iaduthres = trunc_int(0.95f * static_cast<float>(iadu));
    // Below 0 (the pipeline's saturated-star search) the run's threshold
    // serves every candidate; so it does with thresky 0, where that
    // threshold was asked for (thresky 0 noise units would take every
    // peak).
    const bool fixed = !(set.thresky > 0.0001f);
    if (set.ior > kAfinMaxSkyDiam) {
        outln(ff(" ***** SKY DIAMETER TOO LARGE ****"));
        return true;
    }
    const float rwd = set.rwd;
    // The smoothed check runs for every rwd above 0 and is set up for it
    // (the sharpness test only for one above 1 in size).
    const bool check = rwd > 0.0f;
    int nsmooth = 0;
    const int iobjsm = std::max(set.iobjsm, 0);  // below 0 smooths as the box
    Kernel kernel;
    std::vector<int> conn;
    int conrow = 0, connpix = 0;
    int np = 5;
    float chthres = 1.0f;
    if (check) {
        const int ircon = std::clamp(set.ircon, 1, 5);
        if (iobjsm <= 1) {
            nsmooth = std::min(std::max(set.nsmooth, 0), 5);
            if (iobjsm == 1) kernel = weightkern(2 * (nsmooth / 2) + 1);
        } else {
            kernel = gauskern(set.fwhm > 0.0f ? set.fwhm : 2.0f);  // a width without meaning: the dialogue's first offer
            nsmooth = kernel.n;
        }
        conn = circle(ircon, conrow, connpix);
        np = std::max(2 * nsmooth + 1, 5);
        chthres = th.cut(set.conthres * th.th);
        // The patch holds everything the check reaches: the kernel, the
        // climb, the object aperture and the connectivity aperture.  The
        // smoothed peak lies at most max(imerad, 2) pixels from the centre,
        // and the climb's last scan and both apertures reach one radius
        // (half the diameter, rounded down) further.
        const int objrow = std::clamp(set.iobjdiam, 3, 7) / 2;
        const int reach = climb_scans(set.imerad) + std::max({1, objrow, conrow});
        np = std::max(np, 2 * reach + 1);
        outln(ff("nsmooth ", nsmooth, np, np / 2, np / 2 + 1));
    }
    int irowph = 0, naper1 = 0;
    const std::vector<int> itph = circle(std::clamp(set.iobjdiam, 3, 7), irowph, naper1);
    // The sky ring in the shared aperture record.
    apert.iap1(1) = set.iir;
    apert.iap2 = set.ior;
    aparay_sky(apert, set.ior, 1);
    aparay_ap(apert, 1, set.iir, 1);

    // The back-up sky: full circles at three places.  A circle without a
    // pixel that holds data (a chip blank there) gives no sky: the others
    // decide, and with none the picture's own sky and noise stand in.
    std::vector<float> work(static_cast<std::size_t>(set.ior) * static_cast<std::size_t>(set.ior) + 64);
    std::array<float, 3> skies{}, noises{};
    const int spots[3][2] = {{s.ni / 3, s.nj / 3}, {s.ni / 3, 2 * s.nj / 3}, {2 * s.ni / 3, 2 * s.nj / 3}};
    int measured = 0;
    for (int k = 0; k < 3; ++k) {
        int n3 = 0, ipr = 0;
        const auto m = static_cast<std::size_t>(measured);
        rcsky(apert, SkyMix{set.skcmed, set.skcmean}, 0, skies[m], noises[m], 1, spots[k][0], spots[k][1], s.ni, s.nj, s.v, s.nu, s.nj, work, static_cast<int>(work.size()), n3, 1, ipr);
        if (ipr != kSkyNoPixels) ++measured;
    }
    float backup = s.picture_sky, noisesum = s.picture_noise;
    const int count = std::max(measured, 1);
    if (measured == 3) {
        std::array<float, 3> sorted = skies;
        std::sort(sorted.begin(), sorted.end());
        backup = sorted[1];
        noisesum = noises[0] + noises[1] + noises[2];
    } else if (measured > 0) {
        const auto end = static_cast<std::ptrdiff_t>(measured);
        backup = std::accumulate(skies.begin(), skies.begin() + end, 0.0f) / static_cast<float>(measured);
        noisesum = std::accumulate(noises.begin(), noises.begin() + end, 0.0f);
    }
    const float noiselimit = std::max(3.0f * noisesum / static_cast<float>(count), backup);
    const float upper = backup + 0.5f * (static_cast<float>(iadu) - backup);
    outln(ff("  Back-up sky : ", backup, " upper sky limit: ", upper, " back-up max sig", noiselimit, " iaduth", iaduthres));

    CheckSet cs;
    cs.nsmooth = nsmooth;
    cs.iobjsm = iobjsm;
    cs.kernel = iobjsm >= 1 ? &kernel : nullptr;
    cs.it = conn;
    cs.irow = conrow;
    cs.itph = itph;
    cs.irowph = irowph;
    cs.aperpix = static_cast<float>(std::max(naper1, 1));
    cs.smsig = set.smsig;
    cs.imerad = climb_scans(set.imerad);
    cs.form = th;
    Patch patch;
    patch.np = np;
    patch.v.assign(static_cast<std::size_t>(np) * static_cast<std::size_t>(np), 0);
    const bool binned = ipar == 4;
    const int bound_i = binned ? 2 * s.ni : s.ni, bound_j = binned ? 2 * s.nj : s.nj;
    std::vector<unsigned char> flag;
    const int i1 = std::max(ilpos, 2), i2 = std::min(iupos, s.ni - 1), w = i2 - i1 + 1;
    for (int j = std::max(jlpos, 2); j <= std::min(jupos, s.nj - 1) && w > 0; ++j) {
        peak_flags(s, j, i1, i2, set.ipgdate != 1, flag);
        bool stop = false;
        for_flags(flag, w, [&](int k) {
            const int i = i1 + k;
            const std::int32_t v = s.at(i, j);
            if (ipar == -1 && !mask.empty() &&
                mask[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(s.nu) + static_cast<std::size_t>(i - 1)] > 0)
                return true;
            if (iadut < 0 && v < iaduthres) return true;
            if (blank_beside(s, i, j) && outshone_across_blank(s, i, j, set.ipgdate != 1)) return true;
            // The mean in the object aperture, over its pixels inside the
            // picture; a pixel without data holds no light and counts as
            // the sky (below), so that the sky's noise beside a blank pixel
            // is not judged from fewer pixels.
            long long sum = 0;
            int count = 0, gaps = 0;
            for (int r = -irowph; r <= irowph; ++r) {
                const int y = j + r;
                if (y < 1 || y > s.nj) continue;
                const int half = itph[static_cast<std::size_t>(r + irowph)] / 2;
                for (int x = std::max(i - half, 1); x <= std::min(i + half, s.ni); ++x) {
                    if (nodata_value(s.at(x, y), s.chip_rules)) {
                        ++gaps;
                        continue;
                    }
                    sum += s.at(x, y);
                    ++count;
                }
            }
            // An aperture mostly blank has too few pixels with a value to
            // tell a peak from a hit.
            if (2 * gaps > count + gaps) return true;
            float sky = 0.0f, noise = 0.0f;
            int n3 = 0, ipr = 0;
            rcsky(apert, SkyMix{set.skcmed, set.skcmean}, 1, sky, noise, 1, i, j, s.ni, s.nj, s.v, s.nu, s.nj, work, static_cast<int>(work.size()), n3, 0, ipr, true);
            // A ring inside the picture always holds pixels: one without
            // any that has a value lies in a blank area, and the candidate
            // has no sky to stand out from.  It is passed over; the search
            // goes on (the objects beyond the blank area are found).
            if (ipr == kSkyNoPixels) return true;
            // A sky below 0 has no ratio on a frame whose sky stands well
            // above its noise; on one that does not it is a sky like any
            // other.
            if ((!th.in_adu && sky < 0.0001f) || sky > upper) sky = backup;
            noise = std::min(noise, noiselimit);
            const float m = count > 0 ? static_cast<float>((static_cast<double>(sum) + static_cast<double>(gaps) * sky) /
                                                           static_cast<double>(count + gaps))
                                      : 0.0f;
            const float threshold = fixed ? th.cut() : th.noise_cut(set.thresky, noise, sky);
            if (!th.reaches(m, sky, threshold)) return true;
            int ic = i, jc = j;
            if (binned) to_full(p, nfr, ic, jc);
            // The sharpness test belongs to the final position: a check
            // that moves the candidate tests it again where it lands (a
            // noise peak whose aperture holds a hit climbs onto the hit).
            if (sharp_peak(p, nfr, ic, jc, sky, noise, rwd, 2)) return true;
            if (check) {
                const int h = np / 2;
                for (int b = 1; b <= np; ++b)
                    for (int a = 1; a <= np; ++a) {
                        const int x = i - h + a - 1, y = j - h + b - 1;
                        // Beyond the picture the sky; a pixel without data
                        // stays blank, which the check leaves out.
                        if (x < 1 || y < 1 || x > s.ni || y > s.nj)
                            patch.at(a, b) = nint(sky);
                        else
                            patch.at(a, b) = nodata_value(s.at(x, y), s.chip_rules) ? kBlankPixel : s.at(x, y);
                    }
                int di = 0, dj = 0;
                if (!chfind(patch, threshold, chthres, sky, noise, cs, di, dj)) return true;
                if (di != 0 || dj != 0) {
                    ic = i + di;
                    jc = j + dj;
                    if (binned) to_full(p, nfr, ic, jc);
                    if (sharp_peak(p, nfr, ic, jc, sky, noise, rwd, 2)) return true;
                }
            }
            if (ic < 1 || jc < 1 || ic > bound_i || jc > bound_j) {
                outln(ff("  * final co-ord out of bound * ", ic, jc, s.ni, s.nj));
                return true;
            }
            if (out.nob + 1 > maxnob) {
                outln("  ****** OBJECT CATALOGUE FULL *********");
                if (out.stoprow != nullptr) *out.stoprow = jc;
                stop = true;
                return false;
            }
            out.iji[static_cast<std::size_t>(out.nob)] = ic;
            out.ijj[static_cast<std::size_t>(out.nob)] = jc;
            ++out.nob;
            if (out.nob % kReport == 0)
                outln(" #" + fmt::Ifull(out.nob, 5) + " " + "(I,J):" + fmt::I(ic, 5) + fmt::I(jc, 5) + " " + " pk:" +
                      fmt::I(full(p, nfr, ic, jc), 7) + "  bk,flx:" + fmt::F(sky, 8, 1) + fmt::F(m, 8, 1) + "  %:" + fmt::F(th.excess(m, sky), 10, th.excess_decimals()));
            return true;
        });
        if (stop) return true;
    }
    return true;
}

}  // namespace xov
