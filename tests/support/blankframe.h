// Pictures with pixels without a value, as users have them: the real M51
// frame written as a real picture with a block and a column of NaN, and a
// reader that takes a file's blank pixels (NaN, or the BLANK value of an
// integer picture) as NaN, as other programs read them.
#pragma once

#include <string>
#include <vector>

namespace xovtest {

// The blank pixels of the real frame with blanks: a 50 x 50 block and one
// whole column (3012 pixels).
struct BlankLayout {
    int block_i1 = 301, block_j1 = 301, block_n = 50;  // the block's first pixel and side
    int column = 100;                                   // the blank column
    bool blank(int i, int j) const {
        return i == column || (i >= block_i1 && i < block_i1 + block_n && j >= block_j1 && j < block_j1 + block_n);
    }
    // The layout with no blank pixel: the same frame for comparison.
    static BlankLayout none() {
        BlankLayout l;
        l.block_n = 0;
        l.column = 0;
        return l;
    }
};

// A picture read as doubles, NaN where the file has no value.
struct RealPicture {
    int status = 0;
    int bitpix = 0;
    long n1 = 0, n2 = 0;
    std::vector<double> v;  // row by row
    double at(int i, int j) const { return v[static_cast<std::size_t>((j - 1) * n1 + (i - 1))]; }
};

// Reads the picture of `path` with CFITSIO, blank pixels as NaN.
RealPicture read_fits_real(const std::string& path);

// Writes the real frame (tests/e2e/data/pix.fits) to `path` as a 32-bit
// real picture with the layout's pixels NaN.  Returns the CFITSIO status.
int write_pix_with_blanks(const std::string& path, const BlankLayout& layout = {});

}  // namespace xovtest
