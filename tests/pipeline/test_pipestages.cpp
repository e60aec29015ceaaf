// The pipeline's per-chip stages on a generated pointing: object finding
// (pipeobjf) and photometry in every filter (pipephot), called with the
// records set as the drivers set them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/devices.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/marks.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/refobj.h"
#include "common/textfield.h"
#include "common/transf.h"
#include "common/xovarm.h"
#include "interp/setparm.h"
#include "pipeline/chipstage.h"
#include "pipeline/ghostmask.h"
#include "pipeline/pipefiles.h"
#include "pipeline/pipeobjf.h"
#include "pipeline/pipephot.h"
#include "pipeline/settqspipe.h"
#include "support/catstandin.h"
#include "support/fitsfixture.h"
#include "support/mosaicfixture.h"
#include "support/picture.h"
#include "support/pipestart.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

// A pointing written into a fresh working directory, with its own picture
// store of five frames and the records put back afterwards.
struct Pointing {
    xovtest::InTempDir here;
    xovtest::SavedRecords saved;
    xovtest::Picture pc{420, 420, 5};
    explicit Pointing(const xovtest::Mosaic& m) { EXPECT_EQ(xovtest::write_mosaic(here.dir().path().string(), m), 0); }
};

class PipeStages : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = std::make_unique<xovtest::SavedPipeRecords>();
        xovtest::pipe_stage_start();
        matchinfo.ichipsh = 1;
        pipeparm.jchip = 1;
    }
    void TearDown() override { saved_.reset(); }

    // Two filters, r shifted by (6, -4) pixels (with `third` a filter i
    // shifted by (-5, 3)); chip 1 with a grid of stars, two saturated stars
    // and a dead column; chip 2 all zero.
    xovtest::Mosaic mosaic(bool third = false) {
        xovtest::Mosaic m;
        m.filters = {xovtest::MosaicFilter{}, xovtest::MosaicFilter{}};
        m.filters[1].name = "r";
        m.filters[1].dx = 6.0;
        m.filters[1].dy = -4.0;
        if (third) {
            m.filters.push_back(xovtest::MosaicFilter{});
            m.filters[2].name = "i";
            m.filters[2].dx = -5.0;
            m.filters[2].dy = 3.0;
        }
        m.nchips = 2;
        m.ni = m.nj = 400;
        m.zero_chips = {2};
        m.dead_columns = {{1, 333}};
        for (int k = 0; k < 16; ++k) {
            double ra = 0, dec = 0;
            m.wcs(1, 1).sky(50.0 + 90.0 * (k % 4), 60.0 + 90.0 * (k / 4), ra, dec);
            m.stars.push_back({ra, dec, 150000.0 + 20000.0 * (k % 5)});
        }
        for (auto [x, y] : {std::pair{150.0, 110.0}, std::pair{250.0, 290.0}}) {
            double ra = 0, dec = 0;
            m.wcs(1, 1).sky(x, y, ra, dec);
            m.saturated.push_back({ra, dec, 5.0e6, 30});
        }
        return m;
    }
    void set_run(const std::string& line) {
        filinfo.pfiltstr = line;
        words = splitpipeline(line);
        filinfo.nfilt = words.nwords;
    }

    // The stage's output lines; a prompt would show as a line holding
    // "Enter" (the standard input is empty).
    template <class F>
    std::vector<std::string> run(F stage) {
        ConsoleCapture cap("");
        stage();
        std::vector<std::string> l = cap.lines();
        for (const std::string& x : l) EXPECT_EQ(x.find("Enter"), std::string::npos) << x;
        return l;
    }
    bool has(const std::vector<std::string>& lines, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& x) { return x.find(text) != std::string::npos; });
    }
    // Whether list 1 holds an object within 2 pixels of (x, y).
    static bool listed(double x, double y) {
        for (int k = 1; k <= objcat.nob(1); ++k)
            if (std::abs(objcat.ijoi(k, 1) - x) <= 2.0 && std::abs(objcat.ijoj(k, 1) - y) <= 2.0) return true;
        return false;
    }
    // The 16 grid stars of the first filter's chip 1 found in list 1 at
    // their places shifted by (dx, dy).
    static int grid_found(double dx, double dy) {
        int n = 0;
        for (int k = 0; k < 16; ++k) n += listed(50.0 + 90.0 * (k % 4) + dx, 60.0 + 90.0 * (k / 4) + dy);
        return n;
    }
    // Stored shift of filter f on chip 1 as the shift step leaves it.
    static void stored(int f, float dx, float dy, float th, int st) {
        matchinfo.pmxshift(f, 1) = dx;
        matchinfo.pmyshift(f, 1) = dy;
        matchinfo.pmdeltath(f, 1) = th;
        matchinfo.imatch(f, 1) = st;
    }
    // Distinct values of the settings the stages once changed for a while
    // (the finder's threshold and rings, the spike rule, the astrometry
    // switch, the saturation level), and the whole record as the user
    // leaves it before a stage.
    void mark_parms() {
        xovarm.thresky = 5.0f;
        xovarm.iir = 11;
        xovarm.ior = 15;
        xovarm.dsc(1) = 1.5f;
        xovarm.dsc(2) = 2.5f;
        xovarm.dsc(3) = 3.5f;
        xovarm.iastrom = 0;
        xovarm.adusat = 50000.0f;
        user_ = xovarm;
        pipeparm.irplim = 7;
        pipeparm.irprep = 8;
        pipeparm.iinitpipe = 9;
        pipeparm.jinitpipe = -9;
        pipeparm.imaskpipe = 5;
    }
    // Every setting of "set" as the user left it: the stage passed its own
    // values to the engines it called.
    void parms_kept() const {
        static_assert(sizeof(xovarm_t) % sizeof(std::int32_t) == 0);
        constexpr std::size_t n = sizeof(xovarm_t) / sizeof(std::int32_t);
        std::array<std::int32_t, n> was{}, now{};
        std::memcpy(was.data(), &user_, sizeof(xovarm_t));
        std::memcpy(now.data(), &xovarm, sizeof(xovarm_t));
        for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(now[k], was[k]) << "xovarm word " << k;
        EXPECT_EQ(xovarm.adusat, 50000.0f);
        // And the "pset" values the stages work with for a chip.
        EXPECT_EQ(pipeparm.irplim, 7);
        EXPECT_EQ(pipeparm.irprep, 8);
        EXPECT_EQ(pipeparm.iinitpipe, 9);
        EXPECT_EQ(pipeparm.jinitpipe, -9);
        EXPECT_EQ(pipeparm.imaskpipe, 5);
    }

    PipeLine words;
    const PipeLine none = splitpipeline("");

