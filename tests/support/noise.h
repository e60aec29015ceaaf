// A deterministic Gaussian deviate for test pictures: Box-Muller over the
// standard Mersenne twister, whose sequence is fixed on every machine (the
// library's distributions are not).
#pragma once

#include <cmath>
#include <random>

namespace xovtest {

struct Noise {
    std::mt19937 gen;
    explicit Noise(unsigned seed) : gen(seed) {}
    double uniform() { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; }
    double operator()() {
        const double a = uniform(), b = uniform();
        return std::sqrt(-2.0 * std::log(a)) * std::cos(6.283185307179586 * b);
    }
};

}  // namespace xovtest
