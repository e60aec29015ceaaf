// Spectroscopic masks.  "spma": spectra, slit edges and sky-line bands
// drawn from a slit file (half-thickness by magnitude, the spectral shift,
// the I shift, the dispersion between the two pairs, bands of 18 Angstrom
// over the mean dispersion, sky lines strictly inside the wavelength
// range, clipping), the mask cleared to the entered size, refused sizes
// and pairs asked again, the last answers offered, an empty slit file and
// end of input at every question.  "spbx": the quietest stretch of a
// spectrum along J and along I made box 1, the spectrum found on the
// diagonal or not at all, too few boxes, at most 400 boxes of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/boxes.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/store.h"
#include "imageops/slitmasks.h"
#include "support/noise.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::InTempDir;

// `got` is `pattern`, where each "<any>" in the pattern stands for any text.
bool like(const std::string& got, const std::string& pattern) {
    const std::string any = "<any>";
    std::size_t at = 0, from = 0;
    bool first = true;
    for (;;) {
        const std::size_t k = pattern.find(any, from);
        const std::string chunk = pattern.substr(from, k == std::string::npos ? std::string::npos : k - from);
        if (first) {
            if (got.compare(0, chunk.size(), chunk) != 0) return false;
            at = chunk.size();
            first = false;
        } else if (k == std::string::npos) {
            return got.size() >= at + chunk.size() && got.compare(got.size() - chunk.size(), chunk.size(), chunk) == 0;
        } else {
            const std::size_t f = got.find(chunk, at);
            if (f == std::string::npos) return false;
            at = f + chunk.size();
        }
        if (k == std::string::npos) return at == got.size();
        from = k + any.size();
    }
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The numbers of a text, in order.
std::vector<double> numbers(const std::string& text) {
    std::vector<double> v;
    const std::regex num(R"([-+]?[0-9]+\.?[0-9]*(?:[Ee][-+]?[0-9]+)?)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), num); it != std::sregex_iterator(); ++it)
        v.push_back(std::stod(it->str()));
    return v;
}

// A slit file: the shift and the length in columns 67-78 of the first line,
// a second line, then the slit lines.
std::string axf(float shift, float length, const std::vector<std::string>& slits) {
    std::string head = "  multi-object mask, field 3";
    head.resize(66, ' ');
    char f[16];
    std::snprintf(f, sizeof f, "%6.1f%6.1f", static_cast<double>(shift), static_cast<double>(length));
    std::string s = head + f + "\n" + "  n     xm      ym   right   left  w   mag\n";
    for (const std::string& l : slits) s += l + "\n";
    return s;
}

// A rectangle of a mask and its code; 10 is drawn only over 0, 100 over
// anything.
struct Paint {
    int i1, i2, j1, j2;
    std::int32_t code;
};

// The ni x nj mask of the rectangles drawn in order, each cut to the mask.
std::vector<std::int32_t> painted(int ni, int nj, const std::vector<Paint>& list) {
    std::vector<std::int32_t> m(static_cast<std::size_t>(ni) * nj, 0);
    for (const Paint& r : list)
        for (int j = std::max(r.j1, 1); j <= std::min(r.j2, nj); ++j)
            for (int i = std::max(r.i1, 1); i <= std::min(r.i2, ni); ++i) {
                std::int32_t& v = m[static_cast<std::size_t>(j - 1) * ni + (i - 1)];
                if (r.code == 100 || v == 0) v = r.code;
            }
    return m;
}

using xovtest::Noise;

// A store of three frames of nu x nv words (frame 3 the scratch frame);
// the picture records and box 1 are put back around every test.
class SpecMask : public ::testing::Test {
protected:
    static constexpr int kKf = 3;
    static constexpr std::int32_t kJunk = 7;
    std::vector<std::int32_t> words;
    Pics p{nullptr, 0, 0, 0};
    box_t saved_box;

    void SetUp() override {
        saved_box = box;
        pic = pic_t{};
        picc = picc_t{};
    }
    void TearDown() override {
        box = saved_box;
        pic = pic_t{};
        picc = picc_t{};
    }
    // Every word kJunk; frames 1 and 2 hold pictures of the full size.
    void make(int nu, int nv) {
        words.assign(static_cast<std::size_t>(nu) * nv * kKf, kJunk);
        p = Pics{words.data(), nu, nv, kKf};
        for (int f = 1; f <= 2; ++f) {
            pic.nii(f) = nu;
            pic.njj(f) = nv;
        }
    }
    // The ni x nj picture of frame f.
    std::vector<std::int32_t> picture(int f, int ni, int nj) const {
        std::vector<std::int32_t> v;
        for (int j = 1; j <= nj; ++j)
            for (int i = 1; i <= ni; ++i) v.push_back(p.ix(i, j, f));
        return v;
    }
};

// ---------------------------------------------------------------- spma

// Three slits: a bright one (19.5: half-thickness 3.5), a faint one (22:
// 3) and one of 18.2 (4) that reaches beyond the mask's left and bottom.
const std::string kSlits = axf(10.0f, 100.0f, {"1 30 450 -8 8 0 19.5", "2 60 200 -10 10 0 22", "3 5 30 -10 10 0 18.2"});
// The answers after the file name up to the pairs, and after the pairs.
const std::string kCentre = "5715\n";
const std::string kPairs = "450 3.45\n1600 3.60\n";
const std::string kRest = "2\n7\n80 515\n";

// What the three slits draw into an 80 x 515 mask with the answers above:
// spectra over rows ym - 50 + 10 .. ym + 50 + 10, the I shift 2 added to
// every column; each slit's band of 5890 A at rows R -+ 5.1, where
// R = ym + (5890 - 5715) / d and d = 3.45 + 0.15 (ym - 450) / 1150.  The
// line 5577 lies exactly at the lower end of the first slit's range
// (5715 + 10 * 3.45 - 172.5) and is not drawn.
std::vector<std::int32_t> three_slits() {
    return painted(80, 515,
                   {{29, 36, 410, 510, 10}, {23, 25, 410, 510, 10}, {39, 41, 410, 510, 10}, {22, 43, 496, 506, 100},
                    {59, 65, 160, 260, 10}, {51, 53, 160, 260, 10}, {71, 73, 160, 260, 10}, {50, 75, 246, 256, 100},
                    {3, 11, -10, 90, 10}, {-4, -2, -10, 90, 10}, {16, 18, -10, 90, 10}, {-6, 20, 76, 87, 100}});
}

class Spma : public SpecMask {
protected:
    static constexpr int kNu = 90, kNv = 520;
    void SetUp() override {
        SpecMask::SetUp();
        make(kNu, kNv);
    }
    // Runs "spma" into frame 2; the output.
    std::string run(const std::string& input) {
        ConsoleCapture cap(input);
        spectromask(2, p);
        return cap.output();
    }
    // Frames 1 and 3 as they were.
    void others_untouched() const {
        for (int f : {1, 3}) {
            const auto s = p.frame(f);
            EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](std::int32_t v) { return v == kJunk; })) << "frame " << f;
        }
    }
};

