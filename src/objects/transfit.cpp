#include "objects/transfit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/transfmetrix.h"
#include "objects/finder.h"
#include "objects/liststore.h"
#include "objects/posfile.h"
#include "objects/quickfind.h"
#include "picfile/fitsread.h"

namespace xov {

namespace {

constexpr int kAngles = 101;          // trial angles of the coarse search
constexpr double kFirstAngle = -0.1;
constexpr double kAngleStep = 0.002;
constexpr int kMaxOffset = 200;       // trial offsets reach less than this
constexpr int kNear = 5;              // a predicted position this close matches
constexpr int kCell = 16;             // side of the grid cells over list 1
constexpr double kDegree = 57.296;
constexpr double kNoChi = 1.0e8;
// A trial of fewer pairs than this is no evidence: two pairs fit a shift
// and a turn almost exactly wherever they come from.
constexpr int kMinPairs = 3;
// Nor is one that matches less than this part of the shorter list: among
// the many trials of the blind search some bring a few objects of
// unrelated lists (a tenth of them or so) together by chance, and those
// few fit a transform of their own well.  Lists of the same field share
// most of their objects.
constexpr int kMinShare = 4;  // at least 1 in 4
// The most chi per pair a transform found may leave, in square pixels.
// Positions of the same object in two lists, each rounded to whole pixels
// and found on its own picture, differ by well under a pixel on each axis
// (a few tenths of a square pixel per pair); pairs that the coarse search
// matched by chance anywhere within its 5 pixels scatter by about 3
// pixels on each axis (near 20 square pixels per pair).
constexpr double kMaxChiPerPair = 4.0;

// List 1 by position: its objects sorted into square cells, each cell's
// objects in ascending entry order.
struct Grid {
    int imin = 0, jmin = 0, ni = 0, nj = 0;
    std::vector<int> start;             // cell c holds members[start[c] .. start[c + 1])
    std::vector<int> member, mi, mj;    // entry, I and J of each member
    // Blocks of kBlock x kBlock pixels from (imin - kNear, jmin - kNear):
    // marked when some object lies within kNear of a pixel of the block.
    static constexpr int kBlock = 8;
    long long bi0 = 0, bj0 = 0;
    int bni = 0, bnj = 0;
    std::vector<unsigned char> mark;
    Grid(std::span<const int> x, std::span<const int> y) {
        const std::size_t n = x.size();
        imin = *std::min_element(x.begin(), x.end());
        jmin = *std::min_element(y.begin(), y.end());
        ni = static_cast<int>((static_cast<long long>(*std::max_element(x.begin(), x.end())) - imin) / kCell + 1);
        nj = static_cast<int>((static_cast<long long>(*std::max_element(y.begin(), y.end())) - jmin) / kCell + 1);
        start.assign(static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj) + 1, 0);
        std::vector<std::size_t> cell(n);
        for (std::size_t k = 0; k < n; ++k) {
            cell[k] = static_cast<std::size_t>((y[k] - jmin) / kCell) * static_cast<std::size_t>(ni) + static_cast<std::size_t>((x[k] - imin) / kCell);
            ++start[cell[k] + 1];
        }
        for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
        member.resize(n);
        mi.resize(n);
        mj.resize(n);
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t at = static_cast<std::size_t>(fill[cell[k]]++);
            member[at] = static_cast<int>(k);
            mi[at] = x[k];
            mj[at] = y[k];
        }
        bi0 = static_cast<long long>(imin) - kNear;
        bj0 = static_cast<long long>(jmin) - kNear;
        bni = static_cast<int>((static_cast<long long>(*std::max_element(x.begin(), x.end())) + kNear - bi0) / kBlock + 1);
        bnj = static_cast<int>((static_cast<long long>(*std::max_element(y.begin(), y.end())) + kNear - bj0) / kBlock + 1);
        mark.assign(static_cast<std::size_t>(bni) * static_cast<std::size_t>(bnj), 0);
        for (std::size_t k = 0; k < n; ++k)
            for (long long b = (y[k] - kNear - bj0) / kBlock; b <= (y[k] + kNear - bj0) / kBlock; ++b)
                for (long long a = (x[k] - kNear - bi0) / kBlock; a <= (x[k] + kNear - bi0) / kBlock; ++a)
                    mark[static_cast<std::size_t>(b) * static_cast<std::size_t>(bni) + static_cast<std::size_t>(a)] = 1;
    }
    // False when no object can lie within kNear of (pi, pj).
    bool may_match(long long pi, long long pj) const {
        const long long a = pi - bi0, b = pj - bj0;
        if (a < 0 || b < 0) return false;
        const long long ba = a / kBlock, bb = b / kBlock;
        return ba < bni && bb < bnj && mark[static_cast<std::size_t>(bb) * static_cast<std::size_t>(bni) + static_cast<std::size_t>(ba)] != 0;
    }
    // Calls f(entry) for every object within `reach` of (pi, pj) on both
    // axes, cells in order and entries ascending within a cell.
    template <class F>
    void near(long long pi, long long pj, F f, int reach = kNear) const {
        const long long a1 = std::max<long long>(0, (pi - reach - imin) < 0 ? 0 : (pi - reach - imin) / kCell);
        const long long a2 = std::min<long long>(ni - 1, (pi + reach - imin) < 0 ? -1 : (pi + reach - imin) / kCell);
        const long long b1 = std::max<long long>(0, (pj - reach - jmin) < 0 ? 0 : (pj - reach - jmin) / kCell);
        const long long b2 = std::min<long long>(nj - 1, (pj + reach - jmin) < 0 ? -1 : (pj + reach - jmin) / kCell);
        for (long long b = b1; b <= b2; ++b)
            for (long long a = a1; a <= a2; ++a) {
                const std::size_t c = static_cast<std::size_t>(b) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(a);
                for (int k = start[c]; k < start[c + 1]; ++k) {
                    const std::size_t u = static_cast<std::size_t>(k);
                    if (std::llabs(pi - mi[u]) <= reach && std::llabs(pj - mj[u]) <= reach) f(member[u]);
                }
            }
    }
};

