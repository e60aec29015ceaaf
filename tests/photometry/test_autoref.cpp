// Choosing reference stars: the candidate search on constructed lists (a
// companion at 1.4, 1.8 and 2.5 isolation radii, peaks at the high limit,
// the edge, the list cap, "a" and the end of input); the hand marks of the
// viewer; the concentration test's deletion rule, its option dialogue and
// its C2 plot; "aref" and "arf" on a simulated field of isolated stars,
// close pairs, saturated stars and exponential galaxies; the .ref file
// with a section, with more than 200 survivors and with none; the
// pipeline's run that asks nothing; the final centring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/devices.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/plothooks.h"
#include "common/refobj.h"
#include "common/xovarm.h"
#include "interp/parmtable.h"
#include "interp/setparm.h"
#include "photometry/autoref_cmd.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/reffield.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::in_order;

// Whether the texts appear in this order in the output, wherever they
// stand on their lines (an answer's echo follows a question on its line).
::testing::AssertionResult in_text(const std::vector<std::string>& out, const std::vector<std::string>& want) {
    const std::string all = xovtest::joined(out);
    std::size_t at = 0;
    for (const std::string& w : want) {
        const std::size_t f = all.find(w, at);
        if (f == std::string::npos) return ::testing::AssertionFailure() << "missing or out of order: [" << w << "]\n" << all;
        at = f + w.size();
    }
    return ::testing::AssertionSuccess();
}

using xovtest::occurrences;

class AutoRef : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    xovtest::InTempDir tmp;
    void SetUp() override {
        parmdefaults();
        apert.maxap = kMaxApDiam;
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        pipeparm = pipeparm_t{};
        pipeparm.itqspipe = 0;
        pipeparm.iapmaxpipe = 41;
        plotdev.splot = "/null";
        plotdev.hplot = "/null";
        refobj.nobref = 0;
    }
    void TearDown() override { pgltc2_hook = saved_hook; }
    Pgltc2Hook saved_hook = pgltc2_hook;
};

// ---------------------------------------------------------------------------
// The candidate search on a flat sky of 1000 (sigma 0): high limit 19000,
// low limit 3000 with the fraction 0.1 of adusat 20000, neighbour limit
// 1000; ior 5 (the search's settings).

// A search that asks, with the built-in settings.
RefSearch asked() {
    RefSearch s;
    s.parm = default_photparm();
    return s;
}

// The same with adusat 20000 and ior 5.
RefSearch flat_search() {
    RefSearch s = asked();
    s.parm.adusat = 20000.0f;
    s.parm.ior = 5;
    return s;
}

struct Flat {
    xovtest::Picture pict{200, 200, 3};
    Flat() { pict.fill(1000); }
};

// Twenty list entries: the object under test (number 10) at (100, 100)
// with value v0, its companion (number 11) at (100 + dx, 100 + dy) with
// value vc, and faint fillers far away, all in J order.
xovtest::Objs companion_list(Flat& f, int v0, int dx, int dy, int vc, int i0 = 100) {
    xovtest::Objs l;
    for (int k = 1; k <= 9; ++k) l.push_back({20 + 15 * k, 20, 0});
    l.push_back({i0, 100, 0});
    l.push_back({i0 + dx, 100 + dy, 0});
    for (int k = 1; k <= 9; ++k) l.push_back({20 + 15 * k, 180, 0});
    f.pict.at(i0, 100) = v0;
    if (dx != 0 || dy != 0)
        f.pict.at(i0 + dx, 100 + dy) = vc;
    else
        l[10].i = i0 + 40;  // no companion: a filler far away
    xovtest::set_list(1, l);
    return l;
}

std::vector<int> search(Flat& f, const std::string& input, std::vector<std::string>* out = nullptr, int maxmark = 1000, char itok = 'm',
                        std::vector<int> start = {}, int* outcome = nullptr) {
    ConsoleCapture cap(input);
    int n = static_cast<int>(start.size());
    std::vector<int> npsf = start;
    const int st = initref(1, itok, n, npsf, maxmark, f.pict.p(), flat_search());
    if (outcome != nullptr) *outcome = st;
    if (out != nullptr) *out = cap.lines();
    npsf.resize(static_cast<std::size_t>(n));
    return npsf;
}

bool listed(const std::vector<int>& v, int n) { return std::find(v.begin(), v.end(), n) != v.end(); }