TEST_F(Spma, DrawsSpectraSlitEdgesAndSkyBands) {
    InTempDir tmp;
    tmp.dir().write("slits.axf", kSlits);
    // The name without its extension.
    const std::string out = run("slits\n" + kCentre + kPairs + kRest);
    EXPECT_TRUE(like(out,
                     "  Enter axf file name: "
                     "  Enter center wavelength [<any>]: "
                     "  Enter 2 pairs of (ypix,ang/pix) values --\n"
                     "     enter pair 1 [<any>]: "
                     "     enter pair 2 [<any>]: "
                     "  Enter xshift of spectral image from axf [<any>pix]: "
                     "  Enter thickness of spectrum to be mapped [<any> pix]: "
                     "  Enter mask image size [<any>]: "))
        << out;
    EXPECT_EQ(pic.nii(2), 80);
    EXPECT_EQ(pic.njj(2), 515);
    EXPECT_EQ(pic.nfl(6, 2), 1);
    // Every pixel of the mask: the old values are cleared.
    EXPECT_EQ(picture(2, 80, 515), three_slits());
    others_untouched();
}

// The frame a mask is drawn into is remembered: "crmo" and "crms" offer it.
TEST_F(Spma, RemembersTheFrameItDrewInto) {
    InTempDir tmp;
    tmp.dir().write("slits.axf", kSlits);
    run("slits\n" + kCentre + kPairs + kRest);
    EXPECT_EQ(spma_frame(), 2);
}

TEST_F(Spma, AsksForTheMaskFrame) {
    InTempDir tmp;
    tmp.dir().write("slits.axf", kSlits);
    ConsoleCapture cap("2\nslits.axf\n" + kCentre + kPairs + kRest);
    spectromask(0, p);
    EXPECT_EQ(cap.output().rfind("  ....Enter FIRST frame number...:   Enter axf file name: ", 0), 0u) << cap.output();
    EXPECT_EQ(picture(2, 80, 515), three_slits());
    others_untouched();
}

