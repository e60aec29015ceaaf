// Choosing reference stars: the automatic choice on a table of measured
// stars, a galaxy, a saturated star and a crowded one; the dialogue by
// scripted answers; no saturated star taken by default, on any sky; no
// candidate at all; the combined curve of two stars against a
// hand-computed table; the star set from numbers and from .ref files with
// their rejections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "interp/parmtable.h"
#include "photometry/refstars.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_end;
using xovtest::in_order;

constexpr int kNap = 12;

// The enclosed share of a profile within aperture k (radius k + 0.5).
double gauss(double sigma, int k) {
    const double r = k + 0.5;
    return 1.0 - std::exp(-r * r / (2 * sigma * sigma));
}
double disc(double h, int k) {
    const double r = (k + 0.5) / h;
    return 1.0 - (1.0 + r) * std::exp(-r);
}

// A table of measured objects held by the test.
struct Table {
    std::vector<float> rmag, pk, sky, sn, x, y, zsig;
    std::vector<int> ids, ii, ij;
    template <class Share>
    void add(Share share, float peak, float s2n, int iso, int i, int j, double flux = 1.0e5) {
        for (int k = 1; k <= kTableApertures; ++k) rmag.push_back(static_cast<float>(-2.5 * std::log10(flux * share(std::min(k, kNap)))));
        pk.push_back(peak);
        sky.push_back(1000.0f);
        zsig.push_back(std::sqrt(1000.0f));  // the noise of a sky of 1000 counts
        sn.push_back(s2n);
        ids.push_back(iso);
        ii.push_back(i);
        ij.push_back(j);
        x.push_back(static_cast<float>(i) + 0.2f);
        y.push_back(static_cast<float>(j) - 0.3f);
    }
    PhotTable view() const { return {static_cast<int>(pk.size()), rmag, pk, sky, sn, x, y, ids, ii, ij, zsig}; }
};

// 1: a star (ids 12); 2: an exponential galaxy; 3: a star; 4: a sharper
// star; 5: a saturated star; 6: a star in a close pair (ids 3); 7: faint.
Table field() {
    Table t;
    t.add([](int k) { return gauss(1.5, k); }, 5000, 500, 12, 100, 100);
    t.add([](int k) { return disc(2.5, k); }, 4500, 450, 12, 200, 110);
    t.add([](int k) { return gauss(1.5, k); }, 4000, 400, 10, 300, 120);
    t.add([](int k) { return gauss(1.1, k); }, 3200, 300, 9, 150, 130);
    t.add([](int k) { return gauss(1.5, k); }, 40000, 900, 12, 250, 140);
    t.add([](int k) { return gauss(1.5, k); }, 3500, 350, 3, 120, 150);
    t.add([](int k) { return gauss(1.5, k); }, 400, 30, 12, 330, 160);
    return t;
}

class RefStars : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    Table t = field();
    const SectorBounds all{0, 1000, 0, 1000};
    float satlev = 30000.0f;  // the saturation level; the automatic choice stays below 30000
    PhotParm parm = default_photparm();  // the judge's diameter step and S/N aperture

    std::vector<std::string> choose(const std::string& input, RefCurve& res, int& ipart, int& iexap, int& outcome, int npsfsec = 1) {
        ConsoleCapture cap(input);
        outcome = refstar(res, t.view(), parm, kNap, ipart, 30000.0f, satlev, 1, iexap, all, npsfsec);
        return cap.lines();
    }
};

TEST_F(RefStars, TheAutomaticChoiceKeepsIsolatedUnsaturatedStars) {
    RefCurve res;
    int ipart = 1, iexap = 20, outcome = -1;
    const auto out = choose("", res, ipart, iexap, outcome);
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(iexap, kNap - 1);
    // The galaxy is taken first and then dropped; the sharper star stays.
    EXPECT_EQ(res.iref, (std::vector<int>{1, 3, 4}));
    EXPECT_GE(find_end(out, " deviates (too fuzzy) from average profile"), 0);
    EXPECT_TRUE(in_order(out, {"   eliminated  2", " -- rechecking IDS after rejection --"}));
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const std::string& l) { return l.find("Object   4") != std::string::npos && l.find("too sharp") != std::string::npos; }));
    EXPECT_EQ(res.idsref, 12);
    EXPECT_EQ(res.refpk, 5000.0f + 4000.0f + 3200.0f);
}

