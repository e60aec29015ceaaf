// The library writer: CFITSIO creates the file, writes the primary header,
// the keywords and the rows of the picture, and converts the frame's 32-bit
// integers to the file's type.
#include "picfile/fitslib.h"

#include <fitsio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/platform.h"
#include "common/tempjournal.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textout.h"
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

int fits_write_errno() { return errno != 0 ? errno : EIO; }

NewFits::~NewFits() {
    if (f_ != nullptr) {
        int st = 0;
        fits_close_file(f_, &st);
        fits_clear_errmsg();
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        clear_leftovers(target_);
    }
}

bool NewFits::create(const std::string& target, const std::string& tmpl) {
    target_ = target;
    err_ = 0;
    temp_ = temp_name_beside(target);
    if (temp_.empty()) {
        report_write_failure(target, errno);
        return false;
    }
    // "!" lets the library write over the empty file made for it.
    std::string spec = "!" + temp_;
    if (!tmpl.empty()) spec += "(" + tmpl + ")";
    int st = 0;
    errno = 0;
    if (fits_create_file(&f_, spec.c_str(), &st) != 0) {
        const int err = fits_write_errno();
        printerror(st);
        f_ = nullptr;
        ::unlink(temp_.c_str());
        temp_.clear();
        clear_leftovers(target);
        report_write_failure(target, err);
        return false;
    }
    // The library made the file anew under the temporary's name.
    record_temp(temp_);
    return true;
}

void NewFits::check(int status) {
    if (status != 0 && err_ == 0) err_ = fits_write_errno();
}

bool NewFits::finish() {
    if (f_ == nullptr) return false;
    int st = 0;
    errno = 0;
    fits_close_file(f_, &st);
    f_ = nullptr;
    if (st != 0) {
        check(st);
        printerror(st);
    }
    const std::string made = temp_;
    temp_.clear();
    if (err_ != 0) {
        ::unlink(made.c_str());
        clear_leftovers(target_);
        report_write_failure(target_, err_);
        return false;
    }
    return put_in_place(made, target_);
}

void fits_write_frame(fitsfile* f, const std::int32_t* picture, int nu, int ni, int nj, int& st) {
    if (st != 0 || ni < 1 || nj < 1) return;
    const bool blanks = count_blanks(picture, static_cast<std::size_t>(nu), ni, nj) > 0;
    int bitpix = 0;
    fits_get_img_type(f, &bitpix, &st);
    if (st != 0) return;
    if (bitpix > 0) {
        if (blanks) {
            const LONGLONG blank = bitpix == BYTE_IMG ? 255 : fits_blank_value(bitpix);
            fits_update_key(f, TLONGLONG, "BLANK", const_cast<LONGLONG*>(&blank), "file value of pixels without a value",
                            &st);
            fits_set_imgnull(f, blank, &st);
        } else {
            // A BLANK card of a unit made from a template would turn
            // values into blanks.
            char value[FLEN_VALUE];
            int kst = 0;
            if (fits_read_keyword(f, "BLANK", value, nullptr, &kst) == 0) fits_delete_key(f, "BLANK", &st);
            fits_clear_errmsg();
        }
    }
    std::int32_t nul = kBlankPixel;
    for (int j = 1; j <= nj && st == 0; ++j) {
        auto* row = const_cast<std::int32_t*>(picture + static_cast<std::ptrdiff_t>(j - 1) * nu);
        const LONGLONG first = static_cast<LONGLONG>(j - 1) * ni + 1;
        if (blanks)
            fits_write_imgnull(f, TINT, first, ni, row, &nul, &st);
        else
            fits_write_img(f, TINT, first, ni, row, &st);
    }
}

bool fits_whole(const std::string& path) {
    struct stat sb {};
    if (::stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode) || sb.st_size == 0 || sb.st_size % 2880 != 0) return false;
    fitsfile* f = nullptr;
    int st = 0;
    if (fits_open_file(&f, path.c_str(), READONLY, &st) != 0) {
        fits_clear_errmsg();
        return false;
    }
    long nextend = -1;
    int kst = 0;
    if (fits_read_key(f, TLONG, "NEXTEND", &nextend, nullptr, &kst) != 0) nextend = -1;
    int n = 0;
    fits_get_num_hdus(f, &n, &st);
    LONGLONG head = 0, data = 0, end = 0;
    if (st == 0) fits_movabs_hdu(f, n, nullptr, &st);
    if (st == 0) fits_get_hduaddrll(f, &head, &data, &end, &st);
    int cst = 0;
    fits_close_file(f, &cst);
    fits_clear_errmsg();
    return st == 0 && end <= static_cast<LONGLONG>(sb.st_size) && n >= nextend + 1;
}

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

    // A leading "!" would make the library replace an existing file, and
    // its other signs would name something else than the file.
    if (name.empty() || name[0] == '!') {
        printerror(FILE_NOT_CREATED);
        return false;
    }
    NewFits nf;
    if (!nf.create(name)) return false;
    fitsfile* f = nf.file();
    int st = 0;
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
    errno = 0;
    fits_write_frame(f, picture, nu, ni, nj, st);
    nf.check(st);
    if (st != 0) printerror(st);
    return nf.finish();
}

}  // namespace xov
