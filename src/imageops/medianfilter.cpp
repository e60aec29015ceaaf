#include "imageops/medianfilter.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/textfmt.h"
#include "common/workbuf.h"
#include "imageops/frameops.h"
#include "imageops/median5.h"
#include "imageops/mediancols.h"
#include "imageops/medianhist.h"

namespace xov {

namespace {

constexpr int kMaxSide = 499;    // the largest window side
constexpr int kMaxSquare = 50;   // the largest square window of "medf"
constexpr int kColumnsFrom = 9;  // the fewest window pixels filtered by column histograms

// The section with a margin of half a window on each side, taken from the
// picture with the nearest pixel inside it beyond its edges: W x H values,
// row by row.
struct Padded {
    std::int32_t* v = nullptr;
    int w = 0, h = 0;
    const std::int32_t* at(int x, int y) const {
        return v + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
    }
};

bool pad_section(const Pics& p, int f, const MedSection& s, int hi, int hj, Padded& out) {
    const Region r = picture_of(f, p);
    out.w = s.ei + 2 * hi;
    out.h = s.ej + 2 * hj;
    const auto buf = workbuf<std::int32_t>(WorkSlot::aux, static_cast<std::size_t>(out.w) * static_cast<std::size_t>(out.h));
    if (buf.empty()) return false;
    out.v = buf.data();
    const int x0 = s.ib - hi, y0 = s.jb - hj;
    for (int y = 0; y < out.h; ++y) {
        const std::int32_t* src = &p.ix(1, std::clamp(y0 + y, 1, r.j2), f);
        std::int32_t* dst = out.v + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.w);
        // The part of the row inside the picture is one copy; the margins
        // repeat the edge pixels.
        const int in1 = std::clamp(1 - x0, 0, out.w), in2 = std::clamp(r.i2 - x0 + 1, 0, out.w);
        std::fill(dst, dst + in1, src[0]);
        if (in2 > in1) std::copy(src + (x0 + in1 - 1), src + (x0 + in2 - 1), dst + in1);
        std::fill(dst + std::max(in2, in1), dst + out.w, src[r.i2 - 1]);
    }
    return true;
}

// Every window sorted afresh (only the median's place).
void by_sorting(const Padded& pd, const MedSection& s, int si, int sj, std::int32_t* out, std::size_t ostride) {
    std::vector<std::int32_t> win(static_cast<std::size_t>(si) * static_cast<std::size_t>(sj));
    const auto mid = win.begin() + static_cast<std::ptrdiff_t>(win.size() / 2);
    for (int y = 0; y < s.ej; ++y)
        for (int x = 0; x < s.ei; ++x) {
            auto it = win.begin();
            for (int dy = 0; dy < sj; ++dy) it = std::copy_n(pd.at(x, y + dy), si, it);
            std::nth_element(win.begin(), mid, win.end());
            out[static_cast<std::size_t>(y) * ostride + static_cast<std::size_t>(x)] = *mid;
        }
}

// The running histogram along a serpentine path, so that every step, also
// to the next row, moves the window by one pixel.  The section is taken in
// strips of columns, each walked through all its rows (even rows to the
// right, odd rows to the left), so that the rows the window covers stay in
// the processor's nearest cache.  pd holds bins, not values.
class Walker {
public:
    Walker(const Padded& pd, int si, int sj, std::int32_t* out, std::size_t ostride)
        : pd_(pd), si_(si), sj_(sj), n_(si * sj), most_(std::max(256, 4 * si * sj)), win_(static_cast<std::size_t>(n_)),
          out_(out), ostride_(ostride) {}
    MedianHist& hist() { return hist_; }

    // Starts on the strip of columns xs..xe of the section (ej rows).
    void begin(int xs, int xe, int ej) {
        xs_ = xs;
        xe_ = xe;
        ej_ = ej;
        for (int dy = 0; dy < sj_; ++dy) {
            const std::int32_t* r = pd_.at(xs, dy);
            for (int dx = 0; dx < si_; ++dx) hist_.add(r[dx]);
        }
        hist_.start(n_);
        x_ = xs;
        y_ = 0;
        store();
    }

