// The library writer: CFITSIO creates the file, writes the primary header,
// the keywords and the rows of the picture, and converts the frame's 32-bit
// integers to the file's type.
#include "picfile/fitslib.h"

#include <fitsio.h>

#include <cstdio>
#include <string>

#include "common/console.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "picfile/fitsread.h"
#include "picfile/fitswrite.h"

namespace xov {

namespace {

constexpr int kNameLen = 60;
constexpr int kObjLen = 60;
constexpr std::size_t kShortString = 68;  // longest string value of one card

// The length of a text as a FITS string value (a quote counts twice).
std::size_t fits_string_length(std::string_view s) {
    std::size_t n = s.size();
    for (char c : s)
        if (c == '\'') ++n;
    return n;
}

}  // namespace

bool wrtcfits(int /*nfr*/, std::string_view name_in, std::string_view objcom, int ni, int nj,
              const std::int32_t* picture, int nu, int nv) {
    const std::string clock = datestr();
    const std::string name(trimr(name_in.substr(0, kNameLen)));
    outln(ff(" outname added .fits ", name, clock));
    if (ni < 1 || nj < 1 || ni > nu || nj > nv) {
        outln(" *** picture size out of the frame, NO FILE WRITTEN *** ");
        return false;
    }
    // The frame's values are written as they are: the library's picture
    // has no scale or offset.
    const FitsScaling sc = fitsscaling(picture, nu, ni, nj, 1.0f, 0.0f);
    if (sc.bitpix == 32) outln("  +++ values do not fit 16 bits: picture written with 32-bit integers");

    int st = 0;
    // A leading "!" would make the library replace an existing file.
    if (name.empty() || name[0] == '!') {
        st = FILE_NOT_CREATED;
        printerror(st);
        return false;
    }
    fitsfile* f = nullptr;
    if (fits_create_file(&f, name.c_str(), &st) != 0) {
        printerror(st);
        return false;
    }
    long naxes[2] = {ni, nj};
    fits_write_grphdr(f, 1, sc.bitpix, 2, naxes, 0, 1, 1, &st);
    const std::string obj(trimr(objcom.substr(0, kObjLen)));
    fits_write_key_longstr(f, "OBJECT", obj.c_str(), " ", &st);
    if (fits_string_length(obj) > kShortString) fits_write_key_longwarn(f, &st);
    // DATE takes the standard's form (UTC); the clock text is in the line
    // printed above.
    char date[FLEN_VALUE] = {0};
    int timeref = 0;
    fits_get_system_time(date, &timeref, &st);
    fits_write_key_longstr(f, "DATE", date, " xov creation date", &st);
    for (int j = 1; j <= nj && st == 0; ++j) {
        const std::int32_t* row = picture + static_cast<std::ptrdiff_t>(j - 1) * nu;
        fits_write_img(f, TINT, static_cast<LONGLONG>(j - 1) * ni + 1, ni, const_cast<std::int32_t*>(row), &st);
    }
    if (st != 0) {
        printerror(st);
        // The file begun is removed: no half-written picture stays.
        int dst = 0;
        fits_delete_file(f, &dst);
        return false;
    }
    fits_close_file(f, &st);
    if (st != 0) {
        printerror(st);
        file_delete(name);
        return false;
    }
    return true;
}

}  // namespace xov
