// Two-frame cosmic-ray maps.  "cr2o" and "crm2" on two noisy exposures of
// a star field with a shift, hits in one exposure only, a dead pixel, a
// pixel low in both frames, a hit over a negative comparison pixel and
// hits whose partners lie outside the second picture: the flagged pixels,
// the whole map against a reference worked in the test, the printed
// dialogue and report, the map's records.  "crm2"'s local statistics
// against mmm run in the test on every box gathered pixel by pixel, for
// pictures whose boxes come counted, wide-range boxes, pictures with huge
// values, boxes of more than 1601 pixels, boxes of even size, local modes
// of 0 and local sigmas of 0.  Identical exposures, the background methods
// with the box warning, the refusals (map on a picture, background level
// 0), shifts asked again or pointing away, the defaults offered, end of
// input at every question, and the command words with their arguments.
// "crm2" on exposures whose skies differ by 100 ADU, at threshold 5 and at
// the offered defaults: the hits flagged and not the sky.  Both maps on
// the same pair of exposures at skies of 1000, 0 and -2000: the hits
// flagged, no star pixel, the same map at 0 and -2000.  "cr2o" at its
// offered threshold and "rppi" with its map: the hits mended, the stars
// and the sky left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/boxes.h"
#include "common/frames.h"
#include "common/rounding.h"
#include "common/store.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "imageops/crmap2.h"
#include "imageops/frameops.h"
#include "imageops/repix.h"
#include "interp/cmdtable.h"
#include "interp/command.h"
#include "interp/mainstate.h"
#include "numeric/mmm.h"
#include "numeric/pstat.h"
#include "numeric/stripsky.h"
#include "support/hitpair.h"
#include "support/noise.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

using Pixel = std::pair<int, int>;  // (I, J) of frame 1
using PixelSet = std::set<Pixel>;

// `got` is `pattern`, where each "<any>" in the pattern stands for any text.
bool like(const std::string& got, const std::string& pattern) {
    const std::string any = "<any>";
    std::vector<std::string> chunks;
    for (std::size_t from = 0;;) {
        const std::size_t k = pattern.find(any, from);
        chunks.push_back(pattern.substr(from, k == std::string::npos ? std::string::npos : k - from));
        if (k == std::string::npos) break;
        from = k + any.size();
    }
    if (chunks.size() == 1) return got == pattern;
    if (got.compare(0, chunks.front().size(), chunks.front()) != 0) return false;
    std::size_t at = chunks.front().size();
    for (std::size_t c = 1; c + 1 < chunks.size(); ++c) {
        const std::size_t f = got.find(chunks[c], at);
        if (f == std::string::npos) return false;
        at = f + chunks[c].size();
    }
    const std::string& last = chunks.back();
    return got.size() >= at + last.size() && got.compare(got.size() - last.size(), last.size(), last) == 0;
}

::testing::AssertionResult text_like(const std::string& got, const std::string& pattern) {
    if (like(got, pattern)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "output:\n" << got << "\nis not like:\n" << pattern;
}

using xovtest::Noise;

// A sky of 1000 with Gaussian stars.
struct Star {
    double x, y, peak, sigma;
};
double field(double x, double y, const std::vector<Star>& stars) {
    double v = 1000.0;
    for (const Star& s : stars) {
        const double r2 = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
        v += s.peak * std::exp(-r2 / (2.0 * s.sigma * s.sigma));
    }
    return v;
}
const std::vector<Star> kStars = {{30, 45, 4000, 1.5}, {55, 20, 2500, 2.0}};

// How the background levels are measured.
enum class Sky { window, strip, box1 };

// Background levels and sigmas of frames f1 and f2 measured as the
// commands measure them, and what the measuring prints.
struct Levels {
    float l1 = 0, s1 = 0, l2 = 0, s2 = 0;
    std::string printed;
};

// Both frames are measured on the same piece of the field: frame 1 on
// its window (cut to the picture and moved into the pixels whose partners
// lie in frame 2, paired_window) or on those pixels (the strips), frame 2
// on the same pixels at the shift (di, dj).
Levels levels(const Pics& p, int f1, int f2, Sky how, int di = 0, int dj = 0) {
    Levels v;
    ConsoleCapture cap("");
    const int ni = std::min(pic.nii(f1), p.nu), nj = std::min(pic.njj(f1), p.nv);
    const Region r1{1, ni, 1, nj};
    const Region ov = overlap_of(r1, Region{1, std::min(pic.nii(f2), p.nu), 1, std::min(pic.njj(f2), p.nv)}, di, dj);
    Region w = ov;
    if (how == Sky::window) w = paired_window(Region{ni / 3 - 100, ni / 3 + 100, nj / 3 - 100, nj / 3 + 100}, r1, ov);
    if (how == Sky::box1) w = paired_window(Region{box.ibox(1, 1), box.ibox(2, 1), box.ibox(3, 1), box.ibox(4, 1)}, r1, ov);
    auto one = [&](int f, const Region& r, float& level, float& sigma) {
        int npix = 0;
        if (how == Sky::strip)  // seven strips
            stripsky(f, r.i1, r.j1, r.i2, r.j2, 7, level, sigma, 1, p);
        else
            pstat(f, r.i1, r.j1, r.i2, r.j2, level, sigma, npix, 1, p);
    };
    one(f1, w, v.l1, v.s1);
    one(f2, shifted_region(w, di, dj), v.l2, v.s2);
    v.printed = cap.output();
    return v;
}

// The global quantities the commands derive from the levels, worked in
// single precision as the commands work them.
struct Judge {
    bool crm2 = false;
    int c = 0;                      // the matching constant
    float l1 = 0, s1 = 0, l2 = 0, s2 = 0, t = 0;
    float r = 0, s = 0, b = 0;      // expected ratio, its sigma, band half-width
    int hi1 = 0, lo1 = 0, hi2 = 0, lo2 = 0;  // background bounds
};

Judge judge(const Levels& v, float t, bool match, bool crm2) {
    Judge u;
    u.crm2 = crm2;
    u.l1 = v.l1;
    u.s1 = v.s1;
    u.l2 = v.l2;
    u.s2 = v.s2;
    u.t = t;
    u.c = match ? nint(u.l2 - u.l1) : 0;
    u.l1 += static_cast<float>(u.c);
    u.r = u.l1 / u.l2;
    const float q1 = u.s1 / u.l1, q2 = u.s2 / u.l2;
    u.s = std::sqrt(q1 * q1 + q2 * q2);
    const float half = crm2 ? 0.5f : 1.0f;
    u.b = half * u.t * u.s;
    u.hi1 = trunc_int(u.l1 + half * u.t * u.s1);
    u.lo1 = trunc_int(u.l1 - half * u.t * u.s1);
    u.hi2 = trunc_int(u.l2 + half * u.t * u.s2);
    u.lo2 = trunc_int(u.l2 - half * u.t * u.s2);
    return u;
}

// What the commands print from the threshold question to the background
// bounds (frames 1 and 2), the question's default shown as given.
std::string judged_text(const Judge& u, float shown_default) {
    return "  Enter threshold in units of sigma [" + fmt::F(shown_default, 5, 2) + "]: " + "   Frame 1 is matched to frame 2 by adding " +
           fmt::F(static_cast<float>(u.c), 6, 1) + "\n" + " new mode for frame " + ff(1, u.l1) + " (image not changed)\n" +
           " upper and lower acceptable ratios " + ff(u.r + u.b, u.r - u.b) + "\n" + " upper and lower background for 1 " +
           ff(u.hi1, u.lo1) + "\n" + " upper and lower background for 2 " + ff(u.hi2, u.lo2) + "\n";
}

struct Tally {
    long long flagged = 0, global = 0, local = 0, bk = 0, n4rej = 0, f2cr = 0;
};

std::string cr2o_report(long long flagged, const std::string& t42, int f1 = 1) {
    return " " + fmt::I(flagged, 8) + " pixels from frame" + fmt::I(f1, 2) + " >" + t42 + " sigma above\n";
}

std::string crm2_report(const Tally& n, const std::string& t52, int f1 = 1) {
    return " " + fmt::I(n.flagged, 8) + " pixels from frame" + fmt::I(f1, 2) + " >" + t52 + " sigma above\n" + fmt::I(n.global, 8) +
           " pixels within global ratio; " + fmt::I(n.local, 8) + " local;\n" + fmt::I(n.bk, 8) + " within bk range;" +
           fmt::I(n.n4rej, 8) + " n4rej:" + fmt::I(n.f2cr, 8) + " f2 cr;\n" + "   total pixels examined:  " +
           std::to_string(n.flagged + n.global + n.local + n.bk + n.n4rej + n.f2cr) + "\n";
}

// The map value of a flagged pixel: the deviation rounded, at least 1; 1
// where the deviation cannot be measured.
int map_value(float dev) { return std::isfinite(dev) ? std::max(1, nint(dev)) : 1; }

// Robust sky of the box of frame f around (i, j), clipped to the picture,
// without its centre: the pixels gathered one by one and handed to mmm
// unsorted.
struct BoxSky {
    float mode = 0, sigma = 0;
    bool ok = false;
    bool wide = false;  // the values span more than four times the count and 64
};

BoxSky box_sky(const Pics& p, int f, int i, int j, int hi, int hj) {
    BoxSky b;
    const int ni = std::min(pic.nii(f), p.nu), nj = std::min(pic.njj(f), p.nv);
    std::vector<float> v;
    long long mn = std::numeric_limits<long long>::max(), mx = std::numeric_limits<long long>::min();
    for (int jj = std::max(j - hj, 1); jj <= std::min(j + hj, nj); ++jj)
        for (int ii = std::max(i - hi, 1); ii <= std::min(i + hi, ni); ++ii) {
            if (ii == i && jj == j) continue;
            const std::int32_t x = p.ix(ii, jj, f);
            v.push_back(static_cast<float>(x));
            mn = std::min<long long>(mn, x);
            mx = std::max<long long>(mx, x);
        }
    if (v.empty()) return b;
    const int n = static_cast<int>(v.size());
    int nz3 = 0, niter = 0;
    float mean = 0, med = 0, skew = 0, rej = 0, one = 0;
    mmm(v, n, nz3, mean, med, b.mode, b.sigma, skew, rej, niter, 1.0f, one);
    b.ok = true;
    b.wide = mx - mn > 4LL * n + 64;
    return b;
}

// The reference result of either command: the map over frame 1's picture
// (row by row), the counts and the boxes met.
struct Reference {
    int ni = 0, nj = 0;
    std::vector<int> map;
    Tally n;
    int wide_boxes = 0, narrow_boxes = 0;
    int& at(int i, int j) { return map[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)]; }
    PixelSet flagged() const {
        PixelSet s;
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i)
                if (map[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1)] != 0)
                    s.insert({i, j});
        return s;
    }
};