    // One pixel further along the path; false (the histogram emptied) at
    // the strip's end.
    bool advance() {
        const bool right = y_ % 2 == 0;
        if (right ? x_ < xe_ : x_ > xs_) {
            if (right) {
                step(pd_.at(x_, y_), pd_.at(x_ + si_, y_), sj_, static_cast<std::size_t>(pd_.w), x_ + 1, y_);
                ++x_;
            } else {
                step(pd_.at(x_ + si_ - 1, y_), pd_.at(x_ - 1, y_), sj_, static_cast<std::size_t>(pd_.w), x_ - 1, y_);
                --x_;
            }
        } else if (y_ + 1 < ej_) {
            step(pd_.at(x_, y_), pd_.at(x_, y_ + sj_), si_, 1, x_, y_ + 1);  // one row up
            ++y_;
        } else {
            for (int dy = 0; dy < sj_; ++dy) {
                const std::int32_t* r = pd_.at(x_, y_ + dy);
                for (int dx = 0; dx < si_; ++dx) hist_.remove(r[dx]);
            }
            return false;
        }
        store();
        return true;
    }

private:
    void store() { out_[static_cast<std::size_t>(y_) * ostride_ + static_cast<std::size_t>(x_)] = hist_.value(hist_.median()); }

    // The median of the window whose lower-left pixel is (x0, y0), found
    // from its values when the histogram walk would be long.
    void recount(int x0, int y0) {
        auto it = win_.begin();
        for (int dy = 0; dy < sj_; ++dy) it = std::copy_n(pd_.at(x0, y0 + dy), si_, it);
        const auto mid = win_.begin() + (n_ + 1) / 2 - 1;
        std::nth_element(win_.begin(), mid, win_.end());
        const int m = *mid;
        const auto below = std::count_if(win_.begin(), win_.end(), [m](std::int32_t v) { return v < m; });
        hist_.restart(m, static_cast<int>(below));
    }

    // Moves the window to the one at (x0, y0): the values of `gone` leave
    // and those of `come` enter, m of each, `stride` apart.
    [[gnu::always_inline]] void step(const std::int32_t* gone, const std::int32_t* come, int m, std::size_t stride,
                                     int x0, int y0) {
        int left_below = 0, entered_below = 0;
        const int med = hist_.median();  // kept in a register while the counts change
        for (int k = 0; k < m; ++k) {
            const int o = gone[static_cast<std::size_t>(k) * stride], c = come[static_cast<std::size_t>(k) * stride];
            // A value that leaves and one that enters alike change nothing;
            // skipping them keeps the updates of a flat sky from queueing
            // up behind one counter.
            if (o == c) continue;
            left_below += o < med;
            entered_below += c < med;
            hist_.remove(o);
            hist_.add(c);
        }
        if (!hist_.settle(entered_below, left_below, most_)) recount(x0, y0);
    }

