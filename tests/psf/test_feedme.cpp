// mkfeedme: the fitter's control file of one object - the defaults as a
// whole file, then the rows that change with the components, the
// convolution area, the names, the neighbours and fields too narrow for
// their values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/galfitparm.h"
#include "common/header.h"
#include "photometry/phmread.h"
#include "psf/feedme.h"
#include "psf/setgalfit.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::InTempDir;
using xovtest::split_lines;

// Gives n spaces, used to pad entries to the file's fixed columns, such as the 20-column type
// names.
std::string sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Seventeen objects: object n at (100 + 2 n, 200 + n), magnitude 18.5 for
// object 17 and 20 + n / 10 for the others, radius 10, sky 123.45; object
// 3 a galaxy (class 1), object 5 a star (class 3) with radius 0.
PhmLoaded objects() {
    // The vectors are indexed from 0, so object n sits at index n - 1. The tests below reach
    // object 17 as index 16 and object 5 as index 4.
    PhmLoaded o;
    // nob must match the length of every vector filled below, since objects 1 to 17 are looked up
    // in them.
    o.nob = 17;
    for (int n = 1; n <= 17; ++n) {
        o.ri.push_back(100.0f + 2.0f * static_cast<float>(n));
        o.rj.push_back(200.0f + static_cast<float>(n));
        o.ii.push_back(100 + 2 * n);
        o.jj.push_back(200 + n);
        // Object 17's magnitude of 18.5 plus the zeropoint of 30 gives the "48.500" magnitude row
        // of the golden file.
        o.rmag.push_back(n == 17 ? 18.5f : 20.0f + static_cast<float>(n) / 10.0f);
        // Radius 0 for object 5 lets the neighbour radius test see the rule used when an object
        // has no radius.
        o.rad.push_back(n == 5 ? 0.0f : 10.0f);
        o.icl.push_back(n == 3 ? 1 : n == 5 ? 3 : 2);
        o.sky.push_back(123.45f);
        o.err.push_back(50.0f);
        o.zsig.push_back(3.0f);
        o.ids.push_back(4);
    }
    return o;
}

// Each test gets fresh objects and its own temporary directory, and SetUp fills the settings.
// Globals a test changes are put back in TearDown from copies taken when the fixture is built.
class Feedme : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings are loaded from empty arguments. Then every type entry is blanked to 20 spaces
        // and only the first is set to sersic, so a default file holds one sersic component plus
        // the sky.
        setgalfit("", "", 0, 0.0f, 0);
        galfitsetparm.gftype.fill(sp(20));
        galfitsetparm.gftype(1) = "sersic" + sp(14);
        // A plate scale of 0.2 gives the "K)  0.20000 0.20000" row. It also enters the expdisk
        // size: 1.5 x 0.2 x 10 = 3.000.
        fitspar.pixscale(1) = 0.2f;
    }
    void TearDown() override {
        // Without these restores, a test's changes to the global tables would reach the tests run
        // after it.
        galfitsetparm = saved_parm_;
        galfitinit = saved_init_;
        fitspar.pixscale(1) = saved_scale_;
    }
    // Writes the control file of object n with a nx x ny stamp centred on
    // its middle pixel; returns the file's lines and keeps the terminal's.
    // The stamps are named from `root`, "_" and n.
    std::vector<std::string> make(int n, int nx, int ny, const std::vector<int>& nng = {}, const std::string& root = "field") {
        // Captures what mkfeedme prints, so the tests can compare the terminal lines kept in
        // terminal_.
        ConsoleCapture cap("");
        const std::string stamp = root + "_" + std::to_string(n);
        // mkfeedme writes the control file's name into name_, and that name is then used to read
        // the file back.
        name_.clear();
        mkfeedme(n, name_, stamp + ".fits", stamp + "pf.fits", stamp + "mk.fits", nx, ny,
                 static_cast<float>(nx / 2 + 1), static_cast<float>(ny / 2 + 1), objs_, nng);
        terminal_ = cap.lines();
        return split_lines(dir_.dir().read(name_));
    }
    // Sets how many component types are used and pads each name to the table's 20 columns,
    // matching the blank entries made in SetUp.
    void set_types(const std::vector<std::string>& types) {
        galfitsetparm.ngftype = static_cast<int>(types.size());
        for (std::size_t k = 0; k < types.size(); ++k)
            galfitsetparm.gftype(static_cast<int>(k) + 1) = types[k] + sp(20 - static_cast<int>(types[k].size()));
    }

    InTempDir dir_;
    // A fresh copy per test, so edits such as objs_.rmag[16] or objs_.icl[4] stay within the test
    // that makes them.
    PhmLoaded objs_ = objects();
    std::string name_;
    std::vector<std::string> terminal_;

