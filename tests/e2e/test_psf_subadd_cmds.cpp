// "psfa", "psfs" and "mpsf" through the real program: a star centred with
// "cpsf" planted with "psfa" at a fractional position and removed again
// with "psfs" and its search, the frames written with "wdis" and read back
// with CFITSIO; the refusal on the last user frame; "mpsf" with more
// objects asked than it treats.  Answered with what they offer, as a new
// user does: "psfs F *" with nothing to repeat touches no frame; the
// offered subtraction diameter of "psfs" and "mpsf" removes the star; the
// offered PSF ring of "psfa" measures the PSF's sky, so only the star is
// added; "mpsf" takes each value it offers or offers none.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "common/console.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::TempDir;

constexpr int kN = 128;
constexpr double kPeak = 15000.0;

int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

int star(int i, int j) {
    const double r2 = (i - 60.3) * (i - 60.3) + (j - 64.6) * (j - 64.6);
    return 200 + static_cast<int>(std::lround(kPeak * std::exp(-r2 / 8.0)));
}

TEST(PsfSubAddE2E, PlantedStarRemovedAgain) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("s.fits"), {{kN, kN, LONG_IMG, {}, star}}), 0);
    const auto r = run_xov(dir,
                           "rdis 1 s\n"
                           "cpsf 1 2\n60 65\n5 21\ns\n"
                           "rdis 3 s\n"
                           "psfa 3 2\n100.3 30.8\n46 46\n21\n41\n1\n"
                           "wdis 3 planted\nplanted\n"
                           "psfs 3\n\n100 31\n5 21\n60 65\n21\n41\nd\n0\na1\n"
                           "wdis 3 removed\nremoved\n"
                           "psfs 4\n\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count(r.output, " Shifting the whole frame....\n"), 1) << r.output;
    EXPECT_EQ(count(r.output, "   ++++ Warning: frame  4  to be used for PSF\n"), 2) << r.output;
    EXPECT_EQ(count(r.output, " -- Best solution: SC (fraction of object subtracted)="), 1) << r.output;
    EXPECT_EQ(count(r.output, "   **** ERROR: Cannot do PSFS for frame  4\n"), 1) << r.output;
    const auto planted = read_fits(dir.file("planted.fits"));
    const auto removed = read_fits(dir.file("removed.fits"));
    ASSERT_EQ(planted.status, 0);
    ASSERT_EQ(removed.status, 0);
    ASSERT_EQ(planted.n1, kN);
    ASSERT_EQ(removed.n1, kN);
    const auto at = [](const xovtest::FitsRead& f, int i, int j) {
        return f.pix[static_cast<std::size_t>((j - 1) * kN + i - 1)];
    };
    // The planted star: its peak near (100, 31), the original untouched.
    EXPECT_GT(at(planted, 100, 31) - 200, 0.8 * kPeak);
    EXPECT_EQ(at(planted, 60, 65), star(60, 65));
    // Removed to within a few per cent of its peak; the PSF star and
    // everything beyond the circle as read.
    int worst = 0;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            const double d2 = (i - 100.3) * (i - 100.3) + (j - 30.8) * (j - 30.8);
            if (d2 <= 36.0) worst = std::max(worst, std::abs(at(removed, i, j) - 200));
            if (d2 > 21.0 * 21.0) {
                ASSERT_EQ(at(removed, i, j), at(planted, i, j)) << i << "," << j;
            }
        }
    EXPECT_LT(worst, 0.05 * kPeak) << r.output;
}

TEST(PsfSubAddE2E, MpsfTreatsAtMostTenObjects) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("s.fits"), {{kN, kN, LONG_IMG, {}, star}}), 0);
    std::string script = "rdis 1 s\nrdis 2 s\nmpsf 1\n2 3\n5 21\n60 65\n21\n15\n";
    for (int k = 1; k <= 10; ++k) script += std::to_string(10 * k) + " 100\n0.25 0.5 0.001\n";
    script += "9\nstop\n";
    const auto r = run_xov(dir, script);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(count(r.output, "  ...Object"), 10) << r.output;
    EXPECT_EQ(count(r.output, "   ..... subtracting object"), 10) << r.output;
    EXPECT_EQ(count(r.output, "   ..... subtracting object 10\n"), 1) << r.output;
    EXPECT_EQ(count(r.output, " **** Invalid command ****"), 0) << r.output;
}

// Frame of known stars for the offered answers: a sky of 1000, the target
// star at the picture's centre (64.3, 64.6) with a flux of 250,000 and the
// PSF star at (30.2, 100.7) with a flux of 500,000, both Gaussians of
// sigma 2.
constexpr double kSky = 1000.0, kSigma = 2.0;
constexpr double kObjI = 64.3, kObjJ = 64.6, kObjFlux = 250000.0;
constexpr double kPsfI = 30.2, kPsfJ = 100.7, kPsfFlux = 500000.0;

