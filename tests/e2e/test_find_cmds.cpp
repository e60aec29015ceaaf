// The object finder through the real program: "find" on a simulated star
// field (seeded noise, stars from below 5 sigma to bright, two stars
// saturated at a flat full-well plateau) with its lines, its .pos file
// column by column and the stars it finds; the name and comment questions
// (declined, too long, a second run into the same name); a frame that
// holds no list; the threshold asked, kept and given as an argument; the
// binned search "fins", the quick "qfnd", the connected areas "cfin", the
// saturated-peak search "satf" against the pipeline's saturation level;
// ghost images; end of input at the ghost questions; and seven stars
// found by every finder on skies of -2000, 0 and 1000.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/image.h"
#include "support/picture.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_end;
using xovtest::find_out;
using xovtest::joined;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

// ---------------------------------------------------------------- pictures

using xovtest::Image;

// A field drawn by the shared star-field helper, copied out of the store.
Image drawn(const xovtest::Field& fd, const std::vector<xovtest::Star>& stars) {
    xovtest::Picture store(fd.ni, fd.nj, 1);
    xovtest::draw_field(store.p(), 1, fd, stars);
    xovtest::reset_picture_records();  // draw_field sets the frame table of this process
    Image im(fd.ni, fd.nj, 0);
    for (int j = 1; j <= fd.nj; ++j)
        for (int i = 1; i <= fd.ni; ++i) im.at(i, j) = store.at(i, j);
    return im;
}

// The simulated field: 330 x 120 pixels (wide enough for the row sky),
// sky 1000 with Poisson and read noise (sigma about 32), twenty Gaussian
// stars (sigma 1.5) on two rows with fluxes from 1500 (peak about 3
// sigma) to 60000 (peak about 130 sigma), and two bright stars whose
// pixels stop at a full well below adusat (29000): 28500 and 27800.  A
// flat plateau below adusat is what a saturated star gives the local-
// maximum finder, each plateau pixel a peak that no neighbour exceeds.
constexpr int kNi = 330, kNj = 120;
constexpr double kSky = 1000.0;

struct Saturated {
    xovtest::Star s;
    int well;
};

struct SimField {
    Image im{kNi, kNj, 0};
    std::vector<xovtest::Star> stars;
    std::vector<double> snr;  // peak signal over the sky noise, per star
    std::vector<Saturated> sat;
};

const SimField& sim_field() {
    static const SimField f = [] {
        SimField s;
        xovtest::Field fd;
        fd.ni = kNi;
        fd.nj = kNj;
        fd.sky = kSky;
        fd.noise = true;
        fd.readnoise = 5.0;
        fd.seed = 5;
        std::mt19937 gen(9);
        std::uniform_real_distribution<double> jitter(-0.45, 0.45);
        for (int k = 0; k < 20; ++k) {
            const int cell = (k * 7) % 20;  // faint and bright mixed over the rows
            const double flux = 1500.0 * std::pow(40.0, k / 19.0);
            s.stars.push_back({30.0 + 30.0 * (cell % 10) + jitter(gen), 30.0 + 50.0 * (cell / 10) + jitter(gen), flux});
        }
        s.im = drawn(fd, s.stars);
        const double sigma = std::sqrt(kSky + fd.readnoise * fd.readnoise);
        xovtest::Field clean = fd;
        clean.noise = false;
        clean.sky = 0.0;
        for (const auto& st : s.stars) {
            const Image one = drawn(clean, {st});
            s.snr.push_back(*std::max_element(one.v.begin(), one.v.end()) / sigma);
        }
        // Centres near pixel centres: the saturated-star step places a star
        // to a few tenths of a pixel, so the pixel it reports is the one
        // within half a pixel of the centre.
        s.sat = {{{165.15, 60.9, 1.5e6}, 28500}, {{255.1, 55.15, 1.0e6}, 27800}};
        for (const Saturated& st : s.sat) {
            const Image one = drawn(clean, {st.s});
            for (std::size_t k = 0; k < one.v.size(); ++k)
                if (one.v[k] != 0) s.im.v[k] = std::min(s.im.v[k] + one.v[k], st.well);
        }
        return s;
    }();
    return f;
}

// ---------------------------------------------------------------- .pos files

struct PosObj {
    int i = 0, j = 0, code = 0, value = 0, num = 0;
};

// A position file in the finder's form: the header's count, threshold and
// comment, the two section lines and the objects.  Every line is checked
// against its columns.
struct FinderFile {
    int count = -1;
    std::string th, comment, secinfo, posinfo;
    std::vector<PosObj> objs;
};

// The integer right-aligned in columns [at, at + w) of l, or false.
bool field(const std::string& l, std::size_t at, std::size_t w, int& v) {
    static const std::regex num(" *-?[0-9]+");
    if (at + w > l.size() || !std::regex_match(l.substr(at, w), num)) return false;
    v = std::stoi(l.substr(at, w));
    return true;
}

::testing::AssertionResult read_finder_file(const TempDir& dir, const std::string& name, FinderFile& f) {
    if (!dir.exists(name)) return ::testing::AssertionFailure() << name << " not written";
    const auto lines = split_lines(dir.read(name));
    // The threshold: a fraction of the sky (F6.4), or ADU above the
    // background with fewer decimals.
    static const std::regex head(R"(^ ([ 0-9]{4}[0-9]) TH=((?:[ 0-9]\.[0-9]{4})|(?:[0-9]{2}\.[0-9]{3})|(?:[0-9]{3}\.[0-9]{2})) (.{60})$)");
    std::smatch m;
    if (lines.size() < 3 || !std::regex_match(lines[0], m, head))
        return ::testing::AssertionFailure() << name << ": header out of form\n" << joined(lines);
    f.count = std::stoi(m[1]);
    f.th = m[2];
    f.comment = m[3];
    f.secinfo = lines[1];
    f.posinfo = lines[2];
    for (std::size_t k = 3; k < lines.size(); ++k) {
        const std::string& l = lines[k];
        // A blank, I and J in 6 columns each, a blank, the code in 2, a
        // blank, the pixel value in 6, a blank, the number in 5.
        PosObj o;
        if (l.size() != 29 || l[0] != ' ' || l[13] != ' ' || l[16] != ' ' || l[23] != ' ' || !field(l, 1, 6, o.i) ||
            !field(l, 7, 6, o.j) || !field(l, 14, 2, o.code) || !field(l, 17, 6, o.value) || !field(l, 24, 5, o.num))
            return ::testing::AssertionFailure() << name << ": line " << k + 1 << " out of form [" << l << "]";
        f.objs.push_back(o);
    }
    return ::testing::AssertionSuccess();
}

