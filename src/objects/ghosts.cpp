#include "objects/ghosts.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "objects/liststore.h"

namespace xov {

namespace {

constexpr int kMaxGhosts = 600;  // ghosts deleted at most
constexpr int kMinWindow = 30;   // list entries searched either side at least

}  // namespace

void ghostbuster(int nfr, const Pics& p, int iadusat, std::span<const int> idgh, std::span<const int> jdgh, int ngh) {
    if (refuse_list(nfr)) return;
    // The picture as far as the frame holds it (none for a frame the store
    // does not have).
    const bool frame = nfr <= p.kf;
    const int ni = frame ? std::clamp(pic.nii(nfr), 0, p.nu) : 0;
    const int nj = frame ? std::clamp(pic.njj(nfr), 0, p.nv) : 0;
    const int nob = objcat.nob(nfr);
    const std::span<const int> ci = list_i(nfr), cj = list_j(nfr);
    const int b1 = trunc_int(0.75f * static_cast<float>(iadusat));
    const int b2 = trunc_int(0.9f * static_cast<float>(iadusat));
    const int w = std::max(nob / 40, kMinWindow);
    const int ng = std::clamp<int>(ngh, 0, static_cast<int>(std::min(idgh.size(), jdgh.size())));

    // The ghosts in the order found, each recorded once; the first 600
    // are deleted.
    std::vector<int> ghosts;
    ghosts.reserve(kMaxGhosts);
    std::vector<char> seen(static_cast<std::size_t>(nob) + 1, 0);
    long long total = 0;
    for (int i = 1; i <= nob; ++i) {
        const int io = ci[static_cast<std::size_t>(i - 1)], jo = cj[static_cast<std::size_t>(i - 1)];
        // A position outside the picture (a list read from a file can hold
        // one) has no pixel: it is not a bright object, and nothing outside
        // the frame is read.
        if (io < 1 || io > ni || jo < 1 || jo > nj) continue;
        const std::int32_t v = p.ix(io, jo, nfr);
        if (v <= b1) continue;
        const long long rad = v > b2 ? 3 : 2;
        int found = 0;
        const int k1 = std::max(1, i - w), k2 = std::min(nob, i + w);
        for (int k = k1; k <= k2 && found < ng; ++k) {
            const long long ik = ci[static_cast<std::size_t>(k - 1)], jk = cj[static_cast<std::size_t>(k - 1)];
            bool hit = false;
            for (int m = 0; m < ng && !hit; ++m) {
                const long long gi = static_cast<long long>(io) + idgh[static_cast<std::size_t>(m)];
                const long long gj = static_cast<long long>(jo) + jdgh[static_cast<std::size_t>(m)];
                hit = std::llabs(gi - ik) <= rad && std::llabs(gj - jk) <= rad;
            }
            if (!hit) continue;
            // An object near two ghost positions of one bright object counts
            // once for it; one already found for an earlier bright object
            // counts for this one too but is recorded only once.
            ++found;
            if (seen[static_cast<std::size_t>(k)] != 0) continue;
            seen[static_cast<std::size_t>(k)] = 1;
            ++total;
            if (ghosts.size() < static_cast<std::size_t>(kMaxGhosts)) ghosts.push_back(k);
        }
    }
    if (total > kMaxGhosts) outln(ff(" ++ total ghosts: ", total, " -- > 600, only first 600 deleted"));
    delobj(ghosts, nfr);
    const int deleted = nob - objcat.nob(nfr);
    outln("+++ " + fmt::I(deleted, 4) + " ghosht positions deleted +++");
}

}  // namespace xov
