// The pipeline when a chip's position list cannot be written (a full disk
// for that file alone, made by the preloaded test library) while an older
// list of that name from an earlier run is there: the chip gets no
// photometry file built from the older list, the failure is said once,
// one line says the chip is not measured, and the last good catalogues
// stay under their names.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/catstandin.h"
#include "support/fieldfiles.h"
#include "support/mosaicfixture.h"
#include "support/outputruns.h"
#include "support/testsupport.h"

namespace {

using xovtest::occurrences;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

std::string failure(const std::string& name) { return " *** cannot write " + name + ": disk full, NO file written ***"; }

// The first `keep` object lines of a position list, its count line made
// to match: an older, shorter list of the same name.
std::string shortened(const std::string& text, int keep) {
    std::vector<std::string> lines = xovtest::split_lines(text);
    std::string out;
    int objects = 0;
    for (const std::string& l : lines) {
        // Object lines hold five numbers; the heading lines do not.
        std::istringstream in(l);
        long a = 0, b = 0, c = 0, d = 0, e = 0;
        std::string rest;
        const bool object = static_cast<bool>(in >> a >> b >> c >> d >> e) && !(in >> rest);
        if (object && ++objects > keep) continue;
        out += l + "\n";
    }
    return out;
}

TEST(StaleLists, AChipWhoseListIsNotWrittenGetsNoPhotometry) {
    TempDir dir;
    xovtest::Mosaic m = xovtest::two_filters("P7", 1, 200, 200, 3.0, -2.0);
    xovtest::add_star_grid(m, 4, 4, 40.0, 40.0);
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    const std::string host = "http://127.0.0.1:" + std::to_string(xovtest::refused_port());
    const std::vector<std::string> env = {"XOV_CATHOST=" + host, "XOV_CATMIRROR=" + host};
    const std::string script = "pipe 1 1\nP7_g P7_r\nauto\n1 2\nstop\n";
    const XovRun first = run_xov(dir, script, env);
    ASSERT_EQ(first.status, 0) << first.output;
    // The chip's list of objects, which every filter is measured on.
    const std::string list = "P7^1.pos";
    ASSERT_TRUE(dir.exists(list)) << first.output;
    const std::vector<std::string> catalogues = {"P7^1g.phm", "P7^1r.phm"};
    std::vector<std::string> good;
    for (const std::string& c : catalogues) {
        ASSERT_GE(xovtest::phm_listed(dir, c).size(), 10u) << c << "\n" << first.output;
        good.push_back(dir.read(c));
    }
    // An older list of the name from an earlier run, with fewer objects.
    dir.write(list, shortened(dir.read(list), 3));
    ASSERT_EQ(xovtest::pos_places(dir, list).size(), 3u) << dir.read(list);
    const std::string older = dir.read(list);

    std::vector<std::string> failenv = env;
    for (const std::string& e : xovtest::failing_writes({list})) failenv.push_back(e);
    const XovRun r = run_xov(dir, script, failenv);
    EXPECT_EQ(r.status, 0) << r.output;
    // The failure once, and one line for the chip not measured.
    EXPECT_EQ(occurrences(r.lines, failure(list)), 1) << r.output;
    EXPECT_EQ(occurrences(r.lines, "  +++ chip 1 not measured: its position list " + list + " was not written"), 1) << r.output;
    // The older list stays as it was; no photometry is built from it, and
    // the last good catalogues keep their names.
    EXPECT_EQ(dir.read(list), older);
    for (std::size_t k = 0; k < catalogues.size(); ++k) {
        EXPECT_EQ(dir.read(catalogues[k]), good[k]) << catalogues[k] << "\n" << r.output;
        EXPECT_FALSE(dir.exists(catalogues[k] + ".B")) << catalogues[k];
    }
}

}  // namespace