// The numbers of a free-format line after its leading text.
std::vector<double> numbers_after(const std::string& line, const std::string& text) {
    std::vector<double> v;
    const std::size_t at = line.find(text);
    if (at == std::string::npos) return v;
    std::istringstream in(line.substr(at + text.size()));
    double x = 0.0;
    while (in >> x) v.push_back(x);
    return v;
}

// Objects of a list within `box` pixels (in I and in J) of (x, y).
std::vector<PosObj> near(const std::vector<PosObj>& objs, double x, double y, double box) {
    std::vector<PosObj> v;
    for (const PosObj& o : objs)
        if (std::abs(o.i - x) <= box && std::abs(o.j - y) <= box) v.push_back(o);
    return v;
}

std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

// The .pos files (any name with ".pos" in it) of a directory.
std::vector<std::string> pos_files(const TempDir& dir) {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().find(".pos") != std::string::npos) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// A directory holding the simulated field as field.fits.
struct FieldDir {
    TempDir dir;
    FieldDir() { sim_field().im.write(dir.file("field.fits")); }
};

// The sky level and noise that the row sky printed, (0, 0) when not found.
std::pair<double, double> row_sky(const std::vector<std::string>& lines, int from = 0) {
    for (int l = std::max(from, 0); l < static_cast<int>(lines.size()); ++l) {
        const auto v = numbers_after(lines[static_cast<std::size_t>(l)], "  average sky (mode) and sigma from  100 rows:");
        if (v.size() >= 2) return {v[0], v[1]};
    }
    return {0.0, 0.0};
}

// The detection lines of the local-maximum finder between two lines: the
// ratio B / G of each.
std::vector<double> finder_ratios(const std::vector<std::string>& lines, int from, int to) {
    static const std::regex det(R"(^ #[ 0-9]{4}  I,J:[ 0-9]{5}[ 0-9]{5}  pk:[-0-9 ]{6}  bk,fl:[-0-9. ]{8}[-0-9. ]{8} % ([ 0-9.]{9})$)");
    std::vector<double> v;
    std::smatch m;
    for (int k = std::max(from, 0); k < to && k < static_cast<int>(lines.size()); ++k)
        if (std::regex_match(lines[static_cast<std::size_t>(k)], m, det)) v.push_back(std::stod(m[1]));
    return v;
}

