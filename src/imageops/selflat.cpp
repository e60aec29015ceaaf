#include "imageops/selflat.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "imageops/flatlevel.h"
#include "imageops/frameops.h"
#include "imageops/rowobjects.h"
#include "imageops/straylines.h"
#include "numeric/pixnoise.h"
#include "numeric/pstat.h"
#include "numeric/regionsky.h"
#include "numeric/satlevel_cmd.h"

namespace xov {

namespace {

constexpr int kMaxBlockGrid = 155;

// A block size before a blank answer keeps it: none was given.
constexpr int kNoBlock = INT_MIN;

// Answers last given to the questions of the row and column flattening.
struct LastRanges {
    int b1 = 0, b2 = 0, f1 = 0, f2 = 0, r1 = 0, r2 = 0;
};
LastRanges last_rows, last_cols;

// The median of the values (0 for none).
float median_of(std::vector<float> v) {
    if (v.empty()) return 0.0f;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Two limits a <= b that take in some of 1..n (they are cut to it where
// they are used).
bool in_extent(int a, int b, int n) { return a <= b && b >= 1 && a <= n; }

// The mode of a window: the silent window statistics.
float window_mode(int nfr, int i1, int j1, int i2, int j2, const Pics& q) {
    float ave = 0.0f, sig = 0.0f;
    int npix = 0;
    pstat_window(nfr, i1, j1, i2, j2, ave, sig, npix, -1, q);
    return ave;
}

// The sky of a line: the window statistics of a sky (its mode without what
// lies far above its lower part, as a bleed trail below the saturation
// level known), printed with code 1.
float window_sky(int nfr, int i1, int j1, int i2, int j2, const Pics& q, int code) {
    float ave = 0.0f, sig = 0.0f;
    int npix = 0;
    pstat_sky(nfr, i1, j1, i2, j2, ave, sig, npix, code, q);
    return ave;
}

// The modes of the overlapping blocks of "sfla".  A block of 2d x 2d is
// four tiles of d x d, and each tile belongs to four blocks: the tiles'
// value counts are made once, and a block's sorted sample is built from
// the counts of its four tiles, which gives the mode the window statistics
// give for the block.  A block whose values spread too widely, that holds
// saturated pixels (which the statistics leave out), or that has more
// pixels than the statistics take, is measured by them directly.
class BlockModes {
public:
    BlockModes(int nfr, int d, const Pics& p) : nfr_(nfr), d_(d), p_(p), q_(checked_frame_pics(p, nfr)), pool_(kept_pool()) {
        pool_.clear();
        const Region r = picture_of(nfr, p);
        ni_ = r.i2;
        nj_ = r.j2;
        nti_ = (ni_ + d - 1) / d;
        ntj_ = (nj_ + d - 1) / d;
        tiles_.resize(static_cast<std::size_t>(nti_) * static_cast<std::size_t>(ntj_));
        const long long most = static_cast<long long>(d) * d + 256;  // the widest tile counted
        const std::int32_t sat = sky_saturation_limit(nfr);
        // Each row of tiles: the smallest and largest valued pixel of every
        // column over the tiles' rows first (long loops), then of every
        // tile.  Blank pixels are no data: a tile counts its valued pixels
        // only (a blank, the lowest value, never raises a largest one).
        std::vector<std::int32_t> cmin(static_cast<std::size_t>(ni_)), cmax(static_cast<std::size_t>(ni_)),
            cblank(static_cast<std::size_t>(ni_));
        for (int b = 1; b <= ntj_; ++b) {
            const int j1 = (b - 1) * d + 1, j2 = std::min(b * d, nj_);
            std::fill(cmin.begin(), cmin.end(), INT_MAX);
            std::fill(cmax.begin(), cmax.end(), kBlankPixel);
            std::fill(cblank.begin(), cblank.end(), 0);
            for (int j = j1; j <= j2; ++j) {
                const std::int32_t* row = &p.ix(1, j, nfr);
                std::int32_t* mn = cmin.data();
                std::int32_t* mx = cmax.data();
                std::int32_t* nb = cblank.data();
                for (int i = 0; i < ni_; ++i) {
                    mn[i] = std::min(mn[i], is_blank(row[i]) ? INT_MAX : row[i]);
                    mx[i] = std::max(mx[i], row[i]);
                    nb[i] += static_cast<std::int32_t>(row[i] == kBlankPixel);
                }
            }
            for (int a = 1; a <= nti_; ++a) {
                Tile& t = tile(a, b);
                const int i1 = (a - 1) * d + 1, i2 = std::min(a * d, ni_);
                std::int32_t lo = *std::min_element(cmin.begin() + (i1 - 1), cmin.begin() + i2);
                std::int32_t hi = *std::max_element(cmax.begin() + (i1 - 1), cmax.begin() + i2);
                long long blanks = 0;
                for (int i = i1 - 1; i < i2; ++i) blanks += cblank[static_cast<std::size_t>(i)];
                t.pixels = static_cast<int>((i2 - i1 + 1) * (j2 - j1 + 1) - blanks);
                if (t.pixels == 0) lo = hi = 0;  // nothing but blanks: an empty count
                // Wide, or holding saturated pixels: measured directly.
                if (static_cast<long long>(hi) - lo + 1 > most || hi >= sat) continue;
                t.lo = lo;
                t.range = static_cast<int>(hi - lo + 1);
                t.at = pool_.size();
                pool_.resize(pool_.size() + static_cast<std::size_t>(t.range), 0);
                std::int32_t* c = pool_.data() + t.at;
                for (int j = j1; j <= j2 && t.pixels > 0; ++j) {
                    const std::int32_t* row = &p.ix(1, j, nfr);
                    if (blanks == 0) {
                        for (int i = i1 - 1; i < i2; ++i) ++c[row[i] - lo];
                    } else {
                        for (int i = i1 - 1; i < i2; ++i)
                            if (!is_blank(row[i])) ++c[row[i] - lo];
                    }
                }
            }
        }
    }

    // Whether block (w, u) holds no valued pixel: its tiles hold none.
    bool blank_block(int w, int u) const {
        for (int b = u; b <= std::min(u + 1, ntj_); ++b)
            for (int a = w; a <= std::min(w + 1, nti_); ++a)
                if (tile(a, b).pixels > 0) return false;
        return true;
    }

    // The mode of block (w, u): columns (w-1) d + 1 .. min(d (w+1), ni),
    // rows likewise.
    float mode(int w, int u) {
        const int i2 = std::min(d_ * (w + 1), ni_), j2 = std::min(d_ * (u + 1), nj_);
        std::array<const Tile*, 4> four{};
        int nt = 0, n = 0;
        for (int b = u; b <= u + 1; ++b)
            for (int a = w; a <= w + 1; ++a) {
                if (a > nti_ || b > ntj_) continue;
                const Tile& t = tile(a, b);
                if (t.range == 0) return window_mode(nfr_, (w - 1) * d_ + 1, (u - 1) * d_ + 1, i2, j2, q_);
                if (t.pixels == 0) continue;  // a tile of blanks adds nothing
                four[static_cast<std::size_t>(nt++)] = &t;
                n += t.pixels;
            }
        if (nt == 0) return window_mode(nfr_, (w - 1) * d_ + 1, (u - 1) * d_ + 1, i2, j2, q_);
        std::int32_t lo = four[0]->lo, hi = lo;
        for (int k = 0; k < nt; ++k) {
            lo = std::min(lo, four[static_cast<std::size_t>(k)]->lo);
            hi = std::max(hi, four[static_cast<std::size_t>(k)]->lo + four[static_cast<std::size_t>(k)]->range - 1);
        }
        const double big = std::max(std::fabs(static_cast<double>(lo)), std::fabs(static_cast<double>(hi)));
        if (n > kPstatMaxModePixels || big * big * n >= 9007199254740992.0)
            return window_mode(nfr_, (w - 1) * d_ + 1, (u - 1) * d_ + 1, i2, j2, q_);
        const auto range = static_cast<std::size_t>(hi - lo + 1);
        counts_.assign(range, 0);
        for (int k = 0; k < nt; ++k) {
            const Tile& t = *four[static_cast<std::size_t>(k)];
            const std::int32_t* c = pool_.data() + t.at;
            std::int32_t* to = counts_.data() + (t.lo - lo);
            for (int v = 0; v < t.range; ++v) to[v] += c[v];
        }
        sample_.resize(static_cast<std::size_t>(n));
        // Sums relative to lo keep the products small; the sample written
        // value by value.
        std::int64_t t1 = 0, t2 = 0;
        for (std::size_t v = 0; v < range; ++v) {
            const std::int64_t c = counts_[v], dv = static_cast<std::int64_t>(v);
            t1 += c * dv;
            t2 += c * dv * dv;
        }
        const std::int64_t s1 = t1 + static_cast<std::int64_t>(lo) * n;
        const std::int64_t s2 = t2 + 2 * static_cast<std::int64_t>(lo) * t1 + static_cast<std::int64_t>(lo) * lo * n;
        auto out = sample_.begin();
        for (std::size_t v = 0; v < range; ++v) out = std::fill_n(out, counts_[v], static_cast<float>(lo + static_cast<std::int64_t>(v)));
        float sig = 0.0f;
        int npix = 0;
        return sorted_mode(sample_, n, MmmSorted{static_cast<double>(s1), static_cast<double>(s2)}, sig, npix);
    }

private:
    struct Tile {
        std::int32_t lo = 0;
        int range = 0;  // 0: too wide to count
        std::size_t at = 0;
        int pixels = 0;
    };
    Tile& tile(int a, int b) { return tiles_[static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(nti_) + static_cast<std::size_t>(a - 1)]; }
    const Tile& tile(int a, int b) const {
        return tiles_[static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(nti_) + static_cast<std::size_t>(a - 1)];
    }

    int nfr_, d_;
    Pics p_, q_;
    int ni_ = 0, nj_ = 0, nti_ = 0, ntj_ = 0;
    // The tiles' counts, one run after another.  The store is kept from one
    // flattening to the next: it grows to tens of megabytes on a full frame,
    // and fresh pages each time would cost more than the counting.
    static std::vector<std::int32_t>& kept_pool() {
        static std::vector<std::int32_t> pool;
        return pool;
    }

    std::vector<Tile> tiles_;
    std::vector<std::int32_t>& pool_;
    std::vector<std::int32_t> counts_;
    std::vector<float> sample_;
};

}  // namespace

bool ask_flat_limits(const std::string& question, std::string_view close, int n, int& a, int& b) {
    if (!in_extent(a, b, n)) {
        a = 1;
        b = n;
    }
    for (;;) {
        int x = a, y = b;
        if (!ask2i(question + fmt::I(x, 5) + fmt::I(y, 5) + std::string(close), x, y)) return false;
        if (in_extent(x, y, n)) {
            a = x;
            b = y;
            return true;
        }
        outln("  *** two limits within 1 to" + fmt::I(n, 6) + " wanted, the first not above the second ***");
    }
}

namespace {

// The even sky along the lines: each line measured in kPieces pieces of
// at least kPieceFewest pixels; a line is uneven when a piece's sky lies
// further from the line's sky times the pieces' common profile (the median
// over the lines of piece sky over line sky, which a slope of the sky
// along the lines shares) than kEvenSigmas times the noise of a piece's
// sky.  A star's halo makes a few lines uneven; a galaxy filling the
// picture, most of them.
constexpr int kPieces = 4, kPieceFewest = 25;
constexpr float kEvenSigmas = 5.0f;
constexpr double kUnevenShare = 0.25;  // the share of uneven lines from which the skies are not even

bool skies_even(int nfr, bool rows, int b1, int b2, const std::vector<int>& lines, const std::vector<float>& modes,
                float noise, const Pics& q) {
    const int length = b2 - b1 + 1;
    const int np = std::min(kPieces, length / kPieceFewest);
    if (np < 2 || lines.empty()) return true;
    std::vector<float> sky(lines.size() * static_cast<std::size_t>(np));
    std::vector<float> share;
    for (std::size_t n = 0; n < lines.size(); ++n)
        for (int k = 0; k < np; ++k) {
            const int a = b1 + k * length / np, b = b1 + (k + 1) * length / np - 1, l = lines[n];
            sky[n * static_cast<std::size_t>(np) + static_cast<std::size_t>(k)] =
                rows ? window_sky(nfr, a, l, b, l, q, -1) : window_sky(nfr, l, a, l, b, q, -1);
        }
    std::vector<float> profile(static_cast<std::size_t>(np));
    for (int k = 0; k < np; ++k) {
        share.clear();
        for (std::size_t n = 0; n < lines.size(); ++n)
            share.push_back(sky[n * static_cast<std::size_t>(np) + static_cast<std::size_t>(k)] /
                            modes[static_cast<std::size_t>(lines[n])]);
        profile[static_cast<std::size_t>(k)] = median_of(share);
    }
    // A piece's sky holds the noise over the root of its pixels (a whole
    // count at least).
    const float piece_noise = std::max(1.25f * noise / std::sqrt(static_cast<float>(length / np)), 0.5f);
    long long uneven = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const float m = modes[static_cast<std::size_t>(lines[n])];
        for (int k = 0; k < np; ++k)
            if (std::fabs(sky[n * static_cast<std::size_t>(np) + static_cast<std::size_t>(k)] - profile[static_cast<std::size_t>(k)] * m) >
                kEvenSigmas * piece_noise) {
                ++uneven;
                break;
            }
    }
    return static_cast<double>(uneven) <= kUnevenShare * static_cast<double>(lines.size());
}

// Rows (or columns) flattened by their running mean of line modes.
bool flatlines(int nfr, FlatRanges r, int mode, const Pics& p, int ijflat, int iprt, bool rows) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    const Region pr = picture_of(nfr, p);
    const int nlines = rows ? pr.j2 : pr.i2, along = rows ? pr.i2 : pr.j2;
    LastRanges& last = rows ? last_rows : last_cols;
    if (r.b1 == 0 || r.b2 == 0) {
        r.b1 = last.b1;
        r.b2 = last.b2;
        const std::string q = rows ? "   Enter UPPER & LOWER bound (in I) to be used in each row["
                                   : "  Enter upper & lower bound (in J) for the column(s)[";
        if (!ask_flat_limits(q, "]: ", along, r.b1, r.b2)) return true;
        last.b1 = r.b1;
        last.b2 = r.b2;
    } else if (!in_extent(r.b1, r.b2, along)) {
        // Bounds given for a list of pictures that do not fit this one.
        outln("  *** bounds" + fmt::I(r.b1, 6) + fmt::I(r.b2, 6) + " outside the picture (1 to" + fmt::I(along, 6) +
              "), nothing done ***");
        return true;
    }
    if (mode == 1) {
        if (r.f1 == 0 || r.f2 == 0 || r.r1 == 0 || r.r2 == 0) {
            r.f1 = last.f1;
            r.f2 = last.f2;
            r.r1 = last.r1;
            r.r2 = last.r2;
            const std::string qf = rows ? "   Enter 1st and last row (in J) to be fixed [" : "   Enter 1st and last col (in I) to be fixed [";
            const std::string qr = rows ? "   Enter 1st & last reference rows [" : "   Enter 1st and last reference cols [";
            if (!ask_flat_limits(qf, "]: ", nlines, r.f1, r.f2)) return true;
            if (!ask_flat_limits(qr, "]: ", nlines, r.r1, r.r2)) return true;
            last.f1 = r.f1;
            last.f2 = r.f2;
            last.r1 = r.r1;
            last.r2 = r.r2;
        }
    } else {
        r.f1 = r.r1 = 1;
        r.f2 = r.r2 = nlines;
    }
    // Lines outside the picture have no mode.
    r.f1 = std::max(r.f1, 1);
    r.f2 = std::min(r.f2, nlines);
    r.r1 = std::max(r.r1, 1);
    r.r2 = std::min(r.r2, nlines);
    if (r.r1 > r.r2) {
        outln(" *** no reference lines inside the picture, nothing done ***");
        return true;
    }
    // Each line's sky, measured once when first needed.
    const Pics q = checked_frame_pics(p, nfr);
    std::vector<float> modes(static_cast<std::size_t>(nlines) + 1, 0.0f);
    std::vector<char> known(static_cast<std::size_t>(nlines) + 1, 0);
    const int code = iprt != 0 ? 1 : -1;
    const auto sat = static_cast<float>(sky_saturation_limit(nfr));
    auto line_mode = [&](int k) {
        if (!known[static_cast<std::size_t>(k)]) {
            const float m = rows ? window_sky(nfr, r.b1, k, r.b2, k, q, code) : window_sky(nfr, k, r.b1, k, r.b2, q, code);
            modes[static_cast<std::size_t>(k)] = m;
            known[static_cast<std::size_t>(k)] = 1;
        }
        return modes[static_cast<std::size_t>(k)];
    };
    for (int k = std::max(r.f1 - ijflat, 1); k <= std::min(r.f2 + ijflat, nlines); ++k) line_mode(k);
    for (int k = r.r1; k <= r.r2; ++k) line_mode(k);
    // A line saturated throughout between the bounds, or whose sky is not
    // clearly above 0 against the lines' noise (a dead column, a sky-
    // subtracted picture), has no level to divide by: it takes no part in
    // the reference or the running means.
    // The pixels' noise along the lines, where the statistics take them.
    const float noise = rows ? neighbour_noise(p, nfr, r.b1, r.b2, 1, nlines, true, sky_saturation_limit(nfr))
                             : neighbour_noise(p, nfr, 1, nlines, r.b1, r.b2, false, sky_saturation_limit(nfr));
    std::vector<char> level(static_cast<std::size_t>(nlines) + 1, 0);
    for (int k = 1; k <= nlines; ++k) {
        const float m = modes[static_cast<std::size_t>(k)];
        level[static_cast<std::size_t>(k)] = known[static_cast<std::size_t>(k)] && m < sat && clear_level(m, noise);
    }
    // Nor has a line whose sky stands far from those of the lines about it:
    // an unrepaired hot, dead or weak column, or one that a bleed trail
    // below the saturation level known fills from end to end.  In the
    // running means it would move the lines about it by its departure over
    // their count.  The floor of the scatter is the noise of a line's sky.
    const int length = std::min(r.b2, along) - std::max(r.b1, 1) + 1;
    drop_stray_lines(modes, level, std::max(1.25f * noise / std::sqrt(static_cast<float>(std::max(length, 1))), 0.5f));
    auto has_level = [&](int k) { return level[static_cast<std::size_t>(k)] != 0; };
    // A line's mode is its sky only where the sky is even along the line
    // (a galaxy that fills the picture raises the middle of every line).
    std::vector<int> measured;
    for (int k = 1; k <= nlines; ++k)
        if (known[static_cast<std::size_t>(k)] && has_level(k)) measured.push_back(k);
    if (!skies_even(nfr, rows, std::max(r.b1, 1), std::min(r.b2, along), measured, modes, noise, q)) {
        outln("  *** the sky is not even along the lines (a large object?): their modes are not the sky, nothing done ***");
        return true;
    }
    float ref = 0.0f;
    int nref = 0;
    for (int k = r.r1; k <= r.r2; ++k)
        if (has_level(k)) {
            ref += modes[static_cast<std::size_t>(k)];
            ++nref;
        }
    if (nref == 0) {
        // Reference lines whose sky stands at or above the saturation level
        // known (a sky above the default adusat) are no sky at all for the
        // program: the line names the level and where it comes from.
        int saturated = 0;
        for (int k = r.r1; k <= r.r2; ++k) saturated += modes[static_cast<std::size_t>(k)] >= sat;
        if (2 * saturated > r.r2 - r.r1 + 1)
            outln(" *** the reference lines lie at or above the saturation level (" + std::to_string(saturation_limit(nfr) + 50) +
                  ": SATURATE, else adusat), nothing done ***");
        else
            outln(" *** the reference lines have no sky level clearly above 0, nothing done ***");
        return true;
    }
    ref /= static_cast<float>(nref);
    int left_alone = 0;
    for (int k = r.f1; k <= r.f2; ++k) {
        const int a = std::max(k - ijflat, 1), b = std::min(k + ijflat, nlines);
        float sum = 0.0f;
        int count = 0;
        for (int m = a; m <= b; ++m)
            if (has_level(m)) {
                sum += modes[static_cast<std::size_t>(m)];
                ++count;
            }
        // A line without a line of level about it has no scale: it stays
        // as it is.
        const bool level = count > 0;
        const float scale = level ? static_cast<float>(count) * ref / sum : 1.0f;
        outln("   " + fmt::I(k, 4) + (rows ? "  " : "   ") + fmt::F(scale, 9, 5));
        if (!level) {
            ++left_alone;
            continue;
        }
        // Blank pixels stay blank.
        if (rows) {
            std::int32_t* row = &p.ix(1, k, nfr);
            for (int i = 0; i < along; ++i)
                if (!is_blank(row[i])) row[i] = nintf(static_cast<float>(row[i]) * scale);
        } else {
            for (int j = 1; j <= along; ++j) {
                std::int32_t& v = p.ix(k, j, nfr);
                if (!is_blank(v)) v = nintf(static_cast<float>(v) * scale);
            }
        }
    }
    // Lines without a line of level about them (saturated, or near 0) are
    // said to be as they were.
    if (left_alone > 0)
        outln(ff("  +++", left_alone, rows ? "rows" : "columns", "left as they were: no level to flatten by (saturated, or near 0) +++"));
    pic.nfl(6, nfr) = 1;
    pic.nfl(3, nfr) += 1;
    return true;
}

}  // namespace

bool selflat(int nfr, std::string_view boxtext, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (refuse_box_on(boxtext, nfr, p)) return true;
    // Offered: a block size well above the picture's objects (41 where
    // they are small), or none where no block the picture holds is.
    const Region pr = picture_of(nfr, p);
    const int offer = offered_block(widest_object(p, nfr), std::min(pr.i2, pr.j2) / 4);
    for (;;) {
        int b = offer > 0 ? offer : kNoBlock;
        for (;;) {
            out(offer > 0 ? "  Enter block size for determining bkgd for self flattening [dflt" + fmt::I(offer, 3) + "]: "
                          : std::string("  Enter block size for determining bkgd for self flattening: "));
            const int st = read1i(b);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        if (b == kNoBlock) {
            outln("  *** objects too large for any block the picture holds: a block size is needed, nothing done ***");
            return true;
        }
        if (selflat_blocks(nfr, b, boxtext, p)) return true;
    }
}

bool selflat_blocks(int nfr, int b, std::string_view boxtext, const Pics& p) {
    const Region pr = picture_of(nfr, p);
    const int ni = pr.i2, nj = pr.j2;
    if (b > std::min(ni, nj) / 4 || b < 3) {
        outln(ff(" ..Block size too large or too small, def=41 used"));
        b = 41;
    }
    const int d = b / 2;
    const int nbi = (d + ni) / d, nbj = (d + nj) / d;
    outln("  Dividing image into " + fmt::I(nbi, 3) + " X " + fmt::I(nbj, 3) + " blocks...");
    if (nbi > kMaxBlockGrid || nbj > kMaxBlockGrid) {
        outln(" ***** Dividing picture into too many blocks,");
        outln("       ARRAY OVERFLOW, try again *******");
        return false;
    }
    // The grid of block modes with a border of one node on every side:
    // node (w, u) at a[(u) * (nbi + 2) + w].
    const int gw = nbi + 2;
    std::vector<float> a(static_cast<std::size_t>(gw) * static_cast<std::size_t>(nbj + 2), 0.0f);
    auto A = [&](int w, int u) -> float& { return a[static_cast<std::size_t>(u) * static_cast<std::size_t>(gw) + static_cast<std::size_t>(w)]; };
    BlockModes modes(nfr, d, p);
    int blank_blocks = 0;
    for (int u = 1; u <= nbj; ++u)
        for (int w = 1; w <= nbi; ++w) {
            const int i1 = (w - 1) * d + 1, j1 = (u - 1) * d + 1;
            // A block that would begin beyond the picture (a side that is a
            // multiple of d) takes its inner neighbour's value.
            if (i1 > ni) {
                A(w, u) = A(w - 1, u);
                continue;
            }
            if (j1 > nj) {
                A(w, u) = A(w, u - 1);
                continue;
            }
            // A block without a valued pixel has no sky: it is marked as
            // one saturated throughout and filled like one below.
            if (modes.blank_block(w, u)) {
                A(w, u) = std::numeric_limits<float>::infinity();
                ++blank_blocks;
                continue;
            }
            A(w, u) = modes.mode(w, u);
        }
    // A block saturated throughout (the core of a very bright star) has no
    // sky: its mode is the saturated level, whose factor would darken its
    // neighbours through the smoothing.  It takes the mean mode of the
    // blocks that have one.
    const auto sat = static_cast<float>(sky_saturation_limit(nfr));
    double sky_sum = 0.0;
    int with_sky = 0, without = 0;
    for (int u = 1; u <= nbj; ++u)
        for (int w = 1; w <= nbi; ++w) {
            if (A(w, u) < sat) {
                sky_sum += A(w, u);
                ++with_sky;
            } else {
                ++without;
            }
        }
    if (blank_blocks > 0 && with_sky == 0) {
        outln(" *** a block's sky is not clearly above 0: no flat factors, the picture is left as it was ***");
        return true;
    }
    if (without > 0 && with_sky > 0) {
        const auto fill = static_cast<float>(sky_sum / with_sky);
        for (int u = 1; u <= nbj; ++u)
            for (int w = 1; w <= nbi; ++w)
                if (!(A(w, u) < sat)) A(w, u) = fill;
        if (without > blank_blocks)
            outln(ff("  +++", without - blank_blocks, "blocks saturated throughout take the mean sky of the others +++"));
        if (blank_blocks > 0)
            outln(ff("  +++", blank_blocks, "blocks without a valued pixel take the mean sky of the others +++"));
    }
    for (int u = 1; u <= nbj; ++u) {
        A(0, u) = A(1, u);
        A(nbi + 1, u) = A(nbi, u);
    }
    for (int w = 1; w <= nbi; ++w) {
        A(w, 0) = A(w, 1);
        A(w, nbj + 1) = A(w, nbj);
    }
    A(0, 0) = A(1, 1);
    A(0, nbj + 1) = A(1, nbj);
    A(nbi + 1, 0) = A(nbi, 1);
    A(nbi + 1, nbj + 1) = A(nbi, nbj);
    // The interior smoothed from the unsmoothed values of its neighbours.
    const std::vector<float> raw = a;
    auto R = [&](int w, int u) { return raw[static_cast<std::size_t>(u) * static_cast<std::size_t>(gw) + static_cast<std::size_t>(w)]; };
    float sum = 0.0f;
    for (int u = 1; u <= nbj; ++u)
        for (int w = 1; w <= nbi; ++w) {
            const float below = R(w - 1, u - 1) + R(w, u - 1) + R(w + 1, u - 1);
            const float above = R(w - 1, u + 1) + R(w, u + 1) + R(w + 1, u + 1);
            A(w, u) = (0.5f * (below + above + R(w - 1, u) + R(w + 1, u)) + R(w, u)) * 0.2f;
            sum += A(w, u);
        }
    const float mean = sum / static_cast<float>(nbi * nbj);
    // A sky near 0 or below gives factors that blow blocks up, wipe them
    // out or turn them over: nothing is changed.
    const float noise = neighbour_noise(p, nfr, 1, ni, 1, nj, true, sky_saturation_limit(nfr));
    if (!clear_level(mean, noise) || std::any_of(a.begin(), a.end(), [&](float v) { return !clear_level(v, noise); })) {
        outln(" *** a block's sky is not clearly above 0: no flat factors, the picture is left as it was ***");
        return true;
    }
    for (float& v : a) v = mean / v;

    int n = 0;
    const Region region = choose_region(boxtext, nfr, p, n);
    const float dd = static_cast<float>(d);
    // Along a row the grid place and fraction depend on the column alone;
    // the columns of one grid place form a run that shares its four nodes.
    // (Where both fractions are 0 the bilinear sum is the node itself.)
    const int width = region.width();
    std::vector<float> fxs(static_cast<std::size_t>(std::max(width, 0)));
    struct Run {
        int from, to, ix;  // columns from..to-1 (of the region) at grid place ix
    };
    std::vector<Run> runs;
    for (int k = 0; k < width; ++k) {
        const float xx = static_cast<float>(region.i1 + k - 1) / dd;
        const int ix = trunc_int(xx);
        fxs[static_cast<std::size_t>(k)] = xx - static_cast<float>(ix);
        if (runs.empty() || runs.back().ix != ix) runs.push_back(Run{k, k, ix});
        runs.back().to = k + 1;
    }
    real_rows(p, nfr, region, [&](int j, float* x) {
        const float y = static_cast<float>(j - 1) / dd;
        const int iy = trunc_int(y);
        const float fy = y - static_cast<float>(iy), gy = 1.0f - fy;
        const float* g0 = &A(0, iy);
        const float* g1 = &A(0, iy + 1);
        const std::int32_t* row = &p.ix(region.i1, j, nfr);
        const float* fxr = fxs.data();
        int blank = 0;
        for (const Run& run : runs) {
            const float a00 = g0[run.ix], a10 = g0[run.ix + 1], a01 = g1[run.ix], a11 = g1[run.ix + 1];
            for (int m = run.from; m < run.to; ++m) {
                const float fx = fxr[m];
                const float f = (1.0f - fx) * gy * a00 + fx * fy * a11 + fy * (1.0f - fx) * a01 + fx * gy * a10;
                x[m] = static_cast<float>(row[m]) * f;
                blank |= static_cast<int>(row[m] == kBlankPixel);
            }
        }
        // Blank pixels stay blank: as NaN, real_rows stores them blank.
        if (blank != 0)
            for (int m = 0; m < width; ++m) x[m] = row[m] == kBlankPixel ? pixel_real(row[m]) : x[m];
    });
    pic.nfl(6, nfr) = 1;
    pic.nfl(3, nfr) += 1;
    return true;
}

bool flatrow(int nfr, FlatRanges r, int mode, const Pics& p, int ijflat, int iprt) {
    return flatlines(nfr, r, mode, p, ijflat, iprt, true);
}

bool flatcol(int nfr, FlatRanges r, int mode, const Pics& p, int ijflat, int iprt) {
    return flatlines(nfr, r, mode, p, ijflat, iprt, false);
}

}  // namespace xov
