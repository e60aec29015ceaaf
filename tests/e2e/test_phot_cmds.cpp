// Aperture photometry through the real program: "phot" on a read list with
// its diameters given and offered again, its lines on the terminal and in
// the .phm file, no file, and an empty list; "1pho" with the picture's
// centre as the first default and "lpho" with its loop; "auph" on a field
// of stars and galaxies, ended by the end of input at the plot question,
// which still writes the file; "see" on a star; "isop" net counts of one
// galaxy on a low and a high sky.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/disc.h"
#include "support/picture.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_end;
using xovtest::in_order;
using xovtest::joined;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

struct Obj {
    int i, j;
};

using xovtest::add_disc;
using xovtest::occurrences;

// The picture as name.fits and the list as name.pos, in the list's order.
void write_field(const TempDir& dir, const std::string& name, xovtest::Picture& pict, const std::vector<Obj>& list) {
    xovtest::write_field(dir, name, pict, "test list", list);
}

// Three stars on a noisy sky of 1000.
void star_field(const TempDir& dir) {
    xovtest::Picture pict = xovtest::noisy_field(160, 120, 7, {{40.3, 30.6, 60000.0}, {100.7, 70.2, 30000.0}, {120.4, 95.5, 15000.0}});
    write_field(dir, "stars", pict, {{40, 31}, {101, 70}, {120, 96}});
}

// The phot lines of an output: the first may follow the command prompt or
// the diameter question on its line.
std::vector<std::string> phot_lines(const std::vector<std::string>& out) {
    std::vector<std::string> v;
    // A centre of 1000 or more has one decimal fewer in its six columns.
    static const std::regex line(R"( [ 0-9]{3} (?:[-0-9 ]{3}\.[0-9]{2}|[-0-9 ]{4}\.[0-9]) (?:[-0-9 ]{3}\.[0-9]{2}|[-0-9 ]{4}\.[0-9]) [-0]\.[0-9]{4}E[-+][0-9]{2} [-0-9 ]{3}\.[0-9]{3}[-0-9 ]{6}\.[0-9](?:[-0-9 ]{6}\.[0-9]{3}){5}$)");
    std::smatch m;
    for (const std::string& l : out)
        if (std::regex_search(l, m, line)) v.push_back(m[0]);
    return v;
}

TEST(PhotE2E, PhotOnAListAndOneObject) {
    TempDir dir;
    star_field(dir);
    const XovRun r = run_xov(dir,
                             "rdis 1 stars\n"
                             "rpof 1 stars\n"
                             "phot 1 first comment 10 30\n"
                             "phot 1\n"
                             "second\n"
                             "\n"
                             "\n"
                             "phot 1 n\n"
                             "\n"
                             "1pho 1\n"
                             "\n"
                             "\n"
                             "lpho 1 101 70 10 30\n"
                             "ac\n"
                             "40 31\n"
                             "12 40\n"
                             "\n"
                             "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const auto lines = phot_lines(r.lines);
    ASSERT_EQ(lines.size(), 9u) << r.output;
    // The same lines in both files and on the terminal, three times.
    const auto first = split_lines(dir.read("first.phm"));
    EXPECT_EQ(first, std::vector<std::string>(lines.begin(), lines.begin() + 3));
    EXPECT_EQ(split_lines(dir.read("second.phm")), first);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()), first);
    EXPECT_FALSE(dir.exists("n.phm"));
    // Columns: number, centre near the star, counts, magnitude from them.
    for (int k = 0; k < 3; ++k) {
        const std::string& l = first[static_cast<std::size_t>(k)];
        EXPECT_EQ(std::stoi(l.substr(1, 3)), k + 1);
        const double counts = std::stod(l.substr(19, 10)), mag = std::stod(l.substr(30, 7));
        EXPECT_NEAR(mag, -2.5 * std::log10(counts), 0.002) << l;
    }
    EXPECT_NEAR(std::stod(first[0].substr(5, 6)), 40.3, 0.35);
    EXPECT_NEAR(std::stod(first[0].substr(12, 6)), 30.6, 0.35);
    // The diameters of the first run offered by the next ones.
    EXPECT_EQ(occurrences(r.lines, "   Default inner and outer diameter:   10   30"), 4) << r.output;
    // "1pho": the picture's centre first; "lpho" asks for both after "ac".
    EXPECT_EQ(occurrences(r.lines, "   Enter pixel co-ord (int) of object (default   80   60): "), 1) << r.output;
    EXPECT_EQ(occurrences(r.lines, "   Enter pixel co-ord (int) of object (default  101   70): "), 1) << r.output;
    EXPECT_EQ(occurrences(r.lines, "   centroid:"), 3);
    EXPECT_EQ(occurrences(r.lines, "     No. of pix.:    81   e:"), 2);
    EXPECT_EQ(occurrences(r.lines, "     No. of pix.:   113   e:"), 1);
    EXPECT_EQ(occurrences(r.lines, "   ENTER: a=change aper., c=co-ord, ac=both, <cr>=out: "), 2);
}

