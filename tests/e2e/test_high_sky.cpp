// Frames whose sky lies above the default adusat (29000): 16-bit files
// (BZERO 32768, values to 65535) without a SATURATE card, on a sky of
// 33,000 and, for comparison, of 1000; a 32-bit file, which tells no
// largest value.  Three stars saturate and bleed along their columns (at
// the file's top, or at a full well of 60000 below it); 13 isolated stars
// stay below; a stretch of a column is dead.
// - The crowded-field photometry ("xovh", "apph", "psph") and the growth-
//   curve photometry ("auph", "aucp") take a real unsaturated star as
//   their reference, its FWHM the stars' own, and class the isolated
//   stars as stars, with and without the saturated stars in the list.
// - Every word that takes a frame's sky leaving out saturated pixels, or
//   finds objects below the saturation, measures the sky from its pixels
//   and finds the stars; where the file gives no level it says so in one
//   line.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/xovarm.h"
#include "photometry/phmread.h"
#include "support/bleedframe.h"
#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::FrameSpec;
using xovtest::FrameStar;
using xovtest::phm_fwhm;
using xovtest::phm_refs;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 360;
constexpr double kSigma = 1.3;                            // the stars' core (FrameSpec's default)
constexpr double kFwhm = 2.3548200450309493 * kSigma;     // 3.06 px
constexpr double kTop = 65535.0;                          // the file's largest value
constexpr int kDeadColumn = 160;                          // between the stars' columns

// 13 isolated stars on a grid, 80 px apart, with peaks from 3000 to
// 25000 above the sky; three saturated stars between them, two sharing a
// column.
std::vector<FrameStar> field_stars(bool saturated, std::vector<char>& is_saturated) {
    std::vector<FrameStar> v;
    is_saturated.clear();
    const double area = 2.0 * 3.14159265358979 * kSigma * kSigma / (1.0 - 0.03);
    for (int k = 0; k < 16; ++k) {
        const double x = 40.0 + 80.0 * (k % 4) + 0.31 * std::sin(1.3 * k), y = 40.0 + 80.0 * (k / 4) + 0.27 * std::cos(2.1 * k);
        if (k == 5 || k == 6 || k == 10) {
            if (!saturated) continue;
            // Saturated stars; 6 and 10 share a column.
            v.push_back({x, y, k == 6 ? 5.0e6 : 3.0e6});
            is_saturated.push_back(1);
            continue;
        }
        const double peak = 3000.0 * std::pow(25000.0 / 3000.0, static_cast<double>((k * 7) % 13) / 12.0);
        v.push_back({x, y, peak * area});
        is_saturated.push_back(0);
    }
    return v;
}

struct Scene {
    const char* what;
    double sky;
    bool saturated;
    double well = kTop;        // the full well: saturated pixels stop there
    int bitpix = USHORT_IMG;   // LONG_IMG: a file that tells no largest value
};

// The frame (16-bit unsigned, no SATURATE) as name.fits and its stars as
// name.pos, in J order; the stars come back in list order.
std::vector<FrameStar> write_scene(const TempDir& dir, const Scene& s, const std::string& name, std::vector<char>& sat) {
    FrameSpec spec;
    spec.ni = spec.nj = kSide;
    spec.sky = s.sky;
    spec.full_well = s.well;
    spec.seed = 5;
    spec.stars = field_stars(s.saturated, sat);
    const xovtest::Image im = draw_bleed_frame(spec);
    std::vector<std::size_t> order(spec.stars.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return std::lround(spec.stars[a].y) < std::lround(spec.stars[b].y); });
    // A dead stretch of a column, as real chips have, across the middle.
    const auto px = [&](int i, int j) {
        if (i == kDeadColumn && j >= kSide / 4 && j <= 3 * kSide / 4) return 0;
        return static_cast<int>(std::clamp(static_cast<double>(im.at(i, j)), 0.0, kTop));
    };
    EXPECT_EQ(xovtest::write_fits(dir.file(name + ".fits"), {{kSide, kSide, s.bitpix, {}, px}}), 0);
    std::vector<xovtest::PosEntry> entries;
    std::vector<FrameStar> listed;
    std::vector<char> listed_sat;
    for (const std::size_t k : order) {
        const FrameStar& st = spec.stars[k];
        const int i = static_cast<int>(std::lround(st.x)), j = static_cast<int>(std::lround(st.y));
        entries.push_back({i, j, 0, px(i, j)});
        listed.push_back(st);
        listed_sat.push_back(sat[k]);
    }
    sat = listed_sat;
    dir.write(name + ".pos", xovtest::pos_text(std::string(60, ' '), entries));
    return listed;
}

