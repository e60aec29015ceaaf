// The detection threshold setting thresky through the real finders, on the
// ordinary frame (64 stars and galaxies, 40 cosmic-ray hits; sky 1000,
// noise 32).
//
// A negative thresky is a fixed threshold of that many sky sigmas: -100,
// the pipeline's own value, lists the objects whose light reaches 100 sky
// sigmas and nothing fainter.  Near 0 (|thresky| at most 0.0001) the
// threshold is a fraction of the sky, given as the fourth word or asked;
// "afin" takes it as the fixed threshold of every candidate.  At the ends
// of the range (the largest real in size) the threshold is one nothing
// reaches, finite, and the .pos header writes it as its layout writes a
// value too wide for its field, never "inf".
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/ordinaryframe.h"
#include "support/testsupport.h"

namespace {

using xovtest::OrdinaryFrame;
using xovtest::TempDir;
using xovtest::XovRun;
using Places = std::vector<std::pair<int, int>>;

const OrdinaryFrame& frame() {
    static const OrdinaryFrame f;
    return f;
}

const std::string kEnter(40, '\n');

struct PosFile {
    bool exists = false;
    std::string header;
    Places places;
};

PosFile pos_file(const TempDir& dir, const std::string& name) {
    PosFile f;
    if (!dir.exists(name)) return f;
    f.exists = true;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read(name));
    if (!lines.empty()) f.header = lines[0];
    for (std::size_t k = 3; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        int i = 0, j = 0;
        if (in >> i >> j) f.places.emplace_back(i, j);
    }
    return f;
}

bool listed_near(const Places& list, double x, double y, double d) {
    for (const auto& [i, j] : list)
        if (std::fabs(i - x) <= d && std::fabs(j - y) <= d) return true;
    return false;
}

// The central brightness of an object above the sky: a star's central
// pixel holds 0.068 of its light (sigma 1.5), a galaxy's 0.9 / (2 pi 9).
double centre(const xovtest::FrameObject& o) { return o.kind == 's' ? 0.068 * o.flux : 0.9 * o.flux / (2.0 * 3.14159265 * 9.0); }

// Every object whose centre stands at least twice the threshold (ADU
// above the sky) is listed, none below half of it, and no entry lies away
// from an object (no noise, no hit).  The counts of the objects of either
// kind go to bright and faint.
void judge(const std::string& what, const Places& list, double threshold, int& bright, int& faint) {
    SCOPED_TRACE(what);
    bright = faint = 0;
    for (const xovtest::FrameObject& o : frame().objects) {
        if (centre(o) >= 2.0 * threshold) {
            ++bright;
            EXPECT_TRUE(listed_near(list, o.x, o.y, 2)) << o.x << " " << o.y << " " << o.flux;
        }
        if (centre(o) < 0.5 * threshold) {
            ++faint;
            EXPECT_FALSE(listed_near(list, o.x, o.y, 3)) << o.x << " " << o.y << " " << o.flux;
        }
    }
    // On an object: within 4 pixels of a star, 12 of a galaxy (a low
    // threshold reaches bumps of a galaxy's outer light).
    for (const auto& [i, j] : list) {
        bool on_object = false;
        for (const xovtest::FrameObject& o : frame().objects) {
            const double d = o.kind == 's' ? 4.0 : 12.0;
            on_object = on_object || (std::fabs(i - o.x) <= d && std::fabs(j - o.y) <= d);
        }
        EXPECT_TRUE(on_object) << i << " " << j;
    }
}

XovRun finders(const TempDir& dir, const std::string& settings, const std::string& fourth, const std::string& answers = "") {
    return xovtest::run_xov(dir, settings + "rdis 1 field\nfind 1 fld c" + fourth + "\n" + answers + kEnter + "afin 1 af c" + fourth + "\n" + answers + kEnter +
                                     "qfin 1 qf c" + fourth + "\n" + answers + kEnter + "stop\n");
}

