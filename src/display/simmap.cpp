/*
 * Previews a simulated object list on the plot device. plotmap asks for the magnitude cut-off,
 * keeps it in map_cutoff, opens the device and fills a SimMap with spans over the caller's arrays.
 * It then loops: draw, then hand the window to the cursor menu. Position keys print the cursor and
 * wait again, redraw codes draw again with the limits the menu leaves, and any other code ends the
 * preview. install_simmap points the shared hook at plotmap.
 */
#include "display/simmap.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "common/console.h"
#include "common/devices.h"
#include "common/inputs.h"
#include "common/plothooks.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "display/pgcursor.h"
#include "display/pgdevice.h"

namespace xov {

namespace {

// The cut-off last answered, offered as the default.
float map_cutoff = 0.0f;

struct SimMap {
    int nob = 0;
    std::span<const float> xx, yy, sm;
    std::span<const int> ic;
    float sizej = 0.0f;
    std::string title;

    void draw(float xmin, float xmax, float ymin, float ymax) const {
        pgsch(1.0f);
        pgenv(xmin, xmax, ymin, ymax, 1, 0);
        for (int k = 1; k <= nob; ++k) {
            const auto e = static_cast<std::size_t>(k - 1);
            // A larger magnitude is fainter, so objects beyond the cut-off are skipped; draw reads
            // the cut-off straight from map_cutoff.
            if (sm[e] > map_cutoff) continue;
            if (ic[e] == 1 || ic[e] == 2) {
                // The arguments are swapped, so yy (J) goes on the horizontal axis and xx (I) on
                // the vertical one.
                pgpt1(yy[e], xx[e], display::galaxy_marker(sm[e]));
            } else if (ic[e] > 2) {
                // Each star's height is set just for its own marker and put back to 1 at once.
                pgsch(display::star_height(sm[e]));
                pgpt1(yy[e], xx[e], 12);
                pgsch(1.0f);
            }
        }
        // The magnitude scale: the markers of magnitudes 25 down to 18.
        for (int k = 1; k <= 8; ++k) pgpt1(sizej - static_cast<float>(10 * k - 5), 10.0f, 19 + k);
        // Marker 19 + k sits at J = sizej - (10k - 5) and I = 10: k = 1 draws marker 20 at sizej -
        // 5, and k = 8 draws marker 27 at sizej - 75.
        pgptxt(sizej + 15.0f, -5.0f, 0.0f, 0.0f, "24");
        pgptxt(sizej, -5.0f, 0.0f, 0.0f, std::string("23") + " mag scale");
        pglab("Y/J", "X/I", title);
    }
};

}  // namespace

namespace display {

// Example: m = 21.5 gives 23.5, truncated to 23; m = 30 gives 15, raised to 20; m = 10 gives 35,
// cut to 27.
int galaxy_marker(float m) { return std::clamp(trunc_int(45.0f - m), 20, 27); }

// Example: m = 19.4 gives 2.6, truncated to 2; m = 25 gives -3, raised to 1.
float star_height(float m) { return static_cast<float>(std::max(trunc_int(22.0f - m), 1)); }

int plotmap(int nob, std::span<const float> xx, std::span<const float> yy, std::span<const float> sm,
            std::span<const int> ic, float sizei, float sizej, int /*ipar*/, std::string_view filtype) {
    if (!ask1r("  Enter apparent mag cut-off [dflt:" + fmt::F(map_cutoff, 6, 2) + "]: ", map_cutoff)) return 1;
    std::string device = plotdev.splot;
    int& ipinit = plotdev.ipinit;
    if (openpg(device, ipinit) != 0) return 1;

    SimMap map;
    // nob is held to the shortest span, so draw never indexes past any array; a negative nob draws
    // no objects.
    map.nob = std::clamp(nob, 0, static_cast<int>(std::min({xx.size(), yy.size(), sm.size(), ic.size()})));
    map.xx = xx;
    map.yy = yy;
    map.sm = sm;
    map.ic = ic;
    map.sizej = sizej;
    map.title = std::string(filtype.substr(0, std::min<std::size_t>(4, filtype.size())));

    float xmin = sizej, xmax = 0.0f, ymin = sizei, ymax = 0.0f;
    float cx = sizej / 2.0f, cy = sizei / 2.0f;
    for (;;) {
        map.draw(xmin, xmax, ymin, ymax);
        int code = kCurPosition;
        for (;;) {
            code = itacur(xmin, xmax, ymin, ymax, cx, cy, device, ipinit);
            if (code != kCurPosition) break;
            outln(ff(cx, cy));
        }
        // Replot, new device, overplot, original and stats all just redraw with the limits itacur
        // left.
        if (code != kCurReplot && code != kCurNewDevice && code != kCurOverplot && code != kCurOriginal &&
            code != kCurStats) {
            // A hard copy (key "p") is closed here, so that its file is
            // whole once the preview ends; a screen stays for the next plot.
            if (!keptscreen(device)) closepg(ipinit);
            return 1;
        }
    }
}

}  // namespace display

void install_simmap() { plotmap_hook = &display::plotmap; }

}  // namespace xov
