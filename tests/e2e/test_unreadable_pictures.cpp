// Pictures "rdis" cannot read are refused with the file's name and the
// cause: a header without its END card, and an extension that holds no
// array (as an HST file's empty error extension).
#include <fitsio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::TempDir;
using xovtest::XovRun;

// A header of 80-character cards filled to a 2880-byte block.
std::string header(const std::vector<std::string>& cards) {
    std::string h;
    for (const std::string& c : cards) h += c + std::string(80 - c.size(), ' ');
    h.resize((h.size() + 2879) / 2880 * 2880, ' ');
    return h;
}

TEST(UnreadablePictures, RefusedWithTheFileAndTheCause) {
    TempDir dir;
    {
        // The header's cards and its 10 x 10 16-bit pixels, but no END.
        std::ofstream f(dir.file("noend.fits"), std::ios::binary);
        f << header({"SIMPLE  =                    T", "BITPIX  =                   16", "NAXIS   =                    2",
                     "NAXIS1  =                   10", "NAXIS2  =                   10"});
        f << std::string(2880, '\0');
    }
    {
        // A primary unit with a picture and an image extension without one.
        xovtest::FitsUnit prim{10, 10, SHORT_IMG, {"NEXTEND = 1"}, [](int i, int j) { return i + j; }};
        xovtest::FitsUnit err;
        err.cards = {"EXTNAME = 'ERR'"};
        ASSERT_EQ(xovtest::write_fits(dir.file("hst.fits"), {prim, err}), 0);
    }
    const XovRun r = xovtest::run_xov(dir, "rdis 1 noend\nrdis 1 hst^1\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(xovtest::occurrences(r.lines, "READIMAGE failed to read the NAXISn keywords."), 2) << r.output;
    int named = 0;
    for (const std::string& l : r.lines) {
        if (l.find("  +++ ") != 0) continue;
        if (l.find("noend.fits: cannot be read: ") != std::string::npos) ++named;
        if (l.find("hst.fits[1]: the unit holds no picture (NAXIS = 0)") != std::string::npos) ++named;
    }
    EXPECT_EQ(named, 2) << r.output;
}

}  // namespace