TEST(FindE2E, FindOnASimulatedFieldLinesFileAndStars) {
    const SimField& sf = sim_field();
    // Faint stars below 5 sigma, some between 5 and 20, most above.
    ASSERT_EQ(std::count_if(sf.snr.begin(), sf.snr.end(), [](double s) { return s < 5.0; }), 3);
    ASSERT_EQ(std::count_if(sf.snr.begin(), sf.snr.end(), [](double s) { return s >= 20.0; }), 10);
    FieldDir fd;
    // The list limits zeroed with "pfli": the finder takes the full field
    // (the upper limits set here are replaced too).
    const XovRun r = run_xov(fd.dir, "rdis 1 field\npfli 1\n0 0\n100 50\nfind 1\nstars\nmy comment\n0\nstop\n");
    EXPECT_EQ(r.status, 0);
    const auto& L = r.lines;

    const int w = find_out(L, " +++ warning: no field boundary given, full field used +++");
    ASSERT_GE(w, 0) << r.output;
    ASSERT_LT(w + 4, static_cast<int>(L.size()));
    EXPECT_EQ(L[w + 1].rfind("  pos lim ", 0), 0u) << L[w + 1];
    EXPECT_EQ(numbers_after(L[w + 1], "  pos lim "), (std::vector<double>{1, 1, 330, 120}));
    EXPECT_EQ(L[w + 2], " Enter output .pos file name (.pos appended):  ENTER comment, <=60 characters, default:");
    EXPECT_EQ(L[w + 3], " (" + std::string(60, ' ') + ")");
    EXPECT_EQ(L[w + 4], " :");

    // The threshold: the row sky's noise over its level.
    const auto [sky, sig] = row_sky(L, w);
    ASSERT_GT(sky, 900.0) << r.output;
    static const std::regex adopted(R"(^  \.\.adopted \(average\) threshold:([ 0-9.]{7}) X sky$)");
    std::smatch m;
    const int a = find_end(L, " X sky", w);
    ASSERT_GE(a, 0) << r.output;
    ASSERT_TRUE(std::regex_match(L[a], m, adopted)) << L[a];
    const std::string th_text = m[1];
    const double th = std::stod(th_text);
    EXPECT_NEAR(th, sig / sky, 0.00006);
    EXPECT_NEAR(th, std::sqrt(kSky + 25.0) / kSky, 0.003);

    // One detection line per object, each at or above the threshold.
    static const std::regex total(R"(^  \.\.\. Total of ([ 0-9]{5}) OBJECTS detected \.\.\.$)");
    const int t = find_end(L, " OBJECTS detected ...", a);
    ASSERT_GE(t, 0) << r.output;
    ASSERT_TRUE(std::regex_match(L[t], m, total)) << L[t];
    const int n = std::stoi(m[1]);
    const std::vector<double> ratios = finder_ratios(L, a + 1, t);
    EXPECT_EQ(static_cast<int>(ratios.size()), n);
    for (double q : ratios) EXPECT_GE(q, 1.0 + th - 0.0001);

    // The two saturated stars: their plateau pixels are consolidated into
    // one object each; the contour levels follow from adusat lowered to
    // 90 % and the sky, each fraction read with the sky at 1000 (26100 and
    // 18270 on a sky of 1000, 0.1 and 0.37 of its excess above).
    static const std::regex initially(R"(^  \.\.\.\.([ 0-9]{4}) saturated stars found initially $)");
    ASSERT_LT(t + 3, static_cast<int>(L.size()));
    ASSERT_TRUE(std::regex_match(L[t + 1], m, initially)) << L[t + 1];
    const int nsat = std::stoi(m[1]);
    EXPECT_GT(nsat, 10);  // every plateau pixel is a peak
    EXPECT_EQ(L[t + 2], "      Consolidated to    2 stars");
    const auto cuts = numbers_after(L[t + 3], " ...contour cuts for centroiding ");
    ASSERT_EQ(cuts.size(), 2u) << L[t + 3];
    EXPECT_NEAR(cuts[0], 18270.0 + 0.37 * (sky - 1000.0), 1.0);
    EXPECT_NEAR(cuts[1], std::lround(sky + 0.09 * (cuts[0] - sky)), 1.0);

    // Merging: its search window (50 entries at least), the groups found
    // and the count left.
    const int before_merge = n - nsat + 2;
    EXPECT_EQ(numbers_after(L[t + 4], ""), (std::vector<double>{static_cast<double>(std::max(before_merge * 10 / kNj, 50))}));
    static const std::regex groupings(R"(^ ([ 0-9]{3}) groupings found --$)");
    const int g = find_end(L, " groupings found --", t);
    ASSERT_GE(g, 0) << r.output;
    ASSERT_TRUE(std::regex_match(L[g], m, groupings)) << L[g];
    const int ngroups = std::stoi(m[1]);
    static const std::regex pair_line("^([-0-9 ]{5}){7}$");
    for (int k = t + 5; k < g; ++k) EXPECT_TRUE(std::regex_match(L[k], pair_line)) << L[k];
    EXPECT_GE(g - (t + 5), ngroups);  // one pair line at least per group
    const int mf = find_end(L, "  objects in merged file", g);
    ASSERT_GE(mf, 0) << r.output;
    const auto merged = numbers_after(L[mf], "");
    ASSERT_FALSE(merged.empty());
    const int nmerged = static_cast<int>(merged[0]);
    EXPECT_LE(nmerged, before_merge - ngroups);
    if (ngroups > 0) {
        EXPECT_EQ(L[g + 1], "  ++++ computing ig and jg for group merging ++++ ");
    }
    // A star's second detection beyond the merging radius (a faint star's
    // noise peaks) is dropped after the merging, with one line.
    static const std::regex dropped(R"(^   \+\+\+ ([0-9]+) detections on a star listed before them dropped, ([0-9]+) objects left \+\+\+$)");
    int left = nmerged, after = mf + 1;
    if (after < static_cast<int>(L.size()) && std::regex_match(L[static_cast<std::size_t>(after)], m, dropped)) {
        left = std::stoi(m[2]);
        EXPECT_EQ(left, nmerged - std::stoi(m[1]));
        ++after;
    }
    ASSERT_LT(after, static_cast<int>(L.size()));
    EXPECT_EQ(L[static_cast<std::size_t>(after)], "  Enter number of ghost images (0=none) [0]:   .....Position file saved");

    // The file: the finder's form, column by column.
    FinderFile f;
    ASSERT_TRUE(read_finder_file(fd.dir, "stars.pos", f));
    EXPECT_EQ(pos_files(fd.dir), std::vector<std::string>{"stars.pos"});
    EXPECT_EQ(f.count, left);
    EXPECT_EQ(static_cast<int>(f.objs.size()), f.count);
    EXPECT_EQ(" " + f.th, th_text);  // the same threshold in 6 columns
    EXPECT_EQ(f.comment, pad("my comment", 60));
    EXPECT_EQ(f.secinfo, "#secinfo:sect  0" + std::string(10, ' ') + "     0     0     0     0" + std::string(9, ' ') + "   0");
    EXPECT_EQ(f.posinfo, "#posinfo     1     1   330   120          1     1   330   120");
    for (std::size_t k = 0; k < f.objs.size(); ++k) {
        const PosObj& o = f.objs[k];
        SCOPED_TRACE("object " + std::to_string(k + 1));
        EXPECT_EQ(o.num, static_cast<int>(k) + 1);
        EXPECT_EQ(o.code, 0);
        ASSERT_TRUE(o.i >= 1 && o.i <= kNi && o.j >= 1 && o.j <= kNj);
        EXPECT_EQ(o.value, sf.im.at(o.i, o.j));
        if (k > 0) {
            EXPECT_LE(f.objs[k - 1].j, o.j);  // in J order
        }
    }

    // The stars: each of 5 sigma or more within a pixel of the pixel
    // nearest its centre; each of 20 sigma or more once (no second object
    // within 3 pixels); each saturated star once, within half a pixel.
    for (std::size_t k = 0; k < sf.stars.size(); ++k) {
        const xovtest::Star& s = sf.stars[k];
        SCOPED_TRACE("star at " + std::to_string(s.x) + ", " + std::to_string(s.y) + " S/N " + std::to_string(sf.snr[k]));
        const double ci = std::round(s.x), cj = std::round(s.y);
        if (sf.snr[k] >= 5.0) {
            EXPECT_FALSE(near(f.objs, ci, cj, 1.0).empty());
        }
        if (sf.snr[k] >= 20.0) {
            EXPECT_EQ(near(f.objs, ci, cj, 3.0).size(), 1u);
        }
    }
    for (const Saturated& st : sf.sat) {
        SCOPED_TRACE("saturated star at " + std::to_string(st.s.x) + ", " + std::to_string(st.s.y));
        const auto v = near(f.objs, st.s.x, st.s.y, 6.0);  // the reach of its wing
        ASSERT_EQ(v.size(), 1u);
        EXPECT_LE(std::abs(v[0].i - st.s.x), 0.5);
        EXPECT_LE(std::abs(v[0].j - st.s.y), 0.5);
        EXPECT_EQ(v[0].value, st.well);
    }
}

// ---------------------------------------------------------------- name and comment