TEST_F(Spma, HalfThicknessFromThicknessAndMagnitude) {
    struct Case {
        const char* thickness;
        const char* magnitude;
        int i1, i2;  // columns of the spectrum
    } cases[] = {
        {"7", "19.5", 37, 44},   // 3 + 0.5: 36.5 .. 43.5
        {"7", "22", 37, 43},     // 3
        {"7", "20.99", 37, 43},  // not a whole magnitude brighter
        {"7", "17", 36, 45},     // 3 + 1.5
        {"8", "22", 36, 44},     // 4
        {"6.9", "22", 37, 43},   // INT(3.45)
        {"1", "22", 40, 40},     // 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.thickness) + " pix, magnitude " + c.magnitude);
        InTempDir tmp;
        SetUp();
        tmp.dir().write("one.axf", axf(0.0f, 20.0f, {std::string("1 40 100 -15 15 0 ") + c.magnitude}));
        // No sky line within 34.5 A of 9000 A.
        run("one.axf\n9000\n" + kPairs + "0\n" + c.thickness + "\n80 200\n");
        EXPECT_EQ(picture(2, 80, 200),
                  painted(80, 200, {{c.i1, c.i2, 90, 110, 10}, {24, 26, 90, 110, 10}, {54, 56, 90, 110, 10}}));
    }
}