double gauss(double i, double j, double ci, double cj, double flux) {
    const double r2 = (i - ci) * (i - ci) + (j - cj) * (j - cj);
    return flux / (2.0 * std::numbers::pi * kSigma * kSigma) * std::exp(-r2 / (2.0 * kSigma * kSigma));
}

int two_stars(int i, int j) {
    return static_cast<int>(std::lround(kSky + gauss(i, j, kObjI, kObjJ, kObjFlux) + gauss(i, j, kPsfI, kPsfJ, kPsfFlux)));
}

// Another picture, for the frame the PSF cut-out would overwrite.
int other_picture(int i, int j) { return 300 + (i * 7 + j * 3) % 50; }

std::vector<int> pixels_of(const TempDir& dir, const std::string& name) {
    const auto f = read_fits(dir.file(name + ".fits"));
    EXPECT_EQ(f.status, 0) << name;
    return f.pix;
}

// The flux above the sky within radius 12 of the target star.
double target_flux(const std::vector<int>& pix) {
    if (pix.size() != static_cast<std::size_t>(kN * kN)) return 1e30;
    double s = 0.0;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i)
            if ((i - kObjI) * (i - kObjI) + (j - kObjJ) * (j - kObjJ) <= 144.0)
                s += pix[static_cast<std::size_t>((j - 1) * kN + i - 1)] - kSky;
    return s;
}

TEST(PsfSubAddE2E, PsfsStarWithNothingToRepeatTouchesNoFrame) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("s.fits"), {{kN, kN, LONG_IMG, {}, two_stars}}), 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("o.fits"), {{kN, kN, LONG_IMG, {}, other_picture}}), 0);
    const auto r = run_xov(dir,
                           "rdis 1 s\nrdis 4 o\n"
                           "psfs 1 *\n"
                           "wdis 1 first1\nfirst1\nwdis 4 first4\nfirst4\n"
                           "psfs 1\n\n\n\n30 101\n\n\nd\n0.5\n"
                           "rdis 1 s\n"
                           "psfs 1 *\nd\n0.5\n"
                           "wdis 1 again1\nagain1\n"
                           "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // Refused with one line: no work at (0, 0), no result, frame 4 whole.
    EXPECT_EQ(count(r.output, "  *** no earlier psfs answers to reuse: type psfs without * ***\n"), 1) << r.output;
    EXPECT_EQ(count(r.output, "Default object position:"), 1) << r.output;
    EXPECT_EQ(count(r.output, "Default object position:  0 0"), 0) << r.output;
    EXPECT_EQ(count(r.output, " -- Best solution"), 0) << r.output;
    std::vector<int> s0, o0;
    for (int j = 1; j <= kN; ++j)
        for (int i = 1; i <= kN; ++i) {
            s0.push_back(two_stars(i, j));
            o0.push_back(other_picture(i, j));
        }
    EXPECT_EQ(pixels_of(dir, "first1"), s0);
    EXPECT_EQ(pixels_of(dir, "first4"), o0);
    // Once answered, "*" repeats the subtraction and names the frame that
    // takes the PSF, as the full form does.
    EXPECT_EQ(count(r.output, "   ++++ Warning: frame  4  to be used for PSF\n"), 2) << r.output;
    EXPECT_LT(std::fabs(target_flux(pixels_of(dir, "again1"))), 0.05 * kObjFlux) << r.output;
}

