// The survey pipeline through the real program on pointings as users have
// them: chips without SATURATE, mask names that cannot be read, a second
// filter missing or dead, blank rows and columns, sky-subtracted chips,
// packed files and names typed with ".fits", an old mask file, chips of
// reals packed with their blank pixels, multi-extension masks, filters
// that share a letter, keywords in the primary header, partly covered
// chips and a dead chip of the reference filter.  Each run is judged by
// its catalogues against the stars the pointing was made with.
#include <gtest/gtest.h>
#include <fitsio.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/catstandin.h"
#include "support/fitsfixture.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/phmrows.h"
#include "support/testsupport.h"

namespace {

using xovtest::in_order;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kSide = 400;
constexpr int kGrid = 5;           // 5 x 5 stars
constexpr double kStep = 65.0;     // pixels between them
constexpr double kRdx = 6.0, kRdy = -4.0;  // r's pixel shift from g
// Blank bands of the chips with blank pixels: rows and columns between the
// stars.
constexpr int kRow1 = 218, kRow2 = 230, kCol1 = 150, kCol2 = 165;

struct Star {
    double x, y;
};

// The stars of g's chip 1 (the fixture's grid; r's are shifted by kRdx, kRdy).
std::vector<Star> truth() {
    std::vector<Star> v;
    for (int a = 0; a < kGrid; ++a)
        for (int b = 0; b < kGrid; ++b) v.push_back({60.0 + kStep * a + 0.3 * b, 60.0 + kStep * b + 0.2 * a});
    return v;
}

// Pointing P2 of `chips` chips of side x side pixels (`width` columns
// when given) in g and r: the grid of stars on each chip and, on chip 1,
// one saturated star with a bleeding column, away from the grid.
xovtest::Mosaic pointing(int side = kSide, int chips = 1, int width = 0) {
    xovtest::Mosaic m;
    m.pointing = "P2";
    m.nchips = chips;
    m.ni = m.nj = side;
    if (width > 0) m.ni = width;
    xovtest::MosaicFilter r;
    r.name = "r";
    r.dx = kRdx;
    r.dy = kRdy;
    m.filters.push_back(r);
    xovtest::add_star_grid(m, kGrid, kGrid, kStep, kStep);
    double ra = 0, dec = 0;
    m.wcs(1, 1).sky(288.0, 158.0, ra, dec);
    m.saturated.push_back({ra, dec, 4.0e6, 12});
    return m;
}

// No catalogue service listens: no bright stars, quickly.
std::vector<std::string> no_catalogue() {
    const std::string host = "http://127.0.0.1:" + std::to_string(xovtest::refused_port());
    return {"XOV_CATHOST=" + host, "XOV_CATMIRROR=" + host};
}

// The pipeline over chips 1 to `chips`, finding with filters 1 and 2.
XovRun pipe(const TempDir& dir, const std::string& images, const std::string& masks, const std::string& before = "",
            int chips = 1) {
    return xovtest::run_xov(dir,
                            before + "pipe 1 " + std::to_string(chips) + "\n" + images + "\n" + masks + "\n1 2\nstop\n",
                            no_catalogue());
}

bool has(const XovRun& r, const std::string& text) { return r.output.find(text) != std::string::npos; }

// The objects of a catalogue: a position file (.pos: I and J after its three
// heading lines) or a photometry file (.phm: the first line of each object,
// its number, X and Y among 17 items, and the blank mark after them where
// the object's apertures held pixels without data; an entry kept without a measurement,
// magnitude 99, is no object of the filter).
std::vector<Star> catalogue(const TempDir& dir, const std::string& name) {
    std::vector<Star> v;
    if (!dir.exists(name)) return v;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read(name));
    const bool pos = name.ends_with(".pos");
    for (std::size_t k = pos ? 3 : 0; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        std::vector<std::string> w;
        for (std::string x; in >> x;) w.push_back(x);
        // An object line may carry marks after its last field.
        if (!pos) xovtest::drop_marks(w);
        if (pos && w.size() >= 2) v.push_back({std::stod(w[0]), std::stod(w[1])});
        if (!pos && w.size() == 17 && w[1].find('.') != std::string::npos && std::stod(w[3]) < 99.0)
            v.push_back({std::stod(w[1]), std::stod(w[2])});
    }
    return v;
}

// How many of the pointing's stars, shifted by (dx, dy), the catalogue holds
// within 2 pixels; with `where`, only the stars of g's grid it accepts.
int found(const std::vector<Star>& cat, double dx = 0.0, double dy = 0.0,
          const std::function<bool(const Star&)>& where = {}) {
    int n = 0;
    for (const Star& s : truth())
        n += (!where || where(s)) && std::any_of(cat.begin(), cat.end(),
                         [&](const Star& c) { return std::abs(c.x - s.x - dx) <= 2.0 && std::abs(c.y - s.y - dy) <= 2.0; });
    return n;
}

// The complete pointing finds every star; a run on a variation must find
// at least 80 % of them in each catalogue of its chip.
constexpr int kEnough = 20;

