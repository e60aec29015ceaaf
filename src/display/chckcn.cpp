/*
 * Re-centres the objects of a frame's position list by trial centroids. chckcn centroids the whole
 * list once, lists the objects more than 2 pixels off and, after a "y", hands each object in turn
 * to Recentre::object. That method iterates from the list position (starts 1..10), then tries the
 * eight surrounding pixels (rings) and the border of the 5 x 5 box (outer). Where the trials agree
 * it accepts a start by itself; otherwise it passes to the prompt menu. The Recentre members hold
 * the current object's state and are shared by all these steps, so each step reads what the step
 * before it left in di, dj, ri, rj, iauto, ian and the trial table.
 */
#include "display/chckcn.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "display/scrdis.h"
#include "objects/centroid_cmd.h"
#include "objects/liststore.h"
#include "objects/posfile.h"

namespace xov {

namespace {

// Start numbers: 0 the list position, 1..10 the automatic iteration, 11
// the user's trial, 12..19 the first ring, 20 the user's iteration start
// (its iteration 21..30), 20..35 the outer ring.
constexpr int kStarts = 36;
// iterate() steps from start j - 1, so start 0 must hold the list position before the automatic
// run over starts 1..10 begins.
constexpr int kAutoFirst = 1, kAutoLast = 10;
constexpr int kUserTrial = 11;
constexpr int kFirstRing = 12;
constexpr int kUserStart = 20, kUserLast = 30;
// The outer ring's 16 border pixels take starts 20..35, the last slots of kStarts; a "g" iteration
// writes into slots 20..30 of the same range.
constexpr int kOuterRing = 20;
constexpr int kMaxReach = 4;     // a start farther from the list position ends the iteration
// A centroid within 0.51 pixel of its start in both axes counts as on it, so an offset of exactly
// half a pixel passes.
constexpr float kOnStart = 0.51f;
constexpr float kFade = 0.075f;  // a start may be this much fainter than the first centroid
// Prompt answers are read up to 20 characters and split into at most 10 words.
constexpr int kPromptLen = 20;
constexpr int kMaxWords = 10;

const char* const kNoChange = "    --- NO CHANGE MADE ----";
const char* const kGoingAround = "  ----Going around the original position---";

// next goes on to the following object; prompt asks the user; stop means end of input, and the
// command then ends without the save question.
enum class Outcome { next, prompt, stop };

// One instance serves every object of the list, and object() resets the per-object fields; p is
// held by reference, so the Pics must outlive it.
struct Recentre {
    const Pics& p;
    int nfr = 0;
    // ni and nj are the frame's size in i and j; they clip the rings and the display window.
    int ni = 0, nj = 0;

    // The trial table: kept for the command, filled per object.
    std::array<int, kStarts> ii{}, ij{};
    // rrmag(j) is the magnitude pcentr gives for the centroid from start j; a larger value is
    // fainter, as good() and brightest() compare it.
    std::array<float, kStarts> rrmag{};
    std::array<bool, kStarts> tried{};  // filled for the current object

    // The object.
    int k = 0, i0 = 0, j0 = 0, code = 0;
    // rmag0 is the magnitude of the first centroid; dsqo is that centroid's squared distance from
    // the list position, which decides in outer() whether keeping the position is enough.
    float rmag0 = 0.0f, dsqo = 0.0f;
    // Slot 4 holds the centroid the next start is rounded from; slot 0 is not used.
    std::array<float, 6> ri{}, rj{};  // history 1..4, newest 5
    // di and dj are the offsets of the latest centroid from its start pixel.
    float di = 0.0f, dj = 0.0f;
    // iauto is 1 when the automatic run converged within 2 pixels and was bright enough, making
    // its start jpp the fallback of rings(); jcur is the start last centroided, the one "y" saves.
    int iauto = 0, jpp = 0, jcur = 0;
    // With 's', an empty first ring goes on to the outer ring; with 'r', it returns to the prompt.
    char ian = 's';
    std::vector<int> jrg{};              // good starts of a ring
    std::vector<int> ring1{};            // first-ring starts in the order tried
    std::vector<float> dii{}, djj{};     // their centroid offsets

    // The frame's pixel value at (i, j), shown in the trial lines.
    int value(int i, int j) const { return picture_value(nfr, i, j, p); }

