// Pixel and world coordinates of a frame, and list limits in the whole image
// of a section.
#pragma once

#include <string_view>

namespace xov {

// Whether the kinds of a picture's two axes (CTYPE1, CTYPE2) make its
// world coordinates a place on the sky: right ascension and declination,
// in either order ("RA---TAN", "DEC--TAN", "RA", ...).  An axis without a
// kind (empty) is taken to be the sky's, as headers wrote them before the
// cards were usual; a wavelength, a slit angle, a galactic longitude or a
// linear axis is none.
bool sky_axis_pair(std::string_view ctype1, std::string_view ctype2);

// Whether the first axis is the declination (the second then the right
// ascension).
bool declination_first(std::string_view ctype1);

// Frame nfr's world coordinates for axes that are not the sky's: the
// line that says so ("  +++ " + lead + "wcs axes ... are not RA and Dec:
// no sky coordinates +++"), and its world-coordinate slots cleared, so
// that no command reads them as a place on the sky.
void not_sky_axes(int nfr, std::string_view lead, std::string_view ctype1, std::string_view ctype2);

// Whether frame nfr holds a description of its own world coordinates (a
// CD matrix not all zero): the flag iwcs follows the last header read, and
// a frame read before it, without world coordinates or with axes that are
// not the sky's, has none.
bool frame_has_wcs(int nfr);

// Puts right ascension on the first world axis of frame nfr and
// declination on the second, as the conversions take them: the reference
// values and the rows of the CD matrix change places.
void swap_sky_axes(int nfr);

// Pixel (x, y) of frame nfr to right ascension (hours) and declination (degrees).
void astrom(int nfr, float x, float y, double& ra, double& dec);

// Right ascension and declination (both degrees) to pixel (x, y) of frame
// nfr.  False (x, y unchanged, a message printed) when the frame's CD matrix
// is singular.
bool xypixpos(int nfr, float& x, float& y, double ra, double dec);

// The pixel scale of frame nfr from its world coordinates, in arcseconds
// per pixel: the square root of the CD matrix's determinant; 0 for a
// frame without world coordinates (a singular matrix).
float wcs_pixscale(int nfr);

// The limits of position list nlist in the whole image from which section
// nsec was read.
void worldpos(int nlist, int nsec, int& ip1, int& jp1, int& ip2, int& jp2);

}  // namespace xov
