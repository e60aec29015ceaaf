// "get*" through the real program against the stand-in catalogue service:
// a generated chip whose world coordinates place the catalogue stars,
// Tycho-2 and USNO-B1.0 answers, failing and missing hosts, and no wget.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/catstandin.h"
#include "support/fitsfixture.h"
#include "support/mosaicfixture.h"
#include "support/testsupport.h"
#include "support/tychoanswer.h"

namespace {

using xovtest::CatAnswers;
using xovtest::CatStandIn;
using xovtest::find_out;
using xovtest::in_order;
using xovtest::TempDir;
using xovtest::TycStar;

// One 300 x 300 chip at RA 10, Dec 0 with 1/1024 degree pixels: sky
// positions of whole and half pixels are exact in decimal, so that a star
// placed at x = -300 comes back at exactly -300.
xovtest::Mosaic chip() {
    xovtest::Mosaic m;
    m.nchips = 1;
    m.ra0 = 10.0;
    m.dec0 = 0.0;
    m.scale = 3.515625;
    m.noise = false;
    return m;
}

// A Tycho-2 answer for stars on the test's chip.
std::string tycho_answer(const std::vector<TycStar>& stars, const std::string& separator = "----") {
    return xovtest::tycho_answer(chip().wcs(1, 1), stars, separator);
}

// The first answer: off the chip at x = -300, far off, just on at -299.9,
// inside in x but not in y, then 24 more on the chip (25 on it in all) and
// one too faint for the magnitude range.
std::vector<TycStar> tycho_stars() {
    std::vector<TycStar> v = {{-300.0, 150.0, 8.0, 8.0},
                              {50000.2, 150.2, 7.4, 7.4},
                              {-299.9, 150.0, 5.5, 5.5},
                              {100.2, 700.2, 8.0, 8.0},
                              {20.2, 30.2, 6.4, 6.4},
                              {40.2, 50.2, 7.4, 7.4},
                              {60.2, 70.2, 8.4, 8.4},
                              {80.2, 90.2, 9.0, 0.0},     // VT missing: m = 9.14
                              {100.2, 110.2, 10.4, 10.4},
                              {120.2, 130.2, 10.86, 10.86}};  // m = 11.0, the upper limit
    for (int k = 0; k < 18; ++k) v.push_back({140.2 + 5 * k, 150.2 + 5 * k, 10.0, 10.0});
    v.push_back({10.2, 290.2, 11.5, 11.5});  // m = 11.64, rejected
    return v;
}

class CatalogueStars : public ::testing::Test {
protected:
    void SetUp() override {
        xovtest::clear_proxies();
        ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), chip()), 0);
    }
    xovtest::XovRun run(const std::string& script, const std::string& host, const std::string& mirror,
                        std::vector<std::string> env = {}) {
        env.push_back("XOV_CATHOST=" + host);
        env.push_back("XOV_CATMIRROR=" + mirror);
        env.push_back("no_proxy=127.0.0.1");
        return xovtest::run_xov(dir, script, env);
    }
    TempDir dir;
};

