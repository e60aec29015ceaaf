/*
 * Works the I, J and code columns of objcat's position lists, reached 1-based through objcat's
 * accessors and 0-based through the kNobStore-long spans of list_i, list_j and list_code.
 * objcat.nob(nfr) is the count of entries in use. addobj inserts in ascending J order and arranpos
 * restores that order. delobj and zapobj compact, keeping the order of the rest. SavedList
 * snapshots a list and writes it back. common_places compares two sets of positions by merging
 * their sorted place keys.
 */
#include "objects/liststore.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/textfmt.h"

namespace xov {

// Span index k is object k + 1; the span always has kNobStore entries, whatever nob is.
std::span<int> list_i(int l) { return {&objcat.ijoi(1, l), static_cast<std::size_t>(kNobStore)}; }
std::span<int> list_j(int l) { return {&objcat.ijoj(1, l), static_cast<std::size_t>(kNobStore)}; }
std::span<int> list_code(int l) { return {&objcat.idob(1, l), static_cast<std::size_t>(kNobStore)}; }

namespace {

// The same bounds as refuse_list, checked silently.
bool is_list(int nfr) { return nfr >= 1 && nfr <= objcat.nposfil && nfr <= kListStore; }

}  // namespace

bool list_room(int nfr, int more) {
    // The sum is taken in long long so a large `more` cannot overflow before it is compared with
    // nobmax; kNobStore is the second limit.
    if (static_cast<long long>(objcat.nob(nfr)) + more <= objcat.nobmax && objcat.nob(nfr) + more <= kNobStore) return true;
    outln(list_full_line());
    return false;
}

bool refuse_list(int nfr) {
    if (nfr >= 1 && nfr <= objcat.nposfil && nfr <= kListStore) return false;
    outln(ff("  *** OBJECT FILE NUMBER MUST BE <= ", objcat.nposfil));
    return true;
}

void addobj(int ii, int ij, int& inn, int nfr) {
    // A bad list number or a full list returns with inn unchanged.
    if (!is_list(nfr)) return;
    int& nob = objcat.nob(nfr);
    if (!list_room(nfr, 1)) return;
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr), cc = list_code(nfr);
    // In the place of the first object, from the front, whose J is greater:
    // behind every object of equal J.
    std::size_t k = 0;
    while (k < static_cast<std::size_t>(nob) && cj[k] <= ij) ++k;
    // Entries k..nob-1 move up one place. copy_backward is needed because the ranges overlap
    // towards the right. list_room has already ensured that nob + 1 fits the span.
    std::copy_backward(ci.begin() + static_cast<std::ptrdiff_t>(k), ci.begin() + nob, ci.begin() + nob + 1);
    std::copy_backward(cj.begin() + static_cast<std::ptrdiff_t>(k), cj.begin() + nob, cj.begin() + nob + 1);
    std::copy_backward(cc.begin() + static_cast<std::ptrdiff_t>(k), cc.begin() + nob, cc.begin() + nob + 1);
    ci[k] = ii;
    cj[k] = ij;
    cc[k] = kObjAdded;
    ++nob;
    inn = static_cast<int>(k) + 1;
}

int locobj(int ii, int jj, int idd, int nob, std::span<const int> ijoi, std::span<const int> ijoj) {
    // The scan stops at the shorter span, so a nob larger than the spans reads nothing past them.
    const int n = std::min<int>(nob, static_cast<int>(std::min(ijoi.size(), ijoj.size())));
    for (int k = 0; k < n; ++k)
        if (std::llabs(static_cast<long long>(ijoi[static_cast<std::size_t>(k)]) - ii) <= idd &&
            std::llabs(static_cast<long long>(ijoj[static_cast<std::size_t>(k)]) - jj) <= idd)
            return k + 1;
    return 0;
}

bool getobjnum(int ix, int iy, std::span<const int> ii, std::span<const int> jj, int nob, int& icen) {
    const int n = std::min<int>(nob, static_cast<int>(std::min(ii.size(), jj.size())));
    // The first exact match in list order wins, so with duplicates the lowest number is returned.
    for (int k = 0; k < n; ++k)
        if (ii[static_cast<std::size_t>(k)] == ix && jj[static_cast<std::size_t>(k)] == iy) {
            icen = k + 1;
            outln("  Reference object number:" + fmt::I(icen, 5));
            return true;
        }
    icen = 0;
    outln(ff(" **** No object found in the expected position ***"));
    return false;
}