// The predicted position of list-2 object (xn, yn) for anchor (xj, yj),
// offset (oi, oj) and angle (c, s), truncated toward zero.
inline long long predict_i(int xj, int yj, int xn, int yn, double oi, double c, double s) {
    const double dx = xn - xj, dy = yn - yj;
    return static_cast<long long>(std::trunc(xj + oi + dx * c + dy * s));
}
inline long long predict_j(int xj, int yj, int xn, int yn, double oj, double c, double s) {
    const double dx = xn - xj, dy = yn - yj;
    return static_cast<long long>(std::trunc(yj + oj - dx * s + dy * c));
}

// The pairs a prediction makes: every object of list 1 (in grid) within 5
// pixels of the predicted place (pi, pj) of each of the n2 objects of list
// 2; by list-2 entry, then list-1 entry.
template <class Predict>
std::vector<std::pair<int, int>> pairs_near(const Grid& grid, std::size_t n2, Predict predict) {
    std::vector<std::pair<int, int>> pairs;
    std::vector<int> found;
    for (std::size_t n = 0; n < n2; ++n) {
        long long pi = 0, pj = 0;
        predict(n, pi, pj);
        found.clear();
        grid.near(pi, pj, [&](int m) { found.push_back(m); });
        std::sort(found.begin(), found.end());
        for (const int m : found) pairs.emplace_back(static_cast<int>(n), m);
    }
    return pairs;
}

}  // namespace