TEST_F(AutoRef, CandidateSearchCompanionsAndLimits) {
    struct Case {
        const char* what;
        int v0, dx, dy, vc;
        bool kept;
    };
    // 1.4 ior = 7 px, 1.8 ior = 9 px, 2.5 ior = 12.5 px (12 along I, 3 along J).
    const Case cases[] = {
        // The flat sky of 1000 has no noise: a neighbour stands above the
        // noise of its whole-ADU pixels (sky + 5 x 0.29, 1001); a pixel at
        // the sky itself is none.
        {"1.4 ior, companion at the neighbour limit", 5000, 7, 0, 1001, false},
        {"1.4 ior, companion at the sky itself", 5000, 7, 0, 1000, true},
        {"1.8 ior, companion below the low limit", 5000, 9, 0, 2999, true},
        {"1.8 ior, companion at the low limit", 5000, 9, 0, 3000, true},
        {"1.8 ior, companion above the low limit", 5000, 9, 0, 3001, false},
        {"2.5 ior, companion at the high limit", 5000, 12, 3, 19000, true},
        {"2.5 ior, companion above the high limit", 5000, 12, 3, 19001, false},
        {"3.1 ior, companion above the high limit", 5000, 15, 3, 25000, true},
        {"peak at the high limit", 19000, 0, 0, 0, true},
        {"peak one above the high limit", 19001, 0, 0, 0, false},
        {"peak at the low limit", 3000, 0, 0, 0, true},
        {"peak one below the low limit", 2999, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        Flat f;
        companion_list(f, c.v0, c.dx, c.dy, c.vc);
        const std::vector<int> got = search(f, "0.1\n");
        EXPECT_EQ(listed(got, 10), c.kept) << c.what;
    }
}

TEST_F(AutoRef, CandidateSearchEdgeAndLimitsLine) {
    struct Case {
        int i;
        bool kept;
    };
    for (const Case c : {Case{5, false}, Case{6, true}}) {
        Flat f;
        xovtest::Objs l;
        for (int k = 1; k <= 19; ++k) l.push_back({100, 20 + 8 * k, 0});
        l.push_back({c.i, 190, 0});
        f.pict.at(c.i, 190) = 5000;
        xovtest::set_list(1, l);
        std::vector<std::string> out;
        const std::vector<int> got = search(f, "0.1\n", &out);
        EXPECT_EQ(listed(got, 20), c.kept) << "I = " << c.i;
        EXPECT_TRUE(in_order(out, {"  Enter lower (net) ADU lim as fraction of ADUSAT ",
                                   "      [0.100] (range=  19000   3000):    adulow:  0.1",
                                   " ... high ADU lim: 19000,  low ADU lim:  3000  close neighbour ADU lim:  1001"}));
    }
}

TEST_F(AutoRef, CandidateSearchCapAddAndEndOfInput) {
    Flat f;
    // Five isolated candidates in a list of 20.
    xovtest::Objs l;
    for (int k = 1; k <= 20; ++k) l.push_back({20 + 8 * k, 20 + 8 * k, 0});
    for (int k : {2, 6, 10, 14, 18}) f.pict.at(20 + 8 * k, 20 + 8 * k) = 6000;
    xovtest::set_list(1, l);

    std::vector<std::string> out;
    EXPECT_EQ(search(f, "0.1\n", &out, 3), (std::vector<int>{2, 6}));
    EXPECT_EQ(occurrences(out, "  ++Max psf number (  3) reached, not added ++"), 3);

    // "a" keeps the list and adds what is not in it.
    EXPECT_EQ(search(f, "0.1\n", nullptr, 1000, 'a', {14, 7}), (std::vector<int>{14, 7, 2, 6, 10, 18}));
    // "m" starts again.
    EXPECT_EQ(search(f, "0.1\n", nullptr, 1000, 'm', {14, 7}), (std::vector<int>{2, 6, 10, 14, 18}));

    // End of input at the question: the list comes back as it was.
    int st = -1;
    EXPECT_EQ(search(f, "", nullptr, 1000, 'a', {14, 7}, &st), (std::vector<int>{14, 7}));
    EXPECT_EQ(st, kRefEof);
}

// ---------------------------------------------------------------------------
// Hand marks.

TEST_F(AutoRef, HandMarksReplaceTheFirstEntries) {
    xovtest::set_list(1, {{50, 40, 0}, {80, 60, 0}, {120, 90, 0}, {30, 150, 0}});
    tmp.dir().write("xovtemp1.COO", "  53   43\n 80 57\n121,90\n 170 170\n");
    ConsoleCapture cap("");
    std::vector<int> npsf{9, 9, 9, 9, 9};
    int n = 5;
    updateref(1, n, npsf, 1000);
    const auto out = cap.lines();
    EXPECT_EQ(n, 3);
    EXPECT_EQ(npsf, (std::vector<int>{1, 2, 3, 9, 9}));
    EXPECT_EQ(occurrences(out, "\a"), 1);
    EXPECT_TRUE(in_order(out, {"   ++++ NO object at  170 170  +++", "  ...updating psf file, last update:  5 new   3"}));

    // Four pixels off is too far.
    tmp.dir().write("xovtemp1.COO", "54 40\n");
    ConsoleCapture cap2("");
    n = 5;
    updateref(1, n, npsf, 1000);
    EXPECT_EQ(n, 0);

    // No file: nothing changes.
    std::filesystem::remove("xovtemp1.COO");
    ConsoleCapture cap3("");
    npsf = {4, 3};
    n = 2;
    updateref(1, n, npsf, 1000);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(npsf, (std::vector<int>{4, 3}));
    EXPECT_TRUE(in_order(cap3.lines(), {"  +++ no .COO file +++"}));
}

TEST_F(AutoRef, ReadcooStopsAtABadLineAndAtTheLimit) {
    tmp.dir().write("xovtemp2.COO", "1 2\n3 4\nx y\n5 6\n");
    ConsoleCapture cap("");
    int n = 0;
    std::vector<int> i, j;
    readcoo(2, n, i, j, 10);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(i, (std::vector<int>{1, 3}));
    EXPECT_EQ(j, (std::vector<int>{2, 4}));
    readcoo(2, n, i, j, 1);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(in_order(cap.lines(), {"  ++ max .COO obj number reached:  1"}));
}

// ---------------------------------------------------------------------------
// The simulated field.

using xovtest::SimField;

std::vector<int> refobj_numbers() {
    std::vector<int> v;
    for (int k = 1; k <= refobj.nobref; ++k) v.push_back(refobj.nxovref(k));
    return v;
}

TEST_F(AutoRef, ArefKeepsOnlyIsolatedUnsaturatedStars) {
    SimField sf;
    ConsoleCapture cap("0.1\n15\nfield\n");
    autoref(1, sf.pict.p(), 1, asked());
    const auto out = cap.lines();
    std::vector<int> got = refobj_numbers();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, sf.stars);
    // The galaxies pass the search and are removed by the test.
    EXPECT_TRUE(in_order(out, {" -- The following objs are set for deletion --", "  N  xov#    I     J    peak     C2"}));
    EXPECT_EQ(occurrences(out, "  ...interation:  5  objects deleted ..."), 1);
    EXPECT_TRUE(in_order(out, {" ... no fuzzy objects in list ...", " ... computing fractional pos, and exit aref "}));
    // Each galaxy has its row in a deletion table: N, xov#, I, J, peak, C2.
    for (const int g : sf.galaxies) {
        char row[64];
        std::snprintf(row, sizeof row, "%6d%6d%6d%7d   ", g, objcat.ijoi(g, 1), objcat.ijoj(g, 1), sf.pict.at(objcat.ijoi(g, 1), objcat.ijoj(g, 1)));
        bool shown = false;
        for (const std::string& l : out) shown = shown || (l.size() == 33 + 3 && l.substr(3, 28) == row);
        EXPECT_TRUE(shown) << "galaxy " << g << " not in a deletion table";
    }

    // The file: header, then number, I and J of every star.
    const std::string text = tmp.dir().read("field.ref");
    const auto lines = xovtest::split_lines(text);
    ASSERT_EQ(lines.size(), sf.stars.size() + 1);
    char head[80];
    std::snprintf(head, sizeof head, "  xov#   I   J  // PSF input for field.ref         %5d objs entered", static_cast<int>(sf.stars.size()));
    EXPECT_EQ(lines[0], head);
    for (int k = 1; k <= refobj.nobref; ++k) {
        const int n = refobj.nxovref(k);
        EXPECT_EQ(lines[static_cast<std::size_t>(k)], " " + std::to_string(n) + " " + std::to_string(objcat.ijoi(n, 1)) + " " +
                                                          std::to_string(objcat.ijoj(n, 1)));
        // Fractional centres near the listed pixels, integer starts.
        EXPECT_LE(std::abs(refobj.refx(k) - static_cast<float>(objcat.ijoi(n, 1))), 1.0f);
        EXPECT_LE(std::abs(refobj.refy(k) - static_cast<float>(objcat.ijoj(n, 1))), 1.0f);
        EXPECT_EQ(refobj.newi(k), objcat.ijoi(n, 1));
        EXPECT_EQ(refobj.newj(k), objcat.ijoj(n, 1));
    }
}

