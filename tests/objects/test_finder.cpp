// The finder driver finobd called directly: end of input at each of its
// questions (and at the engine's) leaves the frame's list, codes and
// comment as they were and writes nothing; the quick modes of the other
// callers (7 asks nothing and leaves unset limits alone, 8 names no file)
// with their peak levels from the sky; and the pipeline's "satf" with its
// setup given, the chip's sky and noise and its catalogue bright stars
// added with code 1 in J order; seven stars found by every
// mode, and saturated stars by "satf", on skies of -2000, 0 and 1000.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "common/apert.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/store.h"
#include "common/xovarm.h"
#include "objects/finder.h"
#include "objects/finder_cmd.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

struct Obj {
    int i, j, code;
    bool operator==(const Obj&) const = default;
};
void PrintTo(const Obj& o, std::ostream* os) { *os << "(" << o.i << "," << o.j << "," << o.code << ")"; }

class Finder : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;  // put back when the test ends
    static constexpr int kNi = 330, kNj = 60;  // wide enough for the row sky
    xovtest::Picture pict{kNi, kNj, 3};
    Pics p = pict.p();
    const std::unique_ptr<imagestats_t> saved_stats = std::make_unique<imagestats_t>(imagestats);
    xovtest::InTempDir here;  // files the finder writes land here

    // The setup the pipeline gives a search on a chip of sky `sky` and
    // noise `noise` (its statistics computed): the settings as set, the
    // chip's sky, quiet, the check's box 3 and the mask frame 0 given.
    static FindSetup chip_setup(float sky, float noise) {
        FindSetup s = user_find_setup();
        s.quiet = true;
        s.chip_stats = true;
        s.chip_sky = sky;
        s.chip_noise = noise;
        s.nsmooth = 3;
        s.mask = 0;
        s.mask_given = true;
        return s;
    }
    // The pipeline's saturated-star search on a chip of sky 1000 and noise
    // 30 with the catalogue stars `stars` (count of them named), its
    // saturation 27000.
    static FindSetup pipeline_satf(const std::vector<std::pair<float, float>>& stars, int count) {
        FindSetup s = chip_setup(1000.0f, 30.0f);
        s.keep_level = 27000.0f;
        s.add_catalogue = true;
        s.catalogue = stars;
        s.catalogue_count = count;
        s.name = "pipe";
        s.comment = "pipeline run";
        return s;
    }

    void SetUp() override {
        for (int f = 1; f <= 3; ++f) {
            pic.nii(f) = kNi;
            pic.njj(f) = kNj;
        }
        objcat.nposfil = 2;
        objcat.nobmax = kNobStore;
        pipeparm = pipeparm_t{};
        imagestats = imagestats_t{};
        // The parameters' defaults.
        xovarm.thresky = 1.0f;
        xovarm.adusat = 29000.0f;
        xovarm.ibflag = 0;
        xovarm.rwd = 4.0f;
        xovarm.imerad = 1;
        xovarm.napcen = 5;
        xovarm.itercen = 15;
        xovarm.ict = 1;
        xovarm.censtep = 0.005f;
        xovarm.skcmed = 2.0f;
        xovarm.skcmean = 1.0f;
        xovarm.iir = 11;
        xovarm.ior = 15;
        xovarm.iobjdiam = 3;
        xovarm.conthres = 0.3333f;
        xovarm.iobjsm = 1;
        xovarm.smsig = 3.0f;
        xovarm.ipgdate = 1;
    }
    void TearDown() override {
        imagestats = *saved_stats;
    }

    // List 1 as given, with its comment and limits.
    static void set_list(const std::vector<Obj>& objs, const std::string& comment) {
        objcat.nob(1) = static_cast<int>(objs.size());
        for (std::size_t k = 0; k < objs.size(); ++k) {
            const int n = static_cast<int>(k) + 1;
            objcat.ijoi(n, 1) = objs[k].i;
            objcat.ijoj(n, 1) = objs[k].j;
            objcat.idob(n, 1) = objs[k].code;
        }
        objcat.pcomment(1) = comment + std::string(kPcommentLen - comment.size(), ' ');
    }
    static std::vector<Obj> list() {
        std::vector<Obj> v;
        for (int k = 1; k <= objcat.nob(1); ++k) v.push_back({objcat.ijoi(k, 1), objcat.ijoj(k, 1), objcat.idob(k, 1)});
        return v;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator(here.dir().path())) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
    // Adds a star of the given peak and sigma 1.5 at (x, y) to frame 1,
    // its pixels stopping at `well`.
    void star(double x, double y, double peak, int well = 1 << 30) {
        pict.star(x, y, peak, 1.5);
        for (int j = 1; j <= kNj; ++j)
            for (int i = 1; i <= kNi; ++i) pict.at(i, j) = std::min(pict.at(i, j), well);
    }
};

