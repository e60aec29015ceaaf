// Plots in the tests: the cursor script, the drawing log and the files a
// plot leaves, inside a fresh working directory.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/devices.h"
#include "display/pgdevice.h"
#include "support/testsupport.h"

namespace xovtest {

// Sets an environment variable for the object's lifetime (null: unsets it).
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    std::string name_, old_;
    bool had_ = false;
};

inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A working directory with the cursor script keys.txt (the lines given)
// and the drawing log plot.log; the plot devices are closed at the start
// and at the end.
class PlotDir {
public:
    explicit PlotDir(const std::vector<std::string>& keys = {}, bool script = true)
        : keys_("XOV_CURSOR_SCRIPT", nullptr), log_("XOV_PLOT_LOG", nullptr) {
        std::ofstream(dir_.dir().file("keys.txt")) << joined(keys);
        xov::closepg(xov::plotdev.ipinit);
        xov::pgcurse_rewind();
        if (script) setenv("XOV_CURSOR_SCRIPT", dir_.dir().file("keys.txt").c_str(), 1);
        setenv("XOV_PLOT_LOG", dir_.dir().file("plot.log").c_str(), 1);
    }
    ~PlotDir() { xov::closepg(xov::plotdev.ipinit); }
    PlotDir(const PlotDir&) = delete;
    PlotDir& operator=(const PlotDir&) = delete;

    const TempDir& dir() const { return dir_.dir(); }
    // The drawing log so far, line by line.
    std::vector<std::string> log() const { return split_lines(slurp(dir_.dir().file("plot.log"))); }
    // The log lines that begin with prefix.
    std::vector<std::string> log_of(const std::string& prefix) const {
        std::vector<std::string> v;
        for (const std::string& l : log())
            if (l.rfind(prefix, 0) == 0) v.push_back(l);
        return v;
    }

private:
    EnvVar keys_, log_;
    InTempDir dir_;
};

}  // namespace xovtest
