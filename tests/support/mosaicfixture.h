// Small mosaic exposures for the pipeline's tests and benchmarks: one
// multi-extension FITS file per filter, <pointing>_<filter>.fits, with an
// empty primary unit holding NEXTEND and the exposure's keywords and one
// 16-bit extension per chip.  Each chip has a seeded sky with noise,
// Gaussian stars at given sky positions projected through the chip's
// linear world coordinates, saturated stars with a flat top and a bleeding
// column (or bleeding as a detector's full well makes them), and optionally all-zero chips, dead columns and blank rows and
// columns (NaN in chips of 32-bit reals, 0 in 16-bit chips), in every
// filter or in one.  The filters are offset from the first by a known
// pixel shift and rotation.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace xovtest {

// A chip's linear world coordinates, as the system reads them: the RA
// offset is the CD product divided by the cosine of the point's own
// declination.  Degrees throughout.
struct ChipWcs {
    double crpix1 = 0.0, crpix2 = 0.0;
    double crval1 = 0.0, crval2 = 0.0;
    double cd11 = 0.0, cd12 = 0.0, cd21 = 0.0, cd22 = 0.0;
    void sky(double x, double y, double& ra, double& dec) const;
    void pixel(double ra, double dec, double& x, double& y) const;
};

struct SkyStar {
    double ra = 0.0, dec = 0.0;  // degrees
    double flux = 0.0;           // total counts above the sky
};

struct SaturatedStar {
    double ra = 0.0, dec = 0.0;  // degrees
    double flux = 0.0;           // total counts; the top is cut at the saturation level
    int bleed = 15;              // rows of the bleeding column above the centre (and below, unless bleed_down is set)
    int bleed_down = -1;         // rows of the bleeding column below the centre; -1: as bleed
    int trail_width = 1;         // columns of the bleeding column, centred on the star's column
    int trail_taper = 0;         // rows at either end of the column over which it fades to what lies below
};

struct MosaicFilter {
    std::string name = "g";  // FILTER; the file is <pointing>_<name>.fits
    double dx = 0.0, dy = 0.0;  // pixel shift of a sky point from the first filter's chip
    double rot = 0.0;           // rotation of the pixel grid about each chip's reference pixel, degrees
    double flux = 1.0;          // star fluxes in this filter, as a share of those given
    std::string date_obs = "2003-05-12";
    std::string obstime = "09:05:33";
    double exptime = 300.0;
    double zeropt = 26.5;    // PHOT_C
    double airmterm = 0.15;  // PHOT_K
    double colterm = 0.02;   // PHOT_X
    double gain = 0.0;       // this filter's gain, e-/ADU (0: the mosaic's)
    // The headers' world coordinates leave the turn out, as when each
    // chip's were fitted by a shift alone: the CD matrix is that of the
    // unturned grid (rot 0) and the reference pixel is moved so that they
    // are right at the chip's middle; the pixels are turned by rot.
    bool unturned_wcs = false;
};

// A chip whose header carries world coordinates off by (dx, dy) pixels
// from those its pixels were drawn with.
struct WrongWcs {
    int filter = 1, chip = 1;
    double dx = 0.0, dy = 0.0;
};

// Rows (or columns) first to last of a chip written as blank: NaN in a
// chip of reals, 0 (no data, as at a mosaic's edge) in a 16-bit chip.
struct BlankBand {
    int chip = 1;
    bool rows = true;
    int first = 1, last = 1;
    int filter = 0;  // the filter whose chip has the band; 0: every filter
};

// A detector's bad pixels: columns i1 to i2, rows j1 to j2 of a chip, in
// every filter (the same detector), whose values are scaled by `scale`
// and raised by `add` (a hot column adds, a cold one scales down).
struct BadArea {
    int chip = 1;
    int i1 = 1, i2 = 1, j1 = 1, j2 = 1;
    double scale = 1.0, add = 0.0;
    int filter = 0;  // the filter whose chip has it (a column that warmed up in one exposure); 0: every filter
};

