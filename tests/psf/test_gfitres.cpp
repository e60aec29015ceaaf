// The fitter's log read into galfitres and the result table: missing and
// failed objects, the columns of one- and two-component results, caps,
// components the table does not hold, damaged lines and the title.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/galfitparm.h"
#include "psf/gfitres.h"
#include "support/gfitlog.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_line;
using xovtest::GfLogBlock;
using xovtest::GfLogComponent;
using xovtest::split_lines;

GfLogComponent sersic() {
    GfLogComponent c;
    c.x = 26.12;
    c.y = 25.87;
    c.mag = 19.53;
    c.rad = 3.21;
    c.n = 2.15;
    c.ab = 0.85;
    c.pa = 70.12;
    c.ex = 0.02;
    c.ey = 0.03;
    c.emag = 0.01;
    c.erad = 0.05;
    c.en = 0.04;
    c.eab = 0.01;
    c.epa = 0.5;
    return c;
}

GfLogBlock block(int n, std::vector<GfLogComponent> comps = {sersic()}, double chi = 1.23) {
    GfLogBlock b;
    b.stamp = "field_" + std::to_string(n) + ".fits";
    b.comps = std::move(comps);
    b.chi2nu = chi;
    return b;
}

class GfitRes : public ::testing::Test {
protected:
    // Reads the log text (none: no fit.log) for the objects nums, and
    // writes the table of ngftype components.
    void run(const std::vector<int>& nums, const std::string* log, int ngftype = 1) {
        galfitres().ngftot = static_cast<int>(nums.size());
        for (std::size_t k = 0; k < nums.size(); ++k) galfitres().nxovg(static_cast<int>(k) + 1) = nums[k];
        if (log) dir_.dir().write("fit.log", *log);
        {
            ConsoleCapture cap("");
            rdgfitres();
            out_ = cap.lines();
        }
        std::ostringstream t;
        gfresout(t, ngftype, "fitting title");
        table_ = split_lines(t.str());
        table_.erase(table_.begin(), table_.begin() + 2);  // title and heading
    }
    void run(const std::vector<int>& nums, const std::vector<GfLogBlock>& blocks, int ngftype = 1) {
        const std::string log = xovtest::gfitlog_text(blocks);
        run(nums, &log, ngftype);
    }

    xovtest::InTempDir dir_;
    std::vector<std::string> out_, table_;

private:
    std::unique_ptr<galfitres_t> saved_ = std::make_unique<galfitres_t>(galfitres());

public:
    ~GfitRes() override { galfitres() = *saved_; }
};

std::string xov_num(int n) {
    std::string s = std::to_string(n);
    return std::string(5 - s.size(), ' ') + s;
}

// Line 1 of the sersic() result for object n.
std::string sersic_line1(int n) {
    return xov_num(n) + "   Ser    26.12 0.02    25.87 0.03 19.53 0.01   3.21  0.05 0.85 0.01   70.12 0.50  2.15 0.04";
}

TEST_F(GfitRes, MissingBlocksAreFailed) {
    for (const int ngftype : {1, 2}) {
        SCOPED_TRACE(ngftype);
        run({12, 17, 30}, {block(12), block(30, {sersic()}, 0.9)}, ngftype);
        std::vector<std::string> want = {sersic_line1(12), "   1.23", "   17 failed"};
        if (ngftype == 2) want.push_back("    no fit");
        want.push_back(sersic_line1(30));
        want.push_back("   0.90");
        EXPECT_EQ(table_, want);
        // The number and the columns of the "_" and of "fits".
        EXPECT_GE(find_line(out_, "  ^found object xov#  12 24 28"), 0);
        EXPECT_GE(find_line(out_, "  ^found object xov#  30 24 28"), 0);
    }
}