private:
    std::unique_ptr<xovtest::SavedPipeRecords> saved_;
    xovarm_t user_{};
};


using xovtest::in_order;

TEST_F(PipeStages, SingleFilterFinding) {
    Pointing pt(mosaic());
    const xovtest::InTempDir& here = pt.here;
    xovtest::Picture& pc = pt.pc;
    set_run("D3_g D3_r");
    mark_parms();
    const auto lines = run([&] { pipeobjf(1, 0, "D3_g D3_r", "", -1, words, none, pc.p(), "1"); });
    EXPECT_TRUE(in_order(lines, {" ^^^^ bad pixel mask created from primary image ",
                                 " ^^ making qk bright star mask for saturated stars finding --",
                                 "  ++ remaking mask for final object finding ",
                                 " ^^^ adding bleeding column map to bp mask ", "  ^^^^ box smooth image ",
                                 "  ^^^^ final object finding ", " .. Out put name and comments: D3^1",
                                 "        D3 chip 1", "  ^^^^ copying original image and cr reject"}));
    EXPECT_FALSE(has(lines, "very bright stars"));
    parms_kept();
    EXPECT_EQ(piperun.imaskpipe, 3);
    EXPECT_EQ(std::string(trimr(pipeparm.poutname)), "D3^1");
    // The final search's level (SATURATE - 500) goes in its setup; the
    // pipeline holds the chip's level as read, the user's setting is theirs.
    EXPECT_EQ(piperun.chipsat, 57000.0f);
    // The finder's file moved aside by the list writer, and the saturated stars.
    EXPECT_TRUE(here.dir().exists("D3^1.pos"));
    EXPECT_TRUE(here.dir().exists("D3^1.pos.B"));
    EXPECT_TRUE(here.dir().exists("D3^1gsat.pos"));
    ASSERT_EQ(satstars.nsatstars, 2);
    EXPECT_NEAR(satstars.ixsats(1), 150, 2);
    EXPECT_NEAR(satstars.jysats(1), 110, 2);
    EXPECT_NEAR(satstars.ixsats(2), 250, 2);
    EXPECT_NEAR(satstars.jysats(2), 290, 2);
    EXPECT_EQ(grid_found(0, 0), 16);
    EXPECT_TRUE(listed(150, 110));
    EXPECT_TRUE(listed(250, 290));
    // Frame 1: the chip as read after the repairs (dead column kept, the
    // flat tops perturbed), the copy in frame 4; frame 3 the mask.
    const xov::Pics p = pc.p();
    for (int j = 1; j <= 400; ++j)
        for (int i = 1; i <= 400; ++i) ASSERT_EQ(p.ix(i, j, 1), p.ix(i, j, 4)) << i << " " << j;
    const std::vector<int> raw = xovtest::chip_pixels(mosaic(), 1, 1);
    EXPECT_EQ(p.ix(333, 200, 1), 0);
    EXPECT_EQ(p.ix(10, 10, 1), raw[9 * 400 + 9]);
    int moved = 0;
    for (int j = 100; j <= 120; ++j)
        for (int i = 140; i <= 160; ++i) moved += p.ix(i, j, 1) != raw[static_cast<std::size_t>((j - 1) * 400 + i - 1)];
    EXPECT_GT(moved, 0);
    EXPECT_EQ(p.ix(333, 200, 3), 1);
    EXPECT_EQ(p.ix(10, 10, 3), 0);
    EXPECT_EQ(p.ix(150, 110 + 25, 3), 1);  // the bleeding column
}

