// Runs killed at every step of their writes (each write, fsync, rename,
// link and unlink of the files they replace), and the same command run
// again afterwards:
//  - a picture of the directory written over by "wdis", by the "aver" of
//    "mfo" into one of its own pictures, and by "mpic" trimming pictures in
//    place: after every kill each picture is whole under its name, either
//    as it was or as the whole run leaves it, and every entry of
//    xovdir.dat names a file that is there;
//  - a photometry file with six backups: after the rerun the new result
//    has the name, the six backups are there under their names, and the
//    killed run left nothing under names of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/fieldfiles.h"
#include "support/fitsfixture.h"
#include "support/lists.h"
#include "support/mosaicfixture.h"
#include "support/outputruns.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kMaxSteps = 400;  // more steps than any of these runs takes

bool killed(const XovRun& r) { return r.status == -1; }

// A sky of `sky` with noise of a few counts and one star at (ci, cj).
std::function<int(int, int)> sky_with_star(int sky, std::uint32_t seed, double ci, double cj, double peak) {
    return [=](int i, int j) {
        std::uint32_t h = seed ^ (static_cast<std::uint32_t>(i) * 73856093u) ^ (static_cast<std::uint32_t>(j) * 19349663u);
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        const int noise = static_cast<int>(h % 61u) - 30;
        const double r2 = (i - ci) * (i - ci) + (j - cj) * (j - cj);
        return sky + noise + static_cast<int>(peak * std::exp(-r2 / 4.5));
    };
}

struct Pict {
    std::string name;
    int w, h, sky;
    double ci, cj;
};

void write_pictures(const TempDir& dir, const std::vector<Pict>& picts) {
    std::uint32_t seed = 11;
    for (const Pict& p : picts)
        ASSERT_EQ(xovtest::write_fits(dir.file(p.name + ".fits"), {{p.w, p.h, SHORT_IMG, {}, sky_with_star(p.sky, seed++, p.ci, p.cj, 9000.0)}}), 0);
}

struct Case {
    const char* label;
    std::vector<Pict> picts;
    std::string prepare;             // lists the pictures in the directory
    std::string script;              // the run that replaces pictures
    std::vector<std::string> watch;  // the names whose steps are counted
    std::vector<std::string> checked;  // the pictures replaced
};

// The names of the entries of xovdir.dat (columns 2-13 of the first line
// of each entry).
std::vector<std::string> listed(const TempDir& dir) {
    std::vector<std::string> names;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read("xovdir.dat"));
    for (std::size_t k = 0; k + 1 < lines.size(); k += 2) {
        std::string n = lines[k].substr(1, 12);
        n.erase(n.find_last_not_of(' ') + 1);
        names.push_back(n);
    }
    return names;
}

// The files beside `name` under names of their own: name.XXXXXX, six
// letters and digits.
std::vector<std::string> leftovers(const TempDir& dir, const std::string& name) {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        if (n.size() != name.size() + 7 || !n.starts_with(name + ".")) continue;
        bool alnum = true;
        for (std::size_t k = name.size() + 1; k < n.size(); ++k) alnum = alnum && std::isalnum(static_cast<unsigned char>(n[k]));
        if (alnum && n != name + ".BBBBBB") v.push_back(n);
    }
    return v;
}

const std::vector<Case>& picture_cases() {
    static const std::vector<Case> cases = {
        {"wdis over a listed picture",
         {{"a", 40, 30, 1000, 12.3, 9.6}, {"c", 50, 40, 3000, 30.2, 20.7}},
         "rdis 1 a\nrdis 3 c\nstop\n",
         "rdis 3 c\nwdis 3 a\ny\nnow holds c\nstop\n",
         {"a.fits", "xovdir.dat", ".xovtemps"},
         {"a"}},
        {"mfo aver into its own picture",
         {{"a", 40, 30, 1000, 12.3, 9.6}, {"b", 40, 30, 1400, 13.2, 10.1}},
         "rdis 1 a\nrdis 1 b\nstop\n",
         "mfo\naver 1 2\ny\na\ny\naveraged\nq\nstop\n",
         {"a.fits", "xovdir.dat", ".xovtemps"},
         {"a"}},
        {"mfo mpic in place",
         {{"a", 40, 30, 1000, 12.3, 9.6}, {"b", 40, 30, 1400, 14.2, 11.1}},
         "rdis 1 a\nrdis 1 b\nstop\n",
         "set iversion 0\nset ibackup 1\nmfo\nmpic 1 2\n12 10\n14 11\nq\nstop\n",
         {"a.fits", "b.fits", "xovdir.dat", ".xovtemps"},
         {"a", "b"}},
    };
    return cases;
}

class KilledPictureSteps : public ::testing::TestWithParam<Case> {};

