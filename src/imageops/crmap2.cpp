#include "imageops/crmap2.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "common/boxes.h"
#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "imageops/boxhist.h"
#include "imageops/frameops.h"
#include "imageops/frameshift.h"
#include "imageops/pairlevel.h"
#include "numeric/mmm.h"
#include "numeric/numlib.h"
#include "numeric/pstat.h"
#include "numeric/regionsky.h"
#include "numeric/satlevel_cmd.h"
#include "numeric/stripsky.h"

namespace xov {

namespace {

// Answers last given, offered as the defaults.
int last_map = 0, last_di = 0, last_dj = 0;

// The threshold both commands offer, in sigmas.
constexpr float kOfferedThreshold = 5.0f;


// What the opening of both commands settles.
struct Setup {
    int f1 = 0, f2 = 0, map = 0, di = 0, dj = 0;
    float l1 = 0.0f, s1 = 0.0f, l2 = 0.0f, s2 = 0.0f;  // background levels and sigmas
    float t = 0.0f;                                    // threshold in sigmas
    int c = 0;                                         // matching constant added to F1
    int k = 0;                                         // both frames raised by it for the ratios
    float r = 0.0f, s = 0.0f, b = 0.0f;                // expected ratio, its sigma, band half-width
    bool aligned = true;                               // the frames' stars lie on each other at the shift
};

// The statistics of both frames are taken on the same piece of the field:
// a window of F1's picture and, in F2, the same window at the shift (the
// window moved inside the part of F1 whose partners lie in F2 where it
// reaches beyond it), and the strip sky over that part of each picture.
// Levels taken at the same coordinates of offset frames would compare
// different skies (a star, a galaxy or a gradient in one window only).
struct PairedPlace {
    int f1, f2, di, dj;
    Region r1, ov;  // F1's picture and the part of it with partners
};

// The mode and sigma (printed) of window `want` of F1's picture in both
// frames.
void paired_window_levels(const PairedPlace& pp, const Region& want, const Pics& q, Setup& u) {
    // Without a pixel that has a partner nothing is compared: the window
    // of F1's picture in both, as the map is still made.
    const bool none = pp.ov.empty();
    const Region w1 = none ? want : paired_window(want, pp.r1, pp.ov), w2 = none ? want : shifted_region(w1, pp.di, pp.dj);
    int npix = 0;
    pstat_window(pp.f1, w1.i1, w1.j1, w1.i2, w1.j2, u.l1, u.s1, npix, 1, q);
    say_unknown_saturation(pp.f1);
    pstat_window(pp.f2, w2.i1, w2.j1, w2.i2, w2.j2, u.l2, u.s2, npix, 1, q);
    say_unknown_saturation(pp.f2);
}

// The one-third window: columns nii / 3 - 100 .. + 100 and rows njj / 3 -
// 100 .. + 100 of F1's picture.
void third_window(const PairedPlace& pp, const Pics& q, Setup& u) {
    const int ic = pp.r1.i2 / 3, jc = pp.r1.j2 / 3;
    paired_window_levels(pp, Region{ic - 100, ic + 100, jc - 100, jc + 100}, q, u);
}

// The strip sky of both frames over the part of F1 with partners and its
// partner in F2 (the whole pictures when no pixel has one).
void paired_strips(const PairedPlace& pp, const Pics& q, Setup& u) {
    if (pp.ov.empty()) {
        const Region r2 = picture_of(pp.f2, q);
        stripsky(pp.f1, 1, 1, pp.r1.i2, pp.r1.j2, 7, u.l1, u.s1, 1, q);
        say_unknown_saturation(pp.f1);
        stripsky(pp.f2, 1, 1, r2.i2, r2.j2, 7, u.l2, u.s2, 1, q);
        say_unknown_saturation(pp.f2);
        return;
    }
    const Region o2 = shifted_region(pp.ov, pp.di, pp.dj);
    stripsky(pp.f1, pp.ov.i1, pp.ov.j1, pp.ov.i2, pp.ov.j2, 7, u.l1, u.s1, 1, q);
    say_unknown_saturation(pp.f1);
    stripsky(pp.f2, o2.i1, o2.j1, o2.i2, o2.j2, 7, u.l2, u.s2, 1, q);
    say_unknown_saturation(pp.f2);
}

// Steps 1 to 8 of both commands: frames, map, shift, background,
// threshold and the printed ratio and background limits.  False when the
// command ends there.  crm2 selects the wording, the method letters and
// the halved band.
bool opening(int f1, int f2, bool crm2, const Pics& p, Setup& u) {
    if (querynfr(f1, p.kf, 1) != kQnfrDone) return false;
    if (!frame_loaded(f1)) return false;
    if (querynfr(f2, p.kf, 2) != kQnfrDone) return false;
    outln("  Creating cosmic ray map for frame " + fmt::I(f1, 2) + " based on" + " comparison with frame " + fmt::I(f2, 2) +
          ".");
    // The map is cleared first: before any answer the frame offered is one
    // that holds no picture; when every frame holds one, none is offered
    // and a blank answer ends the command.
    const int offer = last_map >= 1 ? last_map : free_frame(p.kf, f1, f2);
    int map = offer;
    for (;;) {
        out(offer > 0 ? "  Enter frame # for storing map [df:" + fmt::I(offer, 3) + "]: "
                      : std::string("  Enter frame # for storing map (no empty frame): "));
        const int st = read1i(map);
        if (st == kReadEof) return false;
        if (st == kReadDone) break;
    }
    if (map == 0) {
        outln("  *** a frame for the map is needed, nothing done ***");
        return false;
    }
    if (querynfr(map, p.kf, 4) != kQnfrDone) return false;
    last_map = map;
    // Clearing a map that is one of the pictures would wipe it.
    if (map == f1 || map == f2) {
        refuse_map_on_picture();
        return false;
    }
    const Region r1 = picture_of(f1, p);
    // The shift offered is the one the frames' stars share (a shift that
    // misses them maps every star as a hit); with none found, the shift
    // answered last.
    int di = last_di, dj = last_dj;
    frame_shift(f1, f2, p, di, dj);
    outln("  Enter INTEGER shift (in I,J) of frame" + fmt::I(f2, 2) + " from frame" + fmt::I(f1, 2));
    for (;;) {
        out("   i.e., SHIFT = fr " + fmt::I(f2, 2) + " - fr " + fmt::I(f1, 2) + " [" + fmt::I(di, 4) + fmt::I(dj, 4) + "]: ");
        const int st = read2i(di, dj);
        if (st == kReadEof) return false;
        if (st == kReadDone && di < r1.i2 && dj < r1.j2) break;
    }
    last_di = di;
    last_dj = dj;
    // A pair dithered by a fraction of a pixel has its star cores differ
    // pixel by pixel as much as a hit does: those are not mapped.
    u.aligned = whole_pixel_pair(f1, f2, p, di, dj);

    // The pictures are checked already: pstat and the strip sky must not
    // confirm the scratch frame again.
    const Pics q = checked_frame_pics(checked_frame_pics(p, f1), f2);
    const PairedPlace pp{f1, f2, di, dj, r1, overlap_of(r1, picture_of(f2, p), di, dj)};
    bool match = true;
    if (!crm2) {
        out("  Method for sky and sig (b/box,s=dflt/strip,n=none): ");
        std::string m;
        if (read_raw(m, 1) != ReadStatus::ok) return false;
        if (m[0] == 'b') {
            third_window(pp, q, u);
        } else {
            // "n" computes the levels as the default does, without matching.
            match = m[0] != 'n';
            paired_strips(pp, q, u);
        }
    } else {
        outln("  Method for sky and sig: (cn,sn,bn=no auto bk cor)");
        out(" (c=central box,s=dflt/row strip,b=box 1): ");
        std::string m;
        if (read_raw(m, 2) != ReadStatus::ok) return false;
        m.resize(2, ' ');
        match = m[1] != 'n';
        bool third = m[0] == 'c';
        if (m[0] == 'b') {
            if (box.nbox == 1) {
                // Box 1 as set on F1's picture.
                paired_window_levels(pp, Region{box.ibox(1, 1), box.ibox(2, 1), box.ibox(3, 1), box.ibox(4, 1)}, q, u);
            } else {
                outln(" *** warning, box 1 not defined, using center");
                third = true;
            }
        } else if (!third) {
            paired_strips(pp, q, u);
        }
        if (third) third_window(pp, q, u);
    }
    // Both offer a threshold that flags the hits and not the sky's noise:
    // at 1.5 sigma of crm2's local boxes a tenth of an ordinary sky is
    // flagged, at 1 sigma of cr2o's global bounds a seventh.
    u.t = kOfferedThreshold;
    for (;;) {
        out("  Enter threshold in units of sigma [" + fmt::F(u.t, 5, 2) + "]: ");
        const int st = read1r(u.t);
        if (st == kReadEof) return false;
        if (st == kReadDone) break;
    }
    u.c = match ? nint(u.l2 - u.l1) : 0;
    outln("   Frame " + frame_text(f1, 1) + " is matched to frame " + frame_text(f2, 1) + " by adding " +
          fmt::F(static_cast<float>(u.c), 6, 1));
    u.l1 += static_cast<float>(u.c);
    outln(" new mode for frame " + ff(f1, u.l1) + " (image not changed)");
    // Skies near 0 or below are compared raised to a level where their
    // ratio reads their noise; from here on the levels are the raised ones.
    u.k = pair_shift(u.l1, u.s1, u.l2, u.s2);
    u.l1 += static_cast<float>(u.k);
    u.l2 += static_cast<float>(u.k);
    // The ratios divide by both levels.
    if (u.l1 == 0.0f || u.l2 == 0.0f) {
        outln(" *** background level 0: the frames cannot be compared, nothing done ***");
        return false;
    }
    u.r = u.l1 / u.l2;
    const float q1 = u.s1 / u.l1, q2 = u.s2 / u.l2;
    u.s = std::sqrt(q1 * q1 + q2 * q2);
    const float half = crm2 ? 0.5f : 1.0f;
    u.b = half * u.t * u.s;
    outln(" upper and lower acceptable ratios " + ff(u.r + u.b, u.r - u.b));
    // The bounds in the frames' own values.
    auto own = [&](float level) { return static_cast<long long>(trunc_int(level)) - u.k; };
    outln(" upper and lower background for 1 " + ff(own(u.l1 + half * u.t * u.s1), own(u.l1 - half * u.t * u.s1)));
    outln(" upper and lower background for 2 " + ff(own(u.l2 + half * u.t * u.s2), own(u.l2 - half * u.t * u.s2)));
    u.f1 = f1;
    u.f2 = f2;
    u.map = map;
    u.di = di;
    u.dj = dj;
    return true;
}

// The map takes F1's size and a comment of its own, and F1's extent is
// cleared.
void prepare_map(const Setup& u, const Pics& p) {
    frame_made(u.map);
    pic.nii(u.map) = pic.nii(u.f1);
    pic.njj(u.map) = pic.njj(u.f1);
    pic.nfl(6, u.map) = 1;
    picc.ncomc(u.map) = padto("Cosmic rays from " + padto(picc.ncomc(u.f1), 18), kComcLen);
    const Region r1 = picture_of(u.f1, p);
    for (int j = 1; j <= r1.j2; ++j) std::fill_n(&p.ix(1, j, u.map), r1.i2, 0);
}

// The pixels compared: F1's (i, j) whose partner (i + di, j + dj) lies in
// F1's extent and in F2's picture.  fn(i, j, p1, p2, q) gets p1 with the
// matching constant, both raised by the pair's constant, p2 at least 1,
// and their ratio.
template <class Fn>
void visit(const Setup& u, const Pics& p, Fn&& fn) {
    const Region r1 = picture_of(u.f1, p), r2 = picture_of(u.f2, p);
    const int ja = std::max(1, 1 - u.dj), jb = std::min({r1.j2, r1.j2 - u.dj, r2.j2 - u.dj});
    const int ia = std::max(1, 1 - u.di), ib = std::min({r1.i2, r1.i2 - u.di, r2.i2 - u.di});
    for (int j = ja; j <= jb; ++j) {
        const std::int32_t* a = &p.ix(1, j, u.f1);
        const std::int32_t* b = &p.ix(1 + u.di, j + u.dj, u.f2);
        for (int i = ia; i <= ib; ++i) {
            // A blank pixel is no data: neither flagged nor compared.
            if (is_blank(a[i - 1]) || is_blank(b[i - 1])) continue;
            const std::int32_t p1 = pair_raised(a[i - 1], static_cast<long long>(u.c) + u.k);
            const std::int32_t p2 = std::max(pair_raised(b[i - 1], u.k), 1);
            fn(i, j, p1, p2, static_cast<float>(p1) / static_cast<float>(p2));
        }
    }
}

constexpr float kNoDeviation = std::numeric_limits<float>::quiet_NaN();

// On a pair not aligned to whole pixels: whether F2 holds a star within a
// pixel of the partner (i + di, j + dj) of F1's pixel, a value (raised as
// its pixels are) above `upper`: F1's pixel is then a star seen in both
// frames, no hit.
bool star_in_second(const Setup& u, const Pics& p, int i, int j, long long upper) {
    const std::int32_t m = near_max(p, u.f2, picture_of(u.f2, p), i + u.di, j + u.dj);
    return m != INT32_MIN && pair_raised(m, u.k) > upper;
}

// The line of the pixels left alone as stars in both frames, for a pair
// not aligned to whole pixels.
void both_line(const Setup& u, long long n) {
    if (!u.aligned) outln(fmt::I(n, 8) + " pixels left alone as stars in both frames;");
}

// The map value of a flagged pixel: its deviation in ratio sigmas, at
// least 1; 1 also where the deviation cannot be measured (a zero sigma).
std::int32_t flag_value(float dev) { return std::isfinite(dev) ? std::max(1, nint(dev)) : 1; }

// mode and sigma of mmm over a box's values without its centre.
struct Local {
    float mode = 0.0f, sigma = 0.0f;
    bool ok = false;
};

Local local_sky(std::vector<float>& work, int n, const MmmSorted* sums) {
    Local l;
    if (n <= 0) return l;
    int nz3 = 0, niter = 0;
    float mean = 0.0f, med = 0.0f, skew = 0.0f, rej = 0.0f, one = 0.0f;
    mmm(work, n, nz3, mean, med, l.mode, l.sigma, skew, rej, niter, 1.0f, one, sums);
    l.ok = true;
    return l;
}

// The smallest and largest valued pixel of frame f's picture; blanks
// tells whether it holds blank pixels.
void value_range(int f, const Pics& p, std::int32_t& lo, std::int32_t& hi, bool& blanks) {
    const Region r = picture_of(f, p);
    lo = INT32_MAX;
    hi = INT32_MIN;
    long long n = 0;
    for (int j = 1; j <= r.j2; ++j) {
        const std::int32_t* row = &p.ix(1, j, f);
        for (int i = 0; i < r.i2; ++i) {
            const bool b = is_blank(row[i]);
            n += b;
            lo = std::min(lo, b ? INT32_MAX : row[i]);
            hi = std::max(hi, row[i]);
        }
    }
    blanks = n > 0;
}

// The local statistics of one frame's boxes.  Where the picture's values
// are small enough for exact sums, the box comes sorted, with its sums,
// from the counts of a box sliding along the row (or, for a box spanning
// a wide range of values, gathered and sorted as integers), and mmm is
// spared its own sort; else mmm gets the values as they come.  All give
// the same result.
class LocalBoxes {
public:
    LocalBoxes(const Pics& p, int f, int hi, int hj) : p_(p), f_(f), hi_(hi), hj_(hj), r_(picture_of(f, p)) {
        std::int32_t lo = 0, top = 0;
        bool blanks = false;
        value_range(f, p, lo, top, blanks);
        // Boxes whose sums of squares stay below 2^53 have sums that
        // doubles hold exactly, whatever the order of the additions.
        const double big = std::max(std::fabs(static_cast<double>(lo)), std::fabs(static_cast<double>(top)));
        const double area = static_cast<double>(2 * hi + 1) * static_cast<double>(2 * hj + 1);
        // A picture with blank pixels has its boxes gathered, the blank
        // pixels left out (the sliding counts hold every pixel).
        exact_ = !blanks && big * big * area < 9.0e15;
        if (exact_) counted_.emplace_back(p, f, hi, hj, lo, top);
    }