void expect_catalogues(const TempDir& dir, bool with_r) {
    for (const char* f : {"P2^1.pos", "P2^1g.phm"}) EXPECT_GE(found(catalogue(dir, f)), kEnough) << f;
    if (with_r) {
        EXPECT_GE(found(catalogue(dir, "P2^1r.phm"), kRdx, kRdy), kEnough);
    }
}

// Waits (at most 20 s) for a file that a background program writes.
bool appears(const TempDir& dir, const std::string& name) {
    for (int k = 0; k < 400; ++k) {
        if (dir.exists(name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The file name.gz that gzip writes in the background, read once it is
// whole (name itself gone).
xovtest::FitsRead read_when_packed(const TempDir& dir, const std::string& name) {
    xovtest::FitsRead f;
    for (int k = 0; k < 100; ++k) {
        f = xovtest::read_fits(dir.file(name + ".gz"));
        if (f.status == 0 && !dir.exists(name)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return f;
}

// The object lines of a catalogue, its dated heading left out.
std::vector<std::string> objects(const TempDir& dir, const std::string& name) {
    std::vector<std::string> l = xovtest::split_lines(dir.read(name));
    l.erase(l.begin(), l.begin() + std::min<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(l.size())));
    return l;
}

// The complete pointing, with an uncompressed mask file of an earlier run
// in the way; then the same pointing packed by fpack and typed with
// ".fits": the same catalogues.
TEST(PipelineInputs, PlainPackedAndTypedNames) {
    TempDir plain;
    ASSERT_EQ(xovtest::write_mosaic(plain.path().string(), pointing()), 0);
    plain.write("P2g_1mk.fits", "earlier mask\n");
    XovRun r = pipe(plain, "P2_g P2_r", "auto");
    for (const char* f : {"P2^1.pos", "P2^1g.phm"}) EXPECT_EQ(found(catalogue(plain, f)), 25) << f;
    EXPECT_EQ(found(catalogue(plain, "P2^1r.phm"), kRdx, kRdy), 25);
    EXPECT_FALSE(has(r, "FITSIO Error")) << r.output;
    EXPECT_EQ(plain.read("P2g_1mk.fits.B"), "earlier mask\n");
    ASSERT_TRUE(appears(plain, "P2g_1mk.fits.gz"));

    TempDir packed;
    ASSERT_EQ(xovtest::write_mosaic(packed.path().string(), pointing()), 0);
    for (const char* f : {"P2_g.fits", "P2_r.fits"}) {
        ASSERT_EQ(std::system(("fpack -D '" + packed.file(f) + "'").c_str()), 0);
        ASSERT_TRUE(packed.exists(std::string(f) + ".fz"));
    }
    r = pipe(packed, "P2_g.fits P2_r.fits", "auto");
    EXPECT_FALSE(has(r, "empty")) << r.output;
    EXPECT_FALSE(has(r, " +++ image ")) << r.output;
    for (const char* f : {"P2^1.pos", "P2^1g.phm", "P2^1r.phm"}) {
        ASSERT_TRUE(packed.exists(f)) << f << "\n" << r.output;
        EXPECT_EQ(objects(packed, f), objects(plain, f)) << f;
    }
    EXPECT_EQ(xovtest::split_lines(packed.read("P2.sta")), xovtest::split_lines(plain.read("P2.sta")));
}

// Chips without SATURATE: every step takes the same fall-back level.
TEST(PipelineInputs, NoSaturateCards) {
    TempDir dir;
    xovtest::Mosaic m = pointing();
    m.saturate_card = false;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    const XovRun r = pipe(dir, "P2_g P2_r", "auto");
    expect_catalogues(dir, true);
    EXPECT_FALSE(has(r, "Total of     0 OBJECTS detected")) << r.output;
}

// The written mask: only 0 and 1, and little of the chip marked.
void expect_plain_mask(const TempDir& dir) {
    ASSERT_TRUE(appears(dir, "P2g_1mk.fits.gz"));
    const xovtest::FitsRead mk = read_when_packed(dir, "P2g_1mk.fits");
    ASSERT_EQ(mk.status, 0);
    ASSERT_EQ(mk.pix.size(), static_cast<std::size_t>(kSide * kSide));
    long masked = 0;
    for (int v : mk.pix) {
        ASSERT_TRUE(v == 0 || v == 1) << v;
        masked += v;
    }
    EXPECT_LT(masked, kSide * kSide / 20);
}

// Mask names that cannot be read are no mask for their filter: a name
// without a file for r beside g's mask file; then, for both filters, a
// multi-extension mask none of whose units holds a picture.
TEST(PipelineInputs, UnreadableMasks) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing()), 0);
    ASSERT_EQ(xovtest::write_block_mask(dir.file("mk_g.fits")), 0);
    XovRun r = pipe(dir, "P2_g P2_r", "mk_g nomask_r");
    EXPECT_TRUE(in_order(r.lines, {"  ^^^ read in mask for primary image",
                                   "  *** mask nomask_r cannot be read: no mask file for filter 2, chip 1",
                                   "  ^^^^ reading mask: mk_g", "  ^^^^ reading mask: nomask_r",
                                   "  *** mask nomask_r cannot be read: no mask file for filter 2, chip 1"}))
        << r.output;
    EXPECT_FALSE(has(r, "may not be a mask")) << r.output;
    expect_catalogues(dir, true);
    expect_plain_mask(dir);

    xovtest::FitsUnit prim;
    prim.cards = {"NEXTEND = 1"};
    // The chip's extension has no picture either (a multi-extension mask
    // gives chip n its extension n).
    xovtest::FitsUnit chip;
    chip.bitpix = SHORT_IMG;
    chip.cards = {"EXTNAME = 'ccd1'"};
    ASSERT_EQ(xovtest::write_fits(dir.file("P2_mk.fits"), {prim, chip}), 0);
    r = pipe(dir, "P2_g P2_r", "P2_mk P2_mk");
    EXPECT_TRUE(in_order(r.lines, {"  *** mask P2_mk cannot be read: no mask file for filter 1, chip 1",
                                   " ^^^^ bad pixel mask created from primary image ",
                                   "  *** mask P2_mk cannot be read: no mask file for filter 2, chip 1",
                                   "  *** mask P2_mk cannot be read: no mask file for filter 1, chip 1",
                                   "  *** mask P2_mk cannot be read: no mask file for filter 2, chip 1"}))
        << r.output;
    EXPECT_FALSE(has(r, "may not be a mask")) << r.output;
    expect_catalogues(dir, true);
}

// A second-filter file that is missing refuses the image list before
// anything is written; a dead chip of r is left out of the finding and g
// is measured.
TEST(PipelineInputs, SecondFilterMissingOrDead) {
    TempDir dir;
    xovtest::Mosaic m = pointing();
    m.zero_filter_chips = {{2, 1}};
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    XovRun r = pipe(dir, "P2_g P2_x", "auto");
    EXPECT_TRUE(in_order(r.lines, {" +++ image P2_x does not exist", " *** no file for image P2_x: image list refused"}))
        << r.output;
    EXPECT_FALSE(has(r, "doing chips")) << r.output;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n == "P2_g.fits" || n == "P2_r.fits" || n.rfind("xov", 0) == 0) << n;
    }

    r = pipe(dir, "P2_g P2_r", "auto");
    EXPECT_TRUE(in_order(r.lines, {"  +++ chip P2_r^1 of filter 2 left out of the finding",
                                   "  +++ chip P2_r^1 of filter 2 not measured"}))
        << r.output;
    expect_catalogues(dir, false);
    EXPECT_FALSE(dir.exists("P2^1r.phm"));
}