TEST_F(Spma, SkyBandsFromTheDispersion) {
    // One slit at xm 40, ym 450, ends at -10 and +10, magnitude 22; length
    // 100, thickness 7, no I shift.
    struct Case {
        const char* name;
        float shift;
        std::string pairs, centre;
        std::vector<Paint> bands;  // columns 28..53
    } cases[] = {
        // d = 3.45, bands of 18 / 3.525 = 5.106 rows: R = 490.551 gives 485..496.
        {"5890 at R 490.55", 0.0f, kPairs, "5750.1", {{28, 53, 485, 496, 100}}},
        {"5577 at the lower end", 0.0f, kPairs, "5749.5", {{28, 53, 486, 496, 100}}},
        {"5890 at the upper end", 0.0f, kPairs, "5717.5", {{28, 53, 404, 414, 100}}},
        // d = 2: bands of 9 rows about R = 470.
        {"flat dispersion", 0.0f, "450 2\n1600 2\n", "5850", {{28, 53, 461, 479, 100}}},
        // d = 2 + 2 (450 - 350) / 200 = 3, bands of 18 / 3 = 6 rows.
        {"dispersion between the pairs", 0.0f, "350 2\n550 4\n", "5800", {{28, 53, 474, 486, 100}}},
        // The range 5735 -+ 150 misses 5890; shifted by 10 pixels (30 A) it
        // holds it, at R = 450 + 155 / 3.
        {"unshifted range", 0.0f, "350 2\n550 4\n", "5735", {}},
        {"shifted range", 10.0f, "350 2\n550 4\n", "5735", {{28, 53, 496, 508, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InTempDir tmp;
        SetUp();
        tmp.dir().write("one.axf", axf(c.shift, 100.0f, {"1 40 450 -10 10 0 22"}));
        run("one.axf\n" + c.centre + "\n" + c.pairs + "0\n7\n80 515\n");
        const int ja = 400 + static_cast<int>(c.shift), jb = 500 + static_cast<int>(c.shift);
        std::vector<Paint> want = {{37, 43, ja, jb, 10}, {29, 31, ja, jb, 10}, {49, 51, ja, jb, 10}};
        want.insert(want.end(), c.bands.begin(), c.bands.end());
        EXPECT_EQ(picture(2, 80, 515), painted(80, 515, want));
    }
}

TEST_F(Spma, OffersTheLastAnswers) {
    InTempDir tmp;
    tmp.dir().write("slits.axf", kSlits);
    run("slits.axf\n6000\n400 3.5\n1500 3.7\n-1.5\n9\n70 500\n");
    const auto first = picture(2, 70, 500);
    // Blank answers take what is offered.
    words.assign(words.size(), kJunk);
    const std::string out = run("slits.axf\n\n\n\n\n\n\n");
    EXPECT_EQ(out,
              "  Enter axf file name: "
              "  Enter center wavelength [ 6000.0]: "
              "  Enter 2 pairs of (ypix,ang/pix) values --\n"
              "     enter pair 1 [ 400.0  3.50]: "
              "     enter pair 2 [1500.0  3.70]: "
              "  Enter xshift of spectral image from axf [-1.5pix]: "
              "  Enter thickness of spectrum to be mapped [  9.0 pix]: "
              "  Enter mask image size [   70  500]: ");
    EXPECT_EQ(picture(2, 70, 500), first);
    EXPECT_EQ(pic.nii(2), 70);
    EXPECT_EQ(pic.njj(2), 500);
    // The first mask was drawn at all: the first slit's spectrum and band.
    EXPECT_EQ(first[static_cast<std::size_t>(449) * 70 + 28], 10);
    EXPECT_GT(std::count(first.begin(), first.end(), 100), 0);
}

TEST_F(Spma, BadPairsAreAskedAgainFromPairOne) {
    const std::string bad[] = {
        "450 0\n1600 3.6\n",       // a zero dispersion
        "450 3.45\n1600 0\n",
        "450 3.45\n1600 -3.45\n",  // dispersions summing to 0
        "450 3.45\n450 3.6\n",     // equal rows
        "x\n",                     // no numbers at pair 1
        "450\n",
        "450 3.45\ny z\n",         // ... or at pair 2
    };
    for (const std::string& b : bad) {
        SCOPED_TRACE(b);
        InTempDir tmp;
        SetUp();
        tmp.dir().write("slits.axf", kSlits);
        const std::string out = run("slits.axf\n" + kCentre + b + kPairs + kRest);
        EXPECT_EQ(count(out, "  Enter 2 pairs of (ypix,ang/pix) values --\n"), 2);
        EXPECT_EQ(count(out, "     enter pair 1 ["), 2);
        EXPECT_EQ(count(out, std::string(kInputError) + "\n"), 1);
        EXPECT_EQ(picture(2, 80, 515), three_slits());
    }
}

TEST_F(Spma, MaskSizesBeyondTheFramesAreAskedAgain) {
    InTempDir tmp;
    tmp.dir().write("slits.axf", kSlits);
    const std::string out = run("slits.axf\n" + kCentre + kPairs + "2\n7\n0 10\n91 10\n80 521\n-1 5\nab\n80 515\n");
    const std::string refused = "  *** size must be 1 to    90 X   520 ***\n";
    EXPECT_EQ(count(out, refused), 4);
    EXPECT_EQ(count(out, std::string(kInputError) + "\n"), 1);
    EXPECT_EQ(count(out, "  Enter mask image size ["), 6);
    EXPECT_EQ(picture(2, 80, 515), three_slits());
}

TEST_F(Spma, EmptySlitFileGivesAnEmptyMaskOfTheFullSize) {
    InTempDir tmp;
    tmp.dir().write("none.axf", "");
    const std::string out = run("none.axf\n" + kCentre + kPairs + "2\n7\n90 520\n");
    EXPECT_TRUE(like(out, "  Enter axf file name:   +++ axf file empty +++\n  Enter center wavelength [<any>"));
    const auto s = p.frame(2);
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](std::int32_t v) { return v == 0; }));
    EXPECT_EQ(pic.nii(2), 90);
    EXPECT_EQ(pic.njj(2), 520);
    others_untouched();
}

TEST_F(Spma, EndOfInputLeavesTheFrameAlone) {
    const std::string inputs[] = {
        "",
        "nosuch\n",
        "slits.axf\n",
        "slits.axf\n" + kCentre,
        "slits.axf\n" + kCentre + "450 3.45\n",
        "slits.axf\n" + kCentre + kPairs,
        "slits.axf\n" + kCentre + kPairs + "2\n",
        "slits.axf\n" + kCentre + kPairs + "2\n7\n",
        "slits.axf\n" + kCentre + kPairs + "2\n7\n0 0\n",
    };
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        InTempDir tmp;
        SetUp();
        tmp.dir().write("slits.axf", kSlits);
        run(input);
        const auto s = p.frame(2);
        EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](std::int32_t v) { return v == kJunk; }));
        EXPECT_EQ(pic.nii(2), kNu);
        EXPECT_EQ(pic.njj(2), kNv);
        EXPECT_EQ(pic.nfl(6, 2), 0);
    }
}

// ---------------------------------------------------------------- spbx

