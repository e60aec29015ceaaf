// The simulation commands through the real program: count-law lists,
// the settings dialogue and its derived lines, pictures in frame 1 with
// the other frames kept, evenly spaced objects, objects from .sim files and
// the terminal, clusters with a quasar, background files and the preview.
// Every run sets the seed second, so that its draws repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "simulation/fieldgen.h"
#include "simulation/simlist.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;

const std::vector<std::string> kSeed = {"XOV_SEED_SECOND=17"};

// The answers of a count-law command up to the change question: telescope,
// filter, size, scale, seeing, exposure and list name.
std::string settings(const std::string& size, const std::string& name, const std::string& filter = "",
                     const std::string& seeing = "1.0") {
    return "\n" + filter + "\n" + size + "\n0.3\n" + seeing + "\n300\n" + name + "\n\n";
}

struct SimFile {
    std::vector<std::string> head;
    std::vector<xov::SimObjLine> obj;
    std::vector<int> n;
};

SimFile read_sim(const TempDir& dir, const std::string& name) {
    SimFile f;
    const std::vector<std::string> l = xovtest::split_lines(dir.read(name));
    for (std::size_t k = 0; k < l.size(); ++k) {
        if (k < 5) {
            f.head.push_back(l[k]);
            continue;
        }
        xov::SimObjLine o;
        EXPECT_TRUE(xov::read_simobj(l[k], o, true)) << l[k];
        f.obj.push_back(o);
        f.n.push_back(std::atoi(l[k].substr(1, 6).c_str()));
    }
    return f;
}

// The number after `label` in the first line holding it.
double number_after(const std::vector<std::string>& lines, const std::string& label) {
    for (const std::string& l : lines) {
        const std::size_t p = l.find(label);
        if (p != std::string::npos) return std::strtod(l.c_str() + p + label.size(), nullptr);
    }
    ADD_FAILURE() << "no line with " << label;
    return 0.0;
}

int count_text(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

int count_class(const SimFile& f, int cls) {
    return static_cast<int>(std::count_if(f.obj.begin(), f.obj.end(), [&](const xov::SimObjLine& o) { return o.cls == cls; }));
}

TEST(SimDriverCmds, GenlWritesTheCountLawListAndRepeatsWithTheSeed) {
    TempDir dir;
    // Frames of 5000 x 5000 leave fewer than five: the list needs none.
    const std::string script = "msiz\n5000 5000\ngenl\n" + settings("300 200", "field") + "\nstop\n";
    const auto r = run_xov(dir, script, kSeed);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("max size must be"), std::string::npos);
    EXPECT_EQ(r.output.find("ERASE ALL"), std::string::npos);
    EXPECT_EQ(r.output.find("MAX SIZE TOO LARGE"), std::string::npos);
    EXPECT_EQ(r.output.find(".....making sky"), std::string::npos);
    ASSERT_TRUE(dir.exists("field.sim")) << r.output;
    const SimFile f = read_sim(dir, "field.sim");
    ASSERT_EQ(f.head.size(), 5u);
    EXPECT_EQ(f.head[0].substr(0, 18), " Simulation made: ");
    EXPECT_EQ(f.head[0].substr(42, 16), " Size:  300  200");
    EXPECT_EQ(f.head[4].substr(0, 5), "#   N");
    for (std::size_t k = 0; k < f.obj.size(); ++k) {
        EXPECT_EQ(f.n[k], static_cast<int>(k) + 1);
        if (k > 0) { EXPECT_LE(f.obj[k - 1].y, f.obj[k].y); }
        EXPECT_GE(f.obj[k].x, 0.0f);
        EXPECT_LE(f.obj[k].x, 300.0f);
    }
    // As many as the count laws give up to the printed limit.
    const float sigmag = static_cast<float>(number_after(r.lines, "Data generated to magnitude = "));
    const float area = 0.3f * 0.3f * 300.0f * 200.0f / 3600.0f;
    const int nstar = count_class(f, 3), ngal = count_class(f, 1);
    EXPECT_EQ(nstar + ngal, static_cast<int>(f.obj.size()));
    EXPECT_NEAR(nstar, xov::intpld(0.14f, 0.3f, 17.0f, sigmag, area, 0.0f), 1);
    EXPECT_NEAR(ngal, xov::intpld(0.375f, -4.39f, 18.5f, sigmag, area, 0.0f), 1);
    EXPECT_EQ(number_after(r.lines, "Number to be generated, stars:"), nstar);
    EXPECT_GT(ngal, 10);
    for (const auto& o : f.obj) {
        if (o.cls == 3) { EXPECT_GE(o.mag, 17.0f); }
        if (o.cls == 1) {
            EXPECT_GE(o.mag, 18.5f);
            EXPECT_GT(o.arcsec, 0.0f);
            EXPECT_GE(o.z, 0.05f);
        }
        EXPECT_LE(o.mag, sigmag + 0.001f);
    }

    // The same seed second gives the same list.
    TempDir again;
    const auto r2 = run_xov(again, script, kSeed);
    ASSERT_EQ(r2.status, 0) << r2.output;
    const std::vector<std::string> a = xovtest::split_lines(dir.read("field.sim"));
    const std::vector<std::string> b = xovtest::split_lines(again.read("field.sim"));
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 1; k < a.size(); ++k) EXPECT_EQ(a[k], b[k]) << k;
}

