// The simulation list file: its header and object lines as written, and
// rdxymag reading them back as the object source of a new simulation.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/platform.h"
#include "simulation/simlist.h"
#include "simulation/simread.h"
#include "support/lists.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::InTempDir;

SimHeader header() {
    SimHeader h;
    h.date = datestr();
    h.ni = 1000;
    h.nj = 800;
    h.gain = 3.5f;
    h.rnoise = 10.0f;
    h.qe = 0.8f;
    h.seeing = 1.2f;
    h.scale = 0.35f;
    h.a0 = 25.5f;
    h.time = 100.0f;
    h.sigmag = 24.5f;
    h.tsize = 3.6f;
    h.zmct = 9.0e6f;
    h.modgal = 2;
    h.aps = 0.14f;
    h.c0s = 0.3f;
    h.apg = 0.375f;
    h.c0g = -4.39f;
    h.cluster = true;
    h.zcl = 0.3f;
    h.betas = 2.85f;
    h.betag = 2.0f;
    h.skyadu = 1234.5f;
    h.skynoise = 35.25f;
    h.trans = 0.85f;
    h.width = 1000.0f;
    return h;
}

struct Row {
    float x, y, flux, mag;
    int ic;
    float arcsec, rot, ab, z, bd;
};

// A table of the rows given: stars first as the simulation keeps them.
std::unique_ptr<SimTable> table(const std::vector<Row>& rows, int nstar) {
    auto t = std::make_unique<SimTable>();
    t->nstar = nstar;
    t->ngal = static_cast<int>(rows.size()) - nstar;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row& r = rows[k];
        t->xs[k] = r.x;
        t->ys[k] = r.y;
        t->flux[k] = r.flux;
        t->smag[k] = r.mag;
        t->ic[k] = r.ic;
        t->arcsec[k] = r.arcsec;
        t->rota[k] = r.rot;
        t->abrat[k] = r.ab;
        t->z[k] = r.z;
        t->bd[k] = r.bd;
    }
    return t;
}

// Two stars (one not placed) and three galaxies, in no order of Y.
const std::vector<Row> kRows = {
    {12.5f, 300.25f, 1000.5f, 20.125f, 3, 0, 0, 0, 0, 0},
    {40.0f, 20.0f, 50.0f, 23.0f, -1, 0, 0, 0, 0, 0},
    {100.75f, 50.5f, 2500.0f, 19.5f, 3, 0, 0, 0, 0, 0},
    {200.0f, 100.0f, 300.5f, 21.75f, 1, 0.5f, 45.5f, 0.75f, 0.12345f, 0.33f},
    {300.0f, 400.0f, 150.5f, 22.5f, 1, 1.25f, 120.0f, 0.5f, 0.5f, 1.0f},
    {400.0f, 10.0f, 75.0f, 23.25f, 1, 0.25f, 0.0f, 1.0f, 0.75f, 0.0f},
};

std::string written(const SimHeader& h, const SimTable& t, const SimQuasar& q) {
    std::ostringstream s;
    write_sim(s, h, t, q);
    return s.str();
}

