// The "sky" command: the sky of a ring, a circle, an eight-sector ring or
// a rectangle's border, with the user's sky weights.
#include <algorithm>
#include <string>
#include <string_view>

#include "common/apert.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "numeric/regionsky.h"
#include "numeric/satlevel.h"

namespace xov {

namespace {

// Width of the picture's border whose sky a caller without a sky of its
// own offers as the default.
constexpr int kDefaultSkyBorder = 5;

// Defaults of the prompts of "sky" that keep no value elsewhere: the last
// answers of this run.  A centre of 0, 0 stands for the picture's centre.
int last_ic = 0, last_jc = 0;
int last_isize = 51, last_jsize = 51;
int last_ibor = 5;

void modal_line(float sky, float sig) {
    outln("   Modal Sky=" + fmt::F(sky, 11, 4) + "    Sigma/pix = " + fmt::F(sig, 10, 4));
}

// A ring that holds sky pixels: 0 <= inner < outer, within the tables.
bool usable_ring(int d1, int d2) { return d1 >= 0 && d1 < d2 && d2 <= kMaxApDiam; }

// The two ring diameters; false at end of input.  The question offers the
// diameters in force when they make a ring, else a ring that works; a
// pair that makes no ring is refused with what is wanted.
bool ask_ring() {
    int d1 = apert.iap1(1), d2 = apert.iap2;
    if (!usable_ring(d1, d2)) {
        d1 = kOfferedInnerDiam;
        d2 = kOfferedOuterDiam;
    }
    for (;;) {
        outln("   Default inner and outer diameters:" + fmt::I(d1, 5) + fmt::I(d2, 5));
        int a = d1, b = d2;
        if (!ask2i("   --Enter inner and outer diameters (integers) of ring: ", a, b)) return false;
        if (usable_ring(a, b)) {
            apert.iap1(1) = a;
            apert.iap2 = b;
            return true;
        }
        outln("   +++ two diameters wanted, inner below outer, outer up to" + fmt::I(kMaxApDiam, 4) + " +++");
    }
}

}  // namespace

bool csky(int nfr, int ict, int jct, float& sky, float& sig, int& nsky, const Pics& p, std::string_view incode) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    const int nii = std::min(pic.nii(nfr), p.nu);
    const int njj = std::min(pic.njj(nfr), p.nv);

    // A caller with no sky at all (the "sky" command keeps none; a plot
    // section without border pixels: sky and sigma 0) offers the sky of the
    // picture's border, so that the default is this frame's sky, never a 0.
    if (sky == 0.0f && sig == 0.0f) {
        float s = 0.0f, g = 0.0f;
        int n = 0;
        border_checked(nfr, (nii + 1) / 2, (njj + 1) / 2, nii / 2, njj / 2, kDefaultSkyBorder, s, g, 1, n, p, true);
        if (n > 0) {
            sky = s;
            sig = g;
            nsky = n;
            say_unknown_saturation(nfr, p.adusat);
        }
    }

    char code = incode.empty() ? ' ' : incode[0];
    if (code == ' ') {
        outln("   Current default sky" + fmt::F(sky, 10, 3) + ",  sigma" + fmt::F(sig, 8, 3));
        outln("   Enter code: u=user supplied, r=ring, c=circle, s=sectioned (8) ring");
        std::string ans;
        if (askstr("          b=border of rectangle, <cr>=default: ", 1, ans) == kReadEof) return true;
        code = ans.empty() ? ' ' : ans[0];
    }
    if (code == ' ') {
        modal_line(sky, sig);
        return true;
    }
    if (code == 'u') {
        for (;;) {
            out("   Enter sky AND sigma/pixel (df:" + fmt::F(sky, 8, 1) + fmt::F(sig, 7, 3) + "): ");
            float s = sky, g = sig;
            const int st = read2r(s, g);
            if (st == kReadEof) return true;
            if (st == kReadError) continue;
            sky = s;
            sig = g;
            nsky = 0;
            return true;
        }
    }

    int ic = ict, jc = jct;
    if (ic == 0 && jc == 0) {
        if (last_ic == 0 && last_jc == 0) {
            last_ic = (nii + 1) / 2;
            last_jc = (njj + 1) / 2;
        }
        ic = last_ic;
        jc = last_jc;
        if (!ask2i("   Enter I,J co-ordinate of center point (default" + fmt::I(ic, 5) + fmt::I(jc, 5) + "): ", ic,
                   jc))
            return true;
        last_ic = ic;
        last_jc = jc;
    }

    thread_local std::vector<float> buf(static_cast<std::size_t>(kCskyBuffer));
    const std::span<const std::int32_t> frame = p.frame(nfr);
    int n3 = 0, ipr = 0;
    switch (code) {
        case 'r':
            if (!ask_ring()) return true;
            aparay_ap(apert, 1, apert.iap1(1), 0);
            aparay_sky(apert, apert.iap2, 0);
            rcsky(apert, sky_mix(xovarm, p), 1, sky, sig, 1, ic, jc, nii, njj, frame, p.nu, p.nv, buf, kCskyBuffer, n3, 1, ipr);
            if (ipr == kSkyGood) nsky = n3;
            return true;
        case 'c': {
            // A circle that holds pixels is offered and wanted.
            int d = apert.iap2 >= 1 && apert.iap2 <= kMaxApDiam ? apert.iap2 : kOfferedOuterDiam;
            for (;;) {
                int a = d;
                if (!ask1i("   Enter diameter (integer) of circle (default" + fmt::I(d, 5) + "): ", a)) return true;
                if (a >= 1 && a <= kMaxApDiam) {
                    d = a;
                    break;
                }
                outln("   +++ a diameter of 1 to" + fmt::I(kMaxApDiam, 4) + " wanted +++");
            }
            apert.iap2 = d;
            aparay_sky(apert, apert.iap2, 0);
            rcsky(apert, sky_mix(xovarm, p), 2, sky, sig, 1, ic, jc, nii, njj, frame, p.nu, p.nv, buf, kCskyBuffer, n3, 1, ipr);
            if (ipr == kSkyGood) nsky = n3;
            return true;
        }
        case 's':
            if (!ask_ring()) return true;
            aparay_ap(apert, 1, apert.iap1(1), 0);
            aparay_sky(apert, apert.iap2, 0);
            ring8sky(apert, sky_mix(xovarm, p), sky, sig, 1, ic, jc, nii, njj, frame, p.nu, p.nv, buf, kCskyBuffer, n3, 1, ipr);
            if (ipr == kSkyGood) nsky = n3;
            return true;
        case 'b': {
            int is = last_isize, js = last_jsize;
            if (!ask2i("   Enter SIZE of box in I and J directions (default" + fmt::I(is, 5) + fmt::I(js, 5) + "): ",
                       is, js))
                return true;
            last_isize = is;
            last_jsize = js;
            int ib = last_ibor;
            if (!ask1i("   Enter border thickness in pixels (default" + fmt::I(ib, 4) + "): ", ib)) return true;
            last_ibor = ib;
            // A negative size counts as 0: the rectangle is its centre.
            border_checked(nfr, ic, jc, std::max(is, 0) / 2, std::max(js, 0) / 2, ib, sky, sig, 1, nsky, p, false);
            modal_line(sky, sig);
            return true;
        }
        default:
            return true;
    }
}

}  // namespace xov