TEST_P(KilledPictureSteps, EveryPictureStaysWholeAndListed) {
    const Case& c = GetParam();
    // The pictures before and after a whole run.
    std::map<std::string, std::vector<int>> before, after;
    {
        TempDir dir;
        write_pictures(dir, c.picts);
        ASSERT_EQ(run_xov(dir, c.prepare).status, 0);
        for (const std::string& p : c.checked) before[p] = xovtest::read_fits(dir.file(p + ".fits")).pix;
        const XovRun whole = run_xov(dir, c.script);
        ASSERT_EQ(whole.status, 0) << whole.output;
        for (const std::string& p : c.checked) {
            const xovtest::FitsRead f = xovtest::read_fits(dir.file(p + ".fits"));
            ASSERT_EQ(f.status, 0) << whole.output;
            after[p] = f.pix;
            ASSERT_NE(after[p], before[p]) << p << " is not replaced\n" << whole.output;
        }
    }

    int kills = 0;
    for (int step = 1; step <= kMaxSteps; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        TempDir dir;
        write_pictures(dir, c.picts);
        ASSERT_EQ(run_xov(dir, c.prepare).status, 0);
        const std::string log = dir.file("steps.log");
        const XovRun r = run_xov(dir, c.script, xovtest::kill_at_step(c.watch, step, log));
        if (!killed(r)) break;  // every step has been tried
        ++kills;
        const std::string steps = dir.read("steps.log");
        for (const std::string& p : c.checked) {
            ASSERT_TRUE(dir.exists(p + ".fits")) << p << ".fits is missing\n" << steps << r.output;
            const xovtest::FitsRead f = xovtest::read_fits(dir.file(p + ".fits"));
            ASSERT_EQ(f.status, 0) << steps;
            EXPECT_TRUE(f.pix == before[p] || f.pix == after[p]) << p << ".fits is neither the old nor the new picture\n" << steps;
        }
        for (const std::string& n : listed(dir)) EXPECT_TRUE(dir.exists(n + ".fits")) << "listed " << n << " has no file\n" << steps;

        // The same run again: what the killed run left beside the files
        // is cleared (at the start, when the directory file is written),
        // also beside a picture it does not write again (as "mpic" one
        // whose size no longer matches), and its record with it.
        const XovRun again = run_xov(dir, c.script);
        EXPECT_EQ(again.status, 0) << again.output;
        for (const std::string& p : c.checked) {
            EXPECT_EQ(xovtest::read_fits(dir.file(p + ".fits")).status, 0);
            EXPECT_EQ(leftovers(dir, p + ".fits"), std::vector<std::string>{}) << steps;
        }
        for (const char* n : {"xovdir.dat", "xovdir.dat.bk"}) EXPECT_EQ(leftovers(dir, n), std::vector<std::string>{}) << steps;
        EXPECT_FALSE(dir.exists(".xovtemps")) << steps;
        for (const std::string& n : listed(dir)) EXPECT_TRUE(dir.exists(n + ".fits")) << "listed " << n << " has no file";
    }
    // The runs were killed inside their writes.
    EXPECT_GE(kills, 4);
}

