// The photometry engines run from the setup their caller gives and from
// nothing else: the crowded-field photometry, the reference-star search
// and the growth-curve stops take what the command would ask, the level,
// the back-up sky and the lines from the setup, with the pipeline's switch
// and records as the program starts (the growth-curve stops: in
// test_growthcurve.cpp); and the command and the pipeline
// write the same photometry file for the same setup.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/refobj.h"
#include "common/textfield.h"
#include "interp/parmtable.h"
#include "photometry/autoref.h"
#include "photometry/crowdphot.h"
#include "pipeline/photsetups.h"
#include "support/lists.h"
#include "support/photrun.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

constexpr int kStars = 16;
constexpr double kSky = 1000.0;

int count_with(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos) ++n;
    return n;
}

// Sixteen isolated stars of rising peak (2000 to 24,500 ADU above a sky of
// 1000 with noise) on a 90 px grid, listed in list 1 in that order.
struct EngineSetup : xovtest::PhotRunFixture {
    std::vector<double> peaks;
    xovtest::Objs original;
    EngineSetup() {
        st.noise(kSky, 10.0, 5);
        xovtest::Objs list;
        for (int k = 0; k < kStars; ++k) {
            const double x = 50.0 + 90.0 * (k % 4) + 0.3, y = 50.0 + 90.0 * (k / 4) - 0.2;
            const double peak = 2000.0 + 1500.0 * k;
            st.star(x, y, peak, 1.5);
            peaks.push_back(peak);
            list.push_back({static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), 0});
        }
        xovtest::set_list(1, list);
        original = list;
    }
    static std::vector<int> list_i_copy() {
        std::vector<int> v;
        for (int k = 1; k <= objcat.nob(1); ++k) v.push_back(objcat.ijoi(k, 1));
        return v;
    }
    static std::vector<int> list_j_copy() {
        std::vector<int> v;
        for (int k = 1; k <= objcat.nob(1); ++k) v.push_back(objcat.ijoj(k, 1));
        return v;
    }
    // The setup of a caller that asks nothing and wants no object lines,
    // with the built-in settings and one PSF sector.
    static CrowdSetup silent(const std::string& name) {
        CrowdSetup s;
        s.parm = default_photparm();
        s.parm.npsfsec = 1;
        s.nfr = 1;
        s.fnout = name + ".phm";
        s.comment = "given";
        s.iapmax = 21;
        s.recentre = false;
        s.caller.ask = false;
        s.caller.lines = false;
        return s;
    }
};

// Nothing asked (no answer is there to read), none of the per-object
// lines, the back-up sky given taken, and every star measured: fainter
// stars fainter, all classed.
TEST_F(EngineSetup, CrowdedPhotometryRunsFromItsSetupAlone) {
    ASSERT_EQ(pipeparm.itqspipe, 0);
    CrowdSetup s = silent("set");
    s.caller.chip_sky = ChipSky{1000.0f, 10.0f};
    ConsoleCapture cap("");
    EXPECT_TRUE(crowdphot(s, kXovh, st.p()));
    const auto lines = cap.lines();
    for (const std::string q : {"Enter", "Do you want", "Proceed", " centroid:", " N_neigh:", "  ....NSTOP:", "   Cl:"})
        EXPECT_EQ(count_with(lines, q), 0) << q << "\n" << xovtest::joined(lines);
    EXPECT_EQ(count_with(lines, " Back-up sky value from imagestats:  1000.0 10.0"), 1) << xovtest::joined(lines);
    EXPECT_EQ(count_with(lines, "Computed Back-up sky"), 0);
    EXPECT_TRUE(dir.exists("set.phm"));
    const CrowdTables& t = crowdtables();
    ASSERT_EQ(t.nob, kStars);
    for (int k = 0; k < kStars; ++k) {
        SCOPED_TRACE(k + 1);
        const auto x = static_cast<std::size_t>(k);
        EXPECT_LT(t.exmag[x], 0.0f);
        // 2.5 log of the flux ratio to the faintest star, within 0.05 mag.
        EXPECT_NEAR(t.exmag[x] - t.exmag[0], -2.5 * std::log10(peaks[x] / peaks[0]), 0.05);
        EXPECT_GT(t.icls[x], 0);
    }
}

// The same run asking: the command's questions and lines are there, the
// diameter and name come from the setup all the same.
TEST_F(EngineSetup, ACallerThatAsksGetsTheDialogueAndTheLines) {
    CrowdSetup s = silent("ask");
    s.caller.ask = true;
    s.caller.lines = true;
    ConsoleCapture cap("auto\nn\nn\n");
    EXPECT_TRUE(crowdphot(s, kXovh, st.p()));
    const auto lines = cap.lines();
    EXPECT_EQ(count_with(lines, " centroid:"), kStars);
    EXPECT_EQ(count_with(lines, "  Enter REFERENCE STAR #s for classification, Max 10"), 1);
    EXPECT_EQ(count_with(lines, "  Do you want PLOT of classifier vs mag?"), 1);
    EXPECT_EQ(count_with(lines, "   Computed Back-up sky value: "), 1);
    EXPECT_TRUE(dir.exists("ask.phm"));
}

