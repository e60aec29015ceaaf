// The detection engines finobj, finoba and afinob.
//
// Small constructed pictures, one table over the engines: a hot pixel, a
// plateau of equal peaks, the cosmic-ray (sharpness) rules with low side
// and diagonal neighbours, saturated and faint peaks against the engines'
// limits, and a zero background.  The full list, no sharpness test at a
// divisor of 1 or below, the smoothed check switched by rwd and its climb
// held to 25 scans, the fixed threshold, the ring sky replaced by the
// back-up sky, the set-up lines of afinob (kernels, the patch size,
// apertures, back-up sky), its questions, their defaults and
// end of input, the pipeline's silent set-up, the mask and the list
// limits, pictures narrower than the side patches, stars at the edges with
// bright pixels just beyond the picture, the binned search reporting
// full-resolution positions all over the frame, and the per-object lines.
// Synthetic star fields: one detection per star at the pixel nearest its
// centre without noise, none on a flat sky, and with seeded noise every
// star of 5 sigma or more found within a pixel of its position.  The
// threshold's form chosen from the sky and its noise, and every engine and
// the smoothed check in the difference form on skies of 0 and below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/store.h"
#include "common/textfmt.h"
#include "common/settings.h"
#include "objects/detectform.h"
#include "objects/engines.h"
#include "interp/parmtable.h"
#include "objects/finder.h"
#include "objects/finder_cmd.h"
#include "objects/smoothcheck.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;

struct Pos {
    int i, j;
    bool operator==(const Pos&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Pos& p) { return o << "(" << p.i << "," << p.j << ")"; }

// ---------------------------------------------------------------- pictures

// A picture of ni x nj values, (i, j) at v[(j - 1) ni + i - 1].
struct Scene {
    int ni, nj;
    std::vector<std::int32_t> v;
    Scene(int ni_, int nj_, std::int32_t sky) : ni(ni_), nj(nj_), v(static_cast<std::size_t>(ni_ * nj_), sky) {}
    std::int32_t& at(int i, int j) { return v[static_cast<std::size_t>((j - 1) * ni + i - 1)]; }
    std::int32_t at(int i, int j) const { return v[static_cast<std::size_t>((j - 1) * ni + i - 1)]; }
    // Adds a round Gaussian of the given peak and sigma centred on (x, y),
    // each pixel's value rounded.
    Scene& star(double x, double y, double peak, double sg) {
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) {
                const double r2 = (i - x) * (i - x) + (j - y) * (j - y);
                at(i, j) += static_cast<std::int32_t>(std::lround(peak * std::exp(-r2 / (2.0 * sg * sg))));
            }
        return *this;
    }
    Scene& box(int i1, int j1, int i2, int j2, std::int32_t value) {
        for (int j = j1; j <= j2; ++j)
            for (int i = i1; i <= i2; ++i) at(i, j) = value;
        return *this;
    }
    Scene& set(int i, int j, std::int32_t value) {
        at(i, j) = value;
        return *this;
    }
    // Gaussian noise of sigma sg from the seed, rounded.
    Scene& noise(double sg, std::uint32_t seed) {
        std::mt19937 gen(seed);
        std::normal_distribution<double> normal(0.0, sg);
        for (std::int32_t& x : v) x += static_cast<std::int32_t>(std::lround(normal(gen)));
        return *this;
    }
};

// The picture binned 2 x 2 as the finder makes it: each block's sum
// divided by 4, truncated toward zero.
Scene binned(const Scene& s) {
    Scene b(s.ni / 2, s.nj / 2, 0);
    for (int j = 1; j <= b.nj; ++j)
        for (int i = 1; i <= b.ni; ++i)
            b.at(i, j) = (s.at(2 * i - 1, 2 * j - 1) + s.at(2 * i, 2 * j - 1) + s.at(2 * i - 1, 2 * j) + s.at(2 * i, 2 * j)) / 4;
    return b;
}

// A synthetic star field drawn by the shared helper.
Scene field_scene(const xovtest::Field& f, const std::vector<xovtest::Star>& stars) {
    xovtest::Picture tmp(f.ni, f.nj, 1);
    xovtest::draw_field(tmp.p(), 1, f, stars);
    Scene s(f.ni, f.nj, 0);
    for (int j = 1; j <= f.nj; ++j)
        for (int i = 1; i <= f.ni; ++i) s.at(i, j) = tmp.at(i, j);
    return s;
}

// Everything an engine may not read holds this: columns beyond ni and rows
// beyond nj of the frame, and a row before and after the searched picture
// and columns beyond it.  A value read from there would make a star's
// neighbour, side patch or smoothed patch far brighter than the star.
constexpr std::int32_t kJunk = 900000;
constexpr int kPad = 4;

// The frame (frame 1 of a store of its own, wider and taller than the
// picture) and the picture searched (the frame itself, or a binned copy),
// both surrounded by kJunk.
class Stage {
public:
    explicit Stage(const Scene& full, const Scene* searched = nullptr)
        : store_(full.ni + kPad, full.nj + kPad, 1), sni_(0), snu_(0) {
        store_.fill(kJunk);
        for (int j = 1; j <= full.nj; ++j)
            for (int i = 1; i <= full.ni; ++i) store_.at(i, j) = full.at(i, j);
        pic.nii(1) = full.ni;
        pic.njj(1) = full.nj;
        const Scene& s = searched != nullptr ? *searched : full;
        sni_ = s.ni;
        snj_ = s.nj;
        snu_ = s.ni + kPad;
        buf_ = layout(s, kJunk);
        sp_ = SearchPicture{std::span<const std::int32_t>(buf_.data() + snu_, static_cast<std::size_t>(snj_ * snu_)), snu_, sni_, snj_};
    }
    Pics p() { return store_.p(); }
    const SearchPicture& s() const { return sp_; }
    // A picture of the searched size laid out as the searched one is (a
    // row before it, the same row length), the rest holding `fill`.
    std::vector<std::int32_t> layout(const Scene& m, std::int32_t fill) const {
        std::vector<std::int32_t> b(static_cast<std::size_t>((snj_ + 2) * snu_ + kPad), fill);
        for (int j = 1; j <= m.nj; ++j)
            for (int i = 1; i <= m.ni; ++i) b[static_cast<std::size_t>(j * snu_ + i - 1)] = m.at(i, j);
        return b;
    }
    int row_length() const { return snu_; }

private:
    xovtest::Picture store_;
    int sni_, snj_ = 0, snu_;
    std::vector<std::int32_t> buf_;
    SearchPicture sp_;
};

// ---------------------------------------------------------------- runs

// The settings the engines are given (set by the fixture, changed by the
// tests): the search's setup as a value.
FindSetup settings;

enum class Eng { finobj, finoba, afinob, afinob_strict, afinob_sat };

std::string name(Eng e) {
    switch (e) {
        case Eng::finobj: return "finobj";
        case Eng::finoba: return "finoba";
        case Eng::afinob: return "afinob";
        case Eng::afinob_strict: return "afinob (ipgdate 0)";
        case Eng::afinob_sat: return "afinob (saturated-peak form)";
    }
    return "";
}

struct Opts {
    Threshold th = 0.5f;  // a plain fraction: the ratio form
    int maxnob = 1000;
    int iadu = 60000;     // finobj, finoba and afinob
    int iadulow = 0;      // finoba
    int ipar = 0;         // 0: the engine's plain mode (finobj 0, afinob 1)
    std::string answers = "2\n3\n";
    int ilpos = 1, jlpos = 1, iupos = 99999, jupos = 99999;
    std::span<const std::int32_t> mask;
    const FindSetup* given = nullptr;  // afinob's setup given whole: nothing asked
    bool chip_rules = false;           // the picture is the pipeline's chip
};

struct Found {
    std::vector<Pos> pos;
    std::vector<int> iji, ijj;  // maxnob places and two more, all starting at -7
    int nob = -1;
    int stoprow = -3;           // as the engine left it
    bool ok = true;             // the engine's answer: false when it refused rwd or met the end of input
    std::string out;
    std::vector<std::string> lines;
};

