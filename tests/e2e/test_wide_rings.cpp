// Sky rings of every width the setting takes.  A ring so wide that the sky
// diameter iapis + largest diameter + 3 would pass the 455-pixel aperture
// table is narrowed to the table with one line, and the largest-diameter
// question still offers what the stars need: before, iapis 448 left the
// question a largest diameter of 4 (every star 1 mag faint).  Such a ring
// holds more pixels than a sky sample of 50,000: its sky comes from all of
// them or from an even sample of them, never from the first 50,000 in row
// order (the lower half of the ring: on a sky that rises along the rows, a
// sky far below the star's).  A ring of one pixel's width measures the
// stars too.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support/bleedframe.h"
#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/ordinaryframe.h"
#include "support/phmrows.h"
#include "support/reffield.h"
#include "support/testsupport.h"

namespace {

using xovtest::occurrences;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 520, kMid = 260;
constexpr double kSky = 1000.0, kSlope = 0.5;  // the sky rises by kSlope a row

// The sky of row j as the frame is drawn (its sensitivity rises along the
// rows).
double sky_at(double j) { return kSky + kSlope * (j - kMid); }

struct GradientStar {
    int i, j;
    double mag;  // of the flux as the sensitivity at the star gives it
    double sky;  // the sky at the star
};

// Three stars near the middle of a 520 x 520 frame whose sensitivity
// rises along the rows (a sky from 870 to 1130), so that a ring of 455
// pixels around each lies whole on the picture; with their position list.
std::vector<GradientStar> write_gradient_frame(const TempDir& dir) {
    xovtest::FrameSpec s;
    s.ni = s.nj = kSide;
    s.sky = kSky;
    s.sigma = 1.5;
    s.seed = 13;
    s.gain = [](int, int j) { return sky_at(j) / kSky; };
    s.stars = {{260.3, 259.8, 120000.0}, {228.6, 291.2, 60000.0}, {291.4, 228.7, 30000.0}};
    const xovtest::Image im = xovtest::draw_bleed_frame(s);
    im.write(dir.file("grad.fits"));
    std::vector<GradientStar> v;
    std::vector<xovtest::PosEntry> entries;
    for (const xovtest::FrameStar& st : s.stars) {
        const int i = static_cast<int>(std::lround(st.x)), j = static_cast<int>(std::lround(st.y));
        v.push_back({i, j, -2.5 * std::log10(st.flux * sky_at(st.y) / kSky), sky_at(st.y)});
        entries.push_back({i, j, 0, im.at(i, j)});
    }
    dir.write("grad.pos", xovtest::pos_text("gradient" + std::string(52, ' '), entries));
    return v;
}

const std::string kEnter(30, '\n');

TEST(WideRings, NarrowedToTheTableAndTheSkyFromTheWholeRing) {
    TempDir dir;
    const std::vector<GradientStar> stars = write_gradient_frame(dir);
    const XovRun r = xovtest::run_xov(dir, "set splot /null\nset iapis 448\nrdis 1 grad\n"
                                           "rpof 1 grad\nxovh 1 xo c\n" + kEnter +
                                           "rpof 1 grad\nauph 1 au c\n" + kEnter +
                                           "rpof 1 grad\naucp 1 ac c\n" + kEnter +
                                           "rpof 1 grad\npsph 1 ps c\n" + kEnter + "stop\n");
    ASSERT_NE(r.output.find("  ...Exit xov: "), std::string::npos) << r.output;
    // One line for each command; nothing refused.
    EXPECT_EQ(occurrences(r.lines, "  +++ sky ring narrowed to the aperture table: sky diameter 455 for iapis 448 and largest diameter"), 4)
        << r.output;
    EXPECT_EQ(occurrences(r.lines, "Diameter too large"), 0) << r.output;
    EXPECT_EQ(occurrences(r.lines, "no MAX obj DIAMETER fits"), 0) << r.output;
    struct File {
        const char* name;
        const char* series;  // the sky line's apertures: the offered largest diameter
    };
    for (const File f : {File{"xo.phm", "SKY APERT:455  1ST APERT:  3  LAST APERT: 41"}, File{"au.phm", "SKY APERT:455  1ST APERT:  3  LAST APERT: 21"},
                         File{"ac.phm", "SKY APERT:455  1ST APERT:  3  LAST APERT: 21"}, File{"ps.phm", "SKY APERT:455  1ST APERT:  3  LAST APERT: 41"}}) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(dir.exists(f.name)) << r.output;
        const std::string text = dir.read(f.name);
        const std::vector<std::string> lines = xovtest::split_lines(text);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_NE(lines[1].find(f.series), std::string::npos) << lines[1];
        const std::map<int, xovtest::PhmRow> rows = xovtest::phm_rows(text);
        ASSERT_EQ(rows.size(), stars.size()) << text;
        for (const auto& [n, m] : rows) {
            const GradientStar& s = stars[static_cast<std::size_t>(n - 1)];
            const double noise = std::sqrt(s.sky + 25.0);
            EXPECT_NEAR(m.sky, s.sky, 0.25 * noise) << "star " << n;
            EXPECT_NEAR(m.mag, s.mag, 0.03 + 3.0 * 1.0857 / std::max(m.sn, 1.0)) << "star " << n;
        }
    }
}