struct Mosaic {
    std::string pointing = "D3";
    std::vector<MosaicFilter> filters{MosaicFilter{}};
    int nchips = 3;
    int ni = 300, nj = 300;  // chip size
    std::vector<int> widths;  // columns of chip c at [c - 1]; chips beyond the list have ni
    int gap = 20;            // pixels between neighbouring chips (along I)
    double ra0 = 150.0, dec0 = 2.2;  // world coordinates of the first chip's reference pixel
    double scale = 0.186;    // arcseconds per pixel
    std::string ra_text = "10:00:00.00";
    std::string dec_text = "+02:12:00.0";
    double saturate = 60000.0;
    double gain = 1.6;
    double readnoise = 5.0;
    double sky = 800.0;
    double sigma = 1.5;      // Gaussian sigma of the stars, pixels
    double latitude = 19.83, longitude = -155.47;
    bool noise = true;
    double offset = 0.0;     // added to every pixel after the noise: the same pixels on another sky
    std::uint32_t seed = 1;
    std::vector<SkyStar> stars;
    std::vector<SaturatedStar> saturated;
    // Saturated stars as a detector makes them: drawn like the other stars,
    // their charge above the full well (SATURATE, at most 65535) bleeds
    // along the columns and is conserved (bleed_columns of bleedframe.h),
    // so that trails taper away from the cores; the flat tops and fixed
    // trails of the SaturatedStar fields bleed, bleed_down, trail_width and
    // trail_taper are then not drawn.
    bool well_bleed = false;
    std::vector<int> zero_chips;                      // chips written as all zeros
    std::vector<std::pair<int, int>> dead_columns;    // (chip, column) written as zeros
    std::vector<WrongWcs> wrong_wcs;                  // headers with world coordinates off
    std::vector<std::pair<int, int>> zero_filter_chips;  // (filter, chip) written as zeros
    bool saturate_card = true;  // the chips carry SATURATE
    bool pixscale_card = true;  // the chips carry PIXSCALE (their world coordinates give the scale too)
    // The layout of many mosaic cameras: FILTER, EXPTIME, DATE-OBS,
    // SATURATE, GAIN and RDNOISE stand in the primary header only, and
    // each extension says INHERIT = T.
    bool inherit = false;
    // Chips of 32-bit reals (BITPIX -32), the values neither rounded nor
    // cut at 0 (a sky-subtracted chip keeps its negative noise); the
    // blank bands are NaN there (0 in 16-bit chips).
    bool real_pixels = false;
    std::vector<BlankBand> blanks;
    std::vector<BadArea> bad_areas;
    // A chip's own gain (chip c at [c - 1]; 0 or beyond the list: the
    // filter's), in its GAIN card and its noise; its pixels hold the
    // charge of the others' divided by gain / (the others' gain), sky and
    // stars alike, as a chip read out at another gain does.
    std::vector<double> chip_gains;

    // World coordinates of chip c (1-based) of filter f (1-based).
    ChipWcs wcs(int f, int c) const;
    // The world coordinates written in that chip's header (wcs unless the
    // chip is listed in wrong_wcs, or the filter's unturned_wcs is set).
    ChipWcs header_wcs(int f, int c) const;
    std::string file(int f) const;  // <pointing>_<name>.fits
    int width(int c) const;         // columns of chip c
};

// A pointing in g and r of `nchips` chips of ni x nj pixels, r's pixels
// shifted by (dx, dy) from g's and turned by rot degrees.
Mosaic two_filters(const std::string& pointing, int nchips, int ni, int nj, double dx, double dy, double rot = 0.0);

// Scatters stars over chip c of the first filter until `placed` holds
// `total` places (at most `tries` draws): each at a random place in
// columns x1 to x2 and rows y1 to y2, none within `apart` pixels of
// another place of `placed` (which receives it), its counts drawn evenly
// in log from lo to hi.
struct Scatter {
    double x1 = 1, x2 = 1, y1 = 1, y2 = 1;
    double apart = 14.0;
    double lo = 5e3, hi = 6e5;
    int tries = 5000;
};
void scatter_stars(Mosaic& m, int c, std::mt19937& g, std::vector<std::pair<double, double>>& placed, std::size_t total,
                   const Scatter& s);

// The pixels of chip c of filter f as written to a 16-bit chip (row by
// row, width(c) * nj values).
std::vector<int> chip_pixels(const Mosaic& m, int f, int c);

// The values of chip c of filter f before they are rounded to a 16-bit
// chip; in a chip of reals they are written as they are.
std::vector<double> chip_values(const Mosaic& m, int f, int c);

// Adds na x nb isolated, unsaturated stars to every chip: star (a, b)
// (from 0) at pixel (60 + di a + 0.3 b, 60 + dj b + 0.2 a) of the first
// filter's chip, with a flux between 150,000 and 435,000.
void add_star_grid(Mosaic& m, int na, int nb, double di, double dj);

// Writes one file per filter into `dir` (existing files replaced).
// Returns the FITS library's status, 0 when all went well.
int write_mosaic(const std::string& dir, const Mosaic& m);

// Writes a 400 x 400 bad-pixel mask file to `path`: 1 over the block of
// columns 300..305 and rows 50..55, 0 elsewhere.  Returns the FITS
// library's status.
int write_block_mask(const std::string& path);

}  // namespace xovtest
