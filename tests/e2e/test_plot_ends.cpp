// Hard copies whose plot did not close them: a command abandoned at an end
// of input, the simulation preview's copy, a run that ends with a device
// still open, and the files a killed run left under names of their own.
// Each plot file is whole under its name and nothing is left beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/plotrun.h"
#include "support/testsupport.h"

namespace {

using xovtest::plot_env;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

// The names in the folder that begin with prefix.
std::vector<std::string> names_of(const TempDir& dir, const std::string& prefix) {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().starts_with(prefix)) v.push_back(e.path().filename().string());
    return v;
}

// A whole PostScript page: its start and its last line.
void expect_whole_ps(const TempDir& dir, const std::string& name) {
    ASSERT_TRUE(dir.exists(name)) << name;
    const std::string ps = dir.read(name);
    EXPECT_EQ(ps.substr(0, 4), "%!PS") << name;
    EXPECT_NE(ps.find("%%EOF"), std::string::npos) << name;
}

void write_picture(const TempDir& dir) {
    xovtest::write_picture(dir, "pic.fits", 40, 30, [](int i, int j) { return 100 + (i * 7 + j * 13) % 5 + (i == 8 && j == 22 ? 50 : 0); });
}

// "pgim" on a hard copy (PostScript, PNG) with labels asked for, its input
// ending at the label questions after the picture was drawn: the command
// returns with its device open, which is then closed, and the page is
// whole under its name with nothing beside it.
TEST(PlotEnds, AGrayPlotAbandonedAtAnEndOfInputIsWrittenWhole) {
    struct Case {
        std::string device, answers, file;  // answers: the plot's name where it is asked
    };
    const Case cases[] = {{"/ps", "page\n", "page.gray"}, {"/png", "", "pgplot.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        TempDir dir;
        write_picture(dir);
        dir.write("keys.txt", "");
        const XovRun r = run_xov(dir, "rdis 1 pic\nset ilabel 1\npgim 1 " + c.device + "\n1 1\n40 30\n\n\n" + c.answers + "\nt\n",
                                 plot_env(dir));
        EXPECT_EQ(r.status, 0) << r.output;
        if (c.device == "/ps") {
            expect_whole_ps(dir, c.file);
        } else {
            ASSERT_TRUE(dir.exists(c.file)) << r.output;
            const std::string png = dir.read(c.file);
            EXPECT_EQ(png.substr(0, 4), "\x89PNG");
            ASSERT_GE(png.size(), 12u);
            EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
        }
        EXPECT_EQ(names_of(dir, c.file), std::vector<std::string>{c.file});
    }
}

// The simulation preview's key "p" to "/ps", then "stop" with no "pend":
// the map is written whole as pgplot.ps, no temporary file stays.
TEST(PlotEnds, ThePreviewsHardCopyIsWhole) {
    TempDir dir;
    dir.write("clus.cls",
              "cluster model\nsecond header\nthird header\n"
              "1 0.0 0.0 -22.5 0.7 0.8 30\n"
              "2 0.05 0.02 -21.5 0.2 0.5 60\n");
    dir.write("keys.txt", "1 1 p\n1 1 q\n");
    const XovRun r = run_xov(dir,
                             "set ipreview 1\ngcll\n\n\n200 200\n0.3\n1.0\n300\nprev\n\nclus\n0.2 0\n100 100\nn\n\n30\n/ps\n2\nn\n"
                             "stop\n",
                             {"XOV_SEED_SECOND=17", "XOV_CURSOR_SCRIPT=" + dir.file("keys.txt"), "XOV_PLOT_LOG=" + dir.file("plot.log")});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("   ... PGplot preview of simulation field:"), std::string::npos) << r.output;
    expect_whole_ps(dir, "pgplot.ps");
    EXPECT_EQ(names_of(dir, "pgplot.ps"), std::vector<std::string>{"pgplot.ps"});
}

// Files a killed run left under names of their own beside a plot's name
// (pgplot.ps.XXXXXX.ps) go when the next plot of that name is written;
// others of the folder stay.
TEST(PlotEnds, StaleFilesOfAPlotsNameGoWhenItIsWritten) {
    TempDir dir;
    write_picture(dir);
    dir.write("keys.txt", "");
    dir.write("pgplot.ps.AbC123.ps", "");
    dir.write("pgplot.ps.x9Y8z7.ps", "%!PS-Adobe cut short");
    for (const std::string other : {"pgplot.ps.notours", "pgplot.ps.AbC12.ps", "other.ps.AbC123.ps", "pgplot.ps.AbC123.png"})
        dir.write(other, "kept");
    const XovRun r = run_xov(dir, "rdis 1 pic\ncplt 1 /ps\n20 15\n40 30\n\n3\nu\n101\n102\n103\n\nstop\n", plot_env(dir));
    EXPECT_EQ(r.status, 0) << r.output;
    expect_whole_ps(dir, "pgplot.ps");
    EXPECT_FALSE(dir.exists("pgplot.ps.AbC123.ps"));
    EXPECT_FALSE(dir.exists("pgplot.ps.x9Y8z7.ps"));
    for (const std::string other : {"pgplot.ps.notours", "pgplot.ps.AbC12.ps", "other.ps.AbC123.ps", "pgplot.ps.AbC123.png"})
        EXPECT_EQ(dir.read(other), "kept") << other;
}

}  // namespace
