// Questions answered with blanks in a fresh run take what they offer: the
// smoothing length of "lmed", "lflt" and "pflt", the size of "smoo", the
// ring of "sky" and the diameters of "1pho", the points, bands and slit
// windows of the cuts and spectra, the median filters' sections, the PSF
// commands' positions and rings, the trims, the plots' sections and their
// sky, "make" and the simulations, the flattenings at the command prompt
// and in mfo: usable values before any was answered (the picture's centre,
// its whole extent, a size that fits), never a 0 the command then refuses.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_end;
using xovtest::occurrences;
using xovtest::run_xov;
using xovtest::TempDir;

struct Case {
    const char* what;
    std::string script;              // after "rdis 1 field"
    std::string question;            // the question, with the default it offers
    std::vector<std::string> after;  // what the command prints once it has its answers
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class OfferedDefaults : public ::testing::TestWithParam<Case> {};

// What the commands print when they refuse an answer.
const char* const kRefusals[] = {"too small",        "MUST BE POSITIVE ODD", "<= 0",           "ILLEGAL APERTURE SIZE",
                                  "ILLEGAL ENTRY",    "wanted",               "WINDOW OUTSIDE", "TOO LARGE",
                                  "Co-ord too large", "incorrect range",      "illegal values", "needed here",
                                  "FWHM must be",     "size must be at least", "Number of objects must be"};

TEST_P(OfferedDefaults, BlankAnswersAreTaken) {
    const Case& c = GetParam();
    TempDir dir;
    // A sky of 1000 with a gentle slope and one star at (40, 30).
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{80, 60, LONG_IMG, {}, [](int i, int j) {
                                                                const int di = i - 40, dj = j - 30;
                                                                return 1000 + i / 4 + (di * di + dj * dj <= 4 ? 5000 : 0);
                                                            }}}),
              0);
    const auto r = run_xov(dir, "rdis 1 field\n" + c.script + "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // Asked once: the blank answer was taken, not refused.
    EXPECT_EQ(occurrences(r.lines, c.question), 1) << r.output;
    for (const char* refusal : kRefusals)
        EXPECT_EQ(r.output.find(refusal), std::string::npos) << refusal << "\n" << r.output;
    for (const std::string& l : c.after) EXPECT_NE(r.output.find(l), std::string::npos) << l << "\n" << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OfferedDefaults,
    ::testing::Values(
        // The longest smoothing length, far above the star's size.
        Case{"Lmed", "lmed 1 1 60\n\n2\n", "  Enter smoothing length in pixels (ODD, dflt: 499 ): ",
             {"  Enter frame # for result: "}},
        Case{"Lflt", "lflt 1 1 60\n\n", "  Enter smoothing length in pixels (ODD, dflt: 499 ): ", {}},
        Case{"Pflt", "pflt 1 1 60\n\n\n", "  Enter smoothing length in pixels (ODD, dflt: 499 ): ",
             {"  Enter fitting polynominal degree: (1-5) [ 1]:"}},
        // In mfo the degree question is the same: 1 to 5 taken, as it says.
        Case{"MfoPfltDegree", "mfo\npflt 1\n\n\n1\nq\n", "  Enter fitting polynominal degree: (1-5) [ 3]:",
             {"line-FLATTENED"}},
        // Cuts and long-slit spectra: the ends of the middle row, the slit's
        // middle and end fifths, the lower and upper half, the whole extent.
        Case{"Ptsp", "set splot /null\nptsp 1\n\n\n", "  Enter 2nd point (2 int., default:  80  30):", {}},
        Case{"Rowp", "set splot /null\nrowp 1\n\n", "   Enter limits of rows to be averaged (deflt:   1  60): ", {}},
        Case{"Colp", "set splot /null\ncolp 1\n\n", "   Enter limits of columns to be averaged (deflt:   1  80): ", {}},
        Case{"Nass", "set splot /null\nnass 1\n\n\n", "   Enter limits in y for positive spectrum [   31   60]: ", {}},
        Case{"Xspx", "set splot /null\nxspx 1\n\n\n\n\n", "  Enter J object pixel limits [   24   36]: ", {}},
        Case{"Xspy", "set splot /null\nxspy 1\n\n\n\n\n", "  Enter I spectral pixel limits [    1   60]: ", {}},
        Case{"Sksx", "sksx 1\n\n\n\n", "  Enter second J sky pixel limits [   49   60]: ", {" 80 80 "}},
        Case{"Sksy", "sksy 1\n\n\n\n", "  Enter first I sky pixel limits [    1   16]: ", {" 60 60 "}},
        // Median filters: the picture's centre, its whole (odd) extent, a
        // 3 x 3 window.
        Case{"Medf", "medf 1\n\n\n2\n3\n", "     (if even, next odd integer is taken) [   79   59]: ",
             {"  Enter filter (square) size"}},
        Case{"Mdfi", "mdfi 1\n\n\n2\n\n", "  Enter filter dimensions(2 ODD Integers) [   3   3]: ",
             {"  Image section co-ords: I:    1   79  J:    1   59"}},
        Case{"Mfbf", "mfbf 1\n\n\n2\n\n", "  Enter CENTER of picture section to be filtered  [   40   30]: ",
             {"  Image section co-ords: I:    1   79  J:    1   59"}},
        // The PSF commands: the picture's centre, a ring of 10 and 30 that
        // holds sky pixels (the sky is measured, not taken as 0).
        Case{"CpsfPosition", "cpsf 1 2\n\n\nn\n", "   Enter integer co-ordinates of object (dflt   40   30): ",
             {"     Orignial Centroid:   40.0"}},
        Case{"CpsfRing", "cpsf 1 2\n\n\nn\n", "   Enter inner and outer ring diameter for centroid (dflt  10  30): ",
             {"  Enter: y (dflt):continue=dflt / e:user entered shift"}},
        Case{"Psfs", "psfs 1\n\n\n\n", "   Enter inner and outer sky ring diameters for object (dflt  10  30): ", {}},
        // Trims: the whole extent (on disk nothing is cut away by a blank).
        Case{"Trim", "trim 1\n\n\n", "   Enter start & end of trimmed picture in J (deflt:    1   60): ",
             {"  ..... CURRENT PICTURE SIZE FOR FRAME 1 IS   80 X  60 ....."}},
        Case{"MfoTrim", "mfo\ntrim 1\n\n\nq\n", "   Enter START & END in X (I axis) (deflt:    1   80): ",
             {"  ..... CURRENT PICTURE SIZE FOR FRAME 1 IS   80 X  60 ....."}},
        // "sky" with the code left blank: the sky of the picture's border,
        // about 1010 here, never 0; the plots' sections (the whole
        // picture round its centre, or from (1, 1)) and their sky.
        Case{"SkyCode", "sky 1 150 150\n\n", "          b=border of rectangle, <cr>=default: ",
             {"   Current default sky  10", "    Modal Sky=  10"}},
        Case{"Pgim", "set splot /null\npgim 1\n\n\n\n\n\n", "  Enter extend of plot in I and J direction [   80   60]: ",
             {"  Enter center of plot in I,J [   40   30]: ", " sky=  10"}},
        Case{"Npgi", "set splot /null\nnpgi 1\n\n\n\n\n\n", "  Enter center of plot in I,J [   40   30]: ", {" sky=  10"}},
        Case{"Pgsh", "set hplot /null\npgsh\n\n\n\n\n\n\n", "  Enter extend of plot in I and J direction [   80   60]: ",
             {" sky=  10"}},
        Case{"Cpl", "cpl 1 90 167 /null\n\n\n\n\n\n\n\n", "  Enter lower left co-ord (large IJ) (dflt:   80   60): ",
             {" Contour levels: background=  10"}},
        Case{"Cplt", "cplt 1 /null\n\n\n\n\n\n\n\n\n", "  Enter center of plot in I,J [   40   30]: ",
             {"  Enter extend of plot in I and J direction [   80   60]: ", " Contour levels: background=  10"}},
        // Test pictures and simulations: a FWHM of 2, one object; the size of
        // the frame (80 x 60), 0.3"/pix, a seeing of 1", 300 s.
        Case{"Make", "make 1\n\n\n\n\n\n40 30 5000\nn\n", "   Enter FWHM in FRACTIONAL pixel (dflt:  2.000) ",
             {"   Enter number of objects desired (dflt:   1) ", "  ...File <makelis.dat> containing position and flux"}},
        Case{"Gend", "gend\n\n\n\n\n\n\nsim\n\n", "   Enter frame size (I,J) (<=2048X2048) (df:   80   60): ",
             {"   Enter pixel scale (\"/pix) [dflt:  0.300]: ", " [dflt:  1.00]: ", "   Enter integration time in sec (df:   300.)",
              "   .....making sky"}},
        // Row and column flattening: the whole extent, asked once in mfo
        // for all its pictures.
        Case{"Rfla", "rfla 1\n\n", "   Enter UPPER & LOWER bound (in I) to be used in each row[    1   80]: ", {}},
        Case{"Prfl", "prfl 1\n\n\n\n", "   Enter 1st & last reference rows [    1   60]: ", {}},
        Case{"MfoRfla", "mfo\nrfla 1\n\nq\n", "   Enter Upper and Lower I co-ord to be used (deflt:    1   80): ", {}},
        Case{"MfoCfla", "mfo\ncfla 1\n\nq\n", "   Enter Upper and Lower J co-ord to be used (deflt:    1   60): ", {}},
        Case{"MfoPrfl", "mfo\nprfl 1\n\n\n\nq\n", "   Enter 1st and last reference rows/cols (deflt:    1   60): ", {}},
        Case{"MfoPcfl", "mfo\npcfl 1\n\n\n\nq\n", "   Enter 1st and last row/col to be fixed (deflt:    1   80): ", {}},
        Case{"Smoo", "smoo 1\n\n", "   N X N Pixel smoothing, Enter N (default  3): ", {}},
        Case{"SkyRing", "sky 1 40 30\nr\n\n", "   Default inner and outer diameters:   10   30", {" N_pix"}},
        Case{"OnePho", "1pho 1 40 30\n\n", "   Default inner and outer diameter:   10   30", {"   centroid:"}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
