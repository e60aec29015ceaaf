// The stand-in catalogue service (catstandin.py) for the tests: started on
// 127.0.0.1 on a port the system chooses, stopped by its process id.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/testsupport.h"

namespace xovtest {

struct CatAnswers {
    std::string tycho;  // text served for Tycho-2
    std::string usno;   // text served for USNO-B1.0
    bool fail = false;  // every answer is an error line
};

class CatStandIn {
public:
    // Serves `a`; its files are kept in `dir` under names starting with tag
    // (tag.tycho and tag.usno, read afresh for every request).
    CatStandIn(const TempDir& dir, const std::string& tag, const CatAnswers& a) {
        const std::string base = dir.file(tag);
        portfile_ = base + ".port";
        log_ = base + ".log";
        dir.write(tag + ".tycho", a.tycho);
        dir.write(tag + ".usno", a.usno);
        std::ofstream(log_).close();
        const std::string script = std::string(XOV_TESTS_DIR) + "/support/catstandin.py";
        const std::string tycho = base + ".tycho", usno = base + ".usno";
        pid_ = fork();
        if (pid_ == 0) {
            if (a.fail)
                execlp("python3", "python3", script.c_str(), "--portfile", portfile_.c_str(), "--log", log_.c_str(),
                       "--tycho", tycho.c_str(), "--usno", usno.c_str(), "--fail", static_cast<char*>(nullptr));
            else
                execlp("python3", "python3", script.c_str(), "--portfile", portfile_.c_str(), "--log", log_.c_str(),
                       "--tycho", tycho.c_str(), "--usno", usno.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The port file appears once the server listens; give up after 20 s.
        for (int k = 0; k < 1000 && port_ == 0; ++k) {
            std::ifstream f(portfile_);
            if (f >> port_) break;
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~CatStandIn() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int st = 0;
            waitpid(pid_, &st, 0);
        }
    }
    CatStandIn(const CatStandIn&) = delete;
    CatStandIn& operator=(const CatStandIn&) = delete;

    bool running() const { return port_ > 0; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The request lines received so far, decoded.
    std::string log() const {
        std::ifstream f(log_);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string portfile_, log_;
};

// A port of 127.0.0.1 on which nothing listens: connections are refused.
inline int refused_port() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// Clears the proxy settings that wget would follow, for this process and
// the programs it starts.
inline void clear_proxies() {
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(v);
}

}  // namespace xovtest