// The saturation level given is the one the classes use: every star whose
// peak with its sky reaches it is saturated (class 4), the others not.
TEST_F(EngineSetup, TheGivenLevelClassesTheSaturatedStars) {
    CrowdSetup s = silent("sat");
    const float level = 15000.0f;
    s.caller.saturation = level;
    ConsoleCapture cap("");
    EXPECT_TRUE(crowdphot(s, kXovh, st.p()));
    const CrowdTables& t = crowdtables();
    ASSERT_EQ(t.nob, kStars);
    int saturated = 0;
    for (int k = 0; k < kStars; ++k) {
        const auto x = static_cast<std::size_t>(k);
        const bool over = t.pk[x] + t.sky[x] > level * s.parm.raduclas;
        EXPECT_EQ(t.icls[x] == 4, over) << k + 1;
        saturated += over ? 1 : 0;
    }
    EXPECT_GT(saturated, 2);
    EXPECT_LT(saturated, kStars - 2);
}

// The reference-star search with a setup: its lower limit, level,
// diameter and file name taken, nothing asked, no candidate lines; the
// stars above the given level are no candidates.
TEST_F(EngineSetup, TheReferenceSearchTakesItsSetup) {
    RefSearch r;
    r.parm = default_photparm();
    r.caller.ask = false;
    r.caller.lines = false;
    r.caller.aperture_limit = 17;
    r.caller.saturation = 20000.0f;
    r.low_limit_fraction = 0.2f;
    r.name = "given";
    ConsoleCapture cap("");
    autoref(1, st.p(), 1, r);
    const auto lines = cap.lines();
    EXPECT_EQ(count_with(lines, "Enter"), 0) << xovtest::joined(lines);
    EXPECT_EQ(count_with(lines, "  Ref#"), 0);
    EXPECT_EQ(count_with(lines, "   adulow:  0.2"), 1);
    EXPECT_EQ(count_with(lines, "  II  itqspipe  1  iapmaxt  0  iapmaxpipe  17"), 1) << xovtest::joined(lines);
    EXPECT_TRUE(dir.exists("given.ref"));
    // Candidates: the listed pixel at least 0.2 of the level above the
    // sky (about 5000) and at most 0.95 of the level (19,000); the
    // brightest stars, whose pixel passes 19,000, are none.
    ASSERT_GT(refobj.nobref, 3);
    for (int k = 1; k <= refobj.nobref; ++k) {
        const int n = refobj.nxovref(k);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, kStars);
        const std::int32_t v = st.at(objcat.ijoi(n, 1), objcat.ijoj(n, 1));
        EXPECT_GT(v, 4900) << n;
        EXPECT_LE(v, 19000) << n;
    }
    EXPECT_GT(st.at(objcat.ijoi(kStars, 1), objcat.ijoj(kStars, 1)), 19000);
}

// The command and the pipeline give the same photometry file for the same
// setup: "apph" answered with the pipeline's name, comment and diameter,
// re-centring and the automatic reference stars, against the photometry
// with the setup the pipeline builds from its records.
TEST_F(EngineSetup, TheCommandAndThePipelineWriteTheSameFile) {
    {
        ConsoleCapture cap("y\nauto\n");
        xovdri({1, 0, 0, 21}, "same", "one setup", kApph, st.p());
    }
    ASSERT_TRUE(dir.exists("same.phm"));
    const std::vector<std::string> command = xovtest::split_lines(dir.read("same.phm"));
    std::filesystem::remove(dir.path() / "same.phm");
    const std::vector<int> places_i(list_i_copy()), places_j(list_j_copy());

    xovtest::set_list(1, original);
    pipeparm.poutname = padto("same", 24);
    pipeparm.poutcomm = padto("one setup", 60);
    pipeparm.iapmaxpipe = 21;
    pipeparm.arefname = padto("", 24);
    CrowdSetup s;
    ASSERT_TRUE(pipeline_crowdsetup(s, 0));
    // The level the command takes from the frame, given as the pipeline
    // gives a chip's.
    s.caller.saturation = s.parm.adusat - 0.5f;
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(crowdphot(s, kApph, st.p()));
    }
    const std::vector<std::string> pipeline = xovtest::split_lines(dir.read("same.phm"));
    ASSERT_EQ(pipeline.size(), command.size());
    ASSERT_GT(command.size(), static_cast<std::size_t>(kStars));
    // The time the file was written may differ.
    const std::regex time("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]");
    int timed = 0;
    for (std::size_t k = 0; k < command.size(); ++k) {
        if (std::regex_search(command[k], time)) ++timed;
        EXPECT_EQ(std::regex_replace(pipeline[k], time, "hh:mm:ss"), std::regex_replace(command[k], time, "hh:mm:ss")) << "line " << k + 1;
    }
    EXPECT_LE(timed, 1);
    EXPECT_EQ(list_i_copy(), places_i);
    EXPECT_EQ(list_j_copy(), places_j);
}

}  // namespace
