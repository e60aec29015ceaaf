// Plot frames read from their pages: every axis is numbered the way its
// window runs, forwards or backwards, and a point, a contour and an image
// element stand at the numbers of their place, whichever array index the
// transform takes x from.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "common/devices.h"
#include "display/pgdevice.h"
#include "display/plotfixture.h"
#include "support/pageread.h"

namespace {

using xov::plotdev;
using xovtest::PlotDir;

struct Window {
    float xmin, xmax, ymin, ymax;
};
const Window kWindows[] = {{0, 20, 0, 30}, {20, 0, 30, 0}, {23, 1, 0, 30}, {0, 20, 31, 2}};

// Draws the frame of w and more on a PostScript file in the working
// directory and reads its page.
xovtest::PageReading frame_page(const PlotDir& d, const Window& w, const std::function<void()>& draw) {
    EXPECT_EQ(xov::openpg("frame.ps/ps", plotdev.ipinit), 0);
    xov::pgenv(w.xmin, w.xmax, w.ymin, w.ymax, 1, 0);
    draw();
    xov::closepg(plotdev.ipinit);
    return xovtest::read_page(d.dir().file("frame.ps"));
}

TEST(PgAxes, NumbersRunTheWayTheWindowRuns) {
    for (const Window& w : kWindows) {
        SCOPED_TRACE(std::to_string(w.xmin) + " " + std::to_string(w.xmax) + " " + std::to_string(w.ymin) + " " +
                     std::to_string(w.ymax));
        PlotDir d;
        // A cross at (5, 15), its arms two units long.
        const xovtest::PageReading page = frame_page(d, w, [] {
            const std::array<float, 2> hx{4.0f, 6.0f}, hy{15.0f, 15.0f}, vx{5.0f, 5.0f}, vy{14.0f, 16.0f};
            xov::pgline(hx, hy);
            xov::pgline(vx, vy);
        });
        ASSERT_TRUE(page.error.empty()) << page.error;
        EXPECT_GE(page.across.numbers, 3);
        EXPECT_GE(page.up.numbers, 3);
        // Page x grows to the right and page y downwards.
        EXPECT_EQ(page.across.per > 0, w.xmax > w.xmin);
        EXPECT_EQ(page.up.per < 0, w.ymax > w.ymin);
        const xovtest::MarkReading m = xovtest::mark_near(page, 5, 15);
        ASSERT_TRUE(m.found);
        EXPECT_NEAR(m.h, 5.0, 0.25);
        EXPECT_NEAR(m.v, 15.0, 0.25);
    }
}

TEST(PgAxes, ArrayElementsStandAtTheirTransformedPlace) {
    // A 30 x 20 array (first index I) with one high element (I 15, J 5);
    // transforms taking x from either index, in either direction.
    std::vector<float> a(30 * 20, 0.0f);
    a[(5 - 1) * 30 + (15 - 1)] = 100.0f;
    struct Case {
        const char* what;
        std::array<float, 6> tr;
        float x, y;  // where element (15, 5) belongs
    };
    const Case cases[] = {
        {"x from I", {0, 1, 0, 0, 0, 1}, 15, 5},
        {"x from J", {0, 0, 1, 0, 1, 0}, 5, 15},
        {"x from J, both falling", {26, 0, -1, 40, -1, 0}, 21, 25},
    };
    const std::array<float, 3> levels{10.0f, 40.0f, 70.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool image : {false, true}) {
            SCOPED_TRACE(image ? "image" : "contours");
            PlotDir d;
            const xovtest::PageReading page = frame_page(d, {-5, 45, -5, 45}, [&] {
                if (image) {
                    // The high element black on white.
                    const std::array<float, 2> l{0, 1}, r{1, 0}, g{1, 0}, b{1, 0};
                    xov::pgctab(l, r, g, b, 1.0f, 0.5f);
                    xov::pgimag(a, 30, 20, 1, 30, 1, 20, 0.0f, 100.0f, c.tr);
                } else {
                    xov::pgcons(a, 30, 20, 1, 30, 1, 20, levels, c.tr);
                }
            });
            ASSERT_TRUE(page.error.empty()) << page.error;
            const xovtest::MarkReading m = xovtest::mark_near(page, c.x, c.y);
            ASSERT_TRUE(m.found);
            EXPECT_NEAR(m.h, c.x, 0.25);
            EXPECT_NEAR(m.v, c.y, 0.25);
        }
    }
}

}  // namespace