TEST_F(GfitRes, OneSersicColumnByColumn) {
    run({12}, {block(12)});
    ASSERT_EQ(table_.size(), 2u);
    const std::string& l = table_[0];
    ASSERT_EQ(l.size(), 97u);
    const auto col = [&](int a, int b) { return l.substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a + 1)); };
    EXPECT_EQ(col(1, 5), "   12");
    EXPECT_EQ(col(6, 8), "   ");
    EXPECT_EQ(col(9, 11), "Ser");
    EXPECT_EQ(col(12, 20), "    26.12");
    EXPECT_EQ(col(21, 25), " 0.02");
    EXPECT_EQ(col(26, 34), "    25.87");
    EXPECT_EQ(col(35, 39), " 0.03");
    EXPECT_EQ(col(40, 45), " 19.53");
    EXPECT_EQ(col(46, 50), " 0.01");
    EXPECT_EQ(col(51, 57), "   3.21");
    EXPECT_EQ(col(58, 63), "  0.05");
    EXPECT_EQ(col(64, 68), " 0.85");
    EXPECT_EQ(col(69, 73), " 0.01");
    EXPECT_EQ(col(74, 81), "   70.12");
    EXPECT_EQ(col(82, 86), " 0.50");
    EXPECT_EQ(col(87, 92), "  2.15");
    EXPECT_EQ(col(93, 97), " 0.04");
    EXPECT_EQ(table_[1], "   1.23");  // only the reduced chi-square
}

TEST_F(GfitRes, TwoComponentsColumnByColumn) {
    GfLogComponent d;
    d.type = "expdisk";
    d.x = 25.5;
    d.y = 26.25;
    d.mag = 20.75;
    d.rad = 12.5;
    d.ab = 0.4;
    d.pa = -33.3;
    d.n = 0.5;
    d.ex = 0.1;
    d.ey = 0.2;
    d.emag = 0.03;
    d.erad = 1.25;
    d.eab = 0.02;
    d.epa = 1.5;
    run({7}, {block(7, {sersic(), d}, 12.345)}, 2);
    ASSERT_EQ(table_.size(), 2u);
    EXPECT_EQ(table_[0], sersic_line1(7));
    // Columns 1-7 the chi-square, 9-11 "exp", then its values; an
    // exponential disk has no Sersic columns.
    EXPECT_EQ(table_[1], "  12.35 exp    25.50 0.10    26.25 0.20 20.75 0.03  12.50  1.25 0.40 0.02  -33.30 1.50");
    EXPECT_EQ(galfitres().fgtype(2, 1), "exp ");
    EXPECT_FLOAT_EQ(galfitres().gfpwr(2, 1), 0.5f);  // the fifth number
    EXPECT_FLOAT_EQ(galfitres().gfab(2, 1), 0.4f);

    d.type = "devauc";
    run({7}, {block(7, {d})});
    EXPECT_EQ(galfitres().fgtype(1, 1), "deV ");
    EXPECT_FLOAT_EQ(galfitres().gfpa(1, 1), -33.3f);
    EXPECT_FLOAT_EQ(galfitres().gfpwr(1, 1), 0.5f);
    EXPECT_EQ(table_[0].substr(8, 3), "deV");
}

TEST_F(GfitRes, CapsForTheTable) {
    GfLogComponent c = sersic();
    c.emag = 25.3;
    c.rad = 1500.0;
    c.erad = 150.0;
    c.epa = 12.0;
    run({5}, {block(5, {c})});
    const std::string& l = table_[0];
    EXPECT_EQ(l.substr(45, 5), " 9.99");
    EXPECT_EQ(l.substr(50, 7), " 999.99");
    EXPECT_EQ(l.substr(57, 6), " 99.99");
    EXPECT_EQ(l.substr(81, 5), " 9.99");
}

TEST_F(GfitRes, ComponentsTheTableDoesNotHold) {
    GfLogComponent psf;
    psf.type = "psf";
    psf.x = 40.0;
    psf.mag = 22.0;
    GfLogComponent second = sersic();
    second.mag = 21.0;
    second.n = 4.5;
    GfLogComponent third = sersic();
    third.mag = 18.0;
    run({3}, {block(3, {sersic(), psf, second, third})}, 2);
    EXPECT_EQ(galfitres().fgtype(1, 1), "Ser ");
    EXPECT_EQ(galfitres().fgtype(2, 1), "Ser ");
    EXPECT_FLOAT_EQ(galfitres().gfmag(1, 1), 19.53f);
    EXPECT_FLOAT_EQ(galfitres().gfcx(1, 1), 26.12f);  // not the psf's 40
    EXPECT_FLOAT_EQ(galfitres().gfmag(2, 1), 21.0f);  // not the third's 18
    EXPECT_FLOAT_EQ(galfitres().gfpwr(2, 1), 4.5f);
    EXPECT_FLOAT_EQ(galfitres().chi_nu(1), 1.23f);
}

