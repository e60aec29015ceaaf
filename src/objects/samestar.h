// Listed places that stand for one star: a finder's second detection on
// it, a pixel or two from the first.
#pragma once

namespace xov {

// Listed places this close (pixels on either axis, squared distance up to
// its square) are one star.
constexpr int kSameStar = 2;

inline bool same_star(int i1, int j1, int i2, int j2) {
    const int dx = i1 - i2, dy = j1 - j2;
    return dx * dx + dy * dy <= kSameStar * kSameStar;
}

}  // namespace xov