// One box of the search: its first row or column and its statistics
// measured here.
struct Sample {
    int start = 0;
    double mean = 0.0, sigma = 0.0;
};

class Spbx : public SpecMask {
protected:
    // Frame 1: level 1000 with noise of quiet_sigma inside [q1, q2] along
    // the spectrum (rows when along J, columns when along I) and 20
    // elsewhere; frame 2: the mask.
    void noisy(bool along_j, int q1, int q2, double quiet_sigma) {
        Noise n(17);
        for (int j = 1; j <= pic.njj(1); ++j)
            for (int i = 1; i <= pic.nii(1); ++i) {
                const int t = along_j ? j : i;
                const double s = t >= q1 && t <= q2 ? quiet_sigma : 20.0;
                p.ix(i, j, 1) = static_cast<std::int32_t>(std::lround(1000.0 + s * n()));
            }
    }
    // Mask frame 2: code inside columns i1..i2 and rows j1..j2, 0 elsewhere.
    void band(int i1, int i2, int j1, int j2, std::int32_t code = 10) {
        for (int j = 1; j <= pic.njj(2); ++j)
            for (int i = 1; i <= pic.nii(2); ++i) p.ix(i, j, 2) = i >= i1 && i <= i2 && j >= j1 && j <= j2 ? code : 0;
    }
    // Mean and sample sigma of frame 1 over columns i1..i2, rows j1..j2.
    Sample measure(int i1, int i2, int j1, int j2) const {
        double s = 0.0, s2 = 0.0;
        int n = 0;
        for (int j = j1; j <= j2; ++j)
            for (int i = i1; i <= i2; ++i) {
                const double v = p.ix(i, j, 1);
                s += v;
                s2 += v * v;
                ++n;
            }
        Sample m;
        m.mean = s / n;
        m.sigma = std::sqrt((s2 - s * m.mean) / (n - 1));
        return m;
    }
    // Runs "spbx" on picture 1 and mask 2; the lines printed.
    std::vector<std::string> run() {
        const auto a = p.frame(1), b = p.frame(2);
        const std::vector<std::int32_t> before1(a.begin(), a.end()), before2(b.begin(), b.end());
        ConsoleCapture cap("");
        pickspecbox(1, 2, p);
        // The picture and the mask are only read.
        EXPECT_TRUE(std::equal(a.begin(), a.end(), before1.begin()));
        EXPECT_TRUE(std::equal(b.begin(), b.end(), before2.begin()));
        return cap.lines();
    }
    void set_box1(int i1, int i2, int j1, int j2, int nbox) {
        box.ibox(1, 1) = i1;
        box.ibox(2, 1) = i2;
        box.ibox(3, 1) = j1;
        box.ibox(4, 1) = j2;
        box.nbox = nbox;
    }
    void expect_box1(int i1, int i2, int j1, int j2, int nbox) const {
        EXPECT_EQ(box.ibox(1, 1), i1);
        EXPECT_EQ(box.ibox(2, 1), i2);
        EXPECT_EQ(box.ibox(3, 1), j1);
        EXPECT_EQ(box.ibox(4, 1), j2);
        EXPECT_EQ(box.nbox, nbox);
    }