// A cosmic-ray hit of two pixels on open sky passes the candidate search
// (its pixel within the limits, nothing near it) and, sharper than any
// star, the concentration test's C2: it is deleted as narrower than the
// stars, and the stars alone are kept.
TEST_F(AutoRef, ArfDropsACosmicRayHit) {
    SimField sf;
    sf.pict.at(200, 480) += 15000;
    sf.pict.at(201, 480) += 9000;
    xovtest::Objs l = sf.list;
    l.push_back({200, 480, 0});  // the last in J order: the stars keep their numbers
    xovtest::set_list(1, l);
    const int hit = static_cast<int>(l.size());
    ConsoleCapture cap("0.1\n15\n");
    autoref(1, sf.pict.p(), 0, asked());
    const auto out = cap.lines();
    std::vector<int> got = refobj_numbers();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, sf.stars) << xovtest::joined(out);
    // The hit is in the search's candidates and in a deletion table.
    char row[64];
    std::snprintf(row, sizeof row, "%6d%6d%6d%7d   ", hit, 200, 480, sf.pict.at(200, 480));
    bool shown = false;
    for (const std::string& line : out) shown = shown || (line.size() == 36 && line.substr(3, 28) == row);
    EXPECT_TRUE(shown) << xovtest::joined(out);
}