    const Padded& pd_;
    int si_, sj_, n_, most_;
    std::vector<std::int32_t> win_;
    std::int32_t* out_;
    std::size_t ostride_;
    MedianHist hist_;
    int xs_ = 0, xe_ = 0, ej_ = 0, x_ = 0, y_ = 0;
};

bool by_histogram(const Padded& pd, const MedSection& s, int si, int sj, std::int32_t lo, std::int32_t hi,
                  std::int32_t* out, std::size_t ostride) {
    Walker walker(pd, si, sj, out, ostride);
    if (!walker.hist().reset(lo, hi)) return false;
    constexpr int kStrip = 256;
    for (int xs = 0; xs < s.ei; xs += kStrip) {
        walker.begin(xs, std::min(xs + kStrip, s.ei) - 1, s.ej);
        while (walker.advance()) {
        }
    }
    return true;
}

// The questions of the three filters; false at an end of input.
struct Answers {
    int f = 0, r = 0;
    MedSection s;
    int si = 0, sj = 0;
};

int last_ic = 0, last_jc = 0, last_ei = 0, last_ej = 0, last_si = 0, last_sj = 0;

// An answer's value before a blank answer keeps it: none was given.
constexpr int kNoAnswer = INT_MIN;

// The section of odd extents (the next odd number for an even one)
// centred on (ic, jc), cut to the picture pr: a section reaching beyond
// the picture is filtered where it lies on it, with one line saying so,
// never moved or resized silently.  Reckoned in 64 bits, so that an
// extent near the integer limit is cut, not wrapped.
MedSection section_in_picture(int ic, int jc, int ei, int ej, const Region& pr) {
    const long long hi = ei / 2, hj = ej / 2;
    const long long i1 = ic - hi, i2 = ic + hi, j1 = jc - hj, j2 = jc + hj;
    MedSection s;
    s.ib = static_cast<int>(std::max<long long>(i1, pr.i1));
    s.jb = static_cast<int>(std::max<long long>(j1, pr.j1));
    const int ie = static_cast<int>(std::min<long long>(i2, pr.i2));
    const int je = static_cast<int>(std::min<long long>(j2, pr.j2));
    s.ei = ie - s.ib + 1;
    s.ej = je - s.jb + 1;
    if (s.ib != i1 || s.jb != j1 || ie != i2 || je != j2)
        outln("  +++ section reaches beyond the picture, cut to I:" + fmt::I(s.ib, 5) + fmt::I(ie, 5) + "  J:" + fmt::I(s.jb, 5) +
              fmt::I(je, 5) + " +++");
    return s;
}

// Frame, section and result frame.
bool ask_section(std::span<const int, 5> args, int result, const Pics& p, Answers& a) {
    a.f = args[0];
    if (querynfr(a.f, p.kf, 0) != kQnfrDone) return false;
    if (!frame_loaded(a.f)) return false;
    const Region pr = picture_of(a.f, p);
    int ic = args[1], jc = args[2], ei = args[3], ej = args[4];
    const auto centre_in = [&](int i, int j) { return i > 0 && i <= pr.i2 && j > 0 && j <= pr.j2; };
    if (!centre_in(ic, jc)) {
        // Offered: the centre last accepted when it lies in this picture,
        // else the picture's centre.
        if (!centre_in(last_ic, last_jc)) {
            last_ic = (pr.i2 + 1) / 2;
            last_jc = (pr.j2 + 1) / 2;
        }
        for (;;) {
            ic = last_ic;
            jc = last_jc;
            if (!ask2i("  Enter CENTER of picture section to be filtered  [" + fmt::I(ic, 5) + fmt::I(jc, 5) + "]: ", ic, jc))
                return false;
            if (centre_in(ic, jc)) break;
            outln("  +++ the centre must lie in the picture: I 1 to" + fmt::I(pr.i2, 5) + ", J 1 to" + fmt::I(pr.j2, 5) + " +++");
        }
        last_ic = ic;
        last_jc = jc;
    }
    if (!(ei > 0 && ei <= pr.i2 && ej > 0 && ej <= pr.j2)) {
        // Offered: the extents last accepted, else the whole picture (the
        // largest odd extents it holds).
        if (last_ei < 1 || last_ej < 1) {
            last_ei = std::max(1, (pr.i2 - 1) / 2 * 2 + 1);
            last_ej = std::max(1, (pr.j2 - 1) / 2 * 2 + 1);
        }
        for (;;) {
            ei = last_ei;
            ej = last_ej;
            outln("   Enter I J total extend of picture subsection,");
            if (!ask2i("     (if even, next odd integer is taken) [" + fmt::I(ei, 5) + fmt::I(ej, 5) + "]: ", ei, ej))
                return false;
            if (ei >= 1 && ej >= 1) break;
            outln("  +++ two extents of at least 1 wanted +++");
        }
        last_ei = ei;
        last_ej = ej;
    }
    a.s = section_in_picture(ic, jc, ei, ej, pr);
    a.r = result;
    if (a.r < 1 || a.r > p.kf) {
        // No result frame is offered: any frame may hold a picture that
        // the result would overwrite.
        for (;;) {
            out("  Enter frame # for storing result: ");
            a.r = kNoAnswer;
            const int st = read1i(a.r);
            if (st == kReadEof) return false;
            if (st != kReadDone) continue;
            if (a.r == kNoAnswer) {
                outln("  *** a frame for the result is needed, nothing done ***");
                return false;
            }
            if (a.r >= 1) break;
        }
        if (querynfr(a.r, p.kf, 4) != kQnfrDone) return false;
    }
    return true;
}

bool ask_rect(Answers& a) {
    // Offered: the window last accepted, else 3 x 3.
    if (last_si < 1 || last_sj < 1) last_si = last_sj = 3;
    int si = 0, sj = 0;
    for (;;) {
        si = last_si;
        sj = last_sj;
        if (!ask2i("  Enter filter dimensions(2 ODD Integers) [" + fmt::I(si, 4) + fmt::I(sj, 4) + "]: ", si, sj))
            return false;
        if (si >= 1 && sj >= 1 && si <= kMaxSide && sj <= kMaxSide && si % 2 == 1 && sj % 2 == 1) break;
        outln("  +++ filter dimensions must be ODD, 1 to" + fmt::I(kMaxSide, 4) + " +++");
    }
    last_si = a.si = si;
    last_sj = a.sj = sj;
    outln("  Image section co-ords: I:" + fmt::I(a.s.ib, 5) + fmt::I(a.s.ib + a.s.ei - 1, 5) + "  J:" + fmt::I(a.s.jb, 5) +
          fmt::I(a.s.jb + a.s.ej - 1, 5));
    return true;
}

// Filters and stores: the result frame takes the section's size.  A
// result frame that is the source is built aside first.
void run(const Pics& p, const Answers& a, MedianMethod method) {
    std::int32_t* out = &p.ix(1, 1, a.r);
    std::size_t stride = static_cast<std::size_t>(p.nu);
    std::span<std::int32_t> aside;
    if (a.r == a.f) {
        aside = workbuf<std::int32_t>(WorkSlot::result, static_cast<std::size_t>(a.s.ei) * static_cast<std::size_t>(a.s.ej));
        if (aside.empty()) {
            outln(" *** not enough memory for the result, nothing done");
            return;
        }
        out = aside.data();
        stride = static_cast<std::size_t>(a.s.ei);
    }
    if (!median_section(p, a.f, a.s, a.si, a.sj, method, out, stride)) {
        outln(" *** not enough memory for the filter, nothing done");
        return;
    }
    if (!aside.empty())
        for (int j = 0; j < a.s.ej; ++j) std::copy_n(aside.data() + static_cast<std::size_t>(j) * stride, a.s.ei, &p.ix(1, j + 1, a.r));
    frame_from(a.r, a.f);
    pic.nii(a.r) = a.s.ei;
    pic.njj(a.r) = a.s.ej;
    pic.nfl(6, a.r) = 1;
}

// The windows of a section whose padded copy holds blank pixels, filtered
// again from their valued pixels only: the median is the (n + 1) / 2-th
// smallest of the n valued pixels, as everywhere else; a blank pixel
// stays blank.  blank_sum holds the running totals of the copy's blank
// pixels ((w + 1) x (h + 1)).
void redo_blank_windows(const Pics& p, int f, const MedSection& s, int si, int sj, const std::vector<int>& blank_sum,
                        int w, std::int32_t* out, std::size_t ostride) {
    const Region r = picture_of(f, p);
    const int hi = si / 2, hj = sj / 2, x0 = s.ib - hi, y0 = s.jb - hj;
    const auto total = [&](int x, int y) {
        return blank_sum[static_cast<std::size_t>(y) * static_cast<std::size_t>(w + 1) + static_cast<std::size_t>(x)];
    };
    // The copy's pixel (x, y): the nearest picture pixel, as pad_section takes it.
    const auto at = [&](int x, int y) { return p.ix(std::clamp(x0 + x, 1, r.i2), std::clamp(y0 + y, 1, r.j2), f); };
    std::vector<std::int32_t> win;
    for (int y = 0; y < s.ej; ++y)
        for (int x = 0; x < s.ei; ++x) {
            const int blanks = total(x + si, y + sj) - total(x, y + sj) - total(x + si, y) + total(x, y);
            if (blanks == 0) continue;
            std::int32_t& o = out[static_cast<std::size_t>(y) * ostride + static_cast<std::size_t>(x)];
            if (is_blank(at(x + hi, y + hj))) {
                o = kBlankPixel;
                continue;
            }
            win.clear();
            for (int dy = 0; dy < sj; ++dy)
                for (int dx = 0; dx < si; ++dx) {
                    const std::int32_t v = at(x + dx, y + dy);
                    if (!is_blank(v)) win.push_back(v);
                }
            const auto mid = win.begin() + (static_cast<std::ptrdiff_t>(win.size()) + 1) / 2 - 1;
            std::nth_element(win.begin(), mid, win.end());
            o = *mid;
        }
}

}  // namespace