CoarseMatch coarse_search(std::span<const int> x1, std::span<const int> y1, std::span<const int> x2, std::span<const int> y2) {
    CoarseMatch best;
    const int n1 = static_cast<int>(std::min(x1.size(), y1.size())), n2 = static_cast<int>(std::min(x2.size(), y2.size()));
    if (n1 == 0 || n2 == 0) return best;
    const Grid grid(x1.first(static_cast<std::size_t>(n1)), y1.first(static_cast<std::size_t>(n1)));
    std::array<double, kAngles> cs{}, sn{}, ang{};
    for (int k = 0; k < kAngles; ++k) {
        ang[static_cast<std::size_t>(k)] = kFirstAngle + k * kAngleStep;
        cs[static_cast<std::size_t>(k)] = std::cos(ang[static_cast<std::size_t>(k)]);
        sn[static_cast<std::size_t>(k)] = std::sin(ang[static_cast<std::size_t>(k)]);
    }
    // The most objects of list 1 that one predicted position can match:
    // all lie within 10 pixels of each other.  Once the objects still to
    // come cannot lift a trial above the best, it is given up (a trial
    // replaces the best only with strictly more matches).
    int most = 1;
    for (int m = 0; m < n1; ++m) {
        int c = 0;
        grid.near(x1[static_cast<std::size_t>(m)], y1[static_cast<std::size_t>(m)], [&](int) { ++c; }, 2 * kNear);
        most = std::max(most, c);
    }
    // For an anchor j, the rotated offsets of every object of list 2 under
    // every angle, in the order the prediction adds them:
    // I = (I of l + dx cos) + dy sin, J = (J of l - dx sin) + dy cos.
    const std::size_t nn = static_cast<std::size_t>(n2);
    std::vector<double> ic(nn * kAngles), is(nn * kAngles), jsn(nn * kAngles), jc(nn * kAngles);
    for (int j = 0; j < n2; ++j) {
        const int xj = x2[static_cast<std::size_t>(j)], yj = y2[static_cast<std::size_t>(j)];
        bool tables = false;
        for (int l = 0; l < n1; ++l) {
            const long long oi = static_cast<long long>(x1[static_cast<std::size_t>(l)]) - xj;
            const long long oj = static_cast<long long>(y1[static_cast<std::size_t>(l)]) - yj;
            if (std::llabs(oi) >= kMaxOffset || std::llabs(oj) >= kMaxOffset) continue;
            if (!tables) {
                for (std::size_t k = 0; k < kAngles; ++k)
                    for (std::size_t n = 0; n < nn; ++n) {
                        const double dx = x2[n] - xj, dy = y2[n] - yj;
                        ic[k * nn + n] = dx * cs[k];
                        is[k * nn + n] = dy * sn[k];
                        jsn[k * nn + n] = dx * sn[k];
                        jc[k * nn + n] = dy * cs[k];
                    }
                tables = true;
            }
            const double xl = static_cast<double>(xj + oi), yl = static_cast<double>(yj + oj);
            for (std::size_t k = 0; k < kAngles; ++k) {
                const double* a = &ic[k * nn];
                const double* b = &is[k * nn];
                const double* c = &jsn[k * nn];
                const double* d = &jc[k * nn];
                int count = 0;
                for (std::size_t n = 0; n < nn; ++n) {
                    if (count + static_cast<long long>(nn - n) * most <= best.count) break;
                    const long long pi = static_cast<long long>((xl + a[n]) + b[n]);
                    const long long pj = static_cast<long long>((yl - c[n]) + d[n]);
                    if (grid.may_match(pi, pj)) grid.near(pi, pj, [&](int) { ++count; });
                }
                if (count > best.count) {
                    best.count = count;
                    best.anchor = j;
                    best.offi = static_cast<double>(oi);
                    best.offj = static_cast<double>(oj);
                    best.angle = ang[k];
                }
            }
        }
    }
    if (best.count == 0) return best;
    // The pairs of the kept trial: by list-2 entry, then list-1 entry.
    const int xj = x2[static_cast<std::size_t>(best.anchor)], yj = y2[static_cast<std::size_t>(best.anchor)];
    const double c = std::cos(best.angle), s = std::sin(best.angle);
    best.pairs = pairs_near(grid, static_cast<std::size_t>(n2), [&](std::size_t n, long long& pi, long long& pj) {
        pi = predict_i(xj, yj, x2[n], y2[n], best.offi, c, s);
        pj = predict_j(xj, yj, x2[n], y2[n], best.offj, c, s);
    });
    return best;
}