// The pair of pixels compared for every pixel of frame 1 whose partner,
// shifted by (di, dj), lies within frame 1's extent and frame 2's picture:
// fn(i, j, p1, p2, q) with the matching constant added to p1, p2 at least
// 1 and q their ratio.
void compared(const Pics& p, int di, int dj, int c, const std::function<void(int, int, std::int32_t, std::int32_t, float)>& fn) {
    const int ni1 = std::min(pic.nii(1), p.nu), nj1 = std::min(pic.njj(1), p.nv);
    const int ni2 = std::min(pic.nii(2), p.nu), nj2 = std::min(pic.njj(2), p.nv);
    for (int j = 1; j <= nj1; ++j) {
        const int jj = j + dj;
        if (jj < 1 || jj > nj1 || jj > nj2) continue;
        for (int i = 1; i <= ni1; ++i) {
            const int ii = i + di;
            if (ii < 1 || ii > ni1 || ii > ni2) continue;
            const std::int32_t p1 = p.ix(i, j, 1) + c, p2 = std::max(p.ix(ii, jj, 2), 1);
            fn(i, j, p1, p2, static_cast<float>(p1) / static_cast<float>(p2));
        }
    }
}

Reference start(const Pics& p) {
    Reference ref;
    ref.ni = std::min(pic.nii(1), p.nu);
    ref.nj = std::min(pic.njj(1), p.nv);
    ref.map.assign(static_cast<std::size_t>(ref.ni) * static_cast<std::size_t>(ref.nj), 0);
    return ref;
}

// "cr2o": the global band, then the global background bounds.
Reference cr2o_reference(const Pics& p, const Judge& u, int di, int dj) {
    Reference ref = start(p);
    compared(p, di, dj, u.c, [&](int i, int j, std::int32_t p1, std::int32_t p2, float q) {
        if (u.r - u.b < q && q < u.r + u.b) return;
        const bool out1 = !(p1 > u.lo1 && p1 < u.hi1), out2 = !(p2 > u.lo2 && p2 < u.hi2);
        const bool flag = (out1 && !out2) || (out1 && out2 && ((p1 <= u.lo1 && p2 <= u.lo2) || p1 > p2));
        if (!flag) {
            if (out1 || out2) ++ref.n.f2cr;
            return;
        }
        ref.at(i, j) = map_value(u.s > 0.0f ? std::fabs(q - u.r) / u.s : std::numeric_limits<float>::quiet_NaN());
        ++ref.n.flagged;
    });
    return ref;
}

// "crm2": the global band, then the local band and bounds from mmm on the
// boxes of both frames.
Reference crm2_reference(const Pics& p, const Judge& u, int di, int dj, int boxi, int boxj) {
    Reference ref = start(p);
    const int hi = boxi / 2, hj = boxj / 2;
    const float t = u.t;
    compared(p, di, dj, u.c, [&](int i, int j, std::int32_t p1, std::int32_t p2, float q) {
        if (u.r - u.b < q && q < u.r + u.b) {
            ++ref.n.global;
            return;
        }
        const BoxSky a = box_sky(p, 1, i, j, hi, hj), b = box_sky(p, 2, i + di, j + dj, hi, hj);
        for (const BoxSky* x : {&a, &b})
            if (x->ok) ++(x->wide ? ref.wide_boxes : ref.narrow_boxes);
        // Frame 1's local level carries the matching constant, as its pixel does.
        const float m1 = a.mode + static_cast<float>(u.c), z1 = a.sigma, m2 = b.mode, z2 = b.sigma;
        if (!a.ok || !b.ok || a.mode == 0.0f || m1 == 0.0f || m2 == 0.0f) {
            ++ref.n.local;
            return;
        }
        if ((m1 - t * z1) / m2 < q && q < (m1 + t * z1) / m2) {
            ++ref.n.local;
            return;
        }
        const int hi1 = trunc_int(m1 + t * z1), lo1 = trunc_int(m1 - t * z1);
        const int hi2 = trunc_int(m2 + t * z2), lo2 = trunc_int(m2 - t * z2);
        const bool out1 = !(p1 > lo1 && p1 < hi1), out2 = !(p2 > lo2 && p2 < hi2);
        bool flag = false;
        if (out1 && !out2)
            flag = true;
        else if (out2 && !out1)
            ++ref.n.f2cr;
        else if (!out1 && !out2)
            ++ref.n.bk;
        else if (p1 <= lo1 && p2 <= lo2)
            ++ref.n.n4rej;
        else if (p1 > p2)
            flag = true;
        else
            ++ref.n.f2cr;
        if (!flag) return;
        const float zr = z1 / m1;
        ref.at(i, j) = map_value(zr != 0.0f ? std::fabs(q - m1 / m2) / zr : std::numeric_limits<float>::quiet_NaN());
        ++ref.n.flagged;
    });
    return ref;
}