// The early ends: the parameters are as before and nothing is written.
TEST_F(PipeStages, EarlyEnds) {
    Pointing pt(mosaic());
    const xovtest::InTempDir& here = pt.here;
    xovtest::Picture& pc = pt.pc;
    set_run("D3_g D3_r");
    stored(2, 6.0f, -4.0f, 0.0f, 1);
    struct Case {
        const char* chip;
        bool phot;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"x", false, " *** ILLEGAL chip number string x ABORTED"},
        {"2", false, "   Assume this is not a proper image, process aborted."},
        {"3", false, " +++ image D3_g^3"},
        {"x", true, " ***chip number text read error x  *** skipping to next chip"},
        {"2", true, "   Assume this is not a proper image, process aborted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + (c.phot ? " photometry" : " finding"));
        mark_parms();
        const auto lines = run([&] {
            if (c.phot)
                pipephot("D3_g D3_r", "", -1, words, none, 1, pc.p(), c.chip);
            else
                pipeobjf(1, 0, "D3_g D3_r", "", -1, words, none, pc.p(), c.chip);
        });
        parms_kept();
        if (std::string(c.chip) != "3") {
            EXPECT_TRUE(in_order(lines, {c.line}));
        }
        EXPECT_FALSE(has(lines, "^^^^ final object finding"));
        EXPECT_FALSE(has(lines, "running xovhot"));
    }
    // The chip that is not in the file ends the stage after the reader's
    // message: nothing of chip 3 is written.
    for (const char* f : {"D3^3.pos", "D3^3gsat.pos", "D3^2.pos", "D3^2g.phm"}) EXPECT_FALSE(here.dir().exists(f)) << f;
}