    // Checks the lines of a search over the spectrum box i1..i2 x j1..j2
    // found from the centre (ic, jc); returns the chosen box centre.
    int check_search(const std::vector<std::string>& lines, int ic, int jc, int i1, int i2, int j1, int j2) {
        std::string all;
        for (const auto& l : lines) all += "\n  |" + l;
        SCOPED_TRACE(all);
        const bool along_j = j2 - j1 > i2 - i1;
        // The boxes: 62 pixels from start b, b stepped by 10 from 61 past the
        // spectrum's first pixel while it stays 91.5 (J) or 61 (I) short of its end.
        std::vector<Sample> boxes;
        for (int b = (along_j ? j1 : i1) + 71; boxes.size() < 400; b += 10) {
            if (along_j ? b > j2 - 91.5 : b > i2 - 61) break;
            Sample s = along_j ? measure(i1, i2, b, std::min(b + 61, pic.njj(1)))
                               : measure(b, std::min(b + 61, pic.nii(1)), j1, j2);
            s.start = b;
            boxes.push_back(s);
        }
        const int n = static_cast<int>(boxes.size());
        const int runs = n - 9;
        EXPECT_GE(runs, 1);
        if (runs < 1) return 0;
        std::size_t at = 0;
        auto next = [&]() -> std::string { return at < lines.size() ? lines[at++] : std::string("<missing>"); };
        std::string l = next();
        EXPECT_EQ(l.rfind(" ... initial center i j: ", 0), 0u) << l;
        EXPECT_EQ(numbers(l.substr(24)), (std::vector<double>{double(ic), double(jc)}));
        l = next();
        EXPECT_TRUE(like(l, " ... spectrum box identified: <any> size: <any>")) << l;
        EXPECT_EQ(numbers(l), (std::vector<double>{double(i1), double(i2), double(j1), double(j2), double(i2 - i1 + 1),
                                                   double(j2 - j1 + 1)}));
        const std::regex box_line(R"([ 0-9]{3} box central pix: [ 0-9]{4}  ave:.{8} sigma: .{7})");
        for (int k = 1; k <= n; ++k) {
            l = next();
            EXPECT_TRUE(std::regex_match(l, box_line)) << l;
            const std::vector<double> v = numbers(l);
            if (v.size() != 4u) {
                ADD_FAILURE() << l;
                continue;
            }
            const Sample& s = boxes[static_cast<std::size_t>(k - 1)];
            EXPECT_EQ(v[0], k);
            EXPECT_EQ(v[1], s.start + 30) << l;
            EXPECT_NEAR(v[2], s.mean, 0.0051) << l;
            EXPECT_NEAR(v[3], s.sigma, 0.00051) << l;
        }
        l = next();
        EXPECT_EQ(l.rfind("  total number of points checked: ", 0), 0u) << l;
        EXPECT_EQ(numbers(l), (std::vector<double>{double(n)}));
        // Mean and sigma of the box sigmas, then of the box means.
        for (const char* label : {"  average sigma and sigma sigma: ", "  average average and sigma ave: "}) {
            const bool sig = label[10] == 's';
            double s = 0.0, s2 = 0.0;
            for (const Sample& b : boxes) {
                const double x = sig ? b.sigma : b.mean;
                s += x;
                s2 += x * x;
            }
            l = next();
            EXPECT_EQ(l.rfind(label, 0), 0u) << l;
            const std::vector<double> v = numbers(l);
            if (v.size() != 2u) {
                ADD_FAILURE() << l;
                continue;
            }
            EXPECT_NEAR(v[0], s / n, 0.001 * std::fabs(s / n)) << l;
            if (sig) {
                EXPECT_NEAR(v[1], std::sqrt((s2 - s * s / n) / (n - 1)), 0.01) << l;
            }
        }
        // One line per run of nine: the run, the centre of its box k+5, the
        // mean of its sigmas and its rank, the sigma of its sigmas and its rank.
        std::vector<double> mean(runs), sigma(runs);
        std::vector<int> rank_mean(runs), rank_sigma(runs);
        for (int k = 1; k <= runs; ++k) {
            l = next();
            const std::vector<double> v = numbers(l);
            if (v.size() != 6u) {
                ADD_FAILURE() << l;
                return 0;
            }
            double s = 0.0;
            for (int m = k; m <= k + 8; ++m) s += boxes[static_cast<std::size_t>(m - 1)].sigma;
            EXPECT_EQ(v[0], k) << l;
            EXPECT_EQ(v[1], boxes[static_cast<std::size_t>(k + 4)].start + 30) << l;
            EXPECT_NEAR(v[2], s / 9.0, 0.002) << l;
            const std::size_t u = static_cast<std::size_t>(k - 1);
            mean[u] = v[2];
            rank_mean[u] = static_cast<int>(v[3]);
            sigma[u] = v[4];
            rank_sigma[u] = static_cast<int>(v[5]);
        }
        // The ranks order the runs: 1 for the smallest.
        for (const auto& [value, rank] : {std::pair{&mean, &rank_mean}, std::pair{&sigma, &rank_sigma}}) {
            std::vector<int> sorted = *rank;
            std::sort(sorted.begin(), sorted.end());
            for (int k = 0; k < runs; ++k) EXPECT_EQ(sorted[static_cast<std::size_t>(k)], k + 1);
            for (int a = 0; a < runs; ++a)
                for (int b = 0; b < runs; ++b)
                    if ((*rank)[static_cast<std::size_t>(a)] < (*rank)[static_cast<std::size_t>(b)]) {
                        EXPECT_LE((*value)[static_cast<std::size_t>(a)], (*value)[static_cast<std::size_t>(b)]);
                    }
        }
        // The chosen run: the first with the smallest sum of squared ranks.
        int best = 0, best_sum = 1 << 30;
        for (int k = 0; k < runs; ++k) {
            const int s = rank_mean[static_cast<std::size_t>(k)] * rank_mean[static_cast<std::size_t>(k)] +
                          rank_sigma[static_cast<std::size_t>(k)] * rank_sigma[static_cast<std::size_t>(k)];
            if (s < best_sum) {
                best_sum = s;
                best = k;
            }
        }
        l = next();
        EXPECT_TRUE(like(l, " rank <any> /<any>")) << l;
        const std::vector<double> r = numbers(l);
        EXPECT_EQ(r.size(), 2u) << l;
        if (r.size() == 2u) {
            EXPECT_NEAR(r[0], std::sqrt(double(best_sum)), 1e-5) << l;
            EXPECT_EQ(r[1], runs) << l;
        }
        const Sample& chosen = boxes[static_cast<std::size_t>(best + 5)];
        const int c = chosen.start + 30;
        const int bi1 = along_j ? i1 : c - 30, bi2 = along_j ? i2 : c + 31;
        const int bj1 = along_j ? c - 30 : j1, bj2 = along_j ? c + 31 : j2;
        l = next();
        EXPECT_TRUE(like(l, "  --- Central ij <any> ave/sig: <any>")) << l;
        const std::vector<double> cv = numbers(l);
        EXPECT_EQ(l.size(), 17u + 10u + 10u + 18u) << l;
        if (cv.size() == 4u) {
            EXPECT_EQ(cv[0], along_j ? (i1 + i2) / 2 : c) << l;
            EXPECT_EQ(cv[1], along_j ? c : (j1 + j2) / 2) << l;
            EXPECT_NEAR(cv[2], chosen.mean, 0.0006) << l;
            EXPECT_NEAR(cv[3], chosen.sigma, 0.0006) << l;
        } else {
            ADD_FAILURE() << l;
        }
        char limits[80];
        std::snprintf(limits, sizeof limits, " box limits (i1,i2,j1,j2): %5d%5d%5d%5d", bi1, bi2, bj1, bj2);
        EXPECT_EQ(next(), limits);
        EXPECT_EQ(at, lines.size());
        expect_box1(bi1, bi2, bj1, bj2, 1);
        return c;
    }
};