// The reference-star concentration test of "aref" asks the largest
// diameter too: with iapis 448 it offers the diameter it offers with the
// defaults, and its .ref file holds the same stars.
TEST(WideRings, ArefOffersTheStarsDiameter) {
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<xovtest::XovJob> jobs;
    for (const char* setting : {"", "set iapis 448\n"}) {
        dirs.push_back(std::make_unique<TempDir>());
        xovtest::SimField sf;
        xovtest::reset_picture_records();
        xovtest::write_field(*dirs.back(), "field", sf.pict, "reference field", sf.list);
        jobs.push_back({dirs.back().get(), std::string(setting) + "rdis 1 field\nrpof 1 field\naref 1\n0.1\n\nout\nstop\n"});
    }
    const std::vector<XovRun> r = xovtest::run_xov_many(jobs, 2);
    for (const XovRun& x : r) EXPECT_EQ(occurrences(x.lines, "  Enter MAX obj DIAMETER in integer pixels [ 41]: "), 1) << x.output;
    EXPECT_GE(occurrences(r[1].lines, "  +++ sky ring narrowed to the aperture table: sky diameter 455 for iapis 448 and largest diameter  41 +++"), 1)
        << r[1].output;
    ASSERT_TRUE(dirs[0]->exists("out.ref")) << r[0].output;
    ASSERT_TRUE(dirs[1]->exists("out.ref")) << r[1].output;
    const std::vector<std::string> a = xovtest::split_lines(dirs[0]->read("out.ref")), b = xovtest::split_lines(dirs[1]->read("out.ref"));
    EXPECT_GE(a.size(), 10u);
    // The stars after the header line (whose file name and count agree too).
    EXPECT_EQ(b, a);
}

// Rings of one to ten pixels' width: every star of the ordinary frame has
// the sky of its own ring (no ring falls back on a frame-wide sky), the
// skies are unbiased and scatter as a ring of so few pixels lets them (the
// sky formula 2 median - mean scatters by 1.8 sigma over the root of the
// pixel count), and the stars that the default ring measures as their
// truth keep their magnitudes within that noise too.
TEST(WideRings, NarrowRingsMeasureTheStars) {
    static const xovtest::OrdinaryFrame frame;
    struct Command {
        const char* file;
        const char* script;
        double inner, outer;  // the ring's diameters with iapis 0, and the largest aperture's
        double largest;
    };
    // xovh: largest 41, ring from it to 41 + 3 + iapis; auph: largest 21,
    // ring from 19 (the ring of 8 pixels or less starts an aperture
    // further in) to 21 + 3 + iapis; aucp the same to 21 + iapis.
    const std::vector<Command> commands = {{"xo.phm", "xovh 1 xo c\n", 41, 44, 41}, {"au.phm", "auph 1 au c\n", 19, 24, 21}, {"ac.phm", "aucp 1 ac c\n", 19, 21, 21}};
    const std::vector<int> widths = {28, 1, 3, 10};  // the default first
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<xovtest::XovJob> jobs;
    for (const int w : widths) {
        dirs.push_back(std::make_unique<TempDir>());
        frame.write(*dirs.back(), "field");
        std::string script = "set splot /null\nset iapis " + std::to_string(w) + "\nrdis 1 field\n";
        for (const Command& c : commands) script += "rpof 1 field\n" + std::string(c.script) + kEnter;
        jobs.push_back({dirs.back().get(), script + "stop\n"});
    }
    const std::vector<XovRun> r = xovtest::run_xov_many(jobs, 3);
    const double noise = xovtest::OrdinaryFrame::noise();
    for (std::size_t k = 0; k < widths.size(); ++k) {
        EXPECT_EQ(occurrences(r[k].lines, "sky problem"), 0) << r[k].output;
        EXPECT_EQ(occurrences(r[k].lines, "photometry not done"), 0) << r[k].output;
        for (const Command& c : commands) {
            const std::string what = std::string(c.file) + ", iapis " + std::to_string(widths[k]);
            ASSERT_TRUE(dirs[k]->exists(c.file)) << what << "\n" << r[k].output;
            const std::map<int, xovtest::PhmRow> rows = xovtest::phm_rows(dirs[k]->read(c.file));
            ASSERT_EQ(rows.size(), frame.objects.size()) << what;
            const double outer = c.outer + widths[k];
            const double pixels = 0.785398 * (outer * outer - c.inner * c.inner);
            const double sky_noise = 1.8 * noise / std::sqrt(pixels);
            double sum = 0.0, offsets = 0.0;
            int stars = 0, bright = 0;
            const std::map<int, xovtest::PhmRow> base = xovtest::phm_rows(dirs[0]->read(c.file));
            for (const auto& [n, m] : rows) {
                const xovtest::FrameObject& o = frame.objects[static_cast<std::size_t>(n - 1)];
                if (o.kind != 's') continue;
                const xovtest::PhmRow& b = base.at(n);
                if (std::fabs(b.mag - o.mag()) > 0.03 + 3.0 * 1.0857 / std::max(b.sn, 1.0)) continue;
                ++stars;
                sum += m.sky - xovtest::OrdinaryFrame::kSky;
                EXPECT_NEAR(m.sky, xovtest::OrdinaryFrame::kSky, 4.0 * sky_noise) << what << ": star " << n;
                // The noise of the counts and of the sky over the largest
                // aperture, an upper bound of the isolation aperture's.
                const double sky_share = sky_noise * 0.785398 * c.largest * c.largest / o.flux;
                EXPECT_NEAR(m.mag, o.mag(), 0.03 + 3.0 * std::hypot(1.0857 / std::max(m.sn, 1.0), 1.0857 * sky_share)) << what << ": star " << n;
                if (m.sn > 200.0) {
                    offsets += m.mag - o.mag();
                    ++bright;
                }
            }
            EXPECT_NEAR(sum / stars, 0.0, 3.0 * sky_noise / std::sqrt(stars)) << what;
            ASSERT_GE(bright, 10) << what;
            EXPECT_NEAR(offsets / bright, 0.0, 0.02) << what;
        }
    }
}

}  // namespace
