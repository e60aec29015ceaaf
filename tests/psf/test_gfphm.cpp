// The photometry-file reader of the galaxy fits: the file question and its
// names, the aperture series and the lines per object, the radius from
// the isolation or bright-galaxy aperture, the reference stars, the object
// limit, damaged lines, and a file written by the crowded-field photometry
// of a small synthetic frame read back.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "interp/setparm.h"
#include "objects/finder.h"
#include "objects/finder_cmd.h"
#include "photometry/crowdphot.h"
#include "photometry/phmfile.h"
#include "psf/gfphm.h"
#include "support/photrun.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::find_line;
using xovtest::split_lines;

const std::string kDate = "Tue Mar  3 14:05:09 2026";

// A header of the xovh layout: apertures first to last by step, the
// reference stars refs, no sectors.
PhmHeader header(int first, int last, int step, std::vector<int> refs = {12, 57}) {
    PhmHeader h;
    h.comment = "galaxy field";
    h.date = kDate;
    h.refs = std::move(refs);
    h.npsfsec = -1;
    h.clsc = {0.5f, 1.25f, 2.75f};
    h.iap2 = 81;
    h.first = first;
    h.last = last;
    h.step = step;
    h.nap = (last - first) / step + 1;
    h.ni = 512;
    h.nj = 512;
    h.ise = 3;
    h.iexap = 10;
    h.fwhm = 2.5f;
    h.ilpos = h.wi1 = 1;
    h.jlpos = h.wj1 = 1;
    h.iupos = h.wi2 = 512;
    h.jupos = h.wj2 = 512;
    return h;
}

// Object n at (10 n + 0.47, 20 n + 0.53), extrapolated magnitude -10 - n / 10,
// error-aperture S/N 10 n, sky 1000 + n, sigma 5 + n / 100, class n % 4,
// isolation aperture 5; bgdiam > 0 makes it a bright galaxy.
PhmObject object(int n, int nap, float bgdiam = 0.0f) {
    PhmObject o;
    o.num = n;
    o.x = 10.0f * static_cast<float>(n) + 0.47f;
    o.y = 20.0f * static_cast<float>(n) + 0.53f;
    o.magids = -9.0f;
    o.exmag = -10.0f - static_cast<float>(n) / 10.0f;
    o.snids = 100.0f;
    o.snerr = 10.0f * static_cast<float>(n);
    o.sky = 1000.0f + static_cast<float>(n);
    o.sig = 5.0f + static_cast<float>(n) / 100.0f;
    o.icls = n % 4;
    o.ids = 5;
    o.ii = 10 * n;
    o.jj = 20 * n + 1;
    for (int k = 1; k <= nap; ++k) o.mags.push_back(-8.0f - 0.1f * static_cast<float>(k));
    o.bgdiam = bgdiam;
    o.bgap = bgdiam > 0.0f ? 9 : 0;
    return o;
}

std::string xovh_text(const PhmHeader& h, const std::vector<PhmObject>& objs) {
    std::ostringstream s;
    write_xovh(s, h, objs, 0);
    return s.str();
}

struct Read {
    PhmLoaded objs;
    std::vector<int> iref;
    int nref = -1;
    std::vector<std::string> out;
};

Read read(const std::string& text, int nmax = 10000) {
    Read r;
    ConsoleCapture cap("");
    std::istringstream in(text);
    readrad3(in, r.objs, r.iref, r.nref, nmax);
    r.out = cap.lines();
    return r;
}

void expect_object(const PhmLoaded& got, int n, float rad) {
    SCOPED_TRACE("object " + std::to_string(n));
    const auto k = static_cast<std::size_t>(n - 1);
    ASSERT_LT(k, got.ri.size());
    // x and y are read from columns 6-11 and 13-18: one decimal, cut.
    EXPECT_FLOAT_EQ(got.ri[k], 10.0f * static_cast<float>(n) + 0.4f);
    EXPECT_FLOAT_EQ(got.rj[k], 20.0f * static_cast<float>(n) + 0.5f);
    EXPECT_EQ(got.ii[k], 10 * n);
    EXPECT_EQ(got.jj[k], 20 * n + 1);
    EXPECT_NEAR(got.rmag[k], -10.0f - static_cast<float>(n) / 10.0f, 1e-5);
    EXPECT_NEAR(got.err[k], 10.0f * static_cast<float>(n), 1e-4);
    EXPECT_NEAR(got.sky[k], 1000.0f + static_cast<float>(n), 1e-3);
    EXPECT_NEAR(got.zsig[k], 5.0f + static_cast<float>(n) / 100.0f, 1e-4);
    EXPECT_EQ(got.icl[k], n % 4);
    EXPECT_FLOAT_EQ(got.rad[k], rad);
}