TEST(FindE2E, LimitsNamesCommentsAndTheFilesWritten) {
    struct Case {
        const char* what;
        std::string script;                     // after the picture is read
        std::vector<std::string> files;         // .pos files afterwards
        std::vector<std::string> shown;         // lines (or line ends) shown, in order
        std::vector<std::string> not_shown;     // texts shown nowhere
        std::vector<std::pair<std::string, std::string>> comments;  // file, comment
    };
    const std::string ask = " Enter output .pos file name (.pos appended): ";
    const std::vector<Case> cases = {
        {"n declines: no comment asked, no file, the list's comment says so",
         "find 1\nn\n0\nposf\nt 1\nq\n",
         {},
         {"  Enter number of ghost images (0=none) [0]: ", "objects --  Positions not saved"},
         {"ENTER comment", "Position file saved", "too long"},
         {}},
        {"a name of 30 characters is cut to 24",
         "find 1\nabcdefghijklmnopqrstuvwxyz0123\nlong one\n0\n",
         {"abcdefghijklmnopqrstuvwx.pos"},
         {ask + "  Output file name too long, truncated at 24 chars", "  .....Position file saved"},
         {},
         {{"abcdefghijklmnopqrstuvwx.pos", "long one"}}},
        {"a name of 24 characters is whole",
         "find 1\nabcdefghijklmnopqrstuvwx\nexact\n0\n",
         {"abcdefghijklmnopqrstuvwx.pos"},
         {"  .....Position file saved"},
         {"too long"},
         {{"abcdefghijklmnopqrstuvwx.pos", "exact"}}},
        {"name and comment as arguments; a second run moves the first file aside",
         "find 1 twice first\n0\nfind 1 twice second\n0\n",
         {"twice.pos", "twice.pos.B"},
         {"  pos name  twice.pos", "  .....Position file saved", "  pos name  twice.pos", "  .....Position file saved"},
         {"Enter output", "ENTER comment"},
         {{"twice.pos", "second"}, {"twice.pos.B", "first"}}},
        {"list limits already set are kept",
         "pfli 1\n10 20\n300 100\nfind 1 lim c\n0\n",
         {"lim.pos"},
         {"  pos lim 10 20 300 100", "  pos name  lim.pos", "  .....Position file saved"},
         {"warning"},
         {{"lim.pos", "c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldDir fd;
        const XovRun r = run_xov(fd.dir, "rdis 1 field\n" + c.script + "stop\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(pos_files(fd.dir), c.files);
        int at = -1;
        for (const std::string& s : c.shown) {
            at = find_end(r.lines, s, at + 1);
            EXPECT_GE(at, 0) << "[" << s << "]\n" << r.output;
            if (at < 0) break;
        }
        for (const std::string& s : c.not_shown) EXPECT_EQ(r.output.find(s), std::string::npos) << s;
        for (const auto& [file, comment] : c.comments) {
            FinderFile f;
            ASSERT_TRUE(read_finder_file(fd.dir, file, f));
            EXPECT_EQ(f.comment, pad(comment, 60)) << file;
            EXPECT_GT(f.count, 20) << file;
        }
    }
}

// The list lines of "t" at the "posf" prompt: number, code, I, J, value.
struct Listed {
    int num, code, i, j, value;
};
std::vector<Listed> listed(const std::vector<std::string>& lines, int from, int to) {
    static const std::regex row(R"(^  ([ 0-9]{4}) ([-0-9 ]{4})   ([-0-9 ]{5})([-0-9 ]{5})  ([-0-9 ]{7})$)");
    std::vector<Listed> v;
    std::smatch m;
    for (int k = std::max(from, 0); k < to && k < static_cast<int>(lines.size()); ++k)
        if (std::regex_match(lines[static_cast<std::size_t>(k)], m, row))
            v.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5])});
    return v;
}

// A hand-made list for frame 1 of the field: three objects with code 5.
const std::string kCodedList = "     3 " + pad("coded list", 60) +
                               "\n#secinfo:sect  0             0     0     0     0           0\n"
                               "#posinfo     1     1   330   120          1     1   330   120\n"
                               "     10    10    5     1000      1\n"
                               "     20    20    5     1000      2\n"
                               "     30    40    5     1000      3\n";

TEST(FindE2E, FrameThreeHoldsNoListAndBothListsStay) {
    FieldDir fd;
    fd.dir.write("coded.pos", kCodedList);
    const std::string show = "posf\nt 1\nt 2\nq\n";
    const XovRun r = run_xov(fd.dir, "rdis 1 field\nrdis 2 field\nrdis 3 field\nqfnd 1\nrpof 2 coded\n" + show + "find 3\n" +
                                         show + "stop\n");
    EXPECT_EQ(r.status, 0);
    static const std::regex refused(R"(^(xov +[0-9]+>> )?  \*\*\* FRAME NUMBER MUST <= ([0-9.E+]+)  FOR POSITION FILE$)");
    int k = -1;
    std::string count;
    std::smatch m;
    for (std::size_t l = 0; l < r.lines.size(); ++l)
        if (std::regex_match(r.lines[l], m, refused)) {
            k = static_cast<int>(l);
            count = m[2];
        }
    ASSERT_GE(k, 0) << r.output;
    EXPECT_EQ(std::stod(count), 2.0);
    // Nothing else of a run: the next line is blank and a prompt follows.
    ASSERT_LT(k + 2, static_cast<int>(r.lines.size()));
    EXPECT_EQ(r.lines[k + 1], "");
    EXPECT_EQ(r.lines[k + 2].rfind("xov ", 0), 0u) << r.lines[k + 2];
    EXPECT_EQ(pos_files(fd.dir), std::vector<std::string>{"coded.pos"});
    // The listings before and after are the same, and not empty.
    const auto before = listed(r.lines, 0, k), after = listed(r.lines, k, static_cast<int>(r.lines.size()));
    ASSERT_EQ(before.size(), after.size());
    EXPECT_GT(before.size(), 3u);
    for (std::size_t l = 0; l < before.size(); ++l) {
        EXPECT_EQ(before[l].num, after[l].num);
        EXPECT_EQ(before[l].code, after[l].code);
        EXPECT_EQ(before[l].i, after[l].i);
        EXPECT_EQ(before[l].j, after[l].j);
    }
    const auto heads = [&](int from, int to) {
        std::vector<std::string> v;
        for (int l = from; l < to; ++l)
            if (r.lines[static_cast<std::size_t>(l)].find(" objects -- ") != std::string::npos) v.push_back(r.lines[static_cast<std::size_t>(l)]);
        return v;
    };
    EXPECT_EQ(heads(0, k), heads(k, static_cast<int>(r.lines.size())));
    EXPECT_EQ(heads(0, k).size(), 2u);
}

// ---------------------------------------------------------------- threshold

