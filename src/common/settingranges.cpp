#include "common/settingranges.h"

#include <bit>
#include <climits>
#include <cmath>
#include <limits>

#include "common/apert.h"
#include "common/console.h"
#include "common/galfitparm.h"
#include "common/objcat.h"
#include "common/store.h"
#include "common/textfmt.h"
#include "common/textread.h"

namespace xov {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kIntMin = INT_MIN, kIntMax = INT_MAX;
constexpr double kStore = kStoreWords;        // no side, count or shift reaches past the picture store
constexpr double kApertures = 30;             // apertures of a growth-curve series
constexpr double kLargestDiam = kMaxApDiam;   // largest aperture diameter (455)
constexpr double kRadius = kMaxApDiam / 2;    // a radius inside the largest aperture (227)
constexpr double kFrames = 14;                // user frames of the smallest frame size
constexpr double kRingWidth = 200;            // widest sky ring of the photometry (iapis)
constexpr double kLevelMax = 2.0e9;           // a pixel level near the 32-bit limit, exact as a real
constexpr double kSwapBytes = std::endian::native == std::endian::little ? 1 : 0;  // ibyte of this machine

struct Row {
    const char* name;
    SettingRange r;
};

// Any whole number (switches of other records, sizes judged elsewhere).
constexpr SettingRange kAnyInt{kIntMin, kIntMax};
// Any finite number.
constexpr SettingRange kAnyReal{-kInf, kInf, true, true};
constexpr SettingRange kSwitch{0, 1};
constexpr SettingRange kNotNegative{0, kInf, false, true};
constexpr SettingRange kPositive{0, kInf, true, true};

// The "set" parameters and their xovarm.dat records.
constexpr Row kParms[] = {
    // Photometry.  The first diameter: a single pixel and up, as long as
    // a largest diameter above it still has room for its sky ring in the
    // aperture table (iapis + largest + 3 within 455).  Large first
    // apertures suit large PSFs (12 for stars of FWHM 8).
    {"iapmin", {1, kLargestDiam - 4}},
    // The centroid's diameter: its profile rings (diameter + 5) fit the 30
    // apertures of a series.
    {"napcen", {1, 25}},
    {"npc", {1, kApertures}},      // aperture numbers of the series
    // The extrapolation aperture bounds the reference curve's isolation
    // aperture, and C2 needs an aperture beyond its zero point isdap (at
    // most 2): below 3 every star is classed a galaxy.
    {"iexap", {3, kApertures}},
    {"ise", {1, kApertures}},
    {"der2x", kNotNegative},       // thresholds in sigmas
    // Above 10 sigmas the slope test never ends a faint star's growth
    // curve, which runs on into the noise of the sky; below half a sigma
    // the noise ends every curve within a few apertures, so that no star
    // looks isolated enough to be a reference.
    {"der1x", {0.5, 10}},
    {"ccdgain", {0.01, 1000}},     // electrons per ADU of a detector
    {"ict", kSwitch},
    // The sharpness divisor: every value has a meaning.  Its size divides
    // the peak's excess (at 1 or below there is no sharpness test); a
    // negative value also drops the smoothed check of "afin".
    {"rwd", kAnyReal},
    {"icradd", {0, kRadius}},      // radii inside the largest aperture
    {"imrobj", {0, kRadius}},
    {"midsadd", {0, kRadius}},
    {"rmaxids", kNotNegative},     // a flux ratio
    // The sky ring's width: a pixel and up; the sky diameter iapis +
    // largest + 3 stays within the aperture table's 455 with a largest
    // diameter of at least 4 (the photometry narrows a ring that leaves
    // the stars' largest diameter no room).
    {"iapis", {1, kLargestDiam - 7}},
    {"itercen", {1, 1000}},        // iterations of every centroid, per object
    {"censtep", kPositive},
    // The diameter step: the photometry file of "auph" writes it in one
    // column; large steps suit large PSFs.
    {"ideld", {1, 9}},
    // Sky = skcmed median - skcmean mean: the two are kept one apart, so
    // that a flat sky gives itself (setparmcmd.cpp); from the plain mean
    // (0, -1) through the median (1, 0) to the mode 3 median - 2 mean
    // (3, 2).
    {"skcmed", {0, 3}},
    {"skcmean", {-1, 2}},
    // The saturation level of cameras of every depth (4095 of a 12-bit
    // converter, 16383, 65535, a bias-subtracted level), up to a level
    // among the 32-bit pixels whose bound a real holds exactly (2147483647
    // itself is no real).  A picture's SATURATE card takes its place for
    // that picture.
    {"adusat", {1, kLevelMax, false, false,
                "takes a number from 1.0 to 2.0E+09 (a picture's SATURATE card takes its place for that picture)"}},
    // A factor on adusat for the saturated class.
    {"raduclas", kPositive},
    // The class limits, each value: magnitude differences between an
    // object's peak or growth curve and the reference star's.  Beyond 10
    // magnitudes (a factor of 10,000 in light) a limit parts no objects
    // that a nearer one would not, and the .phm header shows them in 6
    // columns.
    {"clpc", {-10, 10}},
    {"clsc", {-10, 10}},
    {"irefmin", {1, 10}},          // at most 10 reference stars are taken
    {"isdap", {1, 2}},
    {"bgfac", {1, kInf, false, true, "below 1 can give the bright galaxies a diameter below the smallest aperture"}},
    {"bgmag", kAnyReal},
    {"sseqmag", kAnyReal},
    // Sectors per side of the PSF grid (at most 5 x 5); 0 and -1 take the
    // reference stars from a list or file, -1 with the automatic criterion.
    {"npsfsec", {-1, 5}},
    {"rrefmax", kNotNegative},     // a fraction of the picture size
    {"nvpsf", {1, 4}},
    {"idcor", kSwitch},
    {"iccen", kSwitch},
    {"iskysec", kSwitch},
    {"iprt", kSwitch},
    {"iastrom", kAnyInt},          // below 0 none; every other value a layout
    {"icflag", kSwitch},
    // Object finding.  Sky diameters of "afin" (and the isolation radius
    // of the reference-star search): within the aperture table, with the 4
    // and 10 pixels the pipeline's saturated-star search adds.  "afin"
    // itself refuses an outer diameter above 51 with its own line.
    {"iir", {1, kLargestDiam - 4}},
    {"ior", {1, kLargestDiam - 10}},
    // A fraction of the detection threshold: above 1 no object passes.
    {"conthres", {0, 1}},
    {"smsig", kNotNegative},       // a significance in sigmas
    // The threshold in sky sigmas: near 0 the threshold is asked, and a
    // negative value makes it a fixed threshold of the finders.
    {"thresky", kAnyReal},
    {"iobjdiam", {3, 7}},          // the finders hold it to 3..7
    {"iobjsm", {0, 2}},
    // The merging radius: below 1 no merging, above 3 the merging refuses
    // with its own line.
    {"imerad", kAnyInt},
    {"ibflag", kAnyInt},           // 1 high cut, any other value low
    {"nposfil", {1, kListStore}},  // the storage holds 2 lists
    {"nobmax", {1, kNobStore}},    // a list's capacity, within the list store
    {"difang", kAnyReal},
    // The spike length's coefficients (pixels, per 10^7 counts and per
    // their square), each value: a first one below -900 maps no spikes (the
    // pipeline's own -999); a spike of 9999 pixels crosses the largest
    // frame.
    {"dsc", {-999, 9999}},
    // Graphics and display.
    {"igraph", kSwitch},
    {"cplx", kNotNegative},        // contour and isophote levels in sigmas
    {"cplevel", {0, 1, true, true}},  // ratio of successive levels, downwards
    {"itrans", {0, 2}},
    {"ilabel", {0, 3}},            // 2 a direction bar, 3 a scale bar in kiloparsecs
    // The date switch also names an object of "morp" (its negative skips it).
    {"ipgdate", {-kNobStore, kNobStore}},
    {"ici", {0, 255}},             // PGPLOT colour indices
    {"red", {0, 1}},
    {"green", {0, 1}},
    {"blue", {0, 1}},
    {"hue", {0, 360}},
    {"light", {0, 1}},
    {"sat", {0, 1}},
    {"icolor", {0, 6}},
    {"dsup", kPositive},
    // 0 and 1 place pixel (1,1); 2 and 3 start the display program at
    // zoom 2 and 3 (the region files treat them as 1).
    {"iorient", {0, 3}},
    // The byte order of the pictures written and of the sections read: FITS
    // files are big-endian, so only the switch this machine needs writes
    // pictures that read back (the other writes every value byte-swapped).
    {"ibyte", {kSwapBytes, kSwapBytes, false, false,
               kSwapBytes == 1 ? "takes only 1 on this machine, whose byte order is not that of FITS files"
                               : "takes only 0 on this machine, whose byte order is that of FITS files"}},
    // Simulation.
    {"modgal", {0, 5}},
    {"bbd", {0, 1}},
    {"ncosray", kAnyInt},          // below 0 an even grid of objects
    {"genlim", kAnyReal},          // magnitudes
    {"dmormag", kAnyReal},
    {"bemags", kAnyReal},
    {"bemagg", kAnyReal},
    {"sigfac", kNotNegative},
    {"tef", {0, 1, true, false}},
    {"zmct", kPositive},
    {"ck", kAnyReal},
    {"nfgrid", kAnyInt},           // only compared with the template sizes
    {"ireadbk", kSwitch},
    {"isavebk", kSwitch},
    {"ipreview", kSwitch},
    {"inoise", kAnyInt},           // the simulation refuses values outside 0..2 itself
    // Miscellaneous.
    {"ibell", kSwitch},
    {"ibackup", kSwitch},
    {"ibelltime", kAnyInt},        // compared with the seconds a command took
    {"iecho", kSwitch},
    {"isincf", {2, 151}},          // the sinc filter's sizes
    {"isincs", {1, 151}},
    {"jsincs", {1, 151}},
    {"ijflat", {0, kStore}},       // rows or columns on each side
    {"iversion", {0, 999}},        // its last digit names the version
    {"nscrit", {0, kIntMax}},      // sigmas
    {"ifitshead", {0, 2}},
    {"ixovfile", {-1, 1}},
    {"idhis", {0, 99}},            // history unit fort.<n>
    {"nbuff", {1, kStore}},
    // The frame size is judged with the frame count against the store.
    {"nu", kAnyInt},
    {"nv", kAnyInt},
    {"nsi", {0, kStore}},          // 0: the default section size
    {"nsj", {0, kStore}},
    {"nedge", {0, kStore}},
    {"bsmag1", kAnyReal},
    {"bsmag2", kAnyReal},
};

// The pipeline settings of "pset".
constexpr Row kPipe[] = {
    {"irplim", kAnyInt},           // pixel values
    {"irprep", kAnyInt},
    {"iinitpipe", {-kStore, kStore}},  // shifts within the store's reach
    {"jinitpipe", {-kStore, kStore}},
    {"iwcssh", kSwitch},
    {"imaskpipe", {0, kFrames}},   // frame numbers
    {"npadpipe", {0, kStore}},
    {"ismtypepipe", kSwitch},
    {"ismthlenp", {1, 11}},        // the tapered smoothing takes at most 11
    {"iaprefpipe", {1, kLargestDiam}},
    // The largest diameter (also offered by "xovh"): below 15 a star of
    // FWHM 5 is measured without its wings (4 made every star 1 mag faint);
    // with the widest sky ring its sky diameter iapis + largest + 3 stays
    // within 455 (above, the pipeline measured nothing).
    {"iapmaxpipe", {15, kLargestDiam - 3 - kRingWidth}},
    {"cdiampipe", {0, kLargestDiam, true, false}},
    {"ishmaxpipe", {0, 3}},        // the re-centring accepts shifts up to 3
    {"nsmthlenp", {0, 5}},         // the finder's check smooths with at most 5
    // The cosray filter box (its pixel count is judged with both sizes).
    {"isbpipe", {0, 1600}},
    {"jsbpipe", {0, 1600}},
    {"crsigpipe", kAnyReal},       // below 0.01 the search takes 6
    {"ncrexcpipe", {-kFrames, kFrames}},  // a frame with its sign
    {"isatpixpipe", kAnyInt},
    {"adulowfil", {0, 1}},         // fractions of adusat
    {"colapert", {0, 99.99, true, false}},  // arcseconds, written in 5 columns
    {"ichipsh", {1, 3}},
    {"adusatpipe", {-kLevelMax, kInf, false, true}},  // below 0: minus the saturation level
    {"iccdgap", {0, kStore}},
    {"jccdgap", {0, kStore}},
    {"gappercent", {0, 100}},
    {"imaskout", {-1, 2}},
    {"igetstar", {0, 2}},          // 1 Tycho-2, 2 USNO-B1.0, 0 no catalogue
};

// The galaxy-fit settings of "gset" that have a range.
constexpr Row kGset[] = {
    // The side of the PSF stamps: below 1 no stamp is cut or written.
    {"nupsf", {1, kMaxPsfSide}},
};

template <std::size_t N>
const SettingRange* find(const Row (&rows)[N], std::string_view name) {
    for (const Row& r : rows)
        if (name == r.name) return &r.r;
    return nullptr;
}

std::string number(double v, bool whole) {
    return whole ? fmt::ffint(static_cast<long long>(v)) : fmt::ffreal(v);
}

}  // namespace

