// Growth-curve photometry with masked rings ("aucp"): the series in steps
// of 2 whatever ideld is; the aperture count map; cfphot's rings as plain
// sums scaled for the part off the picture, masked rings and the ring
// lines; a star beside a brighter one against the same star alone; the
// file column by column; a second run moving the first file aside; Dmax
// 61; end of input at every closing question; an object whose sky fails;
// the questions and the frame refusal.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/devices.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "photometry/aucp.h"
#include "photometry/neighmask.h"
#include "growthfixture.h"
#include "support/growthsettings.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::in_order;
using xovtest::joined;
using xovtest::occurrences;
using namespace growthtest;

// Returns the raw text of columns a..b (1-based), for checking blanks, where col parses a number.
std::string cols(const std::string& l, std::size_t a, std::size_t b) { return l.substr(a - 1, b - a + 1); }

class Aucp : public GrowthTest {
protected:
    void SetUp() override {
        GrowthTest::SetUp();
        xovarm.icradd = 2;
        xovarm.imrobj = 1;
        xovarm.rmaxids = 1.5f;
        xovarm.midsadd = 2;
    }
};


// Runs acpdri with input as the console's answers and returns every line it printed. The first
// entry of nfra is the frame; a Dmax in the fourth entry means the maximum diameter is not asked
// for.
std::vector<std::string> run(std::array<int, 5> nfra, const std::string& name, const std::string& comment, const Pics& p,
                             const std::string& input) {
    ConsoleCapture cap(input);
    acpdri(nfra, name, comment, p);
    return cap.lines();
}

// The lines of a file in the test's own directory.
std::vector<std::string> file_lines(const xovtest::InTempDir& h, const std::string& name) { return xovtest::split_lines(h.dir().read(name)); }

// ------------------------------------------------------------ the series

TEST_F(Aucp, SeriesInStepsOfTwoWhateverIdeldIs) {
    StarPicture f(120, 120, {{60.2, 59.7, 50000.0}});
    xovtest::set_list(1, {{60, 60, 0}});
    struct Case {
        int ideld, dmax, nap;
    };
    // Apertures run 3, 5, 7, ... up to Dmax. With Dmax 21 that is ten (3..21); 22 still gives ten,
    // since 23 passes 22; 23 gives eleven. The ideld values change none of this.
    for (const Case& c : std::vector<Case>{{1, 21, 10}, {2, 21, 10}, {3, 21, 10}, {5, 22, 10}, {1, 23, 11}}) {
        SCOPED_TRACE(std::to_string(c.ideld) + " " + std::to_string(c.dmax));
        xovarm.ideld = c.ideld;
        // Removing the file keeps each case from moving the previous case's file aside and from
        // reading a stale one.
        std::filesystem::remove("ser.phm");
        // The answers: a blank line takes the reference stars, "n" declines the plot, and "n"
        // declines the printer plot.
        const auto out = run({1, 0, 0, c.dmax, 0}, "ser", "series", f.pict.p(), "\nn\nn\n");
        EXPECT_EQ(occurrences(out, "Enter MAX"), 0);
        EXPECT_EQ(occurrences(out, "IDELD"), 0);
        EXPECT_EQ(xovarm.ideld, c.ideld);  // not raised, not used
        EXPECT_EQ(apert.nap, c.nap);
        // The sky diameter is Dmax + 28 even when the series stops short of Dmax: with Dmax 22 the
        // last aperture is 21 but the sky diameter is 50.
        EXPECT_EQ(apert.iap2, 28 + c.dmax);  // no margin
        for (int k = 1; k <= c.nap; ++k) EXPECT_EQ(apert.iap1(k), 3 + 2 * (k - 1)) << k;
        const auto file = file_lines(here, "ser.phm");
        ASSERT_GE(file.size(), 2u);
        // For Dmax 21 this reads " SKY APERT: 49  1ST APERT:  3  LAST APERT: 21   SIZE:".
        EXPECT_EQ(file[1].substr(0, 53), " SKY APERT: " + std::to_string(28 + c.dmax) + "  1ST APERT:  3  LAST APERT: " +
                                              std::to_string(3 + 2 * (c.nap - 1)) + "   SIZE:");
    }
}

TEST_F(Aucp, LargestDiameterAsked) {
    StarPicture f(120, 120, {{60.2, 59.7, 50000.0}});
    xovtest::set_list(1, {{60, 60, 0}});
    // A blank answer takes the default of 25. The next run then shows 25 as its default, not the 7
    // it is passed.
    run({1, 0, 25, 0, 0}, "n", "", f.pict.p(), "\nn\nn\n");
    // iapmin + 4 on the line is not taken; iapmin or less is asked again
    // without a message; 455 leaves no sky ring in the 455-pixel table and
    // is too large; 427 takes a sky diameter of 455.  (430, a sky of 458,
    // was refused too: a ring that wide is now narrowed to the table
    // instead, test_wide_rings.cpp.)
    const auto out = run({1, 0, 7, 0, 0}, "n", "", f.pict.p(), "3\n455\n427\n\nn\nn\n");
    // The prompts end without a newline, so each retry's prompt and the next question share a
    // printed line.
    const std::string ask = " Initial obj diameter: 3, Max sky diam=(max obj diam)+28 dflt max obj diam= 25";
    const std::string enter = "   Enter MAX obj DIAMETER in integer pixels: ";
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[0], ask);
    EXPECT_EQ(out[1], enter + ask);
    EXPECT_EQ(out[2], enter + "   **** Diameter too large ******");
    EXPECT_EQ(out[3], ask);
    // 427 + 28 gives the sky diameter of 455, while the aperture count stops at 30, as it does for
    // Dmax 61.
    EXPECT_EQ(apert.iap2, 455);
    EXPECT_EQ(apert.nap, 30);
    // The next default is the diameter used; end of input ends the command.
    const auto ended = run({1, 0, 0, 0, 0}, "n", "", f.pict.p(), "");
    EXPECT_TRUE(in_order(ended, {" Initial obj diameter: 3, Max sky diam=(max obj diam)+28 dflt max obj diam=427"})) << joined(ended);
    EXPECT_EQ(occurrences(ended, "Object #"), 0);
}

