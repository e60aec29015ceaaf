// Growth-curve aperture photometry (apdri): objects measured through a
// series of concentric apertures, with their growth curves, ring profiles
// and isolation apertures.  "auph" does every object of a position list,
// chooses the reference stars, extrapolates the magnitudes, classifies the
// objects and writes a .phm file; "1aup" and "laup" measure one object,
// "see" one object and its FWHM (also the display's "w" key, which passes
// the position and the largest diameter).
#pragma once

#include <array>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/photparm.h"
#include "common/store.h"
#include "photometry/growthrun.h"

namespace xov {

enum : int { kAuphList = 0, kAuphOne = 1, kAuphLoop = 2, kAuphSeeing = 3 };

// Places of a ring profile: sp(0) the net peak, sp(1) aperture 1 without
// the centre pixel, sp(k) ring k, up to 30.
inline constexpr int kProfileSlots = 31;

// nfra: frame, I, J (modes 1 to 3), the largest object diameter Dmax
// (entry 4; entry 3 for "auph" with the file name "n"); a 0 is asked for,
// and a Dmax of iapmin + 4 or less too.  Entries are set to 0 once used.
// strf: the file name (mode 0; its first 18 characters), tcomment: the
// comment (blank: asked; "c": the list's own).  The aperture series stays
// in the aperture tables; the parameter ideld is raised to 2 when below.
// Always done.
bool apdri(std::array<int, 5>& nfra, std::string_view strf, std::string_view tcomment, int ikind, const Pics& p);

// The measurement of apdri (autophot_cmd.cpp asks, builds the series and
// gives the user's settings parm).

// The aperture series in force: its count, diameters and areas.
struct AuphSeries {
    int nap = 0;
    std::vector<int> diam;    // D(1..nap)
    std::vector<float> pixn;  // pixel counts, as reals
};

// The per-object tables, sized to the objects measured, with the profile
// rows in surface brightness kept for the crowding correction (kNoProfile
// for no value) and the ellipse of each object.
struct AuphTables : GrowthTables {
    static constexpr float kNoProfile = 99.0f;
    explicit AuphTables(int n) : GrowthTables(n), spl(sz(n) * kProfileSlots, kNoProfile), ell(sz(n)), ang(sz(n)) {}
    std::vector<float> spl, ell, ang;
    std::span<float> profl(int n) { return std::span<float>(spl).subspan(at(n) * kProfileSlots, kProfileSlots); }
};

// Measures object n of the tables at (io, jo) of frame nfr (its picture ni
// x nj) through the series s and prints its lines: the sky by the ring
// (iskysec 0) or the sectors, the fit, centroid and error apertures npc,
// napcen and ise, the growth curve's stop (der1x, derx), all of parm.
void auph_measure(AuphTables& t, int n, int nfr, int io, int jo, int ni, int nj, const AuphSeries& s, const Pics& p, const PhotParm& parm);

// Every object of list nfr (t holds the list's count), each after its
// number; then the objects listed twice (growth_twins: nothing is masked,
// so the entry kept stands as measured), those on a column's light, and
// the surface brightness of every ring.
void auph_measure_list(AuphTables& t, int nfr, int ni, int nj, const AuphSeries& s, const Pics& p, const PhotParm& parm);

// The FWHM of object n from its profile row.
float auph_seeing(AuphTables& t, int n, int nap, const PhotParm& parm);

// The reference stars, FWHM, zero point, crowding correction (idcor 1)
// and classes of the list.
void auph_reference(AuphTables& t, const AuphSeries& s, int nfr, int ni, int nj, GrowthClasses& c, bool& noted, const Pics& p,
                    const PhotParm& parm);

// The .phm file (auph layout) of the list.
void auph_write(std::ostream& f, AuphTables& t, const AuphSeries& s, const GrowthClasses& c, int nfr, int ni, int nj, const std::string& comment,
                const PhotParm& parm);

// Crowding correction of the isolation apertures ids(1..noj) of objects
// centred at (reali, realj), given their surface-brightness profiles sp
// (kProfileSlots places per object, sp(k, n) at [(n - 1) 31 + k], in
// magnitudes, above 30 for no value): an object's isolation aperture is cut
// back to the ring where a neighbour's profile outshines its own, in a pass
// over the earlier and then over the later neighbours.  An ids of 2 or
// less is never changed, and a cut to 2 gives 3.  Prints its work.
void idscor(int noj, int nap, std::span<int> ids, std::span<const float> reali, std::span<const float> realj,
            std::span<const float> sp);

}  // namespace xov
