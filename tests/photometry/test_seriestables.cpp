// The aperture tables of the crowded-field photometry are a value of its
// series: measuring an object, also one whose ring fails and takes the
// smaller ring or one sent back for the sky of its halo, reads them and
// leaves the shared tables `apert` and the sky settings as they were; and
// the pass measures such objects on several threads as on one.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/objcat.h"
#include "common/workers.h"
#include "interp/parmtable.h"
#include "photometry/crowdphot.h"
#include "photometry/crowdsteps.h"
#include "photometry/neighbours.h"
#include "support/lists.h"
#include "support/photrun.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

// The bytes of the shared aperture tables.
std::vector<unsigned char> apert_bytes() {
    std::vector<unsigned char> b(sizeof(apert_t));
    std::memcpy(b.data(), &apert, sizeof(apert_t));
    return b;
}

// Stars of sigma 1.5 px on a sky of 1000 with noise: some in a small patch
// of good pixels inside a wide blank area (a chip's dead region around
// them: the ring of the series holds no pixel, the smaller ring does), some
// on the extended light of a galaxy (their growth curves keep rising and
// send them back for the sky of their halo), and plain ones.  Returns the
// list positions.
xovtest::Objs draw_field(xovtest::Picture& st) {
    std::mt19937 gen(7);
    std::normal_distribution<double> n(0.0, 1.0);
    std::vector<double> im(static_cast<std::size_t>(st.nu) * static_cast<std::size_t>(st.nv), 1000.0);
    const auto at = [&](int i, int j) -> double& { return im[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(st.nu) + static_cast<std::size_t>(i - 1)]; };
    xovtest::Objs list;
    const auto star = [&](int x, int y, double peak) {
        for (int j = y - 10; j <= y + 10; ++j)
            for (int i = x - 10; i <= x + 10; ++i) at(i, j) += peak * std::exp(-((i - x) * (i - x) + (j - y) * (j - y)) / (2 * 1.5 * 1.5));
        list.push_back({x, y, 0});
    };
    // Galaxies: exponential discs of scale 6 px, each with a star on its
    // nucleus.
    for (int j = 1; j <= st.nv; ++j)
        for (int i = 1; i <= st.nu; ++i) {
            at(i, j) += 3000.0 * std::exp(-std::hypot(i - 200, j - 340) / 15.0);
            if (std::hypot(i - 200, j - 60) <= 11.5) at(i, j) += 2000.0;
        }
    for (const auto& [x, y] : {std::pair{200, 60}, std::pair{200, 340}}) star(x, y, 4000.0);
    for (const auto& [x, y] : {std::pair{60, 200}, std::pair{340, 200}, std::pair{200, 200}}) star(x, y, 3000.0);
    for (const auto& [x, y] : {std::pair{60, 60}, std::pair{340, 60}, std::pair{60, 340}, std::pair{340, 340}}) star(x, y, 5000.0);
    for (int j = 1; j <= st.nv; ++j)
        for (int i = 1; i <= st.nu; ++i) st.at(i, j) = static_cast<std::int32_t>(std::lround(at(i, j) + n(gen) * std::sqrt(at(i, j))));
    // The dead regions: around the stars in the corners, good pixels only
    // within 11 px of the star and on one row beside it.
    for (const auto& [x, y] : {std::pair{60, 60}, std::pair{340, 60}, std::pair{60, 340}, std::pair{340, 340}})
        for (int j = y - 35; j <= y + 35; ++j)
            for (int i = x - 35; i <= x + 35; ++i)
                if (std::hypot(i - x, j - y) >= 11.0 && !(j == y && i > x)) st.at(i, j) = kBlankPixel;
    return list;
}

struct SeriesTables : xovtest::PhotRunFixture {
    xovtest::Objs list;
    SeriesTables() { list = draw_field(st); }
};

// The first pass over every object, object by object, with a series built
// as the photometry builds it and its steps in log diameter d; returns the
// lines.
std::string measure_each(CrowdRun& r, const CrowdSeries& s, int nob, const std::array<float, kSeries>& d) {
    const JIndex idx(r.ijoj, nob);
    const std::span<const float> dl = std::span<const float>(d).first(static_cast<std::size_t>(s.nap - 1));
    xovtest::ConsoleCapture cap("");
    for (int i = 1; i <= nob; ++i) measure_object(r, s, idx, dl, i, 0);
    return cap.output();
}

