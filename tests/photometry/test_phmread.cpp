// Reading photometry files back: the header reader shared by the readers,
// and readrad2 over files of every layout as the writers lay them down,
// with its messages, damaged lines and files that end early.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/textfield.h"
#include "common/textfmt.h"
#include "interp/parmtable.h"
#include "objects/phmhead.h"
#include "photometry/linemarks.h"
#include "photometry/phmfile.h"
#include "photometry/phmread.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::joined;
using xovtest::split_lines;

const std::string kDate = "Tue Mar  3 14:05:09 2026";
// The line readrad2 prints when the file carries no aperture step and the ideld it was given is
// used instead; only the aucp cases expect it.
const std::string kIdeldMessage = "  ++ ideld=0, ideld from xovarm.dat used ++ ";

// The aperture step of the built-in settings, given to the readers for a
// file whose header has none.
const int kIdeld = default_photparm().ideld;

// The layouts the writers can produce; xovh4 is the xovh writer called with 1 instead of 0 as its
// last argument.
enum class Layout { xovh, xovh4, psph, auph, aucp };

// Used only to label SCOPED_TRACE output.
const char* layout_name(Layout l) {
    switch (l) {
        case Layout::xovh: return "xovh";
        case Layout::xovh4: return "xovh icflag 1";
        case Layout::psph: return "psph";
        case Layout::auph: return "auph";
        case Layout::aucp: return "aucp";
    }
    return "?";
}

// Renders a header and objects through the writer for the layout, so every test reads back exactly
// what that writer lays down.
std::string file_text(Layout l, const PhmHeader& h, const std::vector<PhmObject>& objs) {
    std::ostringstream out;
    switch (l) {
        case Layout::xovh: write_xovh(out, h, objs, 0); break;
        case Layout::xovh4: write_xovh(out, h, objs, 1); break;
        case Layout::psph: write_psph(out, h, objs); break;
        case Layout::auph: write_auph(out, h, objs); break;
        case Layout::aucp: write_aucp(out, h, objs); break;
    }
    return out.str();
}

// Without sectors, twelve reference stars: the xovh and psph files carry
// one continuation reference line for the reader to pass over.
PhmHeader header(int nap = 10) {
    // The aperture series runs from 3 in steps of 2, so last = 3 + (nap - 1) * 2; for nap 10 that
    // is 21, the value the header tests expect. The position and window limits span the whole 2048
    // by 4096 picture.
    PhmHeader h;
    h.comment = "reader test";
    h.date = kDate;
    for (int k = 101; k <= 112; ++k) h.refs.push_back(k);
    h.npsfsec = -1;
    h.clsc = {0.5f, 1.25f, 2.75f};
    h.iap2 = 81;
    h.first = 3;
    h.step = 2;
    h.nap = nap;
    h.last = 3 + (nap - 1) * 2;
    h.ni = 2048;
    h.nj = 4096;
    h.ise = 3;
    h.iexap = 30;
    h.fwhm = 2.5f;
    h.nsecpos = 0;
    h.ilpos = h.wi1 = 1;
    h.jlpos = h.wj1 = 1;
    h.iupos = h.wi2 = 2048;
    h.jupos = h.wj2 = 4096;
    return h;
}

// Gives nap growth magnitudes base + 0.37 k for k = 1..nap; base -12 gives -11.63, -11.26 and so
// on.
std::vector<float> series(int nap, float base) {
    std::vector<float> m;
    for (int k = 1; k <= nap; ++k) m.push_back(base + 0.37f * static_cast<float>(k));
    return m;
}

// A star, a bright galaxy (with the "*BG" and "*ss" forms of its
// continuation line) and an object outside the picture.
std::vector<PhmObject> objects(int nap = 10) {
    // The star: ii and jj are its position rounded, which is what the reader is expected to hand
    // back.
    PhmObject a;
    a.num = 1;
    a.x = 123.46f;
    a.y = 45.67f;
    a.magids = -9.5f;
    a.exmag = -10.12f;
    a.snids = 300.0f;
    a.snerr = 55.5f;
    a.peak = 1000.0f;
    a.nnei = 2;
    a.sky = 1234.568f;
    a.sig = 12.345f;
    a.delmag = 0.2f;
    a.iclp = 1;
    a.c2 = 1.5f;
    a.icls = 2;
    a.ids = 5;
    a.ii = 123;
    a.jj = 46;
    a.idob = 1;
    a.mags = series(nap, -12.0f);

    // The galaxy starts as a copy of the star, so any field not set again below keeps the star's
    // value. bgdiam 24 becomes the xovh radius of 12 in wanted().
    PhmObject b = a;
    b.num = 2;
    b.x = 812.54f;
    b.y = 601.5f;
    b.exmag = -14.25f;
    b.snerr = 999.9f;
    b.sky = 1500.25f;
    b.sig = 20.5f;
    b.icls = 1;
    b.ids = 7;
    b.ii = 813;
    b.jj = 602;
    b.mags = series(nap, -16.0f);
    b.bgdiam = 24.0f;
    b.bgap = 5;
    b.sinc = 1.0f;

    // The object outside the picture: a negative x, 99 in every magnitude, a sky of -99 and
    // isolation aperture 0.
    PhmObject c;
    c.num = 3;
    c.x = -5.0f;
    c.y = 12.0f;
    c.magids = c.exmag = c.delmag = 99.0f;
    c.sky = -99.0f;
    c.sig = 0.0f;
    c.c2 = 9.0f;
    c.ids = 0;
    c.ii = -5;
    c.jj = 12;
    c.mags.assign(static_cast<std::size_t>(nap), 99.0f);
    return {a, b, c};
}