private:
    // Member initialisers run when the fixture is constructed, before SetUp changes the globals.
    // These copies therefore hold the state that TearDown puts back.
    galfitsetparm_t saved_parm_ = galfitsetparm;
    galfitinit_t saved_init_ = galfitinit;
    float saved_scale_ = fitspar.pixscale(1);
};

// The defaults for object 17, a 51 x 51 stamp and radius 10, checked by
// hand against the rows of the layout.
const std::vector<std::string> kGolden = {
    "# IMAGE PARMATERS",
    "A) field_17.fits        # Input Data Image (FITS file)",
    "B) gal_out17.fits       # Output Data Image (FITS file)",
    "C) none                 # Noise image name (made from data if blank or \"none\")",
    "D) field_17pf.fits      # Input PSF image for convolution (FITS file)",
    "E) 1                   # PSF oversampling factor relative to data",
    "F) none                 # Bad pixel mask (FITS image or ASCII coord list)",
    "G) none                 # File with parameter constraints (ASCII file)",
    "H)     1   51    1   51 # Image region to fit (xmin xmax ymin ymax)",
    "I)    41   41           # Size of the convolution area (x y)",
    "J)  30.000              # Magnitude photometric zeropoint",
    "K)  0.20000 0.20000     # Plate scale (dx dy)",
    "O)   regular            # Display type (regular, curses, both)",
    "P) 0                    # Create output only?(1=yes;0=optimize)",
    "S) 0                    # Modify/create objects interactively?",
    "# INITIAL FITTING PARAMETERS",
    "#",
    "#  object type allowed functions: psf, sersic, nuker,",
    "#                       expdisk, devauc, moffat, gaussian.",
    "# Objtype:      Fit?         Parameters ",
    "# Object number:  1",
    " 0) sersic             #    Object type",
    " 1)   26.00   26.00 1 1 #   position x, y",
    " 3)  48.500      1     #  total magnitude",
    " 4)   2.000      1     #      R_e",
    " 5)   2.000      1     #  exponent (de Vaucouleurs = 4)",
    " 6) 0.000        0     #     ----- ",
    " 7) 0.000        0     #     ----- ",
    " 8)   0.900      1     #  axis ratio (b/a)",
    " 9)   70.00      1     #  position angle (PA) ",
    "10) 0.000        0     #  diskiness(-)/boxiness(+)",
    " Z)  0                 #  Output option (0 = residual, 1 = Don't subtract",
    "",
    "# Object number:  2",
    " 0)    sky          #    Object type",
    " 1)   123.45            # sky background",
    " Z) 0                  #  Output option (0 = residual, 1 = Don't subtract)",
};

// Line indexes used by later tests follow this layout: 9 for row I, 10 for J and 23 for the
// magnitude row.
TEST_F(Feedme, DefaultsGiveTheWholeFile) {
    EXPECT_EQ(make(17, 51, 51), kGolden);
    // The control file's name is the stamp's root plus ".gfitin".
    EXPECT_EQ(name_, "field_17.gfitin");
    EXPECT_EQ(terminal_, (std::vector<std::string>{" making galfit feedme file for xov# 17",
                                                   "  conv xyi area size, psf kernel  41 41 41"}));
}

// The rows between "# Object number:  1" and the sky's number line.
std::vector<std::string> components(const std::vector<std::string>& file) {
    // a stops at the first component's number line.
    std::size_t a = 0;
    while (a < file.size() && file[a] != "# Object number:  1") ++a;
    // b walks back from the end until file[b - 1] starts with "# Object number:", which is the
    // sky's number line. rfind at position 0 acts as a prefix test.
    std::size_t b = file.size();
    while (b > a && file[b - 1].rfind("# Object number:", 0) != 0) --b;
    // The slice ends just before the sky's number line, so it keeps the blank line after the Z
    // row; that is why each expected list below ends in "". In the golden file it covers indexes
    // 20 to 32.
    return {file.begin() + static_cast<std::ptrdiff_t>(a), file.begin() + static_cast<std::ptrdiff_t>(b ? b - 1 : 0)};
}

