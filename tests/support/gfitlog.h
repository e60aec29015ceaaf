// Blocks of the fitter's log "fit.log" in the layout the log reader takes:
// a dashed line, the "Input" line naming the galaxy stamp, four lines, one
// line pair per component (values, then uncertainties), and the sky pair
// followed by the chi-square line and the reduced chi-square in columns
// 12-18; or a dashed line in place of the sky.
#pragma once

#include <string>
#include <vector>

namespace xovtest {

struct GfLogComponent {
    std::string type = "sersic";  // as in the control file: sersic, devauc, expdisk, psf, moffat ...
    double x = 26.0, y = 26.0, mag = 20.0, rad = 3.0, n = 2.0, ab = 0.9, pa = 70.0;
    double ex = 0.01, ey = 0.01, emag = 0.01, erad = 0.01, en = 0.01, eab = 0.01, epa = 0.1;
};

struct GfLogBlock {
    std::string stamp = "gal_1.fits";  // the galaxy stamp named by the "Input" line
    int nx = 51, ny = 51;
    std::vector<GfLogComponent> comps{GfLogComponent{}};
    double sky = 100.0, esky = 0.01;
    double chi2nu = 1.0;
    bool with_sky = true;  // false: the block ends with a dashed line instead
};

// The lines of one block.  Numbers after the centre: magnitude, radius,
// Sersic index, axis ratio, position angle for "sersic"; magnitude,
// radius, axis ratio, position angle and the index for "devauc" and
// "expdisk"; the magnitude alone for "psf"; magnitude, radius, axis ratio
// and position angle for the others.
std::vector<std::string> gfitlog_block(const GfLogBlock& b);

// The blocks one after the other, each line with its line end.
std::string gfitlog_text(const std::vector<GfLogBlock>& blocks);

}  // namespace xovtest
