/*
 * Checks a chip read into a frame before the pipeline uses it. chzeros and chkrawsky decide
 * whether the frame holds measurable data, and chipholdsdata runs them in that order, stopping at
 * the first failure. getadusat, say_saturation and satvalue derive a saturation level from the
 * header's SATURATE and the pipeline's adusatpipe. blankpixels turns blank pixels into 0 and, for
 * frame 1, records the pixels without data. smspars copies frame 1's header, photometry and WCS
 * values from the shared header records into one filter slot of filinfo and fwcspar.
 */
#include "pipeline/chipchecks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/nodata.h"
#include "common/pipeparm.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "pipeline/outnames.h"

namespace xov {

namespace {

inline constexpr float kNoSaturate = 0.001f;   // SATURATE at or below this is missing
inline constexpr float kSatFallback = 32000.0f;
inline constexpr int kSkyStep = 4;             // the raw-count test samples every fourth pixel
inline constexpr double kBadLimit = 2.0;       // pixels up to 2 are bad in the masks

// Cuts s to at most len characters and pads the result to len with padto, so every name stored in
// a slot has the same width.
std::string fit(std::string_view s, int len) { return padto(s.substr(0, std::min<std::size_t>(s.size(), len)), len); }

// Characters a..b (1-based) of a 20-character text.
std::string chars(const std::string& t, int a, int b) {
    // Padding to 20 keeps the substring in range for any b up to 20. For example, chars(t, 3, 4)
    // returns the characters at offsets 2 and 3.
    const std::string s = padto(t, 20);
    return s.substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a + 1));
}

// The observatory at a longitude (open intervals); blank for none.
std::string observatory(float lon) {
    // The bounds are open, so a longitude exactly on one of them, such as 70.75, matches neither
    // lco nor ctio and gives four blanks.
    if (lon > -157.0f && lon < -154.0f) return "cfht";
    if (lon > 110.0f && lon < 113.0f) return "kpno";
    if (lon > 70.0f && lon < 70.75f) return "lco ";
    if (lon > 70.75f && lon < 71.0f) return "ctio";
    return blanks(4);
}

// The text with every colon up to its last non-blank turned into a blank.
std::string colons_blanked(const std::string& t) {
    std::string s = padto(t, 20);
    const std::size_t n = trimr(s).size();
    for (std::size_t k = 0; k < n; ++k)
        if (s[k] == ':') s[k] = ' ';
    return s;
}

}  // namespace

int chzeros(int nfr, const Pics& p, int& flag) {
    flag = 0;
    long long checked = 0;
    // A frame outside the stored frames skips the scan and is reported empty, with 0 pixels
    // checked.
    if (nfr >= 1 && nfr <= p.kf && nfr <= kMaxFrames) {
        // The scan is clipped to the storage's nu by nv, even when the picture's own size is
        // larger.
        const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
        // A chip covered only in part (blank elsewhere) may hold its data
        // anywhere: the chip is empty only when none of its pixels does.
        for (int j = 1; j <= nj; ++j) {
            // Rows are 1-based, while each row's pixels are indexed from 0. Only values above 1
            // count as data, so pixels of 0, 1 or below leave the chip empty.
            const std::int32_t* row = &p.ix(1, j, nfr);
            for (int i = 0; i < ni; ++i)
                if (row[i] > 1) return kChipHasData;
        }
        checked = static_cast<long long>(std::max(ni, 0)) * std::max(nj, 0);
    }
    flag = 1;
    // The count takes more than its six columns on a chip of a million
    // pixels or more.
    const int width = std::max(6, static_cast<int>(std::to_string(checked).size()));
    outln(" **** zero check: all pixels checked (" + fmt::I(checked, width) + ") are zero.");
    outln("   Assume this is not a proper image, process aborted.");
    return kChipEmpty;
}

