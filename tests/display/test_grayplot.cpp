// Gray-scale pictures: what the image call receives (every pixel of the
// section at its place on the plot, in both orientations and with a
// user's scales), the cursor's pixel, the plot file names, and the labels
// of the gray-scale plots.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "common/devices.h"
#include "common/objcat.h"
#include "display/grayplot.h"
#include "display/plabels.h"
#include "display/plotfixture.h"
#include "support/picture.h"

namespace {

using xovtest::ConsoleCapture;
using xovtest::PlotDir;

// The image call of the drawing log: dimensions, element ranges, limits
// and transform.
struct ImagCall {
    int idim = 0, jdim = 0, i1 = 0, i2 = 0, j1 = 0, j2 = 0;
    double a1 = 0, a2 = 0;
    std::array<double, 6> tr{};
};

ImagCall parse_imag(const std::string& line) {
    std::istringstream is(line);
    std::string word, slash;
    ImagCall c;
    is >> word >> c.idim >> c.jdim >> c.i1 >> c.i2 >> c.j1 >> c.j2 >> c.a1 >> c.a2 >> slash;
    for (double& t : c.tr) is >> t;
    EXPECT_EQ(word, "pgimag");
    EXPECT_EQ(slash, "/");
    return c;
}

TEST(GrayMapping, EveryPixelOfTheSectionAtItsPlace) {
    struct Case {
        const char* what;
        int iorient;
        bool user;
        float tr1, tr4, hs, vs;
        // The expected plot position of pixel (I, J) of the section
        // 31..36 (I) x 52..60 (J).
        float (*x)(int i, int j);
        float (*y)(int i, int j);
    };
    const Case cases[] = {
        {"orientation 0", 0, false, 0, 0, 0, 0, [](int, int j) { return float(j); }, [](int i, int) { return float(i); }},
        {"orientation 1", 1, false, 0, 0, 0, 0, [](int i, int) { return float(i); }, [](int, int j) { return float(j); }},
        // x = tr1 + 2 (jend - J), y = tr4 + 0.5 (iend - I).
        {"user, orientation 0", 0, true, 10, 20, 2, 0.5f, [](int, int j) { return 10.0f + 2.0f * float(60 - j); },
         [](int i, int) { return 20.0f + 0.5f * float(36 - i); }},
        // x = tr1 + 2 (I - ibeg + 1), y = tr4 + 0.5 (J - jbeg + 1).
        {"user, orientation 1", 1, true, 10, 20, 2, 0.5f, [](int i, int) { return 10.0f + 2.0f * float(i - 30); },
         [](int, int j) { return 20.0f + 0.5f * float(j - 51); }},
    };
    xovtest::Picture pict(80, 90, 2);
    for (int j = 1; j <= 90; ++j)
        for (int i = 1; i <= 80; ++i) pict.at(i, j) = 1000 * i + j;
    const xov::PlotSection s{31, 52, 36, 60};
    for (const Case& c : cases) {
        PlotDir d;
        ASSERT_EQ(xov::openpg("/null", xov::plotdev.ipinit), 0);
        const xov::GrayMap m = xov::gray_mapping(s, c.iorient, c.user, c.tr1, c.tr4, c.hs, c.vs);
        const std::span<const float> work = xov::gray_section(pict.p(), 1, s);
        xov::gray_image(work, m, 5.0f, 6.0f);
        const std::vector<std::string> log = d.log_of("pgimag ");
        ASSERT_EQ(log.size(), 1u) << c.what;
        const ImagCall call = parse_imag(log[0]);
        // The whole array, and it holds the section and nothing else.
        ASSERT_EQ(call.idim * call.jdim, 6 * 9) << c.what;
        ASSERT_EQ(work.size(), 54u);
        EXPECT_EQ(call.i1, 1);
        EXPECT_EQ(call.i2, call.idim);
        EXPECT_EQ(call.j1, 1);
        EXPECT_EQ(call.j2, call.jdim);
        EXPECT_EQ(call.a1, 5.0);
        EXPECT_EQ(call.a2, 6.0);
        std::vector<int> seen;
        for (int l = 1; l <= call.jdim; ++l)
            for (int k = 1; k <= call.idim; ++k) {
                const int v = static_cast<int>(work[static_cast<std::size_t>((l - 1) * call.idim + k - 1)]);
                const int i = v / 1000, j = v % 1000;
                ASSERT_TRUE(i >= 31 && i <= 36 && j >= 52 && j <= 60) << c.what << " " << v;
                seen.push_back(v);
                const double x = call.tr[0] + call.tr[1] * k + call.tr[2] * l;
                const double y = call.tr[3] + call.tr[4] * k + call.tr[5] * l;
                EXPECT_NEAR(x, c.x(i, j), 1e-4) << c.what << " pixel " << i << "," << j;
                EXPECT_NEAR(y, c.y(i, j), 1e-4) << c.what << " pixel " << i << "," << j;
                // The marks and the cursor use the same mapping.
                EXPECT_FLOAT_EQ(m.x_of(i, j), c.x(i, j)) << c.what;
                EXPECT_FLOAT_EQ(m.y_of(i, j), c.y(i, j)) << c.what;
                EXPECT_EQ(m.i_of(c.x(i, j), c.y(i, j)), i) << c.what;
                EXPECT_EQ(m.j_of(c.x(i, j), c.y(i, j)), j) << c.what;
            }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << c.what;
    }
}

TEST(GrayMapping, WindowOfTheDefaultMappings) {
    const xov::PlotSection s{31, 52, 36, 60};
    // Orientation 0: J from jend (left) to jbeg - 1, I from iend (bottom)
    // to ibeg - 1.
    const xov::PlotWindow w0 = xov::gray_mapping(s, 0, false, 0, 0, 0, 0).window();
    EXPECT_FLOAT_EQ(w0.xmin, 60.0f);
    EXPECT_FLOAT_EQ(w0.xmax, 51.0f);
    EXPECT_FLOAT_EQ(w0.ymin, 36.0f);
    EXPECT_FLOAT_EQ(w0.ymax, 30.0f);
    const xov::PlotWindow w1 = xov::gray_mapping(s, 1, false, 0, 0, 0, 0).window();
    // Orientation 1: I from ibeg - 1 to iend, J from jbeg - 1 to jend.
    EXPECT_FLOAT_EQ(w1.xmin, 30.0f);
    EXPECT_FLOAT_EQ(w1.xmax, 36.0f);
    EXPECT_FLOAT_EQ(w1.ymin, 51.0f);
    EXPECT_FLOAT_EQ(w1.ymax, 60.0f);
    // Any value of the orientation parameter other than 0 is orientation 1.
    EXPECT_EQ(xov::gray_mapping(s, 5, false, 0, 0, 0, 0).iorient, 1);
}

TEST(GrayPlotfile, NamesFromTitles) {
    struct Case {
        const char* title;
        const char* dev;
        int maxlen;
        const char* name;
    };
    const Case cases[] = {
        {"m51", "/ps", 13, "m51.gray"},
        {"  NGC-1234", "/vps", 13, "NGC.gray"},
        {"abcdefghij", "/ps", 13, "abcdefgh.gray"},
        {"abcdefghij", "/ps", 18, "abcdefghij.gray"},
        {"abcdefghijklmno", "/ps", 18, "abcdefghijkl.gray"},
        {"m51", "/png", 13, "pgplot.gray"},
        {"m51", "/gplot", 13, "pgplot.gray"},
        {"         late", "/ps", 13, "pgplot.gray"},
        {"        x late", "/imp", 13, "x.gray"},
        {"", "/vimp", 13, "pgplot.gray"},
        {".m51", "/ps", 13, "pgplot.gray"},
    };
    for (const Case& c : cases) EXPECT_EQ(xov::gray_plotfile(c.title, c.dev, c.maxlen), c.name) << c.title << c.dev;
}

// The labels of the gray-scale plots, on an open device.
class Plabelsb : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(xov::openpg("/null", xov::plotdev.ipinit), 0); }
    int run(const std::string& input, int itrans, int ilabel, const xov::PlotTr& tr) {
        ConsoleCapture cap(input);
        const int r = xov::plabelsb(0.0f, 100.0f, 0.0f, 100.0f, 1, 0, tr, 11, 21, 40, 60, itrans, ilabel);
        out = cap.output();
        return r;
    }
    PlotDir d;
    std::string out;
    const xov::PlotTr unit{0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
};

