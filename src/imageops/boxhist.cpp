#include "imageops/boxhist.h"

#include <algorithm>
#include <cstring>

namespace xov {

BoxHistogram::BoxHistogram(const Pics& p, int f, int hi, int hj, std::int32_t lo, std::int32_t hi_value)
    : p_(p), f_(f), hi_(hi), hj_(hj), r_(picture_of(f, p)), lo_(lo) {
    count_.assign(static_cast<std::size_t>(static_cast<long long>(hi_value) - lo + 1), 0);
    colmin_.resize(static_cast<std::size_t>(std::max(r_.i2, 0)));
    colmax_.resize(static_cast<std::size_t>(std::max(r_.i2, 0)));
}

// Adds (sign 1) or takes away (sign -1) column i of the band.
void BoxHistogram::column(int i, int sign) {
    if (i < 1 || i > r_.i2) return;
    const std::int32_t* q = &p_.ix(i, ja_, f_);
    const std::size_t stride = static_cast<std::size_t>(p_.nu);
    std::uint32_t* c = count_.data();
    long long s = 0, ss = 0;
    for (int j = ja_; j <= jb_; ++j, q += stride) {
        const std::int32_t v = *q;
        c[v - lo_] += static_cast<std::uint32_t>(sign);
        s += v;
        ss += static_cast<long long>(v) * v;
    }
    s_ += sign * s;
    ss_ += sign * ss;
}

// A new row: the box of the row before is taken away and the band's
// column limits found.
void BoxHistogram::start_row(int j) {
    if (ci_ != 0)
        for (int i = ci_ - hi_; i <= ci_ + hi_; ++i) column(i, -1);
    ci_ = 0;
    cj_ = j;
    ja_ = std::max(j - hj_, 1);
    jb_ = std::min(j + hj_, r_.j2);
    std::copy_n(&p_.ix(1, ja_, f_), r_.i2, colmin_.data());
    std::copy_n(&p_.ix(1, ja_, f_), r_.i2, colmax_.data());
    for (int jj = ja_ + 1; jj <= jb_; ++jj) {
        const std::int32_t* row = &p_.ix(1, jj, f_);
        for (int i = 0; i < r_.i2; ++i) {
            colmin_[static_cast<std::size_t>(i)] = std::min(colmin_[static_cast<std::size_t>(i)], row[i]);
            colmax_[static_cast<std::size_t>(i)] = std::max(colmax_[static_cast<std::size_t>(i)], row[i]);
        }
    }
}

// The box moved to centre column i: a step of a column at a time while
// that is shorter than counting the box afresh.
void BoxHistogram::move_to(int i) {
    if (ci_ != 0 && i >= ci_ && i - ci_ <= 2 * hi_ + 1) {
        for (; ci_ < i; ++ci_) {
            column(ci_ - hi_, -1);
            column(ci_ + 1 + hi_, 1);
        }
        return;
    }
    if (ci_ != 0)
        for (int k = ci_ - hi_; k <= ci_ + hi_; ++k) column(k, -1);
    for (int k = i - hi_; k <= i + hi_; ++k) column(k, 1);
    ci_ = i;
}

int BoxHistogram::sorted_without_centre(int i, int j, std::vector<float>& out, long long& sum, long long& sum2) {
    if (j != cj_) start_row(j);
    move_to(i);
    const int ia = std::max(i - hi_, 1), ib = std::min(i + hi_, r_.i2);
    const std::int32_t mn = *std::min_element(colmin_.begin() + (ia - 1), colmin_.begin() + ib);
    const std::int32_t mx = *std::max_element(colmax_.begin() + (ia - 1), colmax_.begin() + ib);
    const int n = (ib - ia + 1) * (jb_ - ja_ + 1) - 1;
    // A walk over more values than a few times the box's count costs more
    // than sorting the box.
    if (static_cast<long long>(mx) - mn > 4LL * n + 64) return -1;
    const std::int32_t centre = p_.ix(i, j, f_);
    sum = s_ - centre;
    sum2 = ss_ - static_cast<long long>(centre) * centre;
    if (out.size() < static_cast<std::size_t>(n) + 8) out.resize(static_cast<std::size_t>(n) + 8);
    std::uint32_t* c = count_.data();
    --c[centre - lo_];
    // Each value is written eight times over and the place advanced by its
    // count: no branch on the count unless it is above eight.
    float* o = out.data();
    for (std::int32_t v = mn; v <= mx; ++v) {
        const std::uint32_t k = c[v - lo_];
        const float x = static_cast<float>(v);
        const float eight[8] = {x, x, x, x, x, x, x, x};
        std::memcpy(o, eight, sizeof eight);
        if (k > 8) std::fill(o + 8, o + k, x);
        o += k;
    }
    ++c[centre - lo_];
    return n;
}

}  // namespace xov