// The target's flux after a subtraction answered with the offered
// diameter, for "psfs" and "mpsf".
TEST(PsfSubAddE2E, OfferedDiameterRemovesTheStar) {
    struct Case {
        const char* what;
        std::string script;
    };
    const Case cases[] = {
        // Object and its ring, the PSF's ring and the diameter as offered;
        // the shift by the centroids and half the PSF.
        {"psfs", "psfs 1\n\n\n\n30 101\n\n\nd\n0.5\n"},
        // The frames, the ring, the count and the object's position as
        // offered; the shift that puts the PSF on the target and half of it.
        {"mpsf", "mpsf 1\n1 3\n\n30 101\n\n\n\n0.1 0.9 0.5\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(xovtest::write_fits(dir.file("s.fits"), {{kN, kN, LONG_IMG, {}, two_stars}}), 0);
        const auto r = run_xov(dir, "rdis 1 s\n" + c.script + "wdis 1 out\nout\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(count(r.output, "wanted"), 0) << r.output;
        EXPECT_EQ(count(r.output, "CO-ORDINATES TOO LARGE"), 0) << r.output;
        EXPECT_LT(std::fabs(target_flux(pixels_of(dir, "out"))), 0.05 * kObjFlux) << r.output;
    }
}

// "psfa" answered with the offered PSF ring (and, in the second case,
// every offered value but the target position): the PSF's star added,
// not its sky.
TEST(PsfSubAddE2E, OfferedPsfRingAddsOnlyTheStar) {
    constexpr int kP = 41;
    const auto psf = [](int i, int j) { return static_cast<int>(std::lround(470.0 + gauss(i, j, 21.0, 21.0, 500000.0))); };
    const std::string cases[] = {"psfa 1 2\n50.3 60.7\n21 21\n\n21\n1\n", "psfa 1 2\n50.3 60.7\n\n\n\n\n"};
    for (const std::string& script : cases) {
        SCOPED_TRACE(script);
        TempDir dir;
        ASSERT_EQ(xovtest::write_fits(dir.file("t.fits"), {{kN, kN, LONG_IMG, {}, [](int, int) { return 1000; }}}), 0);
        ASSERT_EQ(xovtest::write_fits(dir.file("p.fits"), {{kP, kP, LONG_IMG, {}, psf}}), 0);
        const auto r = run_xov(dir, "rdis 1 t\nrdis 2 p\n" + script + "wdis 1 out\nout\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(count(r.output, "wanted"), 0) << r.output;
        const auto out = pixels_of(dir, "out");
        ASSERT_EQ(out.size(), static_cast<std::size_t>(kN * kN));
        double added = 0.0, rim = 0.0;
        int nrim = 0;
        for (int j = 1; j <= kN; ++j)
            for (int i = 1; i <= kN; ++i) {
                const int a = out[static_cast<std::size_t>((j - 1) * kN + i - 1)] - 1000;
                added += a;
                const double r2 = (i - 50.3) * (i - 50.3) + (j - 60.7) * (j - 60.7);
                if (r2 >= 64.0 && r2 <= 100.0) {
                    rim += a;
                    ++nrim;
                }
            }
        EXPECT_NEAR(added, 500000.0, 0.05 * 500000.0) << r.output;
        ASSERT_GT(nrim, 0);
        EXPECT_LT(std::fabs(rim / nrim), 20.0) << r.output;
    }
}

// "mpsf" in a fresh run: "*" refused, then blank answers: the frames are asked for
// without an offer, and a blank answer says what is wanted and ends the
// command; the object count, the position (the picture's centre) and the
// diameter offered are taken; the shift and scale, with none answered,
// offer nothing, and a blank answer there ends the command too.
TEST(PsfSubAddE2E, MpsfTakesWhatItOffersOrOffersNothing) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("s.fits"), {{kN, kN, LONG_IMG, {}, two_stars}}), 0);
    const auto r = run_xov(dir,
                           "rdis 1 s\n"
                           "mpsf 1 *\n"
                           "mpsf 1\n\n"
                           "mpsf 1\n1 3\n\n30 101\n\n\n\n\n"
                           "mpsf 1\n\n\n\n\n\n\n0.1 0.9 0.5\n\n"
                           "wdis 1 out\nout\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // "*" with nothing to repeat: one line, no question.
    EXPECT_EQ(count(r.output, "  *** no earlier mpsf answers to reuse: type mpsf without * ***\n"), 1) << r.output;
    EXPECT_EQ(count(r.output, "  Enter frame number of PSF and scratch frame: "), 2) << r.output;
    EXPECT_EQ(count(r.output, "   +++ two frame numbers wanted: the PSF's frame and a scratch frame +++\n"), 1)
        << r.output;
    EXPECT_EQ(count(r.output, "  Enter number (<=10) of objects to be subtracted [  1]: "), 2) << r.output;
    EXPECT_EQ(count(r.output, "   Enter integer position [   64   64]: "), 2) << r.output;
    EXPECT_EQ(count(r.output, "   Enter x and y shift and scale: "), 2) << r.output;
    EXPECT_EQ(count(r.output, "   +++ three values wanted: the x and y shift and the scale +++\n"), 1) << r.output;
    EXPECT_EQ(count(r.output, std::string(xov::kNoUsableAnswer) + "\n"), 2) << r.output;
    EXPECT_EQ(count(r.output, "CO-ORDINATES TOO LARGE"), 0) << r.output;
    EXPECT_EQ(count(r.output, "   ..... subtracting object 1\n"), 1) << r.output;
    EXPECT_LT(std::fabs(target_flux(pixels_of(dir, "out"))), 0.05 * kObjFlux) << r.output;
}

}  // namespace