    // One centroid from start j into (x, y) and rrmag(j).
    void centroid(int j, float& x, float& y) {
        const std::size_t u = static_cast<std::size_t>(j);
        float sky = 0.0f;
        const int si[1] = {ii[u]}, sj[1] = {ij[u]};
        // These trailing arguments are those of chckcn's call for objects 2 onward, so the
        // aperture tables set there are reused; chckcn must centroid the list before any Recentre
        // call.
        pcentr(apert, nfr, 0, p, std::span<float>(&x, 1), std::span<float>(&y, 1), std::span<float>(&rrmag[u], 1), sky, si, sj, 1, 0.0f,
               0, 0, 4);
        // A tried start can be named by number at the prompt, and the last one is what "y" saves.
        tried[u] = true;
        jcur = j;
    }

    // Start j at (a, b): its centroid (x, y) and the offsets di, dj.
    void ring_trial(int j, int a, int b, float& x, float& y) {
        ii[static_cast<std::size_t>(j)] = a;
        ij[static_cast<std::size_t>(j)] = b;
        centroid(j, x, y);
        // The offsets from the trial pixel are what good() and the outer recheck judge.
        di = x - static_cast<float>(a);
        dj = y - static_cast<float>(b);
    }

    void trial_line(int j, float x, float y, float ddi, float ddj) const {
        const std::size_t u = static_cast<std::size_t>(j);
        outln(" ITN#" + fmt::I(j, 2) + "  " + fmt::I(ii[u], 4) + fmt::I(ij[u], 4) + "  " + fmt::F(x, 9, 2) + fmt::F(y, 9, 2) + "  " +
              fmt::F(ddi, 8, 2) + fmt::F(ddj, 8, 2) + fmt::F(rrmag[u], 9, 3) + " " + fmt::I(value(ii[u], ij[u]), 6));
    }

    std::string old_part() const {
        return " OBJ#" + fmt::I(k, 3) + "  OLD " + fmt::I(i0, 4) + fmt::I(j0, 4) + "  " + fmt::I(value(i0, j0), 6) + "   ";
    }
    std::string start_part(int j) const {
        const std::size_t u = static_cast<std::size_t>(j);
        return fmt::I(ii[u], 4) + fmt::I(ij[u], 4) + "  " + fmt::I(value(ii[u], ij[u]), 6);
    }
    void result_line() const { outln(old_part() + "NEW " + start_part(jcur)); }

    // Start j becomes the object's position; its code rises by 4.
    Outcome accept(int j) {
        outln(old_part() + "SAVED NEW J=" + fmt::I(j, 2) + "   " + start_part(j));
        const std::size_t u = static_cast<std::size_t>(j);
        objcat.ijoi(k, nfr) = ii[u];
        objcat.ijoj(k, nfr) = ij[u];
        objcat.idob(k, nfr) += 4;
        return Outcome::next;
    }

    Outcome no_change() const {
        outln(ff(kNoChange));
        return Outcome::next;
    }

    void good_line() const {
        std::string s = "  ---- Good centroids: ";
        for (const int j : jrg) s += "# " + fmt::I(j, 2) + "   ";
        outln(s);
    }

    // The brightest of the starts (the smallest rrmag; the earlier on ties).
    int brightest(const std::vector<int>& starts) const {
        // starts must not be empty; callers pass jrg only after checking it.
        int best = starts.front();
        for (const int j : starts)
            if (rrmag[static_cast<std::size_t>(j)] < rrmag[static_cast<std::size_t>(best)]) best = j;
        return best;
    }

    // Lists the last ring's good starts and accepts the brightest of them; jrg must not be empty.
    Outcome accept_brightest() {
        good_line();
        const int b = brightest(jrg);
        outln(ff("/// NEW CO-ORDS. # ", b, " ACCEPTED ///"));
        return accept(b);
    }

    // Example: with rmag0 14.200, a start is good only when its centroid stays within 0.51 pixel
    // in both axes and rrmag is below 14.275.
    bool good(int j, float ddi, float ddj) const {
        return std::fabs(ddi) < kOnStart && std::fabs(ddj) < kOnStart && rrmag[static_cast<std::size_t>(j)] < rmag0 + kFade;
    }

