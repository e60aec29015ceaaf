// The neighbour mask of one object: a square of counters around the pixel
// nearest the object's centre, addressed by offsets (dl columns, dm rows)
// from that pixel.  0 marks a usable pixel; the masking steps add 1 for
// each disc, band or half-plane that covers an element.  The square is
// cleared whole for each object, reads 0 beyond what it holds, and
// ignores marks beyond it.
#pragma once

#include <cstdint>
#include <vector>

namespace xov {

class NeighbourMask {
public:
    // Offsets -half..half on both axes, all 0.
    void reset(int half) {
        half_ = half < 0 ? 0 : half;
        side_ = 2 * half_ + 1;
        v_.assign(static_cast<std::size_t>(side_) * static_cast<std::size_t>(side_), 0);
    }
    int half() const { return half_; }
    bool holds(int dl, int dm) const { return dl >= -half_ && dl <= half_ && dm >= -half_ && dm <= half_; }
    std::int32_t at(int dl, int dm) const { return holds(dl, dm) ? v_[index(dl, dm)] : 0; }
    // Row dm, offsets -half..half at [0, 2 half], or nullptr beyond the square.
    const std::int32_t* row(int dm) const { return dm >= -half_ && dm <= half_ ? &v_[index(-half_, dm)] : nullptr; }
    void add(int dl, int dm, std::int32_t n = 1) {
        if (holds(dl, dm)) v_[index(dl, dm)] += n;
    }
    // Adds n to offsets dl1..dl2 of row dm (clipped to the square).
    void add_run(int dl1, int dl2, int dm, std::int32_t n = 1) {
        if (dm < -half_ || dm > half_) return;
        const int a = dl1 < -half_ ? -half_ : dl1, b = dl2 > half_ ? half_ : dl2;
        for (int dl = a; dl <= b; ++dl) v_[index(dl, dm)] += n;
    }
    bool empty() const {
        for (const std::int32_t x : v_)
            if (x != 0) return false;
        return true;
    }

private:
    int half_ = 0, side_ = 1;
    std::vector<std::int32_t> v_ = std::vector<std::int32_t>(1, 0);
    std::size_t index(int dl, int dm) const {
        return static_cast<std::size_t>(dm + half_) * static_cast<std::size_t>(side_) + static_cast<std::size_t>(dl + half_);
    }
};

}  // namespace xov
