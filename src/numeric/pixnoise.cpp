#include "numeric/pixnoise.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/blankpix.h"
#include "common/frames.h"
#include "common/nodata.h"

namespace xov {

namespace {

constexpr int kMostLines = 256;

// Appends |v[k+1] - v[k]| for the pairs of good values of the n values
// `stride` words apart.
void add_steps(const std::int32_t* v, int n, std::size_t stride, std::int32_t sat, std::vector<std::int64_t>& steps) {
    for (int k = 0; k + 1 < n; ++k) {
        const std::int32_t a = v[static_cast<std::size_t>(k) * stride], b = v[static_cast<std::size_t>(k + 1) * stride];
        if (a >= sat || b >= sat || is_blank(a) || is_blank(b)) continue;
        steps.push_back(std::llabs(static_cast<std::int64_t>(b) - a));
    }
}

// The value of rank size / 2 (from 0) of the steps: counted where they are
// all small (a sky's steps are), else selected in place.
std::int64_t middle_step(std::vector<std::int64_t>& steps) {
    constexpr std::int64_t kCounted = 512;
    const std::size_t rank = steps.size() / 2;
    if (steps.size() <= 256 && std::all_of(steps.begin(), steps.end(), [](std::int64_t v) { return v < kCounted; })) {
        std::array<std::uint16_t, kCounted> count{};
        std::int64_t top = 0;
        for (const std::int64_t v : steps) {
            ++count[static_cast<std::size_t>(v)];
            top = std::max(top, v);
        }
        std::size_t below = 0;
        for (std::int64_t v = 0; v <= top; ++v) {
            below += count[static_cast<std::size_t>(v)];
            if (below > rank) return v;
        }
    }
    const auto mid = steps.begin() + static_cast<std::ptrdiff_t>(rank);
    std::nth_element(steps.begin(), mid, steps.end());
    return *mid;
}

float from_steps(std::vector<std::int64_t>& steps) {
    if (steps.empty()) return 0.0f;
    return static_cast<float>(1.4826 * static_cast<double>(middle_step(steps)) / std::sqrt(2.0));
}

}  // namespace

float neighbour_noise(const Pics& p, int f, int i1, int i2, int j1, int j2, bool along_rows, std::int32_t sat) {
    i1 = std::max(i1, 1);
    j1 = std::max(j1, 1);
    i2 = std::min(i2, std::min(pic.nii(f), p.nu));
    j2 = std::min(j2, std::min(pic.njj(f), p.nv));
    std::vector<std::int64_t> steps;
    if (i2 < i1 || j2 < j1) return 0.0f;
    // The lines the differences run along, and their length.
    const int first = along_rows ? j1 : i1, last = along_rows ? j2 : i2;
    const int length = along_rows ? i2 - i1 + 1 : j2 - j1 + 1;
    const int lines = last - first + 1, every = (lines + kMostLines - 1) / kMostLines;
    const std::size_t stride = along_rows ? 1 : static_cast<std::size_t>(p.nu);
    steps.reserve(static_cast<std::size_t>(lines / every + 1) * static_cast<std::size_t>(length));
    for (int k = first; k <= last; k += every)
        add_steps(along_rows ? &p.ix(i1, k, f) : &p.ix(k, j1, f), length, stride, sat, steps);
    return from_steps(steps);
}

float neighbour_noise(const std::int32_t* v, int n, std::int32_t sat) {
    std::vector<std::int64_t> steps;
    steps.reserve(static_cast<std::size_t>(std::max(n, 1)));
    add_steps(v, n, 1, sat, steps);
    return from_steps(steps);
}

float neighbour_noise(std::span<const PixelRun> runs, bool chip_rules) {
    // About a hundred pairs, spread over the runs, fix the noise well
    // enough for a test against a multiple of it; a ring is measured for
    // every object, so no more are taken.
    constexpr long long kMostPairs = 96;
    long long pairs = 0;
    for (const PixelRun& r : runs) pairs += std::max(r.n - 1, 0);
    const long long every = std::max(1LL, (pairs + kMostPairs - 1) / kMostPairs);
    // One buffer per thread: rings are measured object by object.
    thread_local std::vector<std::int64_t> steps;
    steps.clear();
    long long next = 0;  // the next pair taken, counted over all runs
    long long first = 0;  // the first pair of the current run
    for (const PixelRun& r : runs) {
        const long long n = std::max(r.n - 1, 0);
        for (long long m = next - first; m < n; m += every) {
            const std::int32_t a = r.p[m], b = r.p[m + 1];
            if (nodata_value(a, chip_rules) || nodata_value(b, chip_rules)) continue;
            steps.push_back(std::llabs(static_cast<std::int64_t>(b) - a));
        }
        first += n;
        while (next < first) next += every;
    }
    return from_steps(steps);
}

}  // namespace xov