void PrintTo(const Scene& s, std::ostream* os) { *os << s.what; }

class HighSkyReference : public ::testing::TestWithParam<Scene> {};

TEST_P(HighSkyReference, RealUnsaturatedReferenceAndStarsClassThree) {
    const Scene& s = GetParam();
    TempDir dir;
    std::vector<char> sat;
    const std::vector<FrameStar> stars = write_scene(dir, s, "fld", sat);

    struct Run {
        const char* name;
        std::string script;  // the command, Enter at the reference question
    };
    const std::vector<Run> runs = {
        {"xh", "xovh 1 xh c 21\nn\n\n\nn\nn\n"},
        {"ap", "apph 1 ap c 21\nn\n"},
        {"ps", "rdis 2 fld\npsph 1 ps c 21\nn\n"},
        {"au", "auph 1 au c 21\n\nn\nn\n"},
        {"ac", "aucp 1 ac c 21\n\nn\nn\n"},
    };
    std::string script = "rdis 1 fld\n";
    for (const Run& r : runs) script += "rpof 1 fld\n" + r.script;
    const XovRun out = run_xov(dir, script + "stop\n");
    EXPECT_EQ(out.status, 0) << out.output;

    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        const std::string file = std::string(r.name) + ".phm";
        ASSERT_TRUE(dir.exists(file)) << out.output;
        const std::string text = dir.read(file);
        xov::PhmLoaded o = xovtest::load_phm(dir, file);
        ASSERT_EQ(o.nob, static_cast<int>(stars.size()));

        // A reference, and every one of them a drawn star below the well.
        const std::vector<int> refs = phm_refs(text);
        ASSERT_GE(refs.size(), 1u) << text.substr(0, 240) << out.output;
        for (const int ref : refs) {
            ASSERT_TRUE(ref >= 1 && ref <= o.nob) << ref;
            EXPECT_EQ(sat[static_cast<std::size_t>(ref - 1)], 0) << "reference " << ref << " is saturated";
        }
        EXPECT_NEAR(phm_fwhm(text), kFwhm, 0.15 * kFwhm) << text.substr(0, 240);

        // The isolated stars come out as stars, the saturated ones not.
        int n = 0, threes = 0;
        for (std::size_t k = 0; k < stars.size(); ++k) {
            if (sat[k] != 0) {
                EXPECT_NE(o.icl[k], 3) << "saturated object " << k + 1;
                continue;
            }
            ++n;
            threes += o.icl[k] == 3;
        }
        EXPECT_EQ(n, 13);
        EXPECT_GE(threes, 12) << threes << " of " << n << " isolated stars in class 3";
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, HighSkyReference,
                         ::testing::Values(Scene{"Sky1000", 1000.0, true}, Scene{"Sky33000", 33000.0, true},
                                           Scene{"Sky33000NoSaturated", 33000.0, false}, Scene{"Sky33000Well60000", 33000.0, true, 60000.0},
                                           Scene{"Sky33000Int32", 33000.0, true, kTop, LONG_IMG}),
                         xovtest::PrintedCaseName());

// The figures of the first line of the output that holds `key`: the
// numbers after it (words that do not read as numbers skipped).
std::vector<double> numbers_after(const std::string& output, const std::string& key) {
    std::vector<double> v;
    const std::size_t a = output.find(key);
    if (a == std::string::npos) return v;
    const std::size_t e = output.find('\n', a);
    std::istringstream in(output.substr(a + key.size(), e - a - key.size()));
    for (std::string w; in >> w;) {
        char* end = nullptr;
        const double x = std::strtod(w.c_str(), &end);
        if (end != w.c_str() && *end == '\0') v.push_back(x);
    }
    return v;
}

int count_of(const std::string& text, const std::string& key) {
    int n = 0;
    for (std::size_t a = text.find(key); a != std::string::npos; a = text.find(key, a + 1)) ++n;
    return n;
}

constexpr const char* kUnknown = "  +++ sky ";
constexpr const char* kUnknownEnd = ": no pixel is taken as saturated; set adusat to the frame's saturation level +++";

struct SweepFrame {
    const char* what;
    int bitpix;
    bool level_known;  // the file's largest value gives the saturation
};

