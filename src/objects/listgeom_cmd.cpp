#include "objects/listgeom.h"

#include <cmath>
#include <span>
#include <string>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/turnsense.h"
#include "objects/centroid_cmd.h"
#include "objects/liststore.h"

namespace xov {

namespace {

constexpr float kDegree = 57.2958f;   // degrees per radian
// rotpof reads a centre whose two coordinates are both at or below this, negatives included, as
// the (0, 0) answer and uses the picture's centre.
constexpr float kCentreLimit = 0.001f;
// Fixed pcentr arguments for transpof's four one-point reference centroids.
constexpr float kCentroidDiam = 5.0f;
constexpr int kCentroidSky = 55;
constexpr int kCentroidIter = 15;
constexpr float kNoMag = 99.0f;       // the centroid's mark of a start without signal
// The width padto brings the list comment to before scalepf appends " SCALED".
constexpr int kCommentKeep = 40;

// Answers last given, offered as the defaults.
float last_scale = 1.0f;
float last_angle = 0.0f, last_ci = 0.0f, last_cj = 0.0f;
int last_k1 = 0, last_k2 = 0, last_x1 = 0, last_y1 = 0, last_x2 = 0, last_y2 = 0;
// False until rot90pf first accepts a size; after that, last_ni and last_nj are offered instead of
// the frame's picture size.
bool turned = false;
int last_ni = 0, last_nj = 0;

// The frame question, then the list check: refused above nposfil with
// the word's message.
bool usable(int& nfr, const Pics& p, int numf, const char* message) {
    // Any querynfr answer other than done refuses silently; only the range failure below prints.
    if (querynfr(nfr, p.kf, numf) != kQnfrDone) return false;
    // The same bounds as refuse_list, but the caller's message is printed instead of
    // refuse_list's.
    if (nfr >= 1 && nfr <= objcat.nposfil && nfr <= kListStore) return true;
    outln(ff(message));
    return false;
}
bool usable(int& nfr, const Pics& p, int numf = 0) {
    if (querynfr(nfr, p.kf, numf) != kQnfrDone) return false;
    return !refuse_list(nfr);
}
constexpr const char* kNotFrame = " *** FRAME NUMBER MUST <= FOR POSITION FILE";

// Maps every entry of list nfr in place.
template <class Map>
void map_list(int nfr, Map map) {
    // The spans cover the whole store; only the first nob entries are passed to map, by reference,
    // so it edits them in place.
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr);
    for (std::size_t k = 0; k < static_cast<std::size_t>(objcat.nob(nfr)); ++k) map(ci[k], cj[k]);
}

// The point (x, y) seen from (fi, fj), its distance scaled by s and its
// direction turned by `rot`, set down from (ti, tj): angles count from the
// +J axis towards +I.
void turn(float fi, float fj, float ti, float tj, float s, float rot, float x, float y, int& i, int& j) {
    // The offset is taken to polar form with the angle counted from +J towards +I. Example: from
    // (0, 0), the point (0, 1) has phi 0; with rot = pi/2 it lands at (1, 0).
    const float di = x - fi, dj = y - fj;
    const float r = s * std::sqrt(di * di + dj * dj);
    const float phi = std::atan2(di, dj) + rot;
    i = nint(ti + r * std::sin(phi));
    j = nint(tj + r * std::cos(phi));
}

}  // namespace