// Frames of 70 x 66 words holding 64 x 60 pictures (frame 5 the scratch
// frame); every word beyond the pictures holds kOutside, a bright value
// that a read beyond a picture would take for a hit.  The records are put
// back around every test.
class Maps : public ::testing::Test {
protected:
    static constexpr int kNu = 70, kNv = 66, kKf = 5, kNi = 64, kNj = 60;
    static constexpr std::int32_t kOutside = 30000;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};

    void SetUp() override {
        reset();
        words.assign(static_cast<std::size_t>(kNu) * kNv * kKf, kOutside);
        p = Pics{words.data(), kNu, kNv, kKf};
        for (int f = 1; f <= kKf; ++f) size(f, kNi, kNj);
    }
    void TearDown() override { reset(); }
    static void reset() {
        pic = pic_t{};
        picc = picc_t{};
        xovarm = xovarm_t{};
        box = box_t{};
    }
    static void size(int f, int ni, int nj) {
        pic.nii(f) = ni;
        pic.njj(f) = nj;
    }
    void fill(int f, const std::function<int(int, int)>& value) const {
        for (int j = 1; j <= pic.njj(f); ++j)
            for (int i = 1; i <= pic.nii(f); ++i) p.ix(i, j, f) = value(i, j);
    }
    std::int32_t& at(int i, int j, int f) const { return p.ix(i, j, f); }
    std::vector<std::int32_t> frame(int f) const {
        const auto s = p.frame(f);
        return {s.begin(), s.end()};
    }
    // Two exposures of the star field: frame 2 shows it at the shift
    // (di, dj) and offset in level, each with noise of sigma 10.
    void exposures(int di, int dj, double offset, unsigned seed = 11) const {
        Noise n1(seed), n2(seed + 1);
        fill(1, [&](int i, int j) { return static_cast<int>(std::lround(field(i, j, kStars) + 10.0 * n1())); });
        fill(2, [&](int i, int j) {
            return static_cast<int>(std::lround(field(i - di, j - dj, kStars) + offset + 10.0 * n2()));
        });
    }
    // Frame m holds the reference map over frame 1's picture, and every
    // word beyond it is as in `before`.
    ::testing::AssertionResult map_is(int m, Reference& ref, const std::vector<std::int32_t>& before) const {
        const auto now = frame(m);
        for (int j = 1; j <= kNv; ++j)
            for (int i = 1; i <= kNu; ++i) {
                const std::size_t k = p.word(i, j, 1);
                const bool inside = i <= ref.ni && j <= ref.nj;
                const std::int32_t want = inside ? ref.at(i, j) : before[k];
                if (now[k] != want)
                    return ::testing::AssertionFailure()
                           << "map (" << i << "," << j << ") is " << now[k] << ", wanted " << want;
            }
        return ::testing::AssertionSuccess();
    }
};

// The hits of the shifted exposures (frame 1's places; a hit of frame 2
// is put on the partner of the place).
struct Hit {
    const char* what;
    int i, j;
    int frame;      // the frame the change is made in
    int value;      // added, or with set the new value
    bool set;
    bool cr2o;      // flagged by cr2o
    bool crm2;      // flagged by crm2
};

constexpr int kDi = 2, kDj = -1;

const std::vector<Hit> kHits = {
    {"bright hit on the sky of frame 1", 10, 50, 1, 3000, false, true, true},
    {"faint hit on the sky of frame 1", 45, 12, 1, 800, false, true, true},
    {"dead pixel in frame 1", 40, 55, 1, 0, true, true, true},
    {"hit on frame 1 over a negative pixel of frame 2 (taken as 1)", 8, 8, 1, 4000, false, true, true},
    {"bright hit on the sky of frame 2", 12, 40, 2, 2500, false, false, false},
    {"faint hit on the sky of frame 2", 50, 30, 2, 900, false, false, false},
    {"hit on the star's core in frame 2", 55, 20, 2, 6000, false, false, false},
    {"pixel low in both frames: frame 1's", 25, 30, 1, 100, true, true, false},
    {"pixel low in both frames: frame 2's", 25, 30, 2, 60, true, true, false},
    {"the same bright value in both frames: frame 1's", 35, 8, 1, 3000, true, false, false},
    {"the same bright value in both frames: frame 2's", 35, 8, 2, 3000, true, false, false},
    {"hit in frame 1 whose partner is beyond frame 2's picture", 62, 30, 1, 3000, false, false, false},
    {"hit in frame 1 whose partner row is before frame 2's picture", 20, 1, 1, 3000, false, false, false},
};

// The hits put into the exposures, and the comparison pixel under the
// hit over a negative pixel.
void put_hits(const Pics& p) {
    for (const Hit& h : kHits) {
        const int i2 = h.i + kDi, j2 = h.j + kDj;
        if (h.frame == 1) p.ix(h.i, h.j, 1) = h.set ? h.value : p.ix(h.i, h.j, 1) + h.value;
        if (h.frame == 2) p.ix(i2, j2, 2) = h.set ? h.value : p.ix(i2, j2, 2) + h.value;
    }
    p.ix(8 + kDi, 8 + kDj, 2) = -7;
}

std::string opening_text(bool crm2) {
    return std::string("  Creating cosmic ray map for frame  1 based on comparison with frame  2.\n") +
           "  Enter frame # for storing map <any>:   Enter INTEGER shift (in I,J) of frame 2 from frame 1\n" +
           "   i.e., SHIFT = fr  2 - fr  1 [<any>]: " +
           (crm2 ? "  Method for sky and sig: (cn,sn,bn=no auto bk cor)\n (c=central box,s=dflt/row strip,b=box 1): "
                 : "  Method for sky and sig (b/box,s=dflt/strip,n=none): ");
}

// ---------------------------------------------------------------- cr2o

TEST_F(Maps, Cr2oFlagsHitsOfTheFirstExposureOnly) {
    struct Method {
        const char* answer;
        Sky sky;
        bool match;
    };
    const std::vector<Method> methods = {
        {"b", Sky::window, true}, {"s", Sky::strip, true}, {"n", Sky::strip, false}, {"x", Sky::strip, true}};
    for (const Method& m : methods) {
        SCOPED_TRACE(m.answer);
        SetUp();
        exposures(kDi, kDj, 150.0);
        // Frame 2's picture two columns narrower: the partners of frame 1's
        // last four columns lie beyond it.
        size(2, kNi - 2, kNj);
        put_hits(p);
        picc.ncomc(1) = "exposure one of the field, 600 s   ";
        size(3, 20, 10);
        pic.nfl(6, 3) = 0;
        fill(3, [](int i, int j) { return i * j; });  // stale contents over part of frame 1's extent
        const auto f1 = frame(1), f2 = frame(2), before = frame(3);
        const Levels v = levels(p, 1, 2, m.sky, kDi, kDj);
        const Judge u = judge(v, 5.0f, m.match, false);
        Reference ref = cr2o_reference(p, u, kDi, kDj);

        ConsoleCapture cap(std::string("3\n2 -1\n") + m.answer + "\n5\n");
        EXPECT_TRUE(clcosa(1, 2, 0, p));

        EXPECT_TRUE(map_is(3, ref, before));
        PixelSet want;
        for (const Hit& h : kHits)
            if (h.cr2o) want.insert({h.i, h.j});
        EXPECT_EQ(ref.flagged(), want);
        for (const Hit& h : kHits) {
            SCOPED_TRACE(h.what);
            if (h.cr2o) {
                EXPECT_GE(at(h.i, h.j, 3), 1);
            } else {
                EXPECT_EQ(at(h.i, h.j, 3), 0);
            }
        }
        EXPECT_EQ(frame(1), f1);
        EXPECT_EQ(frame(2), f2);
        EXPECT_EQ(pic.nii(3), kNi);
        EXPECT_EQ(pic.njj(3), kNj);
        EXPECT_EQ(pic.nfl(6, 3), 1);
        EXPECT_EQ(picc.ncomc(3), "Cosmic rays from exposure one of th ");
        if (m.match) {
            EXPECT_NEAR(u.c, 150, 8);
        } else {
            EXPECT_EQ(u.c, 0);
        }
        EXPECT_TRUE(text_like(cap.output(), opening_text(false) + v.printed + judged_text(u, 5.0f) +
                                                cr2o_report(static_cast<long long>(want.size()), "5.00")));
    }
}

