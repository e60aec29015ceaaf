#include "objects/recenter.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/workers.h"
#include "numeric/columnlight.h"
#include "objects/centroid.h"
#include "objects/liststore.h"
#include "objects/samestar.h"

namespace xov {

namespace {

constexpr int kIterations = 10;
constexpr int kFirstNeighbour = 12;  // start numbers of the eight neighbours: 12..19
constexpr int kStarts = 36;          // start pixels 0..35
constexpr int kMaxShift = 3;
constexpr int kMaxReach = 4;         // a start farther from the listed pixel ends the iteration
constexpr int kSkyDiam = 31;         // sky aperture of the first pass
constexpr float kHalf = 0.5f;
constexpr float kOwnCentre = 0.51f;
constexpr float kFade = 0.075f;
constexpr float kNoChange = 99.0f;   // a start with no net counts: no centre moved
constexpr float kPullReach = 2.0f;   // an object this many centroid diameters away pulls the centroid
constexpr float kPullMags = 1.5f;    // ... unless it is this many magnitudes fainter (4 times)
constexpr float kOneLight = 1.0f;    // first-pass centroids this close found one light

// The first-pass results, kept from one run to the next; only the entries
// of the current list's objects are written.
std::vector<float> first_i, first_j, first_m;

// One object's iteration.  ccenter and rcentr differ in a few texts, the
// width of the listed position on the object line, and when they talk.
struct Iteration {
    const Pics& p;
    int nfr = 0;
    int ishmax = 1;
    int ixbright = 0;
    bool talk = false;
    bool single = false;  // rcentr's texts
    CentroidRules rules{};
    int itercen = 15;

    void say(const std::string& s) const {
        if (talk) outln(s);
    }
    int value(int i, int j) const { return picture_value(nfr, i, j, p); }

    // One refinement step of the centroid from (i, j) with the current
    // aperture tables.
    void measure(int i, int j, float& x, float& y, float& m) const {
        float sky = 0.0f;
        const int si[1] = {i}, sj[1] = {j};
        pcentr(apert, rules, nfr, 0, p, std::span<float>(&x, 1), std::span<float>(&y, 1), std::span<float>(&m, 1), sky, si, sj, 1, 0.0f, 0, 0,
               itercen);
    }

    void step_line(int j, int si, int sj, float x, float y, float m) const {
        say(" ITN#" + fmt::I(j, 2) + " " + fmt::I(si, 5) + fmt::I(sj, 5) + " " + fmt::F(x, 9, 2) + fmt::F(y, 9, 2) + "  " +
            fmt::F(x - static_cast<float>(si), 8, 2) + fmt::F(y - static_cast<float>(sj), 8, 2) + fmt::F(m, 9, 3) + " " +
            fmt::I(value(si, sj), 6));
    }