// ------------------------------------------------------------ the map

TEST_F(Aucp, ApertureMapCountsTheAperturesOfEachPixel) {
    // For first apertures of 3 and 4, this builds six apertures in steps of 2 and fills their row
    // tables with aparay_ap before the map is built from them. A cell's ring is the smallest
    // aperture that holds it, and its count is how many apertures hold it. A ring-2 cell lies in
    // apertures 2..6, so its count is 5, and 6 - 5 + 1 gives back ring 2.
    for (const int iapmin : {3, 4}) {
        SCOPED_TRACE(iapmin);
        const int nap = 6;
        for (int k = 1; k <= nap; ++k) {
            apert.iap1(k) = iapmin + 2 * (k - 1);
            aparay_ap(apert, k, apert.iap1(k), 0);
        }
        ApertureMap map;
        map.build(nap);
        EXPECT_EQ(map.nap(), nap);
        // The map's half-width is the half-height in rows of the largest aperture.
        EXPECT_EQ(map.half(), apert.irow1(nap));
        // Rings 1..k hold exactly the pixels of aperture k.
        for (int k = 1; k <= nap; ++k) {
            int n = 0;
            for (const ApertureMap::Cell& c : map.cells()) n += c.ring <= k;
            EXPECT_EQ(n, apert.na(k)) << k;
        }
        // The centre lies in all six apertures; a cell one past the half-width lies in none.
        EXPECT_EQ(map.count(0, 0), nap);
        EXPECT_EQ(map.count(map.half() + 1, 0), 0);
        // A cell's ring is nap - count + 1.
        for (const ApertureMap::Cell& c : map.cells()) EXPECT_EQ(c.ring, nap - map.count(c.dl, c.dm) + 1);
    }
}

// ------------------------------------------------------------ cfphot

// The series of Dmax 21 (ten apertures) with its map.
ApertureMap series21() {
    // Fills the row tables and the areas (apsurf) for apertures 3..21. nap is set before build,
    // which reads the first nap apertures.
    for (int k = 1; k <= 10; ++k) {
        apert.iap1(k) = 3 + 2 * (k - 1);
        aparay_ap(apert, k, apert.iap1(k), 0);
        apsurf(apert, k);
    }
    apert.nap = 10;
    ApertureMap map;
    map.build(10);
    return map;
}

// Whether (dl, dm) lies in aperture k of the tables.
bool in_aperture(int k, int dl, int dm) {
    // irow1(k) is the aperture's half-height in rows. Table row dm + ir + 1 turns the offset into
    // a 1-based row: dm = -ir is row 1. it1 holds the row's full width, so half of it limits |dl|.
    const int ir = apert.irow1(k);
    if (dm < -ir || dm > ir) return false;
    return std::abs(dl) <= apert.it1(dm + ir + 1, k) / 2;
}