TEST_F(Plabelsb, ScaleOfTheFirstLine) {
    d.dir().write("scaled.lab", " 2  1.50  10\n3 4 0 0.5\nM51\n");
    ASSERT_EQ(run("scaled.lab\n", 0, 1, unit), 0);
    EXPECT_NE(out.find(" Labelling: enter filename or t for terminal input: "), std::string::npos) << out;
    EXPECT_NE(out.find(" 1 strings will be labelled..\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" 30.0 30.0 40.0 40.0\n"), std::string::npos) << out;
    const std::vector<std::string> t = d.log_of("pgptxt");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], "pgptxt 30.0 40.0 0.0 0.5 \"M51\"");
    // No frame is drawn; the thickness, then at least 3 for the bar, then 1.
    EXPECT_TRUE(d.log_of("pgenv").empty());
    const std::vector<std::string> lw = d.log_of("pgslw");
    EXPECT_EQ(lw, (std::vector<std::string>{"pgslw 2", "pgslw 3", "pgslw 1"}));
}

TEST_F(Plabelsb, ScaleAbsentOrTinyCountsAsOne) {
    for (const char* head : {" 1 1.0\n", " 1 1.0 0.0005\n"}) {
        d.dir().write("plain.lab", std::string(head) + "3 4 0 0\nA\n");
        ASSERT_EQ(run("plain.lab\n", 0, 1, unit), 0);
        EXPECT_EQ(d.log_of("pgptxt").back(), "pgptxt 3.0 4.0 0.0 0.0 \"A\"") << head;
    }
}