TEST_F(AutoRef, ArfWritesNothing) {
    SimField sf;
    ConsoleCapture cap("0.1\n15\n");
    autoref(1, sf.pict.p(), 0, asked());
    const auto out = cap.lines();
    EXPECT_EQ(refobj.nobref, static_cast<int>(sf.stars.size()));
    char head[80];
    std::snprintf(head, sizeof head, "  xov#   I   J  // PSF input for no output file    %5d objs entered", static_cast<int>(sf.stars.size()));
    EXPECT_TRUE(in_order(out, {head}));
    EXPECT_TRUE(std::filesystem::is_empty(tmp.dir().path()));
}

TEST_F(AutoRef, SectionNameHandMarksAndNoSurvivors) {
    SimField sf;
    pic.nsct(1) = 3;
    // Three marks on listed objects (two galaxies and a pair star) and one
    // on an empty spot.
    const auto pos = [&](int n) { return std::to_string(objcat.ijoi(n, 1) + 1) + " " + std::to_string(objcat.ijoj(n, 1) - 2) + "\n"; };
    tmp.dir().write("xovtemp1.COO", pos(sf.galaxies[0]) + pos(sf.pairs[0]) + "250 20\n" + pos(sf.galaxies[1]));
    {
        ConsoleCapture cap("0.1\n15\nsect\n");
        autoref(1, sf.pict.p(), 1, asked());
        const auto out = cap.lines();
        EXPECT_EQ(occurrences(out, "\a"), 1);
        EXPECT_TRUE(in_order(out, {"   ++++ NO object at  250 20  +++"}));
        EXPECT_EQ(refobj.nobref, static_cast<int>(sf.stars.size()));
        EXPECT_EQ(refobj.nxovref(1), sf.galaxies[0]);
        EXPECT_EQ(refobj.nxovref(2), sf.pairs[0]);
        EXPECT_EQ(refobj.nxovref(3), sf.galaxies[1]);
        const auto lines = xovtest::split_lines(tmp.dir().read("sect.ref.3"));
        ASSERT_EQ(lines.size(), sf.stars.size() + 1);
        EXPECT_EQ(lines[0].substr(0, 51), "  xov#   I   J  // PSF input for sect.ref.3        ");
        EXPECT_EQ(lines[1], " " + std::to_string(sf.galaxies[0]) + " " + std::to_string(objcat.ijoi(sf.galaxies[0], 1)) + " " +
                                std::to_string(objcat.ijoj(sf.galaxies[0], 1)));
    }
    // Every candidate deleted: a header-only file and no reference star.
    std::filesystem::remove("xovtemp1.COO");
    {
        RefSearch every_one_fuzzy = asked();
        every_one_fuzzy.parm.clsc(2) = 100.0f;
        ConsoleCapture cap("0.1\n15\n\n");  // the blank name keeps "sect"
        autoref(1, sf.pict.p(), 1, every_one_fuzzy);
        EXPECT_EQ(refobj.nobref, 0);
        const auto lines = xovtest::split_lines(tmp.dir().read("sect.ref.3"));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "  xov#   I   J  // PSF input for sect.ref.3            0 objs entered");
        EXPECT_TRUE(tmp.dir().exists("sect.ref.3.B"));
    }
}

