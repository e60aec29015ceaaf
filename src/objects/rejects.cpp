#include "objects/rejects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/linebuf.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "numeric/aperture.h"
#include "numeric/mmm.h"
#include "numeric/regionsky.h"
#include "numeric/segments.h"
#include "numeric/sharpcut.h"
#include "numeric/skyratio.h"
#include "objects/detectform.h"
#include "objects/liststore.h"
#include "objects/poslines.h"
#include "objects/sharptest.h"

namespace xov {

namespace {

constexpr int kRejectCap = 5000;      // reject table of "rejp" and "rejc"
constexpr int kSkySample = 3000;      // ring and circle skies of "rejp", "rejc" and "rejh"
constexpr int kZapSample = 200;       // ring skies of "zapc"
constexpr int kMaxSharpSky = 51;      // largest sky diameter of "rejp" and "rejc"
constexpr int kMaxZapSky = 21;        // of "zapc"
constexpr float kNoSkyLevel = 0.0001f;
constexpr int kMap = 201;             // side of the halo map
constexpr int kMapCentre = 101;       // the examined object's map pixel
constexpr int kMapReach = 100;        // neighbours within this many pixels
constexpr int kHaloOuter = 65;        // ring of the halo's contour level
constexpr int kHaloInner = 45;
constexpr int kProfile = 200;         // points of a profile
constexpr int kHaloRows = 300;        // the neighbour window spans about this many rows
constexpr int kSharpMark = -1;
constexpr int kHaloMark = -2;

// The sky ring of `apert`: outer circle ior, inner circle iir (aperture 1),
// each printing its diameter and pixel count.  False when a diameter is
// refused.
bool sky_ring_tables(const PhotParm& parm, int iw) {
    apert.iap2 = parm.ior;
    apert.iap1(1) = parm.iir;
    const bool outer = aparay_sky(apert, parm.ior, iw) >= 0;
    return aparay_ap(apert, 1, parm.iir, iw) >= 0 && outer;
}

// The picture of the list's frame as rcsky reads it, and the ring sky's
// weights of the settings.
struct Frame {
    const Pics& p;
    int nfr, ni, nj;
    SkyMix mix;
    std::span<const std::int32_t> v() const { return p.frame(nfr); }
    std::int32_t at(int i, int j) const { return p.ix(i, j, nfr); }
    const std::int32_t* row(int j) const { return &p.ix(1, j, nfr); }
    // The 3 x 3 neighbourhood of (i, j) lies on the picture.
    bool inner(int i, int j) const { return i >= 2 && j >= 2 && i < ni && j < nj; }
};

struct SkyResult {
    float sky = 0.0f, sig = 0.0f;
    bool empty = false;
};

// Quiet sky at (i, j): the ring (irc 1) or the full outer circle (irc 0)
// of the tables ap, up to msky pixels.  sky and sig start from the values
// given.
SkyResult sky_at(const Frame& f, const apert_t& ap, int irc, int i, int j, std::vector<float>& work, int msky, float sky0 = 0.0f) {
    SkyResult r;
    r.sky = sky0;
    int n3 = 0, ipr = 0;
    rcsky(ap, f.mix, irc, r.sky, r.sig, 1, i, j, f.ni, f.nj, f.v(), f.p.nu, f.p.nv, work, msky, n3, 0, ipr);
    r.empty = ipr == kSkyNoPixels;
    return r;
}

// The three full circles of diameter ior at a third and two thirds of
// the picture (their noises in sig, when given).
std::array<float, 3> circle_skies(const Frame& f, std::vector<float>& work, std::array<float, 3>* sig = nullptr) {
    const int spots[3][2] = {{f.ni / 3, f.nj / 3}, {f.ni / 3, 2 * f.nj / 3}, {2 * f.ni / 3, 2 * f.nj / 3}};
    std::array<float, 3> s{};
    for (std::size_t k = 0; k < 3; ++k) {
        const SkyResult r = sky_at(f, apert, 0, spots[k][0], spots[k][1], work, kSkySample);
        s[k] = r.sky;
        if (sig != nullptr) (*sig)[k] = r.sig;
    }
    return s;
}

float median3(std::array<float, 3> s) {
    std::sort(s.begin(), s.end());
    return s[1];
}

void backup_line(float v) { outln(ff("  Back-up sky value: ", v)); }

// The reject table of a pass, in the order of rejection.
struct Rejects {
    std::vector<int> i, j;
    int count() const { return static_cast<int>(i.size()); }
    void add(int ii, int jj) {
        i.push_back(ii);
        j.push_back(jj);
    }
};

// Clipped sum over a circle (chord table it, half-height irow) centred on
// (ic, jc): the rows inside the picture, each with its own chord.
struct Sum {
    double s = 0.0;
    int n = 0;
};
Sum circle_sum(const Frame& f, const std::vector<int>& it, int irow, int ic, int jc) {
    Sum r;
    for (int d = -irow; d <= irow; ++d) {
        const int j = jc + d;
        if (j < 1 || j > f.nj) continue;
        const int half = it[static_cast<std::size_t>(d + irow)] / 2;
        const int a = std::max(ic - half, 1), b = std::min(ic + half, f.ni);
        if (a > b) continue;
        const std::int32_t* row = f.row(j);
        long long s = 0;
        int n = 0;
        // A blank pixel is no data: the sum and count are of the others.
        for (int i = a; i <= b; ++i) {
            if (is_blank(row[i - 1])) continue;
            s += row[i - 1];
            ++n;
        }
        r.s += static_cast<double>(s);
        r.n += n;
    }
    return r;
}

// A circle of its own (not in `apert`): chord table and half-height.
struct Circle {
    std::vector<int> it = std::vector<int>(kMaxApDiam, 0);
    int irow = 0, n = 0;
    bool build(int d, int iw) {
        float qq = 0.0f, rr = 0.0f, pp = 0.0f;
        aparay(d, it, irow, qq, rr, pp, n, iw);
        return n >= 0;
    }
};

}  // namespace

void adjposf(int& nob, std::span<int> ijoi, std::span<int> ijoj, std::span<int> idob, int nrej, std::span<const int> irej,
             std::span<const int> jrej, int iadd, int nfr, const Pics& p) {
    const int old = nob;
    int o = 0;
    for (int k = 0; k < old; ++k) {
        const std::size_t u = static_cast<std::size_t>(k);
        if (idob[u] == kObjRejected) continue;
        const std::size_t w = static_cast<std::size_t>(o);
        ijoi[w] = ijoi[u];
        ijoj[w] = ijoj[u];
        idob[w] = idob[u];
        ++o;
    }
    nob = o;
    outln(" ....original # of obj:" + fmt::I(old, 6) + ", rejected:" + fmt::I(nrej, 5) + ", current: " + fmt::I(o, 5));
    outln(" ...writing reject.pos");
    const std::string name = "reject" + std::to_string(std::abs(iadd)) + ".pos";
    OutFile file;
    if (opennew(file, kOpennewMoveAside, static_cast<int>(name.size()), name) != 0) return;
    {
        Sink out(file);
        Line l;
        pos_reject_header(l, nrej);
        l.emit(out);
        for (int k = 0; k < nrej; ++k) {
            const std::size_t u = static_cast<std::size_t>(k);
            pos_finder_line(l, irej[u], jrej[u], iadd, picture_value(nfr, irej[u], jrej[u], p), k + 1);
            l.emit(out);
        }
    }
    file.close();
}

namespace {

// Closes up list nfr and writes the reject file with the given mark.
void finish(int nfr, const Rejects& r, int mark, const Pics& p) {
    adjposf(objcat.nob(nfr), list_i(nfr), list_j(nfr), list_code(nfr), r.count(), r.i, r.j, mark, nfr, p);
}

}  // namespace

bool reject_list_usable(int nfr) {
    if (nfr > objcat.nposfil || nfr > kListStore) {
        outln(ff(" *** Frame number must be <=", objcat.nposfil, " for Position File"));
        return false;
    }
    return frame_loaded(nfr);
}

bool rchkpos(int nfr, const PhotParm& parm, const Pics& p) {
    if (!reject_list_usable(nfr)) return true;
    if (parm.ior > kMaxSharpSky) {
        outln(ff(" ***** SKY DIAMETER TOO LARGE ****"));
        return true;
    }
    // The object aperture held to 3..7 for this run; the setting stays.
    Circle obj;
    obj.build(std::clamp(parm.iobjdiam, 3, 7), 1);
    if (!sky_ring_tables(parm, 1)) return true;
    const Frame f{p, nfr, pic.nii(nfr), pic.njj(nfr), sky_mix(parm, p)};
    std::vector<float> work(kSkySample);
    const std::array<float, 3> s = circle_skies(f, work);
    const float backup = (median3(s) + s[0]) / 2.0f;
    backup_line(backup);

    // A divisor of 1 or below in size tests nothing: no object is sharp.
    const float d = std::fabs(parm.rwd);
    const bool test = sharp_test_runs(d);
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr), cc = list_code(nfr);
    Rejects r;
    float sky = backup, sig = std::sqrt(std::fabs(backup));
    int nsharp = 0;
    const int nob = test ? objcat.nob(nfr) : 0;
    for (int k = 1; k <= nob; ++k) {
        const std::size_t u = static_cast<std::size_t>(k - 1);
        const int i = ci[u], j = cj[u];
        if (!f.inner(i, j)) continue;  // no neighbours all round: not tested
        // An empty ring keeps the sky of the previous measurement.
        const SkyResult ring = sky_at(f, apert, 1, i, j, work, kSkySample, sky);
        sky = ring.sky;
        if (!ring.empty) sig = ring.sig;
        if (sky < kNoSkyLevel) sky = backup;
        // The base lies the ring's noise below its sky (its square root
        // only on a sky whose noise it is).
        int side = 0, diag = 0;
        sharp_counts(p, nfr, i, j, sky, sig, d, side, diag);
        if (!sharp_object(side, diag)) continue;
        ++nsharp;
        if (nsharp > kRejectCap) {
            outln("  +++ rejection buffer overflows (" + fmt::Iscreen(nsharp, 4) + ") stopped at obj#" + fmt::Iscreen(k, 6));
            break;
        }
        r.add(i, j);
        cc[u] = kObjRejected;
    }
    finish(nfr, r, kSharpMark, p);
    return true;
}