const SettingRange* parm_range(std::string_view name) { return find(kParms, name); }

const SettingRange* pipe_range(std::string_view key) { return find(kPipe, key); }

const SettingRange* gset_range(std::string_view key) { return find(kGset, key); }

namespace {

bool within(const SettingRange& r, double v, double lo, double hi) {
    if (!std::isfinite(v)) return false;
    if (r.lo_open ? !(v > lo) : !(v >= lo)) return false;
    return r.hi_open ? v < hi : v <= hi;
}

}  // namespace

bool in_range(const SettingRange& r, double v) { return within(r, v, r.lo, r.hi); }

bool in_range(const SettingRange& r, float v) {
    return within(r, v, static_cast<float>(r.lo), static_cast<float>(r.hi));
}

bool in_range(const SettingRange& r, int v) { return in_range(r, static_cast<double>(v)); }

std::string range_text(const SettingRange& r, bool whole) {
    if (r.why) return r.why;
    std::string s = whole ? "takes a whole number" : "takes a number";
    const bool low = std::isfinite(r.lo) && !(whole && r.lo <= kIntMin);
    const bool high = std::isfinite(r.hi) && !(whole && r.hi >= kIntMax);
    if (low && high && !r.lo_open && !r.hi_open) return s + " from " + number(r.lo, whole) + " to " + number(r.hi, whole);
    if (low) s += (r.lo_open ? " above " : " of at least ") + number(r.lo, whole);
    if (low && high) s += " and";
    if (high) s += (r.hi_open ? " below " : " of at most ") + number(r.hi, whole);
    return s;
}

bool sky_pair_kept(float skcmed, float skcmean) { return std::fabs(skcmed - skcmean - 1.0f) <= 1.0e-4f; }

bool read_in_range(std::string_view word, const SettingRange& r, int& v) {
    int t = 0;
    if (!read_int(word, t) || !in_range(r, t)) return false;
    v = t;
    return true;
}

bool read_in_range(std::string_view word, const SettingRange& r, float& v) {
    float t = 0.0f;
    if (!read_real(word, t) || !in_range(r, t)) return false;
    v = t;
    return true;
}

bool answer_in_range(std::string_view name, const SettingRange& r, double v, bool whole) {
    if (whole ? in_range(r, v) : in_range(r, static_cast<float>(v))) return true;
    outln(ff("***", name, range_text(r, whole), "***"));
    return false;
}

bool triple_in_range(std::string_view name, float a, float b, float c) {
    const SettingRange* r = parm_range(name);
    if (r == nullptr) return true;
    for (float v : {a, b, c})
        if (!answer_in_range(name, *r, v, false)) return false;
    return true;
}

}  // namespace xov
