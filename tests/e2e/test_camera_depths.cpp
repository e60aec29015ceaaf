// Cameras of every depth in the photometry: a 12-bit frame clipped at 4095
// by its converter, a 14-bit one clipped at 16383, and a 14-bit one with
// its bias (400) subtracted, whose clipped pixels stand at 15983 on a sky
// of 200.  Stars whose peaks would pass the converter's top are cut flat
// there; those brighter still fill their wells and bleed along their
// columns first.  With adusat set to the clipped level, "xovh", "auph",
// "aucp" (each with a bright unclipped reference star named at the
// question) and "psph" (which chooses its own) class every clipped star
// saturated (4) and measure the unclipped stars as their truth on the
// file's zero point; the 12-bit frame with SATURATE = 4095 in its header
// and adusat left alone gives the very same files.  Before, "psph" classed
// clipped stars 1 (the sky of the shifted copy replaced the one its peak
// was taken over, so that peak and sky no longer added up to the clipped
// pixel), and took its sinc path from adusat alone, so that the frame with
// its card came out otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "support/bleedframe.h"
#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/phmrows.h"
#include "support/testsupport.h"

namespace {

using xovtest::TempDir;
using xovtest::XovRun;

struct Camera {
    const char* name;
    int top;       // the converter's largest value
    double sky;    // the raw sky
    double well;   // where charge bleeds along the column
    int bias;      // subtracted from every pixel before the file is written
    int level() const { return top - bias; }  // the clipped pixels' value in the file
};

const Camera k12bit{"12-bit", 4095, 300.0, 6000.0, 0};
const Camera k14bit{"14-bit", 16383, 600.0, 22000.0, 0};
const Camera k14bias{"14-bit, bias subtracted", 16383, 600.0, 22000.0, 400};

constexpr int kGrid = 7, kStep = 56, kSide = 400;
constexpr double kSigma = 1.5;  // FWHM 3.5

// One star of the frame: its list pixel, its magnitude, its brightest
// pixel as drawn (before the converter) and whether the converter cut it.
struct Truth {
    int i, j;
    double mag;
    double top;
    bool clipped;
};

// 49 stars on a grid 56 pixels apart whose peaks run from 3 % of the room
// between the sky and the converter's top to 12 times that room, the faint
// and bright ones spread over the grid; written as name.fits (with the
// SATURATE card when `card`) and name.pos.
std::vector<Truth> write_camera_frame(const TempDir& dir, const std::string& name, const Camera& cam, bool card) {
    xovtest::FrameSpec s;
    s.ni = s.nj = kSide;
    s.sky = cam.sky;
    s.sigma = kSigma;
    s.full_well = cam.well;
    s.seed = 5;
    const double room = cam.top - cam.sky;
    for (int k = 0; k < kGrid * kGrid; ++k) {
        const double x = 32 + (k % kGrid) * kStep + 0.37 * std::sin(k), y = 32 + (k / kGrid) * kStep + 0.29 * std::cos(k);
        const double peak = 0.03 * room * std::pow(12.0 / 0.03, ((k * 19) % (kGrid * kGrid)) / 48.0);
        s.stars.push_back({x, y, peak * 2.0 * std::numbers::pi * kSigma * kSigma / (1.0 - s.halo)});
    }
    const xovtest::Image drawn = xovtest::draw_bleed_frame(s);
    std::vector<Truth> truth;
    for (const xovtest::FrameStar& st : s.stars) {
        const int i = static_cast<int>(std::lround(st.x)), j = static_cast<int>(std::lround(st.y));
        int top = 0;
        for (int b = j - 3; b <= j + 3; ++b)
            for (int a = i - 3; a <= i + 3; ++a) top = std::max(top, drawn.at(a, b));
        truth.push_back({i, j, -2.5 * std::log10(st.flux), static_cast<double>(top), top >= cam.top});
    }
    const auto pixel = [&](int i, int j) { return std::min(drawn.at(i, j), cam.top) - cam.bias; };
    std::vector<std::string> cards;
    if (card) cards.push_back("SATURATE = " + std::to_string(cam.level()));
    EXPECT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {{kSide, kSide, LONG_IMG, cards, pixel}}), 0);
    std::vector<xovtest::PosEntry> entries;
    for (const Truth& t : truth) entries.push_back({t.i, t.j, 0, pixel(t.i, t.j)});
    dir.write(name + ".pos", xovtest::pos_text("camera" + std::string(54, ' '), entries));
    return truth;
}

// The brightest star well below the converter's top: the reference star
// named at the question.
int reference_star(const std::vector<Truth>& truth, const Camera& cam) {
    int best = 0;
    for (std::size_t k = 0; k < truth.size(); ++k)
        if (truth[k].top < 0.8 * cam.top && (best == 0 || truth[k].mag < truth[static_cast<std::size_t>(best - 1)].mag)) best = static_cast<int>(k) + 1;
    return best;
}

const std::string kEnter(30, '\n');

// The four commands on the frame's list: the reference star named where a
// command asks for it (a given largest diameter and no re-centring).
std::string commands(int ref) {
    const std::string r = std::to_string(ref) + "\n";
    return "rdis 1 cam\nrpof 1 cam\nxovh 1 xo c 41\nn\n\n" + r + kEnter + "rpof 1 cam\nauph 1 au c 21\n" + r + kEnter +
           "rpof 1 cam\naucp 1 ac c 21\n" + r + kEnter + "rpof 1 cam\npsph 1 ps c 41\nn\n" + kEnter;
}