TEST(PhotE2E, EmptyListGivesAnEmptyFileAndIllegalSizesAreRefused) {
    TempDir dir;
    star_field(dir);
    dir.write("none.pos", "     0 nothing" + std::string(53, ' ') + "\n");
    const XovRun r = run_xov(dir,
                             "rdis 1 stars\n"
                             "rpof 1 none\n"
                             "phot 1 empty nothing 10 30\n"
                             "rpof 1 stars\n"
                             "phot 1 n x 30 30\n"
                             "0 30\n"
                             "121 150\n"
                             "10 456\n"
                             "8 20\n"
                             "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(dir.exists("empty.phm"));
    EXPECT_EQ(dir.read("empty.phm"), "");
    EXPECT_EQ(occurrences(r.lines, "  **** ILLEGAL APERTURE SIZE **** "), 4) << r.output;
    EXPECT_EQ(phot_lines(r.lines).size(), 3u);
}

// A diameter answer the question refuses (one number, or a pair with the
// inner diameter above the outer) says that two diameters are wanted and
// within which limits, then asks again.
TEST(PhotE2E, RefusedDiametersSayWhatIsWanted) {
    TempDir dir;
    star_field(dir);
    const XovRun r = run_xov(dir,
                             "rdis 1 stars\n"
                             "rpof 1 stars\n"
                             "phot 1 n\n"
                             "12\n"
                             "30 10\n"
                             "10 30\n"
                             "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string wanted = "   +++ two diameters wanted, inner (OBJECT) below outer (SKY): inner 1 to  120, outer up to  160 +++";
    const std::string ask = "   Enter inner (OBJECT) and outer diameter (SKY), INTEGERS: ";
    EXPECT_TRUE(in_order(r.lines, {ask + "     ++++ input ERROR, try again ++++   ", wanted, ask + "  **** ILLEGAL APERTURE SIZE **** ",
                                   wanted}))
        << r.output;
    EXPECT_EQ(occurrences(r.lines, wanted), 2) << r.output;
    EXPECT_EQ(phot_lines(r.lines).size(), 3u) << r.output;
}

// An object 4 pixels from the picture's last column with a bright star
// just beyond it: the moment fit's surface has its stationary point far off
// the picture.  That centre is not taken: the object keeps its position and
// the shape values of no fit, a line says so, and the counts stand.
TEST(PhotE2E, FittedCentreOffThePictureIsNotTaken) {
    TempDir dir;
    xovtest::Picture pict(100, 100, 1);
    pict.noise(1000.0, 10.0, -7);
    pict.star(96.0, 50.0, 3000.0, 1.5);
    pict.star(103.0, 44.0, 20000.0, 2.5);
    xovtest::reset_picture_records();
    write_field(dir, "edge", pict, {{96, 50}});
    const XovRun r = run_xov(dir, "rdis 1 edge\nrpof 1 edge\nphot 1 edge x 21 52\n1pho 1 96 50 21 52\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    // The note names the centre refused: off the picture's 100 columns or
    // farther than 10.5 pixels from the start.
    static const std::regex note(R"(  \+\+ fitted centre([ 0-9.*-]{8})([ 0-9.*-]{8}) not taken, start position kept$)");
    int notes = 0;
    for (const std::string& l : r.lines) {
        std::smatch m;
        if (!std::regex_search(l, m, note)) continue;
        ++notes;
        const double x = std::stod(m[1]), y = std::stod(m[2]);
        EXPECT_TRUE(x > 100.5 || std::hypot(x - 96.0, y - 50.0) > 10.5) << l;
    }
    EXPECT_EQ(notes, 2) << r.output;
    const auto file = split_lines(dir.read("edge.phm"));
    ASSERT_EQ(file.size(), 1u) << dir.read("edge.phm");
    const std::string& l = file[0];
    EXPECT_EQ(phot_lines(r.lines), file);
    // The start position, inside the picture and the aperture; no shape.
    EXPECT_EQ(l.substr(5, 13), " 96.00  50.00");
    const double counts = std::stod(l.substr(19, 10)), mag = std::stod(l.substr(30, 7));
    EXPECT_GT(counts, 0.0);
    EXPECT_NEAR(mag, -2.5 * std::log10(counts), 0.002) << l;
    EXPECT_EQ(l.substr(45, 30), "     0.000     0.000     0.000") << l;
    EXPECT_EQ(occurrences(r.lines, "   e: 0.00  ang:  0.00  rad:  0.00 fc:   96.00   50.00"), 1) << r.output;
}

// A frame 1200 pixels wide: the fitted I of every object beyond column 999
// is written as a number (one decimal fewer in the same six columns), on
// the terminal and in the .phm, and the program's own column reader
// ("frpo" of "posf") takes every object back at its place.
TEST(PhotE2E, CentresOfAThousandAndMoreAreWrittenAsNumbers) {
    TempDir dir;
    const std::vector<xovtest::Star> stars = {{120.3, 150.4, 40000.0}, {640.6, 120.2, 40000.0}, {999.7, 180.7, 40000.0},
                                              {1050.2, 90.6, 40000.0}, {1120.8, 200.3, 40000.0}, {1175.4, 150.2, 40000.0}};
    std::vector<Obj> list;
    for (const xovtest::Star& st : stars) list.push_back({static_cast<int>(std::lround(st.x)), static_cast<int>(std::lround(st.y))});
    xovtest::Picture pict = xovtest::noisy_field(1200, 300, 5, stars);
    write_field(dir, "wide", pict, list);
    const XovRun r = run_xov(dir,
                             "rdis 1 wide\n"
                             "rpof 1 wide\n"
                             "phot 1 wide x 10 30\n"
                             "posf\n"
                             "frpo 1\n"
                             "wide.phm\n"
                             "1 1\n"
                             "2 3\n"
                             "t 1\n"
                             "q\n"
                             "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const auto file = split_lines(dir.read("wide.phm"));
    ASSERT_EQ(file.size(), stars.size()) << dir.read("wide.phm");
    for (std::size_t k = 0; k < stars.size(); ++k) {
        const std::string& l = file[k];
        if (l.find('*') != std::string::npos) {
            ADD_FAILURE() << "a field of asterisks: " << l;
            continue;
        }
        // The columns stay where they are: I in 6-11, J in 13-18.
        EXPECT_NEAR(std::stod(l.substr(5, 6)), stars[k].x, 0.35) << l;
        EXPECT_NEAR(std::stod(l.substr(12, 6)), stars[k].y, 0.35) << l;
        EXPECT_EQ(l[11], ' ') << l;
        const double counts = std::stod(l.substr(19, 10)), mag = std::stod(l.substr(30, 7));
        EXPECT_NEAR(mag, -2.5 * std::log10(counts), 0.002) << l;
        if (std::stod(l.substr(5, 6)) >= 1000.0) {
            EXPECT_EQ(l.substr(9, 1), ".") << "one decimal beyond column 999: " << l;
        }
    }
    EXPECT_EQ(phot_lines(r.lines), file) << r.output;
    // Read back by the program: every object, each at its pixel.
    const int t = find_end(r.lines, "  CURRENT POSITION FILE FOR FRAME 1");
    ASSERT_GE(t, 0) << r.output;
    ASSERT_LT(static_cast<std::size_t>(t) + 1 + stars.size(), r.lines.size());
    EXPECT_EQ(r.lines[static_cast<std::size_t>(t) + 1], "       6 objects --   Read from file - wide.phm") << r.output;
    for (std::size_t k = 0; k < stars.size(); ++k) {
        const std::string& l = r.lines[static_cast<std::size_t>(t) + 2 + k];
        std::istringstream in(l);
        int n = 0, code = -1, i = 0, j = 0;
        in >> n >> code >> i >> j;
        EXPECT_EQ(n, static_cast<int>(k) + 1) << l;
        EXPECT_EQ(i, list[k].i) << l;
        EXPECT_EQ(j, list[k].j) << l;
    }
}

// ---------------------------------------------------------------- auph

TEST(PhotE2E, AuphEndedAtThePlotQuestionStillWritesItsFile) {
    TempDir dir;
    // Five stars and two galaxies, 50 pixels apart.
    std::vector<xovtest::Star> stars;
    std::vector<Obj> list;
    for (int k = 0; k < 7; ++k) {
        const double x = 30.0 + 50.0 * (k % 4), y = 40.0 + 60.0 * (k / 4);
        list.push_back({static_cast<int>(x), static_cast<int>(y)});
        if (k != 1 && k != 5) stars.push_back({x, y, 80000.0 + 10000.0 * k});
    }
    xovtest::Picture pict = xovtest::noisy_field(200, 140, 3, stars);
    add_disc(pict, 80.0, 40.0, 150000.0, 3.0);
    add_disc(pict, 80.0, 100.0, 150000.0, 3.0);
    write_field(dir, "field", pict, list);
    // The reference star: the brightest; then the input ends.
    const XovRun r = run_xov(dir, "rdis 1 field\nrpof 1 field\nauph 1 gal \"stars and galaxies\" 23\n\n");
    ASSERT_TRUE(dir.exists("gal.phm")) << r.output;
    EXPECT_EQ(occurrences(r.lines, "  Do you want PLOT of classifier vs mag? y=dflt/n/p:   +++ end of input: no more questions, the results are kept +++"), 1)
        << r.output;
    const auto file = split_lines(dir.read("gal.phm"));
    ASSERT_EQ(file.size(), 2u + 3u * 7u) << dir.read("gal.phm");
    EXPECT_EQ(file[0].substr(0, 20), " stars and galaxies ");
    EXPECT_EQ(file[0].substr(44, 5), " auph");
    EXPECT_EQ(file[0].substr(68, 4), "   7");
    EXPECT_EQ(file[1].substr(0, 53), " SKY APERT: 54  1ST APERT:  3  LAST APERT: 23 2 SIZE:");
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        const std::string& a = file[static_cast<std::size_t>(3 * n - 1)];
        EXPECT_EQ(std::stoi(a.substr(0, 4)), n);
        EXPECT_EQ(std::stoi(a.substr(109, 2)), n == 2 || n == 6 ? 1 : 3) << a;
        const std::string& b = file[static_cast<std::size_t>(3 * n)];
        EXPECT_EQ(std::stoi(b.substr(4, 4)), list[static_cast<std::size_t>(n - 1)].i);
        EXPECT_EQ(std::stoi(b.substr(11, 4)), list[static_cast<std::size_t>(n - 1)].j);
        // Aperture 11 (23 pixels) on the third line, its last word: the
        // three leading reals before it each read as a number of its own
        // (a value that fills its field after another grows the line).
        const std::string& c = file[static_cast<std::size_t>(3 * n + 1)];
        std::istringstream words(c);
        std::vector<double> v;
        for (double x = 0.0; words >> x;) v.push_back(x);
        ASSERT_TRUE(words.eof()) << c;
        ASSERT_EQ(v.size(), 4u) << c;
        EXPECT_LT(v[3], std::stod(b.substr(23 + 9 * 8, 8)) + 0.02);
    }
}

TEST(PhotE2E, SeeOnAStar) {
    TempDir dir;
    xovtest::Picture pict = xovtest::noisy_field(100, 100, 4, {{50.0, 50.0, 200000.0}}, 2.0);
    write_field(dir, "star", pict, {{50, 50}});
    const XovRun r = run_xov(dir, "rdis 1 star\nsee 1 50 50 21\nsee 1\n\n\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    static const std::regex fw(R"(^  Estimated FWHM from object    1:([ 0-9.]{7}) pix$)");
    std::smatch m;
    std::vector<double> fwhm;
    for (const std::string& l : r.lines)
        if (std::regex_match(l, m, fw)) fwhm.push_back(std::stod(m[1]));
    ASSERT_EQ(fwhm.size(), 2u) << r.output;
    EXPECT_NEAR(fwhm[0] / (2.3548 * 2.0), 1.0, 0.1);
    EXPECT_EQ(fwhm[1], fwhm[0]);
    // The second "see" offers the position and the diameter used.
    EXPECT_EQ(occurrences(r.lines, "   Default co-ord:   50   50"), 1) << r.output;
    EXPECT_EQ(occurrences(r.lines, " dflt max obj diam= 21"), 1);
}

// "isop" on the same faint, wide galaxy with the same noise on skies of
// 1000 and 30000, through one isophote 5 above the sky (some 17,000
// pixels): the net counts written to the .sfp file agree within their
// quoted error.
TEST(PhotE2E, IsopNetCountsAreTheSameOnEverySkyLevel) {
    TempDir dir;
    std::vector<int> noise(200 * 200);
    std::mt19937 gen(3);
    std::normal_distribution<double> normal(0.0, 3.0);
    for (int& v : noise) v = static_cast<int>(std::lround(normal(gen)));
    for (const int sky : {1000, 30000}) {
        const std::string name = "gal" + std::to_string(sky) + ".fits";
        ASSERT_EQ(xovtest::write_fits(dir.file(name), {{200, 200, LONG_IMG, {}, [&](int i, int j) {
                                                           return sky + noise[static_cast<std::size_t>((j - 1) * 200 + i - 1)] +
                                                                  static_cast<int>(std::lround(200.0 * std::exp(-std::hypot(i - 100.0, j - 100.0) / 20.0)));
                                                       }}}),
                  0);
    }
    std::string script;
    for (const int sky : {1000, 30000}) {
        // No map, the centre, the sky typed with its sigma and uncertainty,
        // one level typed, the levels accepted, the file and its comment.
        script += "rdis 1 gal" + std::to_string(sky) + "\nisop 1\n\n100 100\nu\n" + std::to_string(sky) + " 3\n0.5\n1\nu\n" +
                  std::to_string(sky + 5) + "\n\niso" + std::to_string(sky) + "\ngalaxy\n";
    }
    const XovRun r = run_xov(dir, script + "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    struct Total {
        long npix;
        double net, err;
    };
    std::vector<Total> totals;
    for (const int sky : {1000, 30000}) {
        const auto lines = split_lines(dir.read("iso" + std::to_string(sky) + ".sfp"));
        ASSERT_EQ(lines.size(), 5u) << r.output;
        const std::string& l = lines[4];
        ASSERT_EQ(l.substr(5, 9), "# of pix:") << l;
        totals.push_back({std::stol(l.substr(14, 7)), std::stod(l.substr(37, 10)), std::stod(l.substr(60, 7))});
    }
    EXPECT_GT(totals[0].npix, 15000);
    EXPECT_EQ(totals[1].npix, totals[0].npix);
    EXPECT_NEAR(totals[1].net, totals[0].net, totals[0].err * totals[0].net);
}

}  // namespace
