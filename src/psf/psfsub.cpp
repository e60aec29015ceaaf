#include "psf/psfsub.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "imageops/move.h"
#include "numeric/numlib.h"
#include "numeric/sinckernel.h"
#include "psf/psfcircle.h"
#include "psf/psfcut.h"
#include "psf/psfmatch.h"
#include "psf/sincshif.h"
#include "photometry/sinc_cmd.h"

namespace xov {

namespace {

using fmt::F;
using fmt::I;

// Answers last given to "psfs", offered as the defaults and reused by "*".
struct PsfsDefaults {
    int io = 0, jo = 0, d1 = 0, d2 = 0;
    int npsf = 0;  // the PSF star's frame; 0 the object's own frame
    int ipsf = 0, jpsf = 0, dpsf = 0, dsub = 0;
    char letter = ' ';
    float scale = 0.0f;
    std::array<int, 3> excl{};  // directions left out of the gradient test
    int radius = 0;
    float esx = 0.0f, esy = 0.0f;  // the shift entered for the letter "e"
    bool complete = false;  // all that "*" reuses has been answered once
};
PsfsDefaults psfs_last;

constexpr int kMaxObj = 10;

// Answers last given to "mpsf".
struct MpsfDefaults {
    int npsf = 0, nscr = 0, d1 = 0, d2 = 0, ipsf = 0, jpsf = 0, dpsf = 0, nobj = 0, dsub = 0;
    std::array<int, kMaxObj> io{}, jo{};
    std::array<float, kMaxObj> xs{}, ys{}, sc{};
    bool complete = false;  // all that "*" reuses has been answered once
};
MpsfDefaults mpsf_last;

constexpr int kMaxIter = 20;

bool is_star(std::string_view s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return false;
    const auto b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1) == "*";
}

// poratio, the ratio of the object's net peak to the PSF's, both above the
// PSF's sky, with its line; false (and a " ***" line) when the PSF's peak
// equals its sky, which leaves the ratio undefined.
bool peak_ratio(const char* label, std::int32_t objpix, std::int32_t psfpix, float psky, float& poratio) {
    // A peak without a value gives no ratio: nothing is subtracted.
    if (is_blank(objpix) || is_blank(psfpix)) {
        outln(kOnlyBlankPixels);
        return false;
    }
    const float net = static_cast<float>(psfpix) - psky;
    if (net == 0.0f) {
        outln("  *** PSF peak equals the PSF sky: ratio undefined, nothing subtracted");
        return false;
    }
    poratio = (static_cast<float>(objpix) - psky) / net;
    const long long sk = nint(psky);
    outln(std::string(label) + I(objpix - sk, 6) + ",  for PSF:" + I(psfpix - sk, 6) + "   " + F(poratio, 6, 2));
    return true;
}

// "*" with nothing to reuse: refused, nothing changed.
bool nothing_to_repeat(bool complete, const char* word) {
    if (complete) return false;
    outln(std::string("  *** no earlier ") + word + " answers to reuse: type " + word + " without * ***");
    return true;
}

bool on_picture(int f, int i, int j) { return i >= 1 && j >= 1 && i <= pic.nii(f) && j <= pic.njj(f); }

// The subtraction diameter a question offers: the one last answered when
// it covers more than a pixel, else the PSF's outer sky diameter, which
// holds the star.
int offered_dsub(int dsub, int dpsf) { return dsub >= 1 ? dsub : std::max(dpsf, 1); }

void print_multiplied(float scale, float poratio) {
    outln("  --- PSF multiplied by" + F(scale, 6, 3) + " for scaling to" + F(scale / poratio, 6, 3) +
          " times of pk of obj,");
    outln("      (delta m from *:" + F(-2.5f * std::log10(std::max(scale, 1e-5f)), 7, 3) + ")");
}

// The object pixels a subtraction can change, kept so that a trial can be
// undone.
struct SavedRect {
    CircleRect r;
    std::vector<std::int32_t> v;
    void save(int f, const Pics& p) {
        if (r.empty()) return;
        const int w = r.i2 - r.i1 + 1;
        v.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(r.j2 - r.j1 + 1));
        for (int j = r.j1; j <= r.j2; ++j)
            std::copy_n(&p.ix(r.i1, j, f), w, &v[static_cast<std::size_t>(j - r.j1) * w]);
    }
    void restore(int f, const Pics& p) const {
        if (r.empty()) return;
        const int w = r.i2 - r.i1 + 1;
        for (int j = r.j1; j <= r.j2; ++j)
            std::copy_n(&v[static_cast<std::size_t>(j - r.j1) * w], w, &p.ix(r.i1, j, f));
    }
};