TEST_F(CatalogueStars, TychoStarsOnTheChip) {
    CatStandIn cat(dir, "primary", {tycho_answer(tycho_stars()), "", false});
    ASSERT_TRUE(cat.running());
    const auto r = run("set bsmag2 11\nrdis 1 D3_g^1\nget* 1\nget* -1\n100\nstop\n", cat.url(), "http://127.0.0.1:1");

    // The query: centre and radius in their columns, sent as they stand.
    const std::string log = cat.log();
    EXPECT_NE(log.find("GET /cgi-bin/asu-tsv/?-source=I/259/TYC2&-c.ra= 10.0000&-c.dec=  0.0000&-c.rm=12.43"
                       "&-out.max=10000 HTTP/1.1"),
              std::string::npos)
        << log;
    // A radius of 100 arcminutes is sent with one decimal fewer in its field.
    EXPECT_NE(log.find("&-c.rm=100.0&-out.max=10000"), std::string::npos) << log;

    // x = -300 is off the chip, -299.9 on it; VT 0 takes BT (9.14); 11.00,
    // the upper limit, is taken.  25 stars on the chip: 20 kept in the
    // list, the other five listed with radius 0.
    EXPECT_TRUE(in_order(
        r.lines,
        {" RA:  10.0000  Dec   0.0000  radius(arcmin): 12.43",
         cat.url() + "/cgi-bin/asu-tsv/?-source=I/259/TYC2&-c.ra= 10.0000&-c.dec=  0.0000&-c.rm=12.43&-out.max=10000",
         "  28 bright stars between mags   3.00 and  11.00", "     List of stars within   300. pix of CCD chip",
         " #     RA         Dec      mag      Ipix    Jpix qkmask rad",
         " 0   10.439453   0.000000  8.14    -300.0  150.0 not on chip",
         " 0  -38.681836   0.000195  7.54   50000.2  150.2 not on chip",
         "  1  10.439355   0.000000  5.64    -299.9  150.0   1500.", " out of y bound",
         " 0   10.048635   0.537305  8.14     100.2  700.2 not on chip",
         "  2  10.126758  -0.116992  6.54      20.2   30.2   1000.",
         "  3  10.107227  -0.097461  7.54      40.2   50.2    650.",
         "  4  10.087695  -0.077930  8.54      60.2   70.2    350.",
         "  5  10.068164  -0.058398  9.14      80.2   90.2    200.",
         "  6  10.048633  -0.038867 10.54     100.2  110.2    110.",
         "  7  10.029102  -0.019336 11.00     120.2  130.2    110.",
         "  8  10.009570   0.000195 10.14     140.2  150.2    110.",
         " 20   9.950977   0.058789 10.14     200.2  210.2    110.",
         " 21   9.946094   0.063672 10.14     205.2  215.2      0.",
         " 25   9.926562   0.083203 10.14     225.2  235.2      0.",
         "  +++ too many bright stars on the chip, only the first 20 saved"}));
    EXPECT_GE(find_out(r.lines, " rejecting  29   TYC 1-29-1 11.5 11.5 11.64"), 0) << r.output;

    // "get* -1": the radius asked, every star within 100,000 pixels.
    // The answer is read from the script, so the next output follows the
    // question on its line.
    int asked = -1;
    for (std::size_t k = 0; k < r.lines.size() && asked < 0; ++k)
        if (r.lines[k].find("  Enter search radius in min [  0.00]: ") != std::string::npos) asked = static_cast<int>(k);
    ASSERT_GE(asked, 0) << r.output;
    EXPECT_TRUE(in_order(std::vector<std::string>(r.lines.begin() + asked, r.lines.end()),
                         {"     List of stars within100000. pix of CCD chip",
                          "  1  10.439453   0.000000  8.14    -300.0  150.0    350.",
                          "  2 -38.681836   0.000195  7.54   50000.2  150.2    650.",
                          "  3  10.439355   0.000000  5.64    -299.9  150.0   1500.",
                          "  4  10.048635   0.537305  8.14     100.2  700.2    350."}))
        << r.output;
}

// A chip whose header carries world coordinates but no PIXSCALE card: the
// scale, and so the query's radius (half the diagonal), come from the
// world coordinates, and the stars are found.  A frame with neither is
// refused with a line, and no query goes out for it.
TEST_F(CatalogueStars, RadiusFromTheWorldCoordinatesWithoutPixscale) {
    xovtest::Mosaic m = chip();
    m.pixscale_card = false;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("plain.fits"),
                                  {{50, 40, SHORT_IMG, {}, [](int i, int j) { return 1000 + (i * 7 + j * 13) % 11; }}}),
              0);
    CatStandIn cat(dir, "primary", {tycho_answer({{100.2, 110.2, 8.4, 8.4}}), "", false});
    ASSERT_TRUE(cat.running());
    const auto r = run("set bsmag2 10\nrdis 1 D3_g^1\nget* 1\nrdis 2 plain\nget* 2\nstop\n", cat.url(), "http://127.0.0.1:1");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("PIXSCALE ="), std::string::npos);
    // The truth: 1/1024 degree pixels (3.515625"), a 300 x 300 chip.
    const double scale = 3600.0 / 1024.0, radius = 0.5 * std::sqrt(2.0 * 300.0 * 300.0) * scale / 60.0;
    char rm[16];
    std::snprintf(rm, sizeof rm, "%5.2f", radius);
    const std::string log = cat.log();
    EXPECT_NE(log.find(std::string("&-c.rm=") + rm + "&-out.max=10000 HTTP/1.1"), std::string::npos) << log;
    // One query: the frame without a scale asks nothing.
    std::size_t queries = 0;
    for (std::size_t at = log.find("GET /"); at != std::string::npos; at = log.find("GET /", at + 1)) ++queries;
    EXPECT_EQ(queries, 1u) << log;
    bool seen = false;
    for (const std::string& l : r.lines) {
        const std::size_t k = l.find(" pix scale and search radius");
        if (k == std::string::npos) continue;
        std::istringstream is(l.substr(k + 28));
        double s = 0.0, rr = 0.0;
        ASSERT_TRUE(static_cast<bool>(is >> s >> rr)) << l;
        EXPECT_NEAR(s, scale, 1e-5);
        EXPECT_NEAR(rr, radius, 1e-4);
        seen = true;
        break;
    }
    EXPECT_TRUE(seen) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"   1 bright stars between mags   3.00 and  10.00",
                                   "  1  10.048633  -0.038867  8.54     100.2  110.2    350.",
                                   "  *** frame  2 has no pixel scale (no PIXSCALE card, no world coordinates): no catalogue query ***"}))
        << r.output;
}