TEST_F(Maps, Cr2oMapValueIsTheDeviationInRatioSigmas) {
    // One hit of frame 1 on sky of 1000 and 1010 (noise 10): its value is
    // the distance of its ratio from the expected one in ratio sigmas.
    exposures(0, 0, 10.0, 31);
    at(20, 20, 1) += 2000;
    const Levels v = levels(p, 1, 2, Sky::window);
    const Judge u = judge(v, 4.0f, true, false);
    const float q = static_cast<float>(at(20, 20, 1) + u.c) / static_cast<float>(at(20, 20, 2));
    ConsoleCapture cap("3\n0 0\nb\n4\n");
    EXPECT_TRUE(clcosa(1, 2, 0, p));
    EXPECT_EQ(at(20, 20, 3), nint(std::fabs(q - u.r) / u.s));
    // About (3010 / 1010 - 1) / (sqrt(2) * 10 / 1010), some 140 sigmas.
    EXPECT_NEAR(at(20, 20, 3), 140, 10);
    EXPECT_TRUE(cap.output().ends_with(cr2o_report(1, "4.00")));
}

// ---------------------------------------------------------------- crm2

TEST_F(Maps, Crm2FlagsHitsOfTheFirstExposureOnly) {
    // Exposures of one level: the local statistics of frame 1 are those of
    // its own pixels.  The local sigma of mmm over 24 pixels runs low, so
    // the threshold is high enough that no pixel of the sky's noise passes
    // it.
    struct Method {
        const char* answer;
        Sky sky;
        bool match;
    };
    const std::vector<Method> methods = {{"c", Sky::window, true}, {"sn", Sky::strip, false}};
    for (const Method& m : methods) {
        SCOPED_TRACE(m.answer);
        SetUp();
        exposures(kDi, kDj, 0.0);
        size(2, kNi - 2, kNj);  // as for cr2o
        put_hits(p);
        const auto f1 = frame(1), f2 = frame(2), before = frame(4);
        const Levels v = levels(p, 1, 2, m.sky, kDi, kDj);
        const Judge u = judge(v, 8.0f, m.match, true);
        Reference ref = crm2_reference(p, u, kDi, kDj, 5, 5);

        ConsoleCapture cap(std::string("4\n2 -1\n") + m.answer + "\n8\n");
        EXPECT_TRUE(clcosb(1, 2, 5, 5, 0, p));

        EXPECT_TRUE(map_is(4, ref, before));
        PixelSet want;
        for (const Hit& h : kHits)
            if (h.crm2) want.insert({h.i, h.j});
        EXPECT_EQ(ref.flagged(), want);
        for (const Hit& h : kHits) {
            SCOPED_TRACE(h.what);
            if (h.crm2) {
                EXPECT_GE(at(h.i, h.j, 4), 1);
            } else {
                EXPECT_EQ(at(h.i, h.j, 4), 0);
            }
        }
        // The pixel low in both frames is the one counted apart.
        EXPECT_EQ(ref.n.n4rej, 1);
        EXPECT_GE(ref.n.f2cr, 2);
        EXPECT_EQ(frame(1), f1);
        EXPECT_EQ(frame(2), f2);
        EXPECT_EQ(pic.nfl(6, 4), 1);
        EXPECT_TRUE(text_like(cap.output(), opening_text(true) + v.printed + judged_text(u, 5.0f) + crm2_report(ref.n, " 8.00")));
        // Every compared pixel counted once: rows 2 to 60, columns 1 to 60.
        EXPECT_EQ(ref.n.flagged + ref.n.global + ref.n.local + ref.n.bk + ref.n.n4rej + ref.n.f2cr, 59 * 60);
    }
}

TEST_F(Maps, Crm2LocalStatisticsAreMmmOnEveryBox) {
    // 60 x 50 pictures, frame 2 shifted by (3, 0) with its own noise, hits
    // in both frames.  Levels from box 1, which lies clear of column 1 of
    // frame 2 and column 60 of frame 1: with a shift of 3 no box of a
    // compared pixel reaches those columns (with half-widths of 2), so a
    // huge value there changes no box and no level, only the way the
    // boxes are worked.
    enum Extra { none, huge_unreachable, huge_star, dead_patch, flat };
    struct Case {
        const char* name;
        int boxi, boxj;
        Extra extra;
        float t;
    };
    const std::vector<Case> cases = {
        {"5x5 boxes, values counted; star boxes wide", 5, 5, none, 2.0f},
        {"5x5 boxes, a huge value in each frame outside every box", 5, 5, huge_unreachable, 2.0f},
        {"4x6 boxes (acting as 5x7)", 4, 6, none, 1.5f},
        {"3x9 boxes", 3, 9, none, 2.5f},
        {"boxes of one column", 1, 7, none, 2.0f},
        {"45x41 boxes, more than 1601 pixels", 45, 41, none, 2.0f},
        {"a star with a huge peak", 5, 5, huge_star, 2.0f},
        {"a dead patch: local modes of 0", 5, 5, dead_patch, 2.0f},
        {"flat frames with a hit: local sigmas of 0", 5, 5, flat, 2.0f},
    };
    const std::vector<Star> stars = {{20, 15, 3000, 1.5}, {42, 33, 8000, 1.2}, {12, 40, 1200, 2.0}};
    constexpr int ni = 60, nj = 50, di = 3;
    std::vector<int> plain_map;
    std::string plain_report;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (int f = 1; f <= 4; ++f) size(f, ni, nj);
        Noise n1(71), n2(72);
        if (c.extra == flat) {
            fill(1, [](int, int) { return 100; });
            fill(2, [](int, int) { return 100; });
            at(30, 25, 1) = 1100;
        } else {
            fill(1, [&](int i, int j) { return static_cast<int>(std::lround(field(i, j, stars) + 8.0 * n1())); });
            fill(2, [&](int i, int j) { return static_cast<int>(std::lround(field(i - di, j, stars) + 8.0 * n2())); });
            for (const Pixel& h : {Pixel{7, 7}, Pixel{21, 16}, Pixel{50, 44}, Pixel{43, 30}})
                at(h.first, h.second, 1) += 1500;
            for (const Pixel& h : {Pixel{30, 10}, Pixel{12, 38}}) at(h.first + di, h.second, 2) += 1800;
        }
        if (c.extra == huge_unreachable) {
            at(ni, 20, 1) = 2'000'000'000;
            at(1, 31, 2) = 2'000'000'000;
        } else if (c.extra == huge_star) {
            at(35, 12, 1) += 40'000'000;
            at(35 + di, 12, 2) += 40'000'000;
            at(36, 12, 1) += 20'000'000;
            at(35, 14, 1) += 5000;  // a hit on the huge star's wing
        } else if (c.extra == dead_patch) {
            for (int j = 5; j <= 13; ++j)
                for (int i = 40; i <= 48; ++i) at(i, j, 1) = 0;
        }
        box.nbox = 1;
        box.ibox(1, 1) = 5;
        box.ibox(2, 1) = 55;
        box.ibox(3, 1) = 3;
        box.ibox(4, 1) = 48;
        const auto before = frame(3);
        const Levels v = levels(p, 1, 2, Sky::box1, di, 0);
        const Judge u = judge(v, c.t, true, true);
        Reference ref = crm2_reference(p, u, di, 0, c.boxi, c.boxj);

        ConsoleCapture cap("3\n3 0\nb\n" + fmt::F(c.t, 4, 1) + "\n");
        EXPECT_TRUE(clcosb(1, 2, c.boxi, c.boxj, 0, p));
        EXPECT_TRUE(map_is(3, ref, before));
        const std::string report = crm2_report(ref.n, fmt::F(c.t, 5, 2));
        EXPECT_TRUE(cap.output().ends_with(report)) << cap.output() << "\nwanted the end:\n" << report;

        // What each case must have met.
        if (c.extra != flat) {
            EXPECT_GT(ref.n.global, 0);
        }
        switch (c.extra) {
            case none:
            case huge_unreachable:
                EXPECT_GT(ref.n.flagged, 0);
                EXPECT_GT(ref.narrow_boxes, 0);
                if (c.boxi * c.boxj < 1000) {
                    EXPECT_GT(ref.wide_boxes, 0);
                }
                break;
            case huge_star:
                EXPECT_GE(at(35, 14, 3), 1);
                break;
            case dead_patch:
                EXPECT_GE(ref.n.local, 25);
                for (int j = 7; j <= 11; ++j)
                    for (int i = 42; i <= 46; ++i) EXPECT_EQ(at(i, j, 3), 0) << i << "," << j;
                break;
            case flat:
                EXPECT_EQ(ref.flagged(), (PixelSet{{30, 25}}));
                EXPECT_EQ(at(30, 25, 3), 1);
                break;
        }
        // The same field with and without the unreachable huge values: the
        // same map and the same counts.
        if (c.extra == none && c.boxi == 5 && c.boxj == 5) {
            plain_map = frame(3);
            plain_report = report;
        }
        if (c.extra == huge_unreachable) {
            ASSERT_FALSE(plain_map.empty());
            EXPECT_EQ(frame(3), plain_map);
            EXPECT_EQ(report, plain_report);
        }
    }
}

