// World coordinates as other programs write them, through the real program:
// a small star field whose header gives its linear description as a CD
// matrix, as CDELT alone, as CDELT with CROTA2 or as CDELT with a PC
// matrix is read with "rdis", measured with "find" and "xovh", and every
// position of the astrometry file is compared with the TAN position that
// wcslib, reading the same file, gives at the object's centre.  A header
// with a reference value but no scale gives no astrometry file.
#include <fitsio.h>
#include <gtest/gtest.h>
#include <wcslib/wcshdr.h>
#include <wcslib/wcs.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "objects/phmhead.h"
#include "photometry/phmread.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

// The first output line that holds the text, or -1.
int line_with(const std::vector<std::string>& lines, const std::string& text) {
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k].find(text) != std::string::npos) return static_cast<int>(k);
    return -1;
}

constexpr int kNi = 200, kNj = 200;
constexpr double kPi = 3.14159265358979323846;

// Pixel-integrated Gaussian stars (sigma 1.5 px) on a grid of 40 px with
// sub-pixel jitter, sky 1000, Poisson and read noise from a fixed seed.
std::vector<double> star_field() {
    std::vector<double> im(static_cast<std::size_t>(kNi) * kNj, 1000.0);
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> jit(-0.5, 0.5);
    const double s = 1.5;
    const auto cdf = [&](double u) { return 0.5 * std::erfc(-u / (s * std::sqrt(2.0))); };
    for (int gy = 0; gy < 4; ++gy)
        for (int gx = 0; gx < 4; ++gx) {
            const double x = 40.0 + 40.0 * gx + jit(gen), y = 40.0 + 40.0 * gy + jit(gen);
            const double flux = 3.0e4 * (1 + (gx + gy) % 3);
            for (int j = static_cast<int>(y) - 12; j <= static_cast<int>(y) + 12; ++j)
                for (int i = static_cast<int>(x) - 12; i <= static_cast<int>(x) + 12; ++i) {
                    const double fx = cdf(i + 0.5 - x) - cdf(i - 0.5 - x), fy = cdf(j + 0.5 - y) - cdf(j - 0.5 - y);
                    im[static_cast<std::size_t>(j - 1) * kNi + static_cast<std::size_t>(i - 1)] += flux * fx * fy;
                }
        }
    std::normal_distribution<double> n(0.0, 1.0);
    for (double& v : im) v += n(gen) * std::sqrt(v + 25.0);
    return im;
}

// The whole header of the file's primary unit as wcslib takes it.
std::string header_text(const std::string& path) {
    fitsfile* f = nullptr;
    int st = 0;
    char* text = nullptr;
    int n = 0;
    fits_open_file(&f, path.c_str(), READONLY, &st);
    fits_hdr2str(f, 0, nullptr, 0, &text, &n, &st);
    std::string h = st == 0 && text != nullptr ? std::string(text) : std::string();
    if (text != nullptr) fits_free_memory(text, &st);
    fits_close_file(f, &st);
    return h;
}

// The standard reader: the world position (degrees) of pixel (x, y) by the
// file's own header, through wcslib.
class StandardWcs {
public:
    explicit StandardWcs(const std::string& path) : text_(header_text(path)) {
        int nreject = 0;
        ok_ = !text_.empty() &&
              wcspih(text_.data(), static_cast<int>(text_.size() / 80), WCSHDR_all, 0, &nreject, &nwcs_, &wcs_) == 0 &&
              nwcs_ >= 1 && wcsset(wcs_) == 0;
    }
    ~StandardWcs() {
        if (wcs_ != nullptr) wcsvfree(&nwcs_, &wcs_);
    }
    StandardWcs(const StandardWcs&) = delete;
    StandardWcs& operator=(const StandardWcs&) = delete;
    bool ok() const { return ok_; }
    void world(double x, double y, double& ra, double& dec) const {
        double pix[2] = {x, y}, img[2], phi, theta, w[2];
        int stat = 0;
        wcsp2s(wcs_, 1, 2, pix, img, &phi, &theta, w, &stat);
        // The axes in the order the header gives them.
        ra = w[wcs_->lng];
        dec = w[wcs_->lat];
    }

private:
    std::string text_;
    int nwcs_ = 0;
    wcsprm* wcs_ = nullptr;
    bool ok_ = false;
};

struct Centre {
    double x = 0, y = 0;
};

