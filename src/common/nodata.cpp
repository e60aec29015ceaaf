#include "common/nodata.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/frames.h"

namespace xov {

namespace {

// The runs of frame 1's pixels without data as its chip was read: for row
// j (from 1) the pairs of first and last column from runs[first[j - 1]] up
// to runs[first[j]].
struct Remembered {
    int ni = 0, nj = 0;
    std::vector<int> runs;
    std::vector<int> first;
};
Remembered kept;
Remembered masked;  // a mask file's bad pixels alone

}  // namespace

namespace {

// The kept runs rebuilt for a picture of ni x nj: mark(j, bad) sets
// bad[i - 1] (all clear on entry) for each pixel of row j to remember.
template <class Mark>
void remember(Remembered& into, int ni, int nj, Mark&& mark) {
    std::vector<int> runs;
    std::vector<int> first(static_cast<std::size_t>(std::max(nj, 0)) + 1, 0);
    std::vector<char> bad(static_cast<std::size_t>(std::max(ni, 0)));
    for (int j = 1; j <= nj; ++j) {
        std::fill(bad.begin(), bad.end(), 0);
        mark(j, bad);
        for (int i = 0; i < ni; ++i) {
            if (!bad[static_cast<std::size_t>(i)]) continue;
            const int a = i;
            while (i + 1 < ni && bad[static_cast<std::size_t>(i) + 1]) ++i;
            runs.push_back(a + 1);
            runs.push_back(i + 1);
        }
        first[static_cast<std::size_t>(j)] = static_cast<int>(runs.size());
    }
    into.ni = ni;
    into.nj = nj;
    into.runs = std::move(runs);
    into.first = std::move(first);
}

// Whether pixel (i, j) lies in a run of r.
bool in_runs(const Remembered& r, int i, int j) {
    if (j < 1 || j > r.nj || r.first.size() != static_cast<std::size_t>(r.nj) + 1) return false;
    for (int k = r.first[static_cast<std::size_t>(j - 1)]; k < r.first[static_cast<std::size_t>(j)]; k += 2) {
        if (i < r.runs[static_cast<std::size_t>(k)]) return false;
        if (i <= r.runs[static_cast<std::size_t>(k) + 1]) return true;
    }
    return false;
}

// The kept runs with the pixels that marked(j, bad) marks in row j added.
template <class Mark>
void add_to_kept(int ni, int nj, Mark&& marked) {
    // Runs kept for another picture size are no runs of this chip.
    const Remembered before = kept.ni == ni && kept.nj == nj && kept.first.size() == static_cast<std::size_t>(nj) + 1 ? kept : Remembered{};
    remember(kept, ni, nj, [&](int j, std::vector<char>& bad) {
        if (!before.first.empty())
            for (int k = before.first[static_cast<std::size_t>(j - 1)]; k < before.first[static_cast<std::size_t>(j)]; k += 2)
                std::fill(bad.begin() + before.runs[static_cast<std::size_t>(k)] - 1, bad.begin() + before.runs[static_cast<std::size_t>(k) + 1], 1);
        marked(j, bad);
    });
}

}  // namespace

void keep_nodata(const Pics& p) {
    const int ni = std::min(pic.nii(1), p.nu), nj = std::min(pic.njj(1), p.nv);
    masked = Remembered{};
    remember(kept, ni, nj, [&](int j, std::vector<char>& bad) {
        const std::int32_t* row = p.row(j, 1).data();
        for (int i = 0; i < ni; ++i) bad[static_cast<std::size_t>(i)] = is_blank(row[i]) || in_nodata_range(row[i]);
    });
}

void keep_masked(const Pics& p, int nfm) {
    if (nfm < 1 || nfm > p.kf) return;
    const int ni = std::min(pic.nii(1), p.nu), nj = std::min(pic.njj(1), p.nv);
    const int mi = std::min({ni, pic.nii(nfm), p.nu}), mj = std::min({nj, pic.njj(nfm), p.nv});
    const auto mark = [&](int j, std::vector<char>& bad) {
        if (j > mj) return;
        const std::int32_t* m = p.row(j, nfm).data();
        for (int i = 0; i < mi; ++i) bad[static_cast<std::size_t>(i)] |= m[i] != 0;
    };
    add_to_kept(ni, nj, mark);
    // The stages pad the mask by one layer of direct neighbours before
    // they repair the chip across it: those pixels are filled in too, and
    // their light is no more known than the mask file's own pixels'.
    remember(masked, ni, nj, [&](int j, std::vector<char>& bad) {
        for (int jj = std::max(j - 1, 1); jj <= std::min(j + 1, mj); ++jj) {
            const std::int32_t* m = p.row(jj, nfm).data();
            for (int i = 0; i < mi; ++i) {
                if (m[i] == 0) continue;
                bad[static_cast<std::size_t>(i)] = 1;
                if (jj != j) continue;
                if (i > 0) bad[static_cast<std::size_t>(i) - 1] = 1;
                if (i + 1 < ni) bad[static_cast<std::size_t>(i) + 1] = 1;
            }
        }
    });
}

void keep_marked(const std::vector<char>& map, int ni, int nj) {
    if (ni < 1 || nj < 1 || map.size() < static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj)) return;
    add_to_kept(ni, nj, [&](int j, std::vector<char>& bad) {
        const char* m = map.data() + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni);
        for (int i = 0; i < ni; ++i) bad[static_cast<std::size_t>(i)] |= m[i] != 0;
    });
}