TEST_F(Spbx, QuietStretchAlongJBecomesBox1) {
    make(100, 500);
    noisy(true, 200, 379, 2.0);
    band(45, 55, 20, 480);
    for (int j = 300; j <= 305; ++j)  // a sky band counts as spectrum too
        for (int i = 45; i <= 55; ++i) p.ix(i, j, 2) = 100;
    set_box1(3, 4, 5, 6, 4);
    const int c = check_search(run(), 50, 250, 46, 54, 21, 479);
    // The chosen box lies wholly in the quiet stretch.
    EXPECT_GE(c - 30, 200);
    EXPECT_LE(c + 31, 379);
}

TEST_F(Spbx, SpectrumAlongIGivesABox62ColumnsWide) {
    make(500, 100);
    noisy(false, 200, 379, 2.0);
    band(1, 500, 45, 55);  // to both edges: the box runs from column 2 to 499
    const int c = check_search(run(), 250, 50, 2, 499, 46, 54);
    EXPECT_GE(c - 30, 200);
    EXPECT_LE(c + 31, 379);
    EXPECT_EQ(box.ibox(2, 1) - box.ibox(1, 1) + 1, 62);
    EXPECT_EQ(box.ibox(3, 1), 46);
    EXPECT_EQ(box.ibox(4, 1), 54);
}

TEST_F(Spbx, SpectrumFoundOnTheDiagonal) {
    make(500, 500);
    noisy(true, 200, 379, 2.0);
    band(300, 310, 20, 480);  // the centre (250, 250) is off it; (300, 300) on it
    const int c = check_search(run(), 300, 300, 301, 309, 21, 479);
    EXPECT_GE(c - 30, 200);
    EXPECT_LE(c + 31, 379);
}