// How a host behaves in a failure case.
enum class Host { answers, fails, down };

struct HostCase {
    const char* name;
    Host primary, mirror;
    std::vector<std::string> want;  // lines in order
    int stars;                      // stars listed on the chip
};

class CatalogueHosts : public CatalogueStars, public ::testing::WithParamInterface<HostCase> {};

TEST_P(CatalogueHosts, MirrorAndFailures) {
    const HostCase& c = GetParam();
    const std::string answer = tycho_answer({{100.2, 110.2, 8.4, 8.4}, {200.2, 210.2, 9.0, 9.0}});
    // An answer of an earlier search, which must not be read again.
    dir.write("temp.TAB", tycho_answer({{50.2, 60.2, 7.0, 7.0}}));
    std::vector<std::unique_ptr<CatStandIn>> hosts;
    std::vector<std::string> urls;
    for (const Host h : {c.primary, c.mirror}) {
        if (h == Host::down) {
            urls.push_back("http://127.0.0.1:" + std::to_string(xovtest::refused_port()));
            continue;
        }
        hosts.push_back(std::make_unique<CatStandIn>(dir, "host" + std::to_string(urls.size()),
                                                     CatAnswers{answer, "", h == Host::fails}));
        ASSERT_TRUE(hosts.back()->running());
        urls.push_back(hosts.back()->url());
    }
    const auto r = run("set bsmag2 10\nrdis 1 D3_g^1\nget* 1\nstop\n", urls[0], urls[1]);
    std::vector<std::string> want = {urls[0] + "/cgi-bin/asu-tsv/?-source=I/259/TYC2&-c.ra= 10.0000&-c.dec=  0.0000"
                                               "&-c.rm=12.43&-out.max=10000"};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_TRUE(in_order(r.lines, want)) << c.name;
    int listed = 0;
    // A listed star's line: its number in 3 columns, 53 columns more.
    for (const std::string& l : r.lines) listed += l.size() == 56 && l[2] >= '1' && l[2] <= '9' && l[0] == ' ';
    EXPECT_EQ(listed, c.stars) << r.output;
    // The old answer's star never shows.
    EXPECT_EQ(r.output.find("  50.2   60.2"), std::string::npos) << r.output;
}

const std::string kMirrorQuery =
    "/viz-bin/asu-tsv/?-source=I/259/TYC2&-c.ra= 10.0000&-c.dec=  0.0000&-c.rm=12.43&-out.max=10000";

INSTANTIATE_TEST_SUITE_P(
    Tycho, CatalogueHosts,
    ::testing::Values(
        HostCase{"primary error line", Host::fails, Host::answers,
                 {" +++ CADC network down, using Strasbg mirror", "   2 bright stars between mags   3.00 and  10.00",
                  "  1  10.048633  -0.038867  8.54     100.2  110.2    350.",
                  "  2   9.950977   0.058789  9.14     200.2  210.2    200."},
                 2},
        HostCase{"both error lines", Host::fails, Host::fails,
                 {" +++ CADC network down, using Strasbg mirror", " *** Both Tycho servers down, should abort!!",
                  "   0 bright stars between mags   3.00 and  10.00"},
                 0},
        HostCase{"primary unreachable", Host::down, Host::answers,
                 {" +++ CADC network down, using Strasbg mirror", "   2 bright stars between mags   3.00 and  10.00"}, 2},
        HostCase{"no service", Host::down, Host::down,
                 {" +++ CADC network down, using Strasbg mirror", " *** Both Tycho servers down, should abort!!",
                  "   0 bright stars between mags   3.00 and  10.00"},
                 0}),
    [](const auto& info) { return xovtest::case_name(info.param.name); });