TEST(SimList, HeaderAndObjectLinesInTheirColumns) {
    const SimHeader h = header();
    const auto t = table(kRows, 3);
    const SimQuasar q{true, 210.0f, 105.0f, 18.0f};
    const std::vector<std::string> l = xovtest::split_lines(written(h, *t, q));
    ASSERT_EQ(l.size(), 5u + 5u + 1u);
    EXPECT_TRUE(std::regex_match(l[0], std::regex(R"( Simulation made: \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4} Size:.*)"))) << l[0];
    EXPECT_EQ(l[0].substr(48), " 1000  800  gain:   3.5  Readnoise:  10.0e- QE: 0.80");
    EXPECT_EQ(l[1], "  FWHM: 1.20\"  scale: 0.3500\"/pix  zero pt: 25.500 Int time:   100.0 1 sig mag: 24.500 Apert 3.60m 0 mag ct 0.90E+07");
    EXPECT_EQ(l[1].substr(21, 7), " 0.3500");
    EXPECT_EQ(l[2], "  Glxy Mod: 2  Ct models: stars: alp= 0.140 C0=  0.300  glxy: alp= 0.375 C0= -4.390  Cluster z: 0.3000");
    EXPECT_EQ(l[2][12], '2');
    EXPECT_EQ(l[3], "  Shape parameters: s: 2.85  g: 2.00   sky ADU: 1234.500 noise: 35.250  Filter: 0.85 width: 1000.");
    EXPECT_EQ(l[4], "#   N         X       Y          cts       mag      cl    rad     rot   A/B     z    B/D");
    // In order of Y, the star not placed left out and N counting the lines.
    EXPECT_EQ(l[5], "      1     400.00   10.00         75.0   23.250     1   0.2500   0.00 1.000 0.75000 0.00");
    EXPECT_EQ(l[6], "      2     100.75   50.50       2500.0   19.500     3   0.0000   0.00 0.000 0.00000 0.00");
    EXPECT_EQ(l[7], "      3     200.00  100.00        300.5   21.750     1   0.5000  45.50 0.750 0.12345 0.33");
    EXPECT_EQ(l[8], "      4      12.50  300.25       1000.5   20.125     3   0.0000   0.00 0.000 0.00000 0.00");
    EXPECT_EQ(l[9], "      5     300.00  400.00        150.5   22.500     1   1.2500 120.00 0.500 0.50000 1.00");
    // The quasar last: N = nob + 1, counts 10^(-0.4 (18 - 25.5 - 2.5 log 100)) = 10^5.
    EXPECT_EQ(l[10], "      7     210.00  105.00     100000.0   18.000     3   0.0000   0.00 0.000 0.30000 0.00");
    for (std::size_t k = 5; k < l.size(); ++k) EXPECT_EQ(l[k].size(), 89u) << k;

    // Without the cluster: no redshift on line 3, no quasar line.
    SimHeader h2 = h;
    h2.cluster = false;
    const std::vector<std::string> l2 = xovtest::split_lines(written(h2, *t, SimQuasar{}));
    ASSERT_EQ(l2.size(), 10u);
    EXPECT_EQ(l2[2], "  Glxy Mod: 2  Ct models: stars: alp= 0.140 C0=  0.300  glxy: alp= 0.375 C0= -4.390");
}

TEST(SimList, SavedFileMovesAnOldOneAside) {
    InTempDir d;
    const auto t = table(kRows, 3);
    {
        ConsoleCapture cap("");
        EXPECT_TRUE(save_sim("run.sim", header(), *t, SimQuasar{}));
        EXPECT_TRUE(save_sim("run.sim", header(), *t, SimQuasar{}));
        EXPECT_TRUE(save_sim("n", header(), *t, SimQuasar{}));
        EXPECT_TRUE(xovtest::in_order(cap.lines(), {"   .... .sim file saved.", " +++ file already exists, original moved to run.sim.B",
                                                     "   .... .sim file saved."}));
    }
    EXPECT_TRUE(d.dir().exists("run.sim.B"));
    EXPECT_FALSE(d.dir().exists("n"));
    // The same table both times; the first line's time of writing may
    // differ by a second.
    std::vector<std::string> now = xovtest::split_lines(d.dir().read("run.sim")), old = xovtest::split_lines(d.dir().read("run.sim.B"));
    ASSERT_FALSE(now.empty());
    ASSERT_EQ(now.size(), old.size());
    EXPECT_EQ(now[0].substr(48), old[0].substr(48));
    now.erase(now.begin());
    old.erase(old.begin());
    EXPECT_EQ(now, old);
}

struct Read {
    std::unique_ptr<SimTable> t = std::make_unique<SimTable>();
    float scale = 0, scrat = 0, bbdt = 0;
    int ni = 0, nj = 0, modg = -1;
    std::vector<std::string> lines;
};

Read read_back(const std::string& answers, float smaglim = 1000.0f) {
    Read r;
    ConsoleCapture cap(answers);
    rdxymag(*r.t, r.scale, r.scrat, r.ni, r.nj, 4096, 4096, r.modg, r.bbdt, smaglim);
    r.lines = cap.lines();
    return r;
}