TEST_F(AutoRef, MoreThan200Survivors) {
    // 256 isolated stars on a grid of 24 pixels, ior 5.
    RefSearch search = asked();
    search.parm.ior = 5;
    xovtest::Picture pict(400, 400, 3);
    std::vector<xovtest::Star> st;
    for (int b = 0; b < 16; ++b)
        for (int a = 0; a < 16; ++a) st.push_back({20.0 + 24 * a + 0.2, 20.0 + 24 * b - 0.1, 90000.0 + 500.0 * ((a + b) % 5)});
    xovtest::Field fd;
    fd.ni = fd.nj = 400;
    fd.sigma = 1.3;
    fd.noise = true;
    fd.seed = 3;
    xovtest::draw_field(pict.p(), 1, fd, st);
    xovtest::Objs l;
    for (const auto& s : st) l.push_back({static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)), 0});
    xovtest::set_list(1, l);
    ConsoleCapture cap("0.1\n9\nmany\n");
    autoref(1, pict.p(), 1, search);
    const auto lines = xovtest::split_lines(tmp.dir().read("many.ref"));
    ASSERT_EQ(lines.size(), 257u);
    EXPECT_EQ(lines[0], "  xov#   I   J  // PSF input for many.ref            256 objs entered");
    EXPECT_EQ(lines[256], " 256 " + std::to_string(l[255].i) + " " + std::to_string(l[255].j));
    EXPECT_EQ(refobj.nobref, 200);
    EXPECT_EQ(refobj.nxovref(200), 200);
}

// The pipeline's search, given as a setup with no process-wide record set
// up: its lower limit, diameter, file name and chip sky taken, nothing
// asked, no candidate lines.
TEST_F(AutoRef, PipelineAsksNothing) {
    SimField sf;
    RefSearch s = asked();
    s.caller.ask = false;
    s.caller.lines = false;
    s.caller.aperture_limit = 15;
    s.caller.saturation = s.parm.adusat;
    s.caller.chip_sky = ChipSky{1001.5f, 31.5f};
    s.low_limit_fraction = 0.12f;
    s.name = "piperef";
    ConsoleCapture cap("");
    autoref(1, sf.pict.p(), 1, s);
    const auto out = cap.lines();
    EXPECT_EQ(occurrences(out, "Enter"), 0);
    EXPECT_TRUE(in_order(out, {"   adulow:  0.12", "  II  itqspipe  1  iapmaxt  0  iapmaxpipe  15", "   Back-up sky from imstat:  1001.5 31.5"}));
    EXPECT_EQ(occurrences(out, "  Ref#"), 0);
    EXPECT_EQ(refobj.nobref, static_cast<int>(sf.stars.size()));
    EXPECT_TRUE(tmp.dir().exists("piperef.ref"));
}

// ---------------------------------------------------------------------------
// The concentration test.

TEST_F(AutoRef, DeletionRule) {
    const float thr = -0.09f;
    struct Case {
        float c2;
        bool del;
    };
    for (const Case c : {Case{thr, false}, Case{std::nextafter(thr, -1.0f), true}, Case{0.0f, false}, Case{50.0f, false},
                         Case{std::nextafter(50.0f, 51.0f), true}, Case{99.0f, true}})
        EXPECT_EQ(c2_fuzzy(c.c2, thr), c.del) << c.c2;
}

// Candidates of the simulated field that pass the search: stars and galaxies.
struct Cands {
    std::vector<int> n, i, j;
    explicit Cands(const SimField& sf) {
        std::vector<int> all = sf.stars;
        all.insert(all.end(), sf.galaxies.begin(), sf.galaxies.end());
        std::sort(all.begin(), all.end());
        for (const int k : all) {
            n.push_back(k);
            i.push_back(objcat.ijoi(k, 1));
            j.push_back(objcat.ijoj(k, 1));
        }
    }
};