TEST(SimDriverCmds, FilterAnswersSetSkyWidthEfficiencyAndTransmission) {
    struct Case {
        const char* answer;
        float trans, width, qe, sky;
    };
    const Case cases[] = {
        {"i", 0.8f, 1200.0f, 0.5f, 20.4f},
        {"r", 0.85f, 1000.0f, 0.8f, 21.4f},
        {"", 0.85f, 1000.0f, 0.8f, 21.4f},
        {"g", 0.85f, 900.0f, 0.7f, 22.4f},
        {"o\n1500 0.9\n0.6\n21.0", 0.9f, 1500.0f, 0.6f, 21.0f},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto r = run_xov(dir, "genl\n" + settings("10 10", "filt", c.answer) + "\nstop\n", kSeed);
        ASSERT_EQ(r.status, 0) << r.output;
        const float photon = c.qe * c.trans * (0.6f * 0.25f * 3.6f * 3.6f * 3.1416f) * c.width * 9.0e6f;
        EXPECT_NEAR(number_after(r.lines, "    ...Photon/sec/sq\" for 0.0 mag: "), photon, photon * 1e-5) << c.answer;
        const SimFile f = read_sim(dir, "filt.sim");
        ASSERT_EQ(f.head.size(), 5u) << c.answer;
        char tail[64];
        std::snprintf(tail, sizeof tail, "  Filter:%5.2f width:%5.0f.", c.trans, c.width);
        EXPECT_EQ(f.head[3].substr(f.head[3].size() - 27), tail) << c.answer;
        // Sky per pixel in the exposure: photons over the sky's magnitude,
        // times scale squared and time, over the gain.
        const double sky = photon / std::pow(10.0, 0.4 * c.sky) * 0.09 * 300.0 / 3.5;
        EXPECT_NEAR(number_after({f.head[3]}, "sky ADU:"), sky, sky * 1e-4) << c.answer;
    }
}

TEST(SimDriverCmds, RefusedAnswersAndTheEllipticalSeeing) {
    TempDir dir;
    const auto r = run_xov(dir,
                           // No photons: the command ends at once.
                           "genl\n\no\n0 0.85\n0.5\n21\n"
                           // A scale of 0.001 and an exposure of 0 are asked again;
                           // seeing -1.2 with a ratio of 0.01.
                           "genl\n\n\n20 20\n0.001\n0.3\n-1.2\n0.01\n30\n0\n300\nell\n\n\n"
                           "stop\n",
                           kSeed);
    ASSERT_EQ(r.status, 0) << r.output;
    const int np = xovtest::find_end(r.lines, " **** NO PHOTONS, you forgot to open the mirror**");
    ASSERT_GE(np, 0) << r.output;
    ASSERT_GT(r.lines.size(), static_cast<std::size_t>(np) + 2);
    EXPECT_EQ(r.lines[static_cast<std::size_t>(np) + 1], "");
    EXPECT_EQ(r.lines[static_cast<std::size_t>(np) + 2].substr(0, 8), "xov  2>>");
    EXPECT_EQ(count_text(r.output, "   Enter pixel scale (\"/pix) [dflt:"), 2);
    EXPECT_EQ(count_text(r.output, "   Enter integration time in sec (df:"), 2);
    EXPECT_GE(xovtest::find_end(r.lines, "  Elliptical PSF to be used: enter A/B ratio [dflt:  0.00]:  ++++ ILLEGAL a/b ratio, set to 1 +++"), 0)
        << r.output;
    EXPECT_NE(r.output.find("\n     Rotation angle (+'ve=c-clockwise from top) [dflt:  0.00]: "), std::string::npos) << r.output;
    const SimFile f = read_sim(dir, "ell.sim");
    ASSERT_EQ(f.head.size(), 5u);
    EXPECT_EQ(f.head[1].substr(0, 13), "  FWHM: 1.20\"");
    EXPECT_EQ(f.head[1].substr(13, 17), "  scale: 0.3000\"/");
}