TEST_F(RefStars, TheDialogue) {
    struct Case {
        const char* what;
        std::string input;
        std::vector<int> stars;
        int outcome, ipart;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        // Object 5, the brightest candidate, is saturated.
        {"blank: the brightest unsaturated alone", "\n", {1}, 0, 0, {"   ___ default ref star #  1  used"}},
        {"more, more, more", "more\nmore\nmore\n\n", {1}, 0, 0, {"", "  +++ SORRY, can't go any fainter +++", ""}},
        {"a saturated star typed is taken", "5\n", {5}, 0, 0, {}},
        {"fix takes the list as given", "fix\n6 7\n", {6, 7}, 0, 1, {"  Enter objects, no warning will be given"}},
        {"out of range asked again", "99\n1 3\n", {1, 3}, 0, 0, {"  +++ Obj # out of bound, enter again..."}},
        {"a faint star: try again, then taken", "1 7\n1 7\n", {1, 7}, 0, 0,
         {"   +++WARNING: Reference star list contains  star not in recommended list", "  ** STAR TOO FAINT OR CROWDED, TRY AGAIN:",
          "   +++ WARNING: Reference list with faint object(s) accepted +++"}},
        {"end of input", "", {}, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefCurve res;
        int ipart = 0, iexap = 11, outcome = -1;
        // A re-entry question after deviating stars is answered "n".
        const auto out = choose(c.input + "n\n", res, ipart, iexap, outcome);
        EXPECT_EQ(outcome, c.outcome);
        if (c.outcome == 0) {
            EXPECT_EQ(res.iref.size(), c.stars.size());
            std::vector<int> got = res.iref;
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, c.stars);
        }
        EXPECT_EQ(ipart, c.ipart);
        for (const std::string& l : c.lines) EXPECT_GE(find_end(out, l), 0) << l;
    }
}

TEST_F(RefStars, NoCandidateAtAll) {
    // Below 200 x 0.75^4, and below every relaxed limit of the automatic
    // choice.
    for (float& s : t.sn) s = 5.0f;
    for (const int ipart0 : {0, 1}) {
        SCOPED_TRACE(ipart0);
        RefCurve res;
        res.iref = {9};
        int ipart = ipart0, iexap = 11, outcome = -1;
        const auto out = choose("\n", res, ipart, iexap, outcome);
        EXPECT_EQ(outcome, 0);
        EXPECT_EQ(res.nref(), 0);
        EXPECT_GE(find_end(out, "  ++++ NO SUITABLE REFERENCE CANDIDATE FOUND ++"), 0);
        EXPECT_GE(find_end(out, "   Setting Nref to 0 for this sector"), 0);
    }
}