TEST_F(GfitRes, NoLog) {
    run({4, 9}, nullptr, 2);
    EXPECT_EQ(out_, (std::vector<std::string>{" *** open error: no fit.log file found ***"}));
    EXPECT_EQ(table_, (std::vector<std::string>{"    4 failed", "    no fit", "    9 failed", "    no fit"}));
}

// A reduced chi-square that does not read: that object has no fit, and the
// blocks after it are read as ever.
TEST_F(GfitRes, BadChiSquareIsAFailedFit) {
    std::vector<std::string> l;
    for (const GfLogBlock& b : {block(12), block(17), block(30)})
        for (const std::string& s : xovtest::gfitlog_block(b)) l.push_back(s);
    // The reduced chi-square of the second block.
    int seen = 0;
    for (std::string& s : l)
        if (s.rfind(" Chi^2/nu =", 0) == 0 && ++seen == 2) s = " Chi^2/nu = n/a";
    const std::string log = xovtest::joined(l);
    run({12, 17, 30}, &log);
    EXPECT_GE(find_line(out_, " *** read error after reading model ***"), 0);
    EXPECT_EQ(table_, (std::vector<std::string>{sersic_line1(12), "   1.23", "   17 failed", sersic_line1(30), "   1.23"}));
    EXPECT_EQ(ngfitted(), 2);
}

// The log of a fitter killed while writing a block, or that wrote a block
// without its reduced chi-square: the block of object 12 cut after each of
// its lines, or ended by a dashed line in place of the sky, at the start
// of the log and at its end.  Object 12 is failed, and the complete blocks
// of 14 and 16 give their values as ever.
TEST_F(GfitRes, BlocksCutShort) {
    const std::vector<std::string> whole = xovtest::gfitlog_block(block(12));
    ASSERT_EQ(whole.size(), 14u);
    ASSERT_TRUE(whole[3].starts_with("Input") && whole[8].starts_with(" sersic") && whole[10].starts_with(" sky") &&
                whole[13].starts_with(" Chi^2/nu"));
    std::vector<std::vector<std::string>> damaged;
    for (std::size_t keep = 4; keep < whole.size(); ++keep)
        damaged.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
    GfLogBlock dashed = block(12);
    dashed.with_sky = false;
    damaged.push_back(xovtest::gfitlog_block(dashed));
    const std::string good = xovtest::gfitlog_text({block(14), block(16)});
    const std::vector<std::string> want = {"   12 failed", sersic_line1(14), "   1.23", sersic_line1(16), "   1.23"};
    for (const std::vector<std::string>& d : damaged) {
        const std::string bad = xovtest::joined(d);
        SCOPED_TRACE(bad);
        for (const std::string& log : {bad + good, good + bad}) {
            run({12, 14, 16}, &log);
            EXPECT_EQ(table_, want);
            EXPECT_EQ(ngfitted(), 2);
        }
    }
}

// A fit with more components than the record keeps (neighbours fitted
// with the galaxy): its block runs to the sky and its reduced chi-square.
TEST_F(GfitRes, ManyComponentsAreReadToTheSky) {
    GfLogComponent neighbour;
    neighbour.type = "psf";
    neighbour.mag = 22.0;
    std::vector<GfLogComponent> comps{sersic()};
    for (int i = 0; i < 11; ++i) comps.push_back(neighbour);
    run({12, 14}, {block(12, comps, 2.5), block(14)});
    EXPECT_EQ(table_, (std::vector<std::string>{sersic_line1(12), "   2.50", sersic_line1(14), "   1.23"}));
}

