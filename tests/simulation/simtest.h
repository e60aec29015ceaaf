// What the simulation tests share: the seed-second test aid and small
// pictures of reals.
#pragma once

#include <cstdlib>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "simulation/simgrids.h"
#include "simulation/simseed.h"

namespace simtest {

// Sets XOV_SEED_SECOND for its lifetime and removes it afterwards.
class SeedSecond {
public:
    explicit SeedSecond(int s) { set(s); }
    ~SeedSecond() { unsetenv("XOV_SEED_SECOND"); }
    SeedSecond(const SeedSecond&) = delete;
    SeedSecond& operator=(const SeedSecond&) = delete;
    void set(int s) { setenv("XOV_SEED_SECOND", std::to_string(s).c_str(), 1); }
    // Makes the next seeding restart the generators at second s: one
    // seeding at another second first, so that s differs from the last
    // restart.
    void restart_at(int s) {
        set((s + 1) % 60);
        xov::simseed();
        set(s);
    }
};

// A picture of reals, declared nu x nv, all 0.
struct Picture {
    int nu, nv;
    std::vector<float> v;
    Picture(int nu_, int nv_) : nu(nu_), nv(nv_), v(static_cast<std::size_t>(nu_ * nv_), 0.0f) {}
    float& at(int i, int j) { return v[static_cast<std::size_t>((i - 1) + (j - 1) * nu)]; }
    double sum() const { return std::accumulate(v.begin(), v.end(), 0.0); }
};

inline std::unique_ptr<xov::Tmpl> tmpl() { return std::make_unique<xov::Tmpl>(); }
inline std::unique_ptr<xov::Grid> grid() { return std::make_unique<xov::Grid>(); }

// The numbers after the text `prefix` at the start of a line (blank
// separated); empty when the line does not start with it.
inline std::vector<double> numbers_after(const std::string& line, const std::string& prefix) {
    std::vector<double> v;
    if (line.rfind(prefix, 0) != 0) return v;
    std::istringstream in(line.substr(prefix.size()));
    double x;
    while (in >> x) v.push_back(x);
    return v;
}

}  // namespace simtest
