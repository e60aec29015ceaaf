// Writing through the FITS library: masks and other pictures that other
// subsystems save as new files, made under a name of their own and given
// their name only when whole.
#pragma once

#include <fitsio.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace xov {

// Writes the ni x nj corner of a frame (rows of nu words from picture,
// pixel (1,1)) as the FITS file `name` (60 characters; no extension is
// added) through the library: a primary picture of 16-bit integers (32-bit
// when a value does not fit 16 bits, with a "  +++" line), OBJECT = objcom
// and DATE = the date and time of writing.  The file is made under a name
// of its own and takes its name when whole (NewFits): an older file of
// that name is then moved aside; a file that cannot be written whole
// leaves every older file as it was, with the failure line.  True when the
// file was written.  nfr is not used.
bool wrtcfits(int nfr, std::string_view name, std::string_view objcom, int ni, int nj, const std::int32_t* picture,
              int nu, int nv);

// Writes the ni x nj corner of a frame (rows of nu words from picture)
// into the current picture unit of f from its first pixel on, through the
// library's conversion to the unit's type.  Blank pixels are written as
// pixels without a value: NaN in a real picture; in an integer picture the
// file value fits_blank_value(bitpix) (255 in an 8-bit picture), named by
// a BLANK card written here; the caller has chosen a type in which no
// value takes that file value (fitsscaling).  A picture without blank
// pixels is written as it is, and a BLANK card the unit carried is
// dropped.  The library's status is left in st.
void fits_write_frame(fitsfile* f, const std::int32_t* picture, int nu, int ni, int nj, int& st);

// True when the FITS file at path reads as whole: it opens, its size is a
// whole number of 2880-byte records, its last unit's data end within it,
// and it holds at least the extensions its NEXTEND card names.
bool fits_whole(const std::string& path);

// A FITS file being made for the name `target`: the library writes it
// under a name of its own beside the target; finish() gives it the
// target's name when it is whole (an older file of that name is moved
// aside, the one rule of replaced files), or removes it and prints the
// failure line naming the target.  A file never finished is removed.
class NewFits {
public:
    NewFits() = default;
    NewFits(const NewFits&) = delete;
    NewFits& operator=(const NewFits&) = delete;
    ~NewFits();

    // Creates the file, empty or, with a template, as a copy of every
    // header of the FITS file tmpl with zero data.  False (with the
    // library's report) when it cannot be made.
    bool create(const std::string& target, const std::string& tmpl = {});
    fitsfile* file() const { return f_; }
    // Takes the status of a write into the file: the first failure makes
    // the file not whole (its error number kept for the failure line).
    void check(int status);
    bool failed() const { return err_ != 0; }
    // Closes the file and gives it its name when whole; false when not.
    bool finish();

private:
    fitsfile* f_ = nullptr;
    std::string target_, temp_;
    int err_ = 0;
};

// The error number behind a failed write of the library: the system's
// (a full disk, a file too large) when it left one, else EIO.  Call with
// errno cleared before the write.
int fits_write_errno();

}  // namespace xov
