/*
 * Draws and writes mosaic exposures. chip_values renders one chip of one filter from a Mosaic, and
 * chip_pixels rounds it to integers. write_mosaic builds one file per filter, with a primary unit
 * and one extension per chip, and passes them to write_fits. Stars are placed on the sky and
 * projected into each chip through Mosaic::wcs, so every filter shows the same stars at shifted
 * and turned pixels. header_wcs gives the coordinates the header claims, which may differ from
 * those the pixels were drawn with. add_star_grid and scatter_stars place stars through the first
 * filter's coordinates, so they must run before chips are drawn or written.
 */
#include "support/mosaicfixture.h"

#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "support/bleedframe.h"
#include "support/fitsfixture.h"

namespace xovtest {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The system's degrees per radian (57.29578 in single precision).
constexpr double kDegPerRad = static_cast<double>(57.29578f);

// Prints with 12 significant digits, so num(300.0) gives "300", which the next step turns into
// "300.0", and num(0.186) stays "0.186".
std::string num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.12g", v);
    std::string s = b;
    // A real keyword keeps a decimal point.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}
std::string text(const std::string& v) { return "'" + v + "'"; }

// Share of a unit Gaussian of sigma s between a and b.
double gauss_share(double a, double b, double s) {
    // Integral of a unit-area Gaussian from a to b, taken from the difference of two error
    // functions; over (-inf, inf) the share is 1.
    const double k = 1.0 / (s * std::sqrt(2.0));
    return 0.5 * (std::erf(b * k) - std::erf(a * k));
}

// Adds a pixel-integrated Gaussian of total `flux` at (x, y) to the picture.
void add_star(std::vector<double>& v, int ni, int nj, double x, double y, double flux, double sigma) {
    // The drawn box reaches ceil(6 sigma) + 1 pixels each side of the nearest pixel; for sigma 1.5
    // that is 10, a 21 x 21 box. The lost tails are negligible, so a star wholly on the chip adds
    // almost exactly `flux`.
    const int half = static_cast<int>(std::ceil(6.0 * sigma)) + 1;
    const int i0 = static_cast<int>(std::lround(x)), j0 = static_cast<int>(std::lround(y));
    for (int j = std::max(1, j0 - half); j <= std::min(nj, j0 + half); ++j) {
        // The Gaussian is separable, so a pixel's share is the product of its row share fy and its
        // column share fx. Pixel j spans j - 0.5 to j + 0.5.
        const double fy = gauss_share(j - 0.5 - y, j + 0.5 - y, sigma);
        for (int i = std::max(1, i0 - half); i <= std::min(ni, i0 + half); ++i) {
            const double fx = gauss_share(i - 0.5 - x, i + 0.5 - x, sigma);
            v[static_cast<std::size_t>(j - 1) * ni + (i - 1)] += flux * fx * fy;
        }
    }
}

// A standard normal deviate (Box-Muller), the same on every library.
double normal(std::mt19937& g) {
    // g() gives 0 to 4294967295, so adding 1 before dividing keeps u1 strictly between 0 and 1,
    // and the log below never sees 0.
    const double u1 = (static_cast<double>(g()) + 1.0) / 4294967297.0;
    const double u2 = static_cast<double>(g()) / 4294967296.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

std::vector<std::string> exposure_cards(const Mosaic& m, const MosaicFilter& f) {
    std::vector<std::string> v = {"FILTER = " + text(f.name),
            "DATE-OBS = " + text(f.date_obs),
            "OBSTIME = " + text(f.obstime),
            "RA = " + text(m.ra_text),
            "DEC = " + text(m.dec_text),
            "EXPTIME = " + num(f.exptime),
            "GAIN = " + num(f.gain > 0.0 ? f.gain : m.gain),
            "RDNOISE = " + num(m.readnoise),
            "PIXSCALE = " + num(m.scale),
            "PHOT_C = " + num(f.zeropt),
            "PHOT_K = " + num(f.airmterm),
            "PHOT_X = " + num(f.colterm),
            "LATITUDE = " + num(m.latitude),
            "LONGITUD = " + num(m.longitude)};
    // Dropped after building so the order of the other cards stays the same with or without
    // PIXSCALE.
    if (!m.pixscale_card) std::erase_if(v, [](const std::string& c) { return c.rfind("PIXSCALE ", 0) == 0; });
    return v;
}

// The keywords the primary header alone holds in the inheriting layout.
bool primary_only(const std::string& card) {
    for (const char* k : {"FILTER ", "EXPTIME ", "DATE-OBS ", "SATURATE ", "GAIN ", "RDNOISE "})
        if (card.rfind(k, 0) == 0) return true;
    return false;
}

}  // namespace

void ChipWcs::sky(double x, double y, double& ra, double& dec) const {
    const double dx = x - crpix1, dy = y - crpix2;
    // The declination is found first because the RA offset is divided by the cosine of this
    // point's own declination, not the reference point's.
    dec = crval2 + cd21 * dx + cd22 * dy;
    ra = crval1 + (cd11 * dx + cd12 * dy) / std::cos(dec / kDegPerRad);
}

void ChipWcs::pixel(double ra, double dec, double& x, double& y) const {
    // Undoes sky exactly: multiplying by cos(dec) recovers the CD product, and the 2 x 2 CD system
    // is then solved by its determinant. pixel(sky(x, y)) returns (x, y).
    const double r = (ra - crval1) * std::cos(dec / kDegPerRad);
    const double d = dec - crval2;
    const double det = cd11 * cd22 - cd12 * cd21;
    x = crpix1 + (r * cd22 - d * cd12) / det;
    y = crpix2 + (d * cd11 - r * cd21) / det;
}

ChipWcs Mosaic::wcs(int f, int c) const {
    const MosaicFilter& mf = filters.at(static_cast<std::size_t>(f - 1));
    // Arcseconds per pixel turned into degrees per pixel.
    const double s = scale / 3600.0;
    // Pixel offsets of filter f are those of the first filter turned by
    // rot: CD_f = CD_1 R(-rot).
    const double t = mf.rot * kPi / 180.0, ct = std::cos(t), st = std::sin(t);
    ChipWcs w;
    w.crval1 = ra0;
    w.crval2 = dec0;
    // The chips stand side by side along I, gap pixels apart.
    double left = 0.0;
    // Columns from chip 1's first column to chip c's first. With three 300-wide chips and a gap of
    // 20, chip 2 gets left = 320 and crpix1 = 150 - 320 = -170 before the filter shift. Every chip
    // keeps the same reference point (ra0, dec0) at chip 1's middle.
    for (int k = 1; k < c; ++k) left += width(k) + gap;
    w.crpix1 = width(1) / 2.0 - left + mf.dx;
    w.crpix2 = nj / 2.0 + mf.dy;
    // cd11 is negative, so RA grows toward lower I. At rot 0 the matrix is diagonal, with s along
    // both axes.
    w.cd11 = -s * ct;
    w.cd12 = -s * st;
    w.cd21 = -s * st;
    w.cd22 = s * ct;
    return w;
}

ChipWcs Mosaic::header_wcs(int f, int c) const {
    ChipWcs w = wcs(f, c);
    if (filters.at(static_cast<std::size_t>(f - 1)).unturned_wcs) {
        // The sky point at the chip's middle is found under the turned matrix. The matrix is then
        // swapped for the unturned one, and the reference pixel is moved by however far that point
        // now lands from the middle, so both agree there.
        const double xc = width(c) / 2.0, yc = nj / 2.0, s = scale / 3600.0;
        double ra = 0, dec = 0, x = 0, y = 0;
        w.sky(xc, yc, ra, dec);
        w.cd11 = -s;
        w.cd12 = w.cd21 = 0.0;
        w.cd22 = s;
        w.pixel(ra, dec, x, y);
        w.crpix1 += xc - x;
        w.crpix2 += yc - y;
    }
    // Entries add up, so two entries for the same filter and chip give the sum of their shifts.
    for (const WrongWcs& e : wrong_wcs) {
        if (e.filter != f || e.chip != c) continue;
        w.crpix1 += e.dx;
        w.crpix2 += e.dy;
    }
    return w;
}

Mosaic two_filters(const std::string& pointing, int nchips, int ni, int nj, double dx, double dy, double rot) {
    Mosaic m;
    m.pointing = pointing;
    m.nchips = nchips;
    m.ni = ni;
    m.nj = nj;
    // r is appended after the default g filter, so the mosaic has g as filter 1 and r as filter 2.
    MosaicFilter r;
    r.name = "r";
    r.dx = dx;
    r.dy = dy;
    r.rot = rot;
    m.filters.push_back(r);
    return m;
}

std::string Mosaic::file(int f) const { return pointing + "_" + filters.at(static_cast<std::size_t>(f - 1)).name + ".fits"; }

// Chips outside the widths list, including c below 1, take the default ni.
int Mosaic::width(int c) const { return c >= 1 && c <= static_cast<int>(widths.size()) ? widths[static_cast<std::size_t>(c - 1)] : ni; }

std::vector<double> chip_values(const Mosaic& m, int f, int c) {
    const int ni = m.width(c);
    const std::size_t n = static_cast<std::size_t>(ni) * static_cast<std::size_t>(m.nj);
    // A zero chip returns before the sky and the offset, so it is exactly 0 everywhere.
    if (std::find(m.zero_chips.begin(), m.zero_chips.end(), c) != m.zero_chips.end()) return std::vector<double>(n, 0.0);
    if (std::find(m.zero_filter_chips.begin(), m.zero_filter_chips.end(), std::make_pair(f, c)) !=
        m.zero_filter_chips.end())
        return std::vector<double>(n, 0.0);
    const ChipWcs w = m.wcs(f, c);
    const double share = m.filters.at(static_cast<std::size_t>(f - 1)).flux;
    std::vector<double> v(n, m.sky);
    for (const SkyStar& s : m.stars) {
        double x = 0, y = 0;
        w.pixel(s.ra, s.dec, x, y);
        add_star(v, ni, m.nj, x, y, s.flux * share, m.sigma);
    }
    for (const SaturatedStar& s : m.saturated) {
        double x = 0, y = 0;
        w.pixel(s.ra, s.dec, x, y);
        add_star(v, ni, m.nj, x, y, s.flux * share, m.sigma);
    }
    // A chip gain rescales the signal by base / cg. With base 1.6 and cg 3.2, sky and stars are
    // halved, as the same charge read at the higher gain.
    const double fg = m.filters.at(static_cast<std::size_t>(f - 1)).gain, base = fg > 0.0 ? fg : m.gain;
    const double cg = static_cast<std::size_t>(c) <= m.chip_gains.size() ? m.chip_gains[static_cast<std::size_t>(c - 1)] : 0.0;
    if (cg > 0.0)
        for (double& p : v) p *= base / cg;
    if (m.noise) {
        const double gain = cg > 0.0 ? cg : base;
        std::mt19937 g(m.seed * 7919u + static_cast<std::uint32_t>(f) * 101u + static_cast<std::uint32_t>(c));
        // Poisson noise in electrons plus read noise, turned back into ADU. For a sky of 800, gain
        // 1.6 and read noise 5: sqrt(1280 + 25) / 1.6 is about 22.6 ADU. Negative values count as
        // no signal.
        for (double& p : v) p += normal(g) * std::sqrt(std::max(p, 0.0) * gain + m.readnoise * m.readnoise) / gain;
    }
    // Added after the noise so a change of offset shifts the same noisy pixels without redrawing
    // them.
    for (double& p : v) p += m.offset;
    for (const BadArea& b : m.bad_areas) {
        if (b.chip != c || (b.filter != 0 && b.filter != f)) continue;
        for (int j = std::max(b.j1, 1); j <= std::min(b.j2, m.nj); ++j)
            for (int i = std::max(b.i1, 1); i <= std::min(b.i2, ni); ++i) {
                double& p = v[static_cast<std::size_t>(j - 1) * ni + (i - 1)];
                p = p * b.scale + b.add;
            }
    }
    // 65535 is the largest value a 16-bit unsigned pixel holds.
    const double top = std::min(m.saturate, 65535.0);
    if (m.well_bleed) bleed_columns(v, ni, m.nj, top);
    // Real chips are cut only at the top, so negative noise survives. 16-bit chips are also cut at
    // 0.
    for (double& p : v) p = m.real_pixels ? std::min(p, top) : std::clamp(p, 0.0, top);
    // Saturated stars: a flat top and a bleeding column along J.
    for (const SaturatedStar& s : m.saturated) {
        // With well_bleed the trails come from bleed_columns above, and the whole flat-top loop is
        // skipped.
        if (m.well_bleed) break;
        double x = 0, y = 0;
        w.pixel(s.ra, s.dec, x, y);
        const int i0 = static_cast<int>(std::lround(x)), j0 = static_cast<int>(std::lround(y));
        if (i0 < 1 || i0 > ni) continue;
        // A star whose column is off the chip is skipped. One whose row is off the chip still
        // paints whatever part of its column falls on the chip.
        const int down = s.bleed_down >= 0 ? s.bleed_down : s.bleed;
        const int tw = std::max(s.trail_width, 1);
        // An odd trail_width is centred on i0; an even one puts the extra column on the right.
        // Width 2 covers i0 and i0 + 1.
        for (int i = std::max(1, i0 - (tw - 1) / 2); i <= std::min(ni, i0 + tw / 2); ++i)
            for (int j = std::max(1, j0 - down); j <= std::min(m.nj, j0 + s.bleed); ++j) {
                double& p = v[static_cast<std::size_t>(j - 1) * ni + (i - 1)];
                // Rows from the end of the column on this side of the star:
                // the last trail_taper of them (at most the side's rows)
                // rise linearly from what lies below.
                const int side = j < j0 ? down : s.bleed;
                const int e = j < j0 ? j - (j0 - down) : j0 + s.bleed - j;
                const int t = std::min(s.trail_taper, side);
                // With bleed 15 and trail_taper 3, the top row j0 + 15 has e = 0 and becomes p +
                // (top - p) / 4. Rows j0 + 14 and j0 + 13 reach 2/4 and 3/4, and from j0 + 12 down
                // the rows are flat at top. With a taper of 0 every row is top.
                p = e >= t ? top : std::max(p, p + (top - p) * (e + 1) / (t + 1));
            }
    }
    // Rounding comes before the dead columns and blank bands so those stay exactly 0, or NaN in
    // real chips.
    if (!m.real_pixels)
        for (double& p : v) p = std::round(p);
    for (const auto& [chip, col] : m.dead_columns) {
        if (chip != c || col < 1 || col > ni) continue;
        for (int j = 1; j <= m.nj; ++j) v[static_cast<std::size_t>(j - 1) * ni + (col - 1)] = 0.0;
    }
    for (const BlankBand& b : m.blanks) {
        if (b.chip != c || (b.filter != 0 && b.filter != f)) continue;
        const double blank = m.real_pixels ? std::nan("") : 0.0;
        for (int j = 1; j <= m.nj; ++j)
            for (int i = 1; i <= ni; ++i)
                if ((b.rows ? j : i) >= b.first && (b.rows ? j : i) <= b.last)
                    v[static_cast<std::size_t>(j - 1) * ni + (i - 1)] = blank;
    }
    return v;
}

std::vector<int> chip_pixels(const Mosaic& m, int f, int c) {
    const std::vector<double> v = chip_values(m, f, c);
    std::vector<int> out(v.size(), 0);
    // Blank NaN pixels become 0, as they are in 16-bit chips.
    for (std::size_t k = 0; k < v.size(); ++k) out[k] = std::isnan(v[k]) ? 0 : static_cast<int>(std::lround(v[k]));
    return out;
}

void add_star_grid(Mosaic& m, int na, int nb, double di, double dj) {
    for (int c = 1; c <= m.nchips; ++c) {
        // Positions come from the first filter's coordinates for each chip. The other filters see
        // the same sky points at their own shifted pixels.
        const ChipWcs w = m.wcs(1, c);
        for (int a = 0; a < na; ++a)
            for (int b = 0; b < nb; ++b) {
                double ra = 0, dec = 0;
                // The small cross terms 0.3 b and 0.2 a tilt the grid so that stars do not line up
                // on exact rows and columns.
                w.sky(60.0 + di * a + 0.3 * b, 60.0 + dj * b + 0.2 * a, ra, dec);
                // (7a + b + c) mod 20 runs over 0 to 19, giving fluxes from 150,000 to 435,000 in
                // steps of 15,000, varied from chip to chip by c.
                m.stars.push_back({ra, dec, 150000.0 + 15000.0 * ((a * 7 + b + c) % 20)});
            }
    }
}

int write_mosaic(const std::string& dir, const Mosaic& m) {
    for (int f = 1; f <= static_cast<int>(m.filters.size()); ++f) {
        const MosaicFilter& mf = m.filters[static_cast<std::size_t>(f - 1)];
        std::vector<FitsUnit> units;
        FitsUnit prim;
        prim.cards = exposure_cards(m, mf);
        // NEXTEND is put first in the primary unit, ahead of the exposure keywords.
        prim.cards.insert(prim.cards.begin(), "NEXTEND = " + std::to_string(m.nchips));
        if (m.inherit && m.saturate_card) prim.cards.push_back("SATURATE = " + num(m.saturate));
        units.push_back(prim);
        // The chips are made one at a time as the writer asks for them.
        std::vector<std::vector<double>> chips(static_cast<std::size_t>(m.nchips));
        for (int c = 1; c <= m.nchips; ++c) {
            chips[static_cast<std::size_t>(c - 1)] = chip_values(m, f, c);
            const ChipWcs w = m.header_wcs(f, c);
            FitsUnit u;
            u.w = m.width(c);
            u.h = m.nj;
            u.bitpix = m.real_pixels ? FLOAT_IMG : USHORT_IMG;
            u.cards = exposure_cards(m, mf);
            if (static_cast<std::size_t>(c) <= m.chip_gains.size() && m.chip_gains[static_cast<std::size_t>(c - 1)] > 0.0)
                for (std::string& card : u.cards)
                    if (card.rfind("GAIN ", 0) == 0) card = "GAIN = " + num(m.chip_gains[static_cast<std::size_t>(c - 1)]);
            u.cards.push_back("EXTNAME = " + text("ccd" + std::to_string(c)));
            if (m.saturate_card) u.cards.push_back("SATURATE = " + num(m.saturate));
            // In the inheriting layout, FILTER, EXPTIME, DATE-OBS, SATURATE, GAIN and RDNOISE are
            // removed from each extension.
            if (m.inherit) {
                std::erase_if(u.cards, primary_only);
                u.cards.push_back("INHERIT = T");
            }
            u.cards.insert(u.cards.end(), {// As survey chips carry them; the system itself reads only
                                           // the linear relation of the CD matrix.
                                           "CTYPE1 = " + text("RA---TAN"), "CTYPE2 = " + text("DEC--TAN"),
                                           "CRPIX1 = " + num(w.crpix1), "CRPIX2 = " + num(w.crpix2),
                                           "CRVAL1 = " + num(w.crval1), "CRVAL2 = " + num(w.crval2),
                                           "CD1_1 = " + num(w.cd11), "CD1_2 = " + num(w.cd12),
                                           "CD2_1 = " + num(w.cd21), "CD2_2 = " + num(w.cd22)});
            const std::vector<double>* px = &chips[static_cast<std::size_t>(c - 1)];
            const int ni = m.width(c);
            u.real = [px, ni](int i, int j) { return (*px)[static_cast<std::size_t>(j - 1) * ni + (i - 1)]; };
            units.push_back(std::move(u));
        }
        const int st = write_fits(dir + "/" + m.file(f), units);
        // The first failing filter stops the loop, and the files of the filters before it stay
        // written.
        if (st != 0) return st;
    }
    return 0;
}

void scatter_stars(Mosaic& m, int c, std::mt19937& g, std::vector<std::pair<double, double>>& placed, std::size_t total,
                   const Scatter& s) {
    // ul draws the log of the counts, so exp gives fluxes spread evenly in log between lo and hi.
    std::uniform_real_distribution<double> ux(s.x1, s.x2), uy(s.y1, s.y2), ul(std::log(s.lo), std::log(s.hi));
    const ChipWcs w = m.wcs(1, c);
    // tries counts every draw, including those rejected for crowding, so the loop ends even when
    // `total` cannot be reached.
    for (int tries = 0; placed.size() < total && tries < s.tries; ++tries) {
        const double x = ux(g), y = uy(g);
        // A draw closer than `apart` to any earlier place in `placed` is dropped, including places
        // from earlier calls that shared the list.
        if (std::any_of(placed.begin(), placed.end(), [&](const auto& p) { return std::hypot(p.first - x, p.second - y) < s.apart; }))
            continue;
        placed.emplace_back(x, y);
        double ra = 0, dec = 0;
        w.sky(x, y, ra, dec);
        m.stars.push_back({ra, dec, std::exp(ul(g))});
    }
}

int write_block_mask(const std::string& path) {
    FitsUnit u;
    u.w = u.h = 400;
    // A 6 x 6 block is 1, columns 300 to 305 and rows 50 to 55, and every other pixel is 0.
    u.pixel = [](int i, int j) { return i >= 300 && i <= 305 && j >= 50 && j <= 55 ? 1 : 0; };
    return write_fits(path, {u});
}

}  // namespace xovtest