// Runs an engine on the stage; the list arrays hold -7 before.
Found run(Eng e, Stage& st, const Opts& o, int prior_nob = 0) {
    Found f;
    f.iji.assign(static_cast<std::size_t>(o.maxnob + 2), -7);
    f.ijj.assign(static_cast<std::size_t>(o.maxnob + 2), -7);
    f.nob = prior_nob;
    EngineOut out{std::span<int>(f.iji.data(), static_cast<std::size_t>(o.maxnob)),
                  std::span<int>(f.ijj.data(), static_cast<std::size_t>(o.maxnob)), f.nob, &f.stoprow};
    {
        ConsoleCapture cap(o.answers);
        // The settings as the fixture has set them; afinob's check is
        // asked first, as the finding commands ask it.
        FindSetup set = o.given != nullptr ? *o.given : settings;
        Pics p = st.p();
        SearchPicture s = st.s();
        p.chip_rules = s.chip_rules = o.chip_rules;
        switch (e) {
            case Eng::finobj: f.ok = finobj(p, 1, s, out, o.th, o.ipar, o.maxnob, o.iadu, set.rwd); break;
            case Eng::finoba: f.ok = finoba(s, out, o.th, o.maxnob, o.iadu, o.iadulow, set.rwd); break;
            case Eng::afinob:
            case Eng::afinob_strict:
            case Eng::afinob_sat:
                if (e == Eng::afinob_strict) set.ipgdate = 0;
                f.ok = (o.given != nullptr || ask_ring_check(set)) && afinob(p, 1, s, o.mask, o.ilpos, o.jlpos, o.iupos, o.jupos, out, o.th,
                                                     o.ipar == 0 ? 1 : o.ipar, o.maxnob, e == Eng::afinob_sat ? -o.iadu : o.iadu, set);
                break;
        }
        f.out = cap.output();
        f.lines = cap.lines();
    }
    for (int k = 0; k < std::max(f.nob, 0) && k < o.maxnob; ++k)
        f.pos.push_back({f.iji[static_cast<std::size_t>(k)], f.ijj[static_cast<std::size_t>(k)]});
    return f;
}

Found run(Eng e, const Scene& sc, const Opts& o = {}) {
    Stage st(sc);
    return run(e, st, o);
}

int count_lines_starting(const std::vector<std::string>& lines, const std::string& head) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; }));
}

// The output without afinob's questions (each ends in "]: " and is
// followed by the next output on the same line).
std::vector<std::string> without_questions(const std::string& out) {
    static const std::regex question(R"(  Enter [^\n]*?\]: )");
    return xovtest::split_lines(std::regex_replace(out, question, ""));
}

// The lines a call of gauskern or weightkern prints.
template <class F>
std::vector<std::string> printed_by(F&& f) {
    ConsoleCapture cap("");
    f();
    return cap.lines();
}

// Every setting the engines read, in the setup they are given: the
// settings' defaults with the values of this file, set afresh for each
// test (the records the runs fill are put back when it ends).
class Engines : public ::testing::Test {
protected:
    xovtest::SavedRecords saved;  // put back when the test ends

    void SetUp() override {
        settings = find_setup(default_photparm());
        settings.rwd = 4.0f;
        settings.thresky = -100.0f;  // the fixed threshold 1 + th unless a test says otherwise
        settings.iir = 11;
        settings.ior = 15;
        settings.iobjdiam = 3;
        settings.conthres = 0.3333f;
        settings.iobjsm = 1;
        settings.smsig = 3.0f;
        settings.imerad = 1;
        settings.ipgdate = 1;
        settings.skcmed = 2.0f;
        settings.skcmean = 1.0f;
    }
};

// A bright, broad star (peak 8000 above a sky of 1000, sigma 1.2) that
// every engine finds: the control in pictures built to hide something.
Scene& control(Scene& s, int i, int j) { return s.star(i, j, 8000.0, 1.2); }

// ---------------------------------------------------------------- constructed pictures

TEST_F(Engines, ConstructedPicturesOverTheThreeEngines) {
    // afinob runs with the fixed threshold 1.5 and a connectivity threshold
    // at the sky itself (conthres 0), so that its smoothed check judges the
    // position only and the sharpness rules show.
    settings.conthres = 0.0f;
    struct Row {
        const char* what;
        Scene scene;
        Opts opts;
        std::vector<std::pair<Eng, std::vector<Pos>>> want;
    };
    std::vector<Row> rows;
    {
        Scene s(40, 40, 1000);
        s.set(12, 12, 30000);
        control(s, 28, 28);
        const std::vector<Pos> only = {{28, 28}};
        rows.push_back({"a hot pixel", s, {}, {{Eng::finobj, only}, {Eng::finoba, only}, {Eng::afinob, only}, {Eng::afinob_strict, only}}});
    }
    {
        // A 2 x 2 plateau of 5000 inside a 4 x 4 block of 3000.
        Scene s(40, 40, 1000);
        s.box(11, 11, 14, 14, 3000).box(12, 12, 13, 13, 5000);
        control(s, 28, 28);
        const std::vector<Pos> all = {{12, 12}, {13, 12}, {12, 13}, {13, 13}, {28, 28}};
        rows.push_back({"a plateau of equal peaks", s, {},
                        {{Eng::finobj, all}, {Eng::finoba, {{12, 12}, {28, 28}}}, {Eng::afinob, all}, {Eng::afinob_strict, {{28, 28}}}}});
    }
    // A 3 x 3 object: 5000 in the middle, 4000 around it except the pixels
    // named, which are at the sky and count as low.
    struct Lows {
        const char* what;
        std::vector<Pos> low;
        bool finobj, finoba, afinob;
    };
    const std::vector<Lows> lows = {
        {"no low neighbour", {}, true, true, true},
        {"one side and one diagonal low", {{11, 12}, {11, 11}}, false, true, true},
        {"one side and two diagonals low", {{11, 12}, {11, 11}, {11, 13}}, false, false, false},
        {"three diagonals low, no side", {{11, 11}, {13, 11}, {11, 13}}, true, false, true},
        {"two sides low, no diagonal", {{11, 12}, {13, 12}}, true, true, true},
    };
    for (const Lows& l : lows) {
        Scene s(40, 40, 1000);
        s.box(11, 11, 13, 13, 4000).set(12, 12, 5000);
        for (const Pos& p : l.low) s.set(p.i, p.j, 1000);
        control(s, 28, 28);
        auto want = [](bool found) { return found ? std::vector<Pos>{{12, 12}, {28, 28}} : std::vector<Pos>{{28, 28}}; };
        rows.push_back({l.what, s, {}, {{Eng::finobj, want(l.finobj)}, {Eng::finoba, want(l.finoba)}, {Eng::afinob, want(l.afinob)}}});
    }
    {
        // Peaks A at the saturation level 60000, B at 95 % of it, C just
        // below, D at 20000 and E at 20001; finoba's peaks lie in
        // [20001, 60000).
        Scene s(60, 48, 1000);
        s.star(12, 12, 59000, 1.2).star(30, 12, 56000, 1.2).star(48, 12, 55999, 1.2).star(12, 36, 19000, 1.2).star(30, 36, 19001, 1.2);
        const Pos a{12, 12}, b{30, 12}, c{48, 12}, d{12, 36}, e{30, 36};
        Opts o;
        o.iadu = 60000;
        o.iadulow = 20001;
        rows.push_back({"saturated and faint peaks", s, o,
                        {{Eng::finobj, {b, c, d, e}}, {Eng::finoba, {b, c, e}}, {Eng::afinob, {a, b, c, d, e}}, {Eng::afinob_sat, {a, b}}}});
    }
    {
        // A star on a background of 0: no ratio to judge.
        Scene s(40, 40, 0);
        s.star(20, 20, 5000, 0.8);
        rows.push_back({"a zero background", s, {}, {{Eng::finobj, {}}, {Eng::finoba, {}}}});
    }
    for (const Row& r : rows)
        for (const auto& [e, want] : r.want) {
            SCOPED_TRACE(std::string(r.what) + ", " + name(e));
            const Found f = run(e, r.scene, r.opts);
            EXPECT_TRUE(f.ok);
            EXPECT_EQ(f.pos, want) << f.out;
        }
}

TEST_F(Engines, AFullListStopsAtItsCapacityWithTheEnginesMessage) {
    Scene s(40, 40, 1000);
    for (const Pos& p : std::vector<Pos>{{12, 12}, {28, 12}, {12, 28}, {28, 28}}) control(s, p.i, p.j);
    struct Case {
        Eng e;
        const char* full;
    };
    const std::vector<Case> cases = {{Eng::finobj, " ****** OBJECT CATALOGUE FULL *********"},
                                     {Eng::finoba, "****** OBJECT CATALOGUE FULL *********"},
                                     {Eng::afinob, "  ****** OBJECT CATALOGUE FULL *********"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.e));
        Opts two;
        two.maxnob = 2;
        const Found f = run(c.e, s, two);
        EXPECT_EQ(f.pos, (std::vector<Pos>{{12, 12}, {28, 12}}));
        EXPECT_EQ(f.nob, 2);
        EXPECT_EQ(count_lines_starting(f.lines, c.full), 1) << f.out;
        EXPECT_EQ(f.lines.back(), c.full);  // the search stops there
        EXPECT_EQ(f.stoprow, 28);           // at the row of the third object
        // Nothing written beyond the capacity.
        EXPECT_EQ(f.iji[2], -7);
        EXPECT_EQ(f.ijj[2], -7);
        if (c.e == Eng::finobj) {
            EXPECT_EQ(count_lines_starting(f.lines, " #"), 2);
        }

        // Exactly as many objects as places: no message.
        Opts four;
        four.maxnob = 4;
        const Found g = run(c.e, s, four);
        EXPECT_EQ(g.pos, (std::vector<Pos>{{12, 12}, {28, 12}, {12, 28}, {28, 28}}));
        EXPECT_EQ(g.out.find("CATALOGUE FULL"), std::string::npos) << g.out;
        EXPECT_EQ(g.stoprow, -3);
    }
}