TEST(SimDriverCmds, EndOfInputAtAnyQuestionWritesNothing) {
    // gend on the default geometry, cut after each answer.
    const std::vector<std::string> answers = {"", "", "200 150", "0.3", "1.0", "300", "cut", ""};
    for (std::size_t n = 0; n <= answers.size(); ++n) {
        TempDir dir;
        std::string script = "gend\n";
        for (std::size_t k = 0; k < n && k < answers.size(); ++k) script += answers[k] + "\n";
        const auto r = run_xov(dir, script, kSeed);
        EXPECT_EQ(r.status, 0) << r.output;
        if (n == answers.size()) {
            // The last answer lets the command run to its end.
            EXPECT_TRUE(dir.exists("cut.sim")) << r.output;
            continue;
        }
        EXPECT_FALSE(dir.exists("cut.sim")) << n << r.output;
        EXPECT_EQ(r.output.find(".....making sky"), std::string::npos) << n;
    }
}

TEST(SimDriverCmds, CommandsEndedWithNothingWritten) {
    TempDir dir;
    const auto r = run_xov(dir,
                           // Photon noise of stars outside 0..2.
                           "set inoise 3\ngend\nset inoise 0\n"
                           // More than 40,000 objects from the count laws.
                           "genl\n\n\n2048 2048\n2.0\n1.0\n300\nbig\n\n"
                           // A background file that is not there.
                           "set ireadbk 1\ngend\n\n\nnosuch\n100 100\n0.3\n1.0\n300\nbk\n\n"
                           "stop\n",
                           kSeed);
    ASSERT_EQ(r.status, 0) << r.output;
    const int ino = xovtest::find_out(r.lines, "  *** INOISE must be 0, 1 or 2 for data simulation ***");
    ASSERT_GE(ino, 0) << r.output;
    EXPECT_EQ(r.lines[static_cast<std::size_t>(ino) + 1], "");
    const int many = xovtest::find_out(r.lines, "  ****TOO MANY OBJECTS***");
    ASSERT_GE(many, 1) << r.output;
    int ns = 0, ng = 0;
    // The counts follow the change question on its line.
    const std::string& counts = r.lines[static_cast<std::size_t>(many) - 1];
    const std::size_t q = counts.find("g(alaxy)/b: ");
    ASSERT_NE(q, std::string::npos) << counts;
    EXPECT_EQ(std::sscanf(counts.c_str() + q + 12, "%d %d", &ns, &ng), 2);
    EXPECT_GT(ns + ng, 40000);
    EXPECT_FALSE(dir.exists("big.sim"));
    EXPECT_GE(xovtest::find_out(r.lines, "   ****ERROR IN OPENING BACKGROUND FILE ***"), 0) << r.output;
    EXPECT_EQ(r.output.find("...making star template"), std::string::npos);
    EXPECT_FALSE(dir.exists("bk.sim"));
}

// As the help says: the frame on the line only offers its picture size;
// the picture goes to frame 1 and that frame keeps its own picture.
TEST(SimDriverCmds, FrameOnTheLineOnlyOffersItsSize) {
    TempDir dir;
    const std::string make2 = "make 2\n60 50\n100\nn\n2\n1\n10 12 10000\nn\n";
    const auto r = run_xov(dir, "help si\n\n" + make2 + "gend 2\n" + settings("", "g2") + "wdis 1 one\n\nwdis 2 two\n\nstop\n", kSeed);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line : {"  The picture words (makd, gend, gcld, gcbd, mcbd) store the picture in",
                             "  frame 1, without asking, over what it holds; the other frames stay.",
                             "  F only offers its picture size as the default size."})
        EXPECT_GE(xovtest::find_out(r.lines, line), 0) << line << "\n" << r.output;
    EXPECT_NE(r.output.find("   Enter frame size (I,J) (<=2048X2048) (df:   60   50): "), std::string::npos) << r.output;
    const xovtest::FitsRead one = xovtest::read_fits(dir.file("one.fits"));
    EXPECT_EQ(one.n1, 60);
    EXPECT_EQ(one.n2, 50);
    const xovtest::FitsRead two = xovtest::read_fits(dir.file("two.fits"));
    ASSERT_EQ(two.n1, 60);
    ASSERT_EQ(two.n2, 50);
    EXPECT_EQ(two.pix[0], 100);
    EXPECT_EQ(r.output.find("ERASE"), std::string::npos);
}