// How the search judges the object's centre.
struct FlatTest {
    bool ring = false;    // ring test, else the direction test
    bool median = false;  // ring values as medians, else means
    bool inner = false;   // the inner ring, else the outer one
    int radius = 1;
    std::array<bool, 9> skip{};  // directions 1..8 left out
};

// The mean or median of the valued pixels v (blank ones already left out).
float ring_value(std::vector<float>& v, bool median) {
    if (median) return slomed(static_cast<int>(v.size()), v);
    float s = 0.0f;
    for (float x : v) s += x;
    return s / static_cast<float>(v.size());
}

// +1 still a peak, -1 a dip, 0 flat.
int flat_test(const FlatTest& t, int nfr, int io, int jo, const Pics& p) {
    if (t.ring) {
        // Blank pixels are left out of the centre and the ring; with no
        // valued pixel in either nothing can be judged, and the search stops.
        const auto take = [&](std::initializer_list<std::array<int, 2>> at, std::vector<float>& v) {
            for (const auto& d : at) {
                const std::int32_t x = edge_pixel(p, nfr, io + d[0], jo + d[1]);
                if (!is_blank(x)) v.push_back(static_cast<float>(x));
            }
        };
        std::vector<float> centre, ring;
        take({{0, 0}}, centre);
        if (t.inner) {
            take({{-1, 0}, {1, 0}, {0, -1}, {0, 1}}, ring);
        } else {
            take({{-1, 0}, {1, 0}, {0, -1}, {0, 1}}, centre);
            take({{-2, 0}, {2, 0}, {0, -2}, {0, 2}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}}, ring);
        }
        if (centre.empty() || ring.empty()) return 0;
        const float diff = ring_value(centre, t.median) - ring_value(ring, t.median);
        if (diff > 0.1f) return 1;
        if (diff < 0.0f) return -1;
        return 0;
    }
    const int r = t.radius;
    static constexpr std::array<std::array<int, 2>, 8> kDir{
        {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}}};
    bool flat = false;
    for (int k = 1; k <= 8; ++k) {
        if (t.skip[static_cast<std::size_t>(k)]) continue;
        const auto& dd = kDir[static_cast<std::size_t>(k - 1)];
        int itg = 0;
        if (setder(io, jo, io + dd[0] * r, jo + dd[1] * r, itg, nfr, p) == 1) return -1;
        if (itg == 0) flat = true;
    }
    return flat ? 0 : 1;
}

// The search for the fraction sc of the object's peak that leaves its
// centre flat; the subtraction of the stopping trial stays, and when none
// stops the object is as before.
void search(int nfr, int kp, int io, int jo, int ipc, int jpc, float psky, float poratio, int dsub,
            const FlatTest& t, const Pics& p) {
    SavedRect saved{psf_circle_rect(nfr, kp, io, jo, ipc, jpc, dsub, p), {}};
    saved.save(nfr, p);
    float sc = 0.5f, prev = 0.0f, tried = sc;
    for (int it = 1; it <= kMaxIter; ++it) {
        tried = sc;
        outln(ff("  Iter# ", it, "  SC = ", sc));
        pssub(nfr, kp, io, jo, ipc, jpc, psky, sc * poratio, dsub, p);
        for (int a = -1; a <= 1; ++a)
            outln(I(edge_pixel(p, nfr, io + a, jo + 1), 7) + I(edge_pixel(p, nfr, io + a, jo), 7) +
                  I(edge_pixel(p, nfr, io + a, jo - 1), 7));
        const int g = flat_test(t, nfr, io, jo, p);
        if (g == 0) break;
        const float step = std::fabs(sc - prev) / 2.0f;
        float next = g < 0 ? sc - step : sc + step;
        if (step <= 0.0002f) {
            if (g > 0) break;
            outln("  ... slight over-subtraction, refining...");
            next = sc - 0.0005f;
        }
        prev = sc;
        sc = next;
        saved.restore(nfr, p);
    }
    const float scale = tried * poratio;
    outln(" -- Best solution: SC (fraction of object subtracted)=" + F(tried, 5, 3));
    outln("  Scale as fraction of PSF:" + F(scale, 7, 3) + " (del mag " +
          F(-2.5f * std::log10(std::max(scale, 1e-6f)), 7, 3) + ")");
}