// A sharpness divisor of 1 or below in size tests nothing: the engines
// search (0 no longer stops them with a refusal) and a hot pixel, which
// every divisor above 1 rejects, is listed with the control star.  Where
// the engine runs no other check of its shape that is every such divisor;
// afinob's smoothed check (rwd above 0) is a test of its own.  finoba
// rounds its divisor: 1.4 rounds to 1 (no test), 1.5 to 2; a negative one
// keeps its sign, whose step lies below the base, so -4 passes the pixel.
TEST_F(Engines, RwdOfOneOrBelowTestsNoSharpness) {
    Scene s(40, 40, 1000);
    s.set(12, 12, 9000);
    control(s, 28, 28);
    const std::vector<Pos> both = {{12, 12}, {28, 28}}, star = {{28, 28}};
    struct Case {
        Eng e;
        float rwd;
        std::vector<Pos> want;
    };
    const std::vector<Case> cases = {
        {Eng::finobj, 0.0f, both},   {Eng::finobj, 0.4f, both},   {Eng::finobj, 1.0f, both},   {Eng::finobj, -1.0f, both},
        {Eng::finobj, 2.0f, star},   {Eng::finobj, -4.0f, star},  {Eng::finobj, 4.0f, star},
        {Eng::finoba, 0.0f, both},   {Eng::finoba, 0.4f, both},   {Eng::finoba, -0.4f, both},  {Eng::finoba, 1.0f, both},
        {Eng::finoba, 1.4f, both},   {Eng::finoba, 1.5f, star},   {Eng::finoba, -4.0f, both},  {Eng::finoba, 4.0f, star},
        {Eng::afinob, 0.0f, both},   {Eng::afinob, -0.5f, both},  {Eng::afinob, -1.0f, both},  {Eng::afinob, -4.0f, star},
        {Eng::afinob, 4.0f, star},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.e) + " rwd " + std::to_string(c.rwd));
        settings.rwd = c.rwd;
        Stage st(s);
        const Found f = run(c.e, st, {}, 5);
        EXPECT_TRUE(f.ok);
        EXPECT_EQ(f.out.find("RWD"), std::string::npos) << f.out;
        EXPECT_EQ(f.pos, c.want) << f.out;
        EXPECT_EQ(f.nob, static_cast<int>(c.want.size()));
    }
}

// ---------------------------------------------------------------- afinob