bool median_section(const Pics& p, int f, const MedSection& s, int si, int sj, MedianMethod method, std::int32_t* out,
                    std::size_t ostride) {
    const Region r = picture_of(f, p);
    if (r.empty() || s.ei < 1 || s.ej < 1) return true;
    Padded pd;
    if (!pad_section(p, f, s, si / 2, sj / 2, pd)) return false;
    const std::size_t n = static_cast<std::size_t>(pd.w) * static_cast<std::size_t>(pd.h);
    // Blank pixels are no data: the copy's blanks take a valued pixel's
    // value for the quick filters, and the windows that hold one are done
    // again from their valued pixels.
    std::vector<int> blank_sum;
    for (std::size_t k = 0; k < n; ++k)
        if (is_blank(pd.v[k])) {
            blank_sum.assign(static_cast<std::size_t>(pd.w + 1) * static_cast<std::size_t>(pd.h + 1), 0);
            break;
        }
    if (!blank_sum.empty()) {
        const std::size_t w1 = static_cast<std::size_t>(pd.w) + 1;
        std::int32_t stand_in = kBlankPixel;
        for (int y = 0; y < pd.h; ++y)
            for (int x = 0; x < pd.w; ++x) {
                std::int32_t& v = pd.v[static_cast<std::size_t>(y) * static_cast<std::size_t>(pd.w) + static_cast<std::size_t>(x)];
                const int b = is_blank(v) ? 1 : 0;
                if (!b && is_blank(stand_in)) stand_in = v;
                blank_sum[(y + 1) * w1 + x + 1] = blank_sum[y * w1 + x + 1] + blank_sum[(y + 1) * w1 + x] - blank_sum[y * w1 + x] + b;
            }
        if (is_blank(stand_in)) {  // nothing but blanks
            for (int y = 0; y < s.ej; ++y) std::fill_n(out + static_cast<std::size_t>(y) * ostride, s.ei, kBlankPixel);
            return true;
        }
        for (std::size_t k = 0; k < n; ++k)
            if (is_blank(pd.v[k])) pd.v[k] = stand_in;
    }
    const auto finish = [&] {
        if (!blank_sum.empty()) redo_blank_windows(p, f, s, si, sj, blank_sum, pd.w, out, ostride);
        return true;
    };
    if (method == MedianMethod::histogram && si == 5 && sj == 5) {
        median5x5(pd.v, s.ei, s.ej, out, ostride);
        return finish();
    }
    if (method == MedianMethod::histogram && si * sj >= kColumnsFrom && median_by_columns(pd.v, s.ei, s.ej, si, sj, out, ostride))
        return finish();
    if (method != MedianMethod::sort) {
        std::int32_t lo = pd.v[0], hi = pd.v[0];
        for (std::size_t k = 0; k < n; ++k) {
            lo = std::min(lo, pd.v[k]);
            hi = std::max(hi, pd.v[k]);
        }
        if (static_cast<std::int64_t>(hi) - lo < MedianHist::kMaxBins) {
            for (std::size_t k = 0; k < n; ++k) pd.v[k] -= lo;  // values become bins
            if (by_histogram(pd, s, si, sj, lo, hi, out, ostride)) return finish();
            for (std::size_t k = 0; k < n; ++k) pd.v[k] += lo;
        }
    }
    by_sorting(pd, s, si, sj, out, ostride);
    return finish();
}

