// The plot library is loaded by the first plot, not at start-up: the
// dynamic loader's own record of the files it loads (LD_DEBUG=files) shows
// that a session that never plots loads none of the graphics libraries and
// that a plot loads them; without the library a plot says so in one line
// and its command ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/pageread.h"
#include "support/plotrun.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

// A small picture with a gradient, enough for a cut to plot.
void write_frame(const TempDir& dir) {
    xovtest::write_picture(dir, "p.fits", 8, 6, [](int i, int j) { return 1000 + 10 * i + 3 * j; });
}

// The loader's lines about the files it loaded, for every process of a
// run (the session launcher's and the program's), from the files that
// LD_DEBUG_OUTPUT named in log.
std::vector<std::string> loaded_files(const TempDir& log) {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(log.path())) {
        std::ifstream in(e.path());
        std::string line;
        while (std::getline(in, line))
            if (line.find("file=") != std::string::npos) v.push_back(line);
    }
    return v;
}

// The first of the loader's lines that names the library, or "".
std::string line_naming(const std::vector<std::string>& lines, const std::string& lib) {
    for (const std::string& l : lines)
        if (l.find("file=" + lib) != std::string::npos) return l;
    return {};
}

// The graphics libraries: the plot library, giza and what giza pulls in.
const std::vector<std::string> kGraphics{"libcpgplot.so", "libgiza.so", "libcairo.so", "libX11.so", "libfontconfig.so"};

std::vector<std::string> loader_env(const TempDir& log) {
    return {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + log.file("ld")};
}

TEST(PlotLibrary, ASessionThatNeverPlotsLoadsNoGraphicsLibrary) {
    TempDir dir, log;
    write_frame(dir);
    // A picture read and displayed in numbers, and "pend" with no device open.
    const XovRun r = run_xov(dir, "rdis 1 p\npend\nstop\n", loader_env(log));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> files = loaded_files(log);
    // The record is there: the C library was loaded.
    ASSERT_NE(line_naming(files, "libc.so"), "") << "no loader record";
    for (const std::string& lib : kGraphics) EXPECT_EQ(line_naming(files, lib), "") << lib;
}

TEST(PlotLibrary, TheFirstPlotLoadsItAndDraws) {
    TempDir dir, log;
    write_frame(dir);
    const XovRun r = run_xov(dir, "rdis 1 p\nrowp 1 2 4 /ps\nstop\n", loader_env(log));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> files = loaded_files(log);
    // Opened by the program when the plot needed it, not as one of its
    // linked libraries.
    const std::string cpg = line_naming(files, "libcpgplot.so");
    EXPECT_NE(cpg.find("dynamically loaded by"), std::string::npos) << cpg;
    for (const std::string& lib : kGraphics) EXPECT_NE(line_naming(files, lib), "") << lib;
    // The plot is whole and reads as a plot: numbers along both axes.
    ASSERT_TRUE(dir.exists("pgplot.ps")) << r.output;
    const std::string ps = dir.read("pgplot.ps");
    EXPECT_EQ(ps.substr(0, 4), "%!PS");
    EXPECT_NE(ps.find("%%EOF"), std::string::npos);
    const xovtest::PageReading page = xovtest::read_page(dir.file("pgplot.ps"));
    ASSERT_EQ(page.error, "");
    EXPECT_GE(page.across.numbers, 2);
    EXPECT_GE(page.up.numbers, 2);
}

TEST(PlotLibrary, WithoutItEachPlotSaysSoInOneLineAndItsCommandEnds) {
    struct Case {
        const char* library;  // the file the program is to open instead
        const char* why;      // the end of the line
    };
    const Case cases[] = {
        {"/nonexistent/libcpgplot.so.0", "/nonexistent/libcpgplot.so.0: cannot open shared object file: No such file or directory"},
        // A library that is not the plot library: the first call is missing.
        {"libm.so.6", "libm.so.6: no cpgask"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_frame(dir);
        dir.write("xy.txt", "1 2\n2 4\n3 9\n");
        // A cut on a hard copy; the file plot, whose device question would
        // otherwise be asked again; the file plot's options end on Enter.
        const XovRun r = run_xov(dir,
                                 "rdis 1 p\nrowp 1 2 4 /ps\n"
                                 "pltf\nxy.txt\n1 1\n1\nxy.txt\n1 1\n2\n0\n1\n\n"
                                 "rdis 2 p\nstop\n",
                                 {std::string("XOV_PLOT_LIBRARY=") + c.library});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string line = std::string(" *** cannot load the plot library: ") + c.why;
        int seen = 0;
        for (std::size_t k = 0; k < r.lines.size(); ++k) {
            if (r.lines[k].find(" *** cannot load the plot library") == std::string::npos) continue;
            ++seen;
            EXPECT_EQ(r.lines[k].substr(r.lines[k].size() - std::min(r.lines[k].size(), line.size())), line);
            // The next thing printed is the next command's prompt.
            std::size_t n = k + 1;
            while (n < r.lines.size() && r.lines[n].empty()) ++n;
            ASSERT_LT(n, r.lines.size()) << r.output;
            EXPECT_EQ(r.lines[n].rfind("xov  ", 0), 0u) << c.library << "\n" << r.output;
        }
        EXPECT_EQ(seen, 2) << r.output;
        EXPECT_EQ(xovtest::occurrences(r.lines, "Enter device name again"), 0) << r.output;
        EXPECT_EQ(xovtest::occurrences(r.lines, "Replot with different option"), 0) << r.output;
        EXPECT_FALSE(dir.exists("pgplot.ps"));
        // The session goes on: the next command reads its picture, and the
        // run ends with its exit line.
        EXPECT_GE(xovtest::occurrences(r.lines, " Image size:"), 2) << r.output;
        EXPECT_GE(xovtest::occurrences(r.lines, "...Exit xov:"), 1) << r.output;
    }
}

}  // namespace
