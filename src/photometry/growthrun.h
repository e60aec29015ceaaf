// What the growth-curve commands over a list have in common once every
// object is measured: the per-object tables, the reference stars and
// classes of the list, the plot and change dialogue, and the header and
// object lines of their photometry files.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/photparm.h"
#include "common/store.h"
#include "photometry/linemarks.h"
#include "photometry/phmfile.h"
#include "photometry/phottable.h"
#include "photometry/refcurves.h"
#include "photometry/twins.h"

namespace xov {

// The per-object tables, sized to the list; object n (from 1) sits at
// at(n).
struct GrowthTables {
    explicit GrowthTables(int n);
    static constexpr int kProfileSlots = 31;  // sp(0..30)
    static std::size_t sz(int n) { return static_cast<std::size_t>(n > 0 ? n : 0); }
    static std::size_t at(int n) { return static_cast<std::size_t>(n - 1); }

    int nob;
    std::vector<float> rmag, sp;
    std::vector<float> pk, reali, realj, sky, zsig, skyerr;
    std::vector<float> exmag, delmag, sumdel;
    std::vector<int> ids, iclp, icls, ii, ij;
    std::vector<char> unmeasured;  // kept under its number without a measurement (growth_twins)
    std::vector<char> blank;       // 1: its apertures held blank pixels, their light taken from its profile
    std::vector<char> blend;       // 1: a listed neighbour too close to part from it
    LineMarks marks(std::size_t x) const { return {blank[x] != 0, blend[x] != 0, false}; }