int plots = 0;
std::string plot_name;
void fake_plot(std::span<const float>, std::span<const float>, std::span<const float>, int, std::span<const int>, int nref,
               std::span<const float>, std::span<const int>, std::string_view filoutt, std::string_view, int) {
    if (++plots == 1) plot_name = std::string(filoutt) + "|" + std::to_string(nref);
}

TEST_F(AutoRef, OptionDialogue) {
    SimField sf;
    pgltc2_hook = fake_plot;
    const int ncand = static_cast<int>(sf.stars.size() + sf.galaxies.size());
    struct Case {
        const char* input;
        int left;                          // candidates left
        std::vector<std::string> lines;    // in this order
    };
    const Case cases[] = {
        // Exit: nothing deleted.
        {"e\n", ncand, {" -- The following objs are set for deletion --"}},
        // Delete the marked ones; the next pass finds none.
        {"y\ne\n", static_cast<int>(sf.stars.size()), {"  ...interation:  5  objects deleted ...", " ... no fuzzy objects in list ..."}},
        // A new cut below every C2: the galaxies stay marked as wider than
        // the stars; the end of input keeps them.
        {"s\n-5\n", ncand, {" .. setting new threshold :", " -- The following objs are set for deletion --"}},
        // Candidates 1 and 3 (and 99, not in the list) by number, then exit.
        {"x\n1 3 99 3\ne\n", ncand - 2, {"  ..interation:  2  objects deleted ..."}},
    };
    for (const Case& c : cases) {
        Cands cd(sf);
        int nob = ncand;
        plots = 0;
        ConsoleCapture cap(c.input);
        EXPECT_EQ(psfc2(1, cd.i, cd.j, cd.n, nob, 15, 0, sf.pict.p()), kRefDone);
        const auto out = cap.lines();
        EXPECT_EQ(nob, c.left) << c.input;
        EXPECT_TRUE(in_text(out, c.lines)) << c.input;
        EXPECT_GE(plots, 1);
        EXPECT_EQ(plot_name, " PSFs             |" + std::to_string(ncand)) << c.input;
        EXPECT_TRUE(in_text(out, {"  ..Options: y=df=delete /s=set cut /e=exit /x=delete entered #s: "})) << c.input;
        if (c.input[0] == 'x') {
            // The survivors keep their order without 1 and 3.
            const Cands all(sf);
            std::vector<int> want = all.n;
            want.erase(want.begin() + 2);
            want.erase(want.begin());
            cd.n.resize(static_cast<std::size_t>(nob));
            EXPECT_EQ(cd.n, want);
        }
    }
    // The parameters the test leaves.
    EXPECT_EQ(xovarm.iprt, 0);
    EXPECT_LE(xovarm.nvpsf, 4);
}