TEST(FindE2E, ThresholdAskedWithThreskyZeroKeptAndGivenAsArgument) {
    FieldDir fd;
    // A first run computes its threshold from thresky 3; with thresky 0 the
    // question then offers three sky sigmas of the frame (that threshold;
    // 0, or one sigma, would list the noise).  0.2 answered; then a blank
    // answer takes the 0.2 shown; then 0.15 as the fourth argument, not
    // asked; then the question offers the 0.2 last answered to it.
    const XovRun r = run_xov(fd.dir,
                             "set thresky 3\nrdis 1 field\nfind 1 z c\n0\nset thresky 0\n"
                             "find 1 a c\n0.2\n0\nfind 1 b c\n\n0\nfind 1 d c 0.15\n0\nfind 1 e c\n\n0\nstop\n");
    EXPECT_EQ(r.status, 0);
    const std::string ask = "  Enter detection threshold in fraction of sky (default:";
    std::vector<int> runs;  // the line of each run's " pos name"
    for (std::size_t k = 0; k < r.lines.size(); ++k)
        if (r.lines[k].rfind("  pos name  ", 0) == 0) runs.push_back(static_cast<int>(k));
    ASSERT_EQ(runs.size(), 5u) << r.output;
    runs.push_back(static_cast<int>(r.lines.size()));
    EXPECT_EQ(xovtest::occurrences(r.lines, "  ..adopted (average) threshold:"), 1);  // the first run only
    // The question of a run: the first line after its " pos name" that
    // holds it.
    const auto question = [&](int k) {
        for (int l = runs[static_cast<std::size_t>(k)]; l < runs[static_cast<std::size_t>(k) + 1]; ++l)
            if (r.lines[static_cast<std::size_t>(l)].rfind(ask, 0) == 0) return r.lines[static_cast<std::size_t>(l)];
        return std::string();
    };
    double three_sigma = 0.0;
    for (const std::string& l : r.lines)
        if (l.find("  ..adopted (average) threshold:") != std::string::npos)
            three_sigma = std::stod(l.substr(l.find(':') + 1));
    ASSERT_GT(three_sigma, 0.0);
    const std::string first = question(1);
    ASSERT_EQ(first.rfind(ask, 0), 0u) << r.output;
    EXPECT_NEAR(std::stod(first.substr(ask.size())), three_sigma, 0.0006) << first;
    EXPECT_EQ(question(2).rfind(ask + " 0.2000): ", 0), 0u) << question(2);
    EXPECT_EQ(question(4).rfind(ask + " 0.2000): ", 0), 0u) << question(4);
    std::size_t asked = 0;
    for (std::size_t at = r.output.find(ask); at != std::string::npos; at = r.output.find(ask, at + 1)) ++asked;
    EXPECT_EQ(asked, 3u);
    const std::vector<std::pair<std::string, double>> files = {{"a.pos", 0.2}, {"b.pos", 0.2}, {"d.pos", 0.15}, {"e.pos", 0.2}};
    for (std::size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(files[k].first);
        FinderFile f;
        ASSERT_TRUE(read_finder_file(fd.dir, files[k].first, f));
        EXPECT_EQ(std::stod(f.th), files[k].second);
        // Every detection at or above 1 + th; the run with 0.15 finds some
        // below 1.2, so it did not keep the 0.2 shown before.
        const auto q = finder_ratios(r.lines, runs[k + 1], runs[k + 2]);
        ASSERT_FALSE(q.empty());
        for (double x : q) EXPECT_GE(x, 1.0 + files[k].second - 0.0001);
        if (k == 2) {
            EXPECT_TRUE(std::any_of(q.begin(), q.end(), [](double x) { return x < 1.2; }));
        }
    }
}

// ---------------------------------------------------------------- the other modes

TEST(FindE2E, FinsFindsInTheBinnedPictureAndReportsFullResolution) {
    const SimField& sf = sim_field();
    FieldDir fd;
    const XovRun r = run_xov(fd.dir, "rdis 1 field\nfins 1 bin binned\n0\nstop\n");
    EXPECT_EQ(r.status, 0);
    FinderFile f;
    ASSERT_TRUE(read_finder_file(fd.dir, "bin.pos", f));
    ASSERT_FALSE(f.objs.empty()) << r.output;
    // Positions reach the full picture (the binned one is 165 x 60)...
    EXPECT_TRUE(std::any_of(f.objs.begin(), f.objs.end(), [](const PosObj& o) { return o.i > kNi / 2 && o.j > kNj / 2; }));
    // ... each at the brightest pixel of its 2 x 2 block (saturated stars
    // are centred apart) ...
    for (const PosObj& o : f.objs) {
        EXPECT_EQ(o.value, sf.im.at(o.i, o.j));
        if (o.value >= 26100) continue;
        const int bi = 2 * ((o.i + 1) / 2) - 1, bj = 2 * ((o.j + 1) / 2) - 1;
        const int top = std::max({sf.im.at(bi, bj), sf.im.at(bi + 1, bj), sf.im.at(bi, bj + 1), sf.im.at(bi + 1, bj + 1)});
        EXPECT_EQ(o.value, top) << o.i << ", " << o.j;
    }
    // ... and every star of 20 sigma or more within a pixel of its centre.
    for (std::size_t k = 0; k < sf.stars.size(); ++k) {
        if (sf.snr[k] < 20.0) continue;
        const xovtest::Star& s = sf.stars[k];
        EXPECT_FALSE(near(f.objs, std::round(s.x), std::round(s.y), 1.0).empty()) << s.x << ", " << s.y;
    }
    for (const Saturated& st : sf.sat) EXPECT_EQ(near(f.objs, st.s.x, st.s.y, 6.0).size(), 1u) << st.s.x << ", " << st.s.y;
}

