#include "objects/listedit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/leftout.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/transf.h"
#include "objects/liststore.h"
#include "objects/mergeobj.h"
#include "objects/posfile.h"

namespace xov {

namespace {

constexpr int kListFrames = 7;     // the frame count "trim", "shif" and "shtr" offer
constexpr int kMaxNumbers = 200;   // object numbers of one "x" or "c" answer
constexpr int kMaxRadius = 30;     // of "comb"
constexpr int kMaxLayers = 3;      // of "rfps"
constexpr int kMarked = -1;        // "edit" "x"

// A count after its text in w columns; a count too wide for them is
// written in full, one blank after the text.
std::string wide(std::string text, long long v, int w) {
    fmt::append_I_wide(text, v, w);
    return text;
}

// Answers last given, offered as the defaults.
int last_ti1 = 0, last_ti2 = 0, last_tj1 = 0, last_tj2 = 0;
int last_di = 0, last_dj = 0;
int last_radius = 0;

// The three columns of list l as entries from 1.
struct Cols {
    std::span<int> i, j, c;
    explicit Cols(int l) : i(list_i(l)), j(list_j(l)), c(list_code(l)) {}
    int& I(int k) const { return i[static_cast<std::size_t>(k - 1)]; }
    int& J(int k) const { return j[static_cast<std::size_t>(k - 1)]; }
    int& C(int k) const { return c[static_cast<std::size_t>(k - 1)]; }
};

// Keeps the entries of list l for which keep(k) holds, in their order.
template <class Keep>
void keep_entries(int l, Keep keep) {
    const Cols c(l);
    int o = 0;
    for (int k = 1; k <= objcat.nob(l); ++k) {
        if (!keep(k)) continue;
        ++o;
        c.I(o) = c.I(k);
        c.J(o) = c.J(k);
        c.C(o) = c.C(k);
    }
    objcat.nob(l) = o;
}

// A list number the store refuses with the message of the word.
bool refuse_above(int nfp, const char* message) {
    if (nfp >= 1 && nfp <= objcat.nposfil && nfp <= kListStore) return false;
    outln(ff(message));
    return true;
}

// Moves every object of list l by (di, dj), the sums taken in 64 bits.
// A move that would carry a position past the 32-bit range moves nothing
// and says so; false then.
bool move_all(int l, long long di, long long dj) {
    const Cols c(l);
    const int n = objcat.nob(l);
    const auto fits = [](long long v) { return v >= INT_MIN && v <= INT_MAX; };
    for (int k = 1; k <= n; ++k) {
        if (!fits(c.I(k) + di) || !fits(c.J(k) + dj)) {
            outln(ff(" *** shift beyond the integer range: list not shifted ***"));
            return false;
        }
    }
    for (int k = 1; k <= n; ++k) {
        c.I(k) = static_cast<int>(c.I(k) + di);
        c.J(k) = static_cast<int>(c.J(k) + dj);
    }
    return true;
}

// The limits "trim" offers on one axis of list l: the last answer when it
// lies within the list's picture, else the picture's whole extent, as the
// picture's own trimming offers; a list without a picture is offered the
// extent of its objects.  Either way Enter keeps every object that lies on
// the picture (or, without one, every object).
void offered_limits(int l, bool along_i, int& a, int& b) {
    const int size = along_i ? pic.nii(l) : pic.njj(l);
    if (size > 0) {
        if (!(1 <= a && a <= b && b <= size)) {
            a = 1;
            b = size;
        }
        return;
    }
    const Cols c(l);
    const int n = objcat.nob(l);
    if (n == 0) return;
    int lo = INT_MAX, hi = INT_MIN;
    for (int k = 1; k <= n; ++k) {
        const int v = along_i ? c.I(k) : c.J(k);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (a <= lo && hi <= b) return;  // the last answer keeps them all
    a = lo;
    b = hi;
}

constexpr const char* kNotListLe = "  *** OBJECT FILE NUMBER MUST BE <= ***";
constexpr const char* kNotListLt = "  *** OBJECT FILE NUMBER MUST BE < ***";
constexpr const char* kNotFrame = " *** FRAME NUMBER MUST <= FOR POSITION FILE";
constexpr const char* kOutOfBound = "  **** Object nmber out of bound ***";

}  // namespace

bool ptrim(int nfp, const Pics&) {
    if (querynfr(nfp, kListFrames, 0) != kQnfrDone) return true;
    if (refuse_above(nfp, kNotListLe)) return true;
    int i1 = last_ti1, i2 = last_ti2, j1 = last_tj1, j2 = last_tj2;
    offered_limits(nfp, true, i1, i2);
    offered_limits(nfp, false, j1, j2);
    if (!ask2i("  Enter pixel limits for I (dftl:" + fmt::I(i1, 5) + fmt::I(i2, 5) + "): ", i1, i2)) return true;
    last_ti1 = i1;
    last_ti2 = i2;
    if (!ask2i("  Enter pixel limits for J (dftl:" + fmt::I(j1, 5) + fmt::I(j2, 5) + "): ", j1, j2)) return true;
    last_tj1 = j1;
    last_tj2 = j2;
    const Cols c(nfp);
    keep_entries(nfp, [&](int k) { return c.I(k) >= i1 && c.I(k) <= i2 && c.J(k) >= j1 && c.J(k) <= j2; });
    std::string ans;
    for (;;) {
        outln(wide("  ...Position file trimmed to ", objcat.nob(nfp), 4) + " objects,");
        out("     Do you want to shift to edge=(1,1)? (y/n): ");
        ans = " ";
        const int st = readstr(1, ans);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    if (ans[0] != 'y') return true;
    if (!move_all(nfp, 1LL - i1, 1LL - j1)) return true;
    outln(" ... Position file shifted so that old(" + fmt::I(i1, 4) + "," + fmt::I(j1, 3) + ") = (1,1)");
    return true;
}

namespace {

// A pair read for "edit" after ask() puts its question: a blank answer
// takes the last pair of this edit (asked again when there is none).
// False at an end of input.
template <class Ask>
bool edit_pair(Ask ask, int& a, int& b, bool& have, int& la, int& lb) {
    for (;;) {
        ask();
        int x = 0, y = 0, z = 0;
        const int st = readi4(2, x, y, z);
        if (st == kRead4Eof) return false;
        if (st == kRead4Done) {
            a = la = x;
            b = lb = y;
            have = true;
            return true;
        }
        if (st == kRead4Blank && have) {
            a = la;
            b = lb;
            return true;
        }
        outln(kInputError);
    }
}

// Object numbers of one answer; those outside the list are dropped with
// a message.
std::vector<int> edit_numbers(int nfp) {
    std::vector<int> nums;
    int n = 0;
    mfnum("", kMaxNumbers, nums, kMaxNumbers, n, 0);
    std::vector<int> ok;
    for (int k = 0; k < n; ++k) {
        const int v = nums[static_cast<std::size_t>(k)];
        if (v < 1 || v > objcat.nob(nfp)) {
            outln(kOutOfBound);
            continue;
        }
        ok.push_back(v);
    }
    return ok;
}

}  // namespace

bool pedit(int nfp, const Pics& p) {
    if (querynfr(nfp, p.kf, 0) != kQnfrDone) return true;
    if (refuse_above(nfp, kNotListLt)) return true;
    const Cols c(nfp);
    bool have = false;
    int la = 0, lb = 0;
    for (;;) {
        outln(ff(" ENTER editing code: a=add, x=delete, ", "c=change, t=type, r=rearrange, <cr> = end"));
        std::string code = " ";
        const int st = readstr(1, code);
        if (st == kReadEof) return true;
        if (st != kReadDone) continue;
        switch (code[0]) {
            case ' ':
                return true;
            case 'a': {
                int i = 0, j = 0;
                if (!edit_pair([] { out("  ENTER i j co-ordinates, integers: "); }, i, j, have, la, lb)) break;
                if (!list_room(nfp, 1)) break;
                const int n = ++objcat.nob(nfp);
                c.I(n) = i;
                c.J(n) = j;
                c.C(n) = kObjAdded;
                break;
            }
            case 'x':
                out("  ENTER object numbers to be deleted: ");
                for (const int k : edit_numbers(nfp)) c.C(k) = kMarked;
                break;
            case 'c': {
                out("  ENTER object numbers to be changes: ");
                for (const int k : edit_numbers(nfp)) {
                    const std::string line = " object #" + fmt::I(k, 3) + " :" + "   " + fmt::I(c.I(k), 4) + fmt::I(c.J(k), 4) + "  " +
                                             fmt::I(c.C(k), 2) + "  enter new I J";
                    int i = 0, j = 0;
                    if (!edit_pair([&] { outln(line); }, i, j, have, la, lb)) break;
                    c.I(k) = i;
                    c.J(k) = j;
                    c.C(k) += 2;
                }
                break;
            }
            case 't':
                ptype(nfp, "", "", 0, 0, kPtypeList, p);
                break;
            case 'r':
                keep_entries(nfp, [&](int k) { return c.C(k) != kMarked; });
                arranpos(objcat.nob(nfp), c.i, c.j, c.c);
                break;
            default:
                outln(ff(" ***** INCORRECT INPUT *****"));
                // Asked again: three codes in a row that name no edit end
                // the command.
                answer_refused();
        }
    }
}

bool pfshift(int nfp, int idt, int jdt, std::string_view scdum, int ipar, const Pics&) {
    if (querynfr(nfp, kListFrames, 0) != kQnfrDone) return true;
    if (refuse_above(nfp, kNotListLe)) return true;
    int di = 0, dj = 0;
    if (ipar == 1) {
        // A failed match leaves 999 for its shift, and so does a run that
        // made none: nothing to move by.
        if (!shift_known()) {
            outln(transf.matched ? ff(" *** the last match failed (shift 999): list not shifted ***")
                                 : " *** no match made yet: no shift known, list not shifted ***");
            return true;
        }
        di = nint(transf.dxmean);
        dj = nint(transf.dymean);
        outln(" .. posf shifting from smat/p dx(" + fmt::F(transf.dxmean, 8, 3) + ")/dy(" + fmt::F(transf.dymean, 7, 3) + ") : " +
              fmt::I(di, 4) + fmt::I(dj, 4));
    } else if (jdt != 0 || !isblank_text(scdum)) {
        di = idt;
        dj = jdt;
    } else {
        di = last_di;
        dj = last_dj;
        outln("  Enter integer shift of position file (default:" + fmt::I(di, 5) + fmt::I(dj, 5) + ")");
        if (!ask2i("        New position = Old + shift : ", di, dj)) return true;
        last_di = di;
        last_dj = dj;
    }
    move_all(nfp, di, dj);
    return true;
}

namespace {

// The free objects of one list found by position: a grid of square cells,
// each holding its objects' entry numbers in ascending order as a chain.
// The first free object in list order inside a box is the smallest of
// the first free in-box object of each cell the box touches.
class FreeGrid {
public:
    FreeGrid(const std::vector<int>& bi, const std::vector<int>& bj, const std::vector<char>& taken, int side)
        : bi_(bi), bj_(bj), taken_(taken) {
        const std::size_t n = bi.size();
        if (n == 0) return;
        imin_ = *std::min_element(bi.begin(), bi.end());
        jmin_ = *std::min_element(bj.begin(), bj.end());
        const long long iw = static_cast<long long>(*std::max_element(bi.begin(), bi.end())) - imin_ + 1;
        const long long jw = static_cast<long long>(*std::max_element(bj.begin(), bj.end())) - jmin_ + 1;
        // Cells no smaller than asked, and not more of them than a few
        // per object.
        const long long limit = 4 * static_cast<long long>(n) + 4096;
        side_ = std::max(side, 1);
        while ((iw / side_ + 1) * (jw / side_ + 1) > limit) side_ *= 2;
        ni_ = static_cast<int>(iw / side_ + 1);
        nj_ = static_cast<int>(jw / side_ + 1);
        head_.assign(static_cast<std::size_t>(ni_) * static_cast<std::size_t>(nj_), -1);
        next_.assign(n, -1);
        for (std::size_t k = n; k-- > 0;) {
            if (taken_[k]) continue;
            const std::size_t cell = cell_of(bi[k], bj[k]);
            next_[k] = head_[cell];
            head_[cell] = static_cast<int>(k);
        }
    }

    // The first free object (index from 0) within r of (i, j), -1 for none.
    int first(int i, int j, int r) const {
        if (head_.empty()) return -1;
        const long long a1 = cell_index(static_cast<long long>(i) - r - imin_, ni_), a2 = cell_index(static_cast<long long>(i) + r - imin_, ni_);
        const long long b1 = cell_index(static_cast<long long>(j) - r - jmin_, nj_), b2 = cell_index(static_cast<long long>(j) + r - jmin_, nj_);
        int best = -1;
        for (long long b = b1; b <= b2; ++b)
            for (long long a = a1; a <= a2; ++a)
                for (int k = head_[static_cast<std::size_t>(b) * static_cast<std::size_t>(ni_) + static_cast<std::size_t>(a)]; k >= 0;
                     k = next_[static_cast<std::size_t>(k)]) {
                    if (best >= 0 && k > best) break;
                    const std::size_t u = static_cast<std::size_t>(k);
                    if (taken_[u] || std::llabs(static_cast<long long>(bj_[u]) - j) > r || std::llabs(static_cast<long long>(bi_[u]) - i) > r)
                        continue;
                    best = k;
                    break;
                }
        return best;
    }

private:
    const std::vector<int>& bi_;
    const std::vector<int>& bj_;
    const std::vector<char>& taken_;
    int imin_ = 0, jmin_ = 0, side_ = 1, ni_ = 0, nj_ = 0;
    std::vector<int> head_, next_;

    // The cell of an offset, held to the grid (offsets beyond it hold no
    // object).
    long long cell_index(long long off, int n) const { return std::clamp<long long>(off < 0 ? -1 : off / side_, 0, n - 1); }
    std::size_t cell_of(int i, int j) const {
        return static_cast<std::size_t>((static_cast<long long>(j) - jmin_) / side_) * static_cast<std::size_t>(ni_) +
               static_cast<std::size_t>((static_cast<long long>(i) - imin_) / side_);
    }
};

}  // namespace

bool pfcombin(int nfp1, int nfp2, const Pics&) {
    const int count = objcat.nposfil + 1;
    const bool given = nfp1 > 0;
    if (querynfr(nfp1, count, 1) != kQnfrDone) return true;
    // The frame question lets the number past the lists through: refused
    // before the second list is looked at.
    if (refuse_list(nfp1)) return true;
    if (!given) {
        nfp2 = 0;
        if (!ask1i("  Enter 1 more file or none: ", nfp2)) return true;
    }
    // Without a second list there is nothing to combine.
    if (nfp2 <= 0) return true;
    if (querynfr(nfp2, count, 2) != kQnfrDone) return true;
    if (refuse_list(nfp2)) return true;
    int r = last_radius;
    for (;;) {
        if (!ask1i("  Enter max radius of recognition (default:" + fmt::I(r, 3) + "): ", r)) return true;
        if (r >= 0) break;
        r = last_radius;
    }
    last_radius = r;
    if (r > kMaxRadius) {
        outln("  ++ max radius too large, set to 30 ++");
        r = kMaxRadius;
    }

    // Working copies, sized to the lists.
    const int na = objcat.nob(nfp1), nb = objcat.nob(nfp2);
    const Cols a(nfp1), b(nfp2);
    const std::vector<int> ai(a.i.begin(), a.i.begin() + na), aj(a.j.begin(), a.j.begin() + na);
    const std::vector<int> bi(b.i.begin(), b.i.begin() + nb), bj(b.j.begin(), b.j.begin() + nb), bc(b.c.begin(), b.c.begin() + nb);
    std::vector<char> amatched(static_cast<std::size_t>(na), 0), bmatched(static_cast<std::size_t>(nb), 0);
    int total = 0;
    for (int rad = 0; rad <= r; ++rad) {
        const FreeGrid grid(bi, bj, bmatched, std::max(rad + 1, 8));
        int pairs = 0;
        for (std::size_t k = 0; k < ai.size(); ++k) {
            if (amatched[k]) continue;
            const int m = grid.first(ai[k], aj[k], rad);
            if (m < 0) continue;
            amatched[k] = 1;
            bmatched[static_cast<std::size_t>(m)] = 1;
            ++pairs;
        }
        total += pairs;
        outln(wide("  .. merge radius=" + fmt::I(rad, 2) + " pix;  total objs merged:", pairs, 4));
    }
    // The new objects that fit are added, in B's order; the rest are left
    // out with a line that says how many.
    const int added = nb - total;
    const int fits = std::clamp(std::min(objcat.nobmax, kNobStore) - na, 0, added);
    int n = na;
    for (std::size_t k = 0; k < bi.size() && n - na < fits; ++k) {
        if (bmatched[k]) continue;
        ++n;
        a.I(n) = bi[k];
        a.J(n) = bj[k];
        a.C(n) = bc[k];
    }
    outln(wide(" --- total number merged: ", total, 4));
    outln(wide(wide("   total new obj addeded to file" + fmt::I(nfp1, 2) + ":", n - na, 4) + " (verified:", nb - total, 4) + ")");
    if (fits < added) {
        list_room(nfp1, added);
        if (fits > 0)
            outln(left_out_line("new objects added", fits, added - fits));
        else
            outln("  +++ no new objects added," + ff(added) + " left out +++");
    }
    objcat.nob(nfp1) = n;
    arranpos(n, a.i, a.j, a.c);
    return true;
}

namespace {

// The brightest pixel of frame nfr within `layers` of (i, j), clipped to
// the picture, scanned row by row from the lowest, columns ascending,
// (i, j) itself left out: strictly brighter than `best` moves it, so
// ties keep the first in scan order.  True when one was found.
bool brighter_near(const Pics& p, int nfr, int i, int j, int layers, int& bi, int& bj, int& best) {
    bool found = false;
    for (int y = std::max(j - layers, 1); y <= std::min(j + layers, pic.njj(nfr)); ++y)
        for (int x = std::max(i - layers, 1); x <= std::min(i + layers, pic.nii(nfr)); ++x) {
            if (x == i && y == j) continue;
            const int v = p.ix(x, y, nfr);
            if (v > best) {
                best = v;
                bi = x;
                bj = y;
                found = true;
            }
        }
    return found;
}

}  // namespace

bool refinepos(int nfr, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (refuse_above(nfr, kNotFrame)) return true;
    int layers = 1;
    if (!ask1i(" Enter pixel layers to be checked (max=3) [" + fmt::I(layers, 1) + "]: ", layers)) return true;
    layers = std::min(layers, kMaxLayers);
    const Cols c(nfr);
    int moved = 0;
    for (int k = 1; k <= objcat.nob(nfr); ++k) {
        const int i = c.I(k), j = c.J(k);
        // An object off the picture has no pixel to start from.
        if (!on_picture(nfr, i, j) || i > p.nu || j > p.nv) continue;
        int ni = i, nj = j, best = p.ix(i, j, nfr);
        if (!brighter_near(p, nfr, i, j, layers, ni, nj, best)) continue;
        outln(ff(k, i, j, "  newpeak found: ", ni, nj));
        int fi = ni, fj = nj, fbest = best;
        if (brighter_near(p, nfr, ni, nj, 1, fi, fj, fbest)) {
            outln(" ... Obj#" + fmt::Iscreen(k, 5) + " @ new " + fmt::Iscreen(ni, 6) + fmt::Iscreen(nj, 6) + fmt::Iscreen(best, 8) + ", further changed to @ " +
                  fmt::I(fi, 6) + fmt::I(fj, 6) + fmt::I(fbest, 8));
            ni = fi;
            nj = fj;
        }
        c.I(k) = ni;
        c.J(k) = nj;
        ++moved;
    }
    outln(ff("  Number of Objects with changed center: ", moved));
    return true;
}

bool merge_list(int nfr, const MergeSetup& m, const Pics& p) {
    if (refuse_above(nfr, kNotFrame)) return true;
    const Cols c(nfr);
    const int n = objcat.nob(nfr);
    // The merging walks a window of J-ordered entries.
    if (!std::is_sorted(c.j.begin(), c.j.begin() + n)) arranpos(n, c.i, c.j, c.c);
    mergeobj(nfr, p, pic.njj(nfr), c.i, c.j, c.c, objcat.nob(nfr), m);
    return true;
}

}  // namespace xov