    // Returns the accepted start (0: the object keeps its position).
    int run(int num, int i0, int j0, float x0, float y0, float m0, int code, std::array<int, kStarts>& ii,
            std::array<int, kStarts>& ij) const;
};

int Iteration::run(int num, int i0, int j0, float x0, float y0, float m0, int code, std::array<int, kStarts>& ii,
                   std::array<int, kStarts>& ij) const {
    std::array<float, kStarts> mag{};
    std::array<float, 6> ri{}, rj{};
    ri[4] = x0;
    rj[4] = y0;
    ii[0] = i0;
    ij[0] = j0;
    int jgd = 0;
    float di = x0 - static_cast<float>(i0), dj = y0 - static_cast<float>(j0);
    const int w = single ? 4 : 5;
    say(" OBJ#" + fmt::I(num, 5) + " " + fmt::I(i0, w) + fmt::I(j0, w) + "  " + fmt::F(x0, 7, 2) + fmt::F(y0, 7, 2) + "  " +
        fmt::F(di, 7, 2) + fmt::F(dj, 7, 2) + fmt::F(m0, 8, 3) + fmt::I(code, 3) + " " + fmt::I(value(i0, j0), 6));

    // A step of at most one pixel along an axis, a zero offset counting as
    // positive.
    const auto step = [](int prev, float d) { return trunc_int(static_cast<float>(prev) + std::copysign(std::min(std::fabs(d), 1.0f), d) + 0.49f); };
    const auto near = [](float r, float d) { return trunc_int(std::fabs(d) > 2.1f ? r + 0.49f - d / 2.0f : r + 0.49f); };

    bool decided = false;  // the iteration ended with a verdict (not "non-converging")
    int accepted = 0;
    for (int j = 1; j <= kIterations; ++j) {
        if (std::fabs(di) > 3.5f || std::fabs(dj) > 3.5f) {
            say(single ? " ++ Delta pos too large, next pos estimated++" : " ++DELTA POS TOO LARGE, NEXT POSITION EST++");
            ii[static_cast<std::size_t>(j)] = step(ii[static_cast<std::size_t>(j - 1)], di);
            ij[static_cast<std::size_t>(j)] = step(ij[static_cast<std::size_t>(j - 1)], dj);
        } else {
            ii[static_cast<std::size_t>(j)] = near(ri[4], di);
            ij[static_cast<std::size_t>(j)] = near(rj[4], dj);
        }
        // A start off the picture measures nothing, and its centre (the
        // start itself) would be taken as its own: the nearest pixel on the
        // picture is the start, so that an object at the edge stays on it.
        ii[static_cast<std::size_t>(j)] = std::clamp(ii[static_cast<std::size_t>(j)], 1, std::max(pic.nii(nfr), 1));
        ij[static_cast<std::size_t>(j)] = std::clamp(ij[static_cast<std::size_t>(j)], 1, std::max(pic.njj(nfr), 1));
        const int si = ii[static_cast<std::size_t>(j)], sj = ij[static_cast<std::size_t>(j)];
        if (std::abs(si - i0) > kMaxReach || std::abs(sj - j0) > kMaxReach) break;
        float& m = mag[static_cast<std::size_t>(j)];
        measure(si, sj, ri[5], rj[5], m);
        di = ri[5] - static_cast<float>(si);
        dj = rj[5] - static_cast<float>(sj);
        step_line(j, si, sj, ri[5], rj[5], m);
        if (std::fabs(di) <= kOwnCentre && std::fabs(dj) <= kOwnCentre) {
            const int dI = std::abs(si - i0), dJ = std::abs(sj - j0);
            const int limit = value(si, sj) > ixbright ? kMaxShift : ishmax;
            decided = true;
            if (dI > limit || dJ > limit) {
                say(" -- delta position larger than limit --");
                jgd = std::max(j - 1, 0);
            } else if (m < m0 + kFade) {
                accepted = j;
            } else {
                say(single ? "  -- unacceptable decrease in mag --" : " -- unacceptable decrease in magnitude--");
                if (dI <= 1 && dJ <= 1)
                    jgd = j;
                else
                    say("  --- and Delta position > 1 ---");
            }
            break;
        }
        bool oscillating = si == i0 && sj == j0;
        // The new centre against the last four, oldest first, the history
        // moving one place towards the oldest.
        for (std::size_t h = 1; h <= 4 && !oscillating; ++h) {
            if (ri[5] == ri[h] && rj[5] == rj[h]) {
                oscillating = true;
                break;
            }
            ri[h] = ri[h + 1];
            rj[h] = rj[h + 1];
        }
        if (oscillating) {
            say("   &&&& Oscillating Co-ordinates, iteration stopped ");
            decided = true;
            break;
        }
    }
    if (accepted != 0) return accepted;
    if (!decided) say(" ****NON-CONVERGING****");

    // The eight pixels around the listed one, column by column.
    say("   ----Going around the original position---");
    std::array<float, 9> dsq{};
    std::array<bool, 9> measured{};
    int nn = 0;
    std::vector<int> good;
    for (int a = i0 - 1; a <= i0 + 1; ++a)
        for (int b = j0 - 1; b <= j0 + 1; ++b) {
            if (a == i0 && b == j0) continue;
            ++nn;
            if (!on_picture(nfr, a, b)) continue;
            const int js = kFirstNeighbour + nn - 1;
            const std::size_t u = static_cast<std::size_t>(js);
            ii[u] = a;
            ij[u] = b;
            float x = 0.0f, y = 0.0f;
            measure(a, b, x, y, mag[u]);
            step_line(js, a, b, x, y, mag[u]);
            const float dii = x - static_cast<float>(a), djj = y - static_cast<float>(b);
            dsq[static_cast<std::size_t>(nn)] = dii * dii + djj * djj;
            measured[static_cast<std::size_t>(nn)] = true;
            if (std::fabs(dii) < kOwnCentre && std::fabs(djj) < kOwnCentre && mag[u] < m0 + kFade) good.push_back(js);
        }
    const auto brightest = [&](const std::vector<int>& starts) {
        int best = starts.front();
        for (const int s : starts)
            if (mag[static_cast<std::size_t>(s)] < mag[static_cast<std::size_t>(best)]) best = s;
        return best;
    };
    if (good.size() == 1) return good.front();
    if (good.size() > 1) {
        std::string line = "  --- Good centroids: ";
        for (const int s : good) line += "# " + fmt::I(s, 2) + "   ";
        say(line);
        return brightest(good);
    }

    // Nothing good nearby: the neighbours judged again with wider margins.
    const float dsqo = (x0 - static_cast<float>(i0)) * (x0 - static_cast<float>(i0)) + (y0 - static_cast<float>(j0)) * (y0 - static_cast<float>(j0));
    say("  ....Rechecking the central 8 pixels..");
    const int passes = jgd != 0 ? 3 : 1;
    for (int pass = 1; pass <= passes; ++pass) {
        const float dcrit = 0.45f + 0.25f * static_cast<float>(pass);
        const float margin = 0.05f * static_cast<float>(pass);
        if (dsqo <= dcrit) {
            say("   --- NO CHANGE MADE ---");
            return 0;
        }
        std::vector<int> cand;
        for (int n = 1; n <= 8; ++n) {
            const int js = kFirstNeighbour + n - 1;
            if (measured[static_cast<std::size_t>(n)] && dsq[static_cast<std::size_t>(n)] <= dcrit &&
                mag[static_cast<std::size_t>(js)] < m0 + margin)
                cand.push_back(n);
        }
        if (single && talk) outln(ff(" TURN", pass, static_cast<int>(cand.size())));
        for (const int n : cand) {
            const int js = kFirstNeighbour + n - 1;
            say(ff(js, dsq[static_cast<std::size_t>(n)], mag[static_cast<std::size_t>(js)]));
        }
        if (cand.empty()) continue;
        int a = cand.front();
        for (const int n : cand)
            if (dsq[static_cast<std::size_t>(n)] < dsq[static_cast<std::size_t>(a)]) a = n;
        std::vector<int> starts;
        for (const int n : cand) starts.push_back(kFirstNeighbour + n - 1);
        const int sa = kFirstNeighbour + a - 1, sb = brightest(starts);
        const float ma = mag[static_cast<std::size_t>(sa)], mb = mag[static_cast<std::size_t>(sb)];
        say("  ///Best Co-ord from inner 8 pixels accepted");
        return ma < m0 + 0.02f || ma < mb + 0.1f ? sa : sb;
    }
    if (jgd != 0) {
        say("   --- Previous best iterative position accepted ");
        return jgd;
    }
    say("   --- NO CHANGE MADE ---");
    return 0;
}

// The pixel value above which a start may lie kMaxShift pixels out: 0.4
// of the saturation level.
int bright_level(float adusat) { return trunc_int(0.4 * static_cast<double>(trunc_int(adusat))); }

// A largest shift given above 3 becomes 3 after the message.
int given_shift_limit(int ishmax) {
    if (ishmax <= kMaxShift) return ishmax;
    outln("   **** Maximum shift allowed  = 3 ***");
    return kMaxShift;
}

// Objects that the re-centring moved onto the pixel of another (or onto
// which another was moved) are one object: the first in the list stays,
// the others go, with a line.  Only for the list "acen" saves as a new
// position file: a list re-centred for the photometry keeps every entry
// under its number, since each filter of a chip measures the same list and
// its numbers are the object numbers of every file made from it.
void listed_once(int nfr, const std::vector<char>& moved) {
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr);
    const std::size_t n = std::min(moved.size(), static_cast<std::size_t>(std::max(objcat.nob(nfr), 0)));
    std::unordered_map<long long, std::size_t> first;
    std::vector<int> gone;
    for (std::size_t k = 0; k < n; ++k) {
        const auto [at, fresh] = first.try_emplace(place_key(ci[k], cj[k]), k);
        if (!fresh && (moved[k] != 0 || moved[at->second] != 0)) gone.push_back(static_cast<int>(k) + 1);
    }
    if (gone.empty()) return;
    delobj(gone, nfr);
    outln(ff("  +++", static_cast<int>(gone.size()), "objects re-centred onto the pixel of another: each listed once +++"));
}

// The entries of a list by their J, for the neighbours within reach of an
// object.
struct ByJ {
    std::vector<std::pair<int, int>> jk;  // (J, entry from 0), ascending
    ByJ(std::span<const int> cj, std::size_t n) {
        jk.reserve(n);
        for (std::size_t k = 0; k < n; ++k) jk.emplace_back(cj[k], static_cast<int>(k));
        std::sort(jk.begin(), jk.end());
    }
};

// The first-pass centroids of entries k and q: where they lie within
// kOneLight pixels of each other, both entries found the same light (one
// star listed twice, or a pair too close to part).
struct FirstPass {
    std::span<const float> x, y, m;
    bool one_light(std::size_t k, std::size_t q) const { return std::hypot(x[k] - x[q], y[k] - y[q]) <= kOneLight; }
};

// Whether moving entry k from (i0, j0) to (ni, nj) carries it toward
// another listed object within `reach` of its place that is not far
// fainter and whose light is not the entry's own (the listed places, the
// first pass): the centroid leans into a neighbour's wing, and a faint
// star 1.5 FWHM from one four times brighter was moved a pixel onto it
// (and measured as its twin); a star of a pair of equals 4 px apart, with
// blank pixels beside it, was moved between the two.  The photometry
// takes its centre on the pixels with the neighbour's light taken away.
bool toward_neighbour(const ByJ& by, std::span<const int> ci, std::span<const int> cj, const FirstPass& fp, std::size_t k, int i0, int j0, int ni,
                      int nj, float reach) {
    const int r = static_cast<int>(std::ceil(reach));
    auto it = std::lower_bound(by.jk.begin(), by.jk.end(), std::make_pair(j0 - r, -1));
    for (; it != by.jk.end() && it->first <= j0 + r; ++it) {
        const std::size_t q = static_cast<std::size_t>(it->second);
        // Another entry a pixel or two away (two peaks of one star's
        // light, as a broad star gives) or one whose light is the entry's
        // own is no other object.
        if (q == k || !(fp.m[q] < fp.m[k] + kPullMags) || fp.one_light(k, q) || same_star(ci[q], cj[q], i0, j0)) continue;
        const float bx = static_cast<float>(ci[q]), by_ = static_cast<float>(cj[q]);
        const float before = std::hypot(bx - static_cast<float>(i0), by_ - static_cast<float>(j0));
        const float after = std::hypot(bx - static_cast<float>(ni), by_ - static_cast<float>(nj));
        if (before <= reach && after < before) return true;
    }
    return false;
}

// Whether the light at pixel (i, j) of frame nfr is a column's light
// (numeric/columnlight.h).
bool on_column(int nfr, int i, int j, const Pics& p) {
    return column_light(
        [&](int a, int b) -> std::optional<float> {
            if (!on_picture(nfr, a, b)) return std::nullopt;
            const int v = picture_value(nfr, a, b, p);
            if (is_blank(v)) return std::nullopt;
            return static_cast<float>(v);
        },
        i, j);
}

}  // namespace