// The saturated stars of the pointing with blank bands: the one star it
// has.  The bands lie at the same pixels of both chips, so at places of
// the sky r's shift apart: the objects listed stand where at least one
// filter has data (outside a band of g's, or outside the same band of r's
// seen from g); the centroids each filter measures may lean into its own
// band's edge, never into its middle.
void expect_nothing_in_bands(const TempDir& dir) {
    const std::vector<Star> sat = catalogue(dir, "P2^1gsat.pos");
    ASSERT_EQ(sat.size(), 1u);
    EXPECT_NEAR(sat[0].x, 288.0, 2.0);
    EXPECT_NEAR(sat[0].y, 158.0, 2.0);
    const auto in_rows = [](double y, double d, double edge) { return y + d >= kRow1 + edge && y + d <= kRow2 - edge; };
    const auto in_cols = [](double x, double d, double edge) { return x + d >= kCol1 + edge && x + d <= kCol2 - edge; };
    for (const Star& s : catalogue(dir, "P2^1.pos")) {
        EXPECT_FALSE(in_rows(s.y, 0, 0) && in_rows(s.y, kRdy, 0)) << "P2^1.pos " << s.x << " " << s.y;
        EXPECT_FALSE(in_cols(s.x, 0, 0) && in_cols(s.x, kRdx, 0)) << "P2^1.pos " << s.x << " " << s.y;
    }
    for (const char* f : {"P2^1g.phm", "P2^1r.phm"}) {
        for (const Star& s : catalogue(dir, f)) {
            EXPECT_FALSE(in_rows(s.y, 0, 2)) << f << " " << s.x << " " << s.y;
            EXPECT_FALSE(in_cols(s.x, 0, 2)) << f << " " << s.x << " " << s.y;
        }
    }
}

// Blank rows and columns (NaN in chips of reals) are bad pixels: no
// saturated star stands on them and no object inside them.
TEST(PipelineInputs, BlankRowsAndColumns) {
    TempDir dir;
    xovtest::Mosaic m = pointing();
    m.real_pixels = true;
    m.blanks = {{1, true, kRow1, kRow2}, {1, false, kCol1, kCol2}};
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    pipe(dir, "P2_g P2_r", "auto");
    expect_catalogues(dir, true);
    expect_nothing_in_bands(dir);
}

// A sky-subtracted pointing is refused chip by chip with a line: no
// catalogue of its noise.  (The chip is large enough for the empty-chip
// test to sample more than one pixel.)
TEST(PipelineInputs, SkySubtractedChipRefused) {
    TempDir dir;
    xovtest::Mosaic m = pointing(500);
    m.real_pixels = true;
    m.sky = 0.0;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    const XovRun r = pipe(dir, "P2_g P2_r", "auto");
    // Once for the shift step, once for the finding, once for the
    // photometry, with the sky found.
    const std::string head = "  *** chip P2_g^1: sky ";
    const std::string tail = " ADU; the pipeline needs raw counts (a sky well above 0), chip skipped";
    int refused = 0;
    for (const std::string& l : r.lines) {
        if (!l.starts_with(head) || !l.ends_with(tail)) continue;
        ++refused;
        EXPECT_LE(std::abs(std::stod(l.substr(head.size()))), 3.0) << l;
    }
    EXPECT_EQ(refused, 3) << r.output;
    for (const char* f : {"P2^1.pos", "P2^1g.phm", "P2^1r.phm", "P2_1.hdr"}) EXPECT_FALSE(dir.exists(f)) << f;
}