bool medfil(std::span<const int, 5> args, int result, int size, const Pics& p) {
    Answers a;
    if (!ask_section(args, result, p, a)) return true;
    const Region pr = picture_of(a.f, p);
    const int most = std::min({kMaxSquare, pr.i2, pr.j2});
    int s = size;
    while (!(s >= 1 && s <= most && s % 2 == 1)) {
        if (s != 0) outln("  +++ filter size must be ODD, 1 to" + fmt::I(most, 3) + " +++");
        // No size is offered: the question shows none.
        for (;;) {
            out("  Enter filter (square) size: (ODD Integer) ");
            s = kNoAnswer;
            const int st = read1i(s);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        if (s == kNoAnswer) {
            outln("  *** a filter size is needed, nothing done ***");
            return true;
        }
        if (s == 0) s = -1;  // 0 is no size: asked again with the message
    }
    a.si = a.sj = s;
    run(p, a, MedianMethod::histogram);
    return true;
}

bool medfil2(std::span<const int, 5> args, int result, const Pics& p) {
    Answers a;
    if (!ask_section(args, result, p, a) || !ask_rect(a)) return true;
    run(p, a, MedianMethod::histogram);
    return true;
}

bool medfil3(std::span<const int, 5> args, int result, const Pics& p) {
    Answers a;
    if (!ask_section(args, result, p, a) || !ask_rect(a)) return true;
    run(p, a, MedianMethod::sort);
    return true;
}

}  // namespace xov