TEST_F(Aucp, IsolatedStarRingsArePlainSumsScaledForThePartOffThePicture) {
    const ApertureMap map = series21();
    // A star 4 pixels from the left edge and 6 from the top: the outer
    // rings lie partly off the picture.
    StarPicture f(60, 50, {{4.3, 44.2, 80000.0}});
    const Pics p = f.pict.p();
    const int io = 4, jo = 44;
    const float sky = 1000.0f;
    // A mask sized for Dmax 21 with nothing added, so no pixel is left out.
    NeighbourMask empty;
    empty.reset(21);
    std::array<float, 10> ri{};
    std::array<int, 10> in{}, off{};
    float ang = 0, ell = 0, peak = 0, rad = 0, deli = 0, delj = 0, delin = 0, deljn = 0;
    ConsoleCapture cap("");
    // The last two arrays receive, for each ring, its pixels on the picture and off it.
    cfphot(1, io, jo, ri, ang, ell, peak, 3, rad, deli, delj, delin, deljn, 1, 60, 50, sky, map, empty, p, 1, in, off);
    const auto out = cap.lines();
    double growth = 0.0;
    for (int k = 1; k <= 10; ++k) {
        SCOPED_TRACE(k);
        // The plain sum over the ring's pixels on the picture, scaled by the
        // ring's area over those pixels.
        double sum = 0.0;
        int on = 0, all = 0;
        // A 21 x 21 box covers aperture 10, whose diameter is 21.
        for (int dm = -10; dm <= 10; ++dm)
            for (int dl = -10; dl <= 10; ++dl) {
                // Ring k is aperture k minus aperture k-1.
                if (!in_aperture(k, dl, dm) || (k > 1 && in_aperture(k - 1, dl, dm))) continue;
                ++all;
                const int i = io + dl, j = jo + dm;
                // Pixels are 1-based on a 60 x 50 picture. A pixel off the picture counts toward
                // the ring's area but adds nothing to the sum.
                if (i < 1 || i > 60 || j < 1 || j > 50) continue;
                ++on;
                sum += f.pict.at(i, j) - 1000.0;
            }
        EXPECT_EQ(in[static_cast<std::size_t>(k - 1)], on);
        EXPECT_EQ(off[static_cast<std::size_t>(k - 1)], all - on);
        EXPECT_EQ(on + (all - on), apert.na(k) - (k > 1 ? apert.na(k - 1) : 0));
        // For example, a ring of 40 pixels with 30 on the picture and a sum of 300 gives 300 * 40
        // / 30 = 400. A ring with no pixel on the picture adds 0.
        const double ring = on > 0 ? sum * all / on : 0.0;
        // ri is cumulative: ri[k-1] holds rings 1..k.
        growth += ring;
        EXPECT_NEAR(ri[static_cast<std::size_t>(k - 1)], growth, 1e-4 * std::fabs(growth) + 0.5);
        // The ring line.
        char want[96];
        std::snprintf(want, sizeof want, " ring#%3d%15.2f    pix in:%5d    pix out:%5d", k, ring, on, all - on);
        ASSERT_LT(static_cast<std::size_t>(k - 1), out.size());
        // The label and the pixel counts must match exactly. The ring value is compared as a
        // number, since float and double sums can differ in the last printed digit.
        EXPECT_EQ(out[static_cast<std::size_t>(k - 1)].substr(0, 9), std::string(want).substr(0, 9));
        EXPECT_NEAR(std::stod(out[static_cast<std::size_t>(k - 1)].substr(9, 15)), ring, 1e-4 * std::fabs(ring) + 0.02);
        EXPECT_EQ(out[static_cast<std::size_t>(k - 1)].substr(24), std::string(want).substr(24));
    }
    // The outer rings lose pixels off the picture; the growth curve stays
    // near the star's flux.
    EXPECT_GT(off[9], 0);
    EXPECT_EQ(off[0], 0);
    // The outermost aperture's magnitude is within 0.05 of -2.5 log10(80000), about -12.26.
    EXPECT_NEAR(-2.5 * std::log10(ri[9]), -2.5 * std::log10(80000.0), 0.05);
    // The first moments find the star.
    EXPECT_NEAR(io + delin, 4.3, 0.3);
    EXPECT_NEAR(jo + deljn, 44.2, 0.3);
}

TEST_F(Aucp, MaskedPixelsAreLeftOutAndAWholeMaskedRingAddsNothing) {
    const ApertureMap map = series21();
    StarPicture f(80, 80, {{40.0, 40.0, 80000.0}});
    const Pics p = f.pict.p();
    float ang = 0, ell = 0, peak = 0, rad = 0, deli = 0, delj = 0, delin = 0, deljn = 0;
    NeighbourMask mask;
    mask.reset(21);
    std::array<float, 10> plain{}, ri{};
    std::array<int, 10> in{}, off{};
    // A run with the empty mask, as the reference for the unmasked rings.
    cfphot(1, 40, 40, plain, ang, ell, peak, 3, rad, deli, delj, delin, deljn, 1, 80, 80, 1000.0f, map, mask, p, 0);
    // Ring 6 masked whole, ring 8 on its right half.
    for (const ApertureMap::Cell& c : map.cells()) {
        if (c.ring == 6) mask.add(c.dl, c.dm);
        // Ring 8's cells with dl > 0, the right half, are added with a third argument of 2.
        if (c.ring == 8 && c.dl > 0) mask.add(c.dl, c.dm, 2);
    }
    cfphot(1, 40, 40, ri, ang, ell, peak, 3, rad, deli, delj, delin, deljn, 1, 80, 80, 1000.0f, map, mask, p, 0, in, off);
    // Rings 1..5 cover the same pixels summed the same way, so they are expected equal exactly.
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(ri[static_cast<std::size_t>(k - 1)], plain[static_cast<std::size_t>(k - 1)]) << k;
    EXPECT_EQ(in[5], 0);
    // With every pixel of ring 6 masked, the ring adds 0 rather than being scaled by 0 pixels.
    EXPECT_EQ(ri[5], ri[4]);  // ring 6 adds 0
    EXPECT_GT(off[7], 0);
    EXPECT_GT(in[7], 0);
    // Ring 8, half of it left: scaled up from the other half.
    const float ring8 = ri[7] - ri[6];
    double sum = 0.0;
    for (const ApertureMap::Cell& c : map.cells())
        if (c.ring == 8 && c.dl <= 0) sum += f.pict.at(40 + c.dl, 40 + c.dm) - 1000.0;
    EXPECT_NEAR(ring8, sum * (in[7] + off[7]) / in[7], 1e-3 * std::fabs(sum) + 0.5);
}