TEST_F(RefStars, NoSaturatedStarIsTakenByDefault) {
    // The peak with its sky at the saturation level, on every sky: a star
    // of net peak 20000 on a sky of 15000 is saturated at 30000, although
    // its net peak is below the level.  The automatic choice stays below
    // 30000; the saturation level is 30000 or, where a caller keeps a
    // margin below it for the automatic choice, 35000.
    struct Case {
        const char* what;
        std::vector<float> peak, sky;  // of objects 1 and 2
        std::vector<int> isos;
        float satlev;
        int ipart;
        std::vector<int> stars;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"blank: both saturated", {20000, 29500}, {15000, 1000}, {12, 12}, 30000, 0, {},
         {"  +++ no candidate is an isolated, unsaturated star: no reference star taken +++", "   Setting Nref to 0 for this sector"}},
        {"automatic: both saturated", {20000, 29500}, {15000, 1000}, {12, 12}, 30000, 1, {},
         {"  **** GAVE UP IN FINDING REFERENCE****", "  +++ no candidate is an isolated, unsaturated star: no reference star taken +++",
          "   Setting Nref to 0 for this sector"}},
        {"blank: the fainter unsaturated", {20000, 12000}, {15000, 15000}, {12, 12}, 30000, 0, {2}, {"   ___ default ref star #  2  used"}},
        // Object 2 is too crowded (ids 3) for the automatic choice: given
        // up, no star is adopted, object 1 saturated, object 2 crowded.
        {"automatic: the unsaturated one crowded", {20000, 12000}, {15000, 15000}, {12, 3}, 30000, 1, {},
         {"  **** GAVE UP IN FINDING REFERENCE****", "  +++ no candidate is an isolated, unsaturated star: no reference star taken +++",
          "   Setting Nref to 0 for this sector"}},
        // Object 1 (32000) lies within the automatic choice's margin but
        // below the saturation level.
        {"blank: within the margin", {20000, 12000}, {12000, 12000}, {12, 12}, 35000, 0, {1}, {"   ___ default ref star #  1  used"}},
        {"automatic: adopting within the margin", {20000, 12000}, {12000, 12000}, {12, 3}, 35000, 1, {1},
         {"  **** GAVE UP IN FINDING REFERENCE****", "   +++ adopting the brightest object ++++"}},
        // The brightest object saturated (35500), the other within the
        // margin (31000): the star adopted is not the brightest object, and
        // the line says which it is and why the brighter one was passed over.
        {"automatic: adopting a star that is not the brightest object", {29500, 20000}, {6000, 11000}, {12, 12}, 35000, 1, {2},
         {"  **** GAVE UP IN FINDING REFERENCE****", "   +++ adopting object 2, the brightest isolated, unsaturated star ++++",
          "  +++ 1 passed over: saturated"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table two;
        two.add([](int k) { return gauss(1.5, k); }, c.peak[0], 900, c.isos[0], 100, 100);
        two.add([](int k) { return gauss(1.5, k); }, c.peak[1], 800, c.isos[1], 200, 100);
        two.sky = c.sky;
        for (std::size_t k = 0; k < 2; ++k) two.zsig[k] = std::sqrt(c.sky[k]);
        t = two;
        satlev = c.satlev;
        RefCurve res;
        res.iref = {9};
        int ipart = c.ipart, iexap = 11, outcome = -1;
        const auto out = choose("\n", res, ipart, iexap, outcome);
        EXPECT_EQ(outcome, 0);
        EXPECT_EQ(res.iref, c.stars);
        int at = -1;
        for (const std::string& l : c.lines) {
            at = find_end(out, l, at + 1);
            EXPECT_GE(at, 0) << l;
        }
    }
}

// A bright field as measured: a cosmic-ray hit with all of its light in
// its peak pixel, brighter than every star; an exponential galaxy, its
// light spread far beyond its peak; three stars of sigma 1.5 (a peak of
// 0.068 of the light), the first crowded (ids 3) when asked.  Taken
// without being named, the reference is the brightest star that is
// isolated, whatever outshines it; with no such star, none is taken and a
// line says so.
Table bright_field(bool crowded) {
    Table t;
    const auto star = [](int k) { return gauss(1.5, k); };
    t.add([](int) { return 1.0; }, 25000, 900, 12, 100, 100, 25000.0);
    t.add([](int k) { return disc(2.5, k); }, 15300, 800, 12, 200, 100, 6.0e5);
    t.add(star, 10245, 700, crowded ? 3 : 12, 300, 100, 1.5e5);
    t.add(star, 6830, 500, 12, 100, 200, 1.0e5);
    t.add(star, 5464, 400, 12, 200, 200, 0.8e5);
    return t;
}

TEST_F(RefStars, TheDefaultIsAStarNotAHitNorAGalaxy) {
    struct Case {
        const char* what;
        bool crowded;
        int ipart;
        std::string input;
        std::vector<int> stars;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"blank", false, 0, "\n", {3}, {"   ___ default ref star #  3  used"}},
        {"blank, the brightest star crowded", true, 0, "\n", {4}, {"   ___ default ref star #  4  used"}},
        {"automatic", false, 1, "", {3, 4, 5}, {}},
        {"auto answered", false, 0, "auto\n", {3, 4, 5}, {}},
        // Typed numbers are taken as typed.
        {"typed", false, 0, "1\n", {1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t = bright_field(c.crowded);
        RefCurve res;
        int ipart = c.ipart, iexap = 11, outcome = -1;
        const auto out = choose(c.input + "n\n", res, ipart, iexap, outcome);
        EXPECT_EQ(outcome, 0);
        std::vector<int> got = res.iref;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.stars);
        for (const std::string& l : c.lines) EXPECT_GE(find_end(out, l), 0) << l;
    }
    // A sector whose only bright object is the hit: the stars' width is
    // the picture's, and the hit is not taken.
    {
        t = bright_field(false);
        RefCurve res;
        int ipart = 0, iexap = 11;
        std::vector<std::string> out;
        {
            ConsoleCapture cap("\n");
            const SectorBounds hits_sector{0, 150, 0, 150};  // objects 1 (the hit) and none else
            EXPECT_EQ(refstar(res, t.view(), parm, kNap, ipart, 30000.0f, satlev, 1, iexap, hits_sector, 2), 0);
            out = cap.lines();
        }
        EXPECT_EQ(res.nref(), 0);
        EXPECT_GE(find_end(out, "  +++ no candidate is an isolated, unsaturated star: no reference star taken +++"), 0);
    }
    // No isolated star: the stars crowded, only the hit and the galaxy
    // and the saturated ones left.
    t = bright_field(true);
    t.ids[3] = t.ids[4] = 3;
    for (const int ipart0 : {0, 1}) {
        SCOPED_TRACE(ipart0);
        RefCurve res;
        int ipart = ipart0, iexap = 11, outcome = -1;
        const auto out = choose("\n", res, ipart, iexap, outcome);
        EXPECT_EQ(outcome, 0);
        EXPECT_EQ(res.nref(), 0) << res.iref.front();
        EXPECT_GE(find_end(out, "  +++ no candidate is an isolated, unsaturated star: no reference star taken +++"), 0);
        EXPECT_EQ(find_end(out, "   +++ adopting the brightest object ++++"), -1);
    }
}

TEST_F(RefStars, TheCombinedCurveOfTwoStars) {
    Table two;
    two.add([](int k) { return gauss(1.5, k); }, 5000, 500, 12, 100, 100);
    two.add([](int k) { return gauss(2.0, k); }, 3000, 300, 8, 200, 100);
    t = two;
    RefCurve res;
    int ipart = 0, iexap = 11, outcome = -1;
    choose("fix\n1 2\n", res, ipart, iexap, outcome);
    ASSERT_EQ(res.idsref, 12);
    EXPECT_EQ(res.refpk, 8000.0f);
    // By hand: the fluxes summed to aperture 8; beyond it star 1's flux
    // scaled by the sum over star 1's share at 8.
    const auto f = [&](int k, int n) { return std::pow(10.0, -0.4 * two.rmag[static_cast<std::size_t>((n - 1) * 30 + k - 1)]); };
    const double s8 = f(8, 1) + f(8, 2);
    for (int k = 1; k <= 12; ++k) {
        const double s = k <= 8 ? f(k, 1) + f(k, 2) : f(k, 1) * s8 / (s8 - f(8, 2));
        EXPECT_NEAR(res.refst[static_cast<std::size_t>(k - 1)], -2.5 * std::log10(std::max(s, 0.001)), 2e-4) << k;
    }
}

// Three stars of one profile, two of them ending at the same aperture:
// carried on by the third, the combined curve is three times one star's
// all the way out, not short by the overlap of the two ending shares.
TEST_F(RefStars, TwoStarsEndingTogetherAreCarriedOnWhole) {
    Table three;
    three.add([](int k) { return gauss(1.5, k); }, 5000, 500, 12, 100, 100);
    three.add([](int k) { return gauss(1.5, k); }, 4000, 400, 6, 200, 100);
    three.add([](int k) { return gauss(1.5, k); }, 3000, 300, 6, 300, 100);
    t = three;
    RefCurve res;
    int ipart = 0, iexap = 11, outcome = -1;
    choose("fix\n1 2 3\n", res, ipart, iexap, outcome);
    ASSERT_EQ(res.idsref, 12);
    for (int k = 1; k <= 12; ++k)
        EXPECT_NEAR(res.refst[static_cast<std::size_t>(k - 1)], -2.5 * std::log10(3.0e5 * gauss(1.5, k)), 2e-4) << k;
}

class RefSetTest : public RefStars {
protected:
    xovtest::InTempDir here;
    std::vector<std::string> read(const std::string& input, RefSet& set, int& outcome, int npsfsec = 1, int nsec = 0,
                                  const SetSource& from = {}) {
        ConsoleCapture cap(input);
        outcome = inrefst(set, t.view(), parm, kNap, npsfsec, 30000.0f, 3000, nsec, 0, 11, all, from);
        return cap.lines();
    }
};

TEST_F(RefSetTest, FromNumbersAndFiles) {
    RefSet set;
    int outcome = -1;
    // Numbers: 2, 3 and 5 to 7; 3 (ids 10 < 12), 5 (saturated), 6 (ids 3)
    // and 7 (S/N 30 passes) are judged.
    auto out = read("2 3 5-7\n", set, outcome);
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(set.iref, (std::vector<int>{2, 7}));
    EXPECT_TRUE(in_order(out, {" ++ obj     3 with ids = 10 too small. Not used", " ++ obj     5 saturated (pk: 40000.).  Not used",
                               " ++ obj     6 with ids =  3 too small. Not used"}));
    // Every curve ending before the last aperture (on a sky without noise
    // they end where the stars' light does, 8 here): a typed star whose
    // curve reaches as far as the stars' own is taken; one cut far shorter
    // (object 6, ids 3) still is not.
    for (int& ids : t.ids)
        if (ids > 8) ids = 8;
    out = read("2 3 6\n", set, outcome);
    EXPECT_EQ(set.iref, (std::vector<int>{2, 3}));
    EXPECT_GE(find_end(out, " ++ obj     6 with ids =  3 too small. Not used"), 0);
    t = field();
    // Saturated on a bright sky: the net peak below 30000, the peak with
    // its sky above it.
    t.pk[0] = 20000.0f;
    t.sky[0] = 15000.0f;
    out = read("1 2\n", set, outcome);
    EXPECT_EQ(set.iref, (std::vector<int>{2}));
    EXPECT_GE(find_end(out, " ++ obj     1 saturated (pk: 20000.).  Not used"), 0);
    t = field();
    // Out of range: asked again.
    out = read("2 99\n1\n", set, outcome);
    EXPECT_EQ(set.iref, (std::vector<int>{1}));
    EXPECT_GE(find_end(out, "  +++ Obj # out of bound, enter again..."), 0);

    // A file for section 3: a line 2.5 pixels from every object, one near
    // object 1, an unreadable line, one near object 2.
    here.dir().write("stars.ref.3", "  header\n1 102.7 99.7\n2 100.2 99.7\nabc\n4 201.0 109.0\n");
    out = read("stars\n", set, outcome, 1, 3);
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(set.iref, (std::vector<int>{1, 2}));
    EXPECT_GE(find_end(out, " filname  stars.ref"), 0);
    EXPECT_TRUE(in_order(out, {"  .... ref star file name: stars.ref.3         ", "  +++  # 1  No object within 2 pix at   103.  100.",
                               "  +++ read error, object  3"}));
    EXPECT_NEAR(set.psfpx[0], 100.2f, 1e-5f);

    // A missing file is asked for once more, then the command is abandoned.
    out = read("none\nnone\n", set, outcome);
    EXPECT_EQ(outcome, 1);
    EXPECT_TRUE(in_order(out, {" +++ no .ref file, try again +++ ", " +++ no .ref file, aborting photometry +++"}));
    // End of input: abandoned.
    read("", set, outcome);
    EXPECT_EQ(outcome, 1);
}

// A blank answer takes the star a single sector takes by default: the
// brightest unsaturated candidate inside the picture, alone, with its
// curve as measured, even where it ends before the last aperture.
TEST_F(RefSetTest, ABlankAnswerTakesTheStarOfOneSector) {
    struct Case {
        const char* what;
        void (*change)(Table&);
        std::vector<int> stars;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        // Object 5, the brightest candidate, is saturated.
        {"the brightest unsaturated", [](Table&) {}, {1}, {"   ___ default ref star #  1  used", " Ref star#  1 xov#    1 @  100.20   99.70  ids 12"}},
        {"its curve ending before the last aperture", [](Table& t) { t.ids[0] = 8; }, {1},
         {"   ___ default ref star #  1  used", " Ref star#  1 xov#    1 @  100.20   99.70  ids  8"}},
        // Object 1 lies beyond the picture's right edge (400 columns).
        {"inside the picture", [](Table& t) { t.ii[0] = 401; }, {2}, {"   ___ default ref star #  2  used"}},
        {"no candidate", [](Table& t) { std::fill(t.sn.begin(), t.sn.end(), 5.0f); }, {},
         {"  ++++ NO SUITABLE REFERENCE CANDIDATE FOUND ++"}},
        {"every candidate saturated", [](Table& t) { std::fill(t.pk.begin(), t.pk.end(), 40000.0f); }, {},
         {"  +++ no candidate is an isolated, unsaturated star: no reference star taken +++"}},
        {"a hit and a galaxy brighter than the stars", [](Table& t) { t = bright_field(false); }, {3}, {"   ___ default ref star #  3  used"}},
    };
    const SectorBounds picture{0, 400, 0, 400};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t = field();
        c.change(t);
        RefSet set;
        set.iref = {9};
        int outcome = -1;
        std::vector<std::string> out;
        {
            ConsoleCapture cap("\n");
            outcome = inrefst(set, t.view(), parm, kNap, 0, 30000.0f, 3000, 0, 0, 11, picture);
            out = cap.lines();
        }
        EXPECT_EQ(outcome, 0);
        EXPECT_EQ(set.iref, c.stars);
        for (const std::string& l : c.lines) EXPECT_GE(find_end(out, l), 0) << l;
        // Asked once: the blank answer is taken, not read as a list.
        EXPECT_EQ(xovtest::occurrences(out, "  Enter reference star numbers"), 1);
        EXPECT_EQ(xovtest::occurrences(out, "NOT MFO format"), 0);
        if (set.nref() == 1) {
            // The star's own curve, peak, aperture and centre.
            const std::size_t n = static_cast<std::size_t>(c.stars[0] - 1);
            EXPECT_EQ(set.refst[0][3], t.rmag[n * 30 + 3]);
            EXPECT_EQ(set.refpk[0], t.pk[n]);
            EXPECT_EQ(set.idsref[0], t.ids[n]);
            EXPECT_EQ(set.psfpx[0], t.x[n]);
        }
        // The same star as a single sector's blank answer.
        RefCurve one;
        int ipart = 0, iexap = 11;
        ConsoleCapture sector("\n");
        refstar(one, t.view(), parm, kNap, ipart, 30000.0f, 30000.0f, 1, iexap, picture, 1);
        EXPECT_EQ(one.iref, c.stars);
    }
}

// The pipeline's file given as the setup's source, with no process-wide
// record set up: read without a question.
TEST_F(RefSetTest, ThePipelineTakesItsFileAndAsksNothing) {
    here.dir().write("pipe.ref", "header\n1\n2\n");
    RefSet set;
    int outcome = -1;
    const auto out = read("", set, outcome, 0, 0, SetSource{false, "pipe.ref"});
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(set.iref, (std::vector<int>{1, 2}));
    EXPECT_EQ(out.front(), " napp in inrefst  12   itqspipe  1");
}

}  // namespace