// "wdis" to a new name, killed before each step of its writes: the name
// holds the whole picture or nothing, and the next run of the program,
// whatever it does, leaves no second name of the picture, no empty or cut
// file and no record of the killed run's temporaries.
TEST(KilledNewPicture, NothingIsLeftBesideItAfterTheNextRun) {
    int kills = 0;
    for (int step = 1; step <= kMaxSteps; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        TempDir dir;
        write_pictures(dir, {{"a", 40, 30, 1000, 12.3, 9.6}});
        const std::string log = dir.file("steps.log");
        const XovRun r = run_xov(dir, "rdis 3 a\nwdis 3 newf\nnew picture\nstop\n", xovtest::kill_at_step({"newf.fits", "xovdir.dat", ".xovtemps"}, step, log));
        if (!killed(r)) break;
        ++kills;
        const std::string steps = dir.read("steps.log");
        if (dir.exists("newf.fits")) {
            EXPECT_EQ(xovtest::read_fits(dir.file("newf.fits")).status, 0) << steps;
        }
        ASSERT_EQ(run_xov(dir, "stop\n").status, 0);
        EXPECT_EQ(leftovers(dir, "newf.fits"), std::vector<std::string>{}) << steps;
        EXPECT_EQ(leftovers(dir, "xovdir.dat"), std::vector<std::string>{}) << steps;
        EXPECT_FALSE(dir.exists(".xovtemps")) << steps;
    }
    EXPECT_GE(kills, 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledPictureSteps, ::testing::ValuesIn(picture_cases()), [](const auto& info) {
    std::string n = info.param.label;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// "xovh" writing q4.phm with six backups there, killed before each step
// of its write, then run again.
TEST(KilledTextSteps, SixBackupsAfterTheRerun) {
    const std::string script = "rdis 1 stars\nrpof 1 stars\nxovh 1 q4 c 21\nn\n\n\nn\nn\n\n\nstop\n";
    const auto field = [](const TempDir& dir) {
        xovtest::Picture pict = xovtest::noisy_field(160, 120, 7, {{40.3, 30.6, 60000.0}, {100.7, 70.2, 30000.0}, {120.4, 95.5, 15000.0}});
        xovtest::write_field(dir, "stars", pict, "three stars", std::vector<xovtest::Obj>{{40, 31, 0}, {101, 70, 0}, {120, 96, 0}});
    };
    const std::vector<std::string> backups = {"q4.phm.B", "q4.phm.BB", "q4.phm.BBB", "q4.phm.BBBB", "q4.phm.BBBBB", "q4.phm.BBBBBB"};
    int kills = 0;
    for (int step = 1; step <= kMaxSteps; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        TempDir dir;
        field(dir);
        dir.write("q4.phm", "last good result\n");
        for (std::size_t k = 0; k < backups.size(); ++k) dir.write(backups[k], "older result " + std::to_string(k + 1) + "\n");
        const std::string log = dir.file("steps.log");
        const XovRun r = run_xov(dir, script, xovtest::kill_at_step({"q4.phm", ".xovtemps"}, step, log));
        if (!killed(r)) break;
        ++kills;
        const std::string steps = dir.read("steps.log");
        // Whatever the kill left, every older result is still there, under
        // the name or a backup name (the sixth maybe under one of its own).
        for (std::size_t k = 0; k + 1 < backups.size(); ++k) EXPECT_EQ(dir.read(backups[k]), "older result " + std::to_string(k + 1) + "\n") << steps;

        const XovRun again = run_xov(dir, script);
        EXPECT_EQ(again.status, 0) << again.output;
        EXPECT_NE(dir.read("q4.phm").find("SKY APERT"), std::string::npos) << steps << again.output;
        for (std::size_t k = 0; k + 1 < backups.size(); ++k) EXPECT_EQ(dir.read(backups[k]), "older result " + std::to_string(k + 1) + "\n") << steps;
        // The sixth is the last good result or a result of the killed run.
        ASSERT_TRUE(dir.exists("q4.phm.BBBBBB")) << steps << again.output;
        const std::string sixth = dir.read("q4.phm.BBBBBB");
        EXPECT_TRUE(sixth == "last good result\n" || sixth.find("SKY APERT") != std::string::npos) << sixth << steps;
        EXPECT_EQ(leftovers(dir, "q4.phm"), std::vector<std::string>{}) << steps;
        EXPECT_EQ(leftovers(dir, "q4.phm.BBBBBB"), std::vector<std::string>{}) << steps;
        EXPECT_FALSE(dir.exists(".xovtemps")) << steps;
    }
    EXPECT_GE(kills, 4);
}

// "pmk0" making one multi-extension mask per pointing, killed before each
// step on the mask file, then run again: the rerun leaves no temporary of
// the mask beside it (a whole mask's worth of megabytes for a real
// mosaic), and the mask is whole under its name.
TEST(KilledMaskSteps, NoMaskTemporaryAfterTheRerun) {
    const auto mosaic = [](const TempDir& dir) {
        xovtest::Mosaic m;
        m.pointing = "D4";
        m.filters[0].name = "r";
        m.nchips = 2;
        m.ni = m.nj = 200;
        m.dead_columns = {{1, 50}};
        ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    };
    const std::string script = "pset imaskout 2\npmk0 0 0\nD4\nr\nstop\n";
    int kills = 0;
    for (int step = 1; step <= kMaxSteps; ++step) {
        SCOPED_TRACE("killed before step " + std::to_string(step));
        TempDir dir;
        mosaic(dir);
        ASSERT_EQ(run_xov(dir, script).status, 0);  // an older mask
        const std::string older = dir.read("D4_mk.fz");
        const std::string log = dir.file("steps.log");
        const XovRun r = run_xov(dir, script, xovtest::kill_at_step({"D4_mk.fz", ".xovtemps"}, step, log));
        if (!killed(r)) break;
        ++kills;
        const std::string steps = dir.read("steps.log");
        // The older mask under its name, or under its backup name while
        // the new one is moving in.
        EXPECT_TRUE((dir.exists("D4_mk.fz") ? dir.read("D4_mk.fz") : dir.read("D4_mk.fz.B")) == older ||
                    xovtest::verified(dir.file("D4_mk.fz")))
            << steps;

        const XovRun again = run_xov(dir, script);
        EXPECT_EQ(again.status, 0) << again.output;
        EXPECT_TRUE(xovtest::verified(dir.file("D4_mk.fz"))) << steps << again.output;
        EXPECT_EQ(leftovers(dir, "D4_mk.fz"), std::vector<std::string>{}) << steps;
    }
    EXPECT_GE(kills, 2);
}

}  // namespace
