// "qfin" on a frame of reals with small blank (NaN) blocks: a blank pixel
// is no part of an object nor of its surroundings, so nothing is listed
// beside the blocks, every star is found as on the same frame without
// them, and away from the blocks the list is that frame's list; on a sky
// of 0 (sky-subtracted), 1000 and 30,000 alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::pos_places;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kNi = 300, kNj = 300;
constexpr double kNoise = 20.0;

using Obj = std::pair<int, int>;

struct StarAt {
    double x, y, flux;
};

// Gaussian stars of sigma 1.5 with peaks of about 25 to 120 noises.
const std::vector<StarAt>& stars() {
    static const std::vector<StarAt> s = {{40.3, 40.2, 7000},    {120.6, 60.4, 12000},  {220.2, 45.7, 20000}, {60.5, 150.3, 9000},
                                          {160.4, 140.6, 30000}, {250.3, 160.2, 8000},  {45.7, 250.5, 15000}, {140.2, 240.8, 10000},
                                          {255.6, 255.1, 25000}};
    return s;
}

// Blank blocks, as first and last column and row: a few pixels each, at
// least 15 pixels from every star.
struct Block {
    int i1, i2, j1, j2;
};

const std::vector<Block>& blocks() {
    static const std::vector<Block> b = {{80, 83, 90, 93},     {190, 195, 100, 102}, {100, 101, 190, 191},
                                         {200, 200, 210, 217}, {30, 35, 110, 115},   {270, 273, 60, 62}};
    return b;
}

bool blank_at(int i, int j) {
    for (const Block& b : blocks())
        if (i >= b.i1 && i <= b.i2 && j >= b.j1 && j <= b.j2) return true;
    return false;
}

// Within d pixels of a blank block (along both axes).
bool beside_blank(const Obj& o, int d) {
    for (const Block& b : blocks())
        if (o.first >= b.i1 - d && o.first <= b.i2 + d && o.second >= b.j1 - d && o.second <= b.j2 + d) return true;
    return false;
}

bool is_star(const Obj& o) {
    for (const StarAt& st : stars())
        if (std::abs(o.first - st.x) <= 1.5 && std::abs(o.second - st.y) <= 1.5) return true;
    return false;
}

// The field on a sky of `sky` with noise kNoise, as reals; with `blanks`
// the blocks are NaN.  The same noise in both.
void write_field(const std::string& path, double sky, bool blanks) {
    std::mt19937 gen(301);
    std::normal_distribution<double> noise(0.0, kNoise);
    std::vector<double> v(static_cast<std::size_t>(kNi) * kNj);
    for (int j = 1; j <= kNj; ++j)
        for (int i = 1; i <= kNi; ++i) {
            double val = sky + noise(gen);
            for (const StarAt& st : stars()) {
                const double d2 = (i - st.x) * (i - st.x) + (j - st.y) * (j - st.y);
                if (d2 < 144.0) val += st.flux / (2.0 * M_PI * 2.25) * std::exp(-d2 / 4.5);
            }
            v[static_cast<std::size_t>(j - 1) * kNi + static_cast<std::size_t>(i - 1)] =
                blanks && blank_at(i, j) ? std::numeric_limits<double>::quiet_NaN() : val;
        }
    xovtest::FitsUnit u;
    u.w = kNi;
    u.h = kNj;
    u.bitpix = FLOAT_IMG;
    u.real = [&](int i, int j) { return v[static_cast<std::size_t>(j - 1) * kNi + static_cast<std::size_t>(i - 1)]; };
    ASSERT_EQ(xovtest::write_fits(path, {u}), 0) << path;
}

TEST(QfinBlanks, NothingBesideBlankBlocksAndEveryStarFound) {
    for (const double sky : {0.0, 1000.0, 30000.0}) {
        SCOPED_TRACE("sky " + std::to_string(sky));
        TempDir dir;
        write_field(dir.file("blank.fits"), sky, true);
        write_field(dir.file("plain.fits"), sky, false);
        // A saturation level above the highest sky.
        const XovRun r = run_xov(dir, "set thresky 5\nset adusat 100000\nrdis 1 blank\nqfin 1 qb c\n0\nrdis 1 plain\nqfin 1 qp c\n0\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_TRUE(dir.exists("qb.pos") && dir.exists("qp.pos")) << r.output;
        const std::vector<Obj> withblanks = pos_places(dir, "qb.pos"), plain = pos_places(dir, "qp.pos");

        int beside = 0;
        std::ostringstream where;
        for (const Obj& o : withblanks)
            if (beside_blank(o, 5) && !is_star(o)) {
                ++beside;
                where << " (" << o.first << "," << o.second << ")";
            }
        EXPECT_EQ(beside, 0) << "objects within 5 px of the blank blocks:" << where.str();
        for (const StarAt& st : stars()) {
            const auto at_star = [&](const Obj& o) { return std::abs(o.first - st.x) <= 1.5 && std::abs(o.second - st.y) <= 1.5; };
            EXPECT_EQ(std::count_if(withblanks.begin(), withblanks.end(), at_star), std::count_if(plain.begin(), plain.end(), at_star))
                << "star at " << st.x << "," << st.y;
            EXPECT_GE(std::count_if(plain.begin(), plain.end(), at_star), 1) << "star at " << st.x << "," << st.y;
        }
        // Beyond the side patches and boxes that reach a block, the lists
        // are the same.
        std::vector<Obj> a, b;
        for (const Obj& o : withblanks)
            if (!beside_blank(o, 12)) a.push_back(o);
        for (const Obj& o : plain)
            if (!beside_blank(o, 12)) b.push_back(o);
        EXPECT_EQ(a, b);
    }
}

}  // namespace