TEST_F(SeriesTables, MeasuringReadsTheSeriesTablesAndLeavesTheSharedOnesAsTheyWere) {
    set_list(1, list);
    const int nob = static_cast<int>(list.size());
    CrowdTables t;
    t.resize(nob);
    const Pics pics = st.p();
    const PhotParm parm = default_photparm();
    CrowdRun r(pics, t, parm);
    r.bind(1, nob);
    r.iapmax = 21;
    r.bsky = 1000.0f;
    r.bsig = 32.0f;
    CrowdSeries s;
    {
        xovtest::ConsoleCapture quiet("");
        build_series(s, 10, 2, 3, 49, 0);
    }
    // The series is left set in the shared tables.
    EXPECT_EQ(apert.iap2, 49);
    EXPECT_EQ(apert.iap1(10), 21);
    const std::array<float, kSeries> d = dlograd_of(s.nap, 2);
    const std::vector<unsigned char> before = apert_bytes();

    const std::string lines = measure_each(r, s, nob, d);
    // The smaller ring was taken, and the halo ring.
    EXPECT_NE(lines.find("  ... sky too low, reduced sky aperture used "), std::string::npos);
    EXPECT_GT(t.mh, 0);
    EXPECT_TRUE(apert_bytes() == before);
    // The run's settings stay as given: the sky weights too.
    EXPECT_EQ(r.parm.skcmed, parm.skcmed);
    EXPECT_EQ(r.parm.skcmean, parm.skcmean);
    // The stars in the small patches have the sky of the smaller ring, not
    // the backup sky.
    for (std::size_t x = 0; x < list.size(); ++x)
        if (list[x].i != 200 && list[x].j != 200) {
            SCOPED_TRACE(x);
            EXPECT_NEAR(t.sky[x], 1000.0f, 20.0f);
            EXPECT_LT(t.zsig[x], 3.0f * r.bsig);
        }

    // Other tables in `apert` change nothing of the measurement.
    const CrowdTables first = t;
    t.resize(nob);
    apert = apert_t{};
    apert.iap2 = 9;
    apert.iapmin = 5;
    const std::string again = measure_each(r, s, nob, d);
    EXPECT_EQ(again, lines);
    EXPECT_EQ(t.sky, first.sky);
    EXPECT_EQ(t.zsig, first.zsig);
    EXPECT_EQ(t.rmag, first.rmag);
    EXPECT_EQ(t.ids, first.ids);
    EXPECT_EQ(std::vector<int>(t.nhalo.begin(), t.nhalo.begin() + t.mh),
              std::vector<int>(first.nhalo.begin(), first.nhalo.begin() + first.mh));
}

// What a run of "apph" on the list leaves.
struct Outcome {
    std::string lines;
    CrowdTables t;
    std::vector<unsigned char> tables;
};

Outcome run_apph(const Pics& p, const xovtest::Objs& list, int threads) {
    set_list(1, list);
    set_worker_count(threads);
    Outcome o;
    {
        xovtest::ConsoleCapture cap("n\n\n\n\n");
        xovdri({1, 0, 21, 0}, "n", "", kApph, p);
        o.lines = cap.output();
    }
    set_worker_count(0);
    o.t = crowdtables();
    o.tables = apert_bytes();
    return o;
}

TEST_F(SeriesTables, ObjectsOnTheSmallerRingOrTheHaloRingAreMeasuredOnEveryThreadAsOnOne) {
    const Outcome one = run_apph(st.p(), list, 1);
    ASSERT_NE(one.lines.find("  ... sky too low, reduced sky aperture used "), std::string::npos);
    ASSERT_GT(one.t.mh, 0);
    for (const int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        const Outcome many = run_apph(st.p(), list, threads);
        EXPECT_EQ(many.lines, one.lines);
        EXPECT_EQ(many.t.sky, one.t.sky);
        EXPECT_EQ(many.t.zsig, one.t.zsig);
        EXPECT_EQ(many.t.reali, one.t.reali);
        EXPECT_EQ(many.t.realj, one.t.realj);
        EXPECT_EQ(many.t.rmag, one.t.rmag);
        EXPECT_EQ(many.t.sp, one.t.sp);
        EXPECT_EQ(many.t.ids, one.t.ids);
        EXPECT_EQ(std::vector<int>(many.t.nhalo.begin(), many.t.nhalo.begin() + many.t.mh),
                  std::vector<int>(one.t.nhalo.begin(), one.t.nhalo.begin() + one.t.mh));
        EXPECT_TRUE(many.tables == one.tables);
    }
}

}  // namespace