TEST(Readrad3, ApertureSeriesAndLinesPerObject) {
    struct Case {
        int first, last, step;
        std::string line;
    };
    // 19 apertures: growth curve on two lines, three lines an object; 29:
    // three, four lines an object; 33: four growth-curve lines, five lines
    // an object.
    const std::vector<Case> cases = {
        {4, 40, 2, " 1st aper   4; last aper  40, deld: 2; max aperture number: 19 #line: 2"},
        {4, 60, 2, " 1st aper   4; last aper  60, deld: 2; max aperture number: 29 #line: 3"},
        {4, 68, 2, " 1st aper   4; last aper  68, deld: 2; max aperture number: 33 #line: 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const PhmHeader h = header(c.first, c.last, c.step);
        std::vector<PhmObject> objs;
        for (int n = 1; n <= 4; ++n) objs.push_back(object(n, h.nap, n == 3 ? 42.0f : 0.0f));
        const Read r = read(xovh_text(h, objs));
        EXPECT_EQ(r.out.front(), c.line);
        ASSERT_EQ(r.objs.nob, 4);
        for (int n = 1; n <= 4; ++n) expect_object(r.objs, n, n == 3 ? 21.0f : 6.0f);  // (4 + 4 x 2) / 2; 42 / 2
        EXPECT_EQ(r.out.back(), "   ... total number of objs read:  4");
        EXPECT_EQ(r.objs.comment.substr(0, 14), " galaxy field ");
    }
}

TEST(Readrad3, ReferenceStars) {
    // "12 57 0" on the reference line, then twelve more on continuation lines.
    std::vector<int> refs = {12, 57};
    const PhmHeader h = header(4, 40, 2, refs);
    std::string text = xovh_text(h, {object(1, h.nap)});
    Read r = read(text);
    EXPECT_EQ(r.nref, 2);
    EXPECT_EQ(r.iref, refs);
    EXPECT_EQ(r.out[1], "   Total number of reference star read:  2");

    for (int k = 100; k < 112; ++k) refs.push_back(k);
    r = read(xovh_text(header(4, 40, 2, refs), {object(1, h.nap)}));
    EXPECT_EQ(r.nref, 14);
    EXPECT_EQ(r.iref, refs);

    // 250 reference stars: the first 200 are kept.
    refs.clear();
    for (int k = 1; k <= 250; ++k) refs.push_back(1000 + k);
    r = read(xovh_text(header(4, 40, 2, refs), {object(1, h.nap)}));
    EXPECT_EQ(r.nref, 200);
    ASSERT_EQ(r.iref.size(), 200u);
    EXPECT_EQ(r.iref.back(), 1200);
    EXPECT_EQ(r.objs.nob, 1);
}

TEST(Readrad3, ObjectLimit) {
    const PhmHeader h = header(4, 20, 2);
    std::vector<PhmObject> objs;
    for (int n = 1; n <= 10001; ++n) objs.push_back(object(n % 50 + 1, h.nap));
    const Read r = read(xovh_text(h, objs), 10000);
    EXPECT_EQ(r.objs.nob, 10000);
    EXPECT_EQ(r.out[r.out.size() - 2], "   *** warning, number of objects exceed  10000  not all objects read **");
    EXPECT_EQ(r.out.back(), "   ... total number of objs read:  10000");
}

// Replaces columns c1.. of line `line` (0-based line index) of text.
std::string damaged(const std::string& text, int line, int c1, const std::string& with) {
    std::vector<std::string> l = split_lines(text);
    std::string& s = l[static_cast<std::size_t>(line)];
    if (s.size() < static_cast<std::size_t>(c1 - 1) + with.size()) s.resize(static_cast<std::size_t>(c1 - 1) + with.size(), ' ');
    s.replace(static_cast<std::size_t>(c1 - 1), with.size(), with);
    return xovtest::joined(l);
}

TEST(Readrad3, DamagedLinesSkipTheirObject) {
    // Header: reference line, sky line, "#secinfo", "#posinfo"; then three
    // lines an object (19 apertures) or four (29).
    struct Case {
        int last;        // 40: three lines an object, 60: four
        int line_in_obj; // 0 object line, 1 growth line, 2 continuation line
        int col;
        std::string with;
        std::string message;
    };
    const std::vector<Case> cases = {
        {40, 0, 27, "  x.yz ", "   ** read error headerline, obj# 2  obj skipped"},
        {60, 0, 110, "a1", "   ** read error headerline, obj# 2  obj skipped"},
        {40, 1, 107, "7x", "   ** read error ids, obj# 2  obj skipped"},
        {60, 1, 40, "--3.5", "   ** read error ids, obj# 2  obj skipped"},  // a growth-curve magnitude
        {40, 2, 14, "4?2", "   ** read error BG, obj# 2  obj skipped"},
        {60, 2, 14, "4?2", "   ** read error BG, obj# 2  obj skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + " at line " + std::to_string(c.line_in_obj) + " of " + std::to_string(c.last));
        const PhmHeader h = header(4, c.last, 2);
        std::vector<PhmObject> objs;
        for (int n = 1; n <= 3; ++n) objs.push_back(object(n, h.nap, n == 2 ? 42.0f : 0.0f));
        const int per = c.last == 40 ? 3 : 4;
        const std::string text = damaged(xovh_text(h, objs), 4 + per + c.line_in_obj, c.col, c.with);
        const Read r = read(text);
        ASSERT_EQ(r.objs.nob, 3);
        EXPECT_GE(find_line(r.out, c.message), 0);
        expect_object(r.objs, 1, 6.0f);
        expect_object(r.objs, 3, 6.0f);
        // The skipped object keeps its number, with no values a fit could use.
        EXPECT_EQ(r.objs.icl[1], 0);
        EXPECT_EQ(r.objs.err[1], 0.0f);
        EXPECT_EQ(r.objs.rad[1], 0.0f);
    }
}

TEST(Readrad3, HeaderErrorsAndShortFiles) {
    const PhmHeader h = header(4, 40, 2);
    const std::string text = xovh_text(h, {object(1, h.nap), object(2, h.nap)});
    Read r = read(damaged(text, 1, 43, "4x0"));
    EXPECT_EQ(r.objs.nob, 0);
    EXPECT_EQ(r.out, (std::vector<std::string>{"  ** .phm file read error, reading aborted at obj 0"}));
    r = read(split_lines(text)[0] + "\n");
    EXPECT_EQ(r.objs.nob, 0);
    // A file that ends inside the second object keeps the first.
    std::vector<std::string> l = split_lines(text);
    l.resize(l.size() - 2);
    r = read(xovtest::joined(l));
    EXPECT_EQ(r.objs.nob, 1);
    expect_object(r.objs, 1, 6.0f);
}

class Mordaper2 : public ::testing::Test {
protected:
    xovtest::SavedRecords saved_;
    xovtest::InTempDir dir_;
    int nsct_ = pic.nsct(1);
    void TearDown() override { pic.nsct(1) = nsct_; }
};

TEST_F(Mordaper2, NamesRootsAndMissingFiles) {
    const PhmHeader h = header(4, 40, 2);
    const std::string text = xovh_text(h, {object(1, h.nap), object(2, h.nap)});
    dir_.dir().write("field.phm", text);
    dir_.dir().write("field.phm.B", text);
    dir_.dir().write("field.phm.3", text);
    struct Case {
        int nsct;
        std::string typed;
        std::string root;
    };
    const std::vector<Case> cases = {
        {0, "field", "field"}, {0, "field.phm", "field"}, {0, "field.phm.B", "field"}, {3, "field", "field"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        pic.nsct(1) = c.nsct;
        objcat.nob(1) = 0;
        PhmLoaded objs;
        std::vector<int> refs;
        int nref = 0;
        std::string comstr, root;
        ConsoleCapture cap("nothere\n" + c.typed + "\n");
        ASSERT_EQ(mordaper2(1, objs, 10000, refs, nref, comstr, root), 0);
        const std::vector<std::string> out = cap.lines();
        const std::string missing = c.nsct == 3 ? "nothere.phm.3       " : "nothere.phm         ";
        EXPECT_EQ(out[0], "  Enter .phm name (++posfil array will be over-written++):   +++ " + missing + " does not exist ++++");
        EXPECT_EQ(root, c.root);
        EXPECT_EQ(comstr, objs.comment);
        EXPECT_EQ(nref, 2);
        ASSERT_EQ(objcat.nob(1), 2);
        EXPECT_EQ(objcat.ijoi(2, 1), 20);  // 20.4 to the nearest pixel
        EXPECT_EQ(objcat.ijoj(2, 1), 41);  // 40.5
    }
    PhmLoaded objs;
    std::vector<int> refs;
    int nref = 0;
    std::string comstr, root;
    ConsoleCapture cap("nothere\n");
    EXPECT_EQ(mordaper2(1, objs, 10000, refs, nref, comstr, root), 1);  // end of input
}

// The crowded-field photometry of a small frame writes the file; the
// reader gives back what the run measured.
TEST_F(Mordaper2, ReadsWhatThePhotometryWrote) {
    xovtest::photometry_defaults();
    xovarm.adusat = 60000.0f;
    xovtest::Picture store(160, 160, 3);
    store.noise(1000.0, 5.0, 7);
    const double pos[][3] = {{40.3, 50.8, 3000}, {110.6, 45.2, 1500}, {80.1, 110.4, 6000},
                             {35.7, 120.9, 800}, {120.2, 125.6, 2500}};
    for (const auto& s : pos) store.star(s[0], s[1], s[2], 1.6);
    store.star(75.4, 70.2, 900, 4.0);  // a broad one
    {
        ConsoleCapture cap("0\n");
        int nfr = 1;
        finobd(nfr, "gfx", "fitting test", 0.0f, kFindLocal, store.p());
    }
    {
        ConsoleCapture cap("y\n\n\n\n");
        xovdri({1, 0, 0, 21}, "gfx", "fitting test", kXovh, store.p());
    }
    const CrowdTables& t = crowdtables();
    ASSERT_GE(t.nob, 5);
    PhmLoaded objs;
    std::vector<int> refs;
    int nref = 0;
    std::string comstr, root;
    {
        ConsoleCapture cap("gfx\n");
        ASSERT_EQ(mordaper2(2, objs, 10000, refs, nref, comstr, root), 0);
    }
    EXPECT_EQ(root, "gfx");
    ASSERT_EQ(objs.nob, t.nob);
    ASSERT_EQ(objcat.nob(2), t.nob);
    for (int n = 1; n <= t.nob; ++n) {
        SCOPED_TRACE(n);
        const auto k = static_cast<std::size_t>(n - 1);
        // Two decimals written, one read: cut toward zero.
        EXPECT_NEAR(objs.ri[k], std::trunc(std::round(t.reali[k] * 100.0f) / 10.0f) / 10.0f, 1e-3);
        EXPECT_NEAR(objs.rj[k], std::trunc(std::round(t.realj[k] * 100.0f) / 10.0f) / 10.0f, 1e-3);
        EXPECT_EQ(objcat.ijoi(n, 2), static_cast<int>(std::lround(objs.ri[k])));
        EXPECT_NEAR(objs.rmag[k], t.exmag[k], 0.0051);
        EXPECT_NEAR(objs.err[k], std::min(t.skyerr[k], 999.9f), 0.051);
        EXPECT_NEAR(objs.sky[k], t.sky[k], 0.00051);
        EXPECT_NEAR(objs.zsig[k], std::min(t.zsig[k], 999.99f), 0.00051);
        EXPECT_EQ(objs.icl[k], t.icls[k]);
        EXPECT_EQ(objs.ids[k], t.ids[k]);
    }
}

}  // namespace