namespace {

// The pairs that the transform (I, J) -> (I c + J s + oi, -I s + J c + oj)
// makes, by the rule of the coarse search: every object of list 1 within
// 5 pixels of the truncated prediction of an object of list 2; by list-2
// entry, then list-1 entry.
std::vector<std::pair<int, int>> match_pairs(std::span<const int> x1, std::span<const int> y1, std::span<const int> x2, std::span<const int> y2,
                                             double c, double s, double oi, double oj) {
    const std::size_t n1 = std::min(x1.size(), y1.size()), n2 = std::min(x2.size(), y2.size());
    if (n1 == 0) return {};
    const Grid grid(x1.first(n1), y1.first(n1));
    return pairs_near(grid, n2, [&](std::size_t n, long long& pi, long long& pj) {
        const double x = x2[n], y = y2[n];
        pi = static_cast<long long>(std::trunc(x * c + y * s + oi));
        pj = static_cast<long long>(std::trunc(-x * s + y * c + oj));
    });
}

// The moment sums of the matched pairs (x, y) of list 2 and (X, Y) of
// list 1, from which the fit measure of any transform follows at once:
// chi = sum over the pairs of (c x + s y + oi - X)^2 + (-s x + c y + oj - Y)^2.
struct PairSums {
    double n = 0, sx = 0, sy = 0, sX = 0, sY = 0, sxx = 0, syy = 0, sXX = 0, sYY = 0, sxX = 0, syY = 0, syX = 0, sxY = 0;
    PairSums(const std::vector<std::pair<int, int>>& pairs, std::span<const int> x1, std::span<const int> y1, std::span<const int> x2,
             std::span<const int> y2) {
        for (const auto& [a, b] : pairs) {
            const double x = x2[static_cast<std::size_t>(a)], y = y2[static_cast<std::size_t>(a)];
            const double X = x1[static_cast<std::size_t>(b)], Y = y1[static_cast<std::size_t>(b)];
            n += 1;
            sx += x;
            sy += y;
            sX += X;
            sY += Y;
            sxx += x * x;
            syy += y * y;
            sXX += X * X;
            sYY += Y * Y;
            sxX += x * X;
            syY += y * Y;
            syX += y * X;
            sxY += x * Y;
        }
    }
    // The part of chi that depends on the coefficients alone, and the two
    // factors of the offsets.
    struct Coef {
        double a, bx, by;
    };
    Coef coef(double c, double s) const {
        return {(c * c + s * s) * (sxx + syy) - 2 * c * (sxX + syY) - 2 * s * (syX - sxY) + sXX + sYY, c * sx + s * sy - sX, -s * sx + c * sy - sY};
    }
    double chi(const Coef& k, double oi, double oj) const { return std::max(0.0, k.a + n * (oi * oi + oj * oj) + 2 * oi * k.bx + 2 * oj * k.by); }
};

// The trial steps of a refinement, each accumulated in single precision.
std::vector<float> steps(float from, float step, int count) {
    std::vector<float> v(static_cast<std::size_t>(count));
    float d = from;
    for (float& x : v) {
        x = d;
        d += step;
    }
    return v;
}

// The first n entries of a list's coordinates (all when n is larger).
std::span<const int> cut(std::span<const int> v, int n) { return v.first(static_cast<std::size_t>(std::clamp<int>(n, 0, static_cast<int>(v.size())))); }

// A search that found no transform says so in one line and leaves
// nothing for "tran" (or the pipeline) to apply.
void no_transform(const std::string& why) {
    transfmetrix.ixncompute = 0;
    outln(" *** no transform found: " + why + " ***");
}

// The coarse search and its report; false when its best trial matched too
// few objects to fit.
bool coarse_report(int nobj1, std::span<const int> x1, std::span<const int> y1, int nobj2, std::span<const int> x2, std::span<const int> y2,
                   CoarseMatch& m) {
    m = coarse_search(cut(x1, nobj1), cut(y1, nobj1), cut(x2, nobj2), cut(y2, nobj2));
    const auto ratio = [&](int n) { return n > 0 ? static_cast<float>(m.count) / static_cast<float>(n) * 100.0f : 0.0f; };
    outln("No. of Objects matched:" + fmt::I(m.count, 5));
    outln("Find ratio1:" + fmt::F(ratio(nobj1), 5, 1) + "%");
    outln("Find ratio2:" + fmt::F(ratio(nobj2), 5, 1) + "%");
    if (m.count < kMinPairs) {
        no_transform("too few objects matched");
        return false;
    }
    // The trial in origin form.
    const double xj = x2[static_cast<std::size_t>(m.anchor)], yj = y2[static_cast<std::size_t>(m.anchor)];
    const double c = std::cos(m.angle), s = std::sin(m.angle);
    transfmetrix.xn(3) = m.angle;
    transfmetrix.xn(1) = xj + m.offi - xj * c - yj * s;
    transfmetrix.xn(2) = yj + m.offj + xj * s - yj * c;
    return true;
}

// The report of the coarse trial before the refinement.
void before_line(double x0, double y0, double a0, double chi, double count) {
    outln("Before fitting, XN(1,2,3), chi:" + fmt::F(static_cast<float>(x0), 6, 1) + fmt::F(static_cast<float>(y0), 6, 1) +
          fmt::F(static_cast<float>(a0), 8, 4) + fmt::F(static_cast<float>(chi / count), 9, 2));
}

// The refinements move their grid at most this many times.
constexpr int kMaxPasses = 400;

// The best trial of one pass of the rotation refinement over the grid
// about (x0, y0, a0): offsets -8..8 by 0.1 (I outer, J middle), angle
// -0.006..0.006 by 0.0001 (inner); a strictly smaller chi replaces the
// best.  on_edge: the best lies on the grid's border.
struct RotationTrial {
    double chi = kNoChi;
    float oi = 0.0f, oj = 0.0f, angle = 0.0f;
    bool on_edge = false;
};

RotationTrial rotation_pass(const PairSums& ps, double x0, double y0, double a0) {
    static const std::vector<float> dd = steps(-8.0f, 0.1f, 161), da = steps(-0.006f, 0.0001f, 121);
    std::vector<PairSums::Coef> coef(da.size());
    for (std::size_t k = 0; k < da.size(); ++k) {
        const double a = a0 + static_cast<double>(da[k]);
        coef[k] = ps.coef(std::cos(a), std::sin(a));
    }
    RotationTrial t;
    t.oi = static_cast<float>(x0);
    t.oj = static_cast<float>(y0);
    t.angle = static_cast<float>(a0);
    std::size_t wi = 0, wj = 0, wa = 0;
    for (std::size_t i = 0; i < dd.size(); ++i)
        for (std::size_t j = 0; j < dd.size(); ++j)
            for (std::size_t k = 0; k < da.size(); ++k) {
                const double oi = x0 + static_cast<double>(dd[i]), oj = y0 + static_cast<double>(dd[j]);
                const double chi = ps.chi(coef[k], oi, oj);
                if (chi < t.chi) {
                    t.chi = chi;
                    t.oi = static_cast<float>(oi);
                    t.oj = static_cast<float>(oj);
                    t.angle = static_cast<float>(a0 + static_cast<double>(da[k]));
                    wi = i;
                    wj = j;
                    wa = k;
                }
            }
    const auto border = [](std::size_t at, std::size_t n) { return at == 0 || at + 1 == n; };
    t.on_edge = t.chi < kNoChi && (border(wi, dd.size()) || border(wj, dd.size()) || border(wa, da.size()));
    return t;
}

// The best trial of one pass of the refinement with scale over the grid
// about (x0, y0, c0, s0): offsets -8..8 by 0.2, cosine and sine each
// changed by -0.003..0.003 by 0.0002 (order: I, J, cosine, sine).
struct ScaleTrial {
    double chi = kNoChi;
    float oi = 0.0f, oj = 0.0f;
    double c = 0.0, s = 0.0;
    bool on_edge = false;
};

ScaleTrial scale_pass(const PairSums& ps, double x0, double y0, double c0, double s0) {
    static const std::vector<float> dd = steps(-8.0f, 0.2f, 81), dc = steps(-0.003f, 0.0002f, 31);
    std::vector<PairSums::Coef> coef(dc.size() * dc.size());
    for (std::size_t a = 0; a < dc.size(); ++a)
        for (std::size_t b = 0; b < dc.size(); ++b) coef[a * dc.size() + b] = ps.coef(c0 + static_cast<double>(dc[a]), s0 + static_cast<double>(dc[b]));
    ScaleTrial t;
    t.oi = static_cast<float>(x0);
    t.oj = static_cast<float>(y0);
    t.c = c0;
    t.s = s0;
    std::size_t wi = 0, wj = 0, wc = 0, ws = 0;
    for (std::size_t i = 0; i < dd.size(); ++i)
        for (std::size_t j = 0; j < dd.size(); ++j)
            for (std::size_t a = 0; a < dc.size(); ++a)
                for (std::size_t b = 0; b < dc.size(); ++b) {
                    const double oi = x0 + static_cast<double>(dd[i]), oj = y0 + static_cast<double>(dd[j]);
                    const double chi = ps.chi(coef[a * dc.size() + b], oi, oj);
                    if (chi < t.chi) {
                        t.chi = chi;
                        t.oi = static_cast<float>(oi);
                        t.oj = static_cast<float>(oj);
                        t.c = c0 + static_cast<double>(dc[a]);
                        t.s = s0 + static_cast<double>(dc[b]);
                        wi = i;
                        wj = j;
                        wc = a;
                        ws = b;
                    }
                }
    const auto border = [](std::size_t at, std::size_t n) { return at == 0 || at + 1 == n; };
    t.on_edge = t.chi < kNoChi && (border(wi, dd.size()) || border(wj, dd.size()) || border(wc, dc.size()) || border(ws, dc.size()));
    return t;
}

// The passes about each trial's own centre.
RotationTrial pass_about(const PairSums& ps, const RotationTrial& t) { return rotation_pass(ps, t.oi, t.oj, t.angle); }
ScaleTrial pass_about(const PairSums& ps, const ScaleTrial& t) { return scale_pass(ps, t.oi, t.oj, t.c, t.s); }

// The cosine and sine of a trial's transform.
double cos_of(const RotationTrial& t) { return std::cos(static_cast<double>(t.angle)); }
double sin_of(const RotationTrial& t) { return std::sin(static_cast<double>(t.angle)); }
double cos_of(const ScaleTrial& t) { return t.c; }
double sin_of(const ScaleTrial& t) { return t.s; }

// A refinement from its first pass t.  A best trial on the edge of the
// grid shows the least chi lies beyond it (a coarse angle further from the
// true one than the grid reaches, as the first matching angle of a small
// field is): the grid moves to centre on that trial until the best lies
// inside it, or chi stops falling.
template <class Trial>
Trial refine(const PairSums& ps, Trial t) {
    for (int pass = 1; t.on_edge && pass < kMaxPasses; ++pass) {
        const Trial next = pass_about(ps, t);
        if (!(next.chi < t.chi)) break;
        t = next;
    }
    return t;
}

// Pairs matched under a coarse trial whose grid had to move were matched
// under a transform far from the result: a prediction that far off may
// reach a neighbour of the true partner.  They are matched again under
// the refined transform and the refinement runs again on them, until the
// pairs stay the same (at most this many times).
constexpr int kRematches = 3;

// The refinement of the coarse pairs from its first pass, with the pairs
// matched again while its grid had to move.  ps: the sums of the coarse
// pairs; pairs: those of the result.
template <class Trial>
Trial refine_and_rematch(PairSums ps, const Trial& first, std::vector<std::pair<int, int>>& pairs, std::span<const int> x1,
                         std::span<const int> y1, std::span<const int> x2, std::span<const int> y2) {
    Trial t = refine(ps, first);
    for (int round = 0; first.on_edge && round < kRematches; ++round) {
        std::vector<std::pair<int, int>> again = match_pairs(x1, y1, x2, y2, cos_of(t), sin_of(t), t.oi, t.oj);
        if (again.empty() || again == pairs) break;
        pairs = std::move(again);
        ps = PairSums(pairs, x1, y1, x2, y2);
        t = refine(ps, pass_about(ps, t));
    }
    return t;
}

// The steps both searches share: the coarse search and its report, the
// line of the coarse trial, then the refinement from the first pass that
// `first` makes about it (ps, x0, y0, a0), with its pairs matched again.
// False, with the line that no transform was found, when the coarse
// search matched too few objects or the refined transform leaves its
// pairs far apart.  count: the pairs of the result.
template <class Trial, class FirstPass>
bool search(int nobj1, std::span<const int> objx1, std::span<const int> objy1, int nobj2, std::span<const int> objx2,
            std::span<const int> objy2, FirstPass first, Trial& t, double& count) {
    CoarseMatch m;
    if (!coarse_report(nobj1, objx1, objy1, nobj2, objx2, objy2, m)) return false;
    const auto x1 = cut(objx1, nobj1), y1 = cut(objy1, nobj1), x2 = cut(objx2, nobj2), y2 = cut(objy2, nobj2);
    std::vector<std::pair<int, int>> pairs = std::move(m.pairs);
    const PairSums ps(pairs, x1, y1, x2, y2);
    const double x0 = transfmetrix.xn(1), y0 = transfmetrix.xn(2), a0 = transfmetrix.xn(3);
    before_line(x0, y0, a0, ps.chi(ps.coef(std::cos(a0), std::sin(a0)), x0, y0), static_cast<double>(m.count));
    t = refine_and_rematch(ps, first(ps, x0, y0, a0), pairs, x1, y1, x2, y2);
    count = static_cast<double>(pairs.size());
    // The judgement takes each matched object of list 2 once, with its
    // nearest partner: an object with a neighbour within the matching
    // distance counts twice in the fit, and the neighbour's distance says
    // nothing about the transform.
    int objects = 0;
    double spread = 0.0;
    const double c = cos_of(t), sn = sin_of(t);
    for (std::size_t k = 0; k < pairs.size();) {
        const int n = pairs[k].first;
        double nearest = std::numeric_limits<double>::infinity();
        for (; k < pairs.size() && pairs[k].first == n; ++k) {
            const double x = x2[static_cast<std::size_t>(n)], y = y2[static_cast<std::size_t>(n)];
            const double X = x1[static_cast<std::size_t>(pairs[k].second)], Y = y1[static_cast<std::size_t>(pairs[k].second)];
            const double u = x * c + y * sn + static_cast<double>(t.oi) - X, v = -x * sn + y * c + static_cast<double>(t.oj) - Y;
            nearest = std::min(nearest, u * u + v * v);
        }
        ++objects;
        spread += nearest;
    }
    if (objects < kMinPairs || kMinShare * objects < std::min(nobj1, nobj2)) {
        no_transform("too few objects matched");
        return false;
    }
    if (spread > kMaxChiPerPair * objects) {
        no_transform("the matched objects fit no single transform");
        return false;
    }
    transfmetrix.nfit = objects;
    return true;
}

}  // namespace