bool scalepf(int nfr, const Pics& p) {
    if (!usable(nfr, p)) return true;
    // The loop asks again on any read status other than done or end of input; end of input leaves
    // the list unchanged.
    float s = last_scale;
    for (;;) {
        out("  Enter scaling constant [" + fmt::F(s, 8, 4) + "] : ");
        const int st = read1r(s);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    last_scale = s;
    // Each coordinate is scaled and rounded on its own. Example: s = 0.4 maps (3, 5) to
    // (nint(1.2), nint(2.0)) = (1, 2).
    map_list(nfr, [&](int& i, int& j) {
        i = nint(static_cast<float>(i) * s);
        j = nint(static_cast<float>(j) * s);
    });
    // The scale is not recorded in the comment, only the word.
    const std::string c = padto(objcat.pcomment(nfr), kCommentKeep);
    objcat.pcomment(nfr) = padto(c + " SCALED", kPcommentLen);
    return true;
}

bool rotpof(int nfr, const Pics& p) {
    if (!usable(nfr, p)) return true;
    float a = last_angle;
    for (;;) {
        out(std::string("  Enter rotation in deg (") + kTurnSense + ") [" + fmt::F(a, 8, 2) + "] : ");
        const int st = read1r(a);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    last_angle = a;
    // The centre prompt starts from the last centre given, which is the (0, 0) default on a first
    // call.
    float ci = last_ci, cj = last_cj;
    for (;;) {
        out("  Enter center of rotation, (0,0)=cen of pic [" + fmt::F(ci, 7, 1) + fmt::F(cj, 7, 1) + "]: ");
        const int st = read2r(ci, cj);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    last_ci = ci;
    last_cj = cj;
    // The picture's centre is half of nii and njj of the list's frame.
    if (ci <= kCentreLimit && cj <= kCentreLimit) {
        ci = static_cast<float>(pic.nii(nfr)) * 0.5f;
        cj = static_cast<float>(pic.njj(nfr)) * 0.5f;
    }
    // The list turns the way "rot" turns its picture: from +I towards +J,
    // which is against the angles of `turn` (from +J towards +I).
    const float theta = -a / kDegree;
    // Example: a = 90 and centre (50, 50) give theta = -pi/2, so (50, 60) has phi -pi/2 and goes
    // to (40, 50).
    map_list(nfr, [&](int& i, int& j) { turn(ci, cj, ci, cj, 1.0f, theta, static_cast<float>(i), static_cast<float>(j), i, j); });
    return true;
}

bool transpof(int nfr1, int nfr2, const Pics& p) {
    // nfr1 is asked with numf 1 and nfr2 with numf 2; a refusal of either ends the command with
    // nothing changed.
    if (!usable(nfr1, p, 1) || !usable(nfr2, p, 2)) return true;
    const int na = objcat.nob(nfr1);
    int k1 = last_k1, k2 = last_k2;
    // Both reference numbers must lie in 1..na of list nfr1; with an empty list no pair passes.
    auto in_list = [&](int a, int b) { return a >= 1 && a <= na && b >= 1 && b <= na; };
    for (;;) {
        // The last pair is offered while it names objects of this list;
        // otherwise nothing is offered and Enter ends the command.
        const std::string offer = in_list(k1, k2) ? " [" + fmt::I(k1, 5) + fmt::I(k2, 5) + "]" : "";
        if (!ask2i("  Enter 2 ref. obj #s from fr." + fmt::I(nfr1, 3) + offer + ": ", k1, k2)) return true;
        if (in_list(k1, k2)) break;
        outln("  **** Object nmber out of bound ***");
        if (blank_refused()) return true;
        // After an out-of-range pair, the next prompt starts again from the last accepted pair.
        k1 = last_k1;
        k2 = last_k2;
    }
    last_k1 = k1;
    last_k2 = k2;
    int x1 = last_x1, y1 = last_y1, x2 = last_x2, y2 = last_y2;
    // The nfr2 positions are taken as given; only their centroids below test them.
    if (!ask2i("  Enter I,J position of ref 1 in fr." + fmt::I(nfr2, 3) + "[" + fmt::I(x1, 5) + fmt::I(y1, 5) + "]: ", x1, y1)) return true;
    last_x1 = x1;
    last_y1 = y1;
    if (!ask2i("  Enter I,J position of ref 2 in fr." + fmt::I(nfr2, 3) + "[" + fmt::I(x2, 5) + fmt::I(y2, 5) + "]: ", x2, y2)) return true;
    last_x2 = x2;
    last_y2 = y2;

    // The four centroids: the two references in each frame.
    struct Centre {
        float x = 0.0f, y = 0.0f, mag = 0.0f;
    };
    // One pcentr call for the single start (i, j) of frame nfr. It returns the centroid and its
    // mag; the sky value is discarded.
    const auto centre = [&](int nfr, int i, int j) {
        Centre c;
        float sky = 0.0f;
        const int si[1] = {i}, sj[1] = {j};
        pcentr(apert, user_centroid_rules(), nfr, 0, p, std::span<float>(&c.x, 1), std::span<float>(&c.y, 1), std::span<float>(&c.mag, 1), sky, si, sj, 1, kCentroidDiam,
               kCentroidSky, 1, kCentroidIter);
        return c;
    };
    // The references in frame nfr1 are the listed positions of objects k1 and k2.
    const int a1i = objcat.ijoi(k1, nfr1), a1j = objcat.ijoj(k1, nfr1), a2i = objcat.ijoi(k2, nfr1), a2j = objcat.ijoj(k2, nfr1);
    const Centre c1 = centre(nfr1, a1i, a1j), c2 = centre(nfr1, a2i, a2j);
    const Centre d1 = centre(nfr2, x1, y1), d2 = centre(nfr2, x2, y2);
    const auto xy = [](const Centre& c) { return fmt::F(c.x, 10, 4) + fmt::F(c.y, 10, 4); };
    outln("  Centroids: fr" + fmt::Iscreen(nfr1, 3) + " obj#" + fmt::Iscreen(k1, 4) + " @(" + fmt::Iscreen(a1i, 5) + fmt::Iscreen(a1j, 5) + "):" + xy(c1));
    outln("                   obj#" + fmt::Iscreen(k2, 4) + " @(" + fmt::Iscreen(a2i, 5) + fmt::Iscreen(a2j, 5) + "):" + xy(c2));
    outln("             fr" + fmt::I(nfr2, 3) + "          @(" + fmt::I(x1, 5) + fmt::I(y1, 5) + "):" + xy(d1));
    outln("                            @(" + fmt::I(x2, 5) + fmt::I(y2, 5) + "):" + xy(d2));
    // No transform from a reference without signal or from two references
    // at one place.
    if (c1.mag >= kNoMag || c2.mag >= kNoMag || d1.mag >= kNoMag || d2.mag >= kNoMag) {
        outln(ff("  *** no signal at a reference object: no transform ***"));
        return true;
    }
    // Only exact equality is refused. The first pair guards the zero divisor of s, and both pairs
    // guard an undefined direction in atan2.
    if ((c1.x == c2.x && c1.y == c2.y) || (d1.x == d2.x && d1.y == d2.y)) {
        outln(ff("  *** the two reference objects coincide: no transform ***"));
        return true;
    }
    // s is the ratio of the reference separations, frame nfr2 over frame nfr1. Example: references
    // 10 pixels apart in nfr1 and 20 apart in nfr2 give s = 2.
    const float s = std::sqrt(((d2.x - d1.x) * (d2.x - d1.x) + (d2.y - d1.y) * (d2.y - d1.y)) /
                              ((c2.x - c1.x) * (c2.x - c1.x) + (c2.y - c1.y) * (c2.y - c1.y)));
    // Directions are counted as in turn, from +J towards +I. Example: a nfr1 vector along +J (phi1
    // = 0) and a nfr2 vector along +I (phi2 = pi/2) give rho = 90 degrees.
    const float phi2 = std::atan2(d2.x - d1.x, d2.y - d1.y), phi1 = std::atan2(c2.x - c1.x, c2.y - c1.y);
    const float rho = phi2 - phi1;
    outln("  Scale (2/1):" + fmt::F(s, 7, 4));
    outln("  Vec1:" + fmt::F(phi1 * kDegree, 8, 2) + "  Vec2:" + fmt::F(phi2 * kDegree, 8, 2) + " Rot(2-1):" + fmt::F(rho * kDegree, 8, 2));
    const std::span<int> ai = list_i(nfr1), aj = list_j(nfr1), ac = list_code(nfr1);
    const std::span<int> bi = list_i(nfr2), bj = list_j(nfr2), bc = list_code(nfr2);
    for (std::size_t k = 0; k < static_cast<std::size_t>(na); ++k) {
        // Entry k of A is read whole before entry k of B is written (the
        // two may be one list).
        const int code = ac[k];
        int i = 0, j = 0;
        // Each entry is seen from the first nfr1 centroid and set down from the first nfr2
        // centroid, so reference 1 maps onto d1.
        turn(c1.x, c1.y, d1.x, d1.y, s, rho, static_cast<float>(ai[k]), static_cast<float>(aj[k]), i, j);
        bi[k] = i;
        bj[k] = j;
        bc[k] = code;
    }
    // nfr2's count becomes na; any older nfr2 entries above na stay in the store but fall outside
    // the count.
    objcat.nob(nfr2) = na;
    outln(ff("  Transform completed "));
    return true;
}

bool mirrorpf(int nfr, int ipar, const Pics& p) {
    if (!usable(nfr, p, 0, kNotFrame)) return true;
    // n + 1 - x swaps 1 with n. Example: ni = 100 maps I 1 to 100 and 30 to 71.
    const int ni = pic.nii(nfr), nj = pic.njj(nfr);
    if (ipar == kMirrorJ)
        map_list(nfr, [&](int&, int& j) { j = nj + 1 - j; });
    else
        map_list(nfr, [&](int& i, int&) { i = ni + 1 - i; });
    return true;
}

bool transppf(int nfr, const Pics& p) {
    if (!usable(nfr, p, 0, kNotFrame)) return true;
    // Only the columns are exchanged; the picture sizes play no part.
    map_list(nfr, [](int& i, int& j) { std::swap(i, j); });
    return true;
}

bool rot90pf(int nfr, int ipar, const Pics& p) {
    if (!usable(nfr, p, 0, kNotFrame)) return true;
    // The half turn uses the frame's own picture size and asks nothing.
    if (ipar == kTurn180) {
        const int ni = pic.nii(nfr), nj = pic.njj(nfr);
        map_list(nfr, [&](int& i, int& j) {
            i = ni + 1 - i;
            j = nj + 1 - j;
        });
        return true;
    }
    // The size before the turn: at first the list frame's picture.
    const int di = turned ? last_ni : pic.nii(nfr), dj = turned ? last_nj : pic.njj(nfr);
    int ni = di, nj = dj;
    for (;;) {
        // A refused question ends the command. A size below 1 is re-asked, starting from the
        // default again.
        if (!ask2i("  Enter original I,J dimension of image: ", ni, nj)) return true;
        if (ni >= 1 && nj >= 1) break;
        outln(kInputError);
        ni = di;
        nj = dj;
    }
    // The size is remembered only once a valid answer is given, and before the list is mapped.
    turned = true;
    last_ni = ni;
    last_nj = nj;
    // Example: with nj = 100, (10, 20) goes to (81, 10). On the other branch, ni = 100 takes (10,
    // 20) to (20, 91). Any ipar other than kTurn90 and kTurn180 takes that other branch.
    if (ipar == kTurn90)
        map_list(nfr, [&](int& i, int& j) {
            const int oi = i;
            i = nj + 1 - j;
            j = oi;
        });
    else
        map_list(nfr, [&](int& i, int& j) {
            const int oi = i;
            i = j;
            j = ni + 1 - oi;
        });
    return true;
}

}  // namespace xov
