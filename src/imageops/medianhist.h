// The running median of a window of pixel values: a histogram of counts per
// value, the current median and its rank inside its bin, updated as values
// leave and enter the window.  Each update walks the histogram from the
// current median only as far as the median moves, eight bins at a time.
// Where it would move far (across a star's edge, say) the caller finds the
// median from the window itself and restarts the walk there, which costs
// less than crossing a long stretch of empty bins.  The bins cover the
// data's whole range.
#pragma once

#include <cstdint>
#include <vector>

namespace xov {

class MedianHist {
public:
    // The largest number of bins (values hi - lo + 1) the histogram takes.
    static constexpr std::int64_t kMaxBins = std::int64_t{1} << 24;

    // Empty bins for the values lo..hi.  False when the range is too wide.
    bool reset(std::int32_t lo, std::int32_t hi);

    std::int32_t value(int b) const { return static_cast<std::int32_t>(lo_ + b); }

    void add(int b) { ++h_[b]; }
    void remove(int b) { --h_[b]; }

    // After the first n values were added: the median of rank (n + 1) / 2.
    void start(int n);

    // The median bin; below(b) is whether bin b lies below it.
    int median() const { return med_; }
    bool below(int b) const { return b < med_; }

    // After an update in which `entered_below` values below the median
    // entered and `left_below` left (the others at or above it): the median
    // found again by a walk of at most about `most` bins.  False when the
    // walk would be longer: the caller then finds the median bin m and the
    // count of window values below it and calls restart.
    bool settle(int entered_below, int left_below, int most) {
        const int d = entered_below - left_below;
        if (d < r_) {
            const int t = r_ - d;  // the rank wanted, counted from the median bin up
            if (h_[med_] >= t) {   // the median stays in its bin
                r_ = t;
                return true;
            }
            return walk_up(t - h_[med_], most);
        }
        const int t = d - r_;  // values to pass, counted from the bin below down
        if (h_[med_ - 1] > t) {
            --med_;
            r_ = h_[med_] - t;
            return true;
        }
        return walk_down(t - h_[med_ - 1], most);
    }
    void restart(int m, int count_below) {
        med_ = m;
        r_ = m_ - count_below;
    }

private:
    // From bin med + 1 upward until the running total reaches t.
    bool walk_up(int t, int most);
    // From bin med - 2 downward until the running total exceeds t.
    bool walk_down(int t, int most);

    std::int64_t lo_ = 0;
    int nbins_ = 0;
    std::vector<std::int32_t> counts_;
    std::int32_t* h_ = nullptr;  // bin b at h_[b]; eight empty bins lie on each side
    int med_ = 0;                // median bin
    int r_ = 1;                  // rank of the median inside its bin: (values below) + r = M
    int m_ = 1;                  // rank of the median in the window
};

}  // namespace xov