TEST_F(Spbx, NoSpectrumOnTheDiagonalAborts) {
    struct Case {
        const char* name;
        int nu, nv, i1, i2, j1, j2;  // the mask's band
    } cases[] = {
        {"band left of the diagonal", 500, 500, 20, 30, 1, 500},
        {"band below the start", 500, 500, 1, 500, 100, 120},
        {"empty mask", 200, 300, 1, 0, 1, 0},
        {"diagonal leaves through the top", 500, 300, 200, 240, 1, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        make(c.nu, c.nv);
        noisy(true, 1, 0, 2.0);
        band(c.i1, c.i2, c.j1, c.j2);
        set_box1(3, 4, 5, 6, 4);
        EXPECT_EQ(run(), (std::vector<std::string>{" ++ no spectrum found, aborted ++ "}));
        expect_box1(3, 4, 5, 6, 4);
    }
}

TEST_F(Spbx, AsksForThePictureAndTheMask) {
    make(100, 200);
    band(1, 0, 1, 0);
    set_box1(3, 4, 5, 6, 4);
    ConsoleCapture cap("1\n2\n");
    pickspecbox(0, 0, p);
    EXPECT_EQ(cap.output(),
              "  ....Enter frame number...:   ...Enter mask frame number:  ++ no spectrum found, aborted ++ \n");
    expect_box1(3, 4, 5, 6, 4);
}

TEST_F(Spbx, TenBoxesAtLeast) {
    // Spectrum rows 20..265: the box runs over rows 21..264 and the boxes
    // start at rows 92, 102, .. 172 (nine); with rows to 275 a tenth
    // starts at 182 and the one run of nine chooses box 6 (rows 142..203).
    make(100, 500);
    noisy(true, 1, 0, 2.0);
    band(45, 55, 20, 265);
    set_box1(3, 4, 5, 6, 4);
    std::vector<std::string> lines = run();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_TRUE(like(lines[1], " ... spectrum box identified: <any> size: <any>")) << lines[1];
    EXPECT_EQ(numbers(lines[1]), (std::vector<double>{46, 54, 21, 264, 9, 244}));
    EXPECT_TRUE(like(lines[10], "  9 box central pix:  202  ave:<any>"));
    EXPECT_EQ(lines[11], " ++ too few boxes along the spectrum, aborted ++ ");
    expect_box1(3, 4, 5, 6, 4);

    band(45, 55, 20, 275);
    lines = run();
    ASSERT_GE(lines.size(), 12u);
    EXPECT_TRUE(like(lines[11], " 10 box central pix:  212  ave:<any>"));
    // The one run: box 6 in the middle, ranks 1 and 1.
    const std::vector<double> run1 = numbers(lines[15]);
    ASSERT_EQ(run1.size(), 6u) << lines[15];
    EXPECT_EQ(run1[0], 1);
    EXPECT_EQ(run1[1], 172);
    EXPECT_EQ(run1[3], 1);
    EXPECT_EQ(run1[5], 1);
    const std::vector<double> rank = numbers(lines[16]);
    ASSERT_EQ(rank.size(), 2u) << lines[16];
    EXPECT_NEAR(rank[0], std::sqrt(2.0), 1e-5);
    EXPECT_EQ(rank[1], 1);
    expect_box1(46, 54, 142, 203, 1);
}

TEST_F(Spbx, AtMost400BoxesOfAnySize) {
    // The spectrum fills 110 columns over every row: boxes of 108 x 62
    // pixels (more than 5000), 414 of them along J but only 400 taken.
    // Pixel values are the row numbers, so a box's mean is its middle row.
    make(120, 4300);
    for (int j = 1; j <= 4300; ++j)
        for (int i = 1; i <= 120; ++i) p.ix(i, j, 1) = j;
    band(1, 110, 1, 4300);
    const std::vector<std::string> lines = run();
    ASSERT_GE(lines.size(), 403u);
    EXPECT_EQ(numbers(lines[1]), (std::vector<double>{2, 109, 2, 4299, 108, 4298}));
    for (int k = 1; k <= 400; ++k) {
        const std::string& l = lines[static_cast<std::size_t>(k + 1)];
        const std::vector<double> v = numbers(l);
        ASSERT_EQ(v.size(), 4u) << l;
        const int b = 63 + 10 * k;
        EXPECT_EQ(v[0], k) << l;
        EXPECT_EQ(v[1], b + 30) << l;
        EXPECT_EQ(v[2], b + 30.5) << l;
    }
    EXPECT_EQ(lines[402], "  total number of points checked:  400");
    EXPECT_EQ(box.nbox, 1);
    EXPECT_EQ(box.ibox(1, 1), 2);
    EXPECT_EQ(box.ibox(2, 1), 109);
    EXPECT_EQ(box.ibox(4, 1) - box.ibox(3, 1), 61);
}

}  // namespace