// The per-object values readrad2 fills, one field for each array that expect_loaded checks.
struct Want {
    int ii, jj;
    float rmag, err, sky, zsig;
    int icl, ids;
    float rad;
};

// What a skipped object holds: zeros everywhere except the 99 magnitude.
const Want kSkipped = {0, 0, 99.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0.0f};

// What readrad2 gives for objects(): the galaxy's radius is half its
// bright-galaxy diameter in the xovh layout, else half the diameter of its
// isolation aperture; step the aperture step the reader uses.
std::vector<Want> wanted(bool bg, int step) {
    // The aperture diameter is first + (ids - 1) * step with first fixed at 3 as in header(); at
    // step 2, ids 5 gives 11 / 2 = 5.5, ids 7 gives 7.5 and ids 0 gives (3 - 2) / 2 = 0.5. Each
    // row takes rmag from exmag, err from snerr, zsig from sig and icl from icls.
    const auto radius = [&](int ids) { return static_cast<float>(3 + (ids - 1) * step) / 2.0f; };
    return {
        {123, 46, -10.12f, 55.5f, 1234.568f, 12.345f, 2, 5, radius(5)},
        {813, 602, -14.25f, 999.9f, 1500.25f, 20.5f, 1, 7, bg ? 12.0f : radius(7)},
        {-5, 12, 99.0f, 0.0f, -99.0f, 0.0f, 0, 0, radius(0)},
    };
}

void expect_loaded(const PhmLoaded& got, const std::vector<Want>& want) {
    // Every array's size is asserted first so the loop below never indexes past the end of one.
    ASSERT_EQ(got.nob, static_cast<int>(want.size()));
    ASSERT_EQ(got.ii.size(), want.size());
    for (const auto* v : {&got.jj, &got.ids, &got.icl}) ASSERT_EQ(v->size(), want.size());
    for (const auto* v : {&got.rad, &got.rmag, &got.err, &got.sky, &got.zsig}) ASSERT_EQ(v->size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE("object " + std::to_string(k + 1));
        const Want& w = want[k];
        EXPECT_EQ(got.ii[k], w.ii);
        EXPECT_EQ(got.jj[k], w.jj);
        EXPECT_FLOAT_EQ(got.rmag[k], w.rmag);
        EXPECT_FLOAT_EQ(got.err[k], w.err);
        EXPECT_FLOAT_EQ(got.sky[k], w.sky);
        EXPECT_FLOAT_EQ(got.zsig[k], w.zsig);
        EXPECT_EQ(got.icl[k], w.icl);
        EXPECT_EQ(got.ids[k], w.ids);
        EXPECT_FLOAT_EQ(got.rad[k], w.rad);
    }
}

// The reader's closing line: its text, then the count (free form).
void expect_total(const std::string& line, int n) {
    // The prefix must match character for character. The rest is checked both as an integer and as
    // exactly one blank followed by the digits.
    const std::string text = "   ... total number of objs read: ";
    ASSERT_EQ(line.substr(0, text.size()), text) << line;
    EXPECT_EQ(std::stoi(line.substr(text.size())), n) << line;
    EXPECT_EQ(line.substr(text.size()), " " + std::to_string(n)) << line;
}

// The reader's aperture summary line, with the first aperture fixed at 3; summary(21, 3, 7, 1)
// gives the line spelled out in AucpTakesTheStepFromTheParameter.
std::string summary(int last, int step, int nap, int nline) {
    return " 1st aper " + fmt::I(3, 3) + "; last aper " + fmt::I(last, 3) + ", deld:" + fmt::I(step, 2) +
           "; max aperture number:" + fmt::I(nap, 3) + " #line:" + fmt::I(nline, 2);
}

// What a read returns: the loaded arrays and the console lines printed while reading.
struct Loaded {
    PhmLoaded got;
    std::vector<std::string> out;
};