// The directions left out (scale below -1e-7) and the gradient test chosen
// by the user.  False at an end of input.
bool ask_flat_test(PsfsDefaults& d, bool ask_dirs, FlatTest& t) {
    if (ask_dirs) {
        for (;;) {
            outln("  Enter directions (3) for no gradient check (1-8, 1=0 deg, c-clockwise)");
            out("   (dflt: " + I(d.excl[0], 2) + I(d.excl[1], 2) + I(d.excl[2], 2) + "): ");
            const int st = readi4(3, d.excl[0], d.excl[1], d.excl[2]);
            if (st == kRead4Eof) return false;
            if (st != kRead4Error) break;
        }
        for (int e : d.excl)
            if (e >= 1 && e <= 8) t.skip[static_cast<std::size_t>(e)] = true;
    }
    outln("   Enter gradient test radius (int., default" + I(d.radius, 3) + ")");
    out("     (Options: integers, m1,m2,a1,a2=median/ave of rings): ");
    std::string ans;
    if (read_raw(ans, 2) != ReadStatus::ok) return false;
    const char c0 = ans[0];
    if (c0 == 'm' || c0 == 'a') {
        t.ring = true;
        t.median = c0 == 'm';
        t.inner = ans[1] == '1';
        return true;
    }
    // Only the first character counts: "12" is the radius 1.
    if (std::isdigit(static_cast<unsigned char>(c0)) != 0)
        d.radius = c0 - '0';
    else
        d.radius = std::max(d.radius, 1);
    t.radius = d.radius;
    return true;
}

}  // namespace

int setder(int i1, int j1, int i2, int j2, int& itg, int nfr, const Pics& p) {
    const int ni = std::clamp(pic.nii(nfr), 0, p.nu), nj = std::clamp(pic.njj(nfr), 0, p.nv);
    const int si = (i2 > i1) - (i2 < i1), sj = (j2 > j1) - (j2 < j1);
    std::array<float, 20> v{};
    int n = 0;
    long long i = i1, j = j1;
    // The walk ends at a blank pixel: no data beyond it is compared.
    while (n < 20 && i >= 1 && i <= ni && j >= 1 && j <= nj) {
        const std::int32_t x = p.ix(static_cast<int>(i), static_cast<int>(j), nfr);
        if (is_blank(x)) break;
        v[static_cast<std::size_t>(n++)] = static_cast<float>(x);
        if (i == i2 && j == j2) break;
        i += si;
        j += sj;
    }
    for (int k = 0; k + 1 < n; ++k)
        if (v[static_cast<std::size_t>(k)] < v[static_cast<std::size_t>(k + 1)]) {
            itg = -1;
            return 1;
        }
    itg = 1;
    for (int k = 0; k + 1 <= n - 3; ++k)
        if (v[static_cast<std::size_t>(k)] == v[static_cast<std::size_t>(k + 1)]) itg = 0;
    return 2;
}

