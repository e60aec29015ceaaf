/*
 * Asks for the list through querynfr and returns done at once unless that answer is done;
 * otherwise hands merge_list a MergeSetup of xovarm's imerad, napcen and itercen and
 * user_centroid_rules().
 */
#include "objects/listedit_cmd.h"

#include "common/inputs.h"
#include "common/xovarm.h"
#include "objects/centroid_cmd.h"
#include "objects/listedit.h"
#include "objects/mergeobj.h"

namespace xov {

bool merobjd(int nfr, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    return merge_list(nfr, MergeSetup{xovarm.imerad, xovarm.napcen, xovarm.itercen, user_centroid_rules()}, p);
}

}  // namespace xov
