// The aperture comparison of two photometry runs: which objects count as
// changed, the region file drawn for them, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/devices.h"
#include "common/objcat.h"
#include "common/textfield.h"
#include "display/compaper.h"
#include "display/phmfixture.h"
#include "display/viewerfixture.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::file_lines;
using xovtest::PhmLayout;
using xovtest::ViewerRecords;

// The head line of the region file; every run checked here writes it three times before any
// shapes.
const std::string kHead = "# aperture file for comparison ";

TEST(ChangedApertures, MoreThanHalfAPixel) {
    struct Case {
        float r1, r2;
        bool changed;
    };
    const Case cases[] = {{3.0f, 3.5f, false}, {3.0f, 3.6f, true}, {3.6f, 3.0f, true}, {3.0f, 2.5f, false}, {5.0f, 5.0f, false}};
    for (const Case& c : cases) {
        const std::vector<float> a{c.r1}, b{c.r2};
        EXPECT_EQ(changed_apertures(a, b).size(), c.changed ? 1u : 0u) << c.r1 << " " << c.r2;
    }
    // With all 1500 changed, the list stops at 1000 entries, the 1-based numbers 1 to 1000, and
    // prints one message.
    std::vector<float> a(1500, 3.0f), b(1500, 4.0f);
    ConsoleCapture cap("");
    const std::vector<int> dif = changed_apertures(a, b);
    ASSERT_EQ(dif.size(), 1000u);
    EXPECT_EQ(dif.front(), 1);
    EXPECT_EQ(dif.back(), 1000);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"  ++ max array size for dif reached (1000)"}));
}

class Comparison : public ::testing::Test {
protected:
    // The comparison needs the "sao" display. Three runs are written: one, the same with object
    // 2's radius raised from 4.5 to 5.5 under a name with an extra suffix, and one with the last
    // object dropped, so 3 objects instead of 4.
    void SetUp() override {
        tvparm.display = padto("sao", 8);
        auto s = xovtest::four_objects();
        rec.dir().write("one.phm", xovtest::phm_text(PhmLayout::xovh, s));
        s[1].ids = 5;  // object 2: radius 4.5 -> 5.5
        rec.dir().write("two.phm.BB", xovtest::phm_text(PhmLayout::xovh, s));
        s.pop_back();
        rec.dir().write("three.phm", xovtest::phm_text(PhmLayout::xovh, s));
    }
    std::vector<std::string> run(const std::string& input) {
        ConsoleCapture cap(input);
        compaper(1, 0);
        return cap.lines();
    }
    // The shapes of the comparison go to saoimage1.reg in the fixture directory.
    std::vector<std::string> region() const { return file_lines(rec.dir(), "saoimage1.reg"); }
    ViewerRecords rec;
};

TEST_F(Comparison, IdenticalRunsDrawNothing) {
    // The same file twice: no object changed, so only the head lines are written; the last answer
    // "n" declines the hdr.fix file.
    run("one\none\nn\n");
    EXPECT_EQ(region(), (std::vector<std::string>{kHead, kHead, kHead}));
}

TEST_F(Comparison, ChangedGalaxyWithHeaderFixOldForm) {
    // Two lines for hdr.fix; the one with four words is the old form.
    rec.dir().write("hdr.fix", "# x\n    3 1 1   4\n    1 1 0\n");
    // The empty answer takes the default hdr.fix offered by the prompt.
    const auto out = run("one\ntwo.phm.BB\n\n");
    // Object 2 gets both circles, a cross of boxes 11.0 long (twice 5.5) and its number. Object 3,
    // named in hdr.fix, is drawn as a circle without the leading "-", and object 1 as an arrow.
    EXPECT_EQ(region(), (std::vector<std::string>{kHead, kHead, kHead, "-CIRCLE(  150.,  250.,   4.5)",
                                                  "-CIRCLE(  150.,  250.,   5.5)", "-BOX(  150.,  250.,   0.0,  11.0)",
                                                  "-BOX(  150.,  250.,  11.0,   0.0)", "-TEXT(  158,  258, 4,\"   2\")",
                                                  // The old form: class from word 3, aperture from word 4.
                                                  " CIRCLE(  300.,  310.,   4.5)", "-TEXT(  308,  318, 4,\"   3\")",
                                                  "-ARROW(  100.,  201.,30.0,0.0)", "-TEXT(  108,  209, 4,\"   1\")"}));
    EXPECT_TRUE(xovtest::in_order(out, {"  ... aperture file name: saoimage1.reg       ",
                                        "  Enter first .phm name (++posfil array will be over-written++):  1st aper   3; last aper  21, "
                                        "deld: 2; max aperture number: 10 #line: 1",
                                        "  Enter hdr fixing file name, df=hdr.fix, n=none:   ....# of hdr fixes: 2",
                                        " Aperture file name: saoimage1.reg       ",
                                        " .. Second file: with crosses, fix.hdr: yellow .."}));
    // The first file's objects land in slot 1 of the catalogue, replacing what was there before.
    EXPECT_EQ(objcat.nob(1), 4);
}

TEST_F(Comparison, MissingFileAskedAgain) {
    // A missing file is reported and its name asked again; the run then goes on as with identical
    // files.
    const auto out = run("nofile\none\none\nn\n");
    EXPECT_TRUE(xovtest::in_order(out, {"  Enter first .phm name (++posfil array will be over-written++):   +++ nofile.phm           "
                                        "does not exist ++++"}));
    EXPECT_EQ(region().size(), 3u);
}

TEST_F(Comparison, DifferentCountsRefused) {
    // 4 objects against 3: the run stops before the region file is created.
    const auto out = run("one\nthree\n");
    EXPECT_EQ(out.back(), "  **** comparison will not work, different numbers of objects (     4     3) in phm files");
    EXPECT_FALSE(rec.dir().exists("saoimage1.reg"));
}

TEST_F(Comparison, RefusedForTheDisplayProgram) {
    // "ds" is told to use sao and "tv" is rejected; neither writes a file.
    tvparm.display = padto("ds", 8);
    EXPECT_EQ(run("one\none\nn\n"), (std::vector<std::string>{"  ++ this command does not work for ds, use sao"}));
    tvparm.display = padto("tv", 8);
    EXPECT_EQ(run("one\none\nn\n"), (std::vector<std::string>{"  ++ invalid display platform ++ tv"}));
    EXPECT_FALSE(rec.dir().exists("saoimage1.reg"));
}

}  // namespace