TEST_F(Engines, AfinobSmoothedCheckRunsForEveryPositiveRwdOnly) {
    // X: 5000 with side neighbours at 1800 and diagonals at 1500 on a sky
    // of 1000.  Its aperture mean (2022) passes the fixed threshold 1.5 and
    // rwd 40 finds no neighbour low, but its side neighbours stay below the
    // connectivity threshold 1 + conthres x th = 2 of the smoothed check.
    settings.conthres = 2.0f;
    Scene s(40, 40, 1000);
    s.box(11, 11, 13, 13, 1500).box(11, 12, 13, 12, 1800).box(12, 11, 12, 13, 1800).set(12, 12, 5000);
    control(s, 28, 28);
    struct Case {
        float rwd;
        bool asks;
        std::vector<Pos> want;
    };
    const std::vector<Case> cases = {
        {40.0f, true, {{28, 28}}},
        {-40.0f, false, {{12, 12}, {28, 28}}},
        // Between 0 and 1: the check is set up (questions asked) and runs;
        // there is no sharpness test, and the check rejects X as at 40.
        {0.5f, true, {{28, 28}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rwd " + std::to_string(c.rwd));
        settings.rwd = c.rwd;
        const Found f = run(Eng::afinob, s);
        EXPECT_TRUE(f.ok);
        EXPECT_EQ(f.pos, c.want) << f.out;
        EXPECT_EQ(f.out.find("  Enter diameter for connectivity") != std::string::npos, c.asks) << f.out;
        EXPECT_EQ(f.out.find("  Enter smoothing box size") != std::string::npos, c.asks);
        EXPECT_EQ(count_lines_starting(without_questions(f.out), " nsmooth "), c.asks ? 1 : 0);
    }
}

TEST_F(Engines, AfinobFixedThresholdOrThreshold_in_SkyNoiseUnits) {
    // Sky 1000 with noise of sigma 30; a star of peak 400 (aperture mean
    // about 1.3 x the sky).  thresky 1 asks for 1 + 30 / 1000, thresky 20
    // for 1.6; a negative thresky (below -0.00001) for 1 + th.
    Scene s(40, 40, 1000);
    s.star(20, 20, 400, 1.5).noise(30.0, 11);
    struct Case {
        float thresky, th;
        bool found;
    };
    const std::vector<Case> cases = {
        {1.0f, 0.2f, true},       {20.0f, 0.2f, false},      {-100.0f, 0.2f, true},
        {-100.0f, 0.4f, false},   {0.0f, 0.2f, true},        {0.0f, 0.4f, false},
        {0.0002f, 0.4f, true},    {-0.00002f, 0.4f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("thresky " + std::to_string(c.thresky) + " th " + std::to_string(c.th));
        settings.thresky = c.thresky;
        Opts o;
        o.th = c.th;
        const Found f = run(Eng::afinob, s, o);
        const std::vector<Pos> want = c.found ? std::vector<Pos>{{20, 20}} : std::vector<Pos>{};
        EXPECT_EQ(f.pos, want) << f.out;
    }
}

TEST_F(Engines, AfinobRingSkyOutsideItsLimitsTakesTheBackupSky) {
    // Sky 1000 (so that the back-up sky is 1000) with a broad hill and a
    // deep valley, smooth so that their slopes hold no local maximum, each
    // carrying a star; fixed threshold 1.7.
    //  - The hill (800, sigma 5) at (66, 8) lifts the ring sky of its star
    //    (peak 500) to about 1330, above the upper sky limit 1000 + 0.5 x
    //    (1400 - 1000) = 1200 of the saturation level 1400: the ring sky
    //    is replaced by 1000 and the aperture mean (about 2100) passes
    //    1.7 x 1000, though not 1.7 x 1330 (with the level 60000 the ring
    //    sky is kept).
    //  - The valley (-3000, sigma 6) at (92, 10) makes its star's ring sky
    //    negative: always replaced, so that its aperture mean (about 2560)
    //    passes.
    Scene s(100, 60, 1000);
    s.star(66, 8, 800, 5.0).star(66, 8, 500, 1.2);
    s.star(92, 10, -3000, 6.0).star(92, 10, 6000, 1.5);
    struct Case {
        int iadu;
        std::vector<Pos> want;
        const char* backup;
    };
    const std::vector<Case> cases = {
        {1400, {{66, 8}, {92, 10}}, "   Back-up sky :  1000.0  upper sky limit:  1200.0  back-up max sig 1000.0  iaduth 1330"},
        {60000, {{92, 10}}, "   Back-up sky :  1000.0  upper sky limit:  30500.0  back-up max sig 1000.0  iaduth 57000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("iadu " + std::to_string(c.iadu));
        Opts o;
        o.th = 0.7f;
        o.iadu = c.iadu;
        const Found f = run(Eng::afinob, s, o);
        EXPECT_EQ(f.pos, c.want) << f.out;
        EXPECT_EQ(count_lines_starting(without_questions(f.out), c.backup), 1) << f.out;
    }
}

TEST_F(Engines, AfinobNoiseHeldToTheBackupLimit) {
    // A ramp rising by 500 a column from 1000 (columns 21..39, rows 1..12)
    // under a star of peak 20000 at (30, 5): its ring, cut by the
    // picture's edge but symmetric about column 30, has the sky 5500 and a
    // noise of about 2200, which is held to the back-up limit, here the
    // back-up sky 1000 (the back-up circles are flat).  The aperture mean
    // 5500 + 12941 then passes 1 + thresky x 1000 / 5500 for thresky up to
    // 12.94.
    Scene s(60, 60, 1000);
    for (int j = 1; j <= 12; ++j)
        for (int i = 21; i <= 39; ++i) s.at(i, j) = 1000 + 500 * (i - 21);
    s.star(30, 5, 20000, 1.2);
    struct Case {
        float thresky;
        bool found;
    };
    for (const Case& c : std::vector<Case>{{8.0f, true}, {12.5f, true}, {13.5f, false}}) {
        SCOPED_TRACE("thresky " + std::to_string(c.thresky));
        settings.thresky = c.thresky;
        const Found f = run(Eng::afinob, s);
        const std::vector<Pos> want = c.found ? std::vector<Pos>{{30, 5}} : std::vector<Pos>{};
        EXPECT_EQ(f.pos, want) << f.out;
        EXPECT_EQ(count_lines_starting(without_questions(f.out), "   Back-up sky :  1000.0  upper sky limit:  30500.0  back-up max sig 1000.0"), 1);
    }
}

// The climb of the smoothed check takes max(imerad, 2) scans, held to 25:
// the patch holds a climb of 25 and the apertures (np 53 with the box of 3
// and iobjdiam 3); a merging radius of a million (any integer is a
// setting) built a patch of 2,000,007 pixels a side before.  The star is
// found at every radius.
TEST_F(Engines, AfinobClimbHeldTo25Scans) {
    Scene s(60, 60, 1000);
    control(s, 30, 30);
    struct Case {
        int imerad;
        const char* patch;
    };
    for (const Case& c : {Case{1, " nsmooth  3 7 3 4"}, Case{24, " nsmooth  3 51 25 26"}, Case{25, " nsmooth  3 53 26 27"},
                          Case{1000000, " nsmooth  3 53 26 27"}, Case{-7, " nsmooth  3 7 3 4"}}) {
        SCOPED_TRACE("imerad " + std::to_string(c.imerad));
        settings.imerad = c.imerad;
        const Found f = run(Eng::afinob, s);
        EXPECT_EQ(f.pos, (std::vector<Pos>{{30, 30}})) << f.out;
        EXPECT_EQ(count_lines_starting(without_questions(f.out), c.patch), 1) << f.out;
    }
}

TEST_F(Engines, AfinobSmoothedPatchBeyondThePictureHoldsTheSky) {
    // Stars of peak 1500 at the first column and the last row, on a sky of
    // 1000 with noise of sigma 20.  With smsig 1000 the connectivity is
    // judged on the smoothed patch; the smoothed pixel beside each star at
    // the edge (about 1640 with the sky beyond the picture) must reach
    // 1 + conthres x th = 1.5 times the sky.  Zeros beyond the picture
    // would pull it down to about 1350.
    settings.smsig = 1000.0f;
    settings.conthres = 1.0f;
    Scene s(30, 30, 1000);
    s.star(2, 10, 1500, 1.0).star(15, 29, 1500, 1.0).noise(20.0, 5);
    const Found f = run(Eng::afinob, s);
    EXPECT_EQ(f.pos, (std::vector<Pos>{{2, 10}, {15, 29}})) << f.out;
}

TEST_F(Engines, AfinobBackupSkyIsTheMedianOfThreeCircles) {
    // Quarters of 900 (lower left), 1000 (upper left), 1300 (upper right)
    // and 5000 (lower right): the circles at (ni/3, nj/3), (ni/3, 2nj/3)
    // and (2ni/3, 2nj/3) lie in the first three, each of 177 pixels.
    Scene s(48, 48, 0);
    s.box(1, 1, 24, 24, 900).box(1, 25, 24, 48, 1000).box(25, 25, 48, 48, 1300).box(25, 1, 48, 24, 5000);
    settings.rwd = -4.0f;  // no smoothed check: no questions
    Opts o;
    o.iadu = 21000;
    const Found f = run(Eng::afinob, s, o);
    EXPECT_TRUE(f.ok);
    const std::vector<std::string> lines = f.lines;
    std::vector<std::string> sky;
    for (const std::string& l : lines)
        if (l.rfind(" N_pix", 0) == 0) sky.push_back(l);
    ASSERT_EQ(sky.size(), 3u) << f.out;
    EXPECT_EQ(sky[0].rfind(" N_pix  177 mean,med,mod,sky:   900.00", 0), 0u) << sky[0];
    EXPECT_EQ(sky[1].rfind(" N_pix  177 mean,med,mod,sky:  1000.00", 0), 0u) << sky[1];
    EXPECT_EQ(sky[2].rfind(" N_pix  177 mean,med,mod,sky:  1300.00", 0), 0u) << sky[2];
    // Median 1000; flat circles have no noise, so the noise limit is the
    // back-up sky; upper limit 1000 + 0.5 x (21000 - 1000); 95 % of 21000.
    EXPECT_EQ(count_lines_starting(lines, "   Back-up sky :  1000.0  upper sky limit:  11000.0  back-up max sig 1000.0  iaduth 19950"), 1)
        << f.out;
}

TEST_F(Engines, AfinobSetUpKernelsPatchSizeAndApertureLines) {
    // One star at (30, 12) of a 40 x 40 picture, away from the three
    // back-up circles: every set-up finds it where it is.
    Scene s(40, 40, 1000);
    control(s, 30, 12);
    const std::vector<std::string> weights3 = printed_by([] { weightkern(3); });
    const std::vector<std::string> weights5 = printed_by([] { weightkern(5); });
    const std::vector<std::string> gauss2 = printed_by([] { gauskern(2.0f); });
    const std::vector<std::string> gauss3 = printed_by([] { gauskern(3.0f); });
    auto cat = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The sky ring: the outer circle of 15 (177 pixels), then the inner of
    // 11 (97 pixels).
    const std::vector<std::string> ring = {" 15 177", " 11 97"};
    struct Case {
        const char* what;
        int iobjsm;
        std::string answers;
        int imerad, iobjdiam;
        float rwd;
        std::vector<std::string> head;  // the lines before the back-up skies
        int iobjdiam_after;
    };
    const std::vector<Case> cases = {
        {"weights, box 3 (np 7)", 1, "2\n3\n", 1, 3, 4.0f, cat(cat(weights3, {" 2 5", " nsmooth  3 7 3 4", " 3 9"}), ring), 3},
        {"Gaussian FWHM 2: 7 x 7 kernel, 15 x 15 patch", 2, "2\n2\n", 1, 3, 4.0f,
         cat(cat(gauss2, {" 2 5", " nsmooth  7 15 7 8", " 3 9"}), ring), 3},
        {"Gaussian FWHM 3: 11 x 11 kernel", 2, "2\n3\n", 1, 3, 4.0f, cat(cat(gauss3, {" 2 5", " nsmooth  11 23 11 12", " 3 9"}), ring), 3},
        {"patch grown for the climb and the apertures", 1, "5\n3\n", 4, 7, 4.0f,
         cat(cat(weights3, {" 5 21", " nsmooth  3 15 7 8", " 7 37"}), ring), 7},
        {"box (iobjsm 0) of 5", 0, "2\n5\n", 1, 3, 4.0f, cat({" 2 5", " nsmooth  5 11 5 6", " 3 9"}, ring), 3},
        {"iobjsm below 0 smooths as the box", -1, "2\n5\n", 1, 3, 4.0f, cat({" 2 5", " nsmooth  5 11 5 6", " 3 9"}, ring), 3},
        {"answers above 5 held to 5", 1, "9\n9\n", 1, 3, 4.0f, cat(cat(weights5, {" 5 21", " nsmooth  5 11 5 6", " 3 9"}), ring), 3},
        {"box size 4: weights over 5 x 5", 1, "2\n4\n", 1, 3, 4.0f, cat(cat(weights5, {" 2 5", " nsmooth  4 9 4 5", " 3 9"}), ring), 3},
        {"object diameter 9 held to 7", 1, "2\n3\n", 1, 9, 4.0f, cat(cat(weights3, {" 2 5", " nsmooth  3 11 5 6", " 7 37"}), ring), 7},
        {"object diameter 1 held to 3", 1, "2\n3\n", 1, 1, 4.0f, cat(cat(weights3, {" 2 5", " nsmooth  3 7 3 4", " 3 9"}), ring), 3},
        {"no smoothed check (rwd < 0)", 1, "", 1, 3, -4.0f, cat({" 3 9"}, ring), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.iobjsm = c.iobjsm;
        settings.imerad = c.imerad;
        settings.iobjdiam = c.iobjdiam;
        settings.rwd = c.rwd;
        Opts o;
        o.answers = c.answers;
        const Found f = run(Eng::afinob, s, o);
        EXPECT_TRUE(f.ok);
        EXPECT_EQ(f.pos, (std::vector<Pos>{{30, 12}})) << f.out;
        const std::vector<std::string> lines = without_questions(f.out);
        ASSERT_GE(lines.size(), c.head.size() + 4) << f.out;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(c.head.size())), c.head) << f.out;
        // Then the three back-up skies and the back-up line, and nothing
        // else (no object line below the 500th).
        for (std::size_t k = c.head.size(); k < c.head.size() + 3; ++k) EXPECT_EQ(lines[k].rfind(" N_pix  177 ", 0), 0u) << lines[k];
        EXPECT_EQ(lines[c.head.size() + 3], "   Back-up sky :  1000.0  upper sky limit:  30500.0  back-up max sig 1000.0  iaduth 57000");
        EXPECT_EQ(lines.size(), c.head.size() + 4) << f.out;
        // The sky ring stays in the aperture record.
        EXPECT_EQ(apert.iap1(1), 11);
        EXPECT_EQ(apert.iap2, 15);
        EXPECT_EQ(apert.irow1(1), 5);
        EXPECT_EQ(apert.irow2, 7);
    }
}

TEST_F(Engines, AfinobQuestionsTheirDefaultsAndEndOfInput) {
    Scene s(40, 40, 1000);
    control(s, 30, 12);
    // Answers given are offered the next time.
    settings.iobjsm = 1;
    Opts first;
    first.answers = "4\n5\n";
    EXPECT_TRUE(run(Eng::afinob, s, first).ok);
    Opts blank;
    blank.answers = "\n\n";
    Found f = run(Eng::afinob, s, blank);
    EXPECT_TRUE(f.ok);
    EXPECT_NE(f.out.find("  Enter diameter for connectivity (@0.333 thres), max 5[ 4]: "), std::string::npos) << f.out;
    EXPECT_NE(f.out.find("  Enter smoothing box size (max 5):[ 5]: "), std::string::npos) << f.out;
    EXPECT_EQ(count_lines_starting(without_questions(f.out), " 4 13"), 1) << f.out;  // connectivity circle of 4
    EXPECT_EQ(count_lines_starting(without_questions(f.out), " nsmooth  5 11 5 6"), 1) << f.out;
    EXPECT_EQ(f.pos, (std::vector<Pos>{{30, 12}}));

    // The FWHM: 0 or less is asked again; the answer is offered next time.
    settings.iobjsm = 2;
    Opts fwhm;
    fwhm.answers = "2\n0\n-1\n2.5\n";
    f = run(Eng::afinob, s, fwhm);
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(count_lines_starting(without_questions(f.out), kInputError), 2) << f.out;
    std::size_t asked = 0;
    for (std::size_t at = f.out.find("  Enter smoothing FWHM in pixels ["); at != std::string::npos;
         at = f.out.find("  Enter smoothing FWHM in pixels [", at + 1))
        ++asked;
    EXPECT_EQ(asked, 3u);
    // FWHM 2.5: sigma 1.06, 8 sigma 8.5, a 9 x 9 kernel and a 19 x 19 patch.
    EXPECT_EQ(count_lines_starting(without_questions(f.out), " nsmooth  9 19 9 10"), 1) << f.out;
    EXPECT_EQ(f.pos, (std::vector<Pos>{{30, 12}}));
    Opts again;
    again.answers = "\n\n";
    f = run(Eng::afinob, s, again);
    EXPECT_NE(f.out.find("  Enter smoothing FWHM in pixels [ 2.50]: "), std::string::npos) << f.out;
    EXPECT_EQ(count_lines_starting(without_questions(f.out), " nsmooth  9 19 9 10"), 1) << f.out;
    // A refused width is not offered: the question comes back with the last
    // good one, which a blank answer then takes.
    Opts refused;
    refused.answers = "\n0\n\n";
    f = run(Eng::afinob, s, refused);
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.out.find("  Enter smoothing FWHM in pixels [ 0.00]: "), std::string::npos) << f.out;
    EXPECT_EQ(count_lines_starting(without_questions(f.out), " nsmooth  9 19 9 10"), 1) << f.out;

    // End of input at any question abandons the search.
    struct Eof {
        int iobjsm;
        std::string answers;
    };
    for (const Eof& e : std::vector<Eof>{{1, ""}, {1, "2\n"}, {0, "2\n"}, {2, "2\n"}, {2, "2\n0\n"}}) {
        SCOPED_TRACE("iobjsm " + std::to_string(e.iobjsm) + " answers '" + e.answers + "'");
        settings.iobjsm = e.iobjsm;
        Opts o;
        o.answers = e.answers;
        Stage st(s);
        const Found g = run(Eng::afinob, st, o, 3);
        EXPECT_FALSE(g.ok);
        EXPECT_EQ(g.nob, 3);  // the engine did not run
        EXPECT_EQ(g.out.find(" N_pix"), std::string::npos);  // no search set up
    }
}

TEST_F(Engines, AfinobTakesItsCheckFromTheSetupAndAsksNothing) {
    Scene s(40, 40, 1000);
    control(s, 30, 12);
    settings.iobjsm = 1;
    struct Case {
        int nsmthlenp;
        std::vector<std::string> head;
    };
    const std::vector<Case> cases = {
        {5, {" 4 13", " nsmooth  5 11 5 6", " 3 9"}},
        {9, {" 4 13", " nsmooth  5 11 5 6", " 3 9"}},  // held to 5
        // The connectivity circle of 4 (half-height 2) grows the patch to 9.
        {3, {" 4 13", " nsmooth  3 9 4 5", " 3 9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("nsmthlenp " + std::to_string(c.nsmthlenp));
        FindSetup set = settings;
        set.ircon = 4;
        set.nsmooth = c.nsmthlenp;
        Opts o;
        o.given = &set;
        o.answers = "";  // a question would meet the end of input
        const Found f = run(Eng::afinob, s, o);
        EXPECT_TRUE(f.ok);
        EXPECT_EQ(f.out.find("Enter"), std::string::npos) << f.out;
        const std::vector<std::string> kernel = c.nsmthlenp == 3 ? printed_by([] { weightkern(3); }) : printed_by([] { weightkern(5); });
        ASSERT_GE(f.lines.size(), kernel.size() + c.head.size());
        EXPECT_EQ(std::vector<std::string>(f.lines.begin(), f.lines.begin() + static_cast<std::ptrdiff_t>(kernel.size())), kernel);
        EXPECT_EQ(std::vector<std::string>(f.lines.begin() + static_cast<std::ptrdiff_t>(kernel.size()),
                                           f.lines.begin() + static_cast<std::ptrdiff_t>(kernel.size() + c.head.size())),
                  c.head);
        EXPECT_EQ(f.pos, (std::vector<Pos>{{30, 12}}));
    }
}

TEST_F(Engines, AfinobSkyDiameterLimit) {
    Scene s(60, 60, 1000);
    control(s, 30, 30);
    settings.rwd = -4.0f;  // no questions
    for (int ior : {51, 52, 60}) {
        SCOPED_TRACE("ior " + std::to_string(ior));
        settings.ior = ior;
        Stage st(s);
        const Found f = run(Eng::afinob, st, {}, 4);
        EXPECT_TRUE(f.ok);
        if (ior <= 51) {
            EXPECT_EQ(f.pos, (std::vector<Pos>{{30, 30}})) << f.out;
        } else {
            EXPECT_EQ(f.lines, (std::vector<std::string>{"  ***** SKY DIAMETER TOO LARGE ****"}));
            EXPECT_EQ(f.nob, 0);
        }
    }
}

TEST_F(Engines, AfinobMaskAndListLimits) {
    Scene s(40, 40, 1000);
    control(s, 12, 12);
    control(s, 28, 28);
    Scene m(40, 40, 0);
    m.set(12, 12, 1);   // positive: skipped in mode -1
    m.set(28, 28, -1);  // not positive
    Stage st(s);
    const std::vector<std::int32_t> mask = st.layout(m, 1);
    struct Case {
        const char* what;
        int ipar;
        int ilpos, jlpos, iupos, jupos;
        std::vector<Pos> want;
    };
    const std::vector<Case> cases = {
        {"mode 1 ignores the mask", 1, 1, 1, 99999, 99999, {{12, 12}, {28, 28}}},
        {"mode -1 skips masked pixels", -1, 1, 1, 99999, 99999, {{28, 28}}},
        {"limits around the first star", 1, 10, 10, 14, 14, {{12, 12}}},
        {"limits ending just before the second star", 1, 1, 1, 27, 40, {{12, 12}}},
        {"limits starting at the second star", 1, 28, 28, 40, 40, {{28, 28}}},
        {"limits starting just after the first star", 1, 13, 1, 40, 40, {{28, 28}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Opts o;
        o.ipar = c.ipar;
        o.ilpos = c.ilpos;
        o.jlpos = c.jlpos;
        o.iupos = c.iupos;
        o.jupos = c.jupos;
        o.mask = std::span<const std::int32_t>(mask.data() + st.row_length(), 40 * static_cast<std::size_t>(st.row_length()));
        const Found f = run(Eng::afinob, st, o);
        EXPECT_EQ(f.pos, c.want) << f.out;
    }
}

// ---------------------------------------------------------------- edges

TEST_F(Engines, PicturesNarrowerThanTheSidePatchesFindNothing) {
    // A star at column 8: with 16 columns neither side patch (columns 0..4
    // and 12..16 would need 17) fits, with 17 the right one does.
    for (int ni : {16, 17}) {
        Scene s(ni, 20, 1000);
        s.star(8, 10, 8000, 1.0);
        for (Eng e : {Eng::finobj, Eng::finoba}) {
            SCOPED_TRACE(name(e) + " ni " + std::to_string(ni));
            const Found f = run(e, s);
            const std::vector<Pos> want = ni == 16 ? std::vector<Pos>{} : std::vector<Pos>{{8, 10}};
            EXPECT_EQ(f.pos, want) << f.out;
        }
    }
}

TEST_F(Engines, StarsAtTheEdgesWithBrightPixelsJustBeyondThePicture) {
    // Every pixel beyond the 30 x 30 picture holds kJunk (see Stage).
    Scene s(30, 30, 1000);
    for (const Pos& p : std::vector<Pos>{{15, 5}, {5, 15}, {26, 15}, {15, 26}}) s.star(p.i, p.j, 8000, 1.0);
    const std::vector<Pos> near = {{15, 5}, {5, 15}, {26, 15}, {15, 26}};
    for (Eng e : {Eng::finobj, Eng::finoba, Eng::afinob}) {
        SCOPED_TRACE(name(e));
        const Found f = run(e, s);
        EXPECT_EQ(f.pos, near) << f.out;
    }
    // afinob searches up to the second and the last but one column and row.
    Scene c(30, 30, 1000);
    for (const Pos& p : std::vector<Pos>{{2, 2}, {29, 2}, {2, 29}, {29, 29}}) c.star(p.i, p.j, 8000, 1.0);
    const Found f = run(Eng::afinob, c);
    EXPECT_EQ(f.pos, (std::vector<Pos>{{2, 2}, {29, 2}, {2, 29}, {29, 29}})) << f.out;
}

// ---------------------------------------------------------------- binned search

TEST_F(Engines, BinnedSearchReportsFullResolutionPositionsAllOverTheFrame) {
    // An 80 x 80 frame searched binned 2 x 2 (40 x 40).  Each star centre
    // lies inside a 2 x 2 block, nearer one of its pixels; the one centred
    // on the block's middle has four equal pixels and gives the first.
    Scene full(80, 80, 1000);
    struct Truth {
        double x, y;
        Pos want;
    };
    const std::vector<Truth> stars = {
        {13.6, 11.6, {14, 12}}, {65.6, 13.4, {66, 13}}, {39.4, 41.6, {39, 42}},
        {29.5, 55.5, {29, 55}}, {11.6, 67.6, {12, 68}}, {69.4, 71.6, {69, 72}},
    };
    for (const Truth& t : stars) full.star(t.x, t.y, 6000, 2.0);
    const Scene bin = binned(full);
    std::vector<Pos> want;
    for (const Truth& t : stars) want.push_back(t.want);
    std::sort(want.begin(), want.end(), [](const Pos& a, const Pos& b) { return a.j != b.j ? a.j < b.j : a.i < b.i; });
    for (Eng e : {Eng::finobj, Eng::afinob}) {
        SCOPED_TRACE(name(e));
        Stage st(full, &bin);
        Opts o;
        o.ipar = e == Eng::finobj ? 3 : 4;
        const Found f = run(e, st, o);
        EXPECT_TRUE(f.ok);
        EXPECT_EQ(f.pos, want) << f.out;
        EXPECT_EQ(f.out.find("out of bound"), std::string::npos) << f.out;
        if (e == Eng::finobj) {
            // The object lines give the full-resolution position and peak.
            ASSERT_EQ(count_lines_starting(f.lines, " #"), static_cast<int>(want.size()));
            int k = 0;
            for (const std::string& l : f.lines) {
                if (l.rfind(" #", 0) != 0) continue;
                const Pos p = want[static_cast<std::size_t>(k++)];
                const std::string head =
                    " #" + fmt::I(k, 4) + "  I,J:" + fmt::I(p.i, 5) + fmt::I(p.j, 5) + "  pk:" + fmt::I(full.at(p.i, p.j), 6) + "  bk,fl:";
                EXPECT_EQ(l.substr(0, head.size()), head);
            }
        }
    }
}

// ---------------------------------------------------------------- object lines

TEST_F(Engines, FinobjPrintsEveryObject) {
    // 5000 with sides of 4000 and diagonals of 3000 on a flat sky of 1000:
    // core B = (5000 + 16000 + 0.5 x 12000) / 7 = 3857.1, background 1000.
    Scene s(40, 40, 1000);
    s.box(19, 19, 21, 21, 3000).box(19, 20, 21, 20, 4000).box(20, 19, 20, 21, 4000).set(20, 20, 5000);
    const Found f = run(Eng::finobj, s);
    EXPECT_EQ(f.lines, (std::vector<std::string>{" #   1  I,J:   20   20  pk:  5000  bk,fl:  1000.0  3857.1 %    3.8571"}));
}

TEST_F(Engines, FinobjBackgroundFromTheSidePatches) {
    // The object of 5000, sides 4000, diagonals 3000 at (20, 20), core
    // level 3857.1, with different side patches (columns 12..16 and 24..28,
    // rows 18..22) and surroundings; the background is read from its line.
    struct Case {
        const char* what;
        int left, right;        // flat patch levels (0: varied, about 800 left and 1200 right)
        int ring;               // level of the 7 x 7 box outside the core
        double bk, tol;
    };
    const std::vector<Case> cases = {
        {"flat patches: their mean", 1000, 1000, 1000, 1000.0, 0.05},
        {"flat patches of 800 and 1200: their mean", 800, 1200, 1000, 1000.0, 0.05},
        // The box outside the core at 800 gives S = (40 x 800 + 6000) / 42
        // = 904.8, 9.5 % below the patches: (the lower patch + S) / 2.
        {"flat patches above the box: lower patch and box", 1000, 1000, 800, 952.38, 0.05},
        {"flat patches of 800 and 1200 above the box", 800, 1200, 800, 852.38, 0.05},
        // A patch of 1188 .. 1212 is not flat: its mode, 1200.
        {"one flat patch: the other one", 1000, 0, 1000, 1200.0, 0.05},
        {"no flat patch: the mean of the modes", 0, 0, 1000, 1000.0, 0.05},
        {"no flat patch, above the box: still the mean", 0, 0, 800, 1000.0, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s(40, 40, 1000);
        s.box(17, 17, 23, 23, c.ring);
        s.box(19, 19, 21, 21, 3000).box(19, 20, 21, 20, 4000).box(20, 19, 20, 21, 4000).set(20, 20, 5000);
        // A varied patch holds level - 12 .. level + 12, each value once.
        auto patch = [&](int i1, int flat, int level) {
            for (int r = 0; r < 5; ++r)
                for (int q = 0; q < 5; ++q) s.set(i1 + q, 18 + r, flat != 0 ? flat : level + 5 * r + q - 12);
        };
        patch(12, c.left, 800);
        patch(24, c.right, 1200);
        // (Pixels beside a varied patch of 800 may be found too; only the
        // object's line is read.)
        const Found f = run(Eng::finobj, s);
        static const std::regex line(R"( # +\d+  I,J:   20   20  pk:  5000  bk,fl:([ 0-9.]{8})  3857\.1 % ([ 0-9.]{9}))");
        std::smatch m;
        const auto at = std::find_if(f.lines.begin(), f.lines.end(), [](const std::string& l) { return l.find("I,J:   20   20") != std::string::npos; });
        ASSERT_NE(at, f.lines.end()) << f.out;
        ASSERT_TRUE(std::regex_match(*at, m, line)) << *at;
        const double bk = std::stod(m[1].str());
        EXPECT_NEAR(bk, c.bk, c.tol);
        EXPECT_NEAR(std::stod(m[2].str()), 3857.142857 / bk, 0.0001 + 3857.15 * 0.05 / (bk * bk));
    }
}

TEST_F(Engines, FinobjBoxPixelsWithoutDataAnywhereInTheBoxAreLeftOut) {
    // The object at (20, 20) on flat patches of 1000 above a box of 800
    // (background (the lower patch + S) / 2 = 952.38, as in the case above),
    // with one pixel without data in the box outside the core: at each
    // corner and edge of the 7 x 7 box (rows 17 and 23, columns 17 and 23
    // are where the search looks for such pixels only when the box's rows
    // hold one) and inside it.  The box takes the mean of its other
    // pixels, 800, in its place: the same line as without it.  A pixel
    // without data is blank, or inside the pipeline a value from -2 to 2.
    // Were it summed, S would fall far below 0 and the object be lost.
    struct Case {
        int i, j;
        bool pipeline;
    };
    std::vector<Case> cases;
    for (const bool pipe : {false, true})
        for (const auto& [i, j] : std::vector<std::pair<int, int>>{{17, 17}, {23, 17}, {17, 23}, {23, 23}, {20, 17}, {20, 23}, {17, 20}, {23, 20}, {18, 22}})
            cases.push_back({i, j, pipe});
    const std::string expected = " #   1  I,J:   20   20  pk:  5000  bk,fl:   952.4  3857.1 %    4.0500";
    auto scene = [] {
        Scene s(40, 40, 1000);
        s.box(17, 17, 23, 23, 800);
        s.box(19, 19, 21, 21, 3000).box(19, 20, 21, 20, 4000).box(20, 19, 20, 21, 4000).set(20, 20, 5000);
        return s;
    };
    // Without the pixel the line stands as the background case gives it.
    ASSERT_EQ(run(Eng::finobj, scene()).lines, std::vector<std::string>{expected});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.i << ", " << c.j << ")" << (c.pipeline ? " in the pipeline" : " blank"));
        Scene s = scene();
        s.set(c.i, c.j, c.pipeline ? 0 : kBlankPixel);
        Opts o;
        o.chip_rules = c.pipeline;
        EXPECT_EQ(run(Eng::finobj, s, o).lines, std::vector<std::string>{expected});
    }
}

// Blank pixels beside a peak are no data: each engine judges the peak
// from its pixels with a value, a blank one holding no light.  A star
// (peak 3000 on a sky of 1000 with noise 10) with one, two or three blank
// pixels among its 3 x 3 core, or along a blank column next to its peak,
// is found where it lies; a hit beside a blank pixel is still sharp, and
// the sky's noise along a blank column (and a single pixel amid blanks)
// gives no object.
TEST_F(Engines, PeaksBesideBlankPixelsAreJudgedFromTheirValuedPixels) {
    struct Case {
        const char* name;
        std::vector<Pos> blanks;
        bool column;  // the column left of the peak blank
    };
    const std::vector<Case> cases = {
        {"one side neighbour", {{31, 30}}, false},
        {"one diagonal neighbour", {{29, 29}}, false},
        {"a side and a diagonal neighbour", {{30, 31}, {31, 31}}, false},
        {"three core pixels and two beyond", {{29, 30}, {30, 29}, {31, 31}, {32, 30}, {30, 32}}, false},
        {"the column beside the peak", {}, true},
    };
    for (const Eng e : {Eng::finobj, Eng::finoba, Eng::afinob}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(name(e) + ": " + c.name);
            Scene s(60, 60, 1000);
            s.noise(10.0, 143).star(30.2, 29.9, 3000.0, 1.5);
            s.set(45, 45, 6000);  // a hit beside a blank pixel
            s.set(46, 45, kBlankPixel);
            for (const Pos& b : c.blanks) s.set(b.i, b.j, kBlankPixel);
            if (c.column)
                for (int j = 1; j <= 60; ++j) s.set(29, j, kBlankPixel);
            Opts o;
            o.th = 0.2f;
            const Found f = run(e, s, o);
            EXPECT_EQ(f.pos, (std::vector<Pos>{{30, 30}})) << f.out;
        }
    }
}

// A pixel with a value amid blank ones (its core nearly all blank) has too
// few neighbours to be told from a hit: no engine lists it.
TEST_F(Engines, APixelAmidBlankPixelsIsNoObject) {
    for (const Eng e : {Eng::finobj, Eng::finoba, Eng::afinob}) {
        SCOPED_TRACE(name(e));
        Scene s(60, 60, 1000);
        s.noise(10.0, 144).box(25, 25, 35, 35, kBlankPixel).set(30, 30, 2500).set(31, 30, 2400);
        Opts o;
        o.th = 0.2f;
        EXPECT_TRUE(run(e, s, o).pos.empty());
    }
}

TEST_F(Engines, FinobaPrintsEvery500thObject) {
    // A pattern of period 4: peaks of 5000 at columns and rows divisible by
    // 4, their 3 x 3 blocks at 4000, the rest 1000.  576 peaks (24 x 24),
    // all alike: side patches of mean 2520, the box outside the core at
    // 2285.7, so the background is (2520 + 2285.7) / 2 = 2402.9; the core
    // (5000 + 16000 + 0.5 x 16000) / 7 = 4142.9.  The 500th is the 20th
    // peak of the 21st row of peaks: (80, 84).
    Scene s(100, 100, 1000);
    auto kind = [](int x) { return ((x + 1) % 4) - 1; };  // -1, 0, 1 or 2
    for (int j = 1; j <= 100; ++j)
        for (int i = 1; i <= 100; ++i) {
            const int a = kind(i), b = kind(j);
            s.at(i, j) = a == 0 && b == 0 ? 5000 : (std::abs(a) <= 1 && std::abs(b) <= 1 ? 4000 : 1000);
        }
    Opts o;
    o.th = 0.2f;
    const Found f = run(Eng::finoba, s, o);
    EXPECT_EQ(f.nob, 576);
    EXPECT_EQ(f.lines, (std::vector<std::string>{" # 500  (I,J):   80   84  pk:   5000 bk,flx:  2402.9  4142.9  %:    1.7241"}));
    EXPECT_EQ(f.pos[499], (Pos{80, 84}));
}

TEST_F(Engines, AfinobPrintsEvery500thObject) {
    // Period 5: peaks of 5000 at columns and rows 3, 8, ..., 113, their
    // 3 x 3 blocks at 4000, the rest 1000: 529 peaks, the 500th the 17th
    // of the 22nd row, (83, 108).  Its aperture mean is 37000 / 9.  The
    // sky is taken as the median (skcmed 1, skcmean 0), which the sky
    // pixels, 16 of every 25, hold at about 1000.
    settings.skcmed = 1.0f;
    settings.skcmean = 0.0f;
    Scene s(115, 115, 1000);
    for (int j = 1; j <= 115; ++j)
        for (int i = 1; i <= 115; ++i) {
            const int a = (i + 4) % 5 - 2, b = (j + 4) % 5 - 2;  // -2 .. 2, 0 at a peak
            s.at(i, j) = a == 0 && b == 0 ? 5000 : (std::abs(a) <= 1 && std::abs(b) <= 1 ? 4000 : 1000);
        }
    const Found f = run(Eng::afinob, s);
    EXPECT_EQ(f.nob, 529);
    std::vector<std::string> objs;
    for (const std::string& l : without_questions(f.out))
        if (l.rfind(" #", 0) == 0) objs.push_back(l);
    ASSERT_EQ(objs.size(), 1u) << f.out;
    static const std::regex layout(R"( #  500 \(I,J\):   83  108  pk:   5000  bk,flx:([ 0-9.]{8})  4111\.1  %:([ 0-9.]{10}))");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(objs[0], m, layout)) << objs[0];
    const double sky = std::stod(m[1].str()), ratio = std::stod(m[2].str());
    EXPECT_NEAR(ratio, 4111.1111 / sky, 0.00006 + 4111.1111 * 0.05 / (sky * sky));
    EXPECT_EQ(f.pos[499], (Pos{83, 108}));
}

// ---------------------------------------------------------------- star fields

std::vector<Pos> nearest_pixels(std::vector<xovtest::Star> stars) {
    std::vector<Pos> p;
    for (const auto& s : stars) p.push_back({static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y))});
    std::sort(p.begin(), p.end(), [](const Pos& a, const Pos& b) { return a.j != b.j ? a.j < b.j : a.i < b.i; });
    return p;
}

TEST_F(Engines, NoiseFreeFieldOneDetectionPerStarAtItsNearestPixel) {
    xovtest::Field fd;
    fd.ni = 64;
    fd.nj = 64;
    fd.sky = 1000.0;
    fd.sigma = 1.5;
    // Near every edge, and inside.
    const std::vector<xovtest::Star> stars = {
        {6.3, 30.2, 40000}, {57.7, 33.4, 50000}, {20.4, 5.3, 30000}, {40.2, 58.6, 45000},
        {24.6, 24.4, 60000}, {42.3, 40.7, 35000}, {30.1, 44.2, 30000},
    };
    const Scene s = field_scene(fd, stars);
    const Scene flat = field_scene(fd, {});
    const std::vector<Pos> want = nearest_pixels(stars);
    for (Eng e : {Eng::finobj, Eng::finoba, Eng::afinob}) {
        SCOPED_TRACE(name(e));
        Opts o;
        o.th = 0.3f;
        const Found f = run(e, s, o);
        EXPECT_EQ(f.pos, want) << f.out;
        EXPECT_EQ(run(e, flat, o).pos, std::vector<Pos>{});
    }
    // With the threshold in noise units a flat sky (no noise) sets it at
    // the sky itself; the smoothed check's connectivity still finds nothing.
    settings.thresky = 1.0f;
    Opts o;
    o.th = 0.3f;
    EXPECT_EQ(run(Eng::afinob, flat, o).pos, std::vector<Pos>{});
}

TEST_F(Engines, NoisyFieldEveryStarOfFiveSigmaFoundWithinAPixel) {
    xovtest::Field fd;
    fd.ni = 64;
    fd.nj = 64;
    fd.sky = 1000.0;
    fd.sigma = 1.5;
    fd.noise = true;
    fd.readnoise = 5.0;
    fd.seed = 7;
    const double sigma = std::sqrt(fd.sky + fd.readnoise * fd.readnoise);
    // 16 stars on a 4 x 4 grid, jittered, fluxes from 1800 (peak near
    // 4 sigma) to 40000, the faint and bright ones mixed over the grid.
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> jitter(-0.45, 0.45);
    std::vector<xovtest::Star> stars;
    for (int k = 0; k < 16; ++k) {
        const int cell = (k * 7) % 16;
        const double flux = 1800.0 * std::pow(40000.0 / 1800.0, k / 15.0);
        stars.push_back({10.0 + 14.0 * (cell % 4) + jitter(gen), 10.0 + 14.0 * (cell / 4) + jitter(gen), flux});
    }
    const Scene s = field_scene(fd, stars);
    // Each star's peak: its brightest pixel above the sky without noise.
    xovtest::Field clean = fd;
    clean.noise = false;
    std::vector<double> peak;
    for (const auto& st : stars) {
        const Scene one = field_scene(clean, {st});
        peak.push_back(*std::max_element(one.v.begin(), one.v.end()) - fd.sky);
    }
    int required = 0;
    for (double p : peak) required += p >= 5.0 * sigma;
    ASSERT_GE(required, 12);
    ASSERT_LT(required, 16);  // some fainter ones too

    settings.thresky = 2.5f;
    for (Eng e : {Eng::finobj, Eng::finoba, Eng::afinob}) {
        SCOPED_TRACE(name(e));
        Opts o;
        o.th = 0.08f;
        const Found f = run(e, s, o);
        // Within a pixel: the pixel nearest the centre or one of its eight
        // neighbours (noise may make a neighbour of a faint star's centre
        // its brightest pixel).
        for (std::size_t k = 0; k < stars.size(); ++k) {
            const long ni = std::lround(stars[k].x), nj = std::lround(stars[k].y);
            const bool found = std::any_of(f.pos.begin(), f.pos.end(), [&](const Pos& p) { return std::abs(p.i - ni) <= 1 && std::abs(p.j - nj) <= 1; });
            if (peak[k] >= 5.0 * sigma) {
                EXPECT_TRUE(found) << "star " << k << " at " << stars[k].x << "," << stars[k].y << " peak " << peak[k] / sigma
                                   << " sigma\n" << f.out;
            }
        }
        // Nothing found on the noise alone, and no star found twice.
        std::vector<int> hits(stars.size(), 0);
        for (const Pos& p : f.pos) {
            std::size_t near = stars.size();
            for (std::size_t k = 0; k < stars.size(); ++k)
                if (std::hypot(p.i - stars[k].x, p.j - stars[k].y) <= 2.0) near = k;
            ASSERT_LT(near, stars.size()) << p << " is no star\n" << f.out;
            ++hits[near];
        }
        for (std::size_t k = 0; k < stars.size(); ++k) EXPECT_LE(hits[k], 1) << "star " << k;
    }
}

// ---------------------------------------------------------------- skies of 0 or below

TEST(DetectionThreshold, TheFormFollowsTheSkyAndItsNoise) {
    // A sky well above its noise is shown as the fraction of the sky; a
    // sky of 0 or below, or of a few sigma, as ADU above the background,
    // the two meeting at 5 sigma.
    struct Case {
        float sky, sig;
        bool computed;
        float thresky, th;
        bool diff;
        float want;
    };
    const std::vector<Case> cases = {
        {1000, 10, true, 5, 0, false, 0.05f},
        {1000, 10, true, -100, 0, false, 1.0f},
        {1000, 10, false, 0, 0.1f, false, 0.1f},
        {60, 10, true, 5, 0, false, 5.0f / 6.0f},   // above 5 sigma
        {50, 10, true, 5, 0, true, 50},             // at 5 sigma
        {40, 10, true, 5, 0, true, 50},
        {0, 10, true, 5, 0, true, 50},
        {-2000, 10, true, 5, 0, true, 50},
        {-2000, 10, true, -100, 0, true, 1000},
        {0, 10, false, 0, 0.1f, true, 5},           // 0.1 of the 50 where the forms meet
        {0, 0, true, 5, 0, true, 0},                // no noise: any excess
        {100, 0, true, 5, 0, false, 0},
        {std::nanf(""), 10, true, 5, 0, true, 50},  // no sky measured
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sky) + " " + std::to_string(c.sig) + " " + std::to_string(c.thresky) + " " + std::to_string(c.th));
        const Threshold t = detection_threshold(c.sky, c.sig, c.computed, c.thresky, c.th);
        EXPECT_EQ(t.in_adu, c.diff);
        EXPECT_FLOAT_EQ(t.shown, c.want);
        EXPECT_TRUE(std::isfinite(t.shown));
        EXPECT_TRUE(std::isfinite(t.th));
        EXPECT_TRUE(std::isfinite(t.shift));
    }
    // Every form judges like the difference where a background equals the
    // sky.
    const Threshold diff = Threshold::difference(50);
    for (const float sky : {-2000.0f, 0.0f, 40.0f, 60.0f, 1000.0f, 30000.0f}) {
        const Threshold t = detection_threshold(sky, 10, true, 5, 0);
        for (const float b : {49.0f, 50.5f, 200.0f})
            EXPECT_EQ(t.reaches(sky + b, sky, t.cut()), diff.reaches(b, 0, diff.cut())) << sky << " " << b;
    }
}