TEST_F(Maps, IdenticalExposuresFlagNothing) {
    // Frame 2 a copy of frame 1, hot pixels and all: every ratio is the
    // expected one.
    Noise n(5);
    fill(1, [&](int i, int j) {
        const int hot = (i * 7 + j * 3) % 61 == 0 ? 5000 : 0;
        return static_cast<int>(std::lround(field(i, j, kStars) + 10.0 * n())) + hot;
    });
    fill(2, [&](int i, int j) { return at(i, j, 1); });
    struct Run {
        const char* name;
        bool crm2;
        const char* method;
        std::string report;
    };
    const std::vector<Run> runs = {
        {"cr2o", false, "b", cr2o_report(0, "3.00")},
        {"crm2", true, "c", crm2_report(Tally{0, kNi * kNj, 0, 0, 0, 0}, " 3.00")},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        fill(3, [](int, int) { return 77; });
        const auto f1 = frame(1);
        ConsoleCapture cap(std::string("3\n0 0\n") + r.method + "\n3\n");
        EXPECT_TRUE(r.crm2 ? clcosb(1, 2, 5, 5, 0, p) : clcosa(1, 2, 0, p));
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) ASSERT_EQ(at(i, j, 3), 0) << i << "," << j;
        EXPECT_EQ(frame(1), f1);
        const std::string out = cap.output();
        EXPECT_TRUE(out.ends_with(r.report)) << out;
        EXPECT_NE(out.find("   Frame 1 is matched to frame 2 by adding    0.0\n"), std::string::npos);
    }
}

TEST_F(Maps, Crm2BackgroundMethodsAndTheBoxWarning) {
    struct Method {
        const char* answer;
        int nbox;
        Sky sky;
        bool match;
        bool warning;
    };
    const std::vector<Method> methods = {
        {"c", 0, Sky::window, true, false},  {"cn", 0, Sky::window, false, false},
        {"s", 0, Sky::strip, true, false},   {"sn", 0, Sky::strip, false, false},
        {"b", 1, Sky::box1, true, false},    {"bn", 1, Sky::box1, false, false},
        {"b", 0, Sky::window, true, true},   {"bn", 3, Sky::window, false, true},
        {"", 0, Sky::strip, true, false},    {"xn", 0, Sky::strip, false, false},
    };
    for (const Method& m : methods) {
        SCOPED_TRACE(std::string("\"") + m.answer + "\" with box " + std::to_string(m.nbox));
        SetUp();
        exposures(0, 0, 150.0, 51);
        // The same bright value in both frames: without matching its ratio
        // is far from the expected one, and neither pixel is the brighter.
        at(20, 20, 1) = at(20, 20, 2) = 3000;
        box.nbox = m.nbox;
        for (int n = 1; n <= 3; ++n) {
            box.ibox(1, n) = 10 * n;
            box.ibox(2, n) = 10 * n + 25;
            box.ibox(3, n) = 5 * n;
            box.ibox(4, n) = 5 * n + 30;
        }
        const Levels v = levels(p, 1, 2, m.sky);
        const Judge u = judge(v, 2.0f, m.match, true);
        Reference ref = crm2_reference(p, u, 0, 0, 5, 5);
        const auto before = frame(3);
        ConsoleCapture cap(std::string("3\n0 0\n") + m.answer + "\n2\n");
        EXPECT_TRUE(clcosb(1, 2, 5, 5, 0, p));
        const std::string warning = m.warning ? " *** warning, box 1 not defined, using center\n" : "";
        EXPECT_TRUE(text_like(cap.output(), opening_text(true) + warning + v.printed + judged_text(u, 5.0f) +
                                                crm2_report(ref.n, " 2.00")));
        EXPECT_TRUE(map_is(3, ref, before));
        if (m.match) {
            EXPECT_NEAR(u.c, 150, 8);
        } else {
            EXPECT_EQ(u.c, 0);
        }
    }
}

// ---------------------------------------------------------------- both

TEST_F(Maps, ZeroSigmaFlagsHoldOne) {
    // Flat frames of 100 with one hit in frame 1: no sigma anywhere, every
    // pixel sits on both lower bounds.  cr2o flags them all (both low) with
    // 1, the hit too (its deviation cannot be measured); crm2 flags only
    // the hit, with 1, and counts the others apart.
    fill(1, [](int, int) { return 100; });
    fill(2, [](int, int) { return 100; });
    at(30, 25, 1) = 1100;
    {
        ConsoleCapture cap("3\n0 0\nb\n2\n");
        EXPECT_TRUE(clcosa(1, 2, 0, p));
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) ASSERT_EQ(at(i, j, 3), 1) << i << "," << j;
        EXPECT_TRUE(cap.output().ends_with(cr2o_report(kNi * kNj, "2.00")));
    }
    {
        ConsoleCapture cap("4\n0 0\nc\n2\n");
        EXPECT_TRUE(clcosb(1, 2, 5, 5, 0, p));
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) ASSERT_EQ(at(i, j, 4), i == 30 && j == 25 ? 1 : 0) << i << "," << j;
        const std::string out = cap.output();
        EXPECT_NE(out.find("        1 pixels from frame 1 > 2.00 sigma above\n"), std::string::npos) << out;
        EXPECT_NE(out.find(" upper and lower acceptable ratios  1.0 1.0\n"), std::string::npos) << out;
    }
}

