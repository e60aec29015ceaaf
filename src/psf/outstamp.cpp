// FITS stamps written through the library.
#include "psf/outstamp.h"

#include <fitsio.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "picfile/fitslib.h"
#include "picfile/fitsread.h"

namespace xov {

namespace {

constexpr int kCommentLen = 20;

}  // namespace

void deletefile(std::string_view fname, int& status) {
    status = 0;
    const std::string name(trimr(fname));
    std::error_code ec;
    if (name.empty() || !std::filesystem::exists(name, ec)) return;
    if (!std::filesystem::remove(name, ec) || ec) status = 1;
}

bool outstamp(std::span<const float> array, int ni, int nj, float obstime, float ccdgain, float rdnoise, int ncombine,
              std::string_view outname, std::string_view comment) {
    const std::string name(trimr(outname));
    const auto n = static_cast<std::size_t>(ni > 0 ? ni : 0) * static_cast<std::size_t>(nj > 0 ? nj : 0);
    if (ni < 1 || nj < 1 || array.size() < n) {
        outln(" *** stamp size out of its array, " + name + " not written");
        return false;
    }
    // The reals rounded to the file's 32-bit integers, half away from zero
    // (the library would truncate them); a value that does not fit is not
    // written at all.  A pixel without a value (NaN, or a blank pixel of the
    // frame cut out, which arrives as the lowest 32-bit value) is written
    // as one (BLANK).
    std::vector<std::int32_t> buf(n);
    for (std::size_t k = 0; k < n; ++k) {
        const float v = array[k];
        if (std::isnan(v) || v == static_cast<float>(kBlankPixel)) {
            buf[k] = kBlankPixel;
            continue;
        }
        if (!(v >= -2147483648.0f && v < 2147483648.0f)) {
            outln(" *** stamp value beyond 32-bit integers, " + name + " not written");
            return false;
        }
        buf[k] = nintf(v);
    }
    int dst = 0;
    deletefile(name, dst);
    if (dst != 0) {
        outln(" *** " + name + " exists and cannot be deleted, stamp not written");
        return false;
    }

    int st = 0;
    fitsfile* f = nullptr;
    if (fits_create_file(&f, name.c_str(), &st) != 0) {
        printerror(st);
        return false;
    }
    long naxes[2] = {ni, nj};
    fits_write_grphdr(f, 1, LONG_IMG, 2, naxes, 0, 1, 1, &st);
    fits_write_frame(f, buf.data(), ni, ni, nj, st);
    fits_write_key_fixflt(f, "EXPTIME", obstime, 2, "Total Exposure Time", &st);
    fits_write_key_fixflt(f, "GAIN", ccdgain, 3, " CCD gain ", &st);
    fits_write_key_fixflt(f, "RDNOISE", rdnoise, 2, " Read noise ", &st);
    fits_write_key_lng(f, "ncombine", ncombine, " ncombine", &st);
    fits_write_comment(f, padto(comment, kCommentLen).c_str(), &st);
    if (st != 0) {
        printerror(st);
        // No half-written stamp stays for the fitter to read.
        int dst2 = 0;
        fits_delete_file(f, &dst2);
        return false;
    }
    fits_close_file(f, &st);
    if (st != 0) {
        printerror(st);
        std::error_code ec;
        std::filesystem::remove(name, ec);
        return false;
    }
    return true;
}

}  // namespace xov