// Whether each text ends one of the lines, in the order given.
::testing::AssertionResult ends(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
    int from = 0;
    for (const std::string& w : want) {
        const int at = xovtest::find_end(lines, w, from);
        if (at < 0) return ::testing::AssertionFailure() << "missing: " << w << "\n" << xovtest::joined(lines);
        from = at + 1;
    }
    return ::testing::AssertionSuccess();
}

void expect_row(const SimTable& t, int k, const Row& w) {
    const auto e = static_cast<std::size_t>(k - 1);
    EXPECT_EQ(t.xs[e], w.x) << k;
    EXPECT_EQ(t.ys[e], w.y) << k;
    EXPECT_EQ(t.flux[e], w.flux) << k;
    EXPECT_EQ(t.smag[e], w.mag) << k;
    EXPECT_EQ(t.ic[e], w.ic) << k;
    EXPECT_EQ(t.arcsec[e], w.arcsec) << k;
    EXPECT_EQ(t.rota[e], w.rot) << k;
    EXPECT_EQ(t.abrat[e], w.ab) << k;
    EXPECT_EQ(t.z[e], w.z) << k;
    EXPECT_EQ(t.bd[e], w.bd) << k;
}

TEST(Rdxymag, StarsFirstWithEveryValueAsWritten) {
    InTempDir d;
    const auto t = table(kRows, 3);
    d.dir().write("run.sim", written(header(), *t, SimQuasar{}));
    const Read r = read_back("run\n\n\n\n");
    // In the file (by Y): galaxy 6, star 3, galaxy 4, star 1, galaxy 5 of
    // the rows; the first galaxy changes place with the second star.
    ASSERT_EQ(r.t->nstar, 2);
    ASSERT_EQ(r.t->ngal, 3);
    expect_row(*r.t, 1, kRows[0]);
    expect_row(*r.t, 2, kRows[2]);
    expect_row(*r.t, 3, kRows[3]);
    expect_row(*r.t, 4, kRows[5]);
    expect_row(*r.t, 5, kRows[4]);
    EXPECT_EQ(r.scale, 0.35f);
    EXPECT_EQ(r.scrat, 1.0f);
    EXPECT_EQ(r.ni, 1000);
    EXPECT_EQ(r.nj, 800);
    EXPECT_EQ(r.modg, 2);
    EXPECT_EQ(r.bbdt, 1.0f);  // the entry after the star moved
    EXPECT_TRUE(ends(r.lines, {"(<cr>=no change):    ...picture size from input file:  1000  800",
                               "   Maximum allowable size = 1000 x  800 (=default)",
                               "     Enter picture size (<cr>=default):     ...Picture size: 1000 x  800"}));
    EXPECT_TRUE(xovtest::in_order(r.lines, {"    ...reading file", " reading  1", " reading  5", "    ...input galaxy model: 2"}));
    EXPECT_EQ(xovtest::find_line(r.lines, " reading  6"), -1);
}

TEST(Rdxymag, NewScaleRescalesTheSizeAndModelOneAsksTheFraction) {
    InTempDir d;
    const auto t = table(kRows, 3);
    d.dir().write("run.sim", written(header(), *t, SimQuasar{}));
    // Half the file's scale, a size typed, model 1 with its fraction, and
    // a magnitude limit that leaves out the two faintest galaxies.
    const Read r = read_back("run\n0.175\n1500 1200\n1\n0.4\n", 22.0f);
    EXPECT_EQ(r.scale, 0.175f);
    EXPECT_EQ(r.scrat, 2.0f);
    EXPECT_EQ(r.ni, 1500);
    EXPECT_EQ(r.nj, 1200);
    EXPECT_EQ(r.modg, 1);
    EXPECT_EQ(r.bbdt, 0.4f);
    EXPECT_EQ(r.t->nstar, 2);
    EXPECT_EQ(r.t->ngal, 1);
    expect_row(*r.t, 1, kRows[2]);
    expect_row(*r.t, 3, kRows[3]);  // positions are rescaled by the caller
    EXPECT_TRUE(ends(r.lines, {"   File input scale ( 0.3500\"/p), enter new scale, (<cr>=no change):    ++++ Scale changed from file input, all positions and piture size will be rescaled",
                               "   ...picture size from input file:  2000 1600", "   Maximum allowable size = 2000 x 1600 (=default)",
                               "(<cr>=default):     ...Picture size: 1500 x 1200"}));
    // The place after the star moved is past the list: the fraction offered
    // is the one passed in.
    EXPECT_TRUE(ends(r.lines, {"<cr>=no change:   Fixed bulge/total ratio:   0.00"}));
}