TEST_F(PipeStages, BrightStarsAndCatalogue) {
    Pointing pt(mosaic());
    const xovtest::InTempDir& here = pt.here;
    xovtest::Picture& pc = pt.pc;
    set_run("D3_g");
    mark_parms();
    // The chip's statistics with one star: magnitude 10.5, then 8.5.
    for (float mag : {10.5f, 8.5f}) {
        SCOPED_TRACE(mag);
        imagestats.imstatspar(1) = 1;
        imagestats.ch_sky(1) = 800.0f;
        imagestats.ch_rms(1) = 22.0f;
        imagestats.nbstar_ch(1) = 1;
        imagestats.ch_bsx(1, 1) = 100.0f;
        imagestats.ch_bsy(1, 1) = 320.0f;
        imagestats.ch_bsmag(1, 1) = mag;
        const auto lines = run([&] { pipeobjf(1, 0, "D3_g", "", -1, words, none, pc.p(), "1"); });
        EXPECT_EQ(has(lines, "  +++ very bright stars found --making mask"), mag <= 9.0f);
        EXPECT_TRUE(has(lines, " Precomputed sky,sig used: "));
        EXPECT_EQ(bstarxy.nbstar, 1);
        EXPECT_EQ(bstarxy.bsmag(1), mag);
        parms_kept();
    }
    // Without statistics the catalogue is asked.
    xovtest::clear_proxies();
    xovtest::CatStandIn cat(here.dir(), "cat", {"", "", false});
    ASSERT_TRUE(cat.running());
    setenv("XOV_CATHOST", cat.url().c_str(), 1);
    setenv("XOV_CATMIRROR", "http://127.0.0.1:1", 1);
    setenv("no_proxy", "127.0.0.1", 1);
    imagestats = imagestats_t{};
    pipeparm.igetstar = 1;
    run([&] { pipeobjf(1, 0, "D3_g", "", -1, words, none, pc.p(), "1"); });
    unsetenv("XOV_CATHOST");
    unsetenv("XOV_CATMIRROR");
    EXPECT_NE(cat.log().find("I/259/TYC2"), std::string::npos) << cat.log();
    EXPECT_EQ(bstarxy.nbstar, 0);
    EXPECT_TRUE(here.dir().exists("D3^1.pos"));
}

// Two finding filters with mask files: the first mask word blank, the
// second a file with a block of bad pixels, placed by the stored shift.
TEST_F(PipeStages, TwoFiltersWithMaskFiles) {
    Pointing pt(mosaic());
    const xovtest::InTempDir& here = pt.here;
    xovtest::Picture& pc = pt.pc;
    ASSERT_EQ(xovtest::write_block_mask(here.dir().file("mkr.fits")), 0);
    set_run("D3_g D3_r");
    const std::string maskline = "\" \" mkr";
    const PipeLine masks = splitpipeline(maskline);
    stored(2, 6.0f, -4.0f, 0.0f, 1);
    const xov::Pics p = pc.p();
    pc.fill(0, 3);
    pic.nii(3) = pic.njj(3) = 400;
    p.ix(20, 380, 3) = 1;
    p.ix(380, 20, 3) = 1;
    mark_parms();
    const auto lines = run([&] { pipeobjf(1, 2, "D3_g D3_r", maskline, 2, words, masks, pc.p(), "1"); });
    parms_kept();
    EXPECT_FALSE(has(lines, "read in mask for primary image"));
    EXPECT_FALSE(has(lines, "bad pixel mask created"));
    EXPECT_FALSE(has(lines, "adding bleeding column map"));
    EXPECT_FALSE(has(lines, "computing shifts between filters"));
    // The mask file's block of 6 x 6 pixels, moved by (-6, 4) onto frame
    // 1, and the bleeding trails of filter 2's two saturated stars, beside
    // filter 1's at the shift: the finding image takes filter 1 alone there.
    EXPECT_TRUE(in_order(lines, {"  ^^^^ wtav, weighted (unfixed) average ", "  Shift (fr 2- fr 1) from smat/p result [dx,dy]:     6   -4",
                                 " ^^^ read in mask for frame 2: mkr", "  ^^^^ final object finding "}));
    const auto bad = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(" pixels bad in filter 2:") != std::string::npos; });
    ASSERT_NE(bad, lines.end());
    EXPECT_GT(bad - std::find(lines.begin(), lines.end(), " ^^^ read in mask for frame 2: mkr"), 0);
    EXPECT_GT(std::find(lines.begin(), lines.end(), "  ^^^^ final object finding ") - bad, 0);
    EXPECT_EQ(bad->substr(bad->find(" pixels bad")), " pixels bad in filter 2: the finding image takes filter 1 alone there");
    // The block and two trails of some 40 rows with their growth layers.
    EXPECT_GT(std::stoi(bad->substr(5)), 36 + 2 * 40);
    // Frame 3 as it was: the first filter's own mask, which the second
    // filter's mask file does not enter.
    EXPECT_EQ(p.ix(20, 380, 3), 1);
    EXPECT_EQ(p.ix(380, 20, 3), 1);
    EXPECT_EQ(p.ix(333, 200, 3), 0);  // the dead column is not masked: no mask from the image
    for (int j = 52; j <= 61; ++j)
        for (int i = 292; i <= 301; ++i) EXPECT_EQ(p.ix(i, j, 3), 0) << i << " " << j;
    // No match was run: no match log.
    for (const auto& e : std::filesystem::directory_iterator(here.dir().path()))
        EXPECT_NE(e.path().extension(), ".mat") << e.path();
    EXPECT_EQ(grid_found(0, 0), 16);
}