// The pointing with blank bands in chips of reals, as it comes and packed
// by fpack's default for such chips (RICE with dithered quantisation, the
// blank pixels kept through ZBLANK): the packed run finds at least 97 % of
// the stars the plain one finds, nothing in the bands, and "rdis" reads the
// bands' pixels as blank in both forms.
TEST(PipelineInputs, PackedFloatChipsKeepTheirBlankPixels) {
    xovtest::Mosaic m = pointing();
    m.real_pixels = true;
    m.blanks = {{1, true, kRow1, kRow2}, {1, false, kCol1, kCol2}};
    TempDir plain, packed;
    ASSERT_EQ(xovtest::write_mosaic(plain.path().string(), m), 0);
    ASSERT_EQ(xovtest::write_mosaic(packed.path().string(), m), 0);
    for (const char* f : {"P2_g.fits", "P2_r.fits"}) {
        // The dither seed from the first tile, not the clock: the same
        // packed values on every run.
        ASSERT_EQ(std::system(("fpack -qt 4 -Y -D '" + packed.file(f) + "'").c_str()), 0);
        ASSERT_TRUE(packed.exists(std::string(f) + ".fz"));
    }
    pipe(plain, "P2_g P2_r", "auto");
    const XovRun r = pipe(packed, "P2_g P2_r", "auto");
    EXPECT_FALSE(has(r, "empty")) << r.output;
    const struct {
        const char* file;
        double dx, dy;
    } cats[] = {{"P2^1.pos", 0, 0}, {"P2^1g.phm", 0, 0}, {"P2^1r.phm", kRdx, kRdy}};
    for (const auto& c : cats) {
        const int want = found(catalogue(plain, c.file), c.dx, c.dy);
        EXPECT_GE(want, kEnough) << c.file;
        EXPECT_GE(found(catalogue(packed, c.file), c.dx, c.dy), std::ceil(0.97 * want)) << c.file;
    }
    expect_nothing_in_bands(packed);

    // The chip read by "rdis" and written back: the bands hold the lowest
    // value in both forms, as the line of the read says.
    const int nblank = (kRow2 - kRow1 + 1) * kSide + (kCol2 - kCol1 + 1) * (kSide - (kRow2 - kRow1 + 1));
    for (const TempDir* d : {&plain, &packed}) {
        const XovRun rd = xovtest::run_xov(*d, "rdis 1 P2_g^1\nwdis 1 chip\nchip as read\nstop\n");
        EXPECT_TRUE(has(rd, "  +++ " + std::to_string(nblank) + " pixels without a value (NaN) read as -2147483648"))
            << rd.output;
        const xovtest::FitsRead chip = xovtest::read_fits(d->file("chip.fits"));
        ASSERT_EQ(chip.status, 0);
        ASSERT_EQ(chip.pix.size(), static_cast<std::size_t>(kSide * kSide));
        int blank = 0, band_blank = 0;
        for (int j = 1; j <= kSide; ++j)
            for (int i = 1; i <= kSide; ++i) {
                const bool band = (j >= kRow1 && j <= kRow2) || (i >= kCol1 && i <= kCol2);
                const bool b = chip.pix[static_cast<std::size_t>((j - 1) * kSide + (i - 1))] == INT_MIN;
                blank += b;
                band_blank += band && b;
            }
        EXPECT_EQ(blank, nblank);
        EXPECT_EQ(band_blank, nblank);
    }
}

// A mask file of one extension per chip, as the pipeline writes it: chip 1
// masks column kBadCol, chip 2 rows kMaskRow1 to kMaskRow2; with `chips`
// 1, chip 1's extension alone.
constexpr int kBadCol = 100, kMaskRow1 = 300, kMaskRow2 = 340;
int write_chip_masks(const std::string& path, int chips = 2) {
    xovtest::FitsUnit prim;
    prim.cards = {"NEXTEND = " + std::to_string(chips)};
    xovtest::FitsUnit c1;
    c1.w = c1.h = kSide;
    c1.bitpix = SHORT_IMG;
    c1.pixel = [](int i, int) { return i == kBadCol ? 1 : 0; };
    xovtest::FitsUnit c2 = c1;
    c2.pixel = [](int, int j) { return j >= kMaskRow1 && j <= kMaskRow2 ? 1 : 0; };
    if (chips == 1) return xovtest::write_fits(path, {prim, c1});
    return xovtest::write_fits(path, {prim, c1, c2});
}