    std::span<float> mags(int n) { return std::span<float>(rmag).subspan(at(n) * kTableApertures, kTableApertures); }
    float mag(int k, int n) const { return rmag[at(n) * kTableApertures + static_cast<std::size_t>(k - 1)]; }
    std::span<float> prof(int n) { return std::span<float>(sp).subspan(at(n) * kProfileSlots, kProfileSlots); }
    std::span<const float> prof(int n) const { return std::span<const float>(sp).subspan(at(n) * kProfileSlots, kProfileSlots); }
    PhotTable view() const { return {nob, rmag, pk, sky, skyerr, reali, realj, ids, ii, ij, zsig, unmeasured}; }
};

// The classification of a list: reference curve, zero point, limits and
// the frame's saturation level.
struct GrowthClasses {
    RefCurve ref;
    int idsref = 0;  // the extrapolation aperture (0: no reference star)
    float aa = 0.0f;
    float fwhm = 0.0f;
    std::array<float, 3> clsct{};
    std::array<float, 3> clpc{};  // the peak classes' limits (the settings' clpc)
    int isdap = 1;                // the settings' isdap, 1 or 2
    float sat = 0.0f;
    int wide = 1;  // the first aperture wider than two pixels (first_wide_aperture)
    bool ended = false;  // a question had no usable answer: the command ends, writing nothing
};

// The growth curve of object n from its aperture sums ri and the areas of
// the series: magnitudes (99 where a sum is not positive), the profile row
// (the net peak pk, then the mean per pixel of aperture 1 without its
// centre and of every ring) and the last aperture before the curve stops
// growing (idsdet with the object's sky sigma zsig and parm's der1x and
// derx), which is returned.
int growth_curve_rows(GrowthTables& t, int n, std::span<const float> ri, std::span<const float> pixn, int nap, float pk, float zsig,
                      const PhotParm& parm);

// The measured object's lines: centroid, counts and magnitude in aperture
// ids, the S/N, the net peak (after the label pklabel, e.g. "  Npk:") and
// the magnitudes of all nap apertures, ten on the first line.  The first
// line ends in the blank-pixel mark when nblank is above 0.
void growth_object_lines(const GrowthTables& t, int n, float cts, int ids, int nap, float pk, std::string_view pklabel);

// How a command chooses its reference stars: refstar's start (0 asks, 1
// chooses automatically), the largest extrapolation aperture, the margin
// the automatic choice keeps below the saturation level (for a level of
// 29,000; a lower level keeps the same share of itself), the diameter step
// of the FWHM estimate, the frame measured (its saturation level,
// photsat.h), and the
// store that holds the frame (its pixels judged; none: not judged).
struct GrowthRefChoice {
    int ipart = 0;
    int iexap = 0;
    float margin = 0.0f;
    int step = 2;
    int nfr = 0;
    const Pics* pics = nullptr;
};

// The largest diameter of a series: `entry` when it exceeds the first
// diameter by more than 4 (entry is then cleared, so that a repeated
// question asks), else asked with `last` as the default; asked again until
// it exceeds the first diameter and leaves room for a sky ring in the
// aperture tables.  iapis: the sky ring's width the question names.
// False at an end of input.
bool growth_dmax(int& entry, int last, int skyadd, int iapis, int& dmax);

// The apertures D(k) = iapmin + (k - 1) step up to dmax, at most 30, with
// their tables (print switch iprt), diameters and areas; false when a
// table is refused.
bool growth_series(int dmax, int step, int iprt, std::vector<int>& diam, std::vector<float>& pixn);

// Objects listed twice, judged by find_twins over the list pixels (ii,
// ij: where each object was measured) and the skies of the objects
// measured (a sky sigma above 0, the list pixel on the picture f): each
// entry taken for another is kept under its number without a measurement
// (`unmeasured`), with its centre and sky but without magnitudes, profile,
// peak, S/N or isolation aperture (ids 0), so that it is no reference star
// and is written with no values; one line gives their count.  Returns the
// marks (kept: the entries they were taken for).  parm: find_twins'.
TwinMarks growth_twins(GrowthTables& t, const FrameView& f, const PhotParm& parm);

// Entry x kept under its number without a measurement: no magnitudes,
// profile, peak, S/N or isolation aperture; its centre and sky stay.
void unmeasure(GrowthTables& t, std::size_t x);

// The entries whose centre stands on a column's light below the
// saturation level sat (unmeasure_columns of maskedentries.h, for the
// growth-curve commands): kept without a measurement.  Returns the count.
int growth_columns(GrowthTables& t, const FrameView& f, float sat);

// After the measurement an end of input ends the questions, never the run:
// the note is printed once.
void growth_end_note(bool& noted);

// The lines that give the FWHM estimated from object x.
void growth_fwhm_lines(int x, float fwhm);

// The reference stars, FWHM, zero point and the class limits of the
// settings parm (clsc, clpc, isdap) into c, with parm's ise, irefmin and
// adusat (the level where the frame gives none); an end of input at
// refstar's questions chooses the stars automatically and sets noted;
// three answers in a row that name no star set c.ended.  The objects are
// not classified.
void growth_reference(const GrowthTables& t, int nap, int ni, int nj, const GrowthRefChoice& o, const PhotParm& parm, GrowthClasses& c,
                      bool& noted);

// Extrapolated magnitudes and classes of every object, with their lines.
void growth_classify(GrowthTables& t, const GrowthClasses& c, int nap);

// One answer character to a prompt; false at an end of input.
using GrowthAnswer = bool (*)(std::string_view prompt, char& c);

// The plot and change dialogue: the C2 plot on the screen or hard-copy
// device, new class limits ("c", the objects classified again) or new
// reference stars ("s", through redo).  An end of input ends it as "n".
void growth_dialogue(GrowthTables& t, GrowthClasses& c, int nap, std::string_view name, int nsec, bool& noted, GrowthAnswer answer,
                     const std::function<void()>& redo);

// The header of a list's photometry file: the comments, the date, the last
// seven reference stars, the class limits, the aperture series and the
// S/N aperture ise (the setting).
PhmHeader growth_header(const GrowthClasses& c, std::span<const int> diam, int step, int nfr, int ni, int nj, const std::string& comment, int ise);

// The line of object n of list nfr, from the tables; pixn holds the areas
// of the series (for the S/N of the isolation aperture).
PhmObject growth_object(GrowthTables& t, int n, std::span<const float> pixn, int nap, int nfr);

}  // namespace xov