TEST_F(CatalogueStars, MirrorAskedOnItsOwnPath) {
    CatStandIn primary(dir, "primary", {"", "", true});
    CatStandIn mirror(dir, "mirror", {tycho_answer({{100.2, 110.2, 8.4, 8.4}}), "", false});
    ASSERT_TRUE(primary.running() && mirror.running());
    const auto r = run("rdis 1 D3_g^1\nget* 1\nstop\n", primary.url(), mirror.url());
    EXPECT_NE(mirror.log().find("GET " + kMirrorQuery + " HTTP/1.1"), std::string::npos) << mirror.log();
    EXPECT_TRUE(in_order(r.lines, {" +++ CADC network down, using Strasbg mirror", mirror.url() + kMirrorQuery}));
}

// A USNO-B1.0 answer line: name, RA and Dec, the four magnitudes (blank
// where empty).
std::string usno_line(const std::string& name, const std::string& ra, const std::string& dec,
                      const std::vector<std::string>& mags) {
    std::string l(100, ' ');
    xovtest::put_right(l, 1, 12, name);
    xovtest::put_right(l, 14, 23, ra);
    xovtest::put_right(l, 25, 34, dec);
    const int col[4] = {73, 79, 85, 91};
    for (std::size_t k = 0; k < 4; ++k) xovtest::put_right(l, col[k], col[k] + 4, mags[k]);
    return l + "\n";
}

std::string sky(double x, double y, int which) {
    double ra = 0, dec = 0;
    chip().wcs(1, 1).sky(x, y, ra, dec);
    return xovtest::fixed("%10.6f", which == 0 ? ra : dec);
}

TEST_F(CatalogueStars, UsnoAnswerInAPrivateFile) {
    std::string usno = "#RESOURCE=yCat_1284\n#Title: The USNO-B1.0 Catalogue\n--------\n";
    usno += usno_line("0899-0000001", sky(50.2, 60.2, 0), sky(50.2, 60.2, 1), {" 8.25", "", "", ""});
    // Both red magnitudes blank: the first blue one.
    usno += usno_line("0899-0000002", sky(150.2, 160.2, 0), sky(150.2, 160.2, 1), {"", " 9.50", "", " 7.00"});
    // The second red magnitude before the blue ones.
    usno += usno_line("0899-0000003", sky(250.2, 260.2, 0), sky(250.2, 260.2, 1), {"", " 6.00", " 9.75", ""});
    // No magnitude at all: left out.
    usno += usno_line("0899-0000004", sky(20.2, 30.2, 0), sky(20.2, 30.2, 1), {"", "", "", ""});
    // A position that does not read.
    const std::string bad = usno_line("0899-0000005", "  xx.yyyy", sky(20.2, 30.2, 1), {" 8.00", "", "", ""});
    usno += bad;
    usno += "[EOD]\n";
    CatStandIn cat(dir, "primary", {"", usno, false});
    ASSERT_TRUE(cat.running());
    const std::filesystem::path tmp = dir.path() / "tmp";
    std::filesystem::create_directory(tmp);
    const auto r = run("set bsmag2 10\npset igetstar 2\nrdis 1 D3_g^1\nget* 1\nstop\n", cat.url(), "http://127.0.0.1:1",
                       {"TMPDIR=" + tmp.string()});
    EXPECT_NE(cat.log().find("GET /viz-bin/asu-acl?-source=USNO-B1.0&-c.ra= 10.0000&-c.dec=  0.0000&-c.rm=12.43"
                             "&-out.max=10000 HTTP/1.1"),
              std::string::npos)
        << cat.log();
    EXPECT_TRUE(in_order(r.lines, {"   --- read ERROR  5 " + bad.substr(0, bad.find_last_not_of(" \n") + 1),
                                   "   3 bright stars between mags   3.00 and  10.00",
                                   "  1  10.097461  -0.087695  8.25      50.2   60.2    350.",
                                   "  2   9.999805   0.009961  9.50     150.2  160.2    200.",
                                   "  3   9.902148   0.107617  9.75     250.2  260.2    200."}));
    // The answer file is gone, and nothing of a fixed name was left in
    // the temporary folder or here.
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    EXPECT_FALSE(dir.exists("temp.TAB"));
}