TEST_F(Feedme, ComponentRowsByType) {
    const std::string z = " Z)  0                 #  Output option (0 = residual, 1 = Don't subtract";
    const std::string pos = " 1)   26.00   26.00 1 1 #   position x, y";
    const std::string ab = " 8)   0.900      1     #  axis ratio (b/a)";
    const std::string pa = " 9)   70.00      1     #  position angle (PA) ";
    const std::string disk = "10) 0.000        0     #  diskiness(-)/boxiness(+)";
    const std::string f5 = " 5) 0.000        0     #     ----- ", f6 = " 6) 0.000        0     #     ----- ",
                      f7 = " 7) 0.000        0     #     ----- ";
    struct Case {
        std::string type;
        std::vector<std::string> rows;  // after the number and type rows
    };
    // Row sets differ by type. psf has only position and magnitude, while moffat and gaussian add
    // shape rows without a size. devauc keeps R_e 2.000 but writes rows 5 to 7 as fixed zeros,
    // expdisk's size is Rs 3.000, and nuker writes four bare rows of 1.
    const std::vector<Case> cases = {
        {"psf", {pos, " 3)  48.500      1     #  total magnitude", z, ""}},
        {"moffat", {pos, " 3)  48.500      1     #  total magnitude", ab, pa, disk, z, ""}},
        {"gaussian", {pos, " 3)  48.500      1     #  total magnitude", ab, pa, disk, z, ""}},
        {"devauc", {pos, " 3)  48.500      1     #  total magnitude", " 4)   2.000      1     #      R_e", f5, f6, f7, ab,
                    pa, disk, z, ""}},
        {"expdisk", {pos, " 3)  48.500      1     #  total magnitude", " 4)   3.000      1     #      Rs ", f5, f6, f7,
                     ab, pa, disk, z, ""}},
        {"nuker", {pos, " 3)  48.500      1     #  total magnitude", " 4)     1     # Rb ", " 5)     1     # alpha ",
                   " 6)     1     # beta ", " 7)     1     # gamma ", ab, pa, disk, z, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        set_types({c.type});
        // The type row pads the name to 19 columns after " 0) ", so the "#" falls in the same
        // column for every type.
        std::vector<std::string> want = {"# Object number:  1", " 0) " + c.type + sp(19 - static_cast<int>(c.type.size())) +
                                                                    "#    Object type"};
        want.insert(want.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(components(make(17, 51, 51)), want);
    }
}

TEST_F(Feedme, TwoComponentsShareTheLight) {
    set_types({"sersic", "expdisk"});
    const std::vector<std::string> f = make(17, 51, 51);
    const std::string mag = " 3)  49.253      1     #  total magnitude";  // 18.5 + 2.5 log10 2 + 30
    // The same magnitude row must appear twice, once for each component, since the light is shared
    // evenly between them.
    int nmag = 0;
    for (const std::string& l : f) nmag += l == mag;
    EXPECT_EQ(nmag, 2);
    EXPECT_NE(std::find(f.begin(), f.end(), "# Object number:  2"), f.end());
    EXPECT_NE(std::find(f.begin(), f.end(), " 4)   3.000      1     #      Rs "), f.end());  // 1.5 x 0.2 x 10
    EXPECT_EQ(f[f.size() - 4], "# Object number:  3");  // the sky after both
}

TEST_F(Feedme, ConvolutionArea) {
    struct Case {
        int igsi, jgsj, nx, ny;
        std::string row;
    };
    // With igsi and jgsj both zero the area follows the stamp: 51 gives 41, 201 gives 161, and 31
    // x 45 gives 31 and 41. With both positive they are used, capped by the stamp: 300 in a 101
    // stamp gives 101, and 64 on a 51 side gives 51.
    const std::vector<Case> cases = {
        {0, 0, 51, 51, "I)    41   41           # Size of the convolution area (x y)"},      // 40.8 -> 41
        {0, 0, 201, 101, "I)   161   81           # Size of the convolution area (x y)"},    // 160.8, 80.8
        {0, 0, 31, 45, "I)    31   41           # Size of the convolution area (x y)"},      // never beyond the stamp
        {300, 300, 101, 101, "I)   101  101           # Size of the convolution area (x y)"},
        {64, 64, 101, 51, "I)    64   51           # Size of the convolution area (x y)"},
        {64, 0, 101, 101, "I)    81   81           # Size of the convolution area (x y)"},  // one not positive: the fraction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        galfitsetparm.igsi = c.igsi;
        galfitsetparm.jgsj = c.jgsj;
        const std::vector<std::string> f = make(17, c.nx, c.ny);
        ASSERT_GT(f.size(), 9u);
        EXPECT_EQ(f[9], c.row);
    }
}

TEST_F(Feedme, NamesRadiusAndMask) {
    // With igfitsave 0, row B drops the object number. nmaskfr 4 makes row F name the mask stamp,
    // and gfrad0 and gzpt set R_e and the zeropoint.
    galfitsetparm.igfitsave = 0;
    galfitsetparm.nmaskfr = 4;
    galfitinit.gfrad0 = 1.5f;
    galfitinit.gzpt = 25.0f;
    // A stale control file of the same name is replaced, and no ".B" copy of it is kept.
    dir_.dir().write("field_17.gfitin", "old\n");
    const std::vector<std::string> f = make(17, 51, 51);
    EXPECT_FALSE(dir_.dir().exists("field_17.gfitin.B"));  // the old file is deleted, not kept
    EXPECT_EQ(f[2], "B) gal_out.fits         # Output Data Image (FITS file)");
    EXPECT_EQ(f[6], "F) field_17mk.fits      # Bad pixel mask (FITS image or ASCII coord list)");
    EXPECT_EQ(f[10], "J)  25.000              # Magnitude photometric zeropoint");
    // With zeropoint 25 the magnitude row reads 18.5 + 25 = 43.500.
    EXPECT_EQ(f[23], " 3)  43.500      1     #  total magnitude");
    EXPECT_EQ(f[24], " 4)   1.500      1     #      R_e");
    // Only the convolution line is printed here, against two lines in the default test.
    EXPECT_EQ(terminal_, (std::vector<std::string>{"  conv xyi area size, psf kernel  41 41 41"}));
}

// Names longer than their 20 columns are written whole, the field widened
// to the name; shorter ones fill the 20 columns as before.
TEST_F(Feedme, LongNamesWrittenWhole) {
    galfitsetparm.nmaskfr = 4;
    // A name of up to 20 columns is padded to 20, and a longer one is written whole with no
    // padding; " # " follows either way. "abcdefghijkl_17.fits" fills exactly 20 columns, while
    // "abcdefghijklm_17.fits" takes 21.
    const auto row = [](const std::string& key, const std::string& name, const char* tail) {
        return key + ") " + name + sp(std::max(0, 20 - static_cast<int>(name.size()))) + " # " + tail;
    };
    for (const std::string root : {"abcdefghijkl", "abcdefghijklm", "longpointing145", "averylongpointing12"}) {
        SCOPED_TRACE(root);
        const std::string base = root + "_17";
        const std::vector<std::string> f = make(17, 51, 51, {}, root);
        EXPECT_EQ(name_, base + ".gfitin");
        ASSERT_GT(f.size(), 6u);
        EXPECT_EQ(f[1], row("A", base + ".fits", "Input Data Image (FITS file)"));
        // The output name does not depend on the stamp root, so row B is the same for every root.
        EXPECT_EQ(f[2], "B) gal_out17.fits       # Output Data Image (FITS file)");
        EXPECT_EQ(f[4], row("D", base + "pf.fits", "Input PSF image for convolution (FITS file)"));
        EXPECT_EQ(f[6], row("F", base + "mk.fits", "Bad pixel mask (FITS image or ASCII coord list)"));
    }
}

TEST_F(Feedme, NeighboursAsComponents) {
    // maskopt 2 turns the neighbours passed to mkfeedme into extra components between the object
    // and the sky.
    galfitsetparm.maskopt = 2;
    // Neighbour positions are taken relative to the stamp, with object 17 at (134, 217) on the
    // centre 26. Neighbour 3 at (106, 203) thus lands at 106 - 134 + 26 = -2 and 203 - 217 + 26 =
    // 12. Class 1 gives a sersic and class 3 a psf, and each magnitude is the object's own plus
    // 30.
    const std::vector<std::string> f = make(17, 51, 51, {3, 5});
    // Object 17 at (134, 217); neighbour 3 at (106, 203), 5 at (110, 205).
    const std::vector<std::string> want = {
        "# Object number:  2",
        " 0)  sersic            # Object type, neighbor",
        " 1)   -2.00   12.00 1 1 #   position x, y",
        " 3)  50.300      1     #  total magnitude",
        " 4)   2.000      1     #      R_e",
        " 5)   2.000      1     #  exponent (de Vaucouleurs = 4)",
        " 6) 0.000        0     #     ----- ",
        " 7) 0.000        0     #     ----- ",
        " 8)   0.900      1     #  axis ratio (b/a)",
        " 9)   70.00      1     #  position angle (PA) ",
        " Z)  0                 #  Output option (0 = residual, 1 = Don't subtract",
        "# Object number:  3",
        " 0)  psf               # Object type, neighbor",
        " 1)    2.00   14.00 1 1 #   position x, y",
        " 3)  50.500      1     #  total magnitude",
        " Z)  0                 #  Output option (0 = residual, 1 = Don't subtract",
        "# Object number:  4",
        " 0)    sky          #    Object type",
    };
    const auto at = std::find(f.begin(), f.end(), "# Object number:  2");
    ASSERT_NE(at, f.end());
    EXPECT_EQ(std::vector<std::string>(at, at + static_cast<std::ptrdiff_t>(want.size())), want);
    EXPECT_EQ(terminal_[2], " 1  icl  1");  // free form
    EXPECT_EQ(terminal_[3], " 2  icl  3");

    // Without maskopt 2 the neighbours stay out.
    galfitsetparm.maskopt = 1;
    const std::vector<std::string> g = make(17, 51, 51, {3, 5});
    EXPECT_EQ(g[g.size() - 4], "# Object number:  2");
    EXPECT_EQ(g[g.size() - 3], " 0)    sky          #    Object type");
}

TEST_F(Feedme, NeighbourRadiusRules) {
    galfitsetparm.maskopt = 2;
    objs_.icl[4] = 2;  // object 5, radius 0, now a galaxy
    galfitinit.gfrad0 = -0.7f;
    std::vector<std::string> f = make(17, 51, 51, {5});
    EXPECT_NE(std::find(f.begin(), f.end(), " 4)   0.700      1     #      R_e"), f.end());  // |gfrad0|
    // With radius 12 the R_e row reads 2.400, so the radius is scaled: here 2.4 / 12 = 0.2.
    objs_.rad[4] = 12.0f;
    f = make(17, 51, 51, {5});
    EXPECT_NE(std::find(f.begin(), f.end(), " 4)   2.400      1     #      R_e"), f.end());  // gfradf x rad
}

TEST_F(Feedme, TooWideValuesPrintAsterisks) {
    // A magnitude one column too wide loses a decimal; one that fits in no
    // way is asterisks, in the same columns.
    objs_.rmag[16] = -150.0f;
    // -150 + 30 = -120, and "-120.000" needs eight columns against the field's seven, so one
    // decimal is dropped.
    std::vector<std::string> f = make(17, 51, 51);
    EXPECT_EQ(f[23], " 3) -120.00      1     #  total magnitude");
    // -1e8 fits no seven-column form, so the row holds seven asterisks in the same columns.
    objs_.rmag[16] = -1.0e8f;
    f = make(17, 51, 51);
    EXPECT_EQ(f[23], " 3) *******      1     #  total magnitude");
    galfitsetparm.maskopt = 2;
    // The magnitude is set back so that only the numbering overflows in the next file.
    objs_.rmag[16] = 18.5f;
    // 120 copies of object 3 number the components 2 to 121 and the sky 122. Numbers past 99
    // overflow the two-column field and print as "**".
    const std::vector<int> many(120, 3);  // numbering runs past 99
    const std::vector<std::string> g = make(17, 51, 51, many);
    EXPECT_NE(std::find(g.begin(), g.end(), "# Object number: 99"), g.end());
    EXPECT_NE(std::find(g.begin(), g.end(), "# Object number: **"), g.end());
}

}  // namespace