TEST(FindE2E, QfndFillsTheListOnlyWithCodesZeroBetweenItsLevels) {
    const SimField& sf = sim_field();
    FieldDir fd;
    fd.dir.write("coded.pos", kCodedList);
    const XovRun r = run_xov(fd.dir, "rdis 1 field\nrpof 1 coded\nqfnd 1\nposf\nt 1\nq\nstop\n");
    EXPECT_EQ(r.status, 0);
    // Nothing asked, no limits shown, no file written.
    EXPECT_EQ(pos_files(fd.dir), std::vector<std::string>{"coded.pos"});
    for (const char* s : {"Enter", "pos lim", "pos name", "saved", "ghost"}) EXPECT_EQ(r.output.find(s), std::string::npos) << s;
    static const std::regex total(R"(^(xov +[0-9]+>> )?  \.\.\. Total of ([ 0-9]{5}) OBJECTS detected \.\.\.$)");
    int t = -1, n = -1;
    std::smatch m;
    for (std::size_t k = 0; k < r.lines.size(); ++k)
        if (std::regex_match(r.lines[k], m, total)) {
            t = static_cast<int>(k);
            n = std::stoi(m[2]);
        }
    ASSERT_GE(t, 0) << r.output;
    // The list replaced (its comment kept), every code 0.
    EXPECT_GE(find_end(r.lines, std::string(" objects -- coded list"), t), 0) << r.output;
    const auto v = listed(r.lines, t, static_cast<int>(r.lines.size()));
    ASSERT_EQ(static_cast<int>(v.size()), n);
    ASSERT_GT(n, 2);
    // The quick matching levels from the sky and its noise: peaks from
    // min(sky + 1.5 sqrt(1000) sigma, sky + 0.4 (adusat - sky)) up to, not
    // including, sky + 0.8 (adusat - sky).  (On this sky of 1000 with its
    // square root as noise, the lower level is about 2.5 times the sky.)
    const auto [sky, sig] = row_sky(r.lines);
    ASSERT_GT(sky, 900.0);
    const long upper = std::lround(sky + 0.8 * (29000.0 - sky));
    const long lower = std::min(std::lround(sky + 1.5 * std::sqrt(1000.0) * sig), std::lround(sky + 0.4 * (29000.0 - sky)));
    EXPECT_NEAR(lower, 2.5 * kSky, 60.0);
    std::vector<PosObj> objs;
    for (const Listed& l : v) {
        EXPECT_EQ(l.code, 0);
        EXPECT_GE(l.value, lower);
        EXPECT_LT(l.value, upper);
        objs.push_back({l.i, l.j, l.code, l.value, l.num});
    }
    // Stars whose peak lies well inside the levels are found.
    for (std::size_t k = 0; k < sf.stars.size(); ++k) {
        const xovtest::Star& s = sf.stars[k];
        const double peak = kSky + sf.snr[k] * std::sqrt(kSky + 25.0);
        if (peak < lower + 200 || peak > upper - 200) continue;
        EXPECT_FALSE(near(objs, std::round(s.x), std::round(s.y), 1.0).empty()) << s.x << ", " << s.y;
    }
}