// Pixels of column i (rows outside the masked band of chip 2) and of the
// band's rows that a written mask marks, as shares.
void mask_shares(const xovtest::FitsRead& mk, int i, double& column, double& band) {
    int nc = 0, mc = 0, nb = 0, mb = 0;
    for (int j = 1; j <= kSide; ++j) {
        const bool in_band = j >= kMaskRow1 && j <= kMaskRow2;
        for (int x = 1; x <= kSide; ++x) {
            const int v = mk.pix[static_cast<std::size_t>((j - 1) * kSide + (x - 1))];
            if (in_band) {
                ++nb;
                mb += v;
            } else if (x == i) {
                ++nc;
                mc += v;
            }
        }
    }
    column = static_cast<double>(mc) / nc;
    band = static_cast<double>(mb) / nb;
}

// The multi-extension mask given by its name, plain and tile-compressed:
// chip n takes extension n, so that chip 2's catalogues hold nothing in
// the rows its mask excludes (the list nothing where neither filter has
// data: the band's rows in g and, r's shift away, in r) and its written
// mask carries its own band, not chip 1's column.
TEST(PipelineInputs, MultiExtensionMaskGivenByName) {
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "tile-compressed mask" : "plain mask");
        TempDir dir;
        ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing(kSide, 2)), 0);
        ASSERT_EQ(write_chip_masks(dir.file("MK.fits")), 0);
        if (packed) {
            ASSERT_EQ(std::system(("fpack -D '" + dir.file("MK.fits") + "'").c_str()), 0);
            ASSERT_TRUE(dir.exists("MK.fits.fz"));
        }
        const XovRun r = pipe(dir, "P2_g P2_r", "MK MK", "", 2);
        EXPECT_FALSE(has(r, "cannot be read")) << r.output;
        for (const char* f : {"P2^1.pos", "P2^1g.phm"}) EXPECT_GE(found(catalogue(dir, f)), kEnough) << f;
        // Chip 2's catalogues: the stars outside the band, nothing inside.
        const struct {
            const char* file;
            double dx, dy;
        } cats[] = {{"P2^2.pos", 0, 0}, {"P2^2g.phm", 0, 0}, {"P2^2r.phm", kRdx, kRdy}};
        // The 20 stars of the grid's rows below the band.
        const auto outside = [](const Star& s) { return s.y < kMaskRow1 - 10; };
        for (const auto& c : cats) {
            const std::vector<Star> cat = catalogue(dir, c.file);
            EXPECT_GE(found(cat, c.dx, c.dy, outside), 16) << c.file;
            const bool list = std::string(c.file).ends_with(".pos");
            const auto in_band = [](double y) { return y >= kMaskRow1 + 2 && y <= kMaskRow2 - 2; };
            for (const Star& s : cat)
                EXPECT_FALSE(in_band(s.y) && (!list || in_band(s.y + kRdy))) << c.file << " " << s.x << " " << s.y;
        }
        ASSERT_TRUE(appears(dir, "P2g_2mk.fits.gz"));
        const xovtest::FitsRead mk = read_when_packed(dir, "P2g_2mk.fits");
        ASSERT_EQ(mk.status, 0);
        ASSERT_EQ(mk.pix.size(), static_cast<std::size_t>(kSide * kSide));
        double column = 0, band = 0;
        mask_shares(mk, kBadCol, column, band);
        EXPECT_LT(column, 0.1);
        EXPECT_GT(band, 0.9);
    }
}

// A mask file of one extension given to a pointing of two chips: chip 1
// takes it; chip 2, which it has no extension for, is run without a mask
// file, with a line, never with chip 1's mask (whose bad column would
// stand in chip 2's written mask).
TEST(PipelineInputs, MaskFileShortOfExtensions) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing(kSide, 2)), 0);
    ASSERT_EQ(write_chip_masks(dir.file("MK.fits"), 1), 0);
    const XovRun r = pipe(dir, "P2_g P2_r", "MK MK", "", 2);
    EXPECT_TRUE(has(r, "  *** mask MK has no extension for chip 2: the chip is run without a mask file")) << r.output;
    EXPECT_FALSE(has(r, "has no extension for chip 1"));
    const struct {
        const char* file;
        double dx, dy;
    } cats[] = {{"P2^1g.phm", 0, 0}, {"P2^2g.phm", 0, 0}, {"P2^2r.phm", kRdx, kRdy}};
    for (const auto& c : cats) EXPECT_GE(found(catalogue(dir, c.file), c.dx, c.dy), kEnough) << c.file;
    const struct {
        const char* file;
        bool column;
    } masks[] = {{"P2g_1mk.fits", true}, {"P2g_2mk.fits", false}};
    for (const auto& m : masks) {
        SCOPED_TRACE(m.file);
        ASSERT_TRUE(appears(dir, std::string(m.file) + ".gz"));
        const xovtest::FitsRead mk = read_when_packed(dir, m.file);
        ASSERT_EQ(mk.status, 0);
        double column = 0, band = 0;
        mask_shares(mk, kBadCol, column, band);
        if (m.column) {
            EXPECT_GT(column, 0.9);
        } else {
            EXPECT_LT(column, 0.1);
        }
    }
}

using xovtest::named_files;

// The numbers after `text` on the first line that holds it.
std::vector<double> numbers_after(const XovRun& r, const std::string& text) {
    std::vector<double> v;
    for (const std::string& l : r.lines) {
        const std::size_t at = l.find(text);
        if (at == std::string::npos) continue;
        std::istringstream in(l.substr(at + text.size()));
        for (double x; in >> x;) v.push_back(x);
        break;
    }
    return v;
}

