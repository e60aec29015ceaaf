#include "simulation/gaussmake.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "numeric/randfront.h"

namespace xov {

namespace {

constexpr int kMaxNoise = 80'000;  // noise values, repeated over the picture
constexpr const char* kListFile = "makelis.dat";

// Answers last given, offered as the defaults; before the first answer a
// FWHM of 2 pixels and one object, values the questions take.
constexpr float kOfferedFwhm = 2.0f;
float make_bk = 0.0f;
float make_fwhm = kOfferedFwhm;
int make_nobj = 1;
std::array<MakeObj, kMakeMaxObj> make_objs{};

// Whether frame nfr has a picture size the store holds; false with the
// line that says it has not.
bool size_fits(int nfr, const Pics& p) {
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    if (ni >= 1 && nj >= 1 && ni <= p.nu && nj <= p.nv) return true;
    outln("   *** picture size" + fmt::I(ni, 6) + " x" + fmt::I(nj, 6) + " does not fit the frame ***");
    return false;
}

// Background, rounding, FWHM and the objects; false at an end of input.
bool ask_make(float& roff, std::vector<MakeObj>& objs) {
    for (;;) {
        if (!ask1r("   Enter background counts  (deflt:" + fmt::F(make_bk, 8, 2) + "): ", make_bk)) return false;
        std::string r = "n";
        if (askstr(std::string("  Do you want nearest integer (n), truncate up (u) or") + " down (d) (Dflt: n): ", 1, r) ==
            kReadEof)
            return false;
        roff = r[0] == 'u' ? 0.5f : (r[0] == 'd' ? -0.5f : 0.0f);
        if (make_bk <= 32000.0f) break;
        outln("  **** Too large, try again *****");
        answer_refused();
    }
    // A refused answer is not offered back: the questions keep the value
    // last accepted.
    for (;;) {
        float f = make_fwhm;
        if (!ask1r("   Enter FWHM in FRACTIONAL pixel (dflt:" + fmt::F(f, 7, 3) + ") ", f)) return false;
        if (f > 0.1f && f <= 6.2f) {
            make_fwhm = f;
            break;
        }
        outln("  ***** FWHM must be between 0.1 and 6.2 *****");
    }
    // The objects table holds 20 entries.
    for (;;) {
        int n = make_nobj;
        if (!ask1i("   Enter number of objects desired (dflt:" + fmt::I(n, 4) + ") ", n)) return false;
        if (n >= 1 && n <= kMakeMaxObj) {
            make_nobj = n;
            break;
        }
        outln("  **** Number of objects must be 1 to" + fmt::I(kMakeMaxObj, 3) + " ****");
    }
    outln("  Enter, for" + fmt::I(make_nobj, 4) + " objects, I J co-ord. (Integer) and" + " total intensity (Real)...");
    outln();
    for (int k = 1; k <= make_nobj; ++k) {
        MakeObj& o = make_objs[static_cast<std::size_t>(k - 1)];
        for (;;) {
            out("   OBJECT #" + fmt::I(k, 3) + ": ");
            MakeObj v = o;
            std::vector<std::string> words;
            const int st = readlist(
                3, words,
                [&](int n, std::string_view w) { return n == 1 ? read_int(w, v.i) : (n == 2 ? read_int(w, v.j) : read_real(w, v.flux)); },
                false);
            if (st == 1) return false;
            if (st == 0) {
                o = v;
                break;
            }
            // Values that do not read: asked again, three in a row end
            // the command.
            outln(kInputError);
        }
    }
    objs.assign(make_objs.begin(), make_objs.begin() + make_nobj);
    return true;
}

}  // namespace

int makebox_side(float fwhm) {
    const int ias = trunc_int(8.0f * fwhm);
    return ias % 2 == 0 ? ias + 1 : ias;
}

std::vector<std::string> makelis_lines(float bk, float fwhm, std::span<const MakeObj> objs) {
    std::vector<std::string> l;
    l.push_back(" BK=" + fmt::F(bk, 7, 1) + " FWHM=" + fmt::F(fwhm, 5, 2) + " NUM OF OBJ" +
                fmt::I(static_cast<long long>(objs.size()), 3));
    int n = 0;
    for (const MakeObj& o : objs)
        l.push_back(" " + fmt::I(++n, 4) + " " + fmt::I(o.i, 4) + " " + fmt::I(o.j, 4) + " " + fmt::F(o.flux, 10, 1));
    return l;
}

bool makepic(int nfr, float bk, float roff, float fwhm, std::span<const MakeObj> objs, bool noise, const Pics& p) {
    if (!size_fits(nfr, p)) return false;
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    frame_made(nfr);

    // The star profile: a Gaussian of sigma fwhm / 2 with unit volume.
    const int ias = makebox_side(fwhm), icen = ias / 2 + 1;
    const float c1 = -2.0f / (fwhm * fwhm), c2 = 2.0f / (3.14159f * fwhm * fwhm);
    std::vector<float> prof(static_cast<std::size_t>(ias) * static_cast<std::size_t>(ias));
    for (int j = 1; j <= ias; ++j)
        for (int i = 1; i <= ias; ++i) {
            const auto di = static_cast<float>(i - icen), dj = static_cast<float>(j - icen);
            prof[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ias)] =
                c2 * std::exp(c1 * (di * di + dj * dj));
        }