bool recentre_list(int nfr, int ipar, const RecentreSetup& s, const RecentreQuestions& ask, const Pics& p) {
    if (nfr > objcat.nposfil || nfr > kListStore) {
        outln(ff("  ***Position file number must be <= ", objcat.nposfil));
        return false;
    }
    if (!frame_loaded(nfr)) return false;
    outln(" " + padto(objcat.pcomment(nfr), kPcommentLen));
    float cdiam = s.cdiam;
    if (ask.diameter && !ask.diameter(cdiam)) return false;
    outln(ff(" cdiam ", cdiam));

    const int nob = objcat.nob(nfr);
    const std::size_t n = static_cast<std::size_t>(std::max(nob, 0));
    if (first_i.size() < n) {
        first_i.resize(n);
        first_j.resize(n);
        first_m.resize(n);
    }
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr), cc = list_code(nfr);
    if (nob >= 1) {
        float sky = 0.0f;
        pcentr(apert, s.centring, nfr, 1, p, first_i, first_j, first_m, sky, ci, cj, 1, cdiam, kSkyDiam, 0, s.itercen);
        // The first object set the aperture tables; the others only read
        // them, each on its own, side by side, their lines written in order.
        const std::vector<std::string> text = parallel_held(nob - 1, 32, [&](int q, int) {
            const std::size_t k = static_cast<std::size_t>(q) + 1;
            float sky_k = 0.0f;
            pcentr(apert, s.centring, nfr, 0, p, std::span<float>(first_i).subspan(k, 1), std::span<float>(first_j).subspan(k, 1),
                   std::span<float>(first_m).subspan(k, 1), sky_k, ci.subspan(k, 1), cj.subspan(k, 1), 1, 0.0f, 0, 0, s.itercen);
        });
        for (const std::string& t : text) out(t);
    }

    const bool talk = !s.quiet;
    if (talk) outln("  List: Objs with centroid >3 pix from integer pos");
    int far = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (!on_picture(nfr, ci[k], cj[k])) continue;
        const float di = first_i[k] - static_cast<float>(ci[k]), dj = first_j[k] - static_cast<float>(cj[k]);
        if (std::fabs(di) > 2.0f || std::fabs(dj) > 2.0f) ++far;
        if (talk && (std::fabs(di) > 3.0f || std::fabs(dj) > 3.0f))
            outln("-" + fmt::I(static_cast<int>(k) + 1, 5) + "-" + " " + fmt::I(ci[k], 5) + fmt::I(cj[k], 5) + "  " + fmt::F(first_i[k], 7, 2) +
                  fmt::F(first_j[k], 7, 2) + "   " + fmt::F(di, 7, 2) + fmt::F(dj, 7, 2) + "   " + fmt::I(cc[k], 2));
    }
    outln(ff("  --- Total of ", far, " objects with >2.0pix"));

    Iteration it{p, nfr, 1, bright_level(s.adusat), talk, false, s.centring, s.itercen};
    if (!ask.shift)
        it.ishmax = given_shift_limit(s.ishmax);
    else if (!ask.shift(it.ishmax))
        return false;

    // Each object iterates on its own (it reads only the picture and its
    // own entries), side by side; the lines and the new positions follow in
    // the list's order.
    struct Outcome {
        bool ran = false;
        int js = 0, ni = 0, nj = 0;
    };
    std::vector<Outcome> res(n);
    std::vector<char> moved(n, 0);
    const std::vector<std::string> text = parallel_held(nob, 16, [&](int q, int) {
        const std::size_t k = static_cast<std::size_t>(q);
        const int i0 = ci[k], j0 = cj[k];
        if (!on_picture(nfr, i0, j0)) return;
        // No net counts: the centroid gave the listed position back.
        if (first_m[k] >= kNoChange) return;
        const float di = first_i[k] - static_cast<float>(i0), dj = first_j[k] - static_cast<float>(j0);
        if (std::fabs(di) <= kHalf && std::fabs(dj) <= kHalf) return;
        std::array<int, kStarts> ii{}, ij{};
        Outcome& o = res[k];
        o.ran = true;
        o.js = it.run(q + 1, i0, j0, first_i[k], first_j[k], first_m[k], cc[k], ii, ij);
        o.ni = ii[static_cast<std::size_t>(o.js)];
        o.nj = ij[static_cast<std::size_t>(o.js)];
    });
    // The places and magnitudes before any move.
    const std::vector<int> oi(ci.begin(), ci.begin() + static_cast<std::ptrdiff_t>(n)), oj(cj.begin(), cj.begin() + static_cast<std::ptrdiff_t>(n));
    const ByJ by(oj, n);
    const FirstPass fp{std::span<const float>(first_i).first(n), std::span<const float>(first_j).first(n), std::span<const float>(first_m).first(n)};
    const float reach = kPullReach * cdiam;
    for (std::size_t k = 0; k < n; ++k) {
        const Outcome& o = res[k];
        if (!o.ran) continue;
        out(text[k]);
        const int i0 = ci[k], j0 = cj[k], js = o.js;
        if (js == 0) continue;
        const int num = static_cast<int>(k) + 1;
        const int ni = o.ni, nj = o.nj;
        if ((ni != i0 || nj != j0) && toward_neighbour(by, oi, oj, fp, k, i0, j0, ni, nj, reach)) {
            it.say("   --- toward a neighbour: NO CHANGE MADE ---");
            continue;
        }
        // A centring that lands on a column's light (a hot column no
        // mask marks in this frame, a trail) from light that is none has
        // left the object it was found on: the entry keeps its place.
        if ((ni != i0 || nj != j0) && on_column(nfr, ni, nj, p) && !on_column(nfr, i0, j0, p)) {
            it.say("   --- onto a column: NO CHANGE MADE ---");
            continue;
        }
        it.say("/New Co-ord accptd/ Obj#" + fmt::Iscreen(num, 4) + " Old" + fmt::Iscreen(i0, 5) + fmt::Iscreen(j0, 5) + " " + fmt::Iscreen(it.value(i0, j0), 6) + " " +
               " New: j=" + fmt::I(js, 2) + " " + fmt::I(ni, 5) + fmt::I(nj, 5));
        // A start that is the listed pixel itself moves nothing.
        if (ni == i0 && nj == j0) continue;
        ci[k] = ni;
        cj[k] = nj;
        cc[k] += 4;
        moved[k] = 1;
    }
    if (ipar == 1)
        listed_once(nfr, moved);
    else
        outln(ff("  +++ Interative centroiding done +++"));
    return true;
}