bool zapcosray(int nfr, const PhotParm& parm, const Pics& p) {
    if (!reject_list_usable(nfr)) return true;
    outln("  Sharp object rejection: criterion: RWD=" + fmt::F(parm.rwd, 6, 2) + " = (peak/adjacent pix)");
    if (parm.ior > kMaxZapSky) {
        outln(ff(" ***** SKY DIAMETER TOO LARGE ****"));
        return true;
    }
    if (!sky_ring_tables(parm, 1)) return true;
    const Frame f{p, nfr, pic.nii(nfr), pic.njj(nfr), sky_mix(parm, p)};
    std::vector<float> work(kZapSample);
    const float s1 = sky_at(f, apert, 1, f.ni / 3, f.nj / 3, work, kZapSample).sky;
    const float s2 = sky_at(f, apert, 1, 2 * f.ni / 3, 2 * f.nj / 3, work, kZapSample).sky;
    const float backup = (s1 + s2) / 2.0f;
    backup_line(backup);

    // The divisor with its sign; one of 1 or below in size tests nothing
    // (every neighbour would be low), and the pass zaps nothing.
    const float d = parm.rwd;
    const bool test = sharp_test_runs(d);
    int n = 1, num = 1, zapped = 0;
    while (test && n <= objcat.nob(nfr)) {
        const int i = objcat.ijoi(n, nfr), j = objcat.ijoj(n, nfr);
        if (!f.inner(i, j)) {  // no neighbours all round: not tested
            ++n;
            ++num;
            continue;
        }
        const SkyResult s = sky_at(f, apert, 1, i, j, work, kZapSample);
        if (s.empty) return true;  // the pass ends; objects removed stay removed
        const float sky = s.sky < kNoSkyLevel ? backup : s.sky;
        int side = 0, diag = 0;
        sharp_counts(p, nfr, i, j, sky, s.sig, d, side, diag);
        if (sharp_object(side, diag)) {
            outln("  Object #" + fmt::I(num, 4) + " rejected @" + fmt::I(i, 5) + fmt::I(j, 5) + " -- " + fmt::I(f.at(i - 1, j), 6) +
                  fmt::I(f.at(i, j), 6) + fmt::I(f.at(i + 1, j), 6));
            const int one[1] = {n};
            delobj(one, nfr);
            ++zapped;
        } else {
            ++n;
        }
        ++num;
    }
    outln(ff("  total number zapped: ", zapped));
    return true;
}