    // The noise values, and the background each of them gives.
    const long long npix = static_cast<long long>(ni) * nj;
    const int iran = static_cast<int>(std::min<long long>(npix, kMaxNoise));
    std::vector<float> rn(static_cast<std::size_t>(iran), 0.0f);
    if (noise) {
        outln("  ....generating random numbers for noise...");
        rangeng(iran, rn, 1.0f / std::sqrt(std::max(bk, 1.0f)));
    }
    std::vector<std::int32_t> bg(static_cast<std::size_t>(iran));
    for (int k = 0; k < iran; ++k) bg[static_cast<std::size_t>(k)] = nintf((rn[static_cast<std::size_t>(k)] + 1.0f) * bk + roff);

    // The background everywhere first, then the stars over it in input
    // order: every pixel ends as the last box over it left it, and pixels
    // under no box keep the background, whatever their values.
    for (int j = 1; j <= nj; ++j) {
        std::int32_t* row = p.row(j, nfr).data();
        auto k = static_cast<int>((static_cast<long long>(j - 1) * ni) % iran);
        for (int i = 0; i < ni;) {
            const int n = std::min(ni - i, iran - k);
            std::copy_n(bg.data() + k, n, row + i);
            i += n;
            k = 0;
        }
    }
    const int h = ias / 2;
    for (const MakeObj& o : objs) {
        const int i1 = std::max(o.i - h, 1), i2 = std::min(o.i + h, ni);
        const int j1 = std::max(o.j - h, 1), j2 = std::min(o.j + h, nj);
        for (int j = j1; j <= j2; ++j) {
            std::int32_t* row = p.row(j, nfr).data();
            const float* pr = prof.data() + static_cast<std::size_t>(j - o.j + h) * static_cast<std::size_t>(ias);
            const long long base = static_cast<long long>(j - 1) * ni - 1;
            for (int i = i1; i <= i2; ++i) {
                const float nv = rn[static_cast<std::size_t>((base + i) % iran)];
                row[i - 1] = nintf((nv + 1.0f) * bk + o.flux * pr[i - o.i + h] + roff);
            }
        }
    }
    pic.nfl(6, nfr) = 1;
    return true;
}

bool make(int nfr, const Pics& p) {
    // A frame without a picture size (an empty frame whose size question
    // was left blank) is said so before the questions, not after them.
    if (!size_fits(nfr, p)) return true;
    float roff = 0.0f;
    std::vector<MakeObj> objs;
    if (!ask_make(roff, objs)) return true;
    bool noise = false;
    if (make_bk > 1.0f) {
        std::string yn = "n";
        if (askstr(std::string(" Do you want to add Guassian noise ? (sigma=root(bkg)") + " (y/n): ", 1, yn) == kReadDone)
            noise = yn[0] == 'y';
    }
    OutFile lis;
    if (opennew(lis, kOpennewMoveAside, static_cast<int>(std::string_view(kListFile).size()), kListFile) == 0) {
        for (const std::string& l : makelis_lines(make_bk, make_fwhm, objs)) lis << l << '\n';
        if (lis.close()) outln(std::string("  ...File <makelis.dat> containing position and flux") + " of objects is created");
    }
    makepic(nfr, make_bk, roff, make_fwhm, objs, noise, p);
    return true;
}

}  // namespace xov