TEST_F(Plabelsb, ThreeHundredLabelsAtMost) {
    std::string text = " 1 1.0\n";
    for (int k = 1; k <= 320; ++k) text += std::to_string(k) + " 5 0 0\nL" + std::to_string(k) + "\n";
    d.dir().write("many.lab", text);
    ASSERT_EQ(run("many.lab\n", 0, 1, unit), 0);
    EXPECT_NE(out.find(" 300 strings will be labelled..\n"), std::string::npos) << out.substr(0, 200);
    const std::vector<std::string> t = d.log_of("pgptxt");
    ASSERT_EQ(t.size(), 300u);
    EXPECT_EQ(t.back(), "pgptxt 300.0 5.0 0.0 0.0 \"L300\"");
}

TEST_F(Plabelsb, FileErrorsNameTheLabelBeingRead) {
    d.dir().write("head.lab", "thick 1.0\n3 4 0 0\nA\n");
    d.dir().write("pos.lab", " 1 1.0\n3 4 0 0\nA\n3 x 0 0\nB\n");
    d.dir().write("good.lab", " 1 1.0\n7 8 0 0\nC\n");
    ASSERT_EQ(run("missing.lab\nhead.lab\npos.lab\ngood.lab\n", 0, 1, unit), 0);
    EXPECT_NE(out.find("  ***ERROR in input file ***  0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  ***ERROR in input file ***  2\n"), std::string::npos) << out;
    // Labels of a file with an error are dropped.
    EXPECT_EQ(d.log_of("pgptxt"), (std::vector<std::string>{"pgptxt 7.0 8.0 0.0 0.0 \"C\""}));
}