// Runs readrad2 on the text with console output captured. nmax caps the number of objects, and
// ideld is the step used for a file without one.
Loaded read(const std::string& text, int ideld = kIdeld, int nmax = 10000) {
    Loaded r;
    ConsoleCapture cap("");
    std::istringstream in(text);
    readrad2(in, r.got, nmax, ideld);
    // Taken while the capture is still in scope, so every line the reader printed is included.
    r.out = cap.lines();
    return r;
}

// ---------------------------------------------------------------- readrad2

TEST(Readrad2, ReadsEveryLayout) {
    struct Case {
        Layout layout;
        int nap;
    };
    // The nap values 5 to 30 vary the number of aperture lines per object, (nap - 1) / 10 + 1: one
    // for nap 10, two for 12 or 20, three for 21, 25 or 30.
    const std::vector<Case> cases = {
        {Layout::xovh, 10},  {Layout::xovh4, 10}, {Layout::psph, 10}, {Layout::psph, 5},  {Layout::auph, 10},
        {Layout::aucp, 10},  {Layout::xovh, 25},  {Layout::xovh4, 30}, {Layout::psph, 25}, {Layout::auph, 25},
        {Layout::aucp, 21},  {Layout::xovh, 12},  {Layout::auph, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(layout_name(c.layout)) + ", nap " + std::to_string(c.nap));
        const bool aucp = c.layout == Layout::aucp;
        // The aucp file has no step: the one given is taken.  Every other
        // file's own step wins over the one given.
        const PhmHeader h = header(c.nap);
        const std::string text = file_text(c.layout, h, objects(c.nap));
        // A step of 7 for files that carry their own step shows that the file's step wins. aucp is
        // given 2, the header's step, so wanted(..., 2) holds for it as well.
        const Loaded r = read(text, aucp ? 2 : 7);
        // The bright-galaxy diameter sets the radius only in the two xovh forms.
        expect_loaded(r.got, wanted(c.layout == Layout::xovh || c.layout == Layout::xovh4, 2));
        // The comment is the first 60 characters of the file's first line.
        EXPECT_EQ(r.got.comment, split_lines(text)[0].substr(0, 60));
        std::vector<std::string> want_out;
        if (aucp) want_out.push_back(kIdeldMessage);
        want_out.push_back(summary(h.last, 2, c.nap, (c.nap - 1) / 10 + 1));
        // Output is the optional step message, the summary and the closing total, with nothing
        // else.
        ASSERT_EQ(r.out.size(), want_out.size() + 1) << joined(r.out);
        for (std::size_t k = 0; k < want_out.size(); ++k) EXPECT_EQ(r.out[k], want_out[k]);
        expect_total(r.out.back(), 3);
    }
}

// Objects whose apertures held blank pixels carry the mark after the
// layout's last column of their object line: the columns before it stay
// as they were, and every layout reads back the same objects, the marked
// ones known as such.
TEST(Readrad2, BlankMarkAfterTheObjectLineReadsBack) {
    for (const Layout l : {Layout::xovh, Layout::psph, Layout::auph, Layout::aucp}) {
        SCOPED_TRACE(layout_name(l));
        // aucp gets the header's step; the other layouts get 7 to show their own step is used.
        const int ideld = l == Layout::aucp ? 2 : 7;
        const PhmHeader h = header(10);
        std::vector<PhmObject> objs = objects(10);
        const std::string plain = file_text(l, h, objs);
        // Only the first two objects are marked, so exactly two lines should differ from the plain
        // file.
        objs[0].blank = true;
        objs[1].blank = true;
        const std::string text = file_text(l, h, objs);
        const std::vector<std::string> a = split_lines(plain), b = split_lines(text);
        ASSERT_EQ(a.size(), b.size());
        int marked = 0;
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (a[k] == b[k]) continue;
            ++marked;
            // The same line, then one blank and the mark's word.
            EXPECT_EQ(b[k], a[k] + " +blank");
            // The unmarked line, trimmed of trailing blanks, ends in column 111, so the mark
            // begins right after it.
            EXPECT_EQ(trimr(a[k]).size(), 111u) << a[k];
        }
        EXPECT_EQ(marked, 2);
        const Loaded r = read(text, ideld);
        const Loaded q = read(plain, ideld);
        ASSERT_EQ(r.got.nob, 3);
        ASSERT_EQ(q.got.nob, 3);
        expect_loaded(r.got, wanted(l == Layout::xovh, 2));
        // The mark changes nothing the reader computes; only the blank array tells the files
        // apart.
        EXPECT_EQ(r.got.rmag, q.got.rmag);
        EXPECT_EQ(r.got.icl, q.got.icl);
        EXPECT_EQ(r.got.sky, q.got.sky);
        // One flag per object, in file order.
        EXPECT_EQ(r.got.blank, (std::vector<char>{1, 1, 0}));
        EXPECT_EQ(q.got.blank, (std::vector<char>{0, 0, 0}));
    }
}

