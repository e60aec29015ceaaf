// Plots of the program run by the tests: the settings that send the
// cursor to a script and the drawing calls to a log, the log read back,
// the points the menu key "w" writes, and a one-picture FITS file.
#pragma once

#include <fitsio.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace xovtest {

// The environment of a run: cursor keys from keys.txt, drawing calls
// logged to plot.log, both in dir.
inline std::vector<std::string> plot_env(const TempDir& dir) {
    return {"XOV_CURSOR_SCRIPT=" + dir.file("keys.txt"), "XOV_PLOT_LOG=" + dir.file("plot.log")};
}

// The drawing log line by line (none when nothing was logged).
inline std::vector<std::string> plot_log(const TempDir& dir) {
    return dir.exists("plot.log") ? split_lines(dir.read("plot.log")) : std::vector<std::string>{};
}

// The log lines that begin with prefix.
inline std::vector<std::string> plot_log_of(const TempDir& dir, const std::string& prefix) {
    std::vector<std::string> v;
    for (const std::string& l : plot_log(dir))
        if (l.rfind(prefix, 0) == 0) v.push_back(l);
    return v;
}

// The points of a file written by the menu key "w": x and y per line.
struct PlotDump {
    std::vector<float> x, y;
};
inline PlotDump read_plot_dump(const TempDir& dir, const std::string& name) {
    PlotDump d;
    std::istringstream in(dir.read(name));
    int k = 0;
    float x = 0, y = 0;
    while (in >> k >> x >> y) {
        d.x.push_back(x);
        d.y.push_back(y);
    }
    return d;
}

// Writes a 32-bit picture of ni x nj pixels, pixel (i, j) = f(i, j).
inline void write_picture(const TempDir& dir, const std::string& name, int ni, int nj, const std::function<int(int, int)>& f) {
    ASSERT_EQ(write_fits(dir.file(name), {{ni, nj, LONG_IMG, {}, f}}), 0);
}

}  // namespace xovtest