bool recentre(int nfr, const RecentreSetup& s, const Pics& p) {
    if (nfr < 1 || nfr > p.kf) return true;
    recentre_list(nfr, 0, s, {}, p);
    return true;
}

void rcentr(int i, int& i0, int& j0, float reali, float realj, float rmag, int& id, int ipar, int nfr, const RecentreSetup& s, const Pics& p) {
    if (std::fabs(reali - static_cast<float>(i0)) <= kHalf && std::fabs(realj - static_cast<float>(j0)) <= kHalf) return;
    const Iteration it{p, nfr, 1, bright_level(s.adusat), ipar == 1, true, s.centring, s.itercen};
    std::array<int, kStarts> ii{}, ij{};
    const int js = it.run(i, i0, j0, reali, realj, rmag, id, ii, ij);
    if (js == 0) return;
    const int ni = ii[static_cast<std::size_t>(js)], nj = ij[static_cast<std::size_t>(js)];
    it.say("  ///// New Co-ordinates accepted /////");
    it.say(" OBJ#" + fmt::I(i, 4) + " OLD" + fmt::I(i0, 5) + fmt::I(j0, 5) + "  " + fmt::I(it.value(i0, j0), 6) + "  " + "SAVED NEW J=" + fmt::I(js, 2) +
           " " + fmt::I(ni, 5) + fmt::I(nj, 5));
    if (ni == i0 && nj == j0) return;
    i0 = ni;
    j0 = nj;
    id += 4;
}

}  // namespace xov