// Every mark an object line may end in (blank pixels in its apertures, a
// blend, a failed centring), alone and together, on lines in their columns
// and on a line grown by a value too wide for its field: the marked file
// reads back with the same numbers as the file without marks, by the
// reader of the morphology commands and by that of the galaxy fits (its
// growth magnitudes and C2 too), and only the blank-pixel mark is kept.
TEST(Readrad2, EveryMarkAfterTheObjectLineReadsBackWithTheSameNumbers) {
    struct Marks {
        const char* what;
        LineMarks m;
    };
    // LineMarks takes blank, blend and nocentre in that order, matching the words in each entry.
    const std::vector<Marks> marks = {{"+blank", {true, false, false}},
                                      {"+blend", {false, true, false}},
                                      {"+nocentre", {false, false, true}},
                                      {"+blend +nocentre", {false, true, true}},
                                      {"+blank +blend +nocentre", {true, true, true}}};
    // Each reader's numbers of a file's objects.
    const auto read_both = [](const std::string& text, PhmLoaded& morph, PhmLoaded& fits) {
        // Both readers work on their own stream over the same text. The fits reader needs
        // read_phm_head first and then continues on that stream.
        ConsoleCapture cap("");
        std::istringstream a(text);
        readrad2(a, morph, 100, kIdeld);
        std::istringstream b(text);
        PhmHead h;
        ASSERT_TRUE(read_phm_head(b, h, "", kIdeld));
        PhmReadRule rule;
        // Asks the objects reader for the C2 values as well, so expect_same can compare them.
        rule.c2 = true;
        read_phm_objects(b, h, fits, 100, true, rule);
    };
    // Compares every array both readers fill, including the positions ri and rj and C2.
    const auto expect_same = [](const PhmLoaded& got, const PhmLoaded& want) {
        EXPECT_EQ(got.nob, want.nob);
        EXPECT_EQ(got.ii, want.ii);
        EXPECT_EQ(got.jj, want.jj);
        EXPECT_EQ(got.ri, want.ri);
        EXPECT_EQ(got.rj, want.rj);
        EXPECT_EQ(got.ids, want.ids);
        EXPECT_EQ(got.icl, want.icl);
        EXPECT_EQ(got.rad, want.rad);
        EXPECT_EQ(got.rmag, want.rmag);
        EXPECT_EQ(got.err, want.err);
        EXPECT_EQ(got.sky, want.sky);
        EXPECT_EQ(got.zsig, want.zsig);
        EXPECT_EQ(got.c2, want.c2);
    };
    for (const Layout l : {Layout::xovh, Layout::psph, Layout::auph, Layout::aucp})
        for (const bool grown : {false, true})
            for (const Marks& mk : marks) {
                SCOPED_TRACE(std::string(layout_name(l)) + (grown ? ", a grown line" : "") + ", marks " + mk.what);
                const PhmHeader h = header(10);
                std::vector<PhmObject> objs = objects(10);
                // A C2 too wide for its 6 columns grows the first line.
                if (grown) objs[0].c2 = 123456.0f;
                const std::string plain = file_text(l, h, objs);
                // Objects 1 and 3 carry the marks. The third ends at column 111 and the first may
                // be grown, so both a fitting line and a grown one are checked.
                for (const std::size_t k : {std::size_t{0}, std::size_t{2}}) {
                    objs[k].blank = mk.m.blank;
                    objs[k].blend = mk.m.blend;
                    objs[k].nocentre = mk.m.nocentre;
                }
                // Rendered after the marks are set, while plain was rendered before.
                const std::string text = file_text(l, h, objs);
                // The marks follow the line as it was, after one blank each.
                const std::vector<std::string> a = split_lines(plain), b = split_lines(text);
                ASSERT_EQ(a.size(), b.size());
                int marked = 0;
                for (std::size_t k = 0; k < a.size(); ++k)
                    if (a[k] != b[k]) {
                        // The first object's line is grown past the layout's
                        // last column, the third's ends there.
                        if (marked++ == 0 && grown)
                            EXPECT_GT(trimr(a[k]).size(), 111u) << a[k];
                        else
                            EXPECT_EQ(trimr(a[k]).size(), 111u) << a[k];
                        EXPECT_EQ(b[k], a[k] + " " + mk.what);
                    }
                EXPECT_EQ(marked, 2);
                PhmLoaded morph, fits, morph0, fits0;
                read_both(text, morph, fits);
                read_both(plain, morph0, fits0);
                ASSERT_EQ(morph.nob, 3);
                ASSERT_EQ(fits.nob, 3);
                // The file without marks reads as written.
                expect_loaded(morph0, wanted(l == Layout::xovh, 2));
                expect_loaded(fits0, wanted(l == Layout::xovh, 2));
                // The fits reader keeps C2 even when it overflowed its field.
                EXPECT_FLOAT_EQ(fits0.c2[0], objs[0].c2);
                expect_same(morph, morph0);
                expect_same(fits, fits0);
                // Only the blank-pixel mark survives into the blank array, on objects 1 and 3.
                const std::vector<char> blank = mk.m.blank ? std::vector<char>{1, 0, 1} : std::vector<char>{0, 0, 0};
                EXPECT_EQ(morph.blank, blank);
                EXPECT_EQ(fits.blank, blank);
                EXPECT_EQ(morph0.blank, (std::vector<char>{0, 0, 0}));
            }
}