TEST(SimDriverCmds, GendFillsFrameOneAndKeepsTheOthers) {
    TempDir dir;
    const std::string make2 = "make 2\n60 50\n100\nn\n2\n1\n10 12 10000\nn\n";
    const auto r = run_xov(dir,
                           "msiz\n512 512\n" + make2 + "gend\n" + settings("512 512", "g512") +
                               "fkey 1\nwdis 1 simpic\n\nwdis 2 two\n\nstop\n",
                           kSeed);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("max size must be"), std::string::npos);
    EXPECT_NE(r.output.find("  ++++ Warning: data simulation will overwrite frame 1 ++++\n   Final result to be stored in 1\n"),
              std::string::npos);
    // The keyword table.
    EXPECT_NE(r.output.find(" exp time(s)    300.00 filter:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("pix scale 0.3000"), std::string::npos);
    EXPECT_NE(r.output.find(" gain 3.500  rdnoise 10.00"), std::string::npos);

    ASSERT_TRUE(xovtest::verified(dir.file("simpic.fits")));
    const xovtest::FitsRead pic = xovtest::read_fits(dir.file("simpic.fits"));
    ASSERT_EQ(pic.n1, 512);
    ASSERT_EQ(pic.n2, 512);
    auto at = [&](int i, int j) { return pic.pix[static_cast<std::size_t>((j - 1) * 512 + i - 1)]; };
    // Sky and noise as printed: the median and the spread of the middle.
    std::vector<int> v = pic.pix;
    std::sort(v.begin(), v.end());
    const double sky = number_after(r.lines, "   -- Expected sky:");
    const double noise = number_after(r.lines, "  noise:");
    const double med = v[v.size() / 2];
    const double spread = (v[v.size() * 8413 / 10000] - v[v.size() * 1587 / 10000]) / 2.0;
    EXPECT_NEAR(med, sky, 1.5);
    EXPECT_NEAR(spread, noise, 0.1 * noise);
    // The brightest stars stand at their places.
    SimFile f = read_sim(dir, "g512.sim");
    std::vector<xov::SimObjLine> stars;
    for (const auto& o : f.obj)
        if (o.cls == 3 && o.x > 5 && o.x < 507 && o.y > 5 && o.y < 507) stars.push_back(o);
    std::sort(stars.begin(), stars.end(), [](const auto& a, const auto& b) { return a.mag < b.mag; });
    ASSERT_GE(stars.size(), 3u);
    for (std::size_t s = 0; s < 3; ++s) {
        const int i = static_cast<int>(std::lround(stars[s].x)), j = static_cast<int>(std::lround(stars[s].y));
        EXPECT_GT(at(i, j), sky + 20.0 * noise) << s;
        EXPECT_GT(at(i, j), at(i + 3, j)) << s;
        EXPECT_GT(at(i, j), at(i, j - 3)) << s;
    }
    // Frame 2 keeps its test picture.
    const xovtest::FitsRead two = xovtest::read_fits(dir.file("two.fits"));
    ASSERT_EQ(two.n1, 60);
    ASSERT_EQ(two.n2, 50);
    EXPECT_EQ(two.pix[0], 100);
    EXPECT_GT(two.pix[static_cast<std::size_t>(11 * 60 + 9)], 1000);

    // Fewer than five frames: the two messages and nothing more.
    TempDir few;
    const auto r2 = run_xov(few, "msiz\n5000 5000\ngend\nstop\n", kSeed);
    const int m = xovtest::find_out(r2.lines, "    ... total # of frame must be >=5+1 ...");
    ASSERT_GE(m, 1) << r2.output;
    EXPECT_EQ(r2.lines[static_cast<std::size_t>(m) - 1], " ** MAX SIZE TOO LARGE FOR DATA SIMULATION **");
    EXPECT_EQ(r2.output.find("Imaging data simulation"), std::string::npos);
}

TEST(SimDriverCmds, FrameFourKeepsItsPictureUnderTheDefaultGeometry) {
    TempDir dir;
    const auto r = run_xov(dir,
                           "make 4\n60 50\n100\nn\n2\n1\n30 30 10000\nn\n"
                           "gend\n" + settings("300 200", "g4") + "wdis 4 four\n\nstop\n",
                           kSeed);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("  *** max size must be <= 2048 for simulation **"), std::string::npos);
    const xovtest::FitsRead four = xovtest::read_fits(dir.file("four.fits"));
    ASSERT_EQ(four.n1, 60);
    ASSERT_EQ(four.n2, 50);
    for (std::size_t k = 0; k < four.pix.size(); ++k) {
        const int i = static_cast<int>(k % 60) + 1, j = static_cast<int>(k / 60) + 1;
        if (std::abs(i - 30) > 8 || std::abs(j - 30) > 8) { ASSERT_EQ(four.pix[k], 100) << i << " " << j; }
    }
}

