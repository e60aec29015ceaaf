// The real ds9 under test: finding the programs on PATH, reading a
// command's output, and ending the viewer a test started (a wrapper named
// ds9, first on PATH, writes its process id) whatever the test's outcome.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace xovtest {

// The program's full path from PATH, or empty.
inline std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    std::string d;
    while (std::getline(dirs, d, ':')) {
        const std::filesystem::path f = std::filesystem::path(d.empty() ? "." : d) / name;
        if (::access(f.c_str(), X_OK) == 0) return f.string();
    }
    return {};
}

// Standard output of a command line.
inline std::string output_of(const std::string& cmd) {
    std::string out;
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    std::array<char, 256> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

// Ends the viewer whose process id the wrapper wrote, whatever the test's
// outcome.  The viewer is not our child: it is ended by its id and waited
// for by polling.
class ViewerPid {
public:
    explicit ViewerPid(std::string file) : file_(std::move(file)) {}
    ~ViewerPid() {
        std::FILE* f = std::fopen(file_.c_str(), "r");
        if (f == nullptr) return;
        long pid = 0;
        const bool read = std::fscanf(f, "%ld", &pid) == 1;
        std::fclose(f);
        if (!read || pid <= 1) return;
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        for (int k = 0; k < 50 && ::kill(static_cast<pid_t>(pid), 0) == 0; ++k) ::usleep(100000);
        if (::kill(static_cast<pid_t>(pid), 0) == 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    ViewerPid(const ViewerPid&) = delete;
    ViewerPid& operator=(const ViewerPid&) = delete;

private:
    std::string file_;
};

}  // namespace xovtest