TEST(Readrad2, AucpTakesTheStepFromTheParameter) {
    // With step 3 the span 21 - 3 = 18 gives 18 / 3 + 1 = 7 apertures, one aperture line, and a
    // last aperture of 21.
    const Loaded r = read(file_text(Layout::aucp, header(10), objects(10)), 3);
    ASSERT_EQ(r.out.size(), 3u);
    EXPECT_EQ(r.out[0], kIdeldMessage);
    EXPECT_EQ(r.out[1], " 1st aper   3; last aper  21, deld: 3; max aperture number:  7 #line: 1");
    expect_total(r.out[2], 3);
    // Radii follow the parameter's step: (3 + (ids - 1) * 3) / 2.
    expect_loaded(r.got, wanted(false, 3));
}

TEST(Readrad2, PositionsCutToTheReadColumns) {
    // The x and y windows (6-11, 13-18) miss the last column of the xovh
    // fields (and of the wide psph fields): one decimal, or none in the
    // one-decimal form, is left before rounding.
    struct Case {
        Layout layout;
        float x, y;
        int ii, jj;
    };
    // Only the xovh and narrow psph cases lose a digit to the read window. auph reads the whole
    // field, and the aucp case shows 10.5 becoming 11 and 45.49 becoming 45.
    const std::vector<Case> cases = {
        {Layout::xovh, 1000.5f, 45.67f, 1000, 45},  // " 1000.5" "   45.7" read as "1000." and "  45."
        {Layout::xovh, 45.67f, 1000.5f, 45, 1000},
        {Layout::xovh, 999.99f, 2.5f, 1000, 3},     // "999.9", "2.5"
        {Layout::xovh, 10.49f, -2.56f, 10, -3},     // "10.4", "-2.5"
        {Layout::psph, 1000.5f, 45.67f, 1000, 45},
        {Layout::psph, 10.49f, 2.5f, 10, 3},
        {Layout::auph, 1000.5f, 45.67f, 1001, 46},  // "1000.5" and "  45.7" whole
        {Layout::aucp, 10.5f, 45.49f, 11, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(layout_name(c.layout)) + " x " + std::to_string(c.x) + " y " + std::to_string(c.y));
        // Only object 1 is moved, so objects 2 and 3 still read as in wanted().
        std::vector<PhmObject> objs = objects();
        objs[0].x = c.x;
        objs[0].y = c.y;
        // Uses the default header with nap 10 and the built-in step.
        const Loaded r = read(file_text(c.layout, header(), objs));
        ASSERT_EQ(r.got.nob, 3);
        EXPECT_EQ(r.got.ii[0], c.ii);
        EXPECT_EQ(r.got.jj[0], c.jj);
    }
}

TEST(Readrad2, PassesOverReferenceDetailLines) {
    struct Case {
        const char* what;
        int npsfsec;
        std::vector<int> refs;
    };
    // The cases give no detail lines, three continuation lines for thirty reference stars, numbers
    // wider than four digits, and two-by-two sector lines, with or without such numbers.
    const std::vector<Case> cases = {
        {"no detail lines", 0, {5, 6}},
        {"three continuation lines", -1, [] {
             std::vector<int> v;
             for (int k = 1; k <= 30; ++k) v.push_back(k);
             return v;
         }()},
        {"reference number above 9999", -1, {5, 12345, 7}},
        {"reference number above 9999, no sectors", 0, {5, 12345, 7}},
        {"sector lines", 2, {5, 6}},
        {"sector lines, reference number above 9999", 2, {5, 12345}},
    };
    for (const Layout layout : {Layout::xovh, Layout::psph}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(layout_name(layout)) + " " + c.what);
            PhmHeader h = header();
            h.npsfsec = c.npsfsec;
            h.refs = c.refs;
            if (c.npsfsec == 2)
                for (int l = 1; l <= 2; ++l)
                    for (int m = 1; m <= 2; ++m) h.sectors.push_back({m, l, 2.0f, c.refs});
            const Loaded r = read(file_text(layout, h, objects()));
            expect_loaded(r.got, wanted(layout == Layout::xovh, 2));
            // However many detail lines there are, the reader prints only the summary and the
            // total, and every object still loads.
            ASSERT_EQ(r.out.size(), 2u);
            expect_total(r.out[1], 3);
        }
    }
}