// The frame-size question of a picture names the bound that applies: the
// work picture's 2048 x 2048, held to smaller frames.  A refused size gets a
// line saying why before the question comes again, so that the answers
// after it keep their places: the picture is made at the size answered
// next, from the scale, seeing, time and list name that follow.
TEST(SimDriverCmds, RefusedFrameSizeSaysWhy) {
    struct Case {
        std::string geometry;  // a msiz line, or nothing for the default frames
        std::string answer;    // the size refused
        std::string bound;     // the bound the question names
        std::string why;       // the line after the refused answer
    };
    const std::string over = "  *** max size must be <= 2048 for simulation **";
    const Case cases[] = {
        {"", "2049 100", "2048X2048", over},
        {"", "100 3000", "2048X2048", over},
        {"msiz\n1000 800\n", "1001 10", "1000X 800", "  *** max size must be <= 1000 X 800 for simulation **"},
        {"msiz\n1000 800\n", "3000 10", "1000X 800", "  *** max size must be <= 1000 X 800 for simulation **"},
        {"msiz\n1000 3000\n", "100 2049", "1000X2048", "  *** max size must be <= 1000 X 2048 for simulation **"},
        {"", "0 100", "2048X2048", "  *** size must be at least 1 X 1 **"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.geometry + c.answer);
        TempDir dir;
        const auto r = run_xov(dir,
                               c.geometry + "makd\n\n\nt\n" + c.answer + "\n200 100\n0.3\n1.0\n60\nsized\n\n1 0\n100 50 18\nstop\n",
                               kSeed);
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string ask = "   Enter frame size (I,J) (<=" + c.bound + ") (df:";
        // The question, then (on its line, the answer not being echoed) the reason.
        const auto refused = std::find_if(r.lines.begin(), r.lines.end(), [&](const std::string& l) {
            return l.find(ask) != std::string::npos && l.ends_with("): " + c.why);
        });
        EXPECT_NE(refused, r.lines.end()) << r.output;
        // Asked once more, and answered.
        EXPECT_EQ(count_text(r.output, ask), 2) << r.output;
        EXPECT_EQ(count_text(r.output, c.why), c.why == over && c.geometry.empty() ? 2 : 1) << r.output;
        ASSERT_TRUE(dir.exists("sized.sim")) << r.output;
        const SimFile f = read_sim(dir, "sized.sim");
        EXPECT_EQ(f.head[0].substr(42, 16), " Size:  200  100");
        ASSERT_EQ(f.obj.size(), 1u);
        EXPECT_FLOAT_EQ(f.obj[0].x, 100.0f);
        EXPECT_NE(r.output.find("   .... .sim file saved."), std::string::npos);
    }
}