// The margin grows with SATURATE. For example, 45000 gives 43000 and 65535 gives 61535. A negative
// adusatpipe such as -50000 wins over everything and gives 50000, and a missing SATURATE gives
// 32000.
void getadusat(float& level, float saturate, float adusatpipe) {
    if (adusatpipe < 0.0f) {
        level = std::fabs(adusatpipe);
    } else if (saturate <= kNoSaturate) {
        level = kSatFallback;
    } else if (saturate < 33000.0f) {
        level = saturate - 1000.0f;
    } else if (saturate < 50000.0f) {
        level = saturate - 2000.0f;
    } else if (saturate < 60000.0f) {
        level = saturate - 2500.0f;
    } else if (saturate < 65000.0f) {
        level = saturate - 3000.0f;
    } else {
        level = saturate - 4000.0f;
    }
}

void say_saturation(float level, float saturate, float adusatpipe) {
    std::string from;
    if (adusatpipe < 0.0f)
        from = "adusatpipe";
    else if (saturate <= kNoSaturate)
        from = "no SATURATE card: the default; pset adusatpipe -level gives the chip's own";
    else
        from = "SATURATE " + std::to_string(nint(static_cast<double>(saturate))) + " less its margin";
    outln("  ^^^^ saturation level " + std::to_string(nint(static_cast<double>(level))) + " (" + from + ")");
}

// Unlike getadusat, a SATURATE that is present is returned with no margin taken off: 45000 stays
// 45000 here. A negative adusatpipe is used only when SATURATE is missing.
float satvalue(float saturate, float adusatpipe) {
    if (saturate > kNoSaturate) return saturate;
    return adusatpipe < 0.0f ? std::fabs(adusatpipe) : kSatFallback;
}

long long blankpixels(int nfr, const Pics& p) {
    // A frame out of range returns 0 and skips keep_nodata.
    if (nfr < 1 || nfr > p.kf || nfr > kMaxFrames) return 0;
    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    long long n = 0;
    for (int j = 1; j <= nj; ++j) {
        std::int32_t* row = p.row(j, nfr).data();
        for (int i = 0; i < ni; ++i) {
            // INT_MIN is how a blank pixel is read. Each one becomes 0 and is counted.
            if (row[i] != INT_MIN) continue;
            row[i] = 0;
            ++n;
        }
    }
    if (n > 0) outln("  +++ " + fmt::ffint(n) + " blank pixels set to 0 (bad pixels)");
    // The working chip's pixels without data stay out of the skies taken
    // from it, also once they are repaired.
    if (nfr == 1) keep_nodata(p);
    return n;
}

bool chkrawsky(int nfr, std::string_view chipname, const Pics& p) {
    if (nfr < 1 || nfr > p.kf || nfr > kMaxFrames) return false;
    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    std::vector<std::int32_t> v;
    // One sample for every fourth pixel of every fourth row, rounded up on each axis.
    v.reserve(static_cast<std::size_t>(ni / kSkyStep + 1) * static_cast<std::size_t>(nj / kSkyStep + 1));
    for (int j = 1; j <= nj; j += kSkyStep) {
        const std::int32_t* row = p.row(j, nfr).data();
        for (int i = 0; i < ni; i += kSkyStep)
            if (row[i] != 0) v.push_back(row[i]);
    }
    // A chip of zeros alone has a sky of 0.
    const auto at = [&v](double share) {
        if (v.empty()) return 0.0;
        // k is the share of the sorted position. With 101 samples, 0.5 gives index 50 and 0.16
        // gives index 16. nth_element reorders v, which does not matter for the second call
        // because it accepts any order.
        const auto k = static_cast<std::ptrdiff_t>(share * static_cast<double>(v.size() - 1));
        std::nth_element(v.begin(), v.begin() + k, v.end());
        return static_cast<double>(v[static_cast<std::size_t>(k)]);
    };
    const double sky = at(0.5);
    const double low = at(0.16);
    // For example, a sky of 100 with a 16th percentile of 90 gives 100 - 20 = 80, above 2, so the
    // chip is kept. A sky of 5 with 3 gives 1, so the chip is refused. A frame with no nonzero
    // samples is refused with sky 0.
    if (!v.empty() && sky - 2.0 * (sky - low) > kBadLimit) return true;
    outln("  *** chip " + std::string(trimr(chipname)) + ": sky " + fmt::ffint(static_cast<long long>(sky)) +
          " ADU; the pipeline needs raw counts (a sky well above 0), chip skipped");
    return false;
}