// The objects' centres as the photometry file writes them (its whole x
// and y fields).
std::vector<Centre> phm_centres(const TempDir& dir, const std::string& name) {
    std::vector<Centre> c;
    std::ifstream in(dir.file(name));
    xov::PhmHead h;
    if (!xov::read_phm_head(in, h, "", 0)) return c;  // the file gives its step
    xov::PhmLoaded o;
    xov::PhmReadRule whole;
    whole.xlast = 12;
    whole.ylast = 19;
    xov::read_phm_objects(in, h, o, 100000, false, whole);
    for (int n = 0; n < o.nob; ++n) c.push_back({o.ri[static_cast<std::size_t>(n)], o.rj[static_cast<std::size_t>(n)]});
    return c;
}

struct SkyPos {
    int n = 0;
    double ra = 0, dec = 0;  // degrees
};

// The entries of the astrometry file in its decimal layout: object
// number, right ascension in hours, declination in degrees.
std::vector<SkyPos> asm_entries(const std::string& text) {
    std::vector<SkyPos> v;
    for (const std::string& l : xovtest::split_lines(text)) {
        if (l.empty() || l[0] == '#') continue;
        std::istringstream in(l);
        SkyPos p;
        double hours = 0;
        if (in >> p.n >> hours >> p.dec) {
            p.ra = 15.0 * hours;
            v.push_back(p);
        }
    }
    return v;
}

// Separation in arcseconds of two nearby positions (degrees).
double arcsec_apart(double ra1, double dec1, double ra2, double dec2) {
    double dra = ra1 - ra2;
    dra -= 360.0 * std::round(dra / 360.0);
    const double c = std::cos(0.5 * (dec1 + dec2) * kPi / 180.0);
    return 3600.0 * std::hypot(dra * c, dec1 - dec2);
}

// The pointing of the field: a southern field, pixels of about 0.27"
// that are not square, rotated by 25 degrees.
constexpr double kCdelt1 = -7.5e-5, kCdelt2 = 8.0e-5, kRot = 25.0;

std::vector<std::string> pointing() {
    return {"CTYPE1 = 'RA---TAN'", "CTYPE2 = 'DEC--TAN'", "CRPIX1 = 95.5",     "CRPIX2 = 110.25",
            "CRVAL1 = 201.365063", "CRVAL2 = -43.019112", "RADESYS = 'ICRS'", "EQUINOX = 2000.0"};
}

std::string num(const std::string& key, double v) {
    std::ostringstream s;
    s.precision(15);
    s << key << " = " << v;
    return s.str();
}

struct WcsCase {
    const char* what;
    std::vector<std::string> scale;  // the cards that give the scale and rotation
};

std::vector<WcsCase> wcs_forms() {
    const double c = std::cos(kRot * kPi / 180.0), s = std::sin(kRot * kPi / 180.0);
    return {
        {"CD matrix", {num("CD1_1", kCdelt1 * c), num("CD1_2", -kCdelt2 * s), num("CD2_1", kCdelt1 * s), num("CD2_2", kCdelt2 * c)}},
        {"CDELT alone", {num("CDELT1", kCdelt1), num("CDELT2", kCdelt2)}},
        {"CDELT with CROTA2", {num("CDELT1", kCdelt1), num("CDELT2", kCdelt2), num("CROTA2", kRot)}},
        // A matrix with rotation and skew: each element its own.
        {"CDELT with a PC matrix",
         {num("CDELT1", kCdelt1), num("CDELT2", kCdelt2), num("PC1_1", 0.92), num("PC1_2", -0.35), num("PC2_1", 0.41),
          num("PC2_2", 0.88)}},
    };
}

// The image of the star field for write_fits.
int field_pixel(const std::vector<double>& im, int i, int j) {
    return static_cast<int>(std::lround(im[static_cast<std::size_t>(j - 1) * kNi + static_cast<std::size_t>(i - 1)]));
}

const std::string kMeasure = "set thresky 3\nrdis 1 field\nfind 1 fld c\n0\nxovh 1 fld c 21\nn\n\n\nn\nn\n\n\n";