// ------------------------------------------------------------ a neighbour

// The magnitudes and isolation aperture of object n in an aucp file.
struct FileObject {
    std::string line1, line2, line3;
    std::vector<double> mags;
    int ids = 0;
};
FileObject file_object(const std::vector<std::string>& file, int n, int nap) {
    // The file has two header lines, then three lines per object, so object n's lines sit at
    // indices 3n-1, 3n and 3n+1: 2, 3 and 4 for object 1. Magnitudes are 8 wide from column 24,
    // ten per line, with the rest on the third line. The isolation aperture is in columns 107-108
    // of the second line.
    FileObject o;
    o.line1 = file.at(static_cast<std::size_t>(3 * n - 1));
    o.line2 = file.at(static_cast<std::size_t>(3 * n));
    o.line3 = file.at(static_cast<std::size_t>(3 * n + 1));
    o.mags = fields(o.line2, 24, 8, static_cast<std::size_t>(std::min(nap, 10)));
    if (nap > 10) {
        const auto more = fields(o.line3, 24, 8, static_cast<std::size_t>(nap - 10));
        o.mags.insert(o.mags.end(), more.begin(), more.end());
    }
    o.ids = static_cast<int>(col(o.line2, 107, 108));
    return o;
}

TEST_F(Aucp, StarBesideABrighterOneKeepsItsIsolatedGrowthCurve) {
    // The same star (and noise) alone in a second picture is the reference.
    struct Case {
        double dx, dy, ratio;
    };
    // Each case is the neighbour's offset from the star and how many times brighter it is.
    for (const Case& c : std::vector<Case>{{11.0, 0.0, 10.0}, {8.0, 7.0, 10.0}, {0.0, 12.0, 5.0}, {-9.0, -6.0, 20.0}, {14.0, 3.0, 3.0}}) {
        SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy) + " x" + std::to_string(c.ratio));
        const xovtest::Star star{70.3, 69.8, 60000.0};
        const xovtest::Star bright{70.3 + c.dx, 69.8 + c.dy, 60000.0 * c.ratio};
        // Both pictures use seed 21, so the star and its noise are the same in each.
        StarPicture crowded(140, 140, {star, bright}, 21);
        StarPicture alone(140, 140, {star}, 21);
        const xovtest::Obj s{70, 70, 0}, b{static_cast<int>(std::lround(bright.x)), static_cast<int>(std::lround(bright.y)), 0};
        // The list in J order.
        xovtest::set_list(1, b.j < s.j ? xovtest::Objs{b, s} : xovtest::Objs{s, b});
        const int n = b.j < s.j ? 2 : 1;
        std::filesystem::remove("crowd.phm");
        const auto out = run({1, 0, 0, 21, 0}, "crowd", "crowded", crowded.pict.p(), "\nn\nn\n");
        // Each of the two objects reports the other as its one neighbour.
        EXPECT_EQ(occurrences(out, "  Number of neighbours:  1"), 2) << joined(out);
        const auto cf = file_object(file_lines(here, "crowd.phm"), n, 10);
        xovtest::set_list(1, {s});
        std::filesystem::remove("alone.phm");
        run({1, 0, 0, 21, 0}, "alone", "alone", alone.pict.p(), "\nn\nn\n");
        const auto af = file_object(file_lines(here, "alone.phm"), 1, 10);
        // Columns 56-62 of the first line hold the neighbour count.
        EXPECT_EQ(col(cf.line1, 56, 62), 1);
        EXPECT_EQ(col(af.line1, 56, 62), 0);
        // Every aperture up to the crowded isolation aperture, and beyond it
        // as far as the mask leaves a ring.
        EXPECT_GE(cf.ids, 3);
        for (int k = 1; k <= 10; ++k) {
            // Past the isolation aperture, a magnitude of 99.0 marks an aperture the mask left
            // with no ring, so there is nothing to compare.
            if (k > cf.ids && cf.mags[static_cast<std::size_t>(k - 1)] == 99.0) continue;
            EXPECT_NEAR(cf.mags[static_cast<std::size_t>(k - 1)], af.mags[static_cast<std::size_t>(k - 1)], 0.05) << k;
        }
        // At the isolation aperture the magnitude is that of the star's whole flux: -2.5
        // log10(60000), about -11.94.
        EXPECT_NEAR(cf.mags[static_cast<std::size_t>(cf.ids - 1)], -2.5 * std::log10(60000.0), 0.05);
        // The centre is the star's.
        EXPECT_NEAR(col(cf.line1, 6, 11), star.x, 0.3);
        EXPECT_NEAR(col(cf.line1, 13, 18), star.y, 0.3);
    }
}

// ------------------------------------------------------------ the file

