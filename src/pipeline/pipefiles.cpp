/*
 * Reads the extension count from an exposure's primary FITS header through cfitsio. Also splits an
 * image or mask line into at most six column-delimited words, keeping the first word's text before
 * its underscore as the pointing.
 */
#include "pipeline/pipefiles.h"

#include <fitsio.h>

#include <vector>

#include "common/inputs.h"
#include "common/textfield.h"
#include "picfile/picdir.h"

namespace xov {

namespace {
inline constexpr int kLineLen = 60;
}

int readnextend(std::string_view file, int& status) {
    status = 0;
    const std::string path = imdir_path(trimr(file)) + "[0]";
    fitsfile* f = nullptr;
    int count = 1;
    // When the open or the key read fails, count stays 1 and status keeps the library's code.
    if (fits_open_file(&f, path.c_str(), READONLY, &status) == 0) {
        int v = 0;
        if (fits_read_key(f, TINT, "NEXTEND", &v, nullptr, &status) == 0) count = v;
        // The close has its own status, so the read's status is what the caller sees.
        int cst = 0;
        fits_close_file(f, &cst);
    }
    // Clears cfitsio's message stack, so a missing NEXTEND leaves no message for later calls.
    fits_clear_errmsg();
    return count;
}

std::string PipeLine::word(std::string_view line, int k) const {
    if (k < 1 || k > std::min(nwords, kPipeWords)) return {};
    const int b = ib[static_cast<std::size_t>(k - 1)], e = ie[static_cast<std::size_t>(k - 1)];
    // The line is padded to 60 characters so every substring below stays in range.
    const std::string l = padto(line.substr(0, std::min<std::size_t>(line.size(), kLineLen)), kLineLen);
    // A word spanning columns 5 to 9 gives substr(4, 5).
    if (b < 1 || e < b || e > kLineLen) return {};
    return l.substr(static_cast<std::size_t>(b - 1), static_cast<std::size_t>(e - b + 1));
}

PipeLine splitpipeline(std::string_view line) {
    PipeLine pl;
    // One column table more than kept, so that a seventh word is seen.
    std::array<int, kPipeWords + 1> ib{}, ie{};
    pl.nwords = fstr(line, kLineLen, ib, ie);
    pl.too_many = pl.nwords > kPipeWords;
    for (int k = 0; k < kPipeWords; ++k) {
        pl.ib[static_cast<std::size_t>(k)] = ib[static_cast<std::size_t>(k)];
        pl.ie[static_cast<std::size_t>(k)] = ie[static_cast<std::size_t>(k)];
    }
    const std::string first = pl.word(line, 1);
    // With no underscore, find gives npos and the whole word is kept; "ab_c" gives "ab".
    pl.pointing = first.substr(0, first.find('_'));
    return pl;
}

}  // namespace xov
