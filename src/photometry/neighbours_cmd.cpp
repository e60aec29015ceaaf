// "mskf": the neighbours of one object of a list and their mask radii,
// written to a file, with the user's settings.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "numeric/regionsky.h"
#include "objects/liststore.h"
#include "photometry/neighbours.h"

namespace xov {

namespace {

constexpr int kMskfSky = 125;  // sky diameter of "mskf"
constexpr int kMskfSample = 50'000;

// Answers last given, offered as the defaults.
int last_mi = 0, last_mj = 0, last_mr = 0;

}  // namespace

// Asks for a list, a position and a radius, takes the listed object within 3 of that position,
// gathers its neighbours, sets the aperture tables, measures the sky there and writes one line per
// neighbour. It returns true on every path, including a refused list, a read failure or no object
// found.
bool nmaskfile(int nfr, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (refuse_list(nfr)) return true;
    if (!frame_loaded(nfr)) return true;
    // The last answers are the defaults; i and j are saved as soon as they are given, so an input
    // error on the radius keeps the new position as the next default.
    int i = last_mi, j = last_mj, rad = last_mr;
    for (;;) {
        if (!ask2i("  Enter integer IJ co-ord of obj [" + fmt::I(i, 5) + fmt::I(j, 5) + "]: ", i, j)) return true;
        last_mi = i;
        last_mj = j;
        out("  Enter maximum radius in pixels [" + fmt::Iscreen(rad, 4) + "]: ");
        const int st = read1i(rad);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
        rad = last_mr;  // an input error: the position is asked again
    }
    last_mr = rad;
    out("  Enter output file name: ");
    std::string name(20, ' ');
    if (readstr(20, name) != kReadDone) return true;
    const int nob = objcat.nob(nfr);
    const std::span<const int> ci = list_i(nfr), cj = list_j(nfr);
    // k is the object's number counted from 1; 0 means none was found.
    const int k = locobj(i, j, 3, nob, ci, cj);
    if (k == 0) {
        outln(" warning: no object found in posfil at position");
        return true;
    }
    outln(" xov obj#" + fmt::Iscreen(k, 5) + " at position...");
    const JIndex idx(cj, nob);
    std::vector<int> nng;
    // Passing k leaves the object out of its own list. irmax = rad and irmaxsq = rad² keep
    // neighbours within a disc of radius rad.
    nneigh(nng, ci[static_cast<std::size_t>(k - 1)], cj[static_cast<std::size_t>(k - 1)], ci, cj, idx, k, rad, rad * rad);
    outln(ff(static_cast<int>(nng.size()), " neighbours found"));
    // The aperture tables, which stay set.
    apert.iap1(1) = rad / 2;
    apert.iap2 = kMskfSky;
    // Example: for rad 40, aperture 1 is 20 and aperture 2 is 125 − max(20, 6) = 105. For rad 300,
    // aperture 2 is raised to aperture 1's 150.
    apert.iap1(2) = std::max(apert.iap1(1), kMskfSky - std::max(kMskfSky / 6, 6));
    aparay_ap(apert, 1, apert.iap1(1), 0);
    aparay_ap(apert, 2, apert.iap1(2), 0);
    aparay_sky(apert, apert.iap2, 0);
    const FrameView f{p.frame(nfr), p.nu, p.nv, pic.nii(nfr), pic.njj(nfr)};
    std::vector<float> work(kMskfSample);
    float sky = 0.0f, sig = 0.0f;
    int n3 = 0, ipr = 0;
    // The sky is measured around the asked position, not the listed one.
    rcsky(apert, sky_mix(xovarm, p), 1, sky, sig, 2, i, j, f.ni, f.nj, f.ix, f.nu, f.nv, work, kMskfSample, n3, 1, ipr);
    outln(ff(" sky value: ", sky));
    std::vector<int> radii;
    // radii runs parallel to nng: radii[q] belongs to neighbour q.
    makemask2(nng, ci, cj, ci[static_cast<std::size_t>(k - 1)], cj[static_cast<std::size_t>(k - 1)], sky, f, xovarm, radii);
    OutFile file;
    if (opennew(file, kOpennewMoveAside, 20, name) != 0) return true;
    for (std::size_t q = 0; q < nng.size(); ++q) {
        // nng holds list numbers from 1, hence the −1.
        const std::size_t e = static_cast<std::size_t>(nng[q] - 1);
        file << fmt::I(static_cast<int>(q) + 1, 3) << "  " << fmt::I(ci[e], 6) << fmt::I(cj[e], 6) << "  " << fmt::I(radii[q], 5) << "\n";
    }
    return true;
}

}  // namespace xov
