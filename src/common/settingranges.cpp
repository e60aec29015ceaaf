#include "common/settingranges.h"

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
    // Photometry.  The first diameter: the seeing estimate extrapolates the
    // peak from the first ring at radius (iapmin - 1)/2 - 0.25, which must
    // lie outside the centre pixel (a first diameter of 2 puts it at 0.25
    // and the estimate reads 6.6 pixels for a star of 3.5); a largest
    // diameter lies above it with a sky diameter iapis + largest + 3 of at
    // most 455.
    {"iapmin", {3, kLargestDiam - 4}},
    // The centroid's profile rings (diameter + 5) fit its 30 apertures.
    {"napcen", {1, 25}},
    {"npc", {1, kApertures}},      // aperture numbers of the series
    {"iexap", {1, kApertures}},
    {"ise", {1, kApertures}},
    {"der2x", kNotNegative},       // thresholds in sigmas
    {"der1x", kNotNegative},
    {"ccdgain", kPositive},        // electrons per ADU
    {"ict", kSwitch},
    {"rwd", kAnyReal},             // 0 (no test) and negatives are told apart by the finders
    {"icradd", {0, kRadius}},      // radii inside the largest aperture
    {"imrobj", {0, kRadius}},
    {"midsadd", {0, kRadius}},
    {"rmaxids", kNotNegative},     // a flux ratio
    // The sky ring's width: the sky diameter iapis + largest + 3 stays
    // within 455 with a largest diameter of at least 4.
    {"iapis", {0, kLargestDiam - 7}},
    {"itercen", {1, 1000}},        // iterations of every centroid, per object
    {"censtep", kPositive},
    // The diameter step: the photometry file of "auph" writes it in one
    // column.
    {"ideld", {1, 9}},
    {"skcmed", {0, 10}},           // sky = skcmed median - skcmean mean
    {"skcmean", {0, 10}},
    {"adusat", {1, kIntMax}},      // a level among the 32-bit pixels
    {"raduclas", kPositive},       // a factor on adusat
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
    // Object finding.  Sky diameters of "afin": within the aperture table,
    // with the 4 and 10 pixels the pipeline's saturated-star search adds.
    {"iir", {1, kLargestDiam - 4}},
    {"ior", {1, kLargestDiam - 10}},
    {"conthres", kNotNegative},    // significances in sigmas
    {"smsig", kNotNegative},
    {"thresky", kAnyReal},         // 0 asks, below 0 a fixed level
    {"iobjdiam", {3, 7}},          // the finders hold it to 3..7
    {"iobjsm", {0, 2}},
    {"imerad", {0, 3}},            // below 1 no merging; the merging takes at most 3
    {"ibflag", kAnyInt},           // 1 high cut, any other value low
    {"nposfil", {1, kListStore}},  // the storage holds 2 lists
    {"nobmax", {1, kNobStore}},    // of 150,000 objects
    {"difang", kAnyReal},
    // Graphics and display.
    {"igraph", kSwitch},
    {"cplx", kNotNegative},        // contour and isophote levels in sigmas
    {"cplevel", {0, 1, true, true}},  // ratio of successive levels, downwards
    {"itrans", {0, 2}},
    {"ilabel", {0, 2}},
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
    {"ibyte", kSwitch},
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
    // The largest diameter: above the smallest one (3 at least), with a sky
    // diameter of at most 455.
    {"iapmaxpipe", {4, kLargestDiam - 3}},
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
    {"adusatpipe", {-kIntMax, kInf, false, true}},  // below 0: minus the saturation level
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

bool in_range(const SettingRange& r, double v) {
    if (!std::isfinite(v)) return false;
    if (r.lo_open ? !(v > r.lo) : !(v >= r.lo)) return false;
    return r.hi_open ? v < r.hi : v <= r.hi;
}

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
    if (in_range(r, v)) return true;
    outln(ff("***", name, range_text(r, whole), "***"));
    return false;
}

}  // namespace xov