TEST_F(Maps, RefusedWithNothingDone) {
    struct Refusal {
        const char* name;
        bool crm2;
        int sky1, sky2;
        const char* answers;
        std::string last;  // the last line printed
    };
    const std::string no_map = " *** the map must be another frame than the picture, nothing done ***";
    const std::string level0 = " *** background level 0: the frames cannot be compared, nothing done ***";
    const std::vector<Refusal> cases = {
        {"cr2o, map on the first frame", false, 1000, 1000, "1\n0 0\nb\n5\n", no_map},
        {"cr2o, map on the second frame", false, 1000, 1000, "2\n0 0\nb\n5\n", no_map},
        {"crm2, map on the first frame", true, 1000, 1000, "1\n0 0\nc\n5\n", no_map},
        {"crm2, map on the second frame", true, 1000, 1000, "2\n0 0\nc\n5\n", no_map},
        {"cr2o, both levels 0", false, 0, 0, "3\n0 0\nb\n5\n", level0},
        {"cr2o, first frame matched down to 0", false, -100, 0, "3\n0 0\ns\n5\n", level0},
        {"cr2o, first level 0 without matching", false, 0, 100, "3\n0 0\nn\n5\n", level0},
        {"crm2, both levels 0", true, 0, 0, "3\n0 0\nc\n5\n", level0},
        {"crm2, first level 0 without matching", true, 0, 100, "3\n0 0\ncn\n5\n", level0},
        {"crm2, first frame matched down to 0", true, 250, 0, "3\n0 0\ns\n5\n", level0},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Noise n(3);
        // Flat frames without noise (nothing to read a level of 0 in), the
        // map frames with noise; a hit.
        const bool noisy = c.last == no_map;
        fill(1, [&](int i, int j) { return c.sky1 + (noisy ? static_cast<int>(std::lround(5 * n())) : 0) + (i == 9 && j == 9 ? 3000 : 0); });
        fill(2, [&](int, int) { return c.sky2 + (noisy ? static_cast<int>(std::lround(5 * n())) : 0); });
        size(3, 10, 10);
        pic.nfl(6, 3) = 0;
        picc.ncomc(3) = "kept";
        const auto f1 = frame(1), f2 = frame(2), f3 = frame(3);
        ConsoleCapture cap(c.answers);
        EXPECT_TRUE(c.crm2 ? clcosb(1, 2, 5, 5, 0, p) : clcosa(1, 2, 0, p));
        EXPECT_EQ(frame(1), f1);
        EXPECT_EQ(frame(2), f2);
        EXPECT_EQ(frame(3), f3);
        EXPECT_EQ(pic.nii(3), 10);
        EXPECT_EQ(pic.nfl(6, 3), 0);
        EXPECT_EQ(picc.ncomc(3), "kept");
        const auto lines = cap.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.back().ends_with(c.last)) << lines.back();
        const std::string out = cap.output();
        EXPECT_EQ(out.find("acceptable ratios"), std::string::npos);
        if (c.last == no_map) {
            EXPECT_EQ(out.find("SHIFT"), std::string::npos);
        } else {
            EXPECT_NE(out.find(" (image not changed)\n"), std::string::npos);
        }
    }
}

TEST_F(Maps, LevelOfZeroBesideANoisyFrameIsCompared) {
    // A level of 0 in one frame, the other with noise: both are read on the
    // level of their noise and compared, and the hit is flagged with hardly
    // any other pixel (crm2 finds no noise in the boxes of the frame
    // without it, and flags a few of the other frame's noise peaks).
    struct Pair {
        const char* name;
        bool crm2;
        int sky1, sky2;
        const char* answers;
    };
    const std::vector<Pair> cases = {
        {"cr2o, first frame matched down to 0", false, 100, 0, "3\n0 0\ns\n5\n"},
        {"cr2o, first level 0 without matching", false, 0, 100, "3\n0 0\nn\n5\n"},
        {"crm2, first level 0 without matching", true, 0, 100, "3\n0 0\ncn\n5\n"},
        {"crm2, first frame matched down to 0", true, 250, 0, "3\n0 0\ns\n5\n"},
    };
    for (const Pair& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Noise n(3);
        // Noise only where the level is not 0, and a hit.
        fill(1, [&](int i, int j) { return c.sky1 + (c.sky1 > 0 ? static_cast<int>(std::lround(5 * n())) : 0) + (i == 9 && j == 9 ? 3000 : 0); });
        fill(2, [&](int, int) { return c.sky2 + (c.sky2 > 0 ? static_cast<int>(std::lround(5 * n())) : 0); });
        const auto f1 = frame(1), f2 = frame(2);
        ConsoleCapture cap(c.answers);
        EXPECT_TRUE(c.crm2 ? clcosb(1, 2, 5, 5, 0, p) : clcosa(1, 2, 0, p));
        EXPECT_EQ(frame(1), f1);
        EXPECT_EQ(frame(2), f2);
        EXPECT_EQ(pic.nii(3), kNi);
        int flagged = 0;
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) flagged += at(i, j, 3) != 0 ? 1 : 0;
        EXPECT_GE(at(9, 9, 3), 1) << cap.output();
        EXPECT_LE(flagged, 8) << cap.output();
        EXPECT_NE(cap.output().find("acceptable ratios"), std::string::npos);
    }
}

TEST_F(Maps, EndOfInputAtEveryQuestion) {
    struct Stop {
        const char* name;
        bool crm2;
        int f1, f2;  // given (0: asked)
        const char* input;
    };
    const std::vector<Stop> cases = {
        {"cr2o, first frame", false, 0, 0, ""},
        {"cr2o, second frame", false, 0, 0, "1\n"},
        {"cr2o, map frame", false, 1, 2, ""},
        {"cr2o, shift", false, 1, 2, "3\n"},
        {"cr2o, shift after one too large", false, 1, 2, "3\n64 0\n"},
        {"cr2o, method", false, 1, 2, "3\n0 0\n"},
        {"cr2o, threshold", false, 1, 2, "3\n0 0\nb\n"},
        {"crm2, first frame", true, 0, 0, ""},
        {"crm2, second frame", true, 0, 0, "1\n"},
        {"crm2, map frame", true, 1, 2, ""},
        {"crm2, shift", true, 1, 2, "3\n"},
        {"crm2, method", true, 1, 2, "3\n0 0\n"},
        {"crm2, threshold", true, 1, 2, "3\n0 0\nc\n"},
    };
    for (const Stop& s : cases) {
        SCOPED_TRACE(s.name);
        SetUp();
        exposures(0, 0, 100.0, 61);
        at(10, 10, 1) += 3000;
        size(3, 12, 12);
        const auto f1 = frame(1), f2 = frame(2), f3 = frame(3);
        ConsoleCapture cap(s.input);
        EXPECT_TRUE(s.crm2 ? clcosb(s.f1, s.f2, 5, 5, 0, p) : clcosa(s.f1, s.f2, 0, p));
        EXPECT_EQ(frame(1), f1);
        EXPECT_EQ(frame(2), f2);
        EXPECT_EQ(frame(3), f3);
        EXPECT_EQ(pic.nii(3), 12);
        EXPECT_EQ(pic.nfl(6, 3), 0);
        EXPECT_EQ(cap.output().find("pixels from frame"), std::string::npos);
    }
}

