// PSF stamps from the reference stars of a photometry file.
#include "psf/psfstamp.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/textfmt.h"
#include "numeric/numlib.h"
#include "psf/outstamp.h"

namespace xov {

namespace {

// Only a star nearer than this squared distance can become the nearest one, the star that pickrefs
// adds a second time.
constexpr float kFarSq = 10'000'000.0f;  // start of the nearest-star search
constexpr int kWholeSetMax = 16;         // stars of the whole-set fallback

}  // namespace

void mkpsf(int nfr, std::vector<int>& nmrefst, int& nref, const PhmLoaded& objs, int nupsf, const Pics& p,
           PsfCuts& cuts) {
    // Cleared first, so a new run never adds to the cut-outs of an earlier one.
    cuts = PsfCuts{};
    cuts.nsts = std::max(nupsf, 0);
    // The cut-out runs from i - h to i - h + nupsf - 1: nupsf 5 gives i - 2 .. i + 2, centred on
    // the star; nupsf 4 gives i - 2 .. i + 1.
    const int h = nupsf / 2;
    // Bounds are the smaller of the frame's recorded size and the store's size.
    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    // A star number above the smallest of these three counts is refused, which keeps objs.sky[m -
    // 1] in range.
    const int nlist = std::min({objcat.nob(nfr), objs.nob, static_cast<int>(objs.sky.size())});
    const auto side = static_cast<std::size_t>(cuts.nsts);
    std::vector<int> kept;
    const int n = std::min({nref, kMaxPsfStars, static_cast<int>(nmrefst.size())});
    for (int s = 1; s <= n; ++s) {
        const int m = nmrefst[static_cast<std::size_t>(s - 1)];
        if (m < 1 || m > nlist) {
            outln(ff("  +++ ref star #", m, " is not in the list, not used for the psf"));
            continue;
        }
        const int i = objcat.ijoi(m, nfr), j = objcat.ijoj(m, nfr);
        const int i1 = i - h, j1 = j - h;
        // For example, with nupsf 5 a star at i = 3 gives i1 = 1 and is kept, while i = 2 gives i1
        // = 0 and is dropped.
        if (i1 < 1 || j1 < 1 || i1 + nupsf - 1 > ni || j1 + nupsf - 1 > nj) {
            outln(ff("  +++ ref star #", m, " too near the picture edge for its psf cut-out, not used"));
            continue;
        }
        // A cut-out with a blank pixel would put no data into the PSF.
        bool blank = false;
        for (int b = 0; b < nupsf && !blank; ++b) {
            const std::int32_t* row = &p.ix(i1, j1 + b, nfr);
            blank = std::find(row, row + nupsf, kBlankPixel) != row + nupsf;
        }
        if (blank) {
            outln(ff("  +++ ref star #", m, " has pixels without a value in its psf cut-out, not used"));
            continue;
        }
        // Cut-outs are stored in the order kept, so cut s belongs to kept[s - 1].
        kept.push_back(m);
        cuts.psfpx.push_back(static_cast<float>(i));
        cuts.psfpy.push_back(static_cast<float>(j));
        const float sky = objs.sky[static_cast<std::size_t>(m - 1)];
        const std::size_t base = cuts.psfpix.size();
        cuts.psfpix.resize(base + side * side);
        float* out = cuts.psfpix.data() + base;
        for (int b = 0; b < nupsf; ++b) {
            const std::int32_t* row = &p.ix(i1, j1 + b, nfr);
            float* o = out + static_cast<std::size_t>(b) * side;
            for (int a = 0; a < nupsf; ++a) o[a] = static_cast<float>(row[a]) - sky;
        }
    }
    // After this, list position s in nmrefst matches cut s in cuts.
    nmrefst = kept;
    nref = static_cast<int>(kept.size());
}

std::vector<int> pickrefs(float reali, float realj, std::span<const float> psfpx, std::span<const float> psfpy,
                          int nref, float dismaxsq, int nvpsf) {
    nref = std::min({nref, static_cast<int>(psfpx.size()), static_cast<int>(psfpy.size())});
    std::vector<int> nrefres;
    std::array<std::vector<int>, 4> quad;
    std::array<std::vector<float>, 4> qd;
    std::vector<int> idx;
    float limit = dismaxsq;
    // Pass 2 repeats the search within twice the squared distance.
    for (int pass = 1; pass <= 2; ++pass) {
        nrefres.clear();
        for (int q = 0; q < 4; ++q) {
            quad[q].clear();
            qd[q].clear();
        }
        for (int s = 1; s <= nref; ++s) {
            const float x = psfpx[static_cast<std::size_t>(s - 1)], y = psfpy[static_cast<std::size_t>(s - 1)];
            if (x < 0.0f) {
                outln(ff("  *** psf position error, psf# ", s, x, y));
                continue;
            }
            const float d = (reali - x) * (reali - x) + (realj - y) * (realj - y);
            if (d > limit) continue;
            // Quadrants are 0 (x <= reali, y <= realj), 1 (x >= reali, y <= realj), 2 (x <= reali,
            // y > realj) and 3; a tie goes to the first test that holds.
            const int q = x <= reali && y <= realj ? 0 : x >= reali && y <= realj ? 1 : x <= reali ? 2 : 3;
            quad[q].push_back(s);
            qd[q].push_back(d);
        }
        int closest = 0;
        float dclosest = kFarSq;
        for (int q = 0; q < 4; ++q) {
            const int cnt = static_cast<int>(quad[q].size());
            if (cnt == 0) continue;
            // idx holds positions from 1, the nearest first; a quadrant with one star needs no
            // sort.
            idx.assign(static_cast<std::size_t>(cnt), 1);
            if (cnt > 1) indexx(cnt, qd[q], idx);
            const auto at = [&](int k) { return static_cast<std::size_t>(idx[static_cast<std::size_t>(k)] - 1); };
            if (nvpsf == 1 && qd[q][at(0)] < dclosest) {
                dclosest = qd[q][at(0)];
                closest = quad[q][at(0)];
            }
            for (int k = 0; k < std::min(cnt, nvpsf); ++k) nrefres.push_back(quad[q][at(k)]);
        }
        // The nearest star is added a second time, so sumpsf gives it double weight.
        if (nvpsf == 1 && closest > 0) nrefres.push_back(closest);
        // For example, with nvpsf 3 and only two stars found, the search is widened; with nvpsf 1,
        // one star found already gives two entries, so there is no retry.
        if (pass == 1 && static_cast<int>(nrefres.size()) <= std::min(nvpsf, 2)) {
            limit = 2.0f * dismaxsq;
            continue;
        }
        break;
    }
    if (nrefres.empty()) {
        outln(" +++ no close psf available, using whole set ++");
        // With nref 40 the step is 3, giving stars 3, 6, ..., 39 (13 stars); with nref 0 the
        // result stays empty.
        const int step = nref / kWholeSetMax + 1;
        for (int s = step; s <= nref && static_cast<int>(nrefres.size()) < kWholeSetMax; s += step) nrefres.push_back(s);
    }
    return nrefres;
}

void sumpsf(const PsfCuts& cuts, std::vector<float>& psfsum, int ijs, std::span<const int> npsfres) {
    std::string line = "  summing the psf stars #: ";
    for (int s : npsfres) line += fmt::I(s, 4);
    outln(line);
    // Capping side at nsts keeps each star(s) span long enough to hold n values.
    const int side = std::max(0, std::min(ijs, cuts.nsts));
    const auto n = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    psfsum.assign(n, 0.0f);
    const auto nstars = static_cast<int>(cuts.psfpx.size());
    int used = 0;
    for (int s : npsfres) {
        if (s < 1 || s > nstars) continue;
        const std::span<const float> st = cuts.star(s);
        for (std::size_t k = 0; k < n; ++k) psfsum[k] += st[k];
        ++used;
    }
    // When no index is valid, psfsum stays all zeros.
    if (used == 0) return;
    const auto w = static_cast<float>(used);
    for (float& v : psfsum) v /= w;
}

bool crpsf(int ii, int jj, const PsfCuts& cuts, float dismaxsq, int nref, int nvpsf, std::string_view galoutname,
           std::string& psfname) {
    const std::vector<int> sel =
        pickrefs(static_cast<float>(ii), static_cast<float>(jj), cuts.psfpx, cuts.psfpy, nref, dismaxsq, nvpsf);
    std::vector<float> psfsum;
    sumpsf(cuts, psfsum, cuts.nsts, sel);
    const std::string g(galoutname);
    // The last five characters of the name are dropped and "pf.fits" added: "g1.fits" gives
    // "g1pf.fits", and a name of five characters or fewer gives just "pf.fits".
    psfname = g.substr(0, g.size() > 5 ? g.size() - 5 : 0) + "pf.fits";
    outln(ff(" ... writing out summed psf: ", psfname));
    // The stamp is written nsts x nsts, even when psfsum is shorter because sumpsf capped it.
    return outstamp(psfsum, cuts.nsts, cuts.nsts, 1.0f, 2.0f, 5.0f, 1, psfname, "psf stamp           ");
}

}  // namespace xov
