#include "objects/crosscorr_cmd.h"

#include <string>

#include "common/console.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "objects/centroid_cmd.h"
#include "objects/crosscorr.h"
#include "objects/liststore.h"

namespace xov {

namespace {

constexpr const char* kOutOfBound = "  **** Object nmber out of bound ***";

// Answers last given, offered as the defaults.
int last_pk1 = 0, last_pk2 = 0, last_rk1 = 0, last_rk2 = 0, last_ik1 = 0, last_ik2 = 0;
float last_pr = 2.0f, last_rr = 2.0f, last_ir = 2.0f;
int last_ri[2] = {0, 0}, last_rj[2] = {0, 0};

// The frame questions for both lists and the list check.  False ends the
// command.  The lists stay as the user has them: the pairing works on
// J-sorted copies, and only a finished pairing rewrites them.
bool cross_lists(int& nfp1, int& nfp2) {
    const int count = objcat.nposfil + 1;
    if (querynfr(nfp1, count, 1) != kQnfrDone) return false;
    if (querynfr(nfp2, count, 2) != kQnfrDone) return false;
    if (refuse_list(nfp1) || refuse_list(nfp2)) return false;
    return true;
}

// The reference objects (numbers from 1) shown, and the acceptance
// question: 1 yes, 0 no, -1 end of input.  The question offers no answer:
// a blank one ends the command with a line (taken as "no" it would send
// Enter round the reference question and this one for ever).
int accepted(int nfp1, int nfp2, int k1, int k2) {
    outln("  FILE#" + fmt::I(nfp1, 2) + "  CENTRAL OBJECT AT " + fmt::I(objcat.ijoi(k1, nfp1), 4) + fmt::I(objcat.ijoj(k1, nfp1), 4));
    outln("  FILE#" + fmt::I(nfp2, 2) + "  CENTRAL OBJECT AT " + fmt::I(objcat.ijoi(k2, nfp2), 4) + fmt::I(objcat.ijoj(k2, nfp2), 4));
    for (;;) {
        out(" Are the positions acceptable? y/n: ");
        std::string a = " ";
        const int st = readstr(1, a);
        if (st == kReadEof) return -1;
        if (st != kReadDone) continue;
        if (answer_was_blank()) {
            no_usable_answer();
            return -1;
        }
        return a[0] == 'y' ? 1 : 0;
    }
}

bool in_list(int k, int nfp) { return k >= 1 && k <= objcat.nob(nfp); }

// The pair offered at the reference question: the last answer while it
// names objects of both lists, else the pair the lists give.
void offer_refs(int nfp1, int nfp2, int last1, int last2, int& k1, int& k2) {
    if (in_list(last1, nfp1) && in_list(last2, nfp2)) {
        k1 = last1;
        k2 = last2;
        return;
    }
    offered_refs(nfp1, nfp2, k1, k2);
}

// Reference objects of "rcro" found by their positions: numbers (from 1)
// of an object at exactly the asked position in each list.  False at an
// end of input.
bool refs_by_position(int nfp1, int nfp2, int& k1, int& k2) {
    const int lists[2] = {nfp1, nfp2};
    int* ks[2] = {&k1, &k2};
    for (int l = 0; l < 2; ++l) {
        const int nfp = lists[l];
        for (;;) {
            int pi = last_ri[l], pj = last_rj[l];
            if (!ask2i("  Enter integer position of ref. for frame" + fmt::I(nfp, 2) + " (dflt:" + fmt::I(pi, 5) + fmt::I(pj, 5) + "): ", pi, pj))
                return false;
            last_ri[l] = pi;
            last_rj[l] = pj;
            if (getobjnum(pi, pj, list_i(nfp), list_j(nfp), objcat.nob(nfp), *ks[l])) break;
            // The offered position holds no object: Enter ends the command.
            if (blank_refused()) return false;
        }
    }
    return true;
}

}  // namespace

CrossSetup user_cross_setup() {
    CrossSetup s;
    s.listing = xovarm.iprt == 1;
    s.cdiam = static_cast<float>(xovarm.napcen);
    s.ibell = xovarm.ibell;
    s.centring = user_centroid_rules();
    return s;
}

bool pcross(int nfp1, int nfp2, const Pics&) {
    if (!cross_lists(nfp1, nfp2)) return true;
    int k1 = 0, k2 = 0;
    offer_refs(nfp1, nfp2, last_pk1, last_pk2, k1, k2);
    for (;;) {
        if (!ask2i("  Enter center object id# for 1st and 2nd files (deflt:" + fmt::I(k1, 5) + fmt::I(k2, 5) + "): ", k1, k2)) return true;
        if (k1 == 0 || k2 == 0) return true;
        if (!in_list(k1, nfp1) || !in_list(k2, nfp2)) {
            outln(kOutOfBound);
            offer_refs(nfp1, nfp2, last_pk1, last_pk2, k1, k2);
            continue;
        }
        last_pk1 = k1;
        last_pk2 = k2;
        const int ok = accepted(nfp1, nfp2, k1, k2);
        if (ok < 0) return true;
        if (ok == 1) break;
    }
    float rr = last_pr;
    if (!ask1r("  Enter radius of recognition (real pixel, deflt:" + fmt::F(rr, 6, 2) + "): ", rr)) return true;
    last_pr = rr;
    pair_shifted(nfp1, nfp2, k1, k2, rr);
    return true;
}

bool rcross(int nfp1, int nfp2, const Pics& p) {
    if (!cross_lists(nfp1, nfp2)) return true;
    int k1 = 0, k2 = 0;
    offer_refs(nfp1, nfp2, last_rk1, last_rk2, k1, k2);
    for (;;) {
        outln("  Enter center object id#'s for files" + fmt::I(nfp1, 2) + " and" + fmt::I(nfp2, 2));
        if (!ask2i("      (dflt:" + fmt::I(k1, 5) + fmt::I(k2, 5) + ", 0 0 for entering positions): ", k1, k2)) return true;
        if (k1 > objcat.nob(nfp1) || k2 > objcat.nob(nfp2)) {
            outln(kOutOfBound);
            return true;
        }
        last_rk1 = k1;
        last_rk2 = k2;
        if (k1 <= 0 || k2 <= 0) {
            if (!refs_by_position(nfp1, nfp2, k1, k2)) return true;
            break;
        }
        const int ok = accepted(nfp1, nfp2, k1, k2);
        if (ok < 0) return true;
        if (ok == 1) break;
    }
    float rr = last_rr;
    if (!ask1r("  Enter radius of recognition (real pixel, deflt:" + fmt::F(rr, 6, 2) + "): ", rr)) return true;
    last_rr = rr;

    pair_centred(nfp1, nfp2, k1, k2, rr, user_cross_setup(), p);
    return true;
}

bool icross(int nfp1, int nfp2, const Pics& p) {
    if (!cross_lists(nfp1, nfp2)) return true;
    int k1 = 0, k2 = 0;
    offer_refs(nfp1, nfp2, last_ik1, last_ik2, k1, k2);
    for (;;) {
        if (!ask2i("  Enter center object id#'s for files" + fmt::I(nfp1, 2) + " and" + fmt::I(nfp2, 2) + " [:" + fmt::I(k1, 5) +
                       fmt::I(k2, 5) + "]: ",
                   k1, k2))
            return true;
        if (!in_list(k1, nfp1) || !in_list(k2, nfp2)) {
            outln(kOutOfBound);
            return true;
        }
        last_ik1 = k1;
        last_ik2 = k2;
        const int ok = accepted(nfp1, nfp2, k1, k2);
        if (ok < 0) return true;
        if (ok == 1) break;
    }
    float rr = last_ir;
    if (!ask1r("  Enter radius of recognition (real pixel) [" + fmt::F(rr, 6, 2) + "]: ", rr)) return true;
    last_ir = rr;
    pair_thinned(nfp1, nfp2, k1, k2, rr, user_cross_setup(), p);
    return true;
}

}  // namespace xov