namespace {

// The halo map and its work: a 201 x 201 picture of its own, map pixel
// (a, b) at [(b - 1) 201 + a - 1].
struct HaloWork {
    std::vector<std::int32_t> map = std::vector<std::int32_t>(kMap * kMap, 0);
    std::vector<std::int32_t> smooth = std::vector<std::int32_t>(kMap * kMap, 0);
    std::vector<int> iseg = std::vector<int>(kMap * kMap, 0), jseg = std::vector<int>(kMap * kMap, 0);
    std::vector<float> line = std::vector<float>(kProfile, 0.0f);
    std::vector<float> halo;
    std::int32_t& at(int a, int b) { return map[static_cast<std::size_t>(b - 1) * kMap + static_cast<std::size_t>(a - 1)]; }
};

// Copies the 201 x 201 block centred on (i0, j0) into the map; a block
// that crosses the picture's edge is first filled with the level.
void load_map(const Frame& f, int i0, int j0, std::int32_t level, HaloWork& w) {
    const int ia = i0 - kMapCentre + 1, ja = j0 - kMapCentre + 1;
    const bool inside = ia >= 1 && ja >= 1 && ia + kMap - 1 <= f.ni && ja + kMap - 1 <= f.nj;
    if (!inside) std::fill(w.map.begin(), w.map.end(), level);
    for (int b = 1; b <= kMap; ++b) {
        const int j = ja + b - 1;
        if (j < 1 || j > f.nj) continue;
        const int a1 = std::max(1, 2 - ia), a2 = std::min(kMap, f.ni - ia + 1);
        if (a1 > a2) continue;
        const std::int32_t* row = f.row(j) + (ia + a1 - 2);
        // A blank pixel is no data: it takes the level, as beyond the edge.
        std::replace_copy(row, row + (a2 - a1 + 1), &w.at(a1, b), kBlankPixel, level);
    }
}

// 3 x 3 box smoothing of the map: each pixel the rounded mean of its
// neighbours inside the map, itself included.
void smooth_map(HaloWork& w) {
    for (int b = 1; b <= kMap; ++b)
        for (int a = 1; a <= kMap; ++a) {
            long long s = 0;
            int n = 0;
            for (int y = std::max(b - 1, 1); y <= std::min(b + 1, kMap); ++y)
                for (int x = std::max(a - 1, 1); x <= std::min(a + 1, kMap); ++x) {
                    s += w.at(x, y);
                    ++n;
                }
            w.smooth[static_cast<std::size_t>(b - 1) * kMap + static_cast<std::size_t>(a - 1)] =
                nint(static_cast<double>(s) / static_cast<double>(n));
        }
    w.map.swap(w.smooth);
}

// The map value at picture pixel (i, j) of the object at (i0, j0); 0
// outside the map.
int map_value(HaloWork& w, int i0, int j0, int i, int j) {
    const int a = i - i0 + kMapCentre, b = j - j0 + kMapCentre;
    if (a < 1 || b < 1 || a > kMap || b > kMap) return 0;
    return w.at(a, b);
}

// The list's entries in J order (the window of neighbours is a run of
// them): order[q] is an entry number from 1, equal J keeping list order.
std::vector<int> j_order(int nfr, int nob) {
    std::vector<int> order(static_cast<std::size_t>(nob));
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return objcat.ijoj(a, nfr) < objcat.ijoj(b, nfr); });
    return order;
}

}  // namespace