// Twelve stars: pairs 9 to 14 pixels apart and loners, 50 pixels apart.
struct PairField {
    std::vector<xovtest::Star> stars;
    xovtest::Objs list;
    StarPicture f;
    // Stars are sorted by rounded row, and the stable sort keeps stars on the same row in their
    // order. The list then takes the rounded positions, with codes cycling 0, 1, 2.
    PairField() : stars(make()), f(260, 200, stars, 5) {
        std::vector<std::size_t> order(stars.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return std::lround(stars[a].y) < std::lround(stars[b].y); });
        std::vector<xovtest::Star> sorted;
        for (const std::size_t k : order) sorted.push_back(stars[k]);
        stars = sorted;
        for (std::size_t k = 0; k < stars.size(); ++k)
            list.push_back({static_cast<int>(std::lround(stars[k].x)), static_cast<int>(std::lround(stars[k].y)), static_cast<int>(k % 3)});
        xovtest::set_list(1, list);
    }
    static std::vector<xovtest::Star> make() {
        // Eight stars on a 4 x 2 grid, 60 pixels apart in x and 90 in y. Each even k adds a
        // fainter companion 9 + k pixels right and 4 down: offsets of 9, 11, 13 and 15.
        std::vector<xovtest::Star> v;
        for (int k = 0; k < 8; ++k) {
            const double x = 30.0 + 60.0 * (k % 4) + 0.3, y = 40.0 + 90.0 * (k / 4) - 0.2;
            v.push_back({x, y, 40000.0 + 5000.0 * k});
            if (k % 2 == 0) v.push_back({x + 9.0 + k, y + 4.0, 20000.0 + 3000.0 * k});
        }
        return v;
    }
    // The list's objects within d of object n.
    int neighbours(int n, int d) const {
        // Counts the other list objects within distance d of object n, n being 1-based. An object
        // is left out of its own count by address, not by position.
        int c = 0;
        const xovtest::Obj& o = list[static_cast<std::size_t>(n - 1)];
        for (const xovtest::Obj& q : list)
            if (&q != &o && (q.i - o.i) * (q.i - o.i) + (q.j - o.j) * (q.j - o.j) <= d * d && std::abs(q.i - o.i) <= d && std::abs(q.j - o.j) <= d) ++c;
        return c;
    }
};

// What the terminal shows of each object.
struct Shown {
    int nnei = -1;
    double x = 0, y = 0, cts = 0, mag = 0, sn = 0, npk = 0;
    std::vector<double> mags;
    double exmag = 0, c2 = 0;
    int ids = 0, cls = -1;
};

std::vector<Shown> shown(const std::vector<std::string>& out, int nob, int nap) {
    // Parses the terminal output. A header line gives the current object's number and its
    // neighbour count. The centroid line that follows fills that object, and the next one or two
    // lines carry its growth magnitudes, 7 wide from column 11. The class line is found anywhere
    // in a line and names its own object.
    std::vector<Shown> v(static_cast<std::size_t>(nob));
    static const std::regex head(R"(^ Object #(.{4})  Number of neighbours:(.{3})$)");
    static const std::regex l1(R"(^   centroid:(.{7})(.{7})  cts:(.{7})\.  mag:(.{8})  S/N:(.{7})  npk:(.{8})$)");
    static const std::regex cl(R"(  #(.{4})  mag:(.{6})  apert\.:(.{2})  C2:(.{7})   Cl:(.{2})$)");
    std::smatch m;
    int n = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (std::regex_match(out[k], m, head)) {
            n = std::stoi(m[1]);
            v.at(static_cast<std::size_t>(n - 1)).nnei = std::stoi(m[2]);
        }
        if (std::regex_match(out[k], m, l1) && n >= 1 && n <= nob) {
            Shown& s = v[static_cast<std::size_t>(n - 1)];
            s.x = std::stod(m[1]);
            s.y = std::stod(m[2]);
            s.cts = std::stod(m[3]);
            s.mag = std::stod(m[4]);
            s.sn = std::stod(m[5]);
            s.npk = std::stod(m[6]);
            s.mags = fields(out[k + 1], 11, 7, static_cast<std::size_t>(std::min(nap, 10)));
            if (nap > 10) {
                const auto more = fields(out[k + 2], 11, 7, static_cast<std::size_t>(nap - 10));
                s.mags.insert(s.mags.end(), more.begin(), more.end());
            }
        }
        if (std::regex_search(out[k], m, cl)) {
            Shown& s = v.at(static_cast<std::size_t>(std::stoi(m[1]) - 1));
            s.exmag = std::stod(m[2]);
            s.ids = std::stoi(m[3]);
            s.c2 = std::stod(m[4]);
            s.cls = std::stoi(m[5]);
        }
    }
    return v;
}