TEST(WcsFormsE2E, AstrometryFileMatchesTheStandardTanPositions) {
    const std::vector<double> im = star_field();
    for (const WcsCase& wc : wcs_forms()) {
        SCOPED_TRACE(wc.what);
        TempDir dir;
        std::vector<std::string> cards = pointing();
        cards.insert(cards.end(), wc.scale.begin(), wc.scale.end());
        ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"),
                                      {{kNi, kNj, LONG_IMG, cards,
                                        [&im](int i, int j) {
                                            return static_cast<int>(std::lround(im[static_cast<std::size_t>(j - 1) * kNi + static_cast<std::size_t>(i - 1)]));
                                        }}}),
                  0);
        const StandardWcs truth(dir.file("field.fits"));
        ASSERT_TRUE(truth.ok());
        const XovRun r = run_xov(dir, kMeasure + "stop\n");
        const std::vector<Centre> centres = phm_centres(dir, "fld.phm");
        ASSERT_GE(centres.size(), 16u) << r.output;
        ASSERT_TRUE(dir.exists("fld.asm")) << r.output;
        const std::vector<SkyPos> sky = asm_entries(dir.read("fld.asm"));
        ASSERT_EQ(sky.size(), centres.size());
        int within = 0;
        double worst = 0;
        for (std::size_t k = 0; k < sky.size(); ++k) {
            ASSERT_EQ(sky[k].n, static_cast<int>(k + 1));
            double ra = 0, dec = 0;
            truth.world(centres[k].x, centres[k].y, ra, dec);
            const double d = arcsec_apart(sky[k].ra, sky[k].dec, ra, dec);
            worst = std::max(worst, d);
            if (d <= 0.1) ++within;
        }
        EXPECT_EQ(within, static_cast<int>(sky.size())) << "worst " << worst << " arcsec";
        // The corner pixel as the standard gives it.
        double ra11 = 0, dec11 = 0;
        truth.world(1.0, 1.0, ra11, dec11);
        const std::string radec = " RA Dec of (1,1) ";
        const int at = line_with(r.lines, radec);
        ASSERT_GE(at, 0) << r.output;
        const std::string& l = r.lines[static_cast<std::size_t>(at)];
        std::istringstream in(l.substr(l.find(radec) + radec.size()));
        double h = 0, d = 0;
        ASSERT_TRUE(static_cast<bool>(in >> h >> d)) << l;
        EXPECT_LT(arcsec_apart(15.0 * h, d, ra11, dec11), 0.5) << l;
    }
}

// A reference pixel and value without any scale (no CD matrix, no CDELT):
// no sky positions can be made.  The program says so, lists no WCS and
// writes no astrometry file.
TEST(WcsFormsE2E, AReferenceWithoutScaleGivesNoAstrometryFile) {
    const std::vector<double> im = star_field();
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"),
                                  {{kNi, kNj, LONG_IMG, pointing(),
                                    [&im](int i, int j) {
                                        return static_cast<int>(std::lround(im[static_cast<std::size_t>(j - 1) * kNi + static_cast<std::size_t>(i - 1)]));
                                    }}}),
              0);
    const XovRun r = run_xov(dir, kMeasure + "fkey 1\nstop\n");
    ASSERT_TRUE(dir.exists("fld.phm")) << r.output;
    EXPECT_FALSE(dir.exists("fld.asm")) << dir.read("fld.asm");
    EXPECT_GE(line_with(r.lines, " +++ wcs not usable: no CD matrix or CDELT scale +++"), 0) << r.output;
    EXPECT_LT(line_with(r.lines, " RA Dec of (1,1) "), 0) << r.output;
    const int g = line_with(r.lines, " gain ");
    ASSERT_GE(g, 0) << r.output;
    EXPECT_NE(r.lines[static_cast<std::size_t>(g)].find("wcs: 0"), std::string::npos) << r.lines[static_cast<std::size_t>(g)];
}

// Declination on the first axis and right ascension on the second, as
// some programs write them: the same sky, the CD matrix's rows and the
// reference values in that order.  The astrometry file gives the standard's
// positions, and the corner pixel its right ascension in hours.
TEST(WcsFormsE2E, DeclinationFirstGivesTheSameSky) {
    const std::vector<double> im = star_field();
    const double c = std::cos(kRot * kPi / 180.0), s = std::sin(kRot * kPi / 180.0);
    TempDir dir;
    const std::vector<std::string> cards = {"CTYPE1 = 'DEC--TAN'", "CTYPE2 = 'RA---TAN'", "CRPIX1 = 95.5", "CRPIX2 = 110.25",
                                            "CRVAL1 = -43.019112", "CRVAL2 = 201.365063", num("CD1_1", kCdelt1 * s),
                                            num("CD1_2", kCdelt2 * c), num("CD2_1", kCdelt1 * c), num("CD2_2", -kCdelt2 * s)};
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{kNi, kNj, LONG_IMG, cards, [&im](int i, int j) { return field_pixel(im, i, j); }}}),
              0);
    const StandardWcs truth(dir.file("field.fits"));
    ASSERT_TRUE(truth.ok());
    const XovRun r = run_xov(dir, kMeasure + "stop\n");
    const std::vector<Centre> centres = phm_centres(dir, "fld.phm");
    ASSERT_GE(centres.size(), 16u) << r.output;
    ASSERT_TRUE(dir.exists("fld.asm")) << r.output;
    const std::vector<SkyPos> sky = asm_entries(dir.read("fld.asm"));
    ASSERT_EQ(sky.size(), centres.size());
    for (std::size_t k = 0; k < sky.size(); ++k) {
        double ra = 0, dec = 0;
        truth.world(centres[k].x, centres[k].y, ra, dec);
        EXPECT_LE(arcsec_apart(sky[k].ra, sky[k].dec, ra, dec), 0.1) << k + 1;
    }
    double ra11 = 0, dec11 = 0;
    truth.world(1.0, 1.0, ra11, dec11);
    const int at = line_with(r.lines, " RA Dec of (1,1) ");
    ASSERT_GE(at, 0) << r.output;
    const std::string& l = r.lines[static_cast<std::size_t>(at)];
    std::istringstream in(l.substr(l.find("(1,1)") + 5));
    double h = 0, d = 0;
    ASSERT_TRUE(static_cast<bool>(in >> h >> d)) << l;
    EXPECT_LT(arcsec_apart(15.0 * h, d, ra11, dec11), 0.5) << l;
}