bool chalopos(int nfr, int nfm, const PhotParm& parm, const Pics& p) {
    if (!reject_list_usable(nfr)) return true;
    if (nfm < 1 || nfm == nfr || nfm >= p.kf) {
        outln("  *** a frame for the contour map is needed, nothing done ***");
        return true;
    }
    const int d0 = std::max(parm.iobjdiam, 5);
    Circle big, small;
    if (!big.build(d0, 0) || !small.build(parm.iobjdiam, 0)) return true;
    if (!sky_ring_tables(parm, 1)) return true;
    const Frame f{p, nfr, pic.nii(nfr), pic.njj(nfr), sky_mix(parm, p)};
    std::vector<float> work(kSkySample);
    std::array<float, 3> noises{};
    const float backup = median3(circle_skies(f, work, &noises));
    backup_line(backup);
    // The tests against the sky read in its noise: a local sky below
    // kNoSkyLevel is no sky only on a frame whose sky stands well above
    // its noise (on a sky-subtracted frame or a bias it is the sky), and an
    // object bright enough to map its halo stands above its sky as 0.2
    // times a sky of kRatioSky does.
    const float noise = median3(noises);
    const bool raw_sky = !sky_near_noise(backup, noise);
    const auto sky_or_backup = [&](float sky) { return raw_sky && sky < kNoSkyLevel ? backup : sky; };
    const float bright = 0.2f * ratio_level(noise);

    const int nob = objcat.nob(nfr);
    const int w = static_cast<int>(static_cast<long long>(kHaloRows) * nob / f.nj);
    const std::vector<int> order = j_order(nfr, nob);
    HaloWork hw;
    hw.halo.resize(kSkySample);
    Rejects r;
    bool mapped = false;
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr), cc = list_code(nfr);
    auto I = [&](int k) { return ci[static_cast<std::size_t>(k - 1)]; };
    auto J = [&](int k) { return cj[static_cast<std::size_t>(k - 1)]; };
    auto C = [&](int k) -> int& { return cc[static_cast<std::size_t>(k - 1)]; };
    // The wide ring of the halos' contour levels, in tables of its own: the
    // sky ring of `apert` stays as it is.
    thread_local apert_t wide;
    wide = apert;
    aparay_sky(wide, kHaloOuter, 0);
    aparay_ap(wide, 1, kHaloInner, 0);
    // The ring around a neighbour: the rows of the ior circle less the iir
    // circle, clipped to the picture.
    const int orow = apert.irow2, irow = apert.irow1(1);
    for (int q = 0; q < nob; ++q) {
        const int i = order[static_cast<std::size_t>(q)];
        if (C(i) == kObjRejected) continue;
        const int i0 = I(i), j0 = J(i);
        if (!f.inner(i0, j0)) continue;  // its neighbourhood leaves the picture
        const SkyResult s0r = sky_at(f, apert, 1, i0, j0, work, kSkySample);
        if (s0r.empty) continue;
        const float s0 = sky_or_backup(s0r.sky);
        const Sum sum0 = circle_sum(f, big.it, big.irow, i0, j0);
        if (sum0.n == 0) continue;
        const float f0 = static_cast<float>((sum0.s - static_cast<double>(sum0.n) * s0) / sum0.n);
        if (!(f0 > bright)) continue;

        load_map(f, i0, j0, nint(s0), hw);
        mapped = true;
        // The halo's contour level from a wide ring.
        const SkyResult sb = sky_at(f, wide, 1, i0, j0, work, kSkySample, s0);
        const int level = nint(parm.conthres * sb.sig + sb.sky);
        smooth_map(hw);
        int npx = 0;
        segcon(kMapCentre, kMapCentre, level, hw.iseg, hw.jseg, npx, kMap, kMap, hw.map, kMap, kMap);
        std::fill(hw.map.begin(), hw.map.end(), 0);
        for (int m = 0; m < npx; ++m) hw.at(hw.iseg[static_cast<std::size_t>(m)], hw.jseg[static_cast<std::size_t>(m)]) = 1;

        for (int qk = std::max(0, q - w); qk <= std::min(nob - 1, q + w); ++qk) {
            const int k = order[static_cast<std::size_t>(qk)];
            if (k == i || C(k) == kObjRejected) continue;
            const int ik = I(k), jk = J(k);
            if (std::abs(ik - i0) > kMapReach || std::abs(jk - j0) > kMapReach) continue;
            if (map_value(hw, i0, j0, ik, jk) != 1) continue;
            // No line to a neighbour at the object's own place, and no
            // values of one off the picture: such a neighbour is kept.
            if ((ik == i0 && jk == j0) || !on_picture(nfr, ik, jk)) continue;
            outln(" ...Within Obj#" + fmt::Iscreen(i, 5) + "(" + fmt::Iscreen(i0, 5) + fmt::Iscreen(j0, 5) + ") -- " + " find obj#" + fmt::Iscreen(k, 5) + "(" +
                  fmt::I(ik, 5) + fmt::I(jk, 5) + ")");
            int npt = 0;
            mkline(i0, j0, ik, jk, npt, kProfile, hw.line, f.ni, f.nj, f.v(), p.nu, p.nv);
            if (npt < 2) continue;  // no minimum to look for
            const auto x = [&](int m) { return hw.line[static_cast<std::size_t>(m - 1)]; };
            float xmin = 0.75f * x(1) + 0.25f * x(2);
            int pos = 2;
            for (int m = 3; m <= npt - 1; ++m) {
                const float sm = 0.25f * x(m - 1) + 0.5f * x(m) + 0.25f * x(m + 1);
                if (sm < xmin) {
                    xmin = sm;
                    pos = m;
                }
                if (sm <= sb.sky) break;
            }
            const int rad = pos - 1;
            const long long r2 = static_cast<long long>(rad) * rad;
            int nh = 0;
            for (int dy = -orow; dy <= orow && nh < kSkySample; ++dy) {
                const int j = jk + dy;
                if (j < 1 || j > f.nj) continue;
                const int ho = apert.it2(dy + orow + 1) / 2;
                const int hi = std::abs(dy) <= irow ? apert.it1(dy + irow + 1, 1) / 2 : -1;
                for (int i2 = std::max(ik - ho, 1); i2 <= std::min(ik + ho, f.ni) && nh < kSkySample; ++i2) {
                    if (std::abs(i2 - ik) <= hi) continue;
                    if (map_value(hw, i0, j0, i2, j) != 1) continue;
                    const long long di = i2 - i0, dj = j - j0;
                    if (di * di + dj * dj <= r2) continue;
                    hw.halo[static_cast<std::size_t>(nh++)] = static_cast<float>(f.at(i2, j));
                }
            }
            if (nh == 0) {
                outln(ff(" +++ no sky pixel, not done +++"));
                break;
            }
            int nz3 = 0, niter = 0;
            float mean = 0.0f, median = 0.0f, mode = 0.0f, sig = 0.0f, skew = 0.0f, rej = 0.0f, onemean = 0.0f;
            mmm(hw.halo, nh, nz3, mean, median, mode, sig, skew, rej, niter, 1.0f, onemean);
            float sk = median;
            outln(" #pix" + fmt::I(nz3, 5) + " " + "mean,med,mod,sky:" + fmt::F(mean, 8, 1) + fmt::F(median, 8, 1) + fmt::F(mode, 8, 1) +
                  fmt::F(sk, 8, 1) + " sig" + fmt::F(sig, 7, 2) + fmt::I(rad, 4));
            sk = sky_or_backup(sk);
            const Sum sk1 = circle_sum(f, small.it, small.irow, ik, jk);
            if (sk1.n == 0) continue;
            const float mk = static_cast<float>(sk1.s / sk1.n);
            const float fk = mk - sk;
            // Within thresky noise units of the halo's sky (the ratio
            // mk / sk against 1 + thresky sig / sk, which turns round on a
            // sky below 0).
            if (fk <= f0 && fk < parm.thresky * sig) {
                C(k) = kObjRejected;
                r.add(ik, jk);
                outln(ff("  ++rejected :", k, ik, jk));
            }
        }
    }
    // The map frame keeps the area map of the last object examined, as far
    // as the frame's storage reaches.
    if (mapped) {
        const int na = std::min(kMap, p.nu), nbm = std::min(kMap, p.nv);
        for (int b = 1; b <= nbm; ++b) std::copy_n(&hw.at(1, b), na, &p.ix(1, b, nfm));
    }
    finish(nfr, r, kHaloMark, p);
    return true;
}

}  // namespace xov