TEST_F(Plabelsb, TypedLabelsThroughTheTransform) {
    // With itrans: x = tr1 + tr2 (u - ibeg) + tr3 (v - jbeg),
    // y = tr4 + tr5 (u - ibeg) + tr6 (v - jbeg), ibeg 11, jbeg 21.
    const xov::PlotTr tr{100.0f, 2.0f, 0.0f, 50.0f, 0.0f, 0.5f};
    ASSERT_EQ(run("t\n2 1.2\n15 25\n0 0.5\nfirst\n\n\nend\n", 1, 1, tr), 0);
    EXPECT_NE(out.find("  Enter string plot thickness and char. siz:(dflt:"), std::string::npos) << out;
    EXPECT_NE(out.find("   Enter text string (30 chars. max., end to end): "), std::string::npos) << out;
    EXPECT_EQ(d.log_of("pgptxt"), (std::vector<std::string>{"pgptxt 108.0 52.0 0.0 0.5 \"first\""}));
    EXPECT_EQ(d.log_of("pgsch 1.2").size(), 1u);
}

TEST_F(Plabelsb, DirectionBarAndEndOfInput) {
    d.dir().write("one.lab", " 1 1.0\n3 4 0 0\nA\n");
    // ilabel 2: the direction bar of drawscale, arms "N" and "E".
    ASSERT_EQ(run("one.lab\n0\n10\n50 50\n", 0, 2, unit), 0);
    EXPECT_NE(out.find("  Enter angle of rotation for direction bar ["), std::string::npos) << out;
    EXPECT_EQ(d.log_of("pgline").size(), 2u);
    const std::vector<std::string> t = d.log_of("pgptxt");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1].substr(t[1].size() - 3), "\"N\"");
    EXPECT_EQ(t[2].substr(t[2].size() - 3), "\"E\"");
    // End of input at the name or inside the bar questions.
    EXPECT_EQ(run("", 0, 1, unit), 1);
    EXPECT_EQ(run("one.lab\n0\n", 0, 2, unit), 1);
    EXPECT_EQ(run("t\n\n1 1\n0 0\n", 0, 1, unit), 1);
}

TEST(GrayImage, EqualLimitsOfAFlatSky) {
    // A flat section gives a sigma of 0 and so equal limits: drawn, and the
    // log keeps the limits as given.
    PlotDir d;
    ASSERT_EQ(xov::openpg("/null", xov::plotdev.ipinit), 0);
    xovtest::Picture pict(10, 10, 2);
    pict.fill(100);
    const xov::PlotSection s{1, 1, 10, 10};
    xov::gray_image(xov::gray_section(pict.p(), 1, s), xov::gray_mapping(s, 0, false, 0, 0, 0, 0), 100.0f, 100.0f);
    const std::vector<std::string> imag = d.log_of("pgimag ");
    ASSERT_EQ(imag.size(), 1u);
    EXPECT_EQ(imag[0].rfind("pgimag 10 10 1 10 1 10 100.0 100.0 /", 0), 0u) << imag[0];
}

TEST(Plabels, TypedLabelsAfterAFileWithAnErrorStandAlone) {
    // The labels read before the error are dropped, also for the contour
    // plot's labels.
    PlotDir d;
    d.dir().write("bad.lab", " 2 1.5\n1 2 0 0\nfirst\n1 x 0 0\nsecond\n");
    ASSERT_EQ(xov::openpg("/null", xov::plotdev.ipinit), 0);
    ConsoleCapture cap("bad.lab\nt\n\n5 6\n0 0\ntyped\n\n\nend\n");
    const xov::PlotTr tr{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    EXPECT_EQ(xov::plabels(0.0f, 100.0f, 0.0f, 100.0f, 1, 0, tr, 100, 100, 0, 1), 0);
    EXPECT_NE(cap.output().find(" 1 strings will be labelled..\n"), std::string::npos) << cap.output();
    EXPECT_EQ(d.log_of("pgptxt"), (std::vector<std::string>{"pgptxt 5.0 6.0 0.0 0.0 \"typed\""}));
}

}  // namespace
