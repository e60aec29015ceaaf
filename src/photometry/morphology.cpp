/*
 * Measures concentration, asymmetry and surface brightness for objects read from a .phm file, and
 * writes them as a .mph file. load_phm gets and opens the .phm file, hands the stream to the
 * caller's reader, and copies the positions into list nfr. morph_measure cuts a stamp around each
 * selected object, masks the pixels inside its radius and passes both to morphology. write_mph
 * then prints the header lines and one line per object from those results, so res must hold an
 * entry for each object. morph_backup_sky only prints a sky from three spots of the frame.
 */
#include "photometry/morphology.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "numeric/aperture.h"
#include "numeric/regionsky.h"
#include "photometry/linemarks.h"
#include "photometry/phmfile.h"
#include "picfile/wcsconv.h"

namespace xov {

namespace {

constexpr int kNameRead = 20;      // characters of the file-name answer
constexpr int kCommentLen = 60;
// A stamp is at least 51 pixels wide, unless the picture's edge leaves less room.
constexpr int kMinStamp = 51;      // the smallest stamp side
// This limit on objs.err is used when cplx is not above 1.001.
constexpr float kDefaultSnLimit = 25.0f;
constexpr int kBackupSkySample = 50'000;

// A pixel of the mask: the distance of its centre and its net value.
struct Ring {
    // d is the distance from the stamp's centre.
    double d;
    // v is the sky-subtracted value, set to 0 within the noise threshold.
    double v;
};

// The radius holding `target` of the counts: pixels in order of distance,
// those at one distance together, linear between the cumulative sums at
// neighbouring distances, from 0 counts at radius 0.
double radius_holding(const std::vector<Ring>& px, double target) {
    // px must be sorted by distance. Example: values 10 at d=0, 20 at d=1, 30 at d=2 and target
    // 12: the sum 10 at d=0 falls short, and 30 at d=1 gives 0+(2/20)·1=0.1. A target reached at
    // d=0 gives radius 0.
    double prevd = 0.0, prevc = 0.0;
    std::size_t k = 0;
    while (k < px.size()) {
        const double d = px[k].d;
        double c = prevc;
        for (; k < px.size() && px[k].d == d; ++k) c += px[k].v;
        if (c >= target) return prevd + (target - prevc) / (c - prevc) * (d - prevd);
        prevd = d;
        prevc = c;
    }
    return prevd;  // rounding kept the sum just below the target
}

// The name typed, without leading and trailing blanks.
std::string trimmed(std::string_view s) {
    // An answer of only blanks becomes the empty string.
    s = trimr(s);
    const std::size_t b = s.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The limits of list nfr in the whole mosaic when it belongs to a section,
// else the list limits again.
void world_limits(int nfr, int& i1, int& j1, int& i2, int& j2) {
    i1 = objcat.ilpos(nfr);
    j1 = objcat.jlpos(nfr);
    i2 = objcat.iupos(nfr);
    j2 = objcat.jupos(nfr);
    // The list limits are converted to mosaic positions only when the list belongs to a section.
    if (objcat.nsecpos(nfr) > 0) worldpos(nfr, objcat.nsecpos(nfr), i1, j1, i2, j2);
}

}  // namespace

void morph_backup_sky(int nfr, const Pics& p, SkyMix mix) {
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    // The three spots lie at a third and two thirds of the frame's sides.
    const int spots[3][2] = {{ni / 3, nj / 3}, {2 * ni / 3, nj / 3}, {2 * ni / 3, 2 * nj / 3}};
    std::vector<float> work(static_cast<std::size_t>(kBackupSkySample));
    std::array<float, 3> s{};
    float sigsum = 0.0f;
    for (std::size_t k = 0; k < 3; ++k) {
        float sky = 0.0f, sig = 0.0f;
        int n3 = 0, ipr = 0;
        rcsky(apert, mix, 1, sky, sig, 1, spots[k][0], spots[k][1], ni, nj, p.frame(nfr), p.nu, p.nv, work, kBackupSkySample, n3, 0,
              ipr);
        s[k] = sky;
        sigsum += sig;
    }
    // The median of the three skies is printed, together with the mean of their sigmas; nothing is
    // stored.
    std::sort(s.begin(), s.end());
    outln(ff("  Back-up sky value: ", s[1], 0.3333f * sigsum));
}

void write_mph(std::ostream& f, int nfr, const std::string& comment, const PhmLoaded& objs,
               const std::vector<Morphology>& res) {
    // The comment line is the trimmed comment, ":: ", the date padded to 24, and ":morp", all
    // padded to 60 characters.
    f << ' ' << padto(std::string(trimr(comment)) + ":: " + padto(datestr(), 24) + ":morp", kCommentLen) << '\n';
    f << "#secinfo" << fmt::I(objcat.nsecpos(nfr), 2) << blanks(10) << fmt::I(objcat.isecpos1(nfr), 6)
      << fmt::I(objcat.jsecpos1(nfr), 6) << fmt::I(objcat.isecpos2(nfr), 6) << fmt::I(objcat.jsecpos2(nfr), 6)
      << blanks(9) << fmt::I(objcat.nedgepos(nfr), 4) << '\n';
    int w1 = 0, wj1 = 0, w2 = 0, wj2 = 0;
    world_limits(nfr, w1, wj1, w2, wj2);
    f << "#posinfo" << fmt::I(objcat.ilpos(nfr), 6) << fmt::I(objcat.jlpos(nfr), 6) << fmt::I(objcat.iupos(nfr), 6)
      << fmt::I(objcat.jupos(nfr), 6) << blanks(5) << fmt::I(w1, 6) << fmt::I(wj1, 6) << fmt::I(w2, 6)
      << fmt::I(wj2, 6) << '\n';
    f << " xov#     I     J     mag  PCl rad(pix)   cntr   +/-      asymm   +/-" << '\n';
    for (int i = 1; i <= objs.nob; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        f << fmt::I(i, 5) << fmt::I(objcat.ijoi(i, nfr), 6) << fmt::I(objcat.ijoj(i, nfr), 6)
          << fmt::F(objs.rmag[k], 9, 3) << fmt::I(objs.icl[k], 3) << fmt::F(objs.rad[k], 6, 0);
        // Each value is followed by a fixed 0.0000 in its +/- place.
        for (const double v : {res[k].cntr, res[k].asym, res[k].sbr}) f << fmt::F(v, 9, 4) << "  0.0000";
        f << '\n';
    }
}

bool morph_measure(int nfr, const PhmLoaded& objs, float rnsigma, std::vector<Morphology>& res, const Pics& p, const PhotParm& parm) {
    const float limit = parm.cplx > 1.001f ? parm.cplx : kDefaultSnLimit;
    res.assign(static_cast<std::size_t>(objs.nob), Morphology{});
    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    std::vector<double> pix, mask;
    std::vector<std::int32_t> raw;
    for (int i = 1; i <= objs.nob; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        Morphology& r = res[k];
        // Skipped objects keep the other results at Morphology's defaults.
        r.sbr = kNoMorph;  // an object not measured shows no surface brightness either
        // A negative ipgdate skips the object numbered by its absolute value.
        if (i == -parm.ipgdate) continue;
        const int iob = objcat.ijoi(i, nfr), job = objcat.ijoj(i, nfr);
        const float rad = objs.rad[k];
        const auto fi = static_cast<float>(iob), fj = static_cast<float>(job);
        // An object is kept only if its err reaches the limit (NaN fails), its class is at most 3,
        // and its circle of radius rad fits inside the picture.
        if (!(objs.err[k] >= limit) || objs.icl[k] > 3 || rad > fi || fi > static_cast<float>(ni) - rad || rad > fj ||
            fj > static_cast<float>(nj) - rad)
            continue;
        const int side = nint(3.0f * rad);
        // The bounds 2·iob−2 and 2·(ni−iob) keep the stamp inside the picture. Example: rad 10,
        // iob 30, ni 500 gives side 30, raised to 51, then limited by 58 and 940, so nx=51.
        const int nx = std::min({std::max(side, kMinStamp), 2 * iob - 2, 2 * (ni - iob)});
        // The stamp is never taller than it is wide.
        const int ny = std::min({nx, 2 * job - 2, 2 * (nj - job)});
        if (nx < 1 || ny < 1) {
            outln(ff("  +++ no stamp around obj#", i, " obj skipped"));
            continue;
        }
        // The stamp lies within the picture: iob - nx/2 >= 1 and
        // iob - nx/2 + nx - 1 <= ni - 1 by the limits above (so for rows).
        const int i1 = iob - nx / 2, j1 = job - ny / 2;
        // Integer halves put (x0, y0) on the object's own pixel: for nx=51, x0 is 25 and i1+25 is
        // iob.
        const double x0 = nx / 2, y0 = ny / 2;
        const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
        pix.assign(n, 0.0);
        mask.assign(n, 0.0);
        raw.assign(n, 0);
        const double r2 = static_cast<double>(rad) * rad;
        const double rsky = objs.sky[k], rskyrms = objs.zsig[k];
        // A blank pixel is no data: it stands at the sky and outside the
        // object's mask; one inside the object's circle is said on its line.
        int nblank = 0;
        for (int b = 0; b < ny; ++b) {
            const std::int32_t* row = &p.ix(i1, j1 + b, nfr);
            for (int a = 0; a < nx; ++a) {
                const std::size_t w = static_cast<std::size_t>(b) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(a);
                // The mask is the disc strictly inside rad around the stamp's centre.
                const bool inside = (a - x0) * (a - x0) + (b - y0) * (b - y0) < r2;
                raw[w] = row[a];
                if (is_blank(row[a])) {
                    pix[w] = rsky;
                    mask[w] = 0.0;
                    nblank += inside ? 1 : 0;
                    continue;
                }
                pix[w] = row[a];
                mask[w] = inside ? 1.0 : 0.0;
            }
        }
        outln(blank_marked(" #" + fmt::I(i, 5) + " " + fmt::I(iob, 6) + fmt::I(job, 6) + fmt::F(objs.rmag[k], 8, 3) +
                               fmt::F(3.0f * rad, 7, 1) + fmt::I(nx, 4) + fmt::I(ny, 4) + " " + fmt::F(x0, 5, 1) + fmt::F(y0, 5, 1) +
                               fmt::F(rsky, 10, 2) + fmt::F(rskyrms, 10, 2),
                           nblank));
        // For debugging, this object's stamp and mask are written to frames 1 and 2, and the run
        // ends before its morphology with false.
        if (parm.ipgdate >= 2 && i == parm.ipgdate) {
            // The stamp to frame 1 and its mask to frame 2, for a look.
            for (int f : {1, 2}) {
                frame_made(f);
                pic.nii(f) = nx;
                pic.njj(f) = ny;
                pic.nfl(6, f) = 1;
            }
            for (int b = 0; b < ny; ++b)
                for (int a = 0; a < nx; ++a) {
                    const std::size_t w = static_cast<std::size_t>(b) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(a);
                    p.ix(a + 1, b + 1, 1) = raw[w];
                    p.ix(a + 1, b + 1, 2) = static_cast<std::int32_t>(mask[w]);
                }
            return false;
        }
        r = morphology(pix, mask, nx, ny, x0, y0, rsky, rskyrms, rnsigma);
        outln(" cntr,asym,sb,cts,area" + fmt::F(r.cntr, 9, 2) + fmt::F(r.asym, 7, 2) + " " + fmt::F(r.sbr, 10, 3) +
              fmt::F(r.cts, 10, 3) + fmt::F(r.area, 10, 3));
    }
    return true;
}

Morphology morphology(std::span<const double> pix, std::span<const double> rmask, int nx, int ny, double x0, double y0,
                      double rsky, double rskyrms, double rnsigma) {
    Morphology m;
    if (nx < 1 || ny < 1) return m;
    const std::size_t n = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    if (pix.size() < n || rmask.size() < n) return m;
    // Pixels within rnsigma sky sigmas of the sky count 0.
    const double thr = rnsigma * rskyrms;
    auto net = [&](std::size_t k) {
        const double v = pix[k] - rsky;
        return std::fabs(v) < thr ? 0.0 : v;
    };
    std::vector<Ring> px;
    double cts = 0.0, dif = 0.0, abssum = 0.0;
    int area = 0;
    for (int b = 0; b < ny; ++b) {
        for (int a = 0; a < nx; ++a) {
            const std::size_t k = static_cast<std::size_t>(b) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(a);
            if (rmask[k] <= 0.0) continue;
            const double v = net(k);
            cts += v;
            // area counts pixels at least thr above the sky; cts also sums negative net values.
            if (v >= thr) ++area;
            px.push_back({std::hypot(a - x0, b - y0), v});
            // The partner is the pixel point-reflected through the centre. Its net value counts
            // whether or not it is masked, and a pair inside the mask counts twice. Example: v=10
            // with partner 6 adds 4 to dif and 10 to abssum.
            const int ar = nint(2.0 * x0 - a), br = nint(2.0 * y0 - b);
            if (ar >= 0 && ar < nx && br >= 0 && br < ny) {
                dif += std::fabs(v - net(static_cast<std::size_t>(br) * static_cast<std::size_t>(nx) +
                                         static_cast<std::size_t>(ar)));
                abssum += std::fabs(v);
            }
        }
    }
    m.cts = cts;
    m.area = area;
    // The surface brightness needs a positive mean per area pixel; otherwise it keeps its default.
    if (area > 0 && cts / area > 0.0) m.sbr = -2.5 * std::log10(cts / area);
    if (!(cts > 0.0)) return m;
    // radius_holding needs the pixels in order of distance.
    std::stable_sort(px.begin(), px.end(), [](const Ring& l, const Ring& r) { return l.d < r.d; });
    const double r20 = radius_holding(px, 0.2 * cts);
    const double r80 = radius_holding(px, 0.8 * cts);
    if (!(r20 > 0.0) || !(r80 > 0.0)) return m;
    // cntr is 5·log10(r80/r20); for example, r20=2 and r80=8 give 3.01.
    m.cntr = 5.0 * std::log10(r80 / r20);
    if (abssum > 0.0) m.asym = dif / (2.0 * abssum);
    return m;
}

// Names ending in ".phm", in ".phm" with one digit, or with a last extension of only B's are kept
// as typed. Any other name, including an empty one, goes through phmname with the section number.
std::string phm_input_name(std::string_view typed, int nsct) {
    const std::string t = trimmed(typed);
    if (ends_with(t, ".phm")) return t;
    // A section suffix: ".phm." and one digit.
    if (t.size() >= 6 && t[t.size() - 2] == '.' && t[t.size() - 1] >= '0' && t[t.size() - 1] <= '9' &&
        ends_with(std::string_view(t).substr(0, t.size() - 2), ".phm"))
        return t;
    // A backup made when an output file was moved aside: ".B", ".BB" ...
    const std::size_t dot = t.rfind('.');
    if (dot != std::string::npos && dot + 1 < t.size() &&
        t.find_first_not_of('B', dot + 1) == std::string::npos)
        return t;
    return phmname(t, nsct);
}

std::string mph_default_comment(std::string_view c) {
    const std::size_t colon = c.find(':');
    const int p = colon == std::string_view::npos ? 0 : static_cast<int>(colon) + 1;
    // Without a colon at column 15 or later, the comment is returned unchanged.
    if (p < 15) return std::string(c);
    // Columns a..b (1-based) of the comment, blank beyond its end.
    auto cols = [&](int a, int b) { return padto(c.substr(std::min<std::size_t>(c.size(), a - 1)), b - a + 1); };
    // Example: a colon at column 40 keeps columns 1–26, then columns 31–36 and 46–50 inside the
    // parentheses.
    return cols(1, p - 14) + "(.phm file: " + cols(p - 9, p - 4) + cols(p + 6, p + 10) + ") ";
}

// A nobmax outside 1..kNobStore falls back to kNobStore.
int list_capacity() { return objcat.nobmax >= 1 && objcat.nobmax <= kNobStore ? objcat.nobmax : kNobStore; }

void phm_to_list(int nfr, PhmLoaded& objs) {
    // Objects beyond kNobStore are dropped from objs as well as from the list.
    objs.nob = std::min(objs.nob, kNobStore);  // what the list can hold
    objcat.nob(nfr) = objs.nob;
    for (int i = 1; i <= objs.nob; ++i) {
        objcat.ijoi(i, nfr) = objs.ii[static_cast<std::size_t>(i - 1)];
        objcat.ijoj(i, nfr) = objs.jj[static_cast<std::size_t>(i - 1)];
    }
}

// Returns 0 once a file is read and listed, and 1 when reading the answer fails or a refusal ends
// the command.
int load_phm(int nfr, PhmLoaded& objs, std::string& filroot, const std::function<void(std::istream&)>& read,
             std::string_view given, std::string* opened) {
    std::string line(trimr(given));
    for (;;) {
        bool asked = false;
        if (line.empty()) {
            out("  Enter .phm name (++posfil array will be over-written++): ");
            if (read_raw(line, kNameRead) != ReadStatus::ok) return 1;
            asked = true;
        }
        const std::string name = phm_input_name(line, pic.nsct(nfr));
        line.clear();
        // filroot is the name up to its first dot, or the whole name when it has none.
        filroot = name.substr(0, name.find('.'));
        std::ifstream in(name);
        if (name.empty() || !in) {
            outln("  +++ " + fmt::A(name, 20) + " does not exist ++++");
            // No name is offered: Enter ends the command.
            if (asked && blank_refused()) return 1;
            answer_refused();
            continue;
        }
        if (opened != nullptr) *opened = name;
        read(in);
        phm_to_list(nfr, objs);
        return 0;
    }
}

}  // namespace xov
