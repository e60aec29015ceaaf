/*
 * Reads a FITS picture into doubles with CFITSIO, and writes the test frame with chosen pixels set
 * to NaN. read_fits_real reports any failure through the status field of the picture it returns.
 * write_pix_with_blanks reads pix.fits and passes write_fits a per-pixel function that answers NaN
 * inside the layout.
 */
#include "support/blankframe.h"

#include <fitsio.h>

#include <cmath>
#include <limits>

#include "support/fitsfixture.h"

namespace xovtest {

RealPicture read_fits_real(const std::string& path) {
    RealPicture r;
    fitsfile* f = nullptr;
    int& st = r.status;
    // If the file does not open, the picture comes back empty, carrying the CFITSIO status.
    if (fits_open_file(&f, path.c_str(), READONLY, &st) != 0) return r;
    int naxis = 0;
    long naxes[2] = {0, 0};
    fits_get_img_param(f, 2, &r.bitpix, &naxis, naxes, &st);
    r.n1 = naxes[0];
    r.n2 = naxes[1];
    r.v.assign(static_cast<std::size_t>(r.n1 * r.n2), 0.0);
    // Undefined pixels are read as this NaN.
    double nulval = std::numeric_limits<double>::quiet_NaN();
    int anynul = 0;
    if (!r.v.empty()) fits_read_img(f, TDOUBLE, 1, static_cast<LONGLONG>(r.v.size()), &nulval, r.v.data(), &anynul, &st);
    // Closing uses its own status, so it cannot overwrite an error from the read.
    int cst = 0;
    fits_close_file(f, &cst);
    return r;
}

int write_pix_with_blanks(const std::string& path, const BlankLayout& layout) {
    const FitsRead pix = read_fits(std::string(XOV_TESTS_DIR) + "/e2e/data/pix.fits");
    if (pix.status != 0) return pix.status;
    const long n1 = pix.n1;
    FitsUnit u;
    u.w = static_cast<int>(pix.n1);
    u.h = static_cast<int>(pix.n2);
    u.bitpix = FLOAT_IMG;
    u.real = [&](int i, int j) {
        if (layout.blank(i, j)) return std::numeric_limits<double>::quiet_NaN();
        // The pixels are 1-based and stored row by row.
        return static_cast<double>(pix.pix[static_cast<std::size_t>((j - 1) * n1 + (i - 1))]);
    };
    return write_fits(path, {u});
}

}  // namespace xovtest