TEST(DetectionThreshold, AComputedThresholdJudgesTheSamePixelsAlikeOnEverySky) {
    // On a halo 400 ADU above the sky (noise 10) a candidate needs
    // 50 (1 + 400 / 316) ADU above it, as on a sky of 1000 whose noise is
    // its square root, whatever the sky; typed fractions keep the frame's
    // own sky well above its noise and meet the form below it at 5 sigma.
    const float need = 50.0f * (1.0f + 400.0f / ratio_level(10.0f));
    for (const float sky : {-2000.0f, 0.0f, 24.0f, 28.0f, 100.0f, 1000.0f, 60000.0f}) {
        SCOPED_TRACE(sky);
        const Threshold t = detection_threshold(sky, 10, true, 5, 0);
        const float g = sky + 400.0f;
        EXPECT_FALSE(t.reaches(g + need - 0.5f, g, t.cut()));
        EXPECT_TRUE(t.reaches(g + need + 0.5f, g, t.cut()));
    }
    const Threshold above = detection_threshold(50.5f, 10, false, 0, 0.1f), below = detection_threshold(49.5f, 10, false, 0, 0.1f);
    EXPECT_FALSE(above.in_adu);
    EXPECT_TRUE(below.in_adu);
    for (const float b : {30.0f, 44.0f, 46.0f, 60.0f}) EXPECT_EQ(above.reaches(450.5f + b, 450.5f, above.cut()), below.reaches(449.5f + b, 449.5f, below.cut())) << b;
}

