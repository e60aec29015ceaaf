// The pixel-by-pixel median of 3 to kf-2 frames.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "imageops/frameops.h"
#include "imageops/pixelmaps.h"

namespace xov {

namespace {

constexpr int kListText = 20;  // characters of the list text used
constexpr int kMaxList = 20;   // numbers a list may hold

}  // namespace

bool smedian(std::string_view text_in, int nres, int check, const Pics& p) {
    std::string text = padto(text_in, kListText);
    if (check != 0) {
        outln(" ***CHECK COMMAND ENTRY: medm S N(res)  use \" to enclose string with blanks!!");
        outln("   RE-ENTER required infomation...");
        text = blanks(kListText);
        nres = 0;
    }
    const int most = p.kf - 2;
    std::vector<int> fr;
    for (;;) {
        if (isblank_text(text)) {
            outln("   Enter frame numbers for medium filtering: min 3, max " + fmt::I(most, 2) + " mfo format,");
            out("  ....: ");
        }
        int n = 0;
        mfnum(text, kListText, fr, kMaxList, n, 0);
        if (n == 0) return true;
        text = blanks(kListText);
        if (n < 3 || n > most) continue;
        // Every listed frame must be one of the store's frames.
        if (std::any_of(fr.begin(), fr.end(), [&](int f) { return f < 1 || f > p.kf; })) {
            outln("   **** FRAME NUMBER MUST <= " + std::to_string(p.kf) + " *******");
            continue;
        }
        break;
    }
    const int n = static_cast<int>(fr.size());
    std::string echo = "  Medium filter for frs: ";
    for (int f : fr) echo += fmt::I(f, 3);
    outln(echo);
    for (int k = 0; k + 1 < n; ++k) {
        if (!same_size(fr[static_cast<std::size_t>(k)], fr[static_cast<std::size_t>(k) + 1])) {
            outln("  ***** FRAME SIZE NOT EQUAL, NO MEDIAN DONE ****");
            return true;
        }
    }
    // A result frame given on the command line is taken, as the help line
    // "medp <S> <F>" says; otherwise it is asked.
    while (nres < 1 || nres > p.kf) {
        out("  Enter frame number for storing result, ctr d out: ");
        const int st = read1i(nres);
        if (st == kReadEof) return true;
        if (st == kReadDone && nres > p.kf) outln("   **** FRAME NUMBER MUST <= " + std::to_string(p.kf) + " *******");
    }

    const int f1 = fr.front();
    if (n >= 5) {
        if (n % 2 == 1) {
            outln(ff(n / 2 + 1));
        } else {
            outln(ff(0, n / 2, n / 2 + 1));
        }
    }
    const Region r = picture_of(f1, p);
    std::vector<const std::int32_t*> rows(static_cast<std::size_t>(n));
    std::array<std::int32_t, kMaxList> v{};
    for (int j = r.j1; j <= r.j2; ++j) {
        for (int k = 0; k < n; ++k) rows[static_cast<std::size_t>(k)] = &p.ix(1, j, fr[static_cast<std::size_t>(k)]);
        std::int32_t* o = &p.ix(1, j, nres);
        // All values of a pixel are read before it is written, so the
        // result frame may be one of the listed frames.
        for (int i = 0; i < r.i2; ++i) {
            for (int k = 0; k < n; ++k) v[static_cast<std::size_t>(k)] = rows[static_cast<std::size_t>(k)][i];
            const std::int32_t a = v[0], b = v[1], c = v[2];
            // A frame without a value at the pixel takes no part: the
            // median of the others, blank where none has a value.
            const int m = without_blanks(v.data(), n);
            if (m < n) {
                std::sort(v.begin(), v.begin() + m);
                const auto h = static_cast<std::size_t>(m / 2);
                if (m == 0) {
                    o[i] = kBlankPixel;
                } else if (m == 4) {
                    o[i] = static_cast<std::int32_t>((static_cast<long long>(v[1]) + v[2]) / 2);
                } else {
                    o[i] = m % 2 == 1 ? v[h] : nintf((static_cast<float>(v[h - 1]) + static_cast<float>(v[h])) * 0.5f);
                }
            } else if (n == 3) {
                o[i] = std::max({std::min(a, b), std::min(b, c), std::min(a, c)});
            } else if (n == 4) {
                const std::int32_t d = v[3];
                const long long s = static_cast<long long>(a) + b + c + d - std::max({a, b, c, d}) - std::min({a, b, c, d});
                o[i] = static_cast<std::int32_t>(s / 2);
            } else {
                std::sort(v.begin(), v.begin() + n);
                const auto m = static_cast<std::size_t>(n / 2);
                o[i] = n % 2 == 1 ? v[m] : nintf((static_cast<float>(v[m - 1]) + static_cast<float>(v[m])) * 0.5f);
            }
        }
    }
    pic.nii(nres) = pic.nii(f1);
    pic.njj(nres) = pic.njj(f1);
    frame_from(nres, f1);
    picc.ncomc(nres) = tagged_comment(picc.ncomc(f1), 30, "medn");
    pic.nfl(6, nres) = 1;
    return true;
}

}  // namespace xov