// Photometry of the pointing in two filters after the finding.
TEST_F(PipeStages, PhotometryOfTwoFilters) {
    Pointing pt(mosaic());
    const xovtest::InTempDir& here = pt.here;
    xovtest::Picture& pc = pt.pc;
    set_run("D3_g D3_r");
    stored(2, 6.0f, -4.0f, 0.0f, 1);
    mark_parms();
    run([&] { pipeobjf(1, 0, "D3_g D3_r", "", -1, words, none, pc.p(), "1"); });
    const auto lines = run([&] { pipephot("D3_g D3_r", "", -1, words, none, 1, pc.p(), "1"); });
    parms_kept();
    EXPECT_TRUE(in_order(lines, {"  @@@@ Photometry for chip  1  filter  1", "  ^^^^ reading image: D3_g^1",
                                 " ^^^ reading saturated pos file D3^1gsat", "  ^^^^ making bleeding mask, added to bp mask",
                                 " ^^^ reading actual pos file D3^1", "  ^^^  creating cosmic ray map and fix ",
                                 "  ^^^^ aref: finding psfs", "   ^^^^ running xovhot D3^1g",
                                 "  @@@@ Photometry for chip  1  filter  2", " ^^^ reading pos file for bleeding colm and photD3^1",
                                 "  -- shifting data: imatch  1   rotation  0.0", "   ^^^^ running xovhot D3^1r"}));
    for (const char* f : {"D3^1g.ref", "D3^1g.phm", "D3^1r.ref", "D3^1r.phm", "D3^1g.asm"}) EXPECT_TRUE(here.dir().exists(f)) << f;
    // Only the reference filter's photometry writes its astrometry file.
    EXPECT_FALSE(here.dir().exists("D3^1r.asm"));
    EXPECT_EQ(std::string(trimr(filinfo.phmname(1))), "D3^1g");
    EXPECT_EQ(std::string(trimr(filinfo.phmname(2))), "D3^1r");
    EXPECT_EQ(filinfo.ffiltn(1), 'g');
    EXPECT_EQ(filinfo.ffiltn(2), 'r');
    EXPECT_FLOAT_EQ(fwcspar.fcrpix1(1), 200.0f);
    EXPECT_FLOAT_EQ(fwcspar.fcrpix1(2), 206.0f);
    EXPECT_FLOAT_EQ(fwcspar.fcrpix2(2), 196.0f);
    EXPECT_EQ(std::string(trimr(pipeparm.arefname)), "D3^1r");
    EXPECT_EQ(piperun.imaskpipe, 2);
    EXPECT_EQ(imagestats.ich_id, 0);
    // List 1 holds r's objects on r's grid.
    EXPECT_EQ(grid_found(6, -4), 16);
}

// Photometry with mask files: the masks carry no world coordinates, and
// reading them must not hide those of the chip being measured.  The
// reference filter writes its astrometry file, the other filter none; a
// match as needed starts from the chips' world coordinates.
TEST_F(PipeStages, PhotometryWithMaskFiles) {
    Pointing pt(mosaic());
    const xovtest::InTempDir& here = pt.here;
    xovtest::Picture& pc = pt.pc;
    for (const char* f : {"mk_g.fits", "mk_r.fits"}) ASSERT_EQ(xovtest::write_block_mask(here.dir().file(f)), 0);
    set_run("D3_g D3_r");
    const std::string maskline = "mk_g mk_r";
    const PipeLine masks = splitpipeline(maskline);
    stored(2, 6.0f, -4.0f, 0.0f, 1);
    mark_parms();
    run([&] { pipeobjf(1, 0, "D3_g D3_r", "", -1, words, none, pc.p(), "1"); });
    for (int ichipsh : {1, 3}) {
        SCOPED_TRACE(ichipsh);
        matchinfo.ichipsh = ichipsh;
        for (const char* f : {"D3^1g.asm", "D3^1r.asm"}) std::filesystem::remove(here.dir().file(f));
        const auto lines = run([&] { pipephot("D3_g D3_r", maskline, 2, words, masks, 1, pc.p(), "1"); });
        parms_kept();
        EXPECT_TRUE(in_order(lines, {"  ^^^^ reading mask: mk_g", "   ^^^^ running xovhot D3^1g", "  ^^^^ reading mask: mk_r",
                                     "   ^^^^ running xovhot D3^1r"}));
        for (const char* f : {"D3^1g.phm", "D3^1r.phm", "D3^1g.asm"}) EXPECT_TRUE(here.dir().exists(f)) << f;
        EXPECT_FALSE(here.dir().exists("D3^1r.asm"));
        EXPECT_EQ(has(lines, "  ^^^ estimated shifts from wcs: "), ichipsh == 3);
    }
}