TEST_F(Engines, EveryEngineFindsTheSameStarsOnSkiesOfZeroAndBelowInTheDifferenceForm) {
    // Four stars of peaks 300, 800, 2000 and 30000 and one of 30 (below
    // the threshold) with the same noise of sigma 10 on skies of -2000, 0 and
    // 1000; the threshold 100 ADU above the background.  Every engine finds
    // the four, and only they, on every sky; afinob with its fixed
    // threshold and with 10 sky-noise units of each candidate's own noise.
    settings.conthres = 0.3333f;
    const std::vector<Pos> want = {{20, 15}, {45, 20}, {70, 30}, {82, 38}};
    struct Kind {
        Eng e;
        float thresky;
    };
    for (const int level : {-2000, 0, 1000}) {
        Scene s(90, 45, level);
        s.star(20, 15, 300, 1.3).star(45, 20, 800, 1.5).star(70, 30, 2000, 1.2).star(82, 38, 30000, 1.5).star(30, 35, 30, 1.5).noise(10.0, 7);
        for (const Kind& k : {Kind{Eng::finobj, -100}, Kind{Eng::finoba, -100}, Kind{Eng::afinob, -100}, Kind{Eng::afinob, 10}}) {
            SCOPED_TRACE(name(k.e) + " thresky " + std::to_string(k.thresky) + " on a sky of " + std::to_string(level));
            settings.thresky = k.thresky;
            Opts o;
            o.th = Threshold::difference(100);
            o.iadulow = nint(fifth_below(static_cast<float>(level)));
            const Found f = run(k.e, s, o);
            EXPECT_EQ(f.pos, want) << f.out;
            // The detection lines show the excess in ADU, in their columns.
            EXPECT_EQ(f.out.find("*****"), std::string::npos) << f.out;
        }
    }
}