TEST(FinderThresholds, MinusHundredIsAFixedThresholdOfHundredSkySigmas) {
    TempDir dir;
    frame().write(dir, "field");
    const XovRun r = finders(dir, "set thresky -100\n", "");
    EXPECT_EQ(r.output.find("  Enter detection threshold"), std::string::npos) << r.output;
    for (const char* name : {"fld.pos", "af.pos", "qf.pos"}) {
        const PosFile f = pos_file(dir, name);
        ASSERT_TRUE(f.exists) << name << "\n" << r.output;
        // 100 sigmas of a sky of 1000 whose noise is 32: 3.2 of the sky.
        const std::size_t at = f.header.find("TH=");
        ASSERT_NE(at, std::string::npos) << f.header;
        EXPECT_NEAR(std::atof(f.header.c_str() + at + 3), 100.0 * OrdinaryFrame::noise() / OrdinaryFrame::kSky, 0.15) << f.header;
        int bright = 0, faint = 0;
        judge(name, f.places, 100.0 * OrdinaryFrame::noise(), bright, faint);
        EXPECT_GT(bright, 5);
        EXPECT_GT(faint, 5);
    }
}

// thresky -0.00005: the threshold, 0.1 of the sky (100 ADU, 3 sky sigmas
// in one pixel), given as the fourth word or answered at the question:
// the same lists both ways, and no noise or hit in them.
TEST(FinderThresholds, NearZeroTheThresholdIsGivenOrAsked) {
    TempDir given, asked;
    frame().write(given, "field");
    frame().write(asked, "field");
    const XovRun g = finders(given, "set thresky -0.00005\n", " 0.1");
    const XovRun a = finders(asked, "set thresky -0.00005\n", "", "0.1\n");
    EXPECT_EQ(g.output.find("  Enter detection threshold"), std::string::npos) << g.output;
    EXPECT_EQ(xovtest::occurrences(a.lines, "  Enter detection threshold in fraction of sky (default:"), 3) << a.output;
    for (const char* name : {"fld.pos", "af.pos", "qf.pos"}) {
        const PosFile fg = pos_file(given, name), fa = pos_file(asked, name);
        ASSERT_TRUE(fg.exists) << name << "\n" << g.output;
        ASSERT_TRUE(fa.exists) << name << "\n" << a.output;
        EXPECT_NE(fg.header.find(" TH=0.1000 "), std::string::npos) << fg.header;
        EXPECT_EQ(fa.header, fg.header);
        EXPECT_EQ(fa.places, fg.places) << name;
        int bright = 0, faint = 0;
        judge(name, fg.places, 0.1 * OrdinaryFrame::kSky, bright, faint);
        EXPECT_EQ(bright, static_cast<int>(frame().objects.size()));
    }
}

// The largest real in size: nothing reaches the threshold, the header
// holds no "inf" (asterisks fill the field of a value too wide for it).
TEST(FinderThresholds, TheLargestRealsGiveAThresholdNothingReaches) {
    for (const char* value : {"3.40282347e+38", "-3.40282347e+38"}) {
        SCOPED_TRACE(value);
        TempDir dir;
        frame().write(dir, "field");
        const XovRun r = finders(dir, std::string("set thresky ") + value + "\n", "");
        EXPECT_EQ(r.output.find(" stays "), std::string::npos) << r.output;
        for (const char* name : {"fld.pos", "af.pos", "qf.pos"}) {
            const PosFile f = pos_file(dir, name);
            ASSERT_TRUE(f.exists) << name << "\n" << r.output;
            EXPECT_EQ(f.header.substr(0, 16), "     0 TH=******") << f.header;
            EXPECT_TRUE(f.places.empty());
            std::istringstream words(dir.read(name));
            for (std::string w; words >> w;) {
                for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (!w.empty() && (w[0] == '-' || w[0] == '+')) w.erase(0, 1);
                EXPECT_TRUE(w.rfind("inf", 0) != 0 && w != "nan" && w.find("th=inf") == std::string::npos && w.find("th=nan") == std::string::npos)
                    << name << ": " << w;
            }
        }
        EXPECT_NE(r.output.find("  ..adopted (average) threshold:******* X sky"), std::string::npos) << r.output;
    }
}

}  // namespace