TEST_F(Maps, FramesAskedShiftAskedAgainAndShiftsPointingAway) {
    exposures(0, 0, 0.0, 81);
    at(10, 10, 2) += 3000;  // frame 2 searched against frame 3
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) at(i, j, 3) = at(i, j, 1);
    fill(1, [](int, int) { return 0; });
    {
        // Frames 2 and 3 asked; shifts as large as frame 2's picture asked
        // again; the map in frame 4.
        ConsoleCapture cap("2\n3\n4\n64 0\n0 60\n0 0\nb\n5\n");
        EXPECT_TRUE(clcosa(0, 0, 0, p));
        const std::string out = cap.output();
        EXPECT_TRUE(out.starts_with("  ....Enter FIRST frame number...:   ....Enter SECOND frame number...:   Creating cosmic "
                                    "ray map for frame  2 based on comparison with frame  3.\n"))
            << out;
        std::size_t asked = 0;
        for (std::size_t k = out.find("   i.e., SHIFT = fr  3 - fr  2 ["); k != std::string::npos;
             k = out.find("   i.e., SHIFT = fr  3 - fr  2 [", k + 1))
            ++asked;
        EXPECT_EQ(asked, 3u);
        EXPECT_NE(out.find("[  64   0]: "), std::string::npos) << out;
        EXPECT_NE(out.find("[   0  60]: "), std::string::npos) << out;
        EXPECT_TRUE(out.ends_with(cr2o_report(1, "5.00", 2))) << out;
        EXPECT_GE(at(10, 10, 4), 1);
        EXPECT_EQ(picc.ncomc(4).substr(0, 17), "Cosmic rays from ");
    }
    {
        // Shifts of the wrong sign as far as the picture compare nothing:
        // the map is cleared and nothing flagged.
        fill(4, [](int, int) { return 9; });
        ConsoleCapture cap("4\n-64 -5\nc\n5\n");
        EXPECT_TRUE(clcosb(2, 3, 5, 5, 0, p));
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) ASSERT_EQ(at(i, j, 4), 0);
        EXPECT_TRUE(cap.output().ends_with(crm2_report(Tally{}, " 5.00", 2))) << cap.output();
    }
}

TEST_F(Maps, DefaultsOfferedAreTheLastAnswersAndTheFixedThresholds) {
    exposures(0, 0, 0.0, 91);
    {
        ConsoleCapture cap("4\n1 -2\nb\n3\n");
        EXPECT_TRUE(clcosa(1, 2, 0, p));
    }
    {
        // Blank answers: map 4, shift (1, -2), the strip method, and the
        // fixed threshold 5.0.
        const Judge u = judge(levels(p, 1, 2, Sky::strip, 1, -2), 5.0f, true, false);
        ConsoleCapture cap("\n\n\n\n");
        EXPECT_TRUE(clcosa(1, 2, 0, p));
        const std::string out = cap.output();
        EXPECT_NE(out.find("  Enter frame # for storing map [df:  4]: "), std::string::npos) << out;
        EXPECT_NE(out.find("   i.e., SHIFT = fr  2 - fr  1 [   1  -2]: "), std::string::npos) << out;
        EXPECT_NE(out.find(judged_text(u, 5.0f)), std::string::npos) << out;
        EXPECT_TRUE(out.ends_with(" sigma above\n"));
        EXPECT_NE(out.find(" >5.00 sigma above"), std::string::npos);
    }
    {
        const Judge u = judge(levels(p, 1, 2, Sky::strip, 1, -2), 5.0f, true, true);
        ConsoleCapture cap("\n\n\n\n");
        EXPECT_TRUE(clcosb(1, 2, 3, 3, 0, p));
        const std::string out = cap.output();
        EXPECT_NE(out.find("  Enter frame # for storing map [df:  4]: "), std::string::npos) << out;
        EXPECT_NE(out.find(judged_text(u, 5.0f)), std::string::npos) << out;
        EXPECT_NE(out.find(" > 5.00 sigma above"), std::string::npos);
    }
}

// The program's own store with a small frame geometry for the life of the
// object; the words used are cleared and the geometry and frame records
// put back afterwards.
struct ProgramStore {
    buffsize_t kept = buffsize;
    Pics p;
    ProgramStore(int nu, int nv, int kf) : p{nullptr, nu, nv, kf} {
        pic = pic_t{};
        buffsize.nu = nu;
        buffsize.nv = nv;
        p = pics(kf);
    }
    ~ProgramStore() {
        std::fill_n(p.ixb, p.frame_words() * static_cast<std::size_t>(p.kf), 0);
        buffsize = kept;
        pic = pic_t{};
    }
    ProgramStore(const ProgramStore&) = delete;
    ProgramStore& operator=(const ProgramStore&) = delete;
};

TEST_F(Maps, CommandWordsPassTheirArgumentsAndTheParameterBoxes) {
    // "cr2o 1 2" and "crm2 1 2" through the command table on the store of
    // the program: crm2's boxes are the sky-aperture diameters of the
    // parameters.  Boxes of 1 x 1 hold no pixel: every pixel out of the
    // global band is then counted as local; boxes of 5 x 5 judge the hit.
    MainState m;
    m.kf = 5;
    const ProgramStore store(40, 30, m.kf);
    const Pics& g = store.p;
    for (int f = 1; f <= 3; ++f) size(f, 40, 30);
    Noise n1(101), n2(102);
    for (int j = 1; j <= 30; ++j)
        for (int i = 1; i <= 40; ++i) {
            g.ix(i, j, 1) = static_cast<int>(std::lround(1000 + 10 * n1()));
            g.ix(i, j, 2) = static_cast<int>(std::lround(1000 + 10 * n2()));
        }
    g.ix(15, 12, 1) += 2000;
    struct Line {
        const char* command;
        int iir, ior;
        const char* answers;
        bool hit_flagged;
        bool all_local;  // every judged pixel counted as local
    };
    const std::vector<Line> lines = {
        {"cr2o 1 2", 5, 5, "3\n0 0\nb\n5\n", true, false},
        {"crm2 1 2", 5, 5, "3\n0 0\nc\n5\n", true, false},
        {"crm2 1 2", 1, 1, "3\n0 0\nc\n5\n", false, true},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(std::string(l.command) + " with boxes " + std::to_string(l.iir) + "x" + std::to_string(l.ior));
        xovarm.iir = l.iir;
        xovarm.ior = l.ior;
        for (int j = 1; j <= 30; ++j)
            for (int i = 1; i <= 40; ++i) g.ix(i, j, 3) = 5;
        parse_command(l.command, m.cmd);
        ConsoleCapture cap(l.answers);
        EXPECT_TRUE(dispatch(m, cmdtable()));
        const std::string out = cap.output();
        EXPECT_TRUE(out.starts_with("  Creating cosmic ray map for frame  1 based on comparison with frame  2.\n")) << out;
        EXPECT_EQ(g.ix(15, 12, 3) >= 1, l.hit_flagged);
        if (l.all_local) {
            EXPECT_NE(out.find("        0 pixels from frame 1 > 5.00 sigma above\n"), std::string::npos) << out;
            EXPECT_NE(out.find(" within bk range;       0 n4rej:       0 f2 cr;\n"), std::string::npos) << out;
            EXPECT_NE(out.find("       0 within bk range;"), std::string::npos) << out;
        }
    }
}