bool psfsub(int nfr, std::string_view str, const Pics& p) {
    const int kf = p.kf;
    if (querynfr(nfr, kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (!sincparm_ok(sinc_settings())) return true;
    PsfsDefaults& d = psfs_last;
    const bool star = is_star(str);
    const int kw = kf - 1;
    if (star) {
        if (nothing_to_repeat(d.complete, "psfs")) return true;
        if (d.npsf == nfr) d.npsf = 0;
        // The remembered positions must lie on the pictures they are used on.
        if (!on_picture(nfr, d.io, d.jo) || !on_picture(d.npsf == 0 ? nfr : d.npsf, d.ipsf, d.jpsf)) {
            outln(ff("  ***** CO-ORDINATES TOO LARGE OR <0 ****"));
            return true;
        }
        outln(ff("   Default object position: ", d.io, d.jo));
    } else {
        for (;;) {
            outln("  Enter frame number of PSF:");
            out("   <cr> if PSF is in same frame as object: ");
            int v = 0, u = 0, w = 0;
            const int st = readi4(1, v, u, w);
            if (st == kRead4Eof) return true;
            if (st == kRead4Error) continue;
            d.npsf = st == kRead4Blank || v == nfr ? 0 : v;
            break;
        }
        if (d.npsf != 0) {
            if (querynfr(d.npsf, kf, 0) != kQnfrDone) return true;
            if (d.npsf == nfr) d.npsf = 0;
        }
        if (d.npsf == 0)
            outln(ff("  ++++ Warning: frame ", kw, " to be used for PSF"));
        else
            outln("  +++ assuming PSF in" + I(d.npsf, 2) + " already shifted to match");
    }
    const bool same = d.npsf == 0;
    // The cut-out goes to frame kf - 1, which must not be the object's.
    if (same && kw <= nfr) {
        outln(ff("  **** ERROR: Cannot do PSFS for frame ", nfr));
        return true;
    }
    // The cut-out replaces frame kf - 1: "*" names it as the full form does.
    if (star && same) outln(ff("  ++++ Warning: frame ", kw, " to be used for PSF"));
    if (!star) {
        offer_centre(nfr, d.io, d.jo);
        if (!ask_position("  Enter integer co-ordinates of object (dflt" + I(d.io, 5) + I(d.jo, 5) + "): ", nfr, d.io, d.jo))
            return true;
        if (!ask_ring("   Enter inner and outer sky ring diameters for object (dflt", d.d1, d.d2)) return true;
    }
    const auto d1 = static_cast<float>(d.d1);
    float ox = 0.0f, oy = 0.0f, osky = 0.0f;
    centroid1(nfr, d.io, d.jo, d1, d.d2, p, ox, oy, osky);
    print_centroid("     Centroid: ", ox, oy, osky);
    if (!star) {
        offer_centre(same ? nfr : d.npsf, d.ipsf, d.jpsf);
        if (!ask_position("  Enter integer co-ordinates of PSF (dflt:" + I(d.ipsf, 5) + I(d.jpsf, 5) + "): ", same ? nfr : d.npsf,
                          d.ipsf, d.jpsf))
            return true;
        if (!ask_outer("   Enter outer sky ring diameter for PSF (dflt", d.d1, d.dpsf)) return true;
    }
    float px = 0.0f, py = 0.0f, psky = 0.0f;
    centroid1(same ? nfr : d.npsf, d.ipsf, d.jpsf, d1, d.dpsf, p, px, py, psky);
    print_centroid("     Centroid: ", px, py, psky);
    if (!star) {
        d.dsub = offered_dsub(d.dsub, d.dpsf);
        if (!ask1i("   Enter DIAMETER (int pix) of region of subtraction (default" + I(d.dsub, 4) + "): ", d.dsub))
            return true;
        d.complete = true;
    }

    // The PSF: a shifted cut-out of the star, or the other frame as it is.
    int kp = d.npsf, ipc = d.ipsf, jpc = d.jpsf;
    if (same) {
        const long long m = static_cast<long long>(xovarm.isincf) + d.dsub - 1;
        if (m < 1 || m > std::min(p.nu, p.nv)) {
            outln("   *** PSF cut-out of " + std::to_string(m) + " pixels does not fit in a frame of " +
                  std::to_string(p.nu) + " x " + std::to_string(p.nv) + " ***");
            return true;
        }
        const int mm = static_cast<int>(m), ic = mm / 2 + 1;
        cut_square(nfr, kw, d.ipsf, d.jpsf, mm, p);
        const float relx = (ox - static_cast<float>(d.io)) - (px - static_cast<float>(d.ipsf));
        const float rely = (oy - static_cast<float>(d.jo)) - (py - static_cast<float>(d.jpsf));
        outln("   ..Relative position (I, J axis):" + two4(relx, rely, 8));
        for (;;) {
            outln("   Enter d=default shift, m=iterative matching (2pt), n=iter matching (9pt),");
            std::string ans;
            if (askstr("    e=user entered shift: (" + std::string(1, d.letter) + "):", 1, ans) == kReadEof) return true;
            if (ans[0] != ' ') d.letter = ans[0];
            if (d.letter != 'n') break;
            outln(" ...Iterative matching of central 9 pixels:");
            outln("    +++ NOT AVAILABLE +++");
        }
        if (d.letter == 'd') {
            sincshif(kw, relx, rely, p);
        } else if (d.letter == 'e') {
            if (!ask2r("   Enter fractional pixel shift for PSF in I, J: ", d.esx, d.esy)) return true;
            sincshif(kw, d.esx, d.esy, p);
        } else if (d.letter == 'm') {
            outln(" ...Iterative matching of 2nd highest points:");
            float xs = relx, ys = rely, tx = 0.0f, ty = 0.0f;
            if (!psfmat(nfr, kw, d.io, d.jo, ic, ic, osky, psky, xs, ys, tx, ty, p)) return true;
        }
        float cx = 0.0f, cy = 0.0f, csky = 0.0f;
        centroid1(kw, ic, ic, d1, std::min(d.dpsf, mm), p, cx, cy, csky);
        outln("   Centroid of shifted PSF: " + two4(cx, cy, 10));
        kp = kw;
        ipc = ic;
        jpc = ic;
    }

    float poratio = 0.0f;
    if (!peak_ratio("  Net peak value for obj:", edge_pixel(p, nfr, d.io, d.jo), edge_pixel(p, kp, ipc, jpc), psky,
                    poratio))
        return true;
    outln("    Enter scaling as fraction of PSF peak");
    if (!ask1r("    (0 for subtracting. max. psf possible) dr:" + F(d.scale, 5, 2) + ": ", d.scale)) return true;
    pic.nfl(6, nfr) = 1;
    if (d.scale > 1e-5f) {
        print_multiplied(d.scale, poratio);
        pssub(nfr, kp, d.io, d.jo, ipc, jpc, psky, d.scale, d.dsub, p);
        return true;
    }
    FlatTest t;
    if (!ask_flat_test(d, d.scale < -1e-7f, t)) return true;
    search(nfr, kp, d.io, d.jo, ipc, jpc, psky, poratio, d.dsub, t, p);
    return true;
}

bool mpsfsub(int nfr, std::string_view str, const Pics& p) {
    const int kf = p.kf;
    if (querynfr(nfr, kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    if (!sincparm_ok(sinc_settings())) return true;
    MpsfDefaults& d = mpsf_last;
    const bool star = is_star(str);
    if (star && nothing_to_repeat(d.complete, "mpsf")) return true;
    if (!star && d.npsf >= 1 && d.nscr >= 1) {
        if (!ask2i("  Enter frame number of PSF and scratch frame [" + I(d.npsf, 2) + I(d.nscr, 2) + "]: ", d.npsf,
                   d.nscr))
            return true;
    } else if (!star) {
        // Nothing answered yet: no frames to offer.
        for (;;) {
            int a = 0, b = 0;
            if (!ask2i("  Enter frame number of PSF and scratch frame: ", a, b)) return true;
            if (a >= 1 && b >= 1) {
                d.npsf = a;
                d.nscr = b;
                break;
            }
            outln("   +++ two frame numbers wanted: the PSF's frame and a scratch frame +++");
            if (blank_refused()) return true;
        }
    }
    if (querynfr(d.npsf, kf, 0) != kQnfrDone || querynfr(d.nscr, kf, 0) != kQnfrDone) return true;
    // Each object's PSF is shifted in the scratch frame: it must be neither
    // the object's frame nor the PSF's.
    if (d.nscr == nfr || d.nscr == d.npsf) {
        outln("  *** Scratch frame must differ from the object and PSF frames");
        return true;
    }
    if (!star) {
        if (!ask_ring("   Enter inner and outer sky ring diameters for object [", d.d1, d.d2, "]: ")) return true;
        offer_centre(d.npsf, d.ipsf, d.jpsf);
        if (!ask_position("  Enter integer co-ordinates of PSF [" + I(d.ipsf, 5) + I(d.jpsf, 5) + "]: ", d.npsf, d.ipsf, d.jpsf))
            return true;
        if (!ask_outer("   Enter outer sky ring diameter for PSF [", d.d1, d.dpsf, "]: ")) return true;
        d.nobj = std::clamp(d.nobj, 1, kMaxObj);
        if (!ask1i("  Enter number (<=10) of objects to be subtracted [" + I(d.nobj, 3) + "]: ", d.nobj)) return true;
        d.complete = true;
    }
    d.nobj = std::clamp(d.nobj, 1, kMaxObj);
    for (std::size_t k = 0; k < static_cast<std::size_t>(d.nobj); ++k) {
        outln("  ...Object" + I(static_cast<int>(k) + 1, 3));
        offer_centre(nfr, d.io[k], d.jo[k]);
        if (!ask_position("   Enter integer position [" + I(d.io[k], 5) + I(d.jo[k], 5) + "]: ", nfr, d.io[k], d.jo[k]))
            return true;
        // A scale of 0 subtracts nothing: with none answered yet the
        // question offers nothing and a blank answer ends the command.
        const bool offer = d.sc[k] != 0.0f;
        for (;;) {
            if (offer)
                out("   Enter x and y shift [" + two4(d.xs[k], d.ys[k], 8) + "] * scale [" + F(d.sc[k], 6, 3) + "]: ");
            else
                out("   Enter x and y shift and scale: ");
            const int st = readr4(3, d.xs[k], d.ys[k], d.sc[k]);
            if (st == kRead4Eof) return true;
            if (st == kRead4Blank && !offer) {
                outln("   +++ three values wanted: the x and y shift and the scale +++");
                no_usable_answer();
                return true;
            }
            if (st != kRead4Error) break;
        }
    }
    const auto d1 = static_cast<float>(d.d1);
    float px = 0.0f, py = 0.0f, psky = 0.0f;
    centroid1(d.npsf, d.ipsf, d.jpsf, d1, d.dpsf, p, px, py, psky);
    print_centroid("     Centroid: ", px, py, psky);
    d.dsub = offered_dsub(d.dsub, d.dpsf);
    if (!ask1i("   Enter DIAMETER (int pix) of region of subtraction (default" + I(d.dsub, 4) + "): ", d.dsub))
        return true;
    pic.nfl(6, nfr) = 1;
    for (std::size_t k = 0; k < static_cast<std::size_t>(d.nobj); ++k) {
        outln(ff("  ..... subtracting object", static_cast<int>(k) + 1));
        move(d.npsf, d.nscr, p);
        sincshif(d.nscr, d.xs[k], d.ys[k], p);
        float cx = 0.0f, cy = 0.0f, ssky = 0.0f;
        centroid1(d.nscr, d.ipsf, d.jpsf, d1, std::min(d.dpsf, pic.nii(d.nscr)), p, cx, cy, ssky);
        outln("     Centroid of shifted PSF: " + two4(cx, cy, 10));
        float ox = 0.0f, oy = 0.0f, osky = 0.0f;
        centroid1(nfr, d.io[k], d.jo[k], d1, d.d2, p, ox, oy, osky);
        print_centroid("     Centroid of object: ", ox, oy, osky);
        float poratio = 0.0f;
        if (!peak_ratio("   Net peak value for obj:", edge_pixel(p, nfr, d.io[k], d.jo[k]),
                        edge_pixel(p, d.nscr, d.ipsf, d.jpsf), ssky, poratio))
            continue;
        print_multiplied(d.sc[k], poratio);
        pssub(nfr, d.nscr, d.io[k], d.jo[k], d.ipsf, d.jpsf, ssky, d.sc[k], d.dsub, p);
    }
    return true;
}

}  // namespace xov