TEST_F(Aucp, TheFileColumnByColumn) {
    PairField pf;
    const int nob = static_cast<int>(pf.list.size());
    // With Dmax 25 there are twelve apertures, 3..25, and a sky diameter of 53.
    const auto out = run({1, 0, 0, 25, 0}, "pairs", "pairs of stars", pf.f.pict.p(), "\nn\nn\n");
    const int nap = 12;
    ASSERT_EQ(apert.nap, nap);
    const auto s = shown(out, nob, nap);
    ASSERT_TRUE(here.dir().exists("pairs.phm")) << joined(out);
    const auto file = file_lines(here, "pairs.phm");
    // Two header lines and three per object: 2 + 3 * 12 = 38 lines.
    ASSERT_EQ(file.size(), 2u + 3u * static_cast<std::size_t>(nob));
    std::smatch m;
    // The first header line holds the comment, the date, AUCP, the reference-star numbers (4 wide
    // each) and the class limits.
    static const std::regex ref(R"(^ pairs of stars [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4} AUCP {17}REF \*:((?:[ 0-9]{4})+) * C2 0\.100-0\.075-0\.175$)");
    ASSERT_TRUE(std::regex_match(file[0], m, ref)) << file[0];
    EXPECT_EQ(file[0].size(), 118u);
    static const std::regex sky(R"(^ SKY APERT: 53  1ST APERT:  3  LAST APERT: 25   SIZE:  260  200   ERR APER  3   EXTRP APER ([ 0-9]{2})   FWHM:([ 0-9.]{5}) PIX$)");
    ASSERT_TRUE(std::regex_match(file[1], m, sky)) << file[1];
    EXPECT_GE(std::stoi(m[1]), 3);
    // The expected FWHM is 2.3548 times the drawn sigma of 1.5, about 3.53 pixels.
    EXPECT_NEAR(std::stod(m[2]), 2.3548 * 1.5, 0.6);
    for (int n = 1; n <= nob; ++n) {
        SCOPED_TRACE(n);
        const Shown& t = s[static_cast<std::size_t>(n - 1)];
        const xovtest::Obj& o = pf.list[static_cast<std::size_t>(n - 1)];
        const auto fo = file_object(file, n, nap);
        const std::string& a = fo.line1;
        ASSERT_EQ(a.size(), 111u) << a;
        EXPECT_EQ(a[0], ' ');
        EXPECT_EQ(col(a, 2, 4), n);
        EXPECT_EQ(a[4], ' ');
        EXPECT_EQ(a[11], ' ');
        EXPECT_EQ(a[18], ' ');
        EXPECT_NEAR(col(a, 6, 11), t.x, 0.006);
        EXPECT_NEAR(col(a, 13, 18), t.y, 0.006);
        EXPECT_NEAR(col(a, 6, 11), pf.stars[static_cast<std::size_t>(n - 1)].x, 0.4);
        EXPECT_NEAR(col(a, 13, 18), pf.stars[static_cast<std::size_t>(n - 1)].y, 0.4);
        EXPECT_NEAR(col(a, 20, 26), t.mag, 0.0051);
        // A pair's stars lose a little to the masking of an off-centre star.
        EXPECT_NEAR(col(a, 20, 26), -2.5 * std::log10(pf.stars[static_cast<std::size_t>(n - 1)].flux), 0.1);
        EXPECT_NEAR(col(a, 27, 33), t.exmag, 0.006);
        const double sig = col(a, 87, 94);
        // Columns 34-40 hold the flux from the magnitude divided by sqrt(na(ids)) times the sky
        // sigma, capped at 999.9. For example, magnitude -10 gives a flux of 10000; with 100
        // pixels and a sigma of 32 that is 10000 / (10 * 32) = 31.25.
        EXPECT_NEAR(col(a, 34, 40), std::min(999.9, std::pow(10.0, -col(a, 20, 26) / 2.5) / (std::sqrt(apert.na(t.ids)) * sig)),
                    0.02 * col(a, 34, 40) + 0.1);
        EXPECT_NEAR(col(a, 41, 47), std::min(999.9, t.sn), 0.051);
        EXPECT_NEAR(col(a, 48, 55), t.npk, 0.051);
        EXPECT_EQ(col(a, 56, 62), t.nnei);
        // The neighbour count equals the list objects within 25 pixels.
        EXPECT_EQ(t.nnei, pf.neighbours(n, 25));
        EXPECT_EQ(col(a, 63, 69), o.code);
        EXPECT_EQ(a[72], '.');                       // the radius, 3 decimals
        EXPECT_GT(col(a, 70, 76), 0.5);
        EXPECT_LT(col(a, 70, 76), 5.0);
        EXPECT_NEAR(col(a, 77, 86), kSky, 15.0);
        EXPECT_NEAR(sig, 32.0, 5.0);
        EXPECT_EQ(a[94], ' ');
        EXPECT_NEAR(col(a, 104, 109), t.c2, 0.0051);
        EXPECT_EQ(col(a, 110, 111), t.cls);
        // Every star falls in class 3 with the default limits.
        EXPECT_EQ(t.cls, 3);
        // Growth line and third line.
        const std::string& b = fo.line2;
        // The growth line is 108 characters: the list's i in columns 5-8, j in 12-15, the code in
        // 19-20, the magnitudes from 24, and the isolation aperture in 107-108.
        ASSERT_EQ(b.size(), 108u) << b;
        EXPECT_EQ(cols(b, 1, 4), "    ");
        EXPECT_EQ(col(b, 5, 8), o.i);
        EXPECT_EQ(col(b, 12, 15), o.j);
        EXPECT_EQ(col(b, 19, 20), o.code);
        EXPECT_EQ(fo.ids, t.ids);
        for (std::size_t k = 0; k < static_cast<std::size_t>(nap); ++k) EXPECT_NEAR(fo.mags[k], t.mags[k], 0.0051) << k;
        const std::string& c = fo.line3;
        // The third line holds the last two of the twelve magnitudes: 23 blanks plus 2 * 8 columns
        // is 39.
        ASSERT_EQ(c.size(), 39u) << c;
        EXPECT_EQ(cols(c, 1, 23), std::string(23, ' '));
    }
}