TEST_F(AutoRef, ConcentrationTestMessages) {
    SimField sf;
    xovarm.nvpsf = 9;
    xovarm.iprt = 1;
    std::vector<int> i, j, n;
    int nob = 0;
    {
        ConsoleCapture cap("");
        EXPECT_EQ(psfc2(1, i, j, n, nob, 15, 1, sf.pict.p()), kRefDone);
        EXPECT_TRUE(in_order(cap.lines(), {"  **** no psf chosen ***"}));
    }
    // The command's check lowers nvpsf and clears the print switch for
    // good.
    EXPECT_EQ(xovarm.nvpsf, 4);
    EXPECT_EQ(xovarm.iprt, 0);
    // An invalid position leaves the list as it is.
    i = {50, 0};
    j = {40, 60};
    n = {1, 2};
    nob = 2;
    {
        ConsoleCapture cap("");
        psfc2(1, i, j, n, nob, 15, 1, sf.pict.p());
        EXPECT_TRUE(in_order(cap.lines(), {"  +++ warning: invalid position in psf file, #   2 @    0   60", "      PSF checking not done +++"}));
        EXPECT_EQ(nob, 2);
    }
    // The diameter question: a diameter at iapmin and one too large are
    // asked again; the end of input leaves the list.
    Cands cd(sf);
    nob = static_cast<int>(cd.n.size());
    {
        ConsoleCapture cap("3\n500\n");
        EXPECT_EQ(psfc2(1, cd.i, cd.j, cd.n, nob, 0, 1, sf.pict.p()), kRefEof);
        const auto out = cap.lines();
        EXPECT_EQ(nob, static_cast<int>(cd.n.size()));
        EXPECT_EQ(occurrences(out, "Enter MAX obj DIAMETER in integer pixels ["), 3);
        EXPECT_EQ(occurrences(out, "  **** Diameter too large ******"), 1);
        EXPECT_TRUE(in_order(out, {"  itqspipe  0  iapmaxt  0  iapmaxpipe  41", " Initial obj diameter: 3, Max sky diam=(max obj diam)+28"}));
    }
    // A candidate off the picture is reported and deleted with the fuzzy
    // ones, its pixel value shown as 0.
    cd.i.push_back(520);
    cd.j.push_back(300);
    cd.n.push_back(77);
    nob = static_cast<int>(cd.n.size());
    {
        ConsoleCapture cap("");
        psfc2(1, cd.i, cd.j, cd.n, nob, 15, 1, sf.pict.p());
        const auto out = cap.lines();
        const std::string k = std::to_string(cd.n.size());
        EXPECT_TRUE(in_order(out, {"  +++ obj#  " + k + " at 520 300 outside of image: photometry not done "}));
        EXPECT_TRUE(in_order(out, {"  N  xov#    I     J    peak     C2", " " + k + "    77   520   300      0   99.00"}));
        EXPECT_EQ(nob, static_cast<int>(sf.stars.size()));
    }
}

// The test given its settings works with them and changes none of the
// user's: it deletes what the command with the same settings deletes, and
// nvpsf and the print switch stay as the user has them.
TEST_F(AutoRef, ConcentrationTestWithSettingsGivenLeavesTheUsersAlone) {
    SimField sf;
    const int ncand = static_cast<int>(sf.stars.size() + sf.galaxies.size());
    Cands by_command(sf);
    int kept_by_command = ncand;
    {
        ConsoleCapture cap("");
        ASSERT_EQ(psfc2(1, by_command.i, by_command.j, by_command.n, kept_by_command, 15, 1, sf.pict.p()), kRefDone);
    }
    xovarm.nvpsf = 9;
    xovarm.iprt = 1;
    PhotParm parm = default_photparm();
    parm.iprt = 0;
    Cands cd(sf);
    int nob = ncand;
    {
        ConsoleCapture cap("");
        EXPECT_EQ(psfc2(1, cd.i, cd.j, cd.n, nob, 15, 1, sf.pict.p(), parm), kRefDone);
    }
    EXPECT_EQ(nob, kept_by_command);
    cd.n.resize(static_cast<std::size_t>(nob));
    by_command.n.resize(static_cast<std::size_t>(kept_by_command));
    EXPECT_EQ(cd.n, by_command.n);
    EXPECT_EQ(xovarm.nvpsf, 9);
    EXPECT_EQ(xovarm.iprt, 1);
}