    Outcome iterate(int jfrom, int jto, bool autom);
    Outcome converged(int j, bool autom);
    Outcome not_converged(bool autom);
    Outcome rings();
    Outcome outer();
    Outcome prompt();
    Outcome object(int num, float reali, float realj, float rmag);
    bool user_start(int nw, const std::string& ans, std::span<const int> ib, std::span<const int> ie, int j);
};

// Walks starts jfrom..jto, each placed from the previous centroid. The walk ends when a centroid
// stays on its start (converged), the starts repeat, a start leaves the kMaxReach box or the
// starts run out. autom is false for a user "g", so that converged() and not_converged() return to
// the prompt.
Outcome Recentre::iterate(int jfrom, int jto, bool autom) {
    // A step of at most one pixel, a zero offset counting as positive.
    const auto step = [](int prev, float d) {
        const float s = std::min(std::fabs(d), 1.0f);
        // Example: prev 100 and d -4.2 give s 1 and 99.49, so 99; d 0.3 gives 100.79, so 100.
        return trunc_int(static_cast<float>(prev) + (d >= 0.0f ? s : -s) + 0.49f);
    };
    for (int j = jfrom; j <= jto; ++j) {
        const std::size_t u = static_cast<std::size_t>(j);
        // An offset above 2.1 pixels is halved, so the next start moves only half way towards the
        // centroid.
        const float ddi = std::fabs(di) > 2.1f ? 0.5f * di : 0.0f;
        const float ddj = std::fabs(dj) > 2.1f ? 0.5f * dj : 0.0f;
        // A jump over 3.5 pixels in either axis moves at most one pixel per axis from the previous
        // start, which is start 0 (the list position) for jfrom 1 and the user's start 20 for a
        // "g".
        if (std::fabs(di) > 3.5f || std::fabs(dj) > 3.5f) {
            outln(ff(" +++ DELTA POS TOO LARGE, NEXT POSITION EST+++"));
            ii[u] = step(ii[u - 1], di);
            ij[u] = step(ij[u - 1], dj);
        } else {
            // Example: start 100 with centroid 102.6 (di 2.6, ddi 1.3) gives 102.6 + 0.49 - 1.3 =
            // 101.79, so 101.
            ii[u] = trunc_int(ri[4] + 0.49f - ddi);
            ij[u] = trunc_int(rj[4] + 0.49f - ddj);
        }
        // Leaving the box of kMaxReach pixels around the list position ends the loop as
        // non-converging.
        if (std::abs(ii[u] - i0) > kMaxReach || std::abs(ij[u] - j0) > kMaxReach) break;
        centroid(j, ri[5], rj[5]);
        di = ri[5] - static_cast<float>(ii[u]);
        dj = rj[5] - static_cast<float>(ij[u]);
        trial_line(j, ri[5], rj[5], di, dj);
        if (std::fabs(di) < kOnStart && std::fabs(dj) < kOnStart) return converged(j, autom);
        // Oscillation means the start is back at the list position, or the new centroid exactly
        // equals one of the four before it; slots 1..3 are zero when an object begins.
        bool osc = ii[u] == i0 && ij[u] == j0;
        for (std::size_t h = 1; h <= 4; ++h)
            if (ri[5] == ri[h] && rj[5] == rj[h]) osc = true;
        if (osc) {
            outln(ff("  **** OSCILLATING CO-ORDS, ITN STOPPED ***"));
            return not_converged(autom);
        }
        // Shifts the history down so that slot 4 holds the newest centroid for the next start.
        for (std::size_t h = 1; h <= 4; ++h) {
            ri[h] = ri[h + 1];
            rj[h] = rj[h + 1];
        }
    }
    outln(ff(" ****NON-CONVERGING****"));
    return not_converged(autom);
}

// With autom false or code above 3, the user decides from the shown result. Otherwise a start
// within 1 pixel of the list position and less than kFade fainter is accepted. A start within 2
// pixels is only remembered (iauto, jpp) as the fallback of rings().
Outcome Recentre::converged(int j, bool autom) {
    if (!autom || code > 3) {
        result_line();
        return Outcome::prompt;
    }
    const std::size_t u = static_cast<std::size_t>(j);
    const int dI = std::abs(ii[u] - i0), dJ = std::abs(ij[u] - j0);
    const bool bright = rrmag[u] < rmag0 + kFade;
    if (rmag0 != 0.0f) {
        if (dI <= 1 && dJ <= 1 && bright) {
            outln(ff("  ----- NEW CO-ORDINATED ACCEPTED ---- "));
            return accept(j);
        }
        if (dI <= 2 && dJ <= 2 && bright) iauto = 1;
        ian = 's';
    } else {
        // A first magnitude of exactly 0 makes rings() only show its trials and return to the
        // prompt.
        ian = 'r';
    }
    outln(kGoingAround);
    jpp = j;
    return rings();
}

// Uses the same gate as converged(); in automatic mode the ring search may always go on to the
// outer ring.
Outcome Recentre::not_converged(bool autom) {
    if (!autom || code > 3) {
        result_line();
        return Outcome::prompt;
    }
    ian = 's';
    outln(kGoingAround);
    return rings();
}

// The eight pixels around the list position, cut to the frame.
Outcome Recentre::rings() {
    jrg.clear();
    ring1.clear();
    dii.clear();
    djj.clear();
    // Starts 12..19 are taken in the order a, then b, and are fewer at a frame edge; ring1, dii
    // and djj keep every trial for the recheck in outer().
    int js = kFirstRing;
    for (int a = std::max(i0 - 1, 1); a <= std::min(i0 + 1, ni); ++a)
        for (int b = std::max(j0 - 1, 1); b <= std::min(j0 + 1, nj); ++b) {
            if (a == i0 && b == j0) continue;
            float x = 0.0f, y = 0.0f;
            ring_trial(js, a, b, x, y);
            ring1.push_back(js);
            dii.push_back(di);
            djj.push_back(dj);
            trial_line(js, x, y, di, dj);
            if (good(js, di, dj)) jrg.push_back(js);
            ++js;
        }
    if (rmag0 == 0.0f) return Outcome::prompt;
    // When no start is good, the remembered converged start wins if iauto is 1; otherwise ian
    // chooses the outer ring or the prompt.
    if (jrg.empty()) {
        if (iauto == 1) {
            outln(ff("  ////PREVIOUS BEST VALUE ACCEPTED"));
            return accept(jpp);
        }
        return ian == 's' ? outer() : Outcome::prompt;
    }
    // A single good start is accepted directly only when there is no fallback; with iauto 1 it
    // goes through accept_brightest, which lists it first.
    if (jrg.size() == 1 && iauto == 0) {
        outln(ff("  ////NEW CO-ORDINATED ACCEPTED "));
        return accept(jrg.front());
    }
    return accept_brightest();
}

// The border of the 5 x 5 box around the list position, cut to the frame,
// then the first ring judged again with wider margins.
Outcome Recentre::outer() {
    outln(ff("    --- going around 2 pixels out ----"));
    const int a1 = std::max(i0 - 2, 1), a2 = std::min(i0 + 2, ni);
    const int b1 = std::max(j0 - 2, 1), b2 = std::min(j0 + 2, nj);
    jrg.clear();
    // The border pixels take starts 20..35, which leaves rrmag of the first ring (12..19) intact
    // for the recheck below.
    int js = kOuterRing;
    for (int a = a1; a <= a2; ++a)
        for (int b = b1; b <= b2; ++b) {
            if (a > a1 && a < a2 && b > b1 && b < b2) continue;
            const std::size_t u = static_cast<std::size_t>(js);
            float x = 0.0f, y = 0.0f;
            ring_trial(js, a, b, x, y);
            const float ad = std::fabs(di), bd = std::fabs(dj);
            // Only trials within 2 pixels and less than 0.15 fainter, or within 1 pixel, are
            // printed, but every trial is still judged by good().
            if ((ad <= 2.0f && bd <= 2.0f && rrmag[u] < rmag0 + 0.15f) || (ad <= 1.0f && bd <= 1.0f)) trial_line(js, x, y, di, dj);
            if (good(js, di, dj)) jrg.push_back(js);
            ++js;
        }
    if (!jrg.empty()) {
        // Good outer starts are accepted by themselves only for code 1 with iccen 1; otherwise
        // they are listed and the user chooses.
        if (code == 1 && xovarm.iccen == 1) {
            if (jrg.size() == 1) {
                outln(ff("  ////NEW CO-ORDINATED ACCEPTED "));
                return accept(jrg.front());
            }
            return accept_brightest();
        }
        good_line();
        return Outcome::prompt;
    }
    // With no good start and a first centroid within about 0.77 pixel (squared distance 0.6) of
    // the list position, the position stays.
    if (dsqo <= 0.6f) return no_change();
    outln(ff("  ....Rechecking the central 8 pixels.."));
    std::vector<std::size_t> cand;
    // Three turns widen the recheck of the first ring: squared offset up to 0.70, 0.95 and 1.20,
    // and magnitude below rmag0 + 0.05, 0.10 and 0.15.
    for (int t = 1; t <= 3; ++t) {
        const float dcrit = 0.25f * static_cast<float>(t) + 0.45f;
        const float dmagc = 0.05f * static_cast<float>(t);
        cand.clear();
        std::size_t dmin = 0;
        const auto dsq = [&](std::size_t n) { return dii[n] * dii[n] + djj[n] * djj[n]; };
        const auto mag = [&](std::size_t n) { return rrmag[static_cast<std::size_t>(ring1[n])]; };
        for (std::size_t n = 0; n < ring1.size(); ++n) {
            if (dsq(n) > dcrit || !(mag(n) < rmag0 + dmagc)) continue;
            // dmin becomes the candidate with the smallest squared offset, the first one on ties.
            if (cand.empty() || dsq(n) < dsq(dmin)) dmin = n;
            cand.push_back(n);
        }
        outln(ff(" TURN", t, static_cast<int>(cand.size())));
        if (cand.empty()) {
            // A turn without candidates keeps the position when the first centroid already lies
            // inside this turn's limit; otherwise the next, wider turn runs.
            if (dsqo < dcrit) return no_change();
            continue;
        }
        // bmax ends as the brightest candidate, the first one on ties.
        std::size_t bmax = cand.front();
        for (const std::size_t n : cand) {
            outln(ff(ring1[n], dsq(n), mag(n)));
            if (mag(n) < mag(bmax)) bmax = n;
        }
        // The nearest candidate wins when it is less than 0.02 fainter than the first centroid or
        // less than 0.1 fainter than the brightest. Example: rmag0 14.00, nearest 14.08, brightest
        // 13.95; 14.08 fails both tests, so bmax is taken.
        const std::size_t chosen = (mag(dmin) < rmag0 + 0.02f || mag(dmin) < mag(bmax) + 0.1f) ? dmin : bmax;
        // A first centroid inside this turn's limit is kept in preference to a chosen start that
        // is fainter than it.
        if (dsqo < dcrit && mag(chosen) > rmag0) return no_change();
        outln("  ///Best Co-ord from inner 8 pixels accepted");
        return accept(ring1[chosen]);
    }
    // Three turns without a choice leave the decision to the user.
    return Outcome::prompt;
}

// The start j of "t" and "g": words 2 and 3 of the answer, or asked when
// the answer has fewer words.  False when nothing is to be tried (end of
// input at the question, or a word that is no integer).
bool Recentre::user_start(int nw, const std::string& ans, std::span<const int> ib, std::span<const int> ie, int j) {
    int si = 0, sj = 0;
    // With fewer than three words, the coordinates are asked for and read again until two integers
    // come in.
    if (nw < 3) {
        for (;;) {
            out(" Enter desired co-ordinate I,J: ");
            const int st = read2i(si, sj);
            if (st == kReadEof) return false;
            if (st == kReadDone) break;
        }
    } else {
        const auto word = [&](int w) {
            // fstr gives 1-based starts and inclusive ends, so word w spans ie - ib + 1
            // characters.
            const std::size_t b = static_cast<std::size_t>(ib[static_cast<std::size_t>(w)] - 1);
            return std::string_view(ans).substr(b, static_cast<std::size_t>(ie[static_cast<std::size_t>(w)]) - b);
        };
        if (!read_int(word(1), si) || !read_int(word(2), sj)) return false;
    }
    ii[static_cast<std::size_t>(j)] = si;
    ij[static_cast<std::size_t>(j)] = sj;
    return true;
}

// Repeats the menu until an answer accepts a start, keeps the position or meets end of input; t,
// d, h and an undecided g or r print their results and ask again.
Outcome Recentre::prompt() {
    for (;;) {
        rbell(1);
        out("  Inconclusive result, enter h(elp),1-25,n(o): ");
        std::string ans;
        const int st = readstr(kPromptLen, ans);
        if (st == kReadEof) return Outcome::stop;
        if (st == kReadError) continue;
        std::array<int, kMaxWords> ib{}, ie{};
        // Words beyond kMaxWords are ignored, and an empty answer asks again.
        const int nw = std::min(fstr(ans, kPromptLen, ib, ie), kMaxWords);
        if (nw == 0) continue;
        const std::string_view w1 = std::string_view(ans).substr(static_cast<std::size_t>(ib[0] - 1),
                                                                  static_cast<std::size_t>(ie[0] - ib[0] + 1));
        int num = 0;
        if (nw == 1 && read_int(w1, num)) {
            // Only a start tried for this object names a position of it.
            if (num < 0 || num >= kStarts || !tried[static_cast<std::size_t>(num)]) {
                answer_refused();
                continue;
            }
            return accept(num);
        }
        Outcome o = Outcome::prompt;
        switch (w1.front()) {
            case 'y':
                // jcur is the start last centroided; it is 0, the list position, when none was.
                return accept(jcur);
            case 'd': {
                const int i1 = std::max(i0 - 70, 1), j1 = std::max(j0 - 70, 1);
                // The window runs from 70 pixels before the object to 100 pixels on from that
                // corner, clipped to the frame; for example, i0 50 gives i from 1 to 101 when ni
                // allows.
                std::array<int, 5> nfra{-nfr, i1, j1, std::min(i1 + 100, ni), std::min(j1 + 100, nj)};
                scrdis(nfra, "", p);
                break;
            }
            case 'h':
                outln("   Various options: y - save latest co-ord");
                outln("                    n - no change, retain orignial position");
                outln("                    d - dispaly frame around obj using sdis");
                outln("                    Integer 1-35 - save the Jth co-ord");
                outln("                    t i j - TRY the co-ord (i,j)");
                outln("                    r - ROUND: go around the oringal co-ord");
                outln("                    g i j - GO: iterate starting from (i,j)");
                break;
            case 't': {
                // Start 11 is only centroided and shown, never iterated.
                if (!user_start(nw, ans, ib, ie, kUserTrial)) break;
                float x = 0.0f, y = 0.0f;
                centroid(kUserTrial, x, y);
                di = x - static_cast<float>(ii[kUserTrial]);
                dj = y - static_cast<float>(ij[kUserTrial]);
                trial_line(kUserTrial, x, y, di, dj);
                break;
            }
            case 'r':
            case 's':
                // 'r' and 's' differ only when the first ring finds nothing, where 's' goes on to
                // the outer ring.
                ian = w1.front();
                o = rings();
                break;
            case 'g': {
                if (!user_start(nw, ans, ib, ie, kUserStart)) break;
                // The centroid goes into ri[4], the slot iterate() rounds its first start from;
                // large jumps step from start 20 itself.
                centroid(kUserStart, ri[4], rj[4]);
                di = ri[4] - static_cast<float>(ii[kUserStart]);
                dj = rj[4] - static_cast<float>(ij[kUserStart]);
                ii[0] = i0;
                ij[0] = j0;
                trial_line(kUserStart, ri[4], rj[4], di, dj);
                // A user start whose centroid lies within half a pixel is only shown; "y" or its
                // number saves it.
                if (std::fabs(di) <= 0.5f && std::fabs(dj) <= 0.5f) break;
                // Because autom is false, iterate() comes back to this prompt with its result
                // instead of accepting a start.
                o = iterate(kUserStart + 1, kUserLast, false);
                break;
            }
            case 'n':
                // "n" keeps the position only when it stands alone.
                if (nw == 1) return no_change();
                answer_refused();
                break;
            default:
                // No option: asked again, three in a row end the command.
                answer_refused();
                break;
        }
        if (o != Outcome::prompt) return o;
    }
}

// Takes object num's list position and first centroid. It returns next when that centroid lies
// within half a pixel in both axes; otherwise it runs the automatic iteration and, if that stays
// inconclusive, the prompt.
Outcome Recentre::object(int num, float reali, float realj, float rmag) {
    k = num;
    i0 = objcat.ijoi(k, nfr);
    j0 = objcat.ijoj(k, nfr);
    code = objcat.idob(k, nfr);
    rmag0 = rmag;
    // Slot 4 of the history holds the first centroid, from which iterate() places start 1.
    ri = {0.0f, 0.0f, 0.0f, 0.0f, reali, 0.0f};
    rj = {0.0f, 0.0f, 0.0f, 0.0f, realj, 0.0f};
    iauto = 0;
    di = reali - static_cast<float>(i0);
    dj = realj - static_cast<float>(j0);
    if (std::fabs(di) <= 0.5f && std::fabs(dj) <= 0.5f) return Outcome::next;
    dsqo = di * di + dj * dj;
    // tried is reset so that a number typed at the prompt can name only starts of this object.
    tried.fill(false);
    ii[0] = i0;
    ij[0] = j0;
    tried[0] = true;
    jcur = 0;
    outln();
    outln(" OBJ# " + fmt::I(k, 3) + "  " + fmt::I(i0, 4) + fmt::I(j0, 4) + "  " + fmt::F(reali, 7, 2) + fmt::F(realj, 7, 2) + "  " +
          fmt::F(di, 7, 2) + fmt::F(dj, 7, 2) + fmt::F(rmag, 8, 3) + fmt::I(code, 3) + " " + fmt::I(value(i0, j0), 6));
    const Outcome o = iterate(kAutoFirst, kAutoLast, true);
    return o == Outcome::prompt ? prompt() : o;
}

}  // namespace

// Returns true on every path.
bool chckcn(int& nfr, int /*ipo*/, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    // The frame number must fit both the catalogue's position files and the list store.
    if (nfr > objcat.nposfil || nfr > kListStore) {
        outln(ff(" *** OBJECT FILE NUMBER MUST BE <= ", objcat.nposfil, "  ****"));
        return true;
    }
    if (!frame_loaded(nfr)) return true;
    outln(" " + std::string(trimr(objcat.pcomment(nfr))));

    // First centroids of the whole list: object 1 sets the aperture tables
    // (diameter 2 napcen + 1, sky ring 31), the others keep them.
    const int nob = std::clamp(objcat.nob(nfr), 0, kNobStore);
    const std::size_t n = static_cast<std::size_t>(nob);
    std::vector<float> reali(n), realj(n), rmag(n);
    const std::span<const int> li = list_i(nfr), lj = list_j(nfr);
    float sky = 0.0f;
    if (nob >= 1)
        pcentr(apert, nfr, 0, p, reali, realj, rmag, sky, li, lj, 1, static_cast<float>(2 * xovarm.napcen + 1), 31, 0, 4);
    if (nob >= 2)
        pcentr(apert, nfr, 0, p, std::span<float>(reali).subspan(1), std::span<float>(realj).subspan(1), std::span<float>(rmag).subspan(1),
               sky, li.subspan(1), lj.subspan(1), nob - 1, 0.0f, 0, 0, 4);

    outln(ff("  OBJECTS WITH CENTROID > 2 PIXEL FROM INT POSITON"));
    for (int k = 1; k <= nob; ++k) {
        const std::size_t u = static_cast<std::size_t>(k - 1);
        const int i = objcat.ijoi(k, nfr), j = objcat.ijoj(k, nfr);
        const float deli = reali[u] - static_cast<float>(i), delj = realj[u] - static_cast<float>(j);
        // Only objects more than 2 pixels off in an axis are listed, but every object more than
        // half a pixel off later goes through the trials.
        if (std::fabs(deli) <= 2.0f && std::fabs(delj) <= 2.0f) continue;
        outln(" **" + fmt::I(k, 4) + "**   " + fmt::I(i, 4) + fmt::I(j, 4) + "  " + fmt::F(reali[u], 7, 2) + fmt::F(realj[u], 7, 2) +
              "   " + fmt::F(deli, 7, 2) + fmt::F(delj, 7, 2) + "   " + fmt::I(objcat.idob(k, nfr), 2));
    }

    for (;;) {
        rbell(xovarm.ibell);
        outln(ff(" Do you want to improve the bad positions ", "by iterative centroiding? y/n"));
        std::string ans;
        const int st = readstr(1, ans);
        if (st == kReadEof) return true;
        if (st == kReadError) continue;
        // Any answer other than a lone "y" ends the command without changes.
        if (ans != "y") return true;
        break;
    }

    // One Recentre, sized from the frame, serves the whole list.
    Recentre r{p, nfr, pic.nii(nfr), pic.njj(nfr)};
    for (int k = 1; k <= nob; ++k) {
        const std::size_t u = static_cast<std::size_t>(k - 1);
        // stop ends the command before the save question; objects already moved keep their new
        // positions in the catalogue.
        if (r.object(k, reali[u], realj[u], rmag[u]) == Outcome::stop) return true;
    }

    outln();
    outln("  DONE!! Do you want to save? ");
    rbell(xovarm.ibell);
    // ptype is asked to save the list of frame nfr.
    ptype(nfr, "", "", 0, 0, kPtypeSave, p);
    return true;
}

}  // namespace xov