// Two exposures of one field as a user takes them: a sky of 1000 with the
// noise of its counts, a few stars, 150 single-pixel hits in the first
// exposure only; the second exposure has its own noise and a sky raised by
// `offset`.  The map must hold the hits and little else, with the
// threshold typed and with every question answered blank.
TEST(Crm2Hits, FlaggedAtEverySkyOffsetAndAtTheOfferedDefaults) {
    constexpr int kN = 256, kKf = 4, kHits = 150;
    const std::vector<Star> stars = {{60, 70, 9000, 1.6}, {180, 200, 20000, 1.4}, {120, 30, 3000, 2.2}, {220, 90, 600, 1.8}};
    struct Case {
        const char* what;
        double offset;
        const char* answers;  // method and threshold
    };
    const std::vector<Case> cases = {
        {"equal skies, threshold 5", 0.0, "s\n5\n"},
        {"second sky 100 higher, threshold 5", 100.0, "s\n5\n"},
        {"equal skies, offered defaults", 0.0, "\n\n"},
        {"second sky 100 higher, offered defaults", 100.0, "\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pic = pic_t{};
        picc = picc_t{};
        std::vector<std::int32_t> words(static_cast<std::size_t>(kN) * kN * kKf, 0);
        const Pics p{words.data(), kN, kN, kKf};
        for (int f = 1; f <= kKf; ++f) {
            pic.nii(f) = kN;
            pic.njj(f) = kN;
        }
        Noise n1(7), n2(8);
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                const double v = field(i, j, stars);
                p.ix(i, j, 1) = static_cast<int>(std::lround(v + std::sqrt(v) * n1()));
                p.ix(i, j, 2) = static_cast<int>(std::lround(v + c.offset + std::sqrt(v + c.offset) * n2()));
            }
        // Hits of 400 to 4000 ADU, at least 3 pixels apart and 8 from a star.
        std::mt19937 gen(5);
        std::uniform_int_distribution<int> at(1, kN), amp(400, 4000);
        PixelSet hits;
        while (static_cast<int>(hits.size()) < kHits) {
            const Pixel h{at(gen), at(gen)};
            bool clear = true;
            for (const Pixel& o : hits) clear = clear && (std::abs(o.first - h.first) >= 3 || std::abs(o.second - h.second) >= 3);
            for (const Star& s : stars) clear = clear && std::hypot(s.x - h.first, s.y - h.second) >= 8.0;
            if (!clear) continue;
            hits.insert(h);
            p.ix(h.first, h.second, 1) += amp(gen);
        }
        ConsoleCapture cap(std::string("3\n0 0\n") + c.answers);
        EXPECT_TRUE(clcosb(1, 2, 11, 15, 0, p));
        int found = 0, flagged = 0;
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                if (p.ix(i, j, 3) == 0) continue;
                ++flagged;
                found += static_cast<int>(hits.count({i, j}));
            }
        EXPECT_GE(found, kHits * 95 / 100) << cap.output();
        EXPECT_LE(flagged, kHits * 3 / 2) << cap.output();
    }
    pic = pic_t{};
    picc = picc_t{};
}


// What a map in frame 3 holds against the truth of a hit pair.
struct MapCount {
    int hits = 0;   // hits of the first exposure flagged
    int stars = 0;  // star pixels flagged
    int other = 0;  // any other pixel flagged
};

MapCount count_map(const Pics& p, const xovtest::HitPair& pair) {
    MapCount m;
    for (int j = 1; j <= pair.kN; ++j)
        for (int i = 1; i <= pair.kN; ++i) {
            if (p.ix(i, j, 3) == 0) continue;
            if (pair.hits1().count({i, j}) != 0)
                ++m.hits;
            else if (pair.star_pixel(i, j))
                ++m.stars;
            else
                ++m.other;
        }
    return m;
}

// A store of four 256 x 256 frames, the records put back afterwards.
struct PairStore {
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};
    PairStore() {
        pic = pic_t{};
        picc = picc_t{};
        constexpr int n = xovtest::HitPair::kN;
        words.assign(static_cast<std::size_t>(n) * n * 4, 0);
        p = Pics{words.data(), n, n, 4};
    }
    ~PairStore() {
        pic = pic_t{};
        picc = picc_t{};
    }
    PairStore(const PairStore&) = delete;
    PairStore& operator=(const PairStore&) = delete;
};

// The same pair of exposures on a sky of 1000, of 0 and of -2000 (and of
// 100 and 160, about 3 and 5 times the sky's noise): a hit is a difference
// in units of the sky's noise, whatever constant the sky carries.  Both maps at threshold 5 hold the hits of the first exposure,
// no star pixel and hardly anything else; the maps at 0 and -2000 are the
// same.
TEST(TwoFrameHits, MapsFlagTheHitsOnEverySky) {
    const xovtest::HitPair pair;
    const int hits = xovtest::HitPair::kHits;
    for (const bool crm2 : {true, false}) {
        std::vector<std::int32_t> map_at_zero;
        for (const int sky : {1000, 0, -2000, 100, 160}) {
            SCOPED_TRACE(std::string(crm2 ? "crm2" : "cr2o") + " at sky " + std::to_string(sky));
            PairStore s;
            pair.put(s.p, 1, 2, sky);
            ConsoleCapture cap("3\n0 0\ns\n5\n");
            EXPECT_TRUE(crm2 ? clcosb(1, 2, 11, 15, 0, s.p) : clcosa(1, 2, 0, s.p));
            const MapCount m = count_map(s.p, pair);
            EXPECT_GE(m.hits, hits * 95 / 100) << cap.output();
            EXPECT_EQ(m.stars, 0) << cap.output();
            EXPECT_LE(m.other, hits / 20) << cap.output();
            // The background bounds are shown in the frames' own values.
            for (const char* which : {" upper and lower background for 1 ", " upper and lower background for 2 "}) {
                const std::string out = cap.output();
                const std::size_t at = out.find(which);
                ASSERT_NE(at, std::string::npos) << out;
                long long hi = 0, lo = 0;
                std::istringstream(out.substr(at + std::string(which).size())) >> hi >> lo;
                EXPECT_NEAR(0.5 * static_cast<double>(hi + lo), sky, 20.0) << out;
                EXPECT_GT(hi - lo, 100) << out;
            }
            const auto f = s.p.frame(3);
            if (sky == 0) map_at_zero.assign(f.begin(), f.end());
            if (sky == -2000) {
                EXPECT_TRUE(std::equal(f.begin(), f.end(), map_at_zero.begin()));
            }
        }
    }
}

// "cr2o" with every question after the shift answered blank (the strip
// sky and the offered threshold) maps the hits of the first exposure and
// almost no other pixel; "rppi" with that map mends the hits from the
// second exposure and leaves the stars and the sky as they are.
TEST(TwoFrameHits, Cr2oOfferedThresholdMapsTheHitsForRppi) {
    const xovtest::HitPair pair;
    const int hits = xovtest::HitPair::kHits;
    const double noise = xovtest::HitPair::sky_noise();
    for (const int sky : {1000, 0}) {
        SCOPED_TRACE("sky " + std::to_string(sky));
        PairStore s;
        pair.put(s.p, 1, 2, sky);
        {
            ConsoleCapture cap("3\n0 0\n\n\n");
            EXPECT_TRUE(clcosa(1, 2, 0, s.p));
            const MapCount m = count_map(s.p, pair);
            EXPECT_GE(m.hits, hits * 95 / 100) << cap.output();
            EXPECT_EQ(m.stars, 0) << cap.output();
            EXPECT_LE(m.other, hits / 20) << cap.output();
        }
        // The donor's pixels added to by the difference of the skies.
        ConsoleCapture cap("a\n0 0\n");
        EXPECT_TRUE(repix(1, 2, 3, 0, s.p));
        int mended = 0, stars = 0, sky_pixels = 0;
        for (int j = 1; j <= pair.kN; ++j)
            for (int i = 1; i <= pair.kN; ++i) {
                const int now = s.p.ix(i, j, 1);
                if (pair.hits1().count({i, j}) != 0) {
                    mended += std::fabs(now - pair.clean(i, j, sky)) < 5.0 * noise ? 1 : 0;
                } else if (now != pair.first(i, j, sky)) {
                    ++(pair.star_pixel(i, j) ? stars : sky_pixels);
                }
            }
        EXPECT_GE(mended, hits * 95 / 100) << cap.output();
        EXPECT_EQ(stars, 0) << cap.output();
        EXPECT_LE(sky_pixels, hits / 20) << cap.output();
    }
}

}  // namespace
