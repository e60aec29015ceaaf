// Bad columns and rows measured against reference columns (rows) beside
// them and rescaled or offset, or only measured.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "imageops/badpix.h"
#include "imageops/frameops.h"
#include "numeric/numlib.h"
#include "numeric/pstat.h"
#include "numeric/regionsky.h"

namespace xov {

namespace {

constexpr int kListText = 60;
constexpr int kListMax = 56;  // numbers the list reader takes
constexpr int kLines = 20;    // columns or rows a command takes

const char* list_question(int mode) {
    switch (mode) {
        case 0: return "   Enter COLUMN numbers (mfo file format): ";
        case 2: return "   Enter ROW numbers (mfo file format): ";
        case 3:
        case -3: return "   Enter bad ROW numbers (mfo file format): ";
        default: return "   Enter bad COLUMN numbers (mfo file format): ";
    }
}

// The medians of the lines' modes and sigmas, printed.  Only the lines
// measured (npix above 0) count: a line of blank pixels has no mode, and a
// 0 in its place would pull the medians down.  With none measured the
// medians stay as they were.
void medians(std::vector<float> modes, std::vector<float> sigs, const std::vector<int>& npix, float& medsig, float& medmode) {
    std::size_t kept = 0;
    for (std::size_t k = 0; k < modes.size(); ++k)
        if (npix[k] > 0) {
            modes[kept] = modes[k];
            sigs[kept] = sigs[k];
            ++kept;
        }
    if (kept == 0) return;
    modes.resize(kept);
    sigs.resize(kept);
    const int m = static_cast<int>(kept);
    medmode = slomed(m, modes);
    medsig = slomed(m, sigs);
    outln("  ... median of MODE:" + fmt::F(medmode, 10, 3) + "     ...median of sigma: " + fmt::F(medsig, 8, 3));
    outln("   ...sigma/mode :" + fmt::F(medsig / std::max(medmode, 0.0001f), 12, 6));
}

}  // namespace

void row_medians(int nfr, std::span<const int> rows, int i1, int i2, float& medsig, float& medmode, const Pics& q) {
    std::string line = " ";
    for (const int r : rows) line += fmt::I(r, 4);
    outln(line);
    std::vector<float> modes(rows.size()), sigs(rows.size());
    std::vector<int> npix(rows.size(), 0);
    for (std::size_t k = 0; k < rows.size(); ++k) pstat_window(nfr, i1, rows[k], i2, rows[k], modes[k], sigs[k], npix[k], 1, q);
    medians(std::move(modes), std::move(sigs), npix, medsig, medmode);
}

bool scbc(int nfr, std::span<const int> list, std::string_view listtext, int mode, float& medsig, float& medmode,
          const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    std::vector<int> nums(list.begin(), list.end());
    if (nums.empty()) {
        const std::string text = padto(listtext, kListText);
        if (isblank_text(text)) out(list_question(mode));
        int n = 0;
        mfnum(text, kListText, nums, kListMax, n, 0);
        if (n == 0) return true;
    }
    if (static_cast<int>(nums.size()) > kLines) {
        outln(ff("  +++ too many columns/rows +++"));
        return true;
    }
    const bool repair = mode != 0 && mode != 2;
    const bool rows = mode == 2 || mode == 3 || mode == -3;
    const int n = static_cast<int>(nums.size());
    // The numbers with the reference lines, in 64 bits: a line next to the
    // largest or smallest integer does not wrap past the picture test.
    std::vector<long long> wide(nums.begin(), nums.end());
    if (repair) {
        // Factors and offsets go by place along one run b1..bn: a list of
        // any other shape would repair the wrong lines.
        for (int k = 1; k < n; ++k) {
            if (wide[static_cast<std::size_t>(k)] != wide[0] + k) {
                outln("  +++ bad columns/rows must be one ascending run, as 500-502 +++");
                return true;
            }
        }
        const long long b1 = wide.front(), bn = wide.back();
        for (long long r : {b1 - 4, b1 - 3, b1 - 2, bn + 2, bn + 3, bn + 4}) wide.push_back(r);
    }
    std::string line = " ";
    for (long long v : wide) line += fmt::I(v, 4);
    outln(line);
    const Region pr = picture_of(nfr, p);
    const int size = rows ? pr.j2 : pr.i2;
    for (long long v : wide) {
        if (v < 1 || v > size) {
            outln(ff(rows ? " ***** ROW NUMBER PASS PICTURE LIMIT ***" : " ***** COLUMN NUMBER PASS PICTURE LIMIT ***"));
            return true;
        }
    }
    nums.assign(wide.begin(), wide.end());
    // One statistics line per column (row); the scratch frame was
    // confirmed already.
    const Pics q = checked_frame_pics(p, nfr);
    const auto m = nums.size();
    std::vector<float> modes(m), sigs(m);
    std::vector<int> npix(m, 0);
    for (std::size_t k = 0; k < m; ++k) pstat(nfr, nums[k], 0, 0, 0, modes[k], sigs[k], npix[k], rows ? 9 : 7, q);
    if (!repair) {
        medians(modes, sigs, npix, medsig, medmode);
        return true;
    }
    float total = 0.0f;
    for (std::size_t k = m - 6; k < m; ++k) total += modes[k];
    const int b1 = nums.front();
    // Column (row) k of the run: every valued pixel scaled or offset; a
    // blank one stays blank.
    auto apply = [&](int k, auto&& change) {
        const int line_no = b1 + k;
        if (rows) {
            std::int32_t* r = &p.ix(1, line_no, nfr);
            for (int i = 0; i < pr.i2; ++i)
                if (!is_blank(r[i])) r[i] = change(r[i]);
        } else {
            for (int j = 1; j <= pr.j2; ++j) {
                std::int32_t& v = p.ix(line_no, j, nfr);
                if (!is_blank(v)) v = change(v);
            }
        }
    };
    if (mode > 0) {
        std::string out_line = " SCALING FACTORS: ";
        std::vector<float> factor(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            const float mk = modes[static_cast<std::size_t>(k)];
            // A line without signal (mode 0) cannot be scaled: it keeps its values.
            factor[static_cast<std::size_t>(k)] = mk != 0.0f ? total / (6.0f * mk) : 1.0f;
            out_line += fmt::F(factor[static_cast<std::size_t>(k)], 10, 6);
        }
        outln(out_line);
        for (int k = 0; k < n; ++k) {
            const float f = factor[static_cast<std::size_t>(k)];
            apply(k, [f](std::int32_t v) { return nintf(static_cast<float>(v) * f); });
        }
    } else {
        std::string out_line = "   FILL VALUES: ";
        std::vector<std::int32_t> offset(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            offset[static_cast<std::size_t>(k)] = nint(total / 6.0f - modes[static_cast<std::size_t>(k)]);
            out_line += fmt::I(offset[static_cast<std::size_t>(k)], 6);
        }
        outln(out_line);
        for (int k = 0; k < n; ++k) {
            const long long o = offset[static_cast<std::size_t>(k)];
            apply(k, [o](std::int32_t v) { return static_cast<std::int32_t>(std::clamp<long long>(v + o, kLowestInt, INT_MAX)); });
        }
    }
    pic.nfl(6, nfr) = 1;
    pic.nfl(3, nfr) += 1;
    return true;
}

}  // namespace xov