// A spectrum whose axes are a wavelength and a slit angle (an HST STIS raw
// frame: CTYPE1 LAMBDA, CTYPE2 ANGLE, the reference value 8265 Angstrom)
// has no place on the sky: no "wcs found", no RA and Dec of the corner,
// "fkey" lists no WCS, no astrometry file is written.  That holds for the
// spectrum measured after a field with sky coordinates was read into
// another frame, too; a field measured after a spectrum keeps its sky
// positions.
TEST(WcsFormsE2E, SpectralAxesAreNoSkyCoordinates) {
    const std::vector<double> im = star_field();
    TempDir dir;
    const std::vector<std::string> spectral = {"CTYPE1 = 'LAMBDA'", "CTYPE2 = 'ANGLE'", "CRPIX1 = 512.0", "CRPIX2 = 512.0",
                                               "CRVAL1 = 8265.0",   "CRVAL2 = 0.0",     "CD1_1 = 0.55",    "CD1_2 = 0.0",
                                               "CD2_1 = 0.0",       "CD2_2 = 1.4E-05",  "RA_TARG = 201.365063", "DEC_TARG = -43.019112"};
    ASSERT_EQ(xovtest::write_fits(dir.file("field.fits"), {{kNi, kNj, LONG_IMG, spectral, [&im](int i, int j) { return field_pixel(im, i, j); }}}),
              0);
    std::vector<std::string> sky = pointing();
    sky.push_back(num("CD1_1", kCdelt1));
    sky.push_back(num("CD2_2", kCdelt2));
    ASSERT_EQ(xovtest::write_fits(dir.file("sky.fits"), {{kNi, kNj, LONG_IMG, sky, [&im](int i, int j) { return field_pixel(im, i, j); }}}),
              0);
    struct Case {
        const char* what;
        std::string script;
        bool field;  // the field read too
    };
    std::string after = kMeasure;
    after.replace(after.find("rdis 1 field\n"), 13, "rdis 1 field\nrdis 2 sky\n");
    const Case cases[] = {{"the spectrum alone", kMeasure + "fkey 1\nstop\n", false},
                          {"a field with sky coordinates read after it", after + "fkey 1\nstop\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const XovRun r = run_xov(dir, c.script);
        ASSERT_TRUE(dir.exists("fld.phm")) << r.output;
        EXPECT_FALSE(dir.exists("fld.asm")) << dir.read("fld.asm");
        EXPECT_GE(line_with(r.lines, "  +++ wcs axes LAMBDA and ANGLE are not RA and Dec: no sky coordinates +++"), 0) << r.output;
        // The field, where it is read, says its own lines.
        EXPECT_EQ(xovtest::occurrences(r.lines, "wcs found"), c.field ? 1 : 0) << r.output;
        EXPECT_EQ(xovtest::occurrences(r.lines, " RA Dec of (1,1) "), c.field ? 1 : 0) << r.output;
        EXPECT_LT(line_with(r.lines, "WCS parameters"), 0) << r.output;
        const int g = line_with(r.lines, " gain ");
        ASSERT_GE(g, 0) << r.output;
        EXPECT_NE(r.lines[static_cast<std::size_t>(g)].find("wcs: 0"), std::string::npos) << r.lines[static_cast<std::size_t>(g)];
        std::filesystem::remove(dir.file("fld.phm"));
    }
    // The field, measured after the spectrum was read, writes its sky
    // positions.
    const XovRun r = run_xov(dir, "rdis 2 field\nset thresky 3\nrdis 1 sky\nfind 1 sky c\n0\nxovh 1 sky c 21\nn\n\n\nn\nn\n\n\nstop\n");
    EXPECT_TRUE(dir.exists("sky.asm")) << r.output;
}

}  // namespace