// Filters called 'SDSS-g' and 'SDSS-r', their exposure keywords in the
// primary header only and INHERIT = T in the chips (a layout fitsverify
// accepts): each filter has a photometry file of its own that matches its
// own stars, nothing of one is moved aside by the other, the saturation is
// the primary header's, and the control file names both files with the
// primary header's exposure times and dates.
TEST(PipelineInputs, FiltersSharingALetterWithInheritedKeywords) {
    TempDir dir;
    xovtest::Mosaic m = pointing();
    m.inherit = true;
    m.filters[0].name = "SDSS-g";
    m.filters[1].name = "SDSS-r";
    m.filters[1].exptime = 450.0;
    m.filters[1].date_obs = "2003-05-13";
    m.filters[1].obstime = "09:17:02";
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    EXPECT_TRUE(xovtest::verified(dir.file("P2_SDSS-g.fits")));
    const XovRun r = pipe(dir, "P2_SDSS-g P2_SDSS-r", "auto");
    EXPECT_GE(found(catalogue(dir, "P2^1g.phm")), 23) << r.output;
    EXPECT_GE(found(catalogue(dir, "P2^1r.phm"), kRdx, kRdy), 23);
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        EXPECT_FALSE(n.ends_with(".phm.B") || n.ends_with(".ref.B")) << n;
        EXPECT_FALSE(n.starts_with("P2^1S")) << n;
    }
    // SATURATE 60000 of the primary header: replaced above 60500.
    const std::vector<double> sat = numbers_after(r, "^^^^ rple lim/repl, adusat");
    ASSERT_EQ(sat.size(), 3u) << r.output;
    EXPECT_EQ(sat[1], 60500.0);
    const std::string hdr = dir.read("P2_1.hdr");
    EXPECT_EQ(named_files(hdr), (std::vector<std::string>{"P2^1r", "P2^1g"})) << hdr;
    EXPECT_NE(hdr.find(" 2  r g "), std::string::npos) << hdr;
    EXPECT_NE(hdr.find(" 03/05/13 09:17   450.00 "), std::string::npos) << hdr;
    EXPECT_NE(hdr.find(" 03/05/12 09:05   300.00 "), std::string::npos) << hdr;
    // The control-file command names the same files.
    xovtest::run_xov(dir, "mkhd 1\nP2_SDSS-g P2_SDSS-r\nstop\n");
    ASSERT_TRUE(dir.exists("P2_1.hdr.B"));
    EXPECT_EQ(dir.read("P2_1.hdr"), hdr);
}

// Two exposures in one filter would write one photometry file: the image
// list is refused before anything is written.
TEST(PipelineInputs, TwoExposuresOfOneFilterRefused) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing()), 0);
    std::filesystem::copy_file(dir.file("P2_g.fits"), dir.file("P2_h.fits"));
    const XovRun r = pipe(dir, "P2_g P2_h", "auto");
    EXPECT_TRUE(has(r, " *** images 1 and 2 have the same filter (g): their output files would share names; image list "
                       "refused"))
        << r.output;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n == "P2_g.fits" || n == "P2_r.fits" || n == "P2_h.fits" || n.rfind("xov", 0) == 0) << n;
    }
}

// A chip whose data cover only columns 1 to 150, the rest blank, so that
// none of the empty-chip test's sampled points holds data: it is measured.
TEST(PipelineInputs, PartlyCoveredChipMeasured) {
    TempDir dir;
    xovtest::Mosaic m = pointing(kSide, 1, 450);
    m.real_pixels = true;
    m.blanks = {{1, false, 151, 450}};
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    const XovRun r = pipe(dir, "P2_g P2_r", "auto");
    EXPECT_FALSE(has(r, "zero check")) << r.output;
    // The ten stars of columns 60 and 125.
    const auto covered = [](const Star& s) { return s.x < 140.0; };
    for (const char* f : {"P2^1.pos", "P2^1g.phm"}) EXPECT_GE(found(catalogue(dir, f), 0, 0, covered), 8) << f;
    EXPECT_GE(found(catalogue(dir, "P2^1r.phm"), kRdx, kRdy, covered), 8);
}

// Chip 2 of the reference filter g all zeros: r's chip stands in for it,
// is measured all the same, and the chip's control file names r's
// photometry alone; with the shifts found before the chips and as they
// are needed.
TEST(PipelineInputs, DeadReferenceChipLeavesTheOtherFilterMeasured) {
    for (const char* shifts : {"", "pset ichipsh 3\n"}) {
        SCOPED_TRACE(shifts);
        TempDir dir;
        xovtest::Mosaic m = pointing(kSide, 2);
        m.zero_filter_chips = {{1, 2}};
        ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
        const XovRun r = pipe(dir, "P2_g P2_r", "auto", shifts, 2);
        EXPECT_TRUE(in_order(r.lines, {"  +++ chip 2 of the position reference holds nothing: filter 2 stands in for it",
                                       "  +++ chip P2_g^2 of filter 1 not measured"}))
            << r.output;
        expect_catalogues(dir, true);
        // The objects of chip 2 found on r's chip, and its mask written
        // for it.
        EXPECT_GE(found(catalogue(dir, "P2^2.pos"), kRdx, kRdy), kEnough);
        EXPECT_GE(found(catalogue(dir, "P2^2r.phm"), kRdx, kRdy), kEnough);
        EXPECT_FALSE(dir.exists("P2^2g.phm"));
        EXPECT_TRUE(appears(dir, "P2r_2mk.fits.gz"));
        EXPECT_EQ(named_files(dir.read("P2_2.hdr")), std::vector<std::string>{"P2^2r"});
    }
}

}  // namespace