bool chipholdsdata(int nfr, std::string_view chipname, const Pics& p) {
    int flag = 0;
    // Because of short-circuiting, chkrawsky runs, and prints its line, only when chzeros did not
    // report the chip empty. The flag is not used.
    return chzeros(nfr, p, flag) != kChipEmpty && chkrawsky(nfr, chipname, p);
}

bool smspars(int k, std::string_view name) {
    if (k < 1 || k > kMaxFilters) {
        outln(ff(" *** filter slot must be 1 to", kMaxFilters, "not", k));
        return false;
    }
    filinfo.phmname(k) = fit(name, 24);
    filinfo.fzpt(k) = photzp.zeropt(1);
    filinfo.fcolterm(k) = photzp.clrterm(1);
    filinfo.fgain(k) = fitspar.ccdgn(1);
    filinfo.fexptime(k) = fitspar.exptime(1);
    filinfo.fairmterm(k) = photzp.airmterm(1);
    filinfo.fscale(k) = fitspar.pixscale(1);
    filinfo.frlat(k) = fitspar.rlat(1);
    filinfo.frlong(k) = fitspar.rlong(1);
    filinfo.ffiltn(k) = frameletter(1);

    const std::string& date = fitspar.obsdate(1);
    // For a header date laid out as YYYY-MM-DD, this keeps YY/MM/DD.
    filinfo.fobsdate(k) = padto(chars(date, 3, 4) + "/" + chars(date, 6, 7) + "/" + chars(date, 9, 10), 20);

    const std::string time = padto(fitspar.obstime(1), 20);
    // A colon at offset 1 means a one-digit hour. For example, 9:05:12 becomes " 9:05", while
    // 12:34:56 becomes "12:34".
    filinfo.fobstime(k) = padto(time.find(':') == 1 ? " " + time.substr(0, 4) : time.substr(0, 5), 20);

    // A longitude of no known observatory leaves the slot blank rather than
    // keeping an earlier chip's code.
    filinfo.fobser(k) = observatory(filinfo.frlong(k));

    // The RA and Dec strings are single fields, not per slot, so only the reference filter's slot
    // sets them.
    if (k == filinfo.nfilref) {
        std::string ra = colons_blanked(fitspar.rastr(1));
        // After the colons are blanked, a one-digit hour leaves a blank second character. For
        // example, "5 12 30" becomes "05 12 30".
        if (ra.find(' ') == 1) ra = ("0" + ra).substr(0, 20);
        filinfo.frastr = ra;
        filinfo.fdecstr = colons_blanked(fitspar.decstr(1));
    }

    // The reference pixels and reference values are narrowed to float. The CD terms are copied as
    // they are.
    fwcspar.fcrpix1(k) = static_cast<float>(wcspar.crpix1(1));
    fwcspar.fcrpix2(k) = static_cast<float>(wcspar.crpix2(1));
    fwcspar.fcrval1(k) = static_cast<float>(wcspar.crval1(1));
    fwcspar.fcrval2(k) = static_cast<float>(wcspar.crval2(1));
    fwcspar.fcd1_1(k) = wcspar.cd1_1(1);
    fwcspar.fcd1_2(k) = wcspar.cd1_2(1);
    fwcspar.fcd2_1(k) = wcspar.cd2_1(1);
    fwcspar.fcd2_2(k) = wcspar.cd2_2(1);
    fwcspar.ifwcs = wcspar.iwcs;
    fwcspar.fra11(k) = wcspar.ra11(1);
    fwcspar.fdec11(k) = wcspar.dec11(1);
    return true;
}

}  // namespace xov