const char* const kFiles[] = {"xo.phm", "au.phm", "ac.phm", "ps.phm"};

// Every clipped star classed saturated; the unclipped stars (whose
// brightest pixel stays below 90 % of the top) within 0.03 mag and three
// times their noise of their truth, on the median offset of the file.
void judge(const std::string& what, const std::string& text, const std::vector<Truth>& truth, const Camera& cam) {
    const std::map<int, xovtest::PhmRow> rows = xovtest::phm_rows(text);
    ASSERT_EQ(rows.size(), truth.size()) << what << "\n" << text;
    std::vector<double> off;
    for (const auto& [n, r] : rows) {
        const Truth& t = truth[static_cast<std::size_t>(n - 1)];
        if (!t.clipped && t.top < 0.9 * cam.top && r.sn >= 20.0) off.push_back(r.mag - t.mag);
    }
    ASSERT_GE(off.size(), 12u) << what;
    std::nth_element(off.begin(), off.begin() + static_cast<std::ptrdiff_t>(off.size() / 2), off.end());
    const double zp = off[off.size() / 2];
    int clipped = 0;
    for (const auto& [n, r] : rows) {
        const Truth& t = truth[static_cast<std::size_t>(n - 1)];
        if (t.clipped) {
            ++clipped;
            EXPECT_EQ(r.cls, 4) << what << ": clipped star " << n << " (peak " << r.peak << ", sky " << r.sky << ")";
        } else if (t.top < 0.9 * cam.top && r.sn >= 20.0) {
            EXPECT_NEAR(r.mag - t.mag, zp, 0.03 + 3.0 * 1.0857 / r.sn) << what << ": star " << n << " S/N " << r.sn;
        }
    }
    EXPECT_GE(clipped, 12) << what;
}

TEST(CameraDepths, ClippedStarsSaturatedAndTheOthersTrue) {
    struct Run {
        Camera cam;
        bool card;
    };
    const std::vector<Run> runs = {{k12bit, false}, {k12bit, true}, {k14bit, false}, {k14bias, false}};
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<std::vector<Truth>> truths;
    std::vector<xovtest::XovJob> jobs;
    for (const Run& r : runs) {
        dirs.push_back(std::make_unique<TempDir>());
        truths.push_back(write_camera_frame(*dirs.back(), "cam", r.cam, r.card));
        const std::string adusat = r.card ? "" : "set adusat " + std::to_string(r.cam.level()) + "\n";
        jobs.push_back({dirs.back().get(), "set splot /null\n" + adusat + commands(reference_star(truths.back(), r.cam)) + "stop\n"});
    }
    const std::vector<XovRun> out = xovtest::run_xov_many(jobs, 3);
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const std::string what = std::string(runs[k].cam.name) + (runs[k].card ? " with its card" : "");
        ASSERT_NE(out[k].output.find("  ...Exit xov: "), std::string::npos) << what << "\n" << out[k].output;
        for (const char* f : kFiles) {
            ASSERT_TRUE(dirs[k]->exists(f)) << what << ": " << f << "\n" << out[k].output;
            judge(what + ", " + f, dirs[k]->read(f), truths[k], runs[k].cam);
        }
    }
    // The card and adusat at the same level measure alike.
    for (const char* f : kFiles)
        EXPECT_EQ(xovtest::phm_without_date(dirs[1]->read(f)), xovtest::phm_without_date(dirs[0]->read(f))) << f;
}

// "auto" at the reference-star question of "aucp" and "auph" on the 12-bit
// frame with adusat 4095: the stars chosen are unclipped ones, found by
// the automatic choice.  Before, "aucp" kept its automatic choice 5000
// below the saturation level, below the sky of a 12-bit camera: it gave
// up and adopted the brightest object.
TEST(CameraDepths, AutomaticReferenceStarsOfA12BitCamera) {
    TempDir dir;
    const std::vector<Truth> truth = write_camera_frame(dir, "cam", k12bit, false);
    const XovRun r = xovtest::run_xov(dir, "set splot /null\nset adusat 4095\nrdis 1 cam\nrpof 1 cam\naucp 1 ac c 21\nauto\n" + kEnter +
                                               "rpof 1 cam\nauph 1 au c 21\nauto\n" + kEnter + "stop\n");
    EXPECT_EQ(xovtest::occurrences(r.lines, "GAVE UP IN FINDING REFERENCE"), 0) << r.output;
    EXPECT_EQ(xovtest::occurrences(r.lines, "adopting the brightest object"), 0) << r.output;
    for (const char* f : {"ac.phm", "au.phm"}) {
        ASSERT_TRUE(dir.exists(f)) << r.output;
        const std::vector<int> refs = xovtest::phm_refs(dir.read(f));
        ASSERT_GE(refs.size(), 2u) << f;
        for (const int n : refs) EXPECT_LT(truth[static_cast<std::size_t>(n - 1)].top, k12bit.top) << f << ": reference star " << n;
    }
}

}  // namespace