TEST(SimDriverCmds, EvenGridOutOfBoundStarAndCosmicRays) {
    TempDir dir;
    const auto r = run_xov(dir,
                           "set ncosray -1\ngenl\n" + settings("1000 500", "grid") + "100\n\n"
                           // Typed stars in a 20 x 20 picture, one left of it.
                           "set ncosray 6\nmakd\n\n\nt\n20 20\n1.0\n1.0\n60\nob\n\n2 0\n-1.2 5 20\n10 10 20\n"
                           "stop\n",
                           kSeed);
    ASSERT_EQ(r.status, 0) << r.output;
    const SimFile g = read_sim(dir, "grid.sim");
    ASSERT_EQ(g.obj.size(), 50u);
    std::vector<int> seen(50, 0);
    for (const auto& o : g.obj) {
        const float fi = o.x + 0.5f - 50.0f, fj = o.y + 0.5f - 50.0f;
        const int c = static_cast<int>(std::floor(fi / 100.0f)), rr = static_cast<int>(std::floor(fj / 100.0f));
        ASSERT_GE(c, 0);
        ASSERT_LT(c, 10);
        ASSERT_GE(rr, 0);
        ASSERT_LT(rr, 5);
        EXPECT_LT(fi - 100.0f * static_cast<float>(c), 1.0f + 1e-3f);
        ++seen[static_cast<std::size_t>(rr * 10 + c)];
    }
    for (int s : seen) EXPECT_EQ(s, 1);
    // The star share of the count laws, rounded.
    const float sigmag = static_cast<float>(number_after(r.lines, "Data generated to magnitude = "));
    const float area = 0.09f * 1000.0f * 500.0f / 3600.0f;
    const int ns = xov::intpld(0.14f, 0.3f, 17.0f, sigmag, area, 0.0f);
    const int ng = xov::intpld(0.375f, -4.39f, 18.5f, sigmag, area, 0.0f);
    EXPECT_NEAR(count_class(g, 3), std::lround(50.0 * ns / (ns + ng)), 1);
    EXPECT_EQ(count_class(g, 3) + count_class(g, 1), 50);

    EXPECT_GE(xovtest::find_out(r.lines, "  Star #  1 out of bound, not computed.."), 0) << r.output;
    const SimFile ob = read_sim(dir, "ob.sim");
    ASSERT_EQ(ob.obj.size(), 1u);
    EXPECT_FLOAT_EQ(ob.obj[0].x, 10.0f);
    // Six rays a minute for 60 seconds.
    const int cr = xovtest::find_out(r.lines, "   .....adding cosmic rays");
    ASSERT_GE(cr, 0) << r.output;
    int rays = 0;
    // One line of four numbers a ray, with no clock line before them.
    for (std::size_t k = static_cast<std::size_t>(cr) + 1; k < r.lines.size(); ++k) {
        int n = 0, i = 0, j = 0;
        float a = 0;
        char more = 0;
        if (std::sscanf(r.lines[k].c_str(), "%d %d %d %f %c", &n, &i, &j, &a, &more) != 4) break;
        EXPECT_EQ(n, rays + 1);
        EXPECT_GE(a, 400.0f);
        ++rays;
    }
    EXPECT_EQ(rays, 6);
    // No line of the clock's eight numbers (year ... milliseconds).
    for (const std::string& l : r.lines) {
        int v[8];
        char more = 0;
        EXPECT_NE(std::sscanf(l.c_str(), "%d %d %d %d %d %d %d %d %c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &more), 8)
            << l;
    }
}

TEST(SimDriverCmds, ObjectsFromASimFileAndFromTheTerminal) {
    TempDir dir;
    const auto r = run_xov(dir,
                           "genl\n" + settings("300 200", "field") + "\n"
                           // Half the scale: positions doubled, then shifted by
                           // 0.3" and 0.6" (2 and 4 pixels), magnitudes plus 0.5.
                           "makl\n\n\nf\nfield\n0.15\n\n\n0.3 0.6\n0.5\n1.0\n300\nre\n\n\n"
                           // One star and one galaxy typed, at a fixed redshift.
                           "makl\n\n\nt\n50 50\n0.3\n1.0\n300\ntyped\n\n0 0\n40001 0\n1 1\n10 20 18\n30 40 19\n-0.1\n0.5\n\n"
                           // The file again, into a picture.
                           "makd\n\n\nf\nfield\n\n\n\n\n\n1.0\n300\nmade\n\nfkey 1\n"
                           "stop\n",
                           kSeed);
    ASSERT_EQ(r.status, 0) << r.output;
    SimFile a = read_sim(dir, "field.sim");
    SimFile b = read_sim(dir, "re.sim");
    // Objects of equal J may come in either order.
    auto by_place = [](const xov::SimObjLine& p, const xov::SimObjLine& q) { return p.y != q.y ? p.y < q.y : p.x < q.x; };
    std::sort(a.obj.begin(), a.obj.end(), by_place);
    std::sort(b.obj.begin(), b.obj.end(), by_place);
    ASSERT_EQ(a.obj.size(), b.obj.size());
    EXPECT_EQ(b.head[0].substr(42, 16), " Size:  600  400");
    for (std::size_t k = 0; k < a.obj.size(); ++k) {
        EXPECT_NEAR(b.obj[k].x, 2.0f * a.obj[k].x + 2.0f, 0.011f) << k;
        EXPECT_NEAR(b.obj[k].y, 2.0f * a.obj[k].y + 4.0f, 0.011f) << k;
        EXPECT_NEAR(b.obj[k].mag, a.obj[k].mag + 0.5f, 0.0011f) << k;
        EXPECT_EQ(b.obj[k].cls, a.obj[k].cls);
        if (a.obj[k].cls == 1) { EXPECT_FLOAT_EQ(b.obj[k].z, a.obj[k].z); }
    }
    EXPECT_EQ(count_text(r.output, "  ***** 0 object NOT allowed ***"), 1);
    EXPECT_EQ(count_text(r.output, "  ****TOO MANY OBJECTS***"), 1);
    EXPECT_EQ(count_text(r.output, "   Enter fixed z, deflt <cr> = randomly generated: "), 2);
    const SimFile made = read_sim(dir, "made.sim");
    EXPECT_EQ(made.head[0].substr(42, 16), " Size:  300  200");
    EXPECT_EQ(made.obj.size(), a.obj.size());
    EXPECT_NE(r.output.find(" exp time(s)    300.00"), std::string::npos);
    const SimFile t = read_sim(dir, "typed.sim");
    ASSERT_EQ(t.obj.size(), 2u);
    EXPECT_FLOAT_EQ(t.obj[0].x, 10.0f);
    EXPECT_FLOAT_EQ(t.obj[0].y, 20.0f);
    EXPECT_FLOAT_EQ(t.obj[0].mag, 18.0f);
    EXPECT_EQ(t.obj[0].cls, 3);
    EXPECT_FLOAT_EQ(t.obj[1].x, 30.0f);
    EXPECT_EQ(t.obj[1].cls, 1);
    EXPECT_FLOAT_EQ(t.obj[1].z, 0.5f);
    EXPECT_GT(t.obj[1].arcsec, 0.0f);
}

// A .sim file of n stars of magnitude 20 on a 2000 x 2000 picture.
void write_many(const TempDir& dir, const std::string& name, int n) {
    xov::SimHeader h;
    h.date = "Mon Jan  1 12:00:00 2024";
    h.ni = h.nj = 2000;
    h.scale = 0.3f;
    h.time = 300.0f;
    h.modgal = 2;
    std::string text;
    for (const std::string& l : xov::sim_header(h)) text += l + "\n";
    for (int k = 1; k <= n; ++k)
        text += xov::sim_objline(k, 1.0f + static_cast<float>(k % 1999), 1.0f + static_cast<float>(k / 21), 100.0f, 20.0f, 3,
                                 0.0f, 0.0f, 1.0f, 0.0f, 0.0f) +
                "\n";
    dir.write(name + ".sim", text);
}

// The reader of .sim files holds 40,000 objects: a file with more says how
// many were left out, one of exactly 40,000 says nothing of it; the list
// written holds the 40,000 read.
TEST(SimDriverCmds, SimFileObjectsBeyondTheTableAreCounted) {
    struct Case {
        int objects;
        std::string said;
    };
    const Case cases[] = {
        {40050, "  +++ only the first 40000 objects of the file read, 50 more left out +++"},
        {40000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objects);
        TempDir dir;
        write_many(dir, "many", c.objects);
        const auto r = run_xov(dir, "makl\n\n\nf\nmany\n\n\n\n\n\n1.0\n300\nout\n\nstop\n", kSeed);
        ASSERT_EQ(r.status, 0) << r.output.substr(0, 3000);
        const int last = xovtest::find_out(r.lines, " reading  40000");
        ASSERT_GE(last, 0);
        if (c.said.empty()) {
            EXPECT_EQ(r.output.find("left out"), std::string::npos);
        } else {
            EXPECT_EQ(r.lines[static_cast<std::size_t>(last) + 1], c.said);
        }
        EXPECT_EQ(read_sim(dir, "out.sim").obj.size(), 40000u);
    }
    // "makd" reads the same way before it makes its picture (here a small
    // corner of the field).
    TempDir dir;
    write_many(dir, "many", 40050);
    const auto r = run_xov(dir, "makd\n\n\nf\nmany\n\n50 50\n\n\n\n1.0\n300\nout\n\nstop\n", kSeed);
    ASSERT_EQ(r.status, 0) << r.output.substr(0, 3000);
    EXPECT_GE(xovtest::find_out(r.lines, "  +++ only the first 40000 objects of the file read, 50 more left out +++"), 0);
    EXPECT_TRUE(dir.exists("out.sim")) << r.output.substr(r.output.size() - 3000);
}

// A cluster after 39,995 objects of a .sim file: four members fit the
// table, the other three are counted and a line says so.
TEST(SimDriverCmds, ClusterMembersBeyondTheTableAreCounted) {
    TempDir dir;
    write_many(dir, "many", 39995);
    dir.write("seven.cls",
              "cluster model\nsecond header\nthird header\n"
              "1 0.0 0.0 -22.5 0.7 0.8 30\n"
              "2 0.05 0.02 -21.5 0.2 0.5 60\n"
              "3 -0.04 0.03 -21.0 0.05 0.9 10\n"
              "4 0.02 -0.05 -21.8 0.4 0.6 120\n"
              "5 0.03 0.03 -21.6 0.3 0.7 40\n"
              "6 -0.02 -0.03 -21.4 0.5 0.6 80\n"
              "7 -0.05 0.01 -21.9 0.6 0.9 20\n");
    const auto r = run_xov(dir, "mcbl\n\n\nf\nmany\n\n\n\n\n\n1.0\n300\nout\n\nseven\n0.2 0\n1000 1000\nn\n\n\n\nstop\n", kSeed);
    ASSERT_EQ(r.status, 0) << r.output.substr(r.output.size() - 3000);
    EXPECT_GE(xovtest::find_out(r.lines, "  +++ only the first 4 cluster members kept, 3 more left out +++"), 0)
        << r.output.substr(r.output.size() - 3000);
}

// A cluster of four members around the centre.
void write_cls(const TempDir& dir) {
    dir.write("clus.cls",
              "cluster model\nsecond header\nthird header\n"
              "1 0.0 0.0 -22.5 0.7 0.8 30\n"
              "2 0.05 0.02 -21.5 0.2 0.5 60\n"
              "3 -0.04 0.03 -21.0 0.05 0.9 10\n"
              "4 0.02 -0.05 -21.8 0.4 0.6 120\n");
}

TEST(SimDriverCmds, ClustersQuasarAndBackgroundFiles) {
    TempDir dir;
    write_cls(dir);
    const std::string cls = "clus\n0.2 0\n100 100\n";
    const auto r = run_xov(dir,
                           "gcll\n" + settings("200 200", "gcl") + cls + "n\n\n"
                           // Typed objects and the cluster with a quasar, in a picture.
                           "mcbd\n\n\nt\n200 200\n0.3\n1.0\n300\nmcb\n\n1 0\n20 20 18\n" + cls + "-25\n\n\n"
                           // Count-law field, the cluster, the background kept
                           // in a FITS file and a .tbk file.
                           "set isavebk 1\n"
                           "gcbd\n\n\nback\n200 200\n0.3\n1.0\n300\ngcb\n\n" + cls + "n\ny\nbkg\n\n"
                           "wdis 1 final\n\nstop\n",
                           kSeed);
    ASSERT_EQ(r.status, 0) << r.output;
    const SimFile c = read_sim(dir, "gcl.sim");
    ASSERT_EQ(c.obj.size(), 4u) << r.output;
    EXPECT_EQ(c.head[2].substr(c.head[2].size() - 19), "  Cluster z: 0.2000");
    for (const auto& o : c.obj) {
        EXPECT_EQ(o.cls, 1);
        EXPECT_FLOAT_EQ(o.z, 0.2f);
        EXPECT_NEAR(o.x, 100.0f, 60.0f);
    }

    const SimFile m = read_sim(dir, "mcb.sim");
    ASSERT_EQ(m.obj.size(), 6u) << r.output;
    EXPECT_NE(r.output.find("\n  QUASAR   at"), std::string::npos) << r.output;
    const auto& q = m.obj.back();
    EXPECT_EQ(q.cls, 3);
    EXPECT_EQ(m.n.back(), 6);
    EXPECT_FLOAT_EQ(q.z, 0.2f);
    // At the brightest member.
    const auto brightest = std::min_element(m.obj.begin(), m.obj.end() - 1, [](const auto& a, const auto& b) {
        return (a.cls == 1 ? a.mag : 99.0f) < (b.cls == 1 ? b.mag : 99.0f);
    });
    EXPECT_FLOAT_EQ(q.x, brightest->x);
    EXPECT_FLOAT_EQ(q.y, brightest->y);

    EXPECT_NE(r.output.find("     Writing background frame to disk..."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("   .... Making cluster member galaxies ---"), std::string::npos);
    ASSERT_TRUE(dir.exists("bkg.fits"));
    EXPECT_TRUE(xovtest::verified(dir.file("bkg.fits")));
    const xovtest::FitsRead bk = xovtest::read_fits(dir.file("bkg.fits"));
    EXPECT_EQ(bk.n1, 200);
    EXPECT_EQ(bk.n2, 200);
    ASSERT_TRUE(dir.exists("back.tbk"));
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "back.tbk"), 4u * 200u * 200u);
    // The final picture holds the members too: more light than the background.
    const xovtest::FitsRead fin = xovtest::read_fits(dir.file("final.fits"));
    ASSERT_EQ(fin.pix.size(), bk.pix.size());
    double diff = 0.0;
    for (std::size_t k = 0; k < fin.pix.size(); ++k) diff += fin.pix[k] - bk.pix[k];
    EXPECT_GT(diff, 1000.0);
}

TEST(SimDriverCmds, PreviewThenDeclined) {
    TempDir dir;
    write_cls(dir);
    dir.write("cursor.txt", "0 0 q\n");
    const auto r = run_xov(dir,
                           "set ipreview 1\n"
                           "gcll\n" + settings("200 200", "prev") + "clus\n0.2 0\n100 100\nn\n\n\nn\nstop\n",
                           {"XOV_SEED_SECOND=17", "XOV_CURSOR_SCRIPT=" + dir.file("cursor.txt"),
                            "XOV_PLOT_LOG=" + dir.file("plot.log")});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("   ... PGplot preview of simulation field:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("   Do you want to continue? (y=dflt/n): "), std::string::npos);
    EXPECT_NE(dir.read("plot.log").find("pglab \"Y/J\" \"X/I\" \"view\""), std::string::npos);
    EXPECT_FALSE(dir.exists("prev.sim"));
}

}  // namespace