TEST(FindE2E, CfinAppendsAreasWithTheirSizesThenCodesZero) {
    // Flat sky 1000 without noise: area A (12 pixels of 2500, peak 5000 at
    // (21, 22)), area B (6 pixels, peak 4000 at (51, 41)), and two too small
    // for 4 pixels: a hot pixel and a pair.  Frame 1's list holds one
    // object with code 7 far from them.
    Image im(80, 60, 1000);
    for (int j = 20; j <= 23; ++j)
        for (int i = 20; i <= 22; ++i) im.at(i, j) = 2500;
    im.at(21, 22) = 5000;
    for (int j = 40; j <= 42; ++j)
        for (int i = 50; i <= 51; ++i) im.at(i, j) = 2500;
    im.at(51, 41) = 4000;
    im.at(60, 15) = 4000;
    im.at(10, 50) = 3500;
    im.at(11, 50) = 2500;
    TempDir dir;
    im.write(dir.file("blocks.fits"));
    dir.write("old.pos", "     1 " + pad("old list", 60) +
                             "\n#secinfo:sect  0             0     0     0     0           0\n"
                             "#posinfo     1     1    80    60          1     1    80    60\n"
                             "     70    50    7     1000      1\n");
    const XovRun r = run_xov(dir, "rdis 1 blocks\nrpof 1 old\ncfin 1 areas comm\n2\n3000\n2000\n4\n0\nposf\nt 1\nq\nstop\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("  Enter frame # for storing connected area map (df:  0): "), std::string::npos) << r.output;
    EXPECT_GE(find_end(r.lines, "  ... Total of     3 OBJECTS detected ..."), 0) << r.output;
    EXPECT_EQ(r.output.find("threshold"), std::string::npos);  // no threshold in this mode
    // The connected-area form: the seed, limit and minimum pixel count in
    // the header; the area's size where the code would be, 0 as the code.
    ASSERT_TRUE(dir.exists("areas.pos"));
    const std::vector<std::string> want = {
        "    3" + std::string(10, ' ') + pad("comm", 60) + " min. peak 3000 limit 2000 min pix  4",
        "#secinfo:sect  0" + std::string(10, ' ') + "     0     0     0     0" + std::string(9, ' ') + "   0",
        "#posinfo     1     1    80    60          1     1    80    60",
        "      21     22  0   5000        12     1",
        "      51     41  0   4000         6     2",
        "      70     50  0   1000         7     3",
    };
    EXPECT_EQ(split_lines(dir.read("areas.pos")), want);
    // After the run every code is 0.
    const auto v = listed(r.lines, 0, static_cast<int>(r.lines.size()));
    ASSERT_EQ(v.size(), 3u) << r.output;
    for (const Listed& l : v) EXPECT_EQ(l.code, 0);
    EXPECT_GE(find_end(r.lines, "       3 objects -- comm"), 0) << r.output;
}

TEST(FindE2E, SatfKeepsPeaksAtOrAboveThePipelineSaturationLevel) {
    // The two saturated stars have plateaus of 28500 and 27800; satf finds
    // both (peaks of 95 % of adusat or more) and keeps those whose pixel
    // reaches adusatpipe.
    const SimField& sf = sim_field();
    struct Case {
        const char* level;
        std::vector<int> kept;  // wells of the stars kept
    };
    for (const Case& c : std::vector<Case>{{"28000", {28500}}, {"28500", {28500}}, {"28501", {}}, {"27000", {28500, 27800}}}) {
        SCOPED_TRACE(std::string("adusatpipe ") + c.level);
        FieldDir fd;
        // Blank answers to the connectivity diameter and the box size.
        const XovRun r = run_xov(fd.dir, std::string("pset adusatpipe ") + c.level + "\nrdis 1 field\nsatf 1 sat c\n\n\n0\nstop\n");
        EXPECT_EQ(r.status, 0);
        FinderFile f;
        ASSERT_TRUE(read_finder_file(fd.dir, "sat.pos", f)) << r.output;
        ASSERT_EQ(f.objs.size(), c.kept.size()) << r.output;
        for (const Saturated& st : sf.sat) {
            const auto v = near(f.objs, st.s.x, st.s.y, 0.5);
            const bool kept = std::find(c.kept.begin(), c.kept.end(), st.well) != c.kept.end();
            ASSERT_EQ(v.size(), kept ? 1u : 0u) << st.well;
            if (kept) {
                EXPECT_EQ(v[0].code, 0);
                EXPECT_EQ(v[0].value, st.well);
            }
        }
    }
}

// ---------------------------------------------------------------- ghosts

TEST(FindE2E, GhostOffsetsDeleteTheObjectAtTheOffsetFromABrightStar) {
    // Sky 1000 without noise; a bright star at (50, 30) whose peak (about
    // 20500) is bright only against the saturation level lowered to 90 %
    // (26100; 75 % of it is 19575, of 29000 it would be 21750); fainter
    // stars 30 columns right (the ghost) and left, and one apart.
    xovtest::Field g;
    g.ni = 120;
    g.nj = 60;
    const std::vector<xovtest::Star> stars = {{50, 30, 286000}, {80, 30, 40000}, {20, 30, 40000}, {100, 48, 40000}};
    const Image im = drawn(g, stars);
    ASSERT_GT(im.at(50, 30), 19575);
    ASSERT_LT(im.at(50, 30), 21750);
    struct Case {
        const char* what;
        std::string answers;  // after the find line; no "stop" where input ends
        std::vector<std::string> shown;
        std::vector<int> left;  // stars left, by index
    };
    const std::string ask = "  Enter number of ghost images (0=none) [0]: ";
    const std::string saved = "  .....Position file saved";
    const std::vector<Case> cases = {
        {"none", "0\nstop\n", {ask + saved}, {0, 1, 2, 3}},
        {"30 columns right",
         "1\n30 0\nstop\n",
         {ask + "  Enter  1 ghost image positions ", "  Enter delta ghost position (i,j) for # 1 [  0  0]: +++    1 ghosht positions deleted +++",
          saved},
         {0, 2, 3}},
        {"0, 0 becomes 5000, 5000",
         "1\n0 0\nstop\n",
         {"  Enter delta ghost position (i,j) for # 1 [  0  0]:  ** ghost cannot have delta xy=0, set to 5000",
          "+++    0 ghosht positions deleted +++", saved},
         {0, 1, 2, 3}},
        {"left and right",
         "2\n-30 0\n30 0\nstop\n",
         {ask + "  Enter  2 ghost image positions ", "  Enter delta ghost position (i,j) for # 2 [  0  0]: +++    2 ghosht positions deleted +++"},
         {0, 3}},
        {"end of input at the count: the file is written", "", {ask + saved}, {0, 1, 2, 3}},
        {"end of input at the offsets: the file is written", "1\n", {"  Enter delta ghost position (i,j) for # 1 [  0  0]: " + saved},
         {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        im.write(dir.file("ghost.fits"));
        const XovRun r = run_xov(dir, "set thresky 0\nrdis 1 ghost\nfind 1 gh c 0.1\n" + c.answers);
        int at = -1;
        for (const std::string& s : c.shown) {
            at = find_end(r.lines, s, at + 1);
            ASSERT_GE(at, 0) << "[" << s << "]\n" << r.output;
        }
        FinderFile f;
        ASSERT_TRUE(read_finder_file(dir, "gh.pos", f)) << r.output;
        std::vector<int> left;
        for (std::size_t k = 0; k < stars.size(); ++k)
            if (!near(f.objs, stars[k].x, stars[k].y, 0.0).empty()) left.push_back(static_cast<int>(k));
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(f.objs.size(), c.left.size());
    }
}

// ---------------------------------------------------------------- narrow pictures

TEST(FindE2E, SaturatedStarOnAPictureTooNarrowForTheRowSkyStaysOnItsStar) {
    // 100 columns are too few for the row sky, which finds no row to
    // measure (its no-value level is -99999); the sky then comes from rows
    // over the whole picture.  The threshold is given, so only the
    // saturated-star step uses the sky: a star saturated at 28500 at
    // (30, 20) must still be reported on its star, not moved by contour
    // levels computed from a sky that was never measured.
    xovtest::Field g;
    g.ni = 100;
    g.nj = 60;
    g.noise = true;
    g.seed = 3;
    Image im = drawn(g, {{70, 40, 30000}});
    xovtest::Field clean = g;
    clean.noise = false;
    clean.sky = 0.0;
    const Image one = drawn(clean, {{30.0, 20.0, 1.5e6}});
    for (std::size_t k = 0; k < one.v.size(); ++k)
        if (one.v[k] != 0) im.v[k] = std::min(im.v[k] + one.v[k], 28500);
    TempDir dir;
    im.write(dir.file("narrow.fits"));
    const XovRun r = run_xov(dir, "set thresky 0\nrdis 1 narrow\nfind 1 nar c 0.1\n0\nstop\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(find_end(r.lines, "      Consolidated to    1 stars"), 0) << r.output;
    FinderFile f;
    ASSERT_TRUE(read_finder_file(dir, "nar.pos", f)) << r.output;
    EXPECT_EQ(near(f.objs, 30.0, 20.0, 1.0).size(), 1u) << dir.read("nar.pos");
    EXPECT_EQ(near(f.objs, 70.0, 40.0, 1.0).size(), 1u) << dir.read("nar.pos");
    EXPECT_EQ(f.objs.size(), 2u) << dir.read("nar.pos");
}

TEST(FindE2E, SectionOfALargeImageGetsItsLimitsAndItsSectionInTheName) {
    // Section 4 of a 4600 x 30 image, its list limits then zeroed: the
    // finder sets them again from the section layout (away from the overlap
    // with the neighbouring sections).  A name typed at the question
    // carries the section number; a name given on the command line does
    // not.
    TempDir dir;
    ASSERT_EQ(xovtest::write_fits(dir.file("big.fits"), {{4600, 30, SHORT_IMG, {}, [](int i, int j) { return 1000 + (i * 7 + j * 13) % 50; }}}), 0);
    const XovRun r = run_xov(dir,
                             "setm 1\n1\n2000 20\n5\n"
                             "rd8k 1 4 big\n"
                             "pfli 1\n0 0\n100 50\n"
                             "find 1\nsec\nsection run\n0\n"
                             "find 1 named c\n0\n"
                             "stop\n");
    EXPECT_EQ(r.status, 0);
    const int warned = find_end(r.lines, " +++ warning: no field boundary given, full field minus edges used +++");
    ASSERT_GE(warned, 0) << r.output;
    EXPECT_GE(find_end(r.lines, "  pos lim 6 6 2005 15", warned), 0) << r.output;
    const int saved = find_end(r.lines, "  .....Position file saved", warned);
    ASSERT_GE(saved, 0) << r.output;
    EXPECT_TRUE(dir.exists("sec.pos.4")) << joined(pos_files(dir));
    EXPECT_FALSE(dir.exists("sec.pos"));
    EXPECT_TRUE(dir.exists("named.pos")) << joined(pos_files(dir));
    // The limits were set once: the second run gives no warning.
    EXPECT_LT(find_end(r.lines, " +++ warning: no field boundary given, full field minus edges used +++", saved + 1), 0) << r.output;
}

// ---------------------------------------------------------------- skies of 0 or below

// Seven stars (peaks 2000 to 11000 above the sky, sigma 1.5) with the same
// noise (sigma 10) on a sky of the given level.
Image seven_stars(int level, std::vector<std::pair<int, int>>& at) {
    Image im(kNi, kNj, level);
    std::mt19937 gen(31);
    std::normal_distribution<double> noise(0.0, 10.0);
    for (int& v : im.v) v += static_cast<int>(std::lround(noise(gen)));
    at.clear();
    for (int k = 0; k < 7; ++k) {
        const int x = 35 + 40 * k, y = k % 2 == 0 ? 40 : 80;
        at.push_back({x, y});
        for (int j = y - 8; j <= y + 8; ++j)
            for (int i = x - 8; i <= x + 8; ++i)
                im.at(i, j) += static_cast<int>(std::lround((2000.0 + 1500.0 * k) * std::exp(-((i - x) * (i - x) + (j - y) * (j - y)) / 4.5)));
    }
    return im;
}

TEST(FindE2E, SevenStarsOnSkiesOfZeroAndBelowAreFoundByEveryFinder) {
    // thresky 5 on skies of -2000 (an over-subtracted bias), 0 (a
    // sky-subtracted frame) and 1000: every finder finds the same seven
    // stars and nothing else.  On the sky of 1000 the threshold is the
    // fraction 5 sigma / sky; on the others, where that fraction would
    // flip its sign or have no bound, the same test as ADU above the
    // background, printed and written as such.
    struct Finder {
        const char* word;
        const char* file;
        std::string answers;  // after the command line
    };
    for (const int level : {-2000, 0, 1000}) {
        SCOPED_TRACE("sky " + std::to_string(level));
        std::vector<std::pair<int, int>> stars;
        TempDir dir;
        seven_stars(level, stars).write(dir.file("seven.fits"));
        const std::string seed = std::to_string(level + 200), limit = std::to_string(level + 50);
        // cfin first: it adds its areas to the list the frame holds.
        const std::vector<Finder> finders = {
            {"cfin", "cf", "3\n" + seed + "\n" + limit + "\n4\n0\n"},  // map frame, levels, size, ghosts
            {"find", "f", "0\n"},
            {"fins", "fs", "0\n"},
            {"afin", "a", "\n\n0\n"},             // connectivity diameter, box size, ghosts
            {"afim", "am", "0\n\n\n0\n"},         // and the mask frame first
            {"sfin", "sf", "\n\n0\n"},
            {"qfin", "q", "0\n"},
        };
        std::string script = "set thresky 5\nrdis 1 seven\n";
        for (const Finder& f : finders) script += std::string(f.word) + " 1 " + f.file + " stars\n" + f.answers + "rdis 1 seven\n";
        script += "qfnd 1\nstop\n";
        const XovRun r = run_xov(dir, script);
        EXPECT_EQ(r.status, 0) << r.output;
        for (const Finder& f : finders) {
            SCOPED_TRACE(f.word);
            const auto lines = split_lines(dir.read(std::string(f.file) + ".pos"));
            ASSERT_GE(lines.size(), 3u) << r.output;
            std::vector<PosObj> objs;
            for (std::size_t k = 3; k < lines.size(); ++k) {
                std::istringstream in(lines[k]);
                PosObj o;
                in >> o.i >> o.j >> o.code >> o.value;
                objs.push_back(o);
            }
            EXPECT_EQ(objs.size(), 7u) << joined(lines);
            for (const auto& [x, y] : stars) EXPECT_EQ(near(objs, x, y, 1.0).size(), 1u) << x << "," << y;
            if (std::string(f.word) == "cfin") continue;  // its own header
            FinderFile ff;
            ASSERT_TRUE(read_finder_file(dir, std::string(f.file) + ".pos", ff));
            const double th = std::stod(ff.th);
            if (level > 0) {
                EXPECT_NEAR(th, 0.05, 0.006);
            } else {
                EXPECT_NEAR(th, 50.0, 5.0);
            }
        }
        EXPECT_EQ(xovtest::occurrences(r.lines, "  ... Total of     7 OBJECTS detected ..."), 8) << r.output;
        // The threshold as the run took it, once for each finder that
        // computes one (cfin has none).
        static const std::regex ratio(R"(^(xov +[0-9]+>> )?  \.\.adopted \(average\) threshold: 0\.0[45][0-9]{2} X sky$)");
        static const std::regex adu(R"(^(xov +[0-9]+>> )?  \.\.adopted \(average\) threshold: +(4[5-9]|5[0-5])\.[0-9]{2} ADU above background \(sky not well above its noise\)$)");
        int forms = 0;
        for (const std::string& l : r.lines) forms += std::regex_match(l, level > 0 ? ratio : adu);
        EXPECT_EQ(forms, 7) << r.output;
        EXPECT_EQ(r.output.find("*****"), std::string::npos) << r.output;
    }
}

}  // namespace
