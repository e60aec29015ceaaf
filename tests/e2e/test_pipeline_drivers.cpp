// The survey pipeline's drivers through the real program: "pipe", "pipf",
// "piph" and "pipa" on small generated pointings, with the catalogue
// stand-in serving the bright stars.
#include <gtest/gtest.h>
#include <fitsio.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/catstandin.h"
#include "support/mosaicfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_out;
using xovtest::in_order;
using xovtest::TempDir;
using xovtest::XovRun;

// A pointing of `nchips` 400 x 400 chips in g, r (shifted by 6, -4) and,
// with three filters, i (shifted by -5, 3): a grid of 4 x 4 isolated stars
// and one saturated star on every chip.
xovtest::Mosaic pointing(int nchips, int nfilters) {
    xovtest::Mosaic m;
    m.pointing = "D3";
    m.nchips = nchips;
    m.ni = m.nj = 400;
    m.filters = {xovtest::MosaicFilter{}};
    const std::vector<std::tuple<std::string, double, double>> more = {{"r", 6.0, -4.0}, {"i", -5.0, 3.0}};
    for (int f = 1; f < nfilters; ++f) {
        xovtest::MosaicFilter mf;
        mf.name = std::get<0>(more[static_cast<std::size_t>(f - 1)]);
        mf.dx = std::get<1>(more[static_cast<std::size_t>(f - 1)]);
        mf.dy = std::get<2>(more[static_cast<std::size_t>(f - 1)]);
        m.filters.push_back(mf);
    }
    xovtest::add_star_grid(m, 4, 4, 55.0, 55.0);
    for (int c = 1; c <= nchips; ++c) {
        double ra = 0, dec = 0;
        m.wcs(1, c).sky(250.0, 240.0, ra, dec);
        m.saturated.push_back({ra, dec, 4.0e6, 12});
    }
    return m;
}

// Runs the program with the catalogue stand-in (no stars) as its service.
class PipeRun {
public:
    explicit PipeRun(const TempDir& dir) : dir_(dir), cat_(dir, "cat", {"", "", false}) {
        xovtest::clear_proxies();
        EXPECT_TRUE(cat_.running());
    }
    XovRun run(const std::string& script) const {
        return xovtest::run_xov(dir_, script,
                                {"XOV_CATHOST=" + cat_.url(), "XOV_CATMIRROR=" + cat_.url(), "no_proxy=127.0.0.1"});
    }

private:
    const TempDir& dir_;
    xovtest::CatStandIn cat_;
};

bool has(const XovRun& r, const std::string& text) { return r.output.find(text) != std::string::npos; }
int count(const XovRun& r, const std::string& text) {
    int n = 0;
    for (std::size_t at = r.output.find(text); at != std::string::npos; at = r.output.find(text, at + 1)) ++n;
    return n;
}

// Waits (at most 20 s) for a file that a background program writes.
bool appears(const TempDir& dir, const std::string& name) {
    for (int k = 0; k < 400; ++k) {
        if (dir.exists(name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The files of one chip of a two-filter run, mask file and control file
// apart.
std::vector<std::string> chip_files(int c, bool finding, bool phot) {
    const std::string s = "D3^" + std::to_string(c);
    std::vector<std::string> v;
    if (finding) v.insert(v.end(), {s + ".pos", s + "gsat.pos"});
    if (phot) v.insert(v.end(), {s + "g.ref", s + "g.phm", s + "g.pc2", s + "r.ref", s + "r.phm", s + "r.pc2"});
    return v;
}

void remove_products(const TempDir& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        if (n.rfind("D3^", 0) == 0 || n.rfind("D3_", 0) == 0 && n.find(".hdr") != std::string::npos ||
            n.find("mk.fits") != std::string::npos || n.rfind("D3.", 0) == 0)
            std::filesystem::remove(e.path());
    }
}

const char* const kSwitchOff = " itqspipe: 0 - photometry pipeline switch (turned on when called";

TEST(PipelineDrivers, PipeThenPipfAndPiph) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing(3, 2)), 0);
    PipeRun pr(dir);
    XovRun r = pr.run("pipe 0\nD3_g D3_r\nauto\n1 2\npset list\nstop\n");
    EXPECT_GE(xovtest::find_end(r.lines, "]:    ++ object finding using filters  1 2"), 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  +++ doing chips  1  to  3", "    >>>>> Processing chip  1  <<<<<<<", "  ++object finding for chip  1 ; filters:  1 2",
                                   " == calling mask file writing routine ==", "  photometry for chip  1",
                                   "    >>>>> Processing chip  2  <<<<<<<", "    >>>>> Processing chip  3  <<<<<<<",
                                   kSwitchOff}))
        << r.output;
    EXPECT_FALSE(has(r, "Images to be processed"));
    EXPECT_TRUE(has(r, " ..pos matching; total # of filters:"));
    for (int c = 1; c <= 3; ++c) {
        for (const std::string& f : chip_files(c, true, true)) EXPECT_TRUE(dir.exists(f)) << f;
        EXPECT_TRUE(dir.exists("D3_" + std::to_string(c) + ".hdr")) << c;
        EXPECT_TRUE(appears(dir, "D3g_" + std::to_string(c) + "mk.fits.gz")) << c;
    }
    for (const char* f : {"D3.sta", "D3.shf"}) EXPECT_TRUE(dir.exists(f)) << f;
    // The control file names both filters' photometry files.
    const std::string hdr = dir.read("D3_2.hdr");
    EXPECT_NE(hdr.find("D3^2g"), std::string::npos) << hdr;
    EXPECT_NE(hdr.find("D3^2r"), std::string::npos) << hdr;

    // Finding and masks, then photometry (with the shifts) leave the same files.
    remove_products(dir);
    r = pr.run("pipf 0\nD3_g D3_r\nauto\n1 2\npset list\nstop\n");
    EXPECT_EQ(count(r, " photometry for chip "), 0) << r.output;
    for (int c = 1; c <= 3; ++c) {
        for (const std::string& f : chip_files(c, true, false)) EXPECT_TRUE(dir.exists(f)) << f;
        EXPECT_FALSE(dir.exists("D3^" + std::to_string(c) + "g.phm")) << c;
        EXPECT_TRUE(appears(dir, "D3g_" + std::to_string(c) + "mk.fits.gz")) << c;
    }
    EXPECT_GE(find_out(r.lines, kSwitchOff), 0) << r.output;
    r = pr.run("piph 0\nD3_g D3_r\nauto\npset list\nstop\n");
    EXPECT_FALSE(has(r, "Enter 2 image (filter) numbers")) << r.output;
    EXPECT_FALSE(has(r, "object finding for chip")) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  ..pos matching; total # of filters:  2", "    >>>>> Processing chip  1  <<<<<<<",
                                   "  photometry for chip  1", kSwitchOff}))
        << r.output;
    for (int c = 1; c <= 3; ++c) {
        for (const std::string& f : chip_files(c, true, true)) EXPECT_TRUE(dir.exists(f)) << f;
        EXPECT_TRUE(dir.exists("D3_" + std::to_string(c) + ".hdr")) << c;
    }
}

}  // namespace
