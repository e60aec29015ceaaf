// Pixel and world coordinates of a frame, and list limits in the whole image
// of a section.
#pragma once

namespace xov {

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
