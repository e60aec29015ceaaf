// Surface photometry of an extended object: the mean net counts per
// pixel, surface magnitude and error in a disc and a series of rings
// around a centre ("spho"), or only in one sector around it, pixels cut
// by the sector's edges counting in twelfths ("ssph"); and the object
// through a set of isophote levels ("isop"): each level's connected area
// with its centroid, radius, orientation, axes, ellipticity, net counts
// and magnitudes.  Both print their tables and may write a .sfp file.
#pragma once

#include <array>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/store.h"
#include "common/textout.h"

namespace xov {

// The row chord table of the disc of diameter ia (at most nmax): it holds
// the widths of rows -irow..irow, n the pixel count; iw 1 prints ia and n.
// A diameter above nmax prints its message and gives n = -1, leaving it
// and irow as they were.
void aparayb(int ia, std::span<int> it, int& irow, int& n, int iw, int nmax);

// The largest diameter of the chord tables of "spho" and "ssph".
inline constexpr int kSurfMaxDiam = 400;

// What "spho" and "ssph" have settled: the frame nfr and the centre (xc,
// yc), on the picture; the largest diameter dmax (at most kSurfMaxDiam)
// and the series of starting diameters and increments; the sky, its sigma
// and its uncertainty; for a sector (sector true), the frame mf that
// receives its weights, the position angle pad and the half-width swidd
// (degrees; 0 and 180 for the whole circle); the CCD gain.
struct SurfSetup {
    int nfr = 0;
    float xc = 0.0f, yc = 0.0f;
    int dmax = 0;
    std::vector<std::pair<int, int>> series;
    float sky = 0.0f, skysig = 0.0f, skyerr = 0.0f;
    bool sector = false;
    int mf = 0;
    float pad = 0.0f, swidd = 180.0f;
    float ccdgain = 0.0f;
};

// The profile: the diameters d (at most 150, of the series up to dmax),
// the mean radius rr of each ring, the mean net counts per pixel sp and
// the fractional error er (99 for none); next, the diameter of the series
// after the last one kept.
struct SurfProfile {
    std::vector<int> d;
    std::vector<float> rr, sp, er;
    int next = 0;
};

// Measures the disc and the rings of q around the pixel nearest its
// centre, each over its pixels on the picture (a blank pixel left out; for
// a sector weighted by twelfths inside it, the weights written into frame
// mf first, the rest of its picture 0), and prints the table, two
// apertures a row.
SurfProfile surface_profile(const SurfSetup& q, const Pics& p);

// The .sfp file's lines of profile r: the comment, the count with the
// sector and the sky, a line per diameter.
void write_surface_profile(std::ostream& file, const std::string& comment, const SurfSetup& q, const SurfProfile& r);

// "spho" (ipar 0) and "ssph" (ipar 1) on frame nfr (0: asked); strf: the
// output name from the command line (blank: asked).  Always done
// (surfphot_cmd.cpp).
bool surpho(int nfr, std::string_view strf, int ipar, const Pics& p);

// What "isop" has settled: the frame nfr, the centre pixel (ci, cj), the
// map frame mf (0: none; its picture cleared), the levels (at most 40),
// the sky, its sigma and uncertainty, the CCD gain.
struct IsophotSetup {
    int nfr = 0, ci = 0, cj = 0, mf = 0;
    std::vector<int> levels;
    float sky = 0.0f, skysig = 0.0f, skyerr = 0.0f;
    float ccdgain = 0.0f;
};

// Each level's connected area around the centre with its centroid,
// radius, orientation, axes, ellipticity, net counts and magnitudes,
// printed and, when file is open, written after the comment and the sky
// line.  Each pixel of the map frame's picture that is still 0 takes the
// number, counted from the lowest level, of the first level (from the
// highest) whose area holds it.
void isophot_levels(const IsophotSetup& q, OutFile& file, const std::string& comment, const Pics& p);

// "isop": nfra[0] the frame measured, nfra[1] the map frame (0s: asked).
// Always done (isophot_cmd.cpp).
bool isophot(std::array<int, 2> nfra, const Pics& p);

}  // namespace xov