void delobj(std::span<const int> ndo, int nfr) {
    if (!is_list(nfr)) return;
    int& nob = objcat.nob(nfr);
    // The flags are indexed 1..nob. A number given twice sets the same flag; numbers out of range
    // are skipped.
    std::vector<char> gone(static_cast<std::size_t>(nob) + 1, 0);
    for (const int n : ndo)
        if (n >= 1 && n <= nob) gone[static_cast<std::size_t>(n)] = 1;
    const std::span<int> ci = list_i(nfr), cj = list_j(nfr), cc = list_code(nfr);
    int o = 0;
    // o never passes k - 1, so each write lands on an entry already read. Example: nob 5 and ndo
    // {2, 4, 2} keep objects 1, 3 and 5, and nob becomes 3.
    for (int k = 1; k <= nob; ++k) {
        if (gone[static_cast<std::size_t>(k)] != 0) continue;
        ci[static_cast<std::size_t>(o)] = ci[static_cast<std::size_t>(k - 1)];
        cj[static_cast<std::size_t>(o)] = cj[static_cast<std::size_t>(k - 1)];
        cc[static_cast<std::size_t>(o)] = cc[static_cast<std::size_t>(k - 1)];
        ++o;
    }
    nob = o;
}

void zapobj(int nfr, int ii, int jj, int& iir, int& jjr, int& idel) {
    idel = 0;
    if (!is_list(nfr)) return;
    // idd 1 gives the 3 x 3 box; only the lowest-numbered object in it is deleted.
    const int k = locobj(ii, jj, 1, objcat.nob(nfr), list_i(nfr), list_j(nfr));
    if (k == 0) return;
    idel = 1;
    // The position is read before delobj moves the entries.
    iir = objcat.ijoi(k, nfr);
    jjr = objcat.ijoj(k, nfr);
    const int one[1] = {k};
    delobj(one, nfr);
}

void arranpos(int nob, std::span<int> ijoi, std::span<int> ijoj, std::span<int> idob) {
    if (nob < 2) return;
    const std::size_t n = static_cast<std::size_t>(nob);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Indices are stable-sorted so equal J keep their order. The columns are then gathered through
    // temporaries, because writing the permutation in place would overwrite entries not yet read.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ijoj[a] < ijoj[b]; });
    std::vector<int> ti(n), tj(n), tc(n);
    for (std::size_t k = 0; k < n; ++k) {
        ti[k] = ijoi[order[k]];
        tj[k] = ijoj[order[k]];
        tc[k] = idob[order[k]];
    }
    std::copy(ti.begin(), ti.end(), ijoi.begin());
    std::copy(tj.begin(), tj.end(), ijoj.begin());
    std::copy(tc.begin(), tc.end(), idob.begin());
}

void list_position(int nfr, int num, int& ii, int& jj) {
    ii = jj = 0;
    // A list outside 1..kListStore, or a number outside the count or beyond nobmax, leaves (0, 0).
    if (nfr < 1 || nfr > kListStore || num < 1 || num > objcat.nob(nfr) || num > objcat.nobmax) return;
    ii = objcat.ijoi(num, nfr);
    jj = objcat.ijoj(num, nfr);
}

bool on_picture(int nfr, int i, int j) { return i >= 1 && j >= 1 && i <= pic.nii(nfr) && j <= pic.njj(nfr); }

int picture_value(int nfr, int i, int j, const Pics& p) {
    // The p.nu and p.nv bounds also keep the read inside the array of p.
    return on_picture(nfr, i, j) && i <= p.nu && j <= p.nv ? p.ix(i, j, nfr) : 0;
}

namespace {

// The place keys of a list of places, in ascending order.
std::vector<long long> sorted_places(std::span<const int> i, std::span<const int> j) {
    std::vector<long long> k(std::min(i.size(), j.size()));
    for (std::size_t n = 0; n < k.size(); ++n) k[n] = place_key(i[n], j[n]);
    std::sort(k.begin(), k.end());
    return k;
}

}  // namespace

int common_places(std::span<const int> i1, std::span<const int> j1, std::span<const int> i2, std::span<const int> j2) {
    const std::vector<long long> a = sorted_places(i1, j1), b = sorted_places(i2, j2);
    int shared = 0;
    // A merge of the two sorted key lists in which each match consumes one key from each side.
    // Example: {1, 1, 2} against {1, 1, 1} gives 2.
    for (std::size_t x = 0, y = 0; x < a.size() && y < b.size();) {
        if (a[x] < b[y]) {
            ++x;
        } else if (b[y] < a[x]) {
            ++y;
        } else {
            ++shared;
            ++x;
            ++y;
        }
    }
    return shared;
}

SavedList::SavedList(int nfr) {
    const int n = objcat.nob(nfr);
    // Entries 1..nob are copied in list order into the three vectors.
    for (int k = 1; k <= n; ++k) {
        i.push_back(objcat.ijoi(k, nfr));
        j.push_back(objcat.ijoj(k, nfr));
        code.push_back(objcat.idob(k, nfr));
    }
}

void SavedList::restore(int nfr) const {
    // The count becomes the saved size; store entries above it are left as they are.
    objcat.nob(nfr) = size();
    for (std::size_t k = 0; k < i.size(); ++k) {
        const int n = static_cast<int>(k) + 1;
        objcat.ijoi(n, nfr) = i[k];
        objcat.ijoj(n, nfr) = j[k];
        objcat.idob(n, nfr) = code[k];
    }
}

}  // namespace xov
