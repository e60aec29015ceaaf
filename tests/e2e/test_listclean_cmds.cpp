// Cleaning and re-centring a list through the real program: "rejp" and
// "rejc" drop the spikes of a read list and write reject1.pos (the first
// file moved aside by the second run), "zapc" at the " posf> " prompt
// deletes them one by one, "rejh" keeps a list without halo bumps, and
// "acen" re-centres the list and saves it.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/picture.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::in_order;
using xovtest::run_xov;
using xovtest::TempDir;

constexpr int kN = 120;

struct Obj {
    int i, j;
};

// Four stars (listed at their nearest pixels, one of them a pixel off)
// and three single-pixel spikes of 1000 on a noisy sky of 100, in J order.
const std::vector<Obj> kList = {{30, 26}, {60, 30}, {80, 40}, {100, 60}, {45, 70}, {20, 90}, {95, 96}};
const std::vector<Obj> kSpikes = {{60, 30}, {100, 60}, {20, 90}};

void write_field(const TempDir& dir, std::vector<int>& pixels) {
    xovtest::Picture store(kN, kN, 1);
    xovtest::Field fd;
    fd.ni = kN;
    fd.nj = kN;
    fd.sky = 100.0;
    fd.noise = true;
    fd.seed = 3;
    xovtest::draw_field(store.p(), 1, fd, {{30.2, 25.7, 20000.0}, {81.2, 40.3, 30000.0}, {44.6, 69.9, 15000.0}, {95.2, 95.8, 25000.0}});
    xovtest::reset_picture_records();
    for (const Obj& s : kSpikes) store.at(s.i, s.j) = 1000;
    pixels.assign(store.w.begin(), store.w.end());
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{kN, kN, LONG_IMG, {}, [&](int i, int j) { return store.at(i, j); }}}), 0);
    std::vector<xovtest::PosEntry> entries;
    for (const Obj& o : kList) entries.push_back({o.i, o.j, 0, store.at(o.i, o.j)});
    dir.write("field.pos", xovtest::pos_text("stars and spikes" + std::string(44, ' '), entries));
}

std::string reject_line(int i, int j, int value, int num) {
    char line[64];
    std::snprintf(line, sizeof line, " %6d%6d %2d %6d %5d", i, j, -1, value, num);
    return line;
}

TEST(ListCleanE2E, RejectZapAndRecentre) {
    TempDir dir;
    std::vector<int> pix;
    write_field(dir, pix);
    const auto value = [&](const Obj& o) { return pix[static_cast<std::size_t>((o.j - 1) * kN + o.i - 1)]; };
    auto r = run_xov(dir,
                     "rdis 1 field\n"
                     "rpof 1 field\n"
                     "rejp 1\n"
                     "rpof 1 field\n"
                     "rejc 1\n"
                     "rpof 1 field\n"
                     "posf\n"
                     "zapc 1\n"
                     "q\n"
                     "rejh 1 2\n"
                     "acen 1\n"
                     "5\n"
                     "1\n"
                     "centred\n"
                     "\n"
                     "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string summary = " ....original # of obj:     7, rejected:    3, current:     4";
    EXPECT_TRUE(in_order(r.lines, {summary, " ...writing reject.pos", summary, " ...writing reject.pos"}));
    EXPECT_TRUE(in_order(r.lines, {" posf>   Sharp object rejection: criterion: RWD=  4.00 = (peak/adjacent pix)", "   total number zapped:  3",
                                   " ....original # of obj:     4, rejected:    0, current:     4", "  DONE!!  "}));
    // zapc numbers the spikes as the list stood.
    const auto zapped = [&](int num, const Obj& o) {
        char line[96];
        std::snprintf(line, sizeof line, "  Object #%4d rejected @%5d%5d -- %6d%6d%6d", num, o.i, o.j, value({o.i - 1, o.j}), value(o),
                      value({o.i + 1, o.j}));
        return std::string(line);
    };
    EXPECT_TRUE(in_order(r.lines, {zapped(2, kSpikes[0]), zapped(4, kSpikes[1]), zapped(6, kSpikes[2])}));

    std::vector<std::string> want = {"     3 Post-verification rejects "};
    int n = 0;
    for (const Obj& s : kSpikes) want.push_back(reject_line(s.i, s.j, value(s), ++n));
    EXPECT_EQ(xovtest::split_lines(dir.read("reject1.pos")), want);
    EXPECT_EQ(xovtest::split_lines(dir.read("reject1.pos.B")), want);
    EXPECT_EQ(xovtest::split_lines(dir.read("reject2.pos")), std::vector<std::string>{"     0 Post-verification rejects "});

    // The saved list: the four stars, the one listed a pixel off moved.
    const auto file = xovtest::split_lines(dir.read("centred.pos"));
    ASSERT_EQ(file.size(), 7u);
    const std::vector<Obj> stars = {{30, 26}, {81, 40}, {45, 70}, {95, 96}};
    for (std::size_t k = 0; k < stars.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(std::stoi(file[3 + k].substr(1, 6)), stars[k].i);
        EXPECT_EQ(std::stoi(file[3 + k].substr(7, 6)), stars[k].j);
        EXPECT_EQ(std::stoi(file[3 + k].substr(14, 4)), k == 1 ? 4 : 0);
    }
}

}  // namespace
