// The gap-pixel file (.gpx): its header, the counts of gap, missing and
// double mask pixels inside the isolation and the largest aperture with
// pixels exactly at both limits, the box and frame-2 bounds, and the
// refusals of list 2 and an empty frame 2.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/frames.h"
#include "photometry/gappix.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::InTempDir;
using xovtest::split_lines;

TEST(Checkids, CountsUpToTheLimit) {
    int n = 0;
    checkids(4.0f, 4.0f, n);
    checkids(3.9f, 4.0f, n);
    checkids(4.01f, 4.0f, n);
    EXPECT_EQ(n, 2);
}

TEST(Gpxname, UpToTheFirstDot) {
    EXPECT_EQ(gpxname("field.phm"), "field.gpx");
    EXPECT_EQ(gpxname("field.phm.3"), "field.gpx");
    EXPECT_EQ(gpxname("run.2/field.phm"), "run.2/field.gpx");
}

class GapPix : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;
    InTempDir here;
    xovtest::Picture pict{40, 40, 3};
    const std::vector<int> iap1{3, 5, 7, 9, 11};  // D = 11
    // The distances of the two limits: 0.5 D + 0.7071068 for D = 11 and 5.
    const float a = 5.5f + 0.7071068f, b = 2.5f + 0.7071068f;
    std::vector<float> x, y;
    std::vector<int> ids;

    void SetUp() override {
        pic.nii(2) = 30;  // frame 2's picture is narrower than frame 1's
        // 1: the outer limit.  (1, 20) lies at exactly a, (13, 20) at the
        //    box's edge (I + 6) well inside.
        // 2: the isolation limit of aperture 2.  (4, 30) lies at exactly b,
        //    (5, 30) beyond it but inside the outer limit, (1, 30) holds a
        //    value that counts nothing.
        // 3: only values that count nothing.
        // 4: outside the picture, without an isolation aperture.
        // 5: at frame 2's edge; (31, 35) lies beyond frame 2's picture.
        xovtest::set_list(1, {{7, 20, 0}, {1, 30, 0}, {20, 8, 0}, {0, 10, 0}, {30, 35, 0}});
        x = {1.0f + a, 4.0f - b, 20.0f, 0.0f, 30.0f};
        y = {20.0f, 30.0f, 8.0f, 10.0f, 35.0f};
        ids = {5, 2, 5, 0, 5};
        auto m = [&](int i, int j, int v) { pict.at(i, j, 2) = v; };
        m(1, 20, -50);
        m(13, 20, -50);
        m(4, 30, -100);
        m(5, 30, 150);
        m(1, 30, 7);
        m(19, 8, 99);
        m(21, 8, -99);
        m(20, 9, -49);
        m(1, 10, -50);
        m(29, 35, 100);
        m(31, 35, -50);
    }
    std::vector<std::string> run(int nfr, std::vector<std::string>* out = nullptr) {
        ConsoleCapture cap("");
        savegappix(nfr, pict.p(), "field.phm.3", x, y, ids, "a comment", 5, iap1);
        if (out != nullptr) *out = cap.lines();
        return here.dir().exists("field.gpx") ? split_lines(here.dir().read("field.gpx")) : std::vector<std::string>{};
    }
};

TEST_F(GapPix, TheFile) {
    std::vector<std::string> out;
    const auto lines = run(1, &out);
    ASSERT_EQ(lines.size(), 3u + 4u);
    EXPECT_EQ(lines[0], " Transformation gap pixel file (in ids apert, in max apert)");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("a comment {51}[A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}"))) << lines[1];
    EXPECT_EQ(lines[2], " xov#         x          y         gap    missing    double");
    EXPECT_EQ(lines[3], "     1 @      7.2    20.0 --     1    1    0    0    0    0");
    EXPECT_EQ(lines[4], "     2 @      0.8    30.0 --     0    0    1    1    0    1");
    EXPECT_EQ(lines[5], "     4 @      0.0    10.0 --     0    1    0    0    0    0");
    EXPECT_EQ(lines[6], "     5 @     30.0    35.0 --     0    0    0    0    1    1");

    // The diameter and the outer limit on the terminal.
    ASSERT_EQ(out.size(), 1u);
    std::istringstream in(out[0].substr(out[0].find(':') + 1));
    int d = 0;
    float l = 0.0f;
    in >> d >> l;
    EXPECT_EQ(out[0].substr(0, 13), "  apertures: ");
    EXPECT_EQ(d, 11);
    EXPECT_NEAR(l, 38.53f, 0.005f);
}

TEST_F(GapPix, NoMaskNoFile) {
    const std::string msg = "   **** no mask file in frame 2 **** mask marking aborted";
    std::vector<std::string> out;
    EXPECT_TRUE(run(2, &out).empty());
    EXPECT_EQ(out, std::vector<std::string>{msg});
    pic.nii(2) = 0;
    EXPECT_TRUE(run(1, &out).empty());
    EXPECT_EQ(out, std::vector<std::string>{msg});
}

}  // namespace
