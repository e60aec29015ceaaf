// Reference-star candidates: the search by peak value and isolation
// (initref), and the objects marked by hand in the viewer (readcoo,
// updateref).
#include <algorithm>
#include <cerrno>
#include <span>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/textin.h"
#include "common/textread.h"
#include "numeric/skyratio.h"
#include "numeric/stripsky.h"
#include "objects/liststore.h"
#include "photometry/autoref.h"
#include "photometry/photsat.h"

namespace xov {

namespace {

// The fraction of adusat offered as the lower limit: the last answer.
float adulow_last = 0.1f;

// A list entry bright enough to count as a neighbour: its row, column,
// number and pixel value.
struct Bright {
    int j, i, k, v;
};

// The lower limit's fraction: the one given when nothing is asked, or
// asked.  False at an end of input.
bool lower_fraction(float sky, int ihigh, const RefSearch& s, float& frac) {
    if (!s.caller.ask) {
        frac = s.low_limit_fraction;
        return true;
    }
    if (adulow_last < 0.001f) adulow_last = 0.1f;
    for (;;) {
        const int ilow = nint(static_cast<double>(s.parm.adusat * adulow_last + sky));
        outln("  Enter lower (net) ADU lim as fraction of ADUSAT ");
        out("      [" + fmt::Fscreen(adulow_last, 5, 3) + "] (range=" + fmt::Iscreen(ihigh, 7) + fmt::Iscreen(ilow, 7) + "): ");
        float v = adulow_last;
        const int st = read1r(v);
        if (st == kReadEof) return false;
        if (st == kReadError) continue;
        adulow_last = v;
        frac = v;
        return true;
    }
}

}  // namespace

int initref(int nfr, char itok, int& ipsf, std::vector<int>& npsf, int maxmark, const Pics& p, const RefSearch& s) {
    if (refuse_list(nfr)) return kRefDone;
    const int nii = std::min(pic.nii(nfr), p.nu), njj = std::min(pic.njj(nfr), p.nv);
    float sky = 0.0f, sig = 0.0f;
    stripsky(nfr, 1, 1, nii, njj, 10, sky, sig, 0, p);

    // The high limit keeps candidates below the frame's saturation level
    // (its SATURATE card where it has one): adusat alone would refuse
    // every star on a sky above it.
    // A level given by the caller (a chip's) stands for both.
    const float level = s.caller.saturation ? *s.caller.saturation : phot_saturation(nfr, s.parm.adusat);
    const int ihigh = nint(static_cast<double>(level * 0.95f));
    float frac = 0.1f;
    if (!lower_fraction(sky, ihigh, s, frac)) return kRefEof;
    outln(ff("  adulow: ", frac));
    const int ilow = nint(static_cast<double>((s.caller.saturation ? *s.caller.saturation : s.parm.adusat) * frac + sky));
    // A neighbour stands above the sky's noise (at least that of whole-ADU
    // pixels: on a sky without noise every listed pixel at the sky itself
    // was a neighbour).
    const int inei = nint(static_cast<double>(sky + 5.0f * least_noise(sig)));
    outln(" ... high ADU lim:" + fmt::Iscreen(ihigh, 6) + ",  low ADU lim:" + fmt::Iscreen(ilow, 6) + "  close neighbour ADU lim:" + fmt::Iscreen(inei, 6));

    if (itok == 'm') ipsf = 0;
    ipsf = std::clamp(ipsf, 0, static_cast<int>(npsf.size()));
    const long long ior = s.parm.ior;
    const long long d9 = 9 * ior * ior, d4 = 4 * ior * ior;
    const long long d225 = nint(static_cast<double>(2.25f * static_cast<float>(ior) * static_cast<float>(ior)));

    const int nob = std::clamp(objcat.nob(nfr), 0, objcat.nobmax);
    const std::span<const int> ijoi = list_i(nfr), ijoj = list_j(nfr);
    const auto at = [](int k) { return static_cast<std::size_t>(k - 1); };

    // Objects already listed ("a" skips them).
    std::vector<char> listed(static_cast<std::size_t>(nob) + 1, 0);
    for (int k = 1; k <= ipsf; ++k) {
        const int n = npsf[at(k)];
        if (n >= 1 && n <= nob) listed[static_cast<std::size_t>(n)] = 1;
    }

    // The entries that may spoil a candidate, in J order: only they are
    // looked at within 3 ior rows of it, whatever the list's own order.
    std::vector<Bright> bright;
    std::vector<int> value(static_cast<std::size_t>(nob) + 1, 0);
    for (int k = 1; k <= nob; ++k) {
        const int v = picture_value(nfr, ijoi[at(k)], ijoj[at(k)], p);
        value[static_cast<std::size_t>(k)] = v;
        if (v >= inei) bright.push_back({ijoj[at(k)], ijoi[at(k)], k, v});
    }
    std::stable_sort(bright.begin(), bright.end(), [](const Bright& a, const Bright& b) { return a.j < b.j; });

    const int w = nob / 10;
    for (int i = 1; i <= nob; ++i) {
        const int ii = ijoi[at(i)], jj = ijoj[at(i)];
        if (ii < 1 || ii > nii || jj < 1 || jj > njj) continue;
        const int v = value[static_cast<std::size_t>(i)];
        if (v < ilow || v > ihigh) continue;
        if (ii <= ior || ii > nii - ior || jj <= ior || jj > njj - ior) continue;
        bool spoilt = false;
        const long long jlo = jj - 3 * ior;
        auto it = std::lower_bound(bright.begin(), bright.end(), jlo, [](const Bright& b, long long j) { return b.j < j; });
        for (; it != bright.end() && it->j <= jj + 3 * ior; ++it) {
            if (it->k == i || it->k < i - w || it->k > i + w) continue;
            const long long di = it->i - ii, dj = it->j - jj;
            const long long d2 = di * di + dj * dj;
            if ((d2 <= d9 && it->v > ihigh) || (d2 <= d4 && it->v > ilow) || d2 <= d225) {
                spoilt = true;
                break;
            }
        }
        if (spoilt) continue;
        if (listed[static_cast<std::size_t>(i)] != 0) continue;
        if (ipsf + 1 >= maxmark) {
            outln("  ++Max psf number (" + fmt::Iscreen(maxmark, 3) + ") reached, not added ++");
            continue;
        }
        ++ipsf;
        if (static_cast<int>(npsf.size()) < ipsf) npsf.resize(static_cast<std::size_t>(ipsf));
        npsf[at(ipsf)] = i;
        listed[static_cast<std::size_t>(i)] = 1;
    }
    return kRefDone;
}

std::string cooname(int nfr) { return "xovtemp" + std::to_string(nfr) + ".COO"; }

bool readcoo(int nfr, int& ncoo, std::vector<int>& iitem, std::vector<int>& jjtem, int nmax) {
    ncoo = 0;
    iitem.clear();
    jjtem.clear();
    std::string text;
    if (const int err = read_whole(cooname(nfr), text); err == ENOENT) {
        outln("  +++ no .COO file +++");
        return false;
    } else if (err != 0) {
        report_read_failure(cooname(nfr), err);
        return false;
    }
    for (std::size_t b = 0; b < text.size() && ncoo < nmax;) {
        std::size_t e = text.find('\n', b);
        if (e == std::string::npos) e = text.size();
        const std::vector<std::string> v = list_values(std::string_view(text).substr(b, e - b));
        b = e + 1;
        int i = 0, j = 0;
        if (v.size() < 2 || !read_int(v[0], i) || !read_int(v[1], j)) break;
        iitem.push_back(i);
        jjtem.push_back(j);
        ++ncoo;
        if (ncoo == nmax) outln(ff(" ++ max .COO obj number reached: ", nmax));
    }
    return true;
}

void updateref(int nfr, int& ipsf, std::vector<int>& npsf, int maxn) {
    if (refuse_list(nfr)) return;
    int ncoo = 0;
    std::vector<int> ic, jc;
    // A missing or unreadable file changes nothing; an empty one leaves no
    // marked object.
    if (!readcoo(nfr, ncoo, ic, jc, maxn)) return;
    const int nob = std::clamp(objcat.nob(nfr), 0, objcat.nobmax);
    int stored = 0;
    for (int m = 0; m < ncoo; ++m) {
        const int k = locobj(ic[static_cast<std::size_t>(m)], jc[static_cast<std::size_t>(m)], 3, nob, list_i(nfr), list_j(nfr));
        if (k == 0) {
            rbell(1);
            outln(ff("  ++++ NO object at ", ic[static_cast<std::size_t>(m)], jc[static_cast<std::size_t>(m)], " +++"));
            continue;
        }
        if (stored >= maxn) {
            outln(ff("  ++ max ", maxn, " reached, obj not included"));
            continue;
        }
        ++stored;
        if (static_cast<int>(npsf.size()) < stored) npsf.resize(static_cast<std::size_t>(stored));
        npsf[static_cast<std::size_t>(stored - 1)] = k;
    }
    outln("  ...updating psf file, last update:" + fmt::Iscreen(ipsf, 3) + " new " + fmt::Iscreen(stored, 3));
    ipsf = stored;
}

}  // namespace xov