bool remembered_nodata(const Pics& p, int i, int j) { return p.chip_rules && in_runs(kept, i, j); }

bool masked_pixel(const Pics& p, int i, int j) { return p.chip_rules && in_runs(masked, i, j); }

int masked_in_disc(const Pics& p, float x, float y, float r) {
    if (!p.chip_rules || masked.runs.empty() || !(r > 0.0f)) return 0;
    const int j1 = std::max(static_cast<int>(std::floor(y - r)), 1), j2 = std::min(static_cast<int>(std::ceil(y + r)), masked.nj);
    const float r2 = r * r;
    int n = 0;
    for (int j = j1; j <= j2; ++j) {
        const float dy = static_cast<float>(j) - y;
        for (int k = masked.first[static_cast<std::size_t>(j - 1)]; k < masked.first[static_cast<std::size_t>(j)]; k += 2)
            for (int i = std::max(masked.runs[static_cast<std::size_t>(k)], static_cast<int>(std::floor(x - r)));
                 i <= std::min(masked.runs[static_cast<std::size_t>(k) + 1], static_cast<int>(std::ceil(x + r))); ++i) {
                const float dx = static_cast<float>(i) - x;
                n += dx * dx + dy * dy <= r2 ? 1 : 0;
            }
    }
    return n;
}

SkyPixels::SkyPixels(int nfr, const Pics& p) {
    // Outside the chip's rules every pixel with a value counts.
    if (!p.chip_rules) return;
    any_ = true;
    if (nfr == 1 && !kept.runs.empty() && kept.ni == std::min(pic.nii(1), p.nu) && kept.nj == std::min(pic.njj(1), p.nv)) {
        runs_ = &kept.runs;
        first_ = &kept.first;
    }
}

bool SkyPixels::remembered(int i, int j) const { return runs_ != nullptr && in_runs(kept, i, j); }

int SkyPixels::gather(const std::int32_t* row, int i1, int i2, int j, std::int32_t* out) const {
    if (!any_) {
        int n = 0;
        for (int k = 0; k <= i2 - i1; ++k) {
            out[n] = row[k];
            n += static_cast<int>(!is_blank(row[k]));
        }
        return n;
    }
    int n = 0;
    int k = 0;  // the next remembered run of the row
    const std::vector<int>* r = runs_ != nullptr && j >= 1 && j < static_cast<int>(first_->size()) ? runs_ : nullptr;
    const int kend = r != nullptr ? (*first_)[static_cast<std::size_t>(j)] : 0;
    if (r != nullptr) k = (*first_)[static_cast<std::size_t>(j - 1)];
    for (int i = i1; i <= i2; ++i) {
        const std::int32_t v = row[i - i1];
        if (r != nullptr) {
            while (k < kend && (*r)[static_cast<std::size_t>(k) + 1] < i) k += 2;
            if (k < kend && i >= (*r)[static_cast<std::size_t>(k)]) continue;
        }
        if (nodata_value(v, true)) continue;
        out[n++] = v;
    }
    return n;
}

}  // namespace xov
