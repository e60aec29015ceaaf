// Growth-curve photometry with masked rings (acpdri, "aucp"): every object
// of a position list measured in a series of apertures of diameters
// iapmin, iapmin + 2, ... like "auph", but with its neighbours in the list
// masked out of its rings (cfphot): each ring between two apertures is
// summed over the pixels on the picture and not masked, and scaled up to
// the ring's full area, so that a star beside a brighter one keeps the
// growth curve it would have alone.  Reference stars, extrapolated
// magnitudes, classes, the plot dialogue and the .phm file (aucp layout)
// follow as in "auph".
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include <ostream>
#include <string>

#include "common/photparm.h"
#include "common/store.h"
#include "photometry/growthrun.h"
#include "photometry/neighmask.h"

namespace xov {

// The aperture count map of a series: for each pixel of the square of
// offsets -half..half around the object's pixel (half = irow1(nap), the
// half-height of the largest aperture), the number c of the series'
// apertures 1..nap that hold it; a pixel with c > 0 lies in ring
// nap - c + 1 (inside aperture k, outside aperture k - 1).  The same for
// every object of a run; sized to the series.
class ApertureMap {
public:
    struct Cell {
        int dl, dm;  // column and row offsets from the object's pixel
        int ring;    // 1..nap
    };
    // From the chord tables of apertures 1..nap of `apert` (nested, as
    // the tables of growing diameters are).
    void build(int nap);
    int nap() const { return nap_; }
    int half() const { return half_; }
    // The count of a pixel (0 beyond the square).
    int count(int dl, int dm) const;
    // The pixels of some aperture, row by row from the lowest offset.
    std::span<const Cell> cells() const { return cells_; }

private:
    int nap_ = 0, half_ = 0;
    std::vector<int> count_;
    std::vector<Cell> cells_;
};

// Measures the object at the integer position (io, jo) of frame nfr with
// the sky given:
// - the moments and surface fit of apertures npe and then nced (once when
//   equal) over their pixels on the picture, without the mask (apfit):
//   the offsets delin, deljn (first moments) and deli, delj (fitted
//   centre), ang, ell, rad, and peak of npe; a degenerate fit prints its
//   warning;
// - ri(1..nap) the growth curve from the rings of `map`: each ring summed
//   over its pixels on the picture ni x nj (limited to the frame) whose
//   mask element is 0 (mask offsets from (io, jo)), scaled by its full
//   pixel count over the pixels used; a ring with no usable pixel adds 0.
// npe and nced are limited to 1..nap.  iw = 1 prints a line per ring.
// ri must hold nap values; npixin and npixout, when given, receive the
// pixels used and left out of each ring.  Blank pixels are left out as
// masked ones (and take no part in the fit); nblank, when given, receives
// the number of them in the apertures.  upper, when given (nap places),
// receives the growth curve with each blank pixel at its largest light
// (blanklight.h), for the isolation aperture's decision.
void cfphot(int nfr, int io, int jo, std::span<float> ri, float& ang, float& ell, float& peak, int npe, float& rad, float& deli,
            float& delj, float& delin, float& deljn, int nced, int ni, int nj, float sky, const ApertureMap& map, const NeighbourMask& mask,
            const Pics& p, int iw, std::span<int> npixin = {}, std::span<int> npixout = {}, int* nblank = nullptr, std::span<float> upper = {});

// The measurement of acpdri (aucp_cmd.cpp asks, builds the series and
// gives the user's settings parm).

// The series' diameter step, whatever ideld is.
inline constexpr int kAucpStep = 2;

// The aperture series in force: the diameters D(1..nap) in steps of 2,
// their areas, the inner aperture t of the sky ring (nap - 1 when the sky
// ring is 8 pixels thin or less), and the aperture count map.
struct AucpSeries {
    int nap = 0;
    int t = 0;                // inner aperture of the sky ring
    std::vector<int> diam;    // D(1..nap)
    std::vector<float> pixn;  // pixel counts, as reals
    ApertureMap map;
};

// The per-object tables, sized to the list, with each object's radius and
// neighbour count.
struct AucpTables : GrowthTables {
    explicit AucpTables(int n) : GrowthTables(n), rad(sz(n)), nnei(sz(n)) {}
    std::vector<float> rad;
    std::vector<int> nnei;
};

// Every object of list nfr (t holds the list's count) measured with its
// listed neighbours masked and their light taken away, its lines printed:
// the sky by the ring (iskysec 0) or the sectors, with the sky weights of
// parm, the centring (napcen, censtep, itercen), the fit aperture npc, the
// error aperture ise, the growth curve's stop (der1x, derx).  The objects
// listed twice are measured once (growth_twins), the entry kept again with
// the twins no one's neighbours; then the entries on a column's light.
void aucp_measure_list(AucpTables& t, int nfr, const AucpSeries& s, const Pics& p, const PhotParm& parm);

// The reference stars, FWHM, zero point and classes of the list (ended:
// an end of input was met, the stars are chosen automatically).
void aucp_reference(AucpTables& t, const AucpSeries& s, int nfr, int ni, int nj, GrowthClasses& c, bool& ended, const Pics& p,
                    const PhotParm& parm);

// The .phm file (aucp layout) of the list.
void aucp_write(std::ostream& f, AucpTables& t, const AucpSeries& s, const GrowthClasses& c, int nfr, int ni, int nj, const std::string& comment,
                const PhotParm& parm);

// "aucp" (aucp_cmd.cpp): nfra holds the integer readings of command words 2 to 6: the
// frame (0: asked), and the largest object diameter Dmax in entry 4, or 3
// when the file name is "n" (a Dmax of iapmin + 4 or less is asked for);
// entries are set to 0 once used.  strf: the file name (its first 18
// characters; blank: asked; "n": no file), tcomment: the comment (blank:
// asked; "c": the list's own).  The aperture series stays in `apert`.
// Always done.
bool acpdri(std::array<int, 5>& nfra, std::string_view strf, std::string_view tcomment, const Pics& p);

}  // namespace xov