// "aref" with the user's settings runs the test with nvpsf lowered to 4 and
// the print switch cleared, and the user's settings keep them so only
// where its candidates reached the test: a search ended before it (no
// answer to the candidates' limit) leaves them as they were.
TEST_F(AutoRef, ArefLowersTheUsersSettingsOnlyWhereTheTestRan) {
    SimField sf;
    struct Case {
        const char* what;
        const char* answers;
        bool tested;
        int nvpsf, iprt;  // the user's afterwards
    };
    const Case cases[] = {{"no answer", "", false, 9, 1}, {"answered", "0.1\n15\n", true, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xovarm.nvpsf = 9;
        xovarm.iprt = 1;
        RefSearch s = asked();
        s.parm = concentration_parm(xovarm);
        bool tested = false;
        {
            ConsoleCapture cap(c.answers);
            autoref(1, sf.pict.p(), 0, s, &tested);
        }
        keep_concentration_settings(tested);
        EXPECT_EQ(tested, c.tested);
        EXPECT_EQ(xovarm.nvpsf, c.nvpsf);
        EXPECT_EQ(xovarm.iprt, c.iprt);
    }
    EXPECT_EQ(refobj_numbers().size(), sf.stars.size());
}

// A picture 200 columns wide is too narrow for the sky of rows between
// 50-column margins: the back-up sky comes from whole rows, near the sky
// of 1000.  A candidate whose rings are unusable (blank pixels from 5 to
// 30 pixels off its centre but for half a row: too few pixels left) falls
// back to that sky, not to a failure value; in the pipeline a chip without
// a measured sky is not taken for one.
TEST_F(AutoRef, NarrowPictureBackupSkyFromWholeRows) {
    xovtest::Picture pict(200, 300, 3);
    xovtest::Field fd;
    fd.ni = 200;
    fd.nj = 300;
    fd.noise = true;
    fd.seed = 5;
    std::vector<xovtest::Star> st;
    for (int k = 0; k < 6; ++k) st.push_back({40.0 + 60.0 * (k % 3) + 0.2, 60.0 + 90.0 * (k / 3) - 0.3, 60000.0});
    xovtest::draw_field(pict.p(), 1, fd, st);
    // Blank pixels around the last star but for half a row: both its rings
    // are unusable.
    const int rowc = static_cast<int>(std::lround(st[5].y));
    for (int j = 110; j <= 190; ++j)
        for (int i = 120; i <= 200; ++i) {
            const double r = std::hypot(i - st[5].x, j - st[5].y);
            if (r >= 5.0 && r <= 30.0 && !(j == rowc && i > st[5].x)) pict.at(i, j) = xov::kBlankPixel;
        }
    for (const int pipeline : {0, 1}) {
        SCOPED_TRACE(pipeline);
        // The pipeline's caller without statistics for the chip: no sky given.
        PhotCaller c;
        c.ask = pipeline == 0;
        c.lines = pipeline == 0;
        c.aperture_limit = 15;
        std::vector<int> i, j, n;
        for (std::size_t k = 0; k < st.size(); ++k) {
            i.push_back(static_cast<int>(std::lround(st[k].x)));
            j.push_back(static_cast<int>(std::lround(st[k].y)));
            n.push_back(static_cast<int>(k) + 1);
        }
        int nob = static_cast<int>(st.size());
        ConsoleCapture cap("");
        EXPECT_EQ(psfc2(1, i, j, n, nob, 15, 1, pict.p(), c), kRefDone);
        const auto out = cap.lines();
        EXPECT_EQ(xovtest::joined(out).find("99999"), std::string::npos) << xovtest::joined(out);
        const int at = xovtest::find_line(out, "  ++ no row sky; back-up sky from whole rows");
        ASSERT_GE(at, 0) << xovtest::joined(out);
        const std::string head = "   Back-up sky value: ";
        ASSERT_GT(out.size(), static_cast<std::size_t>(at + 1));
        const std::string& line = out[static_cast<std::size_t>(at + 1)];
        ASSERT_EQ(line.substr(0, head.size()), head) << line;
        const float backup = std::stof(line.substr(head.size()));
        EXPECT_NEAR(backup, 1000.0f, 10.0f);
        const std::string use = "     +++ still sky problem, use backup: ";
        int used = 0;
        for (const std::string& l : out)
            if (l.rfind(use, 0) == 0) {
                ++used;
                EXPECT_FLOAT_EQ(std::stof(l.substr(use.size())), backup) << l;
            }
        EXPECT_EQ(used, 1) << xovtest::joined(out);
    }
}

// ---------------------------------------------------------------------------
// The final centring.

TEST_F(AutoRef, FracposCentresAndKeepsEmptySpots) {
    xovtest::Picture pict(120, 120, 3);
    xovtest::Field fd;
    fd.ni = fd.nj = 120;
    fd.sigma = 1.4;
    xovtest::draw_field(pict.p(), 1, fd, {{40.3, 50.6, 80000.0}});
    refobj.nobref = 2;
    refobj.refx(1) = 40.0f;
    refobj.refy(1) = 51.0f;
    refobj.refx(2) = 90.0f;  // flat sky there: no net signal
    refobj.refy(2) = 90.0f;
    ConsoleCapture cap("");
    fracpos(1, pict.p(), 0, centroid_rules(default_photparm()));
    EXPECT_NEAR(refobj.refx(1), 40.3f, 0.05f);
    EXPECT_NEAR(refobj.refy(1), 50.6f, 0.05f);
    EXPECT_EQ(refobj.newi(1), 40);
    EXPECT_EQ(refobj.newj(1), 51);
    EXPECT_EQ(refobj.refx(2), 90.0f);
    EXPECT_EQ(refobj.refy(2), 90.0f);
}

}  // namespace