    Local at(int i, int j) {
        MmmSorted sums;
        if (exact_) {
            long long s = 0, ss = 0;
            const int n = counted_.front().sorted_without_centre(i, j, work_, s, ss);
            if (n >= 0) {
                sums.s = static_cast<double>(s);
                sums.ss = static_cast<double>(ss);
                return local_sky(work_, n, &sums);
            }
        }
        const int ia = std::max(i - hi_, 1), ib = std::min(i + hi_, r_.i2);
        const int ja = std::max(j - hj_, 1), jb = std::min(j + hj_, r_.j2);
        values_.clear();
        long long s = 0, ss = 0;
        for (int jj = ja; jj <= jb; ++jj) {
            const std::int32_t* row = &p_.ix(1, jj, f_);
            for (int ii = ia; ii <= ib; ++ii) {
                if (ii == i && jj == j) continue;
                const std::int32_t v = row[ii - 1];
                if (is_blank(v)) continue;
                values_.push_back(v);
                s += v;
                ss += static_cast<long long>(v) * v;
            }
        }
        const int n = static_cast<int>(values_.size());
        if (work_.size() < values_.size()) work_.resize(values_.size());
        if (!exact_) {
            std::copy(values_.begin(), values_.end(), work_.begin());
            return local_sky(work_, n, nullptr);
        }
        sort_pixels(values_);
        std::copy(values_.begin(), values_.end(), work_.begin());
        sums.s = static_cast<double>(s);
        sums.ss = static_cast<double>(ss);
        return local_sky(work_, n, &sums);
    }

private:
    Pics p_;
    int f_, hi_, hj_;
    Region r_;
    bool exact_ = false;
    std::vector<BoxHistogram> counted_;  // the sliding counts, when exact
    std::vector<std::int32_t> values_;
    std::vector<float> work_;
};

}  // namespace

bool clcosa(int f1, int f2, int /*mode*/, const Pics& p) {
    Setup u;
    if (!opening(f1, f2, false, p, u)) return true;
    prepare_map(u, p);
    const int hi1 = trunc_int(u.l1 + u.t * u.s1), lo1 = trunc_int(u.l1 - u.t * u.s1);
    const int hi2 = trunc_int(u.l2 + u.t * u.s2), lo2 = trunc_int(u.l2 - u.t * u.s2);
    long long flagged = 0, f2cr = 0, both = 0;
    visit(u, p, [&](int i, int j, std::int32_t p1, std::int32_t p2, float q) {
        if (u.r - u.b < q && q < u.r + u.b) return;
        const bool out1 = !(p1 > lo1 && p1 < hi1), out2 = !(p2 > lo2 && p2 < hi2);
        bool flag = false;
        if (out1 && !out2) {
            flag = true;
        } else if (out2 && !out1) {
            ++f2cr;
        } else if (out1 && out2) {
            if ((p1 <= lo1 && p2 <= lo2) || p1 > p2)
                flag = true;
            else
                ++f2cr;
        }
        if (flag && !u.aligned && p1 >= hi1 && star_in_second(u, p, i, j, hi2)) {
            flag = false;
            ++both;
        }
        if (!flag) return;
        p.ix(i, j, u.map) = flag_value(u.s > 0.0f ? std::fabs(q - u.r) / u.s : kNoDeviation);
        ++flagged;
    });
    outln(" " + fmt::I(flagged, 8) + " pixels from frame" + fmt::I(u.f1, 2) + " >" + fmt::F(u.t, 4, 2) + " sigma above");
    both_line(u, both);
    return true;
}

bool clcosb(int f1, int f2, int boxi, int boxj, int /*mode*/, const Pics& p) {
    Setup u;
    if (!opening(f1, f2, true, p, u)) return true;
    prepare_map(u, p);
    const int hi = std::max(boxi / 2, 0), hj = std::max(boxj / 2, 0);
    LocalBoxes box1(p, u.f1, hi, hj), box2(p, u.f2, hi, hj);
    long long flagged = 0, global = 0, local = 0, bk = 0, n4rej = 0, f2cr = 0, both = 0;
    const float t = u.t;
    visit(u, p, [&](int i, int j, std::int32_t p1, std::int32_t p2, float q) {
        if (u.r - u.b < q && q < u.r + u.b) {
            ++global;
            return;
        }
        const Local a = box1.at(i, j), b = box2.at(i + u.di, j + u.dj);
        // F1's local level is matched as its pixel is, and both are raised
        // as their pixels are: both sides of every comparison carry the
        // constants, so skies of different levels are judged as equal ones.
        const float m1 = a.mode + static_cast<float>(u.c) + static_cast<float>(u.k), z1 = a.sigma, m2 = b.mode + static_cast<float>(u.k), z2 = b.sigma;
        // Levels of 0 cannot be divided by, and on a sky well above 0 a box
        // of F1 whose own level is 0 is a dead patch: such a pixel is not
        // judged.
        if (!a.ok || !b.ok || (u.k == 0 && a.mode == 0.0f) || m1 == 0.0f || m2 == 0.0f) {
            ++local;
            return;
        }
        if ((m1 - t * z1) / m2 < q && q < (m1 + t * z1) / m2) {
            ++local;
            return;
        }
        const int hi1 = trunc_int(m1 + t * z1), lo1 = trunc_int(m1 - t * z1);
        const int hi2 = trunc_int(m2 + t * z2), lo2 = trunc_int(m2 - t * z2);
        const bool out1 = !(p1 > lo1 && p1 < hi1), out2 = !(p2 > lo2 && p2 < hi2);
        bool flag = false;
        if (out1 && !out2) {
            flag = true;
        } else if (out2 && !out1) {
            ++f2cr;
        } else if (!out1 && !out2) {
            ++bk;
        } else if (p1 <= lo1 && p2 <= lo2) {
            ++n4rej;
        } else if (p1 > p2) {
            flag = true;
        } else {
            ++f2cr;
        }
        if (flag && !u.aligned && p1 >= hi1 && star_in_second(u, p, i, j, hi2)) {
            flag = false;
            ++both;
        }
        if (!flag) return;
        const float zr = z1 / m1;
        p.ix(i, j, u.map) = flag_value(zr != 0.0f ? std::fabs(q - m1 / m2) / zr : kNoDeviation);
        ++flagged;
    });
    outln(" " + fmt::I(flagged, 8) + " pixels from frame" + fmt::I(u.f1, 2) + " >" + fmt::F(u.t, 5, 2) + " sigma above");
    outln(fmt::I(global, 8) + " pixels within global ratio; " + fmt::I(local, 8) + " local;");
    outln(fmt::I(bk, 8) + " within bk range;" + fmt::I(n4rej, 8) + " n4rej:" + fmt::I(f2cr, 8) + " f2 cr;");
    both_line(u, both);
    outln("   total pixels examined: " + ff(flagged + global + local + bk + n4rej + f2cr + both));
    return true;
}

}  // namespace xov