TEST_F(Aucp, ASecondRunMovesTheFirstFileAside) {
    StarPicture f(120, 120, {{60.2, 59.7, 50000.0}});
    xovtest::set_list(1, {{60, 60, 0}});
    run({1, 0, 0, 21, 0}, "twice", "first", f.pict.p(), "\nn\nn\n");
    const std::string first = here.dir().read("twice.phm");
    const auto out = run({1, 0, 0, 21, 0}, "twice", "second", f.pict.p(), "\nn\nn\n");
    ASSERT_TRUE(here.dir().exists("twice.phm.B")) << joined(out);
    // The moved file is byte for byte the first run's, and the new file starts with the second
    // comment.
    EXPECT_EQ(here.dir().read("twice.phm.B"), first);
    EXPECT_EQ(here.dir().read("twice.phm").substr(0, 8), " second ");
}

TEST_F(Aucp, Dmax61MasksANeighbourBeyondAHundredPixelSquare) {
    // D(nap) = 61: the mask is 123 cells wide.  A brighter neighbour 24
    // pixels away is masked out of the outer rings.
    const xovtest::Star star{100.2, 100.3, 60000.0}, bright{124.0, 100.0, 600000.0};
    StarPicture crowded(220, 200, {star, bright}, 8);
    StarPicture alone(220, 200, {star}, 8);
    xovtest::set_list(1, {{100, 100, 0}, {124, 100, 0}});
    const auto out = run({1, 0, 0, 61, 0}, "wide", "wide", crowded.pict.p(), "\nn\nn\n");
    // Apertures 3..61 in steps of 2 make 30; the sky diameter is 61 + 28 = 89.
    EXPECT_EQ(apert.nap, 30);
    EXPECT_EQ(apert.iap1(30), 61);
    EXPECT_EQ(apert.iap2, 89);
    const auto file = file_lines(here, "wide.phm");
    // Four lines per object with 30 apertures.
    ASSERT_EQ(file.size(), 2u + 4u * 2u) << joined(out);
    EXPECT_EQ(file[1].substr(0, 53), " SKY APERT: 89  1ST APERT:  3  LAST APERT: 61   SIZE:");
    xovtest::set_list(1, {{100, 100, 0}});
    run({1, 0, 0, 61, 0}, "alone", "alone", alone.pict.p(), "\nn\nn\n");
    const auto single = file_lines(here, "alone.phm");
    ASSERT_EQ(single.size(), 2u + 4u);
    // The growth lines of the star: masked against alone, apertures 1..30.
    std::vector<double> cm = fields(file[3], 24, 8, 10), am = fields(single[3], 24, 8, 10);
    for (const std::size_t l : {4u, 5u}) {
        const auto c2 = fields(file[l], 24, 8, 10), a2 = fields(single[l], 24, 8, 10);
        cm.insert(cm.end(), c2.begin(), c2.end());
        am.insert(am.end(), a2.begin(), a2.end());
    }
    EXPECT_GE(static_cast<int>(col(file[3], 107, 108)), 5);
    // Every aperture, also those from 25 on (diameter 51 and more) that
    // reach the neighbour: masked, the star's own light.
    for (std::size_t k = 0; k < 30; ++k) EXPECT_NEAR(cm[k], am[k], 0.05) << k + 1;
}

// ------------------------------------------------------------ the questions

TEST_F(Aucp, EndOfInputAtTheClosingQuestionsStillWritesTheFile) {
    PairField pf;
    const int nob = static_cast<int>(pf.list.size());
    // The input ends at a different question in each case. The file is still written, with every
    // object's class filled in.
    const std::string note = "  +++ end of input: no more questions, the results are kept +++";
    struct Case {
        const char* what;
        std::string input;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"in the reference-star dialogue", "", "  +++ end of input: reference stars chosen automatically +++"},
        {"at the plot question", "\n", note},
        {"at the change question", "\ny\n", note},
        {"at the class limits", "\ny\nc\n", note},
        {"at the printer plot", "\nn\n", note},
        {"at the title", "\nn\ny\n", note},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("eof.phm");
        const auto out = run({1, 0, 0, 21, 0}, "eof", "end of input", pf.f.pict.p(), c.input);
        EXPECT_EQ(occurrences(out, c.note), 1) << joined(out);
        ASSERT_TRUE(here.dir().exists("eof.phm")) << joined(out);
        const auto file = file_lines(here, "eof.phm");
        ASSERT_EQ(file.size(), 2u + 3u * static_cast<std::size_t>(nob));
        // Columns 69-72 of the header hold the first reference star, so an automatic choice leaves
        // them filled.
        EXPECT_NE(file[0].substr(68, 4), "    ");
        for (int n = 1; n <= nob; ++n) EXPECT_EQ(col(file[static_cast<std::size_t>(3 * n - 1)], 110, 111), 3) << n;
    }
}