TEST(Rdxymag, OlderFileWithoutHeadingAndBrokenFiles) {
    InTempDir d;
    const auto t = table(kRows, 3);
    std::vector<std::string> l = xovtest::split_lines(written(header(), *t, SimQuasar{}));
    // Without the heading the fifth line is the first object.
    std::vector<std::string> old = l;
    old.erase(old.begin() + 4);
    d.dir().write("old.sim", xovtest::joined(old));
    const Read r = read_back("old\n\n\n\n");
    EXPECT_EQ(r.t->nstar, 2);
    EXPECT_EQ(r.t->ngal, 3);
    expect_row(*r.t, 3, kRows[3]);

    // A broken magnitude on the third object: the two before it stay,
    // without the ordering, and no further question is asked.
    std::vector<std::string> bad = l;
    bad[7].replace(41, 7, "  x.yzw");
    d.dir().write("bad.sim", xovtest::joined(bad));
    const Read b = read_back("bad\n\n\n\n");
    EXPECT_EQ(b.t->nstar, 1);
    EXPECT_EQ(b.t->ngal, 1);
    expect_row(*b.t, 1, kRows[5]);
    EXPECT_TRUE(xovtest::in_order(b.lines, {" reading  3", " ***** FILE IS NOT STANDARD .sim FILE ***", "       PLEASE ABORT by Control <d> "}));
    EXPECT_EQ(xovtest::find_end(b.lines, "   Enter new (0-5) model, <cr>=no change: "), -1);

    // A missing file and a broken size line give the same message.
    for (const std::string name : {"none", "size"}) {
        std::vector<std::string> s = l;
        s[0].replace(49, 4, "1a00");
        d.dir().write("size.sim", xovtest::joined(s));
        const Read m = read_back(name + "\n");
        EXPECT_EQ(m.t->nob(), 0);
        EXPECT_TRUE(ends(m.lines, {" ***** FILE IS NOT STANDARD .sim FILE ***", "       PLEASE ABORT by Control <d> "})) << name;
    }
}

TEST(Rpsm, FileOrderBrighterThanTheLimitWithCodeMinusOne) {
    xovtest::SavedRecords saved;
    InTempDir d;
    objcat.nposfil = 2;
    objcat.nobmax = 1000;
    // Objects out of J order, of 18 to 25 magnitudes; one exactly at the
    // limit (not strictly brighter) stays out.
    std::vector<std::string> l = sim_header(header());
    const float mags[] = {25.0f, 18.0f, 22.0f, 21.5f, 19.25f, 23.0f};
    for (int k = 0; k < 6; ++k)
        l.push_back(sim_objline(k + 1, 10.5f + static_cast<float>(k), 300.0f - 40.0f * static_cast<float>(k % 3) - 0.5f, 1.0f,
                                mags[k], 3, 0, 0, 0, 0, 0));
    d.dir().write("mix.sim", xovtest::joined(l));
    xovtest::set_list(1, {{1, 1, 0}, {2, 2, 0}});
    {
        // The limit offered at first is 0: nothing is brighter.
        ConsoleCapture cap("mix\n\n");
        EXPECT_TRUE(simposf(1, 5));
        EXPECT_TRUE(xovtest::get_list(1).empty());
    }
    ConsoleCapture cap("mix\n22\n");
    EXPECT_TRUE(simposf(1, 5));
    EXPECT_EQ(xovtest::get_list(1), (xovtest::Objs{{12, 260, -1}, {14, 300, -1}, {15, 260, -1}}));
}

}  // namespace