TEST_F(Finder, EndOfInputAtAnyQuestionLeavesTheListAndWritesNothing) {
    pict.noise(1000.0, 30.0, -7);
    star(100, 30, 5000);
    struct Case {
        const char* what;
        int mode;
        float thresky;
        const char* name;
        const char* comment;
        const char* input;
        const char* last_question;  // the end of the output
    };
    const std::vector<Case> cases = {
        {"the file name", kFindLocal, 1.0f, "", "", "", " Enter output .pos file name (.pos appended): "},
        {"the comment", kFindLocal, 1.0f, "", "", "name\n", " :\n"},
        {"the threshold", kFindLocal, 0.0f, "name", "comment", "", "): "},
        {"the map frame of cfin", kFindAreas, 1.0f, "name", "comment", "", "): "},
        {"the mask frame of afim", kFindRingMasked, 1.0f, "name", "comment", "", "]: "},
        {"afin's connectivity diameter", kFindRing, 1.0f, "name", "comment", "", "]: "},
    };
    const std::vector<Obj> old = {{10, 5, 4}, {200, 20, 5}, {50, 40, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_list(old, "old list");
        objcat.ilpos(1) = objcat.jlpos(1) = 1;
        objcat.iupos(1) = kNi;
        objcat.jupos(1) = kNj;
        xovarm.thresky = c.thresky;
        ConsoleCapture cap(c.input);
        int nfr = 1;
        EXPECT_TRUE(finobd(nfr, c.name, c.comment, 0.0f, c.mode, p));
        const std::string out = cap.output();
        const std::string end = c.last_question;
        EXPECT_TRUE(out.size() >= end.size() && out.compare(out.size() - end.size(), end.size(), end) == 0) << out;
        EXPECT_EQ(list(), old);
        EXPECT_EQ(objcat.pcomment(1), "old list" + std::string(kPcommentLen - 8, ' '));
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(Finder, QuickModesFillTheListBetweenTheirLevelsAndWriteNothing) {
    // Sky 1000 with noise of sigma 3 (the row sky measures it); star peaks
    // of 1050, 1115, 1118, 1250, 23500 and 24900.  With adusat 29000, mode 7
    // keeps peaks in [min(1000 + 1.5 L, 12200), 23400), mode 8 in
    // [min(1000 + L, 9400), 24800), L = sqrt(1000) sigma (about 95): the
    // levels of 2.5 and 2 times a sky of 1000 whose noise is its square
    // root, read in the noise of this sky.
    pict.noise(1000.0, 3.0, -11);
    star(30, 45, 50);
    star(60, 20, 115);
    star(90, 50, 118);
    star(120, 30, 250);
    star(180, 40, 22500);
    star(240, 25, 23900);
    struct Case {
        int mode;
        const char* name;
        std::vector<Obj> want;
        std::vector<std::string> shown;  // lines before the search
        bool limits_set;
    };
    // Mode 8 as the transform search runs it: with the settings given, no
    // name (it keeps no file, and names none).
    const std::vector<Case> cases = {
        {kFindQuickMatch, "", {{120, 30, 0}}, {}, false},
        {kFindQuickFit,
         "",
         {{60, 20, 0}, {120, 30, 0}, {180, 40, 0}, {90, 50, 0}},
         {" +++ warning: no field boundary given, full field used +++", "  pos lim 1 1 330 60"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        set_list({{10, 5, 4}, {200, 20, 5}}, "old list");
        objcat.ilpos(1) = objcat.jlpos(1) = objcat.iupos(1) = objcat.jupos(1) = 0;
        ConsoleCapture cap("");
        int nfr = 1;
        if (c.mode == kFindQuickFit)
            EXPECT_TRUE(find_objects(nfr, c.mode, user_find_setup(), p));
        else
            EXPECT_TRUE(finobd(nfr, c.name, c.name, 0.0f, c.mode, p));
        const auto lines = cap.lines();
        EXPECT_EQ(cap.output().find("pos name"), std::string::npos);
        EXPECT_EQ(list(), c.want);
        EXPECT_TRUE(files().empty());
        EXPECT_EQ(objcat.pcomment(1), "old list" + std::string(kPcommentLen - 8, ' '));
        EXPECT_EQ(cap.output().find("Enter"), std::string::npos);
        EXPECT_EQ(lines.back(), "  ... Total of " + std::string(4, ' ') + std::to_string(c.want.size()) + " OBJECTS detected ...");
        EXPECT_TRUE(xovtest::in_order(lines, c.shown));
        if (c.shown.empty()) {
            EXPECT_EQ(cap.output().find("pos lim"), std::string::npos);
            EXPECT_EQ(cap.output().find("warning"), std::string::npos);
        }
        if (c.limits_set) {
            EXPECT_EQ(objcat.ilpos(1), 1);
            EXPECT_EQ(objcat.jlpos(1), 1);
            EXPECT_EQ(objcat.iupos(1), kNi);
            EXPECT_EQ(objcat.jupos(1), kNj);
        } else {
            EXPECT_EQ(objcat.ilpos(1), 0);
            EXPECT_EQ(objcat.jlpos(1), 0);
        }
    }
}

TEST_F(Finder, SatfInThePipelineUsesTheChipsSkyAndAddsItsCatalogueStars) {
    // A star saturated at a plateau of 28500 at (60, 40) and a bright one
    // (peak 5000) that satf passes over.  Chip 3 has sky 1000, noise 30,
    // and two catalogue stars, one on the picture at (40.4, 10.6), one off
    // it.  The pipeline asks nothing.
    pict.noise(1000.0, 30.0, -5);
    star(60, 40, 100000, 28500);
    star(200, 30, 4000);
    const FindSetup s = pipeline_satf({{40.4f, 10.6f}, {500.0f, 20.0f}}, 2);
    set_list({{10, 5, 4}}, "old list");
    ConsoleCapture cap("");
    EXPECT_TRUE(find_objects(1, kFindSaturated, s, p));
    const auto lines = cap.lines();
    EXPECT_TRUE(xovtest::in_order(lines, {"  Precomputed sky,sig used:  1000.0 30.0", "  ..adopted (average) threshold: 0.0300 X sky",
                                          "  ++  2 USNO/Tycho bright stars added, ", "  .....Position file saved"}));
    EXPECT_EQ(cap.output().find("delta y"), std::string::npos);  // the row sky is not measured
    EXPECT_EQ(cap.output().find("Enter"), std::string::npos);
    // The catalogue star first: the list is in J order.
    EXPECT_EQ(list(), (std::vector<Obj>{{40, 11, 1}, {60, 40, 0}}));
    EXPECT_EQ(files(), std::vector<std::string>{"pipe.pos"});
    EXPECT_EQ(objcat.pcomment(1), "pipeline run" + std::string(kPcommentLen - 12, ' '));
    const auto file = xovtest::split_lines(here.dir().read("pipe.pos"));
    ASSERT_EQ(file.size(), 5u);
    EXPECT_EQ(file[0], "     2 TH=0.0300 pipeline run" + std::string(kPcommentLen - 12, ' '));
    EXPECT_EQ(file[3], "     40    11  1 " + std::string(6 - std::to_string(pict.at(40, 11)).size(), ' ') +
                           std::to_string(pict.at(40, 11)) + "     1");
    EXPECT_EQ(file[4], "     60    40  0  28500     2");
}

// A catalogue star that satf found on its pixels is listed once, where the
// star's light puts it: a catalogue place within 3 pixels of the found
// star (in I and J, after rounding) adds nothing; one farther off is
// another star and is added.
TEST_F(Finder, SatfInThePipelineAddsNoCatalogueStarItFound) {
    struct Case {
        const char* what;
        float x, y;                   // the catalogue star's place
        std::vector<Obj> want;
        bool listed;                  // the line saying it was found already
    };
    const std::vector<Case> cases = {
        {"on the core", 60.2f, 39.8f, {{60, 40, 0}}, true},
        {"3 pixels off along both axes", 62.6f, 37.4f, {{60, 40, 0}}, true},
        {"4 pixels off along I", 64.0f, 40.0f, {{60, 40, 0}, {64, 40, 1}}, false},
        {"4 pixels off along J", 59.6f, 44.4f, {{60, 40, 0}, {60, 44, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pict.noise(1000.0, 30.0, -5);
        star(60, 40, 100000, 28500);
        FindSetup s = pipeline_satf({{c.x, c.y}}, 1);
        s.nsmooth = 0;
        set_list({{10, 5, 4}}, "old list");
        ConsoleCapture cap("");
        EXPECT_TRUE(find_objects(1, kFindSaturated, s, p));
        EXPECT_EQ(list(), c.want);
        const auto lines = cap.lines();
        const std::vector<std::string> said = {"  ++  1 USNO/Tycho bright stars added, ",
                                               "  ++ 1 of them found at their cores already, not added again"};
        if (c.listed)
            EXPECT_TRUE(xovtest::in_order(lines, said));
        else
            EXPECT_TRUE(xovtest::in_order(lines, {said[0]}));
        EXPECT_EQ(cap.output().find("not added again") != std::string::npos, c.listed);
    }
}

// ---------------------------------------------------------------- skies of 0 or below

// The seven stars of peaks 2000 to 11000 above the sky, with the same
// noise (sigma 10) on skies of -2000 (an over-subtracted bias), 0 (a
// sky-subtracted frame) and 1000.
struct SevenStars {
    std::vector<std::pair<int, int>> at;
    SevenStars() {
        for (int k = 0; k < 7; ++k) at.push_back({35 + 40 * k, k % 2 == 0 ? 20 : 40});
    }
};

TEST_F(Finder, SevenStarsAreFoundOnSkiesOfZeroAndBelowByEveryMode) {
    // thresky 5: every finder finds the same seven stars on every sky, and
    // nothing else.  A sky well above its noise keeps the ratio B / G >=
    // 1 + 5 sigma / sky; a sky of 0 or below takes the same test as the
    // difference B - G >= 5 sigma, with the threshold printed in ADU.
    const SevenStars seven;
    struct Mode {
        const char* what;
        int mode;
        std::string input;  // answers to the run's questions
        bool pipeline;
    };
    const std::vector<Mode> modes = {
        {"find", kFindLocal, "", false},
        {"fins", kFindLocalBinned, "", false},
        {"afin", kFindRing, "\n\n", false},
        {"afim", kFindRingMasked, "0\n\n\n", false},
        {"sfin", kFindRingBinned, "\n\n", false},
        {"qfin", kFindQuick, "", false},
        {"qfnd", kFindQuickMatch, "", false},
        {"the transform fit's quick mode", kFindQuickFit, "", false},
        {"the pipeline's quick mode", kFindQuickMatch, "", true},
        {"the pipeline's final finding", kFindRingMasked, "", true},
    };
    static const std::regex ratio(R"(^  \.\.adopted \(average\) threshold: 0\.0[45][0-9]{2} X sky$)");
    static const std::regex difference(R"(^  \.\.adopted \(average\) threshold: +(4[5-9]|5[0-5])\.[0-9]{2} ADU above background \(sky not well above its noise\)$)");
    for (const int level : {-2000, 0, 1000}) {
        pict.noise(level, 10.0, -21);
        for (std::size_t k = 0; k < seven.at.size(); ++k) star(seven.at[k].first, seven.at[k].second, 2000.0 + 1500.0 * k);
        for (const Mode& m : modes) {
            SCOPED_TRACE(std::string(m.what) + " on a sky of " + std::to_string(level));
            xovarm.thresky = 5.0f;
            set_list({}, "old list");
            objcat.ilpos(1) = objcat.jlpos(1) = objcat.iupos(1) = objcat.jupos(1) = 0;
            std::filesystem::remove(here.dir().file("seven.pos"));
            ConsoleCapture cap(m.input);
            int nfr = 1;
            // The pipeline's searches and the transform fit's quick mode
            // take their setup given; the commands ask.
            FindSetup given = m.pipeline ? chip_setup(static_cast<float>(level), 10.0f) : user_find_setup();
            given.name = "seven";
            given.comment = "seven stars";
            if (m.pipeline || m.mode == kFindQuickFit)
                EXPECT_TRUE(find_objects(nfr, m.mode, given, p));
            else
                EXPECT_TRUE(finobd(nfr, "seven", "seven stars", 0.0f, m.mode, p));
            const auto lines = cap.lines();
            const std::vector<Obj> got = list();
            ASSERT_EQ(got.size(), 7u) << xovtest::joined(lines);
            for (const auto& [x, y] : seven.at) {
                const auto on = std::count_if(got.begin(), got.end(),
                                              [&](const Obj& o) { return std::abs(o.i - x) <= 1 && std::abs(o.j - y) <= 1 && o.code == 0; });
                EXPECT_EQ(on, 1) << x << "," << y;
            }
            // The threshold line in the form of the sky.
            int forms = 0;
            for (const std::string& l : lines) forms += std::regex_match(l, level > 0 ? ratio : difference);
            EXPECT_EQ(forms, 1) << xovtest::joined(lines);
            EXPECT_EQ(xovtest::joined(lines).find("*****"), std::string::npos) << xovtest::joined(lines);
            // The file's threshold: the fraction of the sky, or the ADU above
            // the background, both finite.
            if (m.mode != kFindQuickMatch && m.mode != kFindQuickFit) {
                const auto file = xovtest::split_lines(here.dir().read("seven.pos"));
                ASSERT_FALSE(file.empty());
                const double th = std::stod(file[0].substr(10, 6));
                if (level > 0) {
                    EXPECT_NEAR(th, 0.05, 0.006) << file[0];
                } else {
                    EXPECT_NEAR(th, 50.0, 5.0) << file[0];
                }
            }
        }
    }
}

TEST_F(Finder, QuickModesFindTheSameObjectsOnEverySky) {
    // The same stars (peaks 40 to 20000 above the sky) and noise (sigma
    // 10) on skies of -2000, 0, 1000 and 30000, adusat 65000: "qfin", the
    // quick matching levels (mode 7) and those of the transform fit (mode
    // 8) list the same objects on every sky (two at most may differ, noise
    // peaks at the threshold), and the bright stars.  Their lower peak
    // levels, 0.8, 2.5 and 2 times a sky of 1000 whose noise is its square
    // root, lie that far from the sky in units of its noise.
    struct Mode {
        const char* what;
        int mode;
    };
    const std::vector<Mode> modes = {{"qfin", kFindQuick}, {"qfnd", kFindQuickMatch}, {"the transform fit's quick mode", kFindQuickFit}};
    const std::vector<std::pair<int, int>> bright = {{40, 20}, {120, 40}, {200, 20}, {280, 40}};
    for (const Mode& m : modes) {
        std::vector<std::vector<Obj>> lists;
        for (const int level : {-2000, 0, 1000, 30000}) {
            SCOPED_TRACE(std::string(m.what) + " on a sky of " + std::to_string(level));
            pict.noise(level, 10.0, -33);
            for (int k = 0; k < 12; ++k) star(20 + 25 * k, k % 2 == 0 ? 18 : 42, 40.0 * std::pow(500.0, k / 11.0));
            for (const auto& [x, y] : bright) star(x, y, 20000.0);
            xovarm.adusat = 65000.0f;
            set_list({}, "old list");
            ConsoleCapture cap("0\n");
            int nfr = 1;
            EXPECT_TRUE(finobd(nfr, "dummy", "quick", 0.0f, m.mode, p));
            lists.push_back(list());
            for (const auto& [x, y] : bright)
                EXPECT_EQ(std::count_if(lists.back().begin(), lists.back().end(),
                                        [&](const Obj& o) { return std::abs(o.i - x) <= 1 && std::abs(o.j - y) <= 1; }),
                          1)
                    << x << "," << y << xovtest::joined(cap.lines());
        }
        for (std::size_t k = 0; k < lists.size(); ++k) {
            std::vector<Obj> only;
            std::set_symmetric_difference(lists[k].begin(), lists[k].end(), lists[1].begin(), lists[1].end(), std::back_inserter(only),
                                          [](const Obj& a, const Obj& b) { return std::tie(a.j, a.i) < std::tie(b.j, b.i); });
            EXPECT_LE(only.size(), 2u) << m.what << " list " << k << ": " << ::testing::PrintToString(only);
        }
    }
}

TEST_F(Finder, SatfFindsSaturatedStarsOnSkiesOfZeroAndBelow) {
    // Three stars saturated at a plateau of 28500 and a bright unsaturated
    // one, with the same noise on each sky; satf keeps the three, with the
    // pipeline's fixed threshold of 100 sigma too.
    const std::vector<std::pair<int, int>> sat = {{60, 30}, {160, 20}, {260, 40}};
    for (const int level : {-2000, 0, 1000}) {
        pict.noise(level, 10.0, -31);
        for (const auto& [x, y] : sat) star(x, y, 200000.0, 28500);
        star(110, 30, 5000.0);
        for (const bool pipeline : {false, true}) {
            SCOPED_TRACE(std::string(pipeline ? "pipeline" : "satf") + " on a sky of " + std::to_string(level));
            xovarm.thresky = 5.0f;
            set_list({}, "old list");
            ConsoleCapture cap(pipeline ? "" : "\n\n");
            int nfr = 1;
            if (pipeline) {
                FindSetup s = chip_setup(static_cast<float>(level), 10.0f);
                s.thresky = -100.0f;
                s.keep_level = 28000.0f;
                s.add_catalogue = true;
                s.name = "sat";
                s.comment = "saturated";
                EXPECT_TRUE(find_objects(nfr, kFindSaturated, s, p));
            } else {
                EXPECT_TRUE(finobd(nfr, "sat", "saturated", 0.0f, kFindSaturated, p, 28000.0f));
            }
            EXPECT_EQ(list(), (std::vector<Obj>{{160, 20, 0}, {60, 30, 0}, {260, 40, 0}})) << cap.output();
        }
    }
}

}  // namespace