namespace {

// A FILTER card of "/" (every header of the file): its outputs would be
// hidden files inside a folder named like the chip's output.  The letter is
// replaced, with a line; nothing lands in the folder, and the filter's
// photometry is on disk under the replaced letter.
TEST(PipelineInputs, AFilterLetterThatCannotStandInANameIsReplaced) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing()), 0);
    fitsfile* f = nullptr;
    int status = 0, nhdu = 0;
    fits_open_file(&f, dir.file("P2_g.fits").c_str(), READWRITE, &status);
    fits_get_num_hdus(f, &nhdu, &status);
    for (int h = 1; h <= nhdu && status == 0; ++h) {
        int type = 0;
        fits_movabs_hdu(f, h, &type, &status);
        char slash[] = "/";
        fits_update_key(f, TSTRING, "FILTER", slash, nullptr, &status);
    }
    fits_close_file(f, &status);
    ASSERT_EQ(status, 0);
    std::filesystem::create_directory(dir.file("P2^1"));
    const XovRun r = pipe(dir, "P2_g P2_r", "auto");
    EXPECT_TRUE(has(r, "  +++ filter /: its letter cannot stand in a file name, its output names take _")) << r.output;
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("P2^1"))) << r.output;
    EXPECT_GE(found(catalogue(dir, "P2^1_.phm")), 23) << r.output;
    EXPECT_GE(found(catalogue(dir, "P2^1r.phm"), kRdx, kRdy), 23) << r.output;
}

}  // namespace

namespace {

// An entry of a list: its number, place and magnitude (none in a .pos).
struct Entry {
    int num;
    double x, y, mag;
};

// Every entry a list of the pipeline holds: the positions of a .pos file
// after its three heading lines (numbered from 1), or the first line of
// each object of a .phm file (17 items, X and Y with decimals), measured
// or not.
std::vector<Entry> every_entry(const TempDir& dir, const std::string& name) {
    std::vector<Entry> v;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read(name));
    const bool pos = name.ends_with(".pos");
    for (std::size_t k = pos ? 3 : 0; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        std::vector<std::string> w;
        for (std::string x; in >> x;) w.push_back(x);
        // An object line may carry marks after its last field.
        if (!pos) xovtest::drop_marks(w);
        if (pos && w.size() >= 2) v.push_back({static_cast<int>(v.size()) + 1, std::stod(w[0]), std::stod(w[1]), 99.0});
        if (!pos && w.size() == 17 && w[1].find('.') != std::string::npos)
            v.push_back({std::stoi(w[0]), std::stod(w[1]), std::stod(w[2]), std::stod(w[3])});
    }
    return v;
}

}  // namespace

namespace {

// A pointing whose name starts with "-": the compressor takes the mask
// names as files, so both chip masks are packed, as for any other name.
TEST(PipelineInputs, APointingNamedLikeAnOptionHasItsMasksPacked) {
    TempDir dir;
    xovtest::Mosaic m = pointing(kSide, 2);
    m.pointing = "-Y";
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    ASSERT_TRUE(dir.exists("-Y_g.fits"));
    const XovRun r = pipe(dir, "-Y_g -Y_r", "auto", "", 2);
    EXPECT_FALSE(has(r, "invalid option")) << r.output;
    for (const char* f : {"-Yg_1mk.fits.gz", "-Yg_2mk.fits.gz"}) EXPECT_TRUE(appears(dir, f)) << f << r.output;
    for (const char* f : {"-Yg_1mk.fits", "-Yg_2mk.fits"}) EXPECT_FALSE(dir.exists(f)) << f;
    EXPECT_GE(found(catalogue(dir, "-Y^1g.phm")), 23) << r.output;
}

}  // namespace