TEST_F(CatalogueStars, UsnoAnswerCutShort) {
    CatStandIn cat(dir, "primary", {"", "#RESOURCE=yCat_1284\n--------\n" +
                                            usno_line("0899-0000001", sky(50.2, 60.2, 0), sky(50.2, 60.2, 1),
                                                      {" 8.25", "", "", ""}),
                                    false});
    ASSERT_TRUE(cat.running());
    const auto r = run("set bsmag2 10\npset igetstar 2\nrdis 1 D3_g^1\nget* 1\nstop\n", cat.url(), "http://127.0.0.1:1");
    EXPECT_TRUE(in_order(r.lines, {"  --- end of file reached --", "   1 bright stars between mags   3.00 and  10.00",
                                   "  1  10.097461  -0.087695  8.25      50.2   60.2    350."}));
}

// The header ends at the line whose first word is made of dashes, however
// many groups of dashes follow; an answer with star lines but no such line
// says so.
TEST_F(CatalogueStars, SeparatorLines) {
    struct Case {
        const char* what;
        std::string separator;
        int stars;
        std::vector<std::string> want;
    };
    const std::string none = "  *** catalogue answer without a line of dashes before its 2 data lines: no stars read";
    const std::vector<Case> cases = {
        {"groups", "---- ---- --- ----------- ------------", 2, {}},
        {"groups between tabs", "----\t----\t---\t-----------", 2, {}},
        {"long first group", "--------- ----", 2, {}},
        {"after a blank", " ---- ----", 2, {}},
        {"no separator", "", 0, {"  --- end of file reached --", none, "   0 bright stars between mags   3.00 and  10.00"}},
        {"a word that is not all dashes", "----x ---", 0, {"  --- end of file reached --", none}},
    };
    CatStandIn cat(dir, "sep", {"", "", false});
    ASSERT_TRUE(cat.running());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The answer the stand-in serves from now on.
        dir.write("sep.tycho", tycho_answer({{100.2, 110.2, 8.4, 8.4}, {200.2, 210.2, 9.0, 9.0}}, c.separator));
        const auto r = run("set bsmag2 10\nrdis 1 D3_g^1\nget* 1\nstop\n", cat.url(), "http://127.0.0.1:1");
        std::vector<std::string> want = c.want;
        if (c.stars == 2)
            want = {"   2 bright stars between mags   3.00 and  10.00", "  1  10.048633  -0.038867  8.54     100.2  110.2    350.",
                    "  2   9.950977   0.058789  9.14     200.2  210.2    200."};
        EXPECT_TRUE(in_order(r.lines, want)) << r.output;
        EXPECT_EQ(r.output.find("without a line of dashes") == std::string::npos, c.stars > 0) << r.output;
    }
}

// Runs the program with a PATH on which only setsid is found.
xovtest::XovRun run_without_wget(const TempDir& dir, const std::string& script) {
    const std::filesystem::path bin = dir.path() / "bin";
    if (std::filesystem::create_directory(bin)) std::filesystem::create_symlink("/usr/bin/setsid", bin / "setsid");
    dir.write("script", script);
    const std::string out = dir.file("output");
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        if (!std::freopen("script", "r", stdin) || !std::freopen(out.c_str(), "w", stdout)) _exit(126);
        dup2(STDOUT_FILENO, STDERR_FILENO);
        setenv("PATH", bin.c_str(), 1);
        execl((bin / "setsid").c_str(), "setsid", "--wait", XOV_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    xovtest::XovRun r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.output = dir.read("output");
    r.lines = xovtest::split_lines(r.output);
    xovtest::expect_no_sanitizer_report(r.output);
    return r;
}

TEST_F(CatalogueStars, NoWget) {
    for (const char* cat : {"1", "2"}) {
        const auto r = run_without_wget(dir, std::string("pset igetstar ") + cat + "\nrdis 1 D3_g^1\nget* 1\nstop\n");
        const int k = find_out(r.lines, " ++ you do not have wget installed, search aborted");
        ASSERT_GE(k, 0) << cat << "\n" << r.output;
        ASSERT_LT(static_cast<std::size_t>(k + 1), r.lines.size());
        EXPECT_EQ(r.lines[static_cast<std::size_t>(k + 1)].rfind("   0 bright stars between mags", 0), 0u) << r.output;
    }
}

}  // namespace