void ftrans1(int, int, int nobj1, std::span<const int> objx1, std::span<const int> objy1, int nobj2, std::span<const int> objx2,
             std::span<const int> objy2) {
    RotationTrial t;
    double count = 0.0;
    if (!search(nobj1, objx1, objy1, nobj2, objx2, objy2, rotation_pass, t, count)) return;
    const double best = t.chi;
    const float bi = t.oi, bj = t.oj, ba = t.angle;
    transfmetrix.xn(1) = bi;
    transfmetrix.xn(2) = bj;
    transfmetrix.xn(3) = ba;
    transfmetrix.sinxn = std::sin(static_cast<double>(ba));
    transfmetrix.cosxn = std::cos(static_cast<double>(ba));
    transfmetrix.ixncompute = 1;
    outln("After fitting, XN(1,2,3), chi: " + fmt::F(bi, 6, 1) + fmt::F(bj, 6, 1) + fmt::F(ba, 8, 4) + fmt::F(static_cast<float>(best / count), 9, 2) +
          std::string(20, ' ') + "Rotation in deg: " + "  " + fmt::F(static_cast<float>(ba * kDegree), 6, 4));
}

void ftrans2(int, int, int nobj1, std::span<const int> objx1, std::span<const int> objy1, int nobj2, std::span<const int> objx2,
             std::span<const int> objy2) {
    const auto first = [](const PairSums& ps, double x0, double y0, double a0) { return scale_pass(ps, x0, y0, std::cos(a0), std::sin(a0)); };
    ScaleTrial t;
    double count = 0.0;
    if (!search(nobj1, objx1, objy1, nobj2, objx2, objy2, first, t, count)) return;
    const double best = t.chi, bc = t.c, bs = t.s;
    const float bi = t.oi, bj = t.oj;
    transfmetrix.xn(1) = bi;
    transfmetrix.xn(2) = bj;
    transfmetrix.cosxn = bc;
    transfmetrix.sinxn = bs;
    transfmetrix.ixncompute = 2;
    outln("After fitting, XN1,2,3,chi: " + fmt::F(bi, 6, 1) + fmt::F(bj, 6, 1) + fmt::F(static_cast<float>(bs), 8, 4) + fmt::F(static_cast<float>(bc), 8, 4) +
          fmt::F(static_cast<float>(best / count), 9, 2));
    // The rotation the fitted coefficients make, not the coarse angle: the
    // refinement may have moved far from it.
    outln(std::string(20, ' ') + "Rotation in deg: " + "  " + fmt::F(static_cast<float>(std::atan2(bs, bc) * kDegree), 6, 4));
}