TEST_F(GfitRes, InputLines) {
    // A stamp root with "_" still gives the number.
    GfLogBlock b = block(12);
    b.stamp = "m51_r_12.fits";
    run({12}, {b});
    EXPECT_EQ(table_[0], sersic_line1(12));
    EXPECT_GE(find_line(out_, "  ^found object xov#  12 24 28"), 0);

    // No number: the reading stops.
    b.stamp = "m51_r_x.fits";
    run({12}, {b, block(12)});
    EXPECT_GE(find_line(out_, "  *** read error in xov number ***"), 0);
    EXPECT_EQ(table_, (std::vector<std::string>{"   12 failed"}));
}

TEST_F(GfitRes, BlocksWithoutAnObjectArePassedOver) {
    // Twelve lines without "Input", a block of an object not fitted, and a
    // block of 5 met after 8's (the search goes on from 8): none of them is
    // stored anywhere.
    std::string log;
    for (int i = 0; i < 12; ++i) log += " junk line\n";
    log += xovtest::gfitlog_text({block(99, {sersic()}, 7.0), block(5, {sersic()}, 3.0), block(8), block(5, {sersic()}, 4.0)});
    run({5, 8}, &log);
    EXPECT_EQ(table_, (std::vector<std::string>{sersic_line1(5), "   3.00", sersic_line1(8), "   1.23"}));
}

TEST_F(GfitRes, DamagedParameterLines) {
    struct Case {
        std::string from, to;  // text replaced in the first component line pair
        std::string message;
    };
    const std::vector<Case> cases = {
        {"25.87)    19.53", "25.87)    19.5x", "  ** read error in fit parameter ** comp  1"},
        {"25.87)    19.53     3.21     2.15     0.85    70.12", "25.87)    19.53", "  ** read ended in fit parameter ** comp  1"},
        {"(    0.02,", "(    0.0q,", "  ** read error in fit uncertainty** comp  1"},
        {"     0.03)     0.01     0.05     0.04     0.01     0.50", "     0.03)     0.01", "  ** read ended in fit uncertainty** comp  1"},
        // A value the fitter flags, and more numbers than the type has.
        {"     0.85    70.12", "   *0.85*    70.12", "  ** read error in fit parameter ** comp  1"},
        {"    70.12", "    70.12     1.00", "  ** read error in fit parameter ** comp  1"},
        {"25.87)", "25.87,  1.00)", "  ** read error in fit parameter ** comp  1"},
        {"     0.01     0.50", "     0.01     0.50     0.20", "  ** read error in fit uncertainty** comp  1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        std::string log = xovtest::gfitlog_text({block(12), block(14)});
        const std::size_t at = log.find(c.from);
        ASSERT_NE(at, std::string::npos);
        log.replace(at, c.from.size(), c.to);
        run({12, 14}, &log);
        const int e = find_line(out_, c.message);
        ASSERT_GE(e, 0);
        EXPECT_EQ(out_[static_cast<std::size_t>(e) + 1], "  last read error for obj 12");
        EXPECT_FLOAT_EQ(galfitres().gfcx(1, 1), 26.12f);  // read before the failure
        EXPECT_FLOAT_EQ(galfitres().chi_nu(1), 1.23f);    // the block goes on
        // The fit is not taken for one read back: not counted, and the
        // table says so; the next object is read as ever.
        EXPECT_EQ(ngfitted(), 1);
        EXPECT_EQ(table_, (std::vector<std::string>{"   12 fit not read back", sersic_line1(14), "   1.23"}));
    }
}

TEST_F(GfitRes, TitleAndHeading) {
    galfitres().ngftot = 0;
    std::ostringstream t;
    gfresout(t, 1, "fitting title   ");
    std::vector<std::string> l = split_lines(t.str());
    ASSERT_EQ(l.size(), 2u);
    EXPECT_TRUE(std::regex_match(l[0], std::regex(R"( fitting title:: \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}:morp {15})"))) << l[0];
    EXPECT_EQ(l[1], " xov#   Type     Xc   +/-     Yc    +/-  mag  +/-    rad   +/-  b/a  +/-     PA   +/-");
    std::ostringstream u;
    gfresout(u, 1, std::string(50, 'x'));
    l = split_lines(u.str());
    EXPECT_TRUE(std::regex_match(l[0], std::regex(" x{50}:: \\w{3} \\w{3}"))) << l[0];  // cut to 60
}

}  // namespace