// How a filter's list is brought onto its chip: the stored shift, the
// shift with the rotation, the fitted transform; and shifts found as
// needed, and through the world coordinates.
TEST_F(PipeStages, ListOntoFilter) {
    xovtest::Mosaic m = mosaic(true);
    m.wrong_wcs = {{3, 1, 60.0, 0.0}};
    Pointing pt(m);
    const xovtest::InTempDir& here = pt.here;
    xovtest::Picture& pc = pt.pc;
    set_run("D3_g D3_r D3_i");
    mark_parms();
    stored(2, 6.0f, -4.0f, 0.0f, 1);
    run([&] { pipeobjf(1, 0, "D3_g D3_r D3_i", "", -1, words, none, pc.p(), "1"); });
    set_run("D3_g D3_r");
    struct Case {
        const char* what;
        int ichipsh;
        float deg;
        int st;
        std::vector<std::string> want;
        bool rotation_line;
    };
    const std::vector<Case> cases = {
        {"0.005 degrees", 1, 0.005f, 1, {" .. posf shifting from smat/p dx(   6.000)/dy( -4.000) :    6  -4"}, false},
        {"0.02 degrees", 1, 0.02f, 0, {}, true},
        {"failed match", 1, 0.0f, -1, {" -- Using fitted shift+rotate transform", "  -- applying transform to posf of frame 1 "}, false},
        {"as needed", 3, 0.0f, 0, {" ^^^ qfnd for primary filter", " ^^^ arf for position reference ", "  ^^^ pos matching for filter 2"},
         false},
        {"world coordinates", 2, 0.0f, 0, {"  -- pos file mapped through WCS of filter 1 N_obj: 18"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        matchinfo.ichipsh = c.ichipsh;
        stored(2, 6.0f, -4.0f, c.deg / 57.296f, c.st);
        const auto lines = run([&] { pipephot("D3_g D3_r", "", -1, words, none, 1, pc.p(), "1"); });
        EXPECT_TRUE(in_order(lines, c.want));
        EXPECT_EQ(has(lines, "shifting include small angle rotation"), c.rotation_line);
        EXPECT_TRUE(has(lines, "   ^^^^ running xovhot D3^1r"));
        EXPECT_GE(grid_found(6, -4), 15);
        // The match as needed is stored.
        if (c.ichipsh == 3) {
            EXPECT_EQ(matchinfo.imatch(2, 1), 1);
            EXPECT_NEAR(matchinfo.pmxshift(2, 1), 6.0f, 0.5f);
            EXPECT_NEAR(matchinfo.pmyshift(2, 1), -4.0f, 0.5f);
        }
        parms_kept();
    }
    // Shifts as needed: the third filter's header world coordinates are 60
    // pixels off, its match fails and it is skipped.
    matchinfo.ichipsh = 3;
    set_run("D3_g D3_r D3_i");
    std::filesystem::remove(here.dir().file("D3^1i.phm"));
    const auto lines = run([&] { pipephot("D3_g D3_r D3_i", "", -1, words, none, 1, pc.p(), "1"); });
    EXPECT_TRUE(in_order(lines, {"   ^^^^ running xovhot D3^1r", "  ^^^ pos matching for filter 3",
                                 "   ***** WCS matching problem for Chip  1 filter  3 skipped, to be re done"}));
    EXPECT_FALSE(has(lines, "running xovhot D3^1i"));
    EXPECT_FALSE(here.dir().exists("D3^1i.phm"));
    EXPECT_EQ(matchinfo.imatch(3, 1), -1);
    parms_kept();
}

// A dead chip of the middle filter: left out of the finding, which goes on
// with the first filter alone, and not measured; the filters after it are.
TEST_F(PipeStages, DeadChipOfAMiddleFilter) {
    xovtest::Mosaic m = mosaic(true);
    m.zero_filter_chips = {{2, 1}};
    Pointing pt(m);
    const xovtest::InTempDir& here = pt.here;
    xovtest::Picture& pc = pt.pc;
    set_run("D3_g D3_r D3_i");
    stored(2, 6.0f, -4.0f, 0.0f, 1);
    stored(3, -5.0f, 3.0f, 0.0f, 1);
    mark_parms();
    bool found = false;
    auto lines = run([&] { found = pipeobjf(1, 2, "D3_g D3_r D3_i", "", -1, words, none, pc.p(), "1"); });
    parms_kept();
    EXPECT_TRUE(found);
    EXPECT_TRUE(in_order(lines, {"  *** summing filter images  1 2  for object finding",
                                 "   Assume this is not a proper image, process aborted.",
                                 "  +++ chip D3_r^1 of filter 2 left out of the finding",
                                 "  ++ remaking mask for final object finding ", "  ^^^^ final object finding "}));
    EXPECT_FALSE(has(lines, "wtav"));
    EXPECT_EQ(grid_found(0, 0), 16);
    bool all = true;
    lines = run([&] { all = pipephot("D3_g D3_r D3_i", "", -1, words, none, 1, pc.p(), "1"); });
    parms_kept();
    EXPECT_TRUE(all);  // a filter left out does not end the stage
    EXPECT_TRUE(in_order(lines, {"   ^^^^ running xovhot D3^1g", "  +++ chip D3_r^1 of filter 2 not measured",
                                 "  @@@@ Photometry for chip  1  filter  3", "   ^^^^ running xovhot D3^1i"}));
    for (const char* f : {"D3^1g.phm", "D3^1i.phm"}) EXPECT_TRUE(here.dir().exists(f)) << f;
    EXPECT_FALSE(here.dir().exists("D3^1r.phm"));
    EXPECT_EQ(grid_found(-5, 3), 16);
}

TEST(PipeStagesList, RotationFormula) {
    xovtest::SavedRecords saved;
    struct Case {
        int i, j;
        float dx, dy, th;
        int wi, wj;
    };
    // I + [dx - th J], J + [dy + th I], halves away from zero.
    const std::vector<Case> cases = {
        {100, 200, 3.4f, -2.6f, 0.01f, 101, 198},
        {100, 200, 4.5f, -2.5f, 0.01f, 103, 198},  // 2.5 -> 3, -1.5 -> -2
        {300, 100, -1.0f, 0.5f, -0.005f, 299, 99},  // -0.5 -> -1, -1.0
        {50, 400, 0.0f, 0.0f, 0.0f, 50, 400},
    };
    for (const Case& c : cases) {
        objcat.nob(1) = 1;
        objcat.ijoi(1, 1) = c.i;
        objcat.ijoj(1, 1) = c.j;
        rotshiftlist(1, c.dx, c.dy, c.th);
        EXPECT_EQ(objcat.ijoi(1, 1), c.wi) << c.i << " " << c.j;
        EXPECT_EQ(objcat.ijoj(1, 1), c.wj) << c.i << " " << c.j;
    }
}

// "pipa": earlier filters are only read for their header values; iastrom
// is -1 for the photometry of every filter but the reference and comes
// back after the stage, also when a later filter's chip is all zero.
TEST_F(PipeStages, AddedFiltersAndAstrometry) {
    xovtest::Mosaic m = mosaic(true);
    m.filters.push_back(m.filters[2]);
    m.filters[3].name = "z";
    m.zero_filter_chips = {{4, 1}};
    Pointing pt(m);
    const xovtest::InTempDir& here = pt.here;
    xovtest::Picture& pc = pt.pc;
    set_run("D3_g D3_r D3_i D3_z");
    mark_parms();
    stored(2, 6.0f, -4.0f, 0.0f, 1);
    stored(3, -5.0f, 3.0f, 0.0f, 1);
    run([&] { pipeobjf(1, 0, "D3_g D3_r D3_i D3_z", "", -1, words, none, pc.p(), "1"); });
    set_run("D3_g D3_r D3_i");
    // g's photometry file is there from an earlier run, r's is not.
    here.dir().write("D3^1g.phm", "earlier\n");
    PhmSlots files;
    auto lines = run([&] { pipephot("D3_g D3_r D3_i", "", -1, words, none, 3, pc.p(), "1", &files); });
    std::filesystem::remove(here.dir().file("D3^1g.phm"));
    EXPECT_TRUE(files.have[1]);
    EXPECT_FALSE(files.have[2]);
    EXPECT_TRUE(files.have[3]);
    parms_kept();
    EXPECT_TRUE(in_order(lines, {"  +++reading header for chip  1  filter  1", "   ^^^^ phm name for hdr file D3^1g",
                                 "  +++reading header for chip  1  filter  2", "   ^^^^ phm name for hdr file D3^1r",
                                 "  @@@@ Photometry for chip  1  filter  3", "   ^^^^ running xovhot D3^1i"}));
    for (const char* f : {"D3^1g.phm", "D3^1r.phm", "D3^1g.ref", "D3^1i.asm"}) EXPECT_FALSE(here.dir().exists(f)) << f;
    EXPECT_TRUE(here.dir().exists("D3^1i.phm"));
    EXPECT_EQ(std::string(trimr(filinfo.phmname(1))), "D3^1g");
    EXPECT_EQ(std::string(trimr(filinfo.phmname(2))), "D3^1r");
    EXPECT_EQ(std::string(trimr(filinfo.phmname(3))), "D3^1i");
    EXPECT_EQ(filinfo.ffiltn(3), 'i');
    EXPECT_EQ(grid_found(-5, 3), 16);

    // All four measured; z's chip is all zero and is left out.
    set_run("D3_g D3_r D3_i D3_z");
    bool all = true;
    lines = run([&] { all = pipephot("D3_g D3_r D3_i D3_z", "", -1, words, none, 1, pc.p(), "1"); });
    parms_kept();
    EXPECT_TRUE(all);  // a filter left out does not end the stage
    EXPECT_TRUE(in_order(lines, {"   ^^^^ running xovhot D3^1i", "  @@@@ Photometry for chip  1  filter  4",
                                 "   Assume this is not a proper image, process aborted.",
                                 "  +++ chip D3_z^1 of filter 4 not measured"}));
    EXPECT_TRUE(here.dir().exists("D3^1g.asm"));
    EXPECT_FALSE(here.dir().exists("D3^1r.asm"));
    EXPECT_FALSE(here.dir().exists("D3^1i.asm"));
    EXPECT_FALSE(here.dir().exists("D3^1z.phm"));
}

// The unit of a mask file that holds a chip's mask: extension n for chip
// n of a multi-extension file, plain or tile-compressed; the one picture of
// a single-picture file (packed or not) for every chip; a name typed with
// its extension as it stands.
TEST(ChipMaskName, ExtensionOfTheChipOrTheOnePicture) {
    xovtest::InTempDir here;
    xovtest::FitsUnit empty;
    empty.cards = {"NEXTEND = 2"};
    xovtest::FitsUnit pic;
    pic.w = pic.h = 4;
    pic.bitpix = SHORT_IMG;
    pic.pixel = [](int, int) { return 0; };
    ASSERT_EQ(xovtest::write_fits(here.dir().file("mef.fits"), {empty, pic, pic}), 0);
    ASSERT_EQ(xovtest::write_fits(here.dir().file("mefz.fits"), {empty, pic, pic}), 0);
    ASSERT_EQ(xovtest::write_fits(here.dir().file("one.fits"), {pic}), 0);
    ASSERT_EQ(xovtest::write_fits(here.dir().file("onez.fits"), {pic}), 0);
    for (const char* f : {"mefz.fits", "onez.fits"})
        ASSERT_EQ(std::system(("fpack -D '" + here.dir().file(f) + "'").c_str()), 0);
    struct Case {
        const char* mask;
        const char* chip;
        const char* read;
    };
    const std::vector<Case> cases = {
        {"mef", "2", "mef^2"},       {"mefz", "2", "mefz^2"},     {"mefz.fits.fz", "1", "mefz.fits.fz^1"},
        {"one", "2", "one"},         {"onez", "2", "onez^1"},     {"mef^1", "2", "mef^1"},
        {"none", "2", "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(chipmaskname(c.mask, c.chip), c.read) << c.mask << " chip " << c.chip;
}

}  // namespace