void transfpos1(int nob, std::span<int> iii, std::span<int> jjj) {
    const std::size_t n = static_cast<std::size_t>(std::clamp<int>(nob, 0, static_cast<int>(std::min(iii.size(), jjj.size()))));
    const double c = transfmetrix.cosxn, s = transfmetrix.sinxn, x1 = transfmetrix.xn(1), x2 = transfmetrix.xn(2);
    for (std::size_t k = 0; k < n; ++k) {
        const double i = iii[k], j = jjj[k];
        iii[k] = nint(j * s + (i * c + x1));
        jjj[k] = nint(j * c + (x2 - i * s));
    }
}

namespace {

// The coarse search predicts, for every anchor pair of objects less than
// kMaxOffset apart, every object of list 2 under every angle: its work
// grows with the cube of the lists' length.  Lists are held to what this
// many predictions allow, a few seconds on these machines.
constexpr double kMaxWork = 5.0e8;
constexpr int kMinKept = 20;  // lists are never held below this length

// A list as the search takes it.
struct SearchList {
    int frame = 0;
    std::vector<int> i, j;
    std::vector<int> order;  // entries brightest first, by their pixel value in the frame (list order without a picture)
};

SearchList search_list(int f) {
    SearchList l;
    l.frame = f;
    const std::size_t n = static_cast<std::size_t>(std::max(objcat.nob(f), 0));
    l.i.assign(list_i(f).begin(), list_i(f).begin() + static_cast<std::ptrdiff_t>(n));
    l.j.assign(list_j(f).begin(), list_j(f).begin() + static_cast<std::ptrdiff_t>(n));
    return l;
}

// The entries of the list in list order.
void list_order(SearchList& l) {
    l.order.resize(l.i.size());
    std::iota(l.order.begin(), l.order.end(), 0);
}

// The entries of the list in order of the pixel value at their positions
// in the list's frame, brightest first; an object off the picture comes
// last, and equals keep their list order.
void rank_by_brightness(SearchList& l, const Pics& p) {
    const int ni = pic.nii(l.frame), nj = pic.njj(l.frame);
    std::vector<long long> v(l.i.size());
    for (std::size_t k = 0; k < v.size(); ++k) {
        const bool in = l.i[k] >= 1 && l.i[k] <= ni && l.j[k] >= 1 && l.j[k] <= nj;
        v[k] = in ? p.ix(l.i[k], l.j[k], l.frame) : std::numeric_limits<long long>::min();
    }
    list_order(l);
    std::stable_sort(l.order.begin(), l.order.end(), [&](int a, int b) { return v[static_cast<std::size_t>(a)] > v[static_cast<std::size_t>(b)]; });
}

// The predictions of the coarse search on the brightest n of each list
// (a shorter list whole): anchor pairs times angles times list 2's length.
double search_work(const SearchList& a, const SearchList& b, std::size_t n) {
    const std::size_t na = std::min(n, a.i.size()), nb = std::min(n, b.i.size());
    long long pairs = 0;
    for (std::size_t x = 0; x < nb; ++x) {
        const std::size_t u = static_cast<std::size_t>(b.order[x]);
        for (std::size_t y = 0; y < na; ++y) {
            const std::size_t w = static_cast<std::size_t>(a.order[y]);
            pairs += std::llabs(static_cast<long long>(a.i[w]) - b.i[u]) < kMaxOffset && std::llabs(static_cast<long long>(a.j[w]) - b.j[u]) < kMaxOffset;
        }
    }
    return static_cast<double>(pairs) * kAngles * static_cast<double>(nb);
}

// Keeps the brightest n entries of the list, in list order.
void keep_brightest(SearchList& l, std::size_t n) {
    if (l.i.size() <= n) return;
    std::vector<int> keep(l.order.begin(), l.order.begin() + static_cast<std::ptrdiff_t>(n));
    std::sort(keep.begin(), keep.end());
    std::vector<int> ki, kj;
    for (const int k : keep) {
        ki.push_back(l.i[static_cast<std::size_t>(k)]);
        kj.push_back(l.j[static_cast<std::size_t>(k)]);
    }
    l.i = std::move(ki);
    l.j = std::move(kj);
}

// Holds the two lists of a search (a: list 1, b: list 2 of the search) to
// a length the coarse search finishes in seconds: the brightest objects
// of each list, with a line for each list held.  A list too long whose
// frame holds no picture to tell its brightest gives a line naming the
// ways for long lists, and false.
bool hold_to_seconds(SearchList& a, SearchList& b, const Pics& p) {
    const double na = static_cast<double>(a.i.size()), nb = static_cast<double>(b.i.size());
    if (na * nb * kAngles * nb <= kMaxWork) return true;
    // The exact count of anchor pairs, when the lists are short enough
    // to count them.
    list_order(a);
    list_order(b);
    const std::size_t longest = std::max(a.i.size(), b.i.size());
    constexpr std::size_t kCounted = 2000;
    if (longest <= kCounted && search_work(a, b, longest) <= kMaxWork) return true;
    // A list whose frame holds no picture keeps its list order.
    for (SearchList* l : {&a, &b})
        if (pic.nii(l->frame) > 0) rank_by_brightness(*l, p);
    std::size_t n = std::min(longest, kCounted);
    while (n > kMinKept && search_work(a, b, n) > kMaxWork) n = std::max<std::size_t>(kMinKept, n * 9 / 10);
    // The lines in order of the frames.
    const std::array<SearchList*, 2> lists = a.frame <= b.frame ? std::array<SearchList*, 2>{&a, &b} : std::array<SearchList*, 2>{&b, &a};
    for (const SearchList* l : lists) {
        if (l->i.size() <= n || pic.nii(l->frame) > 0) continue;
        outln("  *** list" + fmt::I(l->frame, 2) + " holds" + fmt::I(static_cast<long long>(l->i.size()), 7) +
              " objects, more than the search tries in seconds, and frame" + fmt::I(l->frame, 2) +
              " holds no picture to choose its brightest from;");
        outln("      for long lists use \"ftra\" on the pictures, or \"pcro\"/\"icro\" in posf ***");
        return false;
    }
    for (SearchList* l : lists) {
        if (l->i.size() <= n) continue;
        outln("  +++ list" + fmt::I(l->frame, 2) + " holds" + fmt::I(static_cast<long long>(l->i.size()), 7) +
              " objects: the search takes its brightest" + fmt::I(static_cast<long long>(n), 5) + " (pixel value at the list position) +++");
        keep_brightest(*l, n);
    }
    return true;
}

}  // namespace

void search_transform(int nfr_to, int nfr_from, bool with_scale, const Pics& p) {
    SearchList a = search_list(nfr_to), b = search_list(nfr_from);
    if (!hold_to_seconds(a, b, p)) return;
    (with_scale ? ftrans2 : ftrans1)(nfr_to, nfr_from, static_cast<int>(a.i.size()), a.i, a.j, static_cast<int>(b.i.size()), b.i, b.j);
}

}  // namespace xov
