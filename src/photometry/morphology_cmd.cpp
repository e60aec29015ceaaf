// Morphology of the objects of a photometry file ("morp"): the questions
// (the file, the comment, rnsigma) and the user's settings for the
// measurement (morphology.cpp); and the loader of a photometry file into a
// position list with the user's icflag (mordaper, also for "skma").
#include <algorithm>
#include <istream>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"
#include "numeric/regionsky.h"
#include "objects/liststore.h"
#include "photometry/morphology.h"
#include "photometry/phmread.h"

namespace xov {

namespace {

constexpr int kCommentLen = 60;
constexpr int kSkyDiameter = 45;   // the sky aperture of the command

float last_rnsigma = 1.0f;  // the value last answered, offered as the default

// The comment question; false at an end of input.
bool ask_comment(std::string& comment) {
    comment = padto(comment, kCommentLen);
    for (;;) {
        outln("   ENTER comment, <=60 characters: Default: ");
        outln(" (" + std::string(trimr(comment)) + ")");
        out(" :");
        std::string c = comment;
        const int st = readstrd(kCommentLen, c);
        if (st == kReadEof) return false;
        if (st != kReadDone) continue;
        comment = padto(c, kCommentLen);
        return true;
    }
}

}  // namespace

int mordaper(int nfr, PhmLoaded& objs, int nmax, std::string& comstr, std::string& filroot) {
    const int st = load_phm(nfr, objs, filroot,
                            [&](std::istream& in) { readrad2(in, objs, std::min(nmax, kNobStore), xovarm.ideld); });
    if (st == 0) comstr = objs.comment;
    return st;
}

bool morphdri(int nfr, const Pics& p) {
    const PhotParm parm = xovarm;
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (nfr > objcat.nposfil || nfr > kListStore) {
        outln(ff(" *** FRAME NUMBER MUST <=", objcat.nposfil, " FOR POSITION FILE"));
        return true;
    }
    if (!frame_loaded(nfr)) return true;
    PhmLoaded objs;
    std::string comstr, root;
    if (mordaper(nfr, objs, list_capacity(), comstr, root) != 0) return true;
    outln(ff(root));
    std::string outname = root + ".mph";
    outln("  ...Output file name: " + fmt::A(outname, 20));
    std::string comment = mph_default_comment(comstr);
    if (!ask_comment(comment)) return true;
    if (pic.nsct(nfr) > 0) outname += "." + std::to_string(pic.nsct(nfr));

    apert.iap2 = kSkyDiameter;
    aparay_sky(apert, kSkyDiameter, 1);
    morph_backup_sky(nfr, p, sky_mix(parm, p));
    float rnsigma = last_rnsigma;
    if (!ask1r("  Enter rnsigma [" + fmt::F(rnsigma, 10, 4) + "]: ", rnsigma)) return true;
    last_rnsigma = rnsigma;

    std::vector<Morphology> res;
    if (!morph_measure(nfr, objs, rnsigma, res, p, parm)) return true;

    OutFile f;
    if (opennew(f, kOpennewMoveAside, static_cast<int>(outname.size()), outname) != 0) return true;
    write_mph(f, nfr, comment, objs, res);
    return true;
}

}  // namespace xov