// Damaged lines of object 2 in an xovh file: the object keeps its number
// with empty values and the next object is read.
TEST(Readrad2, DamagedLineSkipsTheObject) {
    struct Case {
        const char* what;
        int nap;
        int line;  // line of object 2's block: 0 object, 1 growth, 2 continuation
        int a;     // first column replaced
        std::string with;
        const char* message;
    };
    // Each entry overwrites columns of object 2's object, growth or continuation line. The message
    // names which of the three failed: headerline, ids or BG.
    const std::vector<Case> cases = {
        {"magnitude", 10, 0, 27, "  -1x.5", "   ** read error headerline, obj# 2  obj skipped"},
        {"x", 10, 0, 6, "12.3.4", "   ** read error headerline, obj# 2  obj skipped"},
        {"y", 10, 0, 13, "  abc ", "   ** read error headerline, obj# 2  obj skipped"},
        {"S/N", 10, 0, 41, "  9-9.9", "   ** read error headerline, obj# 2  obj skipped"},
        {"sky", 10, 0, 77, "  1500,25 ", "   ** read error headerline, obj# 2  obj skipped"},
        {"sigma", 10, 0, 87, "  20.5x ", "   ** read error headerline, obj# 2  obj skipped"},
        {"class", 10, 0, 110, " x", "   ** read error headerline, obj# 2  obj skipped"},
        {"magnitude, three lines of apertures", 25, 0, 27, "  -1x.5",
         "   ** read error headerline, obj# 2  obj skipped"},
        {"isolation aperture", 10, 1, 107, "x7", "   ** read error ids, obj# 2  obj skipped"},
        {"isolation aperture, three lines of apertures", 25, 1, 107, "7+", "   ** read error ids, obj# 2  obj skipped"},
        {"bright-galaxy diameter", 10, 2, 14, "2x4", "   ** read error BG, obj# 2  obj skipped"},
        {"bright-galaxy diameter, three lines of apertures", 25, 2, 14, " -x", "   ** read error BG, obj# 2  obj skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", nap " + std::to_string(c.nap));
        const PhmHeader h = header(c.nap);
        std::vector<std::string> lines = split_lines(file_text(Layout::xovh, h, objects(c.nap)));
        // Reference, sky, one continuation reference line, section and
        // position lines, then three or four lines per object.
        const std::size_t block = c.nap > 20 ? 4 : 3;
        // The header takes five lines and object 1 takes one block, so object 2's block starts at
        // 5 + block.
        const std::size_t at = 5 + block + static_cast<std::size_t>(c.line);
        ASSERT_LT(at, lines.size());
        std::string& l = lines[at];
        // Pads a short line with blanks first so the replacement lands in its own columns.
        l.resize(std::max(l.size(), static_cast<std::size_t>(c.a - 1) + c.with.size()), ' ');
        l.replace(static_cast<std::size_t>(c.a - 1), c.with.size(), c.with);
        const Loaded r = read(joined(lines));
        // xovh, so the galaxy radius comes from the bright-galaxy diameter. The damaged object is
        // replaced by kSkipped while objects 1 and 3 keep their values.
        std::vector<Want> want = wanted(true, 2);
        want[1] = kSkipped;
        expect_loaded(r.got, want);
        // Summary, the skip message and the total, which still counts all three objects.
        ASSERT_EQ(r.out.size(), 3u);
        EXPECT_EQ(r.out[0], summary(h.last, 2, c.nap, (c.nap - 1) / 10 + 1));
        EXPECT_EQ(r.out[1], c.message);
        expect_total(r.out[2], 3);
    }
}

TEST(Readrad2, ObjectWhoseLinesEndEarlyIsNotCounted) {
    struct Case {
        Layout layout;
        int nap;
        std::size_t keep;  // lines of the last object's block kept
        int nob;
    };
    // A keep below the block length cuts the last object short and leaves two objects. For nap 10
    // a keep of 3 is the whole block, so three load; aucp also uses three lines per object.
    const std::vector<Case> cases = {
        {Layout::xovh, 10, 0, 2}, {Layout::xovh, 10, 1, 2}, {Layout::xovh, 10, 2, 2}, {Layout::xovh, 10, 3, 3},
        {Layout::xovh, 25, 1, 2}, {Layout::xovh, 25, 2, 2}, {Layout::psph, 10, 2, 2}, {Layout::auph, 10, 1, 2},
        {Layout::aucp, 10, 2, 2}, {Layout::aucp, 10, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(layout_name(c.layout)) + " nap " + std::to_string(c.nap) + " keeping " +
                     std::to_string(c.keep));
        std::vector<std::string> lines = split_lines(file_text(c.layout, header(c.nap), objects(c.nap)));
        const std::size_t block = c.nap > 20 ? 4 : 3;
        ASSERT_GE(lines.size(), block);
        // Drops the last object's block and restores its first keep lines.
        lines.resize(lines.size() - block + c.keep);
        const Loaded r = read(joined(lines));
        std::vector<Want> want = wanted(c.layout == Layout::xovh, 2);
        want.resize(static_cast<std::size_t>(c.nob));
        expect_loaded(r.got, want);
        ASSERT_FALSE(r.out.empty());
        // The total reports only the objects that were complete.
        expect_total(r.out.back(), c.nob);
    }
}

TEST(Readrad2, StopsAtNmax) {
    for (const int nmax : {1, 2}) {
        SCOPED_TRACE(nmax);
        // xovh, so the galaxy radius is the bright-galaxy one when nmax reaches object 2.
        const Loaded r = read(file_text(Layout::xovh, header(), objects()), kIdeld, nmax);
        std::vector<Want> want = wanted(true, 2);
        want.resize(static_cast<std::size_t>(nmax));
        expect_loaded(r.got, want);
        // Summary and total only; stopping at nmax prints no message of its own.
        ASSERT_EQ(r.out.size(), 2u);
        expect_total(r.out[1], nmax);
    }
}

TEST(Readrad2, DamagedHeaderLoadsNothing) {
    const std::vector<std::string> lines = split_lines(file_text(Layout::xovh, header(), objects()));
    struct Case {
        const char* what;
        std::vector<std::string> lines;
    };
    std::vector<std::string> bad_sky = lines;
    // Zero-based 42 is column 43.
    bad_sky[1].replace(42, 3, "2x1");  // last aperture, columns 43-45
    std::vector<std::string> bad_first = lines;
    bad_first[1].replace(27, 2, "-+");  // first aperture, columns 28-29
    // Two damaged sky-line fields, and two files that end before any object line: inside the
    // reference lines, or right after the first.
    const std::vector<Case> cases = {
        {"sky line", bad_sky},
        {"first aperture", bad_first},
        {"end among the reference lines", {lines[0], lines[1], lines[2]}},
        {"end after the reference line", {lines[0]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhmLoaded got;
        // Prefilled so the test shows that a failed header read clears earlier contents.
        got.nob = 5;
        got.ii = {1};
        ConsoleCapture cap("");
        std::istringstream in(joined(c.lines));
        readrad2(in, got, 10000, kIdeld);
        EXPECT_EQ(got.nob, 0);
        EXPECT_TRUE(got.ii.empty());
        EXPECT_TRUE(got.rad.empty());
        // The abort message replaces the summary and the total; nothing else is printed.
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"  ** .phm file read error, reading aborted at obj"});
    }
}

// ---------------------------------------------------------------- header

TEST(PhmHeadReader, ReferenceStarsApertureSeriesAndFirstObjectLine) {
    struct Case {
        const char* what;
        Layout layout;
        int npsfsec;
        std::vector<int> refs;
        std::vector<std::vector<int>> sector_refs;  // with npsfsec 2
        std::vector<int> want_refs;
        int want_nref;
    };
    std::vector<int> twelve;
    for (int k = 101; k <= 112; ++k) twelve.push_back(k);
    // The cases show that nref counts the stars on the reference line, at most seven, and is 0
    // once any number exceeds 9999. refs also gathers the continuation and sector lines, except in
    // auph, which keeps only seven and none if a number exceeds 9999.
    const std::vector<Case> cases = {
        {"twelve, no sectors", Layout::xovh, -1, twelve, {}, twelve, 7},
        {"three", Layout::xovh, -1, {12, 345, 6}, {}, {12, 345, 6}, 3},
        {"none", Layout::xovh, -1, {}, {}, {}, 0},
        {"above 9999", Layout::xovh, -1, {5, 12345, 7}, {}, {5, 12345, 7}, 0},
        {"above 9999, sectors 0", Layout::xovh, 0, {5, 12345}, {}, {5, 12345}, 0},
        {"above 9999, psph", Layout::psph, 1, {12345}, {}, {12345}, 0},
        {"twelve, psph", Layout::psph, -1, twelve, {}, twelve, 7},
        {"sectors", Layout::xovh, 2, {345, 12}, {{12, 345}, {6}, {}, {7, 8}}, {345, 12, 12, 345, 6, 7, 8}, 2},
        {"sectors, above 9999", Layout::xovh, 2, {12345, 5}, {{12345, 5}, {6}, {23456, 34567}, {7}},
         {12345, 5, 6, 23456, 34567, 7}, 0},
        {"twelve, auph", Layout::auph, -1, twelve, {}, {101, 102, 103, 104, 105, 106, 107}, 7},
        {"above 9999, auph", Layout::auph, -1, {5, 12345}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(layout_name(c.layout)) + " " + c.what);
        PhmHeader h = header();
        h.npsfsec = c.npsfsec;
        h.refs = c.refs;
        for (std::size_t k = 0; k < c.sector_refs.size(); ++k)
            h.sectors.push_back({static_cast<int>(k % 2 + 1), static_cast<int>(k / 2 + 1), 2.0f, c.sector_refs[k]});
        const std::string text = file_text(c.layout, h, objects());
        const std::vector<std::string> lines = split_lines(text);
        ConsoleCapture cap("");
        std::istringstream in(text);
        PhmHead head;
        // The message argument is printed only when the file has no step, and these layouts have
        // one, so nothing is printed.
        ASSERT_TRUE(read_phm_head(in, head, "step message", 7));
        EXPECT_EQ(cap.output(), "");
        EXPECT_EQ(head.refs, c.want_refs);
        EXPECT_EQ(head.nref, c.want_nref);
        EXPECT_EQ(head.comment, lines[0].substr(0, 60));
        EXPECT_EQ(head.first, 3);
        EXPECT_EQ(head.last, 21);
        EXPECT_EQ(head.step, 2);
        EXPECT_EQ(head.ni, 2048);
        EXPECT_EQ(head.nj, 4096);
        EXPECT_EQ(head.nap, 10);
        EXPECT_EQ(head.nline, 1);
        ASSERT_TRUE(head.object_line.has_value());
        // Three objects of three lines end the file; the stream stands
        // after the first object line.
        const std::size_t first = lines.size() - 9;
        EXPECT_EQ(*head.object_line, lines[first]);
        std::string next;
        // The next read continues after the stored object line, so the objects reader starts from
        // there.
        ASSERT_TRUE(static_cast<bool>(std::getline(in, next)));
        EXPECT_EQ(next, lines[first + 1]);
    }
}

TEST(PhmHeadReader, CountsLeadingReferenceNumbersAboveZero) {
    struct Case {
        std::string places;  // columns 69-96 of the reference line
        std::vector<int> refs;
    };
    const std::vector<Case> cases = {
        {"  12  34", {12, 34}},
        {"  12   0  34", {12}},
        {"  12  -1  34", {12}},
        {"   0  12", {}},
        {"  12  3x", {12}},
        {"   1   2   3   4   5   6   7", {1, 2, 3, 4, 5, 6, 7}},
    };
    PhmHeader h = header();
    // With no detail lines, this reference line is the only source of refs.
    h.npsfsec = 0;
    std::vector<std::string> lines = split_lines(file_text(Layout::xovh, h, objects()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.places);
        // Columns 69-96 hold seven 4-column fields. Counting stops at the first field that is
        // zero, negative or unreadable, and later fields are ignored, as in the "  12   0  34"
        // case.
        lines[0].replace(68, 28, padto(c.places, 28));
        std::istringstream in(joined(lines));
        PhmHead head;
        ASSERT_TRUE(read_phm_head(in, head, "", 2));
        EXPECT_EQ(head.refs, c.refs);
        EXPECT_EQ(head.nref, static_cast<int>(c.refs.size()));
    }
}

TEST(PhmHeadReader, StepFromTheParameterWhenTheFileHasNone) {
    const std::string text = file_text(Layout::aucp, header(), objects());
    // Each value prints the message once. A value of 0 makes the header read fail.
    for (const int ideld : {2, 3, 0}) {
        SCOPED_TRACE(ideld);
        ConsoleCapture cap("");
        std::istringstream in(text);
        PhmHead head;
        const bool ok = read_phm_head(in, head, " step from the parameter ", ideld);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"  step from the parameter "});
        if (ideld == 0) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(head.step, ideld);
        // The span 21 - 3 = 18: step 2 gives 10 apertures and step 3 gives 7.
        EXPECT_EQ(head.nap, 18 / ideld + 1);
        EXPECT_EQ(head.nline, (head.nap - 1) / 10 + 1);
        // Only the seven stars on the reference line are kept, as in the auph case.
        EXPECT_EQ(head.refs, (std::vector<int>{101, 102, 103, 104, 105, 106, 107}));
    }
}

TEST(PhmHeadReader, FileWithoutObjects) {
    // An empty object list, so the header has no first object line to hold.
    const std::string text = file_text(Layout::xovh, header(), {});
    std::istringstream in(text);
    PhmHead head;
    ASSERT_TRUE(read_phm_head(in, head, "", 2));
    EXPECT_FALSE(head.object_line.has_value());
    EXPECT_EQ(head.refs.size(), 12u);
    // readrad2 still prints the summary and closes with a total of 0.
    const Loaded r = read(text);
    EXPECT_EQ(r.got.nob, 0);
    ASSERT_EQ(r.out.size(), 2u);
    expect_total(r.out[1], 0);
}

}  // namespace