TEST_F(Aucp, PlotAndChangeDialogue) {
    PairField pf;
    // "y" plots, "x" asks again, "c" takes limits that make every star a
    // galaxy, then "p", then a title for the printer plot.
    const auto out = run({1, 0, 0, 21, 0}, "dlg", "dialogue", pf.f.pict.p(), "\ny\nx\nc\n0.2 0.1 -5\np\ny\ntitle\n");
    const std::string change = "  Do you want to change ref. star (s) or class criteria (c)? (n(o)/s/c): ";
    EXPECT_EQ(occurrences(out, change), 2);
    // Only the answer "c" prints the default limits on the same line as the question.
    EXPECT_EQ(occurrences(out, change + "   C2 default values:  0.100 -0.075 -0.175 for division of class 0,3,2,1"), 1) << joined(out);
    EXPECT_EQ(occurrences(out, "  Do you want PLOT of classifier vs mag? y=dflt/n/p: "), 2);
    EXPECT_EQ(occurrences(out, "  Enter title (<=8 characters): "), 1);
    const auto file = file_lines(here, "dlg.phm");
    ASSERT_GE(file.size(), 1u);
    // The header's end shows the new limits: 0.200, 0.100 and -5.000.
    EXPECT_EQ(file[0].substr(97), " C2 0.200 0.100-5.000");
    // "s" chooses again, by hand: star 3.
    const auto again = run({1, 0, 0, 21, 0}, "dlg", "again", pf.f.pict.p(), "\n\ns\n3\nn\nn\n");
    EXPECT_EQ(occurrences(again, "  Estimated FWHM from object"), 2) << joined(again);
    EXPECT_EQ(file_lines(here, "dlg.phm")[0].substr(68, 4), "   3");
}

TEST_F(Aucp, QuestionsNoFileAndTheFrameRefused) {
    StarPicture f(120, 120, {{60.2, 59.7, 50000.0}});
    xovtest::set_list(1, {{60, 60, 0}});
    // Name and comment asked.
    const auto out = run({1, 0, 0, 21, 0}, "", "", f.pict.p(), "asked\nnew comment\n\nn\nn\n");
    const int at = xovtest::find_end(out, "   ENTER comment, <=60 characters: Default: ");
    ASSERT_GE(at, 0) << joined(out);
    ASSERT_LT(at + 2, static_cast<int>(out.size()));
    // The line after the comment prompt is 63 characters, in parentheses, followed by " :".
    EXPECT_EQ(out[static_cast<std::size_t>(at + 1)].size(), 63u);
    EXPECT_EQ(out[static_cast<std::size_t>(at + 1)].substr(0, 2), " (");
    EXPECT_EQ(out[static_cast<std::size_t>(at + 1)].back(), ')');
    EXPECT_EQ(out[static_cast<std::size_t>(at + 2)], " :");
    EXPECT_EQ(here.dir().read("asked.phm").substr(0, 13), " new comment ");
    // "n": Dmax from word 4 (entry 3), nothing written.
    std::filesystem::remove("asked.phm");
    // The name "n" writes no file, and the directory stays empty.
    const auto none = run({1, 0, 21, 0, 0}, "n", "", f.pict.p(), "\nn\nn\n");
    EXPECT_EQ(occurrences(none, "Enter MAX"), 0) << joined(none);
    EXPECT_EQ(occurrences(none, " Object #   1  Number of neighbours:  0"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(here.dir().path()));
    xovtest::Picture many(20, 20, 9);
    // With nine frames, frames 3 and 7 are both refused, with a single line and nothing else.
    EXPECT_EQ(run({3, 0, 0, 21, 0}, "x", "y", many.p(), ""), std::vector<std::string>{"  *** FRAME NUMBER MUST <= 2  FOR POSITION FILE"});
    EXPECT_EQ(run({7, 0, 0, 21, 0}, "x", "y", many.p(), ""), std::vector<std::string>{"  *** FRAME NUMBER MUST <= 2  FOR POSITION FILE"});
}

TEST_F(Aucp, AnObjectWhoseSkyFailsGoesOnWithoutCounts) {
    StarPicture f(120, 120, {{60.2, 59.7, 50000.0}});
    // The second object lies far off the picture: its sky ring has no pixel.
    xovtest::set_list(1, {{60, 60, 0}, {400, 500, 1}});
    const auto out = run({1, 0, 0, 21, 0}, "off", "off", f.pict.p(), "\nn\nn\n");
    EXPECT_EQ(occurrences(out, "  ****  photometry not done *****"), 1) << joined(out);
    const auto file = file_lines(here, "off.phm");
    // Both objects are in the file: 2 + 3 * 2 lines.
    ASSERT_EQ(file.size(), 2u + 6u);
    const auto fo = file_object(file, 2, 10);
    // Every magnitude is 99.0, the isolation aperture is 1, and the peak, sky and sigma are zero,
    // while the position is the list's as given.
    for (const double v : fo.mags) EXPECT_EQ(v, 99.0);
    EXPECT_EQ(fo.ids, 1);
    EXPECT_EQ(cols(fo.line1, 20, 26), "  99.00");
    EXPECT_EQ(cols(fo.line1, 48, 55), "     0.0");
    EXPECT_EQ(cols(fo.line1, 77, 94), "     0.000   0.000");
    EXPECT_EQ(col(fo.line1, 6, 11), 400.0);
    EXPECT_EQ(col(fo.line1, 13, 18), 500.0);
}

}  // namespace