void PrintTo(const SweepFrame& f, std::ostream* os) { *os << f.what; }

class HighSkySweep : public ::testing::TestWithParam<SweepFrame> {};

// Every command that takes a frame's sky after leaving out the pixels at
// its saturation, on a sky of 33,000 with adusat at its default of 29000:
// the sky from the rows' pixels, not a handful, and the finders' stars;
// where the file tells no saturation (32-bit integers), one line that says
// so, names the sky and adusat, and asks for adusat, and still a sound
// measurement.  The old code took the crm1 and gsky skies from a few
// pixels and found no object.
TEST_P(HighSkySweep, EachWordMeasuresTheSkyOrSaysWhy) {
    const SweepFrame& f = GetParam();
    TempDir dir;
    std::vector<char> sat;
    const std::vector<FrameStar> stars = write_scene(dir, Scene{f.what, 33000.0, true, kTop, f.bitpix}, "fld", sat);
    const double noise = std::sqrt(33000.0 + 25.0);

    struct Word {
        const char* name;
        std::string script;
        const char* sky_key;  // the line with the sky, "" when none is printed
        const char* list;     // the position list written, "" when none
    };
    const std::vector<Word> words = {
        {"crm1", "crm1 1 3\n5 5\np\n6\n0\n", "  Sky from  7 rows: ", ""},
        {"crmo", "crmo 1 3\n5 5\np\n6\n0\n", "  Sky from  7 rows: ", ""},
        {"gsky", "gsky 1\n", "  Sky from 20 rows: ", ""},
        {"sky", "sky 1\n\n", "Modal Sky=", ""},
        {"find", "find 1 fi c\n0\n", "", "fi.pos"},
        {"fins", "fins 1 fs c\n0\n", "", "fs.pos"},
        {"qfin", "qfin 1 qf c\n0\n", "", "qf.pos"},
        {"afin", "afin 1 af c\n\n\n\n\n", "", "af.pos"},
        {"xovh", "rpof 1 fld\nxovh 1 xh c 21\nn\n\n\nn\nn\n", "  Computed Back-up sky value: ", ""},
    };
    for (const Word& w : words) {
        SCOPED_TRACE(w.name);
        const XovRun out = run_xov(dir, "rdis 1 fld\n" + w.script + "stop\n");
        EXPECT_EQ(out.status, 0) << out.output;
        // Said once, or not at all where the file gives the level.
        const int said = count_of(out.output, kUnknownEnd);
        EXPECT_EQ(said, f.level_known ? 0 : 1) << out.output;
        if (said == 1) {
            const std::vector<double> v = numbers_after(out.output, kUnknown);
            ASSERT_GE(v.size(), 1u) << out.output;
            EXPECT_NEAR(v[0], 33000.0, 5.0 * noise) << out.output;
            EXPECT_NE(out.output.find(" lies above adusat 29000" + std::string(kUnknownEnd)), std::string::npos) << out.output;
        }
        if (*w.sky_key != '\0') {
            const std::vector<double> v = numbers_after(out.output, w.sky_key);
            ASSERT_GE(v.size(), 2u) << out.output;
            EXPECT_NEAR(v[0], 33000.0, 0.5 * noise) << out.output;
            EXPECT_NEAR(v[1], noise, 0.2 * noise) << out.output;
            // The strip skies print the pixels they took: whole rows.
            if (v.size() >= 3) {
                EXPECT_GE(v[2], 1000.0) << out.output;
            }
        }
        if (*w.list != '\0') {
            ASSERT_TRUE(dir.exists(w.list)) << out.output;
            const std::vector<std::pair<int, int>> found = xovtest::pos_places(dir, w.list);
            for (std::size_t k = 0; k < stars.size(); ++k) {
                if (sat[k] != 0) continue;
                const bool listed = std::any_of(found.begin(), found.end(), [&](const std::pair<int, int>& q) {
                    return std::hypot(q.first - stars[k].x, q.second - stars[k].y) <= 2.5;
                });
                EXPECT_TRUE(listed) << "isolated star at " << stars[k].x << " " << stars[k].y << " not found\n" << out.output;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, HighSkySweep,
                         ::testing::Values(SweepFrame{"Unsigned16", USHORT_IMG, true}, SweepFrame{"Int32", LONG_IMG, false}),
                         xovtest::PrintedCaseName());

}  // namespace