// A packed pointing of reals, tall chips 600 columns wide with blank
// bands across them (one of r's at its right edge) and many faint stars:
// no list the pipeline writes holds a place outside its chip.  An object
// that r's shift carries past r's chip keeps its number there, unmeasured.
TEST(PipelineInputs, PackedFloatChipsListNothingOutsideTheChip) {
    constexpr int kWide = 600, kTall = 2000, kStars = 6000;
    xovtest::Mosaic m = pointing(kTall, 1, kWide);
    m.real_pixels = true;
    m.blanks = {{1, true, kRow1, kRow2}, {1, false, kCol1, kCol2}, {1, false, 470, 482}, {1, false, 589, 600, 2}};
    {
        std::mt19937 g(17);
        std::uniform_real_distribution<double> ux(3.0, kWide - 3.0), uy(3.0, kTall - 3.0), ul(std::log(300.0), std::log(3e4));
        const xovtest::ChipWcs w = m.wcs(1, 1);
        for (int k = 0; k < kStars; ++k) {
            double ra = 0, dec = 0;
            w.sky(ux(g), uy(g), ra, dec);
            m.stars.push_back({ra, dec, std::exp(ul(g))});
        }
    }
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    for (const char* f : {"P2_g.fits", "P2_r.fits"}) ASSERT_EQ(std::system(("fpack -qt 4 -Y -D '" + dir.file(f) + "'").c_str()), 0);
    const XovRun r = pipe(dir, "P2_g P2_r", "auto");
    ASSERT_EQ(r.status, 0) << r.output.substr(0, 2000);
    const std::vector<Entry> pos = every_entry(dir, "P2^1.pos");
    for (const char* f : {"P2^1.pos", "P2^1g.phm", "P2^1r.phm"}) {
        SCOPED_TRACE(f);
        const std::vector<Entry> cat = every_entry(dir, f);
        EXPECT_EQ(cat.size(), pos.size());
        std::ostringstream out;
        int n = 0;
        for (const Entry& s : cat)
            if (s.x < 0.5 || s.x >= kWide + 0.5 || s.y < 0.5 || s.y >= kTall + 0.5) {
                ++n;
                out << " (" << s.x << "," << s.y << ")";
            }
        EXPECT_EQ(n, 0) << "places outside the chip of " << cat.size() << ":" << out.str();
    }
    // Object k of the list beyond r's chip (by more than a pixel) is object
    // k of r's file, without a measurement.
    const std::vector<Entry> rphm = every_entry(dir, "P2^1r.phm");
    int beyond = 0;
    for (const Entry& e : pos) {
        const double x = e.x + kRdx, y = e.y + kRdy;
        if (x >= 0.0 && x <= kWide + 1.0 && y >= 0.0 && y <= kTall + 1.0) continue;
        ++beyond;
        ASSERT_LE(e.num, static_cast<int>(rphm.size()));
        const Entry& o = rphm[static_cast<std::size_t>(e.num - 1)];
        EXPECT_EQ(o.num, e.num);
        EXPECT_EQ(o.mag, 99.0) << "object " << e.num << " at " << e.x << "," << e.y;
    }
    EXPECT_GT(beyond, 5);
    EXPECT_GE(found(catalogue(dir, "P2^1g.phm")), kEnough);
}

namespace {

// Rewrites extension `ext` of the FITS file at path as a unit whose NAXIS
// is 0 but which keeps its NAXIS1 and NAXIS2 cards and all its others, and
// has no data (as a program leaves a chip it dropped).  The CFITSIO status.
int drop_chip_data(const std::string& path, int ext) {
    const std::string made = path + ".new";
    fitsfile *in = nullptr, *out = nullptr;
    int st = 0;
    fits_open_file(&in, path.c_str(), READONLY, &st);
    fits_create_file(&out, ("!" + made).c_str(), &st);
    int n = 0;
    fits_get_num_hdus(in, &n, &st);
    for (int h = 1; h <= n && st == 0; ++h) {
        fits_movabs_hdu(in, h, nullptr, &st);
        if (h != ext + 1) {
            fits_copy_hdu(in, out, 0, &st);
            continue;
        }
        fits_create_img(out, SHORT_IMG, 0, nullptr, &st);
        int nkeys = 0;
        fits_get_hdrspace(in, &nkeys, nullptr, &st);
        char rec[FLEN_CARD];
        for (int k = 1; k <= nkeys && st == 0; ++k) {
            fits_read_record(in, k, rec, &st);
            const std::string key = std::string(rec).substr(0, 8);
            if (key == "XTENSION" || key == "BITPIX  " || key == "NAXIS   " || key == "PCOUNT  " || key == "GCOUNT  ") continue;
            fits_write_record(out, rec, &st);
        }
    }
    int cst = 0;
    if (out != nullptr) fits_close_file(out, &cst);
    cst = 0;
    if (in != nullptr) fits_close_file(in, &cst);
    if (st == 0) std::filesystem::rename(made, path);
    return st;
}

// A chip of r whose extension says NAXIS = 0 but still carries the sizes
// of the chip it held: a line for it, the chip left out of the finding and
// not measured, and g measured as without it.
TEST(PipelineInputs, ChipWithoutDataButWithItsSizesLeftOut) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing()), 0);
    ASSERT_EQ(drop_chip_data(dir.file("P2_r.fits"), 1), 0);
    const xovtest::FitsRead chip = xovtest::read_fits(dir.file("P2_r.fits[1]"));
    ASSERT_EQ(chip.keys.at("NAXIS"), "0");
    ASSERT_EQ(chip.keys.at("NAXIS1"), std::to_string(kSide));
    const XovRun r = pipe(dir, "P2_g P2_r", "auto");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {" Image size: 0 0", "READIMAGE failed to read the NAXISn keywords.",
                                   "  +++ chip P2_r^1 of filter 2 left out of the finding",
                                   "  +++ chip P2_r^1 of filter 2 not measured"}))
        << r.output;
    expect_catalogues(dir, false);
    EXPECT_FALSE(dir.exists("P2^1r.phm"));
}

}  // namespace