TEST(SmoothCheck, CutsInTheDifferenceForm) {
    // Patches of -2000 (no smoothing): a peak at the centre, or one column
    // to its right with a cross of -1950 around it.  The smoothed peak's
    // aperture mean must stand more than 100 ADU above the sky, the pixels
    // around the peak at least 30 above it.
    CheckSet cs;
    cs.nsmooth = 1;
    cs.iobjsm = 0;
    static const std::vector<int> cross = {1, 3, 1};
    cs.it = cross;
    cs.irow = 1;
    cs.itph = cross;
    cs.irowph = 1;
    cs.aperpix = 5.0f;
    cs.form = Threshold::difference(100);
    struct Case {
        const char* what;
        bool climb;
        int peak, side;
        bool keep;
        int di;
    };
    const std::vector<Case> cases = {
        {"neighbours 100 above", false, -1700, -1900, true, 0},
        {"neighbours 20 above", false, -1700, -1980, false, 0},
        {"aperture mean 180 above", true, -1300, -1950, true, 1},
        {"aperture mean just 100 above", true, -1700, -1950, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Patch patch;
        patch.np = 5;
        patch.v.assign(25, -2000);
        const int a = c.climb ? 4 : 3;
        patch.at(a, 3) = c.peak;
        for (const auto& [x, y] : {std::pair{a - 1, 3}, std::pair{a + 1, 3}, std::pair{a, 2}, std::pair{a, 4}}) patch.at(x, y) = c.side;
        int di = 9, dj = 9;
        EXPECT_EQ(chfind(patch, 100.0f, 30.0f, -2000.0f, 10.0f, cs, di, dj), c.keep);
        if (c.keep) {
            EXPECT_EQ(di, c.di);
            EXPECT_EQ(dj, 0);
        }
    }
}

}  // namespace
