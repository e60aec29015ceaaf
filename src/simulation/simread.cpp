#include "simulation/simread.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <utility>

#include "common/console.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "objects/liststore.h"
#include "simulation/simtext.h"

namespace xov {

namespace {

constexpr int kSimNameLen = 12;  // longest name without extension
constexpr int kRpsmMax = 3000;   // object lines "rpsm" reads

// Answers last given, offered as the defaults.
std::string rdxy_name;
std::string rpsm_name;
float rpsm_limit = 0.0f;

std::size_t el(int k) { return static_cast<std::size_t>(k - 1); }

// Object k of the table takes the fields of line o.
void put(SimTable& t, int k, const SimObjLine& o) {
    const std::size_t e = el(k);
    t.xs[e] = o.x;
    t.ys[e] = o.y;
    t.smag[e] = o.mag;
    t.flux[e] = o.counts;
    t.ic[e] = o.cls;
    t.arcsec[e] = o.arcsec;
    t.rota[e] = o.rot;
    t.abrat[e] = o.ab;
    t.z[e] = o.z;
    t.bd[e] = o.bd;
}

void swap_entries(SimTable& t, int a, int b) {
    const std::size_t p = el(a), q = el(b);
    std::swap(t.xs[p], t.xs[q]);
    std::swap(t.ys[p], t.ys[q]);
    std::swap(t.smag[p], t.smag[q]);
    std::swap(t.flux[p], t.flux[q]);
    std::swap(t.ic[p], t.ic[q]);
    std::swap(t.arcsec[p], t.arcsec[q]);
    std::swap(t.rota[p], t.rota[q]);
    std::swap(t.abrat[p], t.abrat[q]);
    std::swap(t.z[p], t.z[q]);
    std::swap(t.bd[p], t.bd[q]);
}

// Moves the stars in front of the galaxies: each galaxy among the first
// nstar entries changes place with the next star after them.  Returns the
// search position after the last star moved (nstar + 1 when none moved).
int stars_first(SimTable& t) {
    const int nob = t.nob();
    int search = t.nstar + 1;
    for (int k = 1; k <= t.nstar; ++k) {
        if (t.ic[el(k)] != kSimGalaxy) continue;
        while (search <= nob && t.ic[el(search)] != kSimStar) ++search;
        if (search > nob) break;
        swap_entries(t, k, search);
        t.ic[el(search)] = kSimGalaxy;
        ++search;
    }
    return search;
}

// The .sim name, first with the reader's own question; false at an end of
// input.
bool ask_simname(std::string& fname) {
    for (;;) {
        const std::string_view r = trimr(rdxy_name);
        out("   Enter .sim filename (dflt: " + blanks(20 - static_cast<int>(std::min<std::size_t>(20, r.size()))) +
            std::string(r.substr(0, 20)) + "): ");
        std::string ans = blanks(18);
        const int st = readstr(18, ans);
        if (st == kReadEof) return false;
        if (st != kReadDone) continue;
        const int fs = readfn(rdxy_name, ans, fname, "sim", 'i', kSimNameLen);
        if (fs == kFnEof) return false;
        if (fs == kFnDone) return true;
    }
}

void not_standard(std::ifstream& in) {
    outln(" ***** FILE IS NOT STANDARD .sim FILE ***");
    in.close();
    outln("       PLEASE ABORT by Control <d> ");
}

// A reader that stopped at its limit of `limit` object lines: the lines
// after it (line, when have, and the rest of the file) are objects left
// out, and the user is told how many.
void say_left_out(std::ifstream& in, bool have, std::string& line, int limit) {
    int left = 0;
    for (; have; have = static_cast<bool>(std::getline(in, line)))
        if (!isblank_text(line)) ++left;
    if (left > 0) outln(left_out_line("objects of the file read", limit, left));
}

}  // namespace

void rdxymag(SimTable& t, float& scale, float& scrat, int& ni, int& nj, int nu, int nv, int& modg, float& bbdt,
             float smaglim) {
    t.nstar = 0;
    t.ngal = 0;
    std::string fname;
    if (!ask_simname(fname)) return;
    std::ifstream in(fname);
    std::string line;
    int fni = 0, fnj = 0;
    float fscale = 0.0f;
    if (!in || !std::getline(in, line) || !read_simsize(line, fni, fnj) || !std::getline(in, line) ||
        !read_simscale(line, fscale)) {
        not_standard(in);
        return;
    }

    // A scale of 0 would make every position infinite: asked again.
    scale = fscale;
    for (;;) {
        out("   File input scale (" + fmt::F(fscale, 7, 4) + "\"/p), enter new scale," + " (<cr>=no change): ");
        const int st = read1r(scale);
        if (st == kReadEof) return;
        if (st == kReadDone && scale > 0.001f) break;
        if (st == kReadDone) scale = fscale;
    }
    if (scale != fscale)
        outln(std::string("   ++++ Scale changed from file input, all") + " positions and piture size will be rescaled");

    if (!std::getline(in, line) || !read_simmodel(line, modg) || !std::getline(in, line)) {
        not_standard(in);
        return;
    }

    scrat = fscale / scale;
    fni = nint(static_cast<float>(fni) * scrat);
    fnj = nint(static_cast<float>(fnj) * scrat);
    const int dni = std::min(fni, nu), dnj = std::min(fnj, nv);
    outln("   ...picture size from input file: " + fmt::I(fni, 5) + fmt::I(fnj, 5));
    outln("   Maximum allowable size =" + fmt::I(dni, 5) + " x" + fmt::I(dnj, 5) + " (=default)");
    // A size beyond the frame, or below one pixel, is asked again.
    for (;;) {
        ni = dni;
        nj = dnj;
        out("     Enter picture size (<cr>=default): ");
        const int st = read2i(ni, nj);
        if (st == kReadEof) return;
        if (st == kReadDone && ni >= 1 && nj >= 1 && ni <= nu && nj <= nv) break;
    }
    outln("    ...Picture size:" + fmt::I(ni, 5) + " x" + fmt::I(nj, 5));
    outln("    ...reading file");

    // The heading, or in older files the first object line.
    bool have = static_cast<bool>(std::getline(in, line));
    if (have && !line.empty() && line[0] == '#') have = static_cast<bool>(std::getline(in, line));
    int nread = 0;
    while (have && nread < kSimMaxObj) {
        ++nread;
        outln(textnum(" reading ", nread));
        SimObjLine o;
        if (!read_simobj(line, o, true)) {
            not_standard(in);
            return;
        }
        if (o.mag <= smaglim && (o.cls == kSimGalaxy || o.cls == kSimStar)) {
            put(t, t.nob() + 1, o);
            if (o.cls == kSimStar)
                ++t.nstar;
            else
                ++t.ngal;
        }
        have = static_cast<bool>(std::getline(in, line));
    }
    say_left_out(in, have, line, kSimMaxObj);

    const int search = stars_first(t);

    outln("    ...input galaxy model: " + fmt::I(modg, 1));
    for (;;) {
        out("   Enter new (0-5) model, <cr>=no change: ");
        const int st = read1i(modg);
        if (st == kReadEof) return;
        if (st == kReadDone) break;
    }
    if (search >= 1 && search <= t.nob()) bbdt = t.bd[el(search)];
    if (modg == 1) {
        outln("  Fixed bulge/total ratio: " + fmt::F(bbdt, 6, 2));
        if (!ask1r("    Enter new (0.-1.) ratio, <cr>=no change: ", bbdt)) return;
    }
}

bool simposf(int nfr, int kf) {
    // The frames that own a position list: 1 and 2.
    for (;;) {
        if (querynfr(nfr, kf, 0) != kQnfrDone) return true;
        if (nfr <= kListStore) break;
        outln("   **** FRAME NUMBER MUST <= " + std::to_string(kListStore) + " *******");
        nfr = 0;
    }
    if (refuse_list(nfr)) return true;

    std::string fname;
    for (;;) {
        const int st = readfn(rpsm_name, "", fname, "sim", 'i', kSimNameLen);
        if (st == kFnEof) return true;
        if (st == kFnDone) break;
    }
    for (;;) {
        outln("  Enter magnitude limit for inclusion in POSF (df:");
        const int st = read1r(rpsm_limit);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }

    std::ifstream in(fname);
    if (!in) {
        outln("  **** File not .sim format ****");
        return true;
    }
    outln("   ..... reading file ");
    objcat.nob(nfr) = 0;
    std::string line;
    for (int k = 1; k <= 4; ++k)
        if (!std::getline(in, line)) return true;
    bool have = static_cast<bool>(std::getline(in, line));
    if (have && !line.empty() && line[0] == '#') have = static_cast<bool>(std::getline(in, line));
    for (int nread = 1; have && nread <= kRpsmMax; ++nread) {
        SimObjLine o;
        if (!read_simobj(line, o, false)) {
            outln("  **** File not .sim format ****");
            return true;
        }
        if (o.mag < rpsm_limit) {
            if (!list_room(nfr, 1)) return true;
            const int n = ++objcat.nob(nfr);
            objcat.ijoi(n, nfr) = nint(o.x);
            objcat.ijoj(n, nfr) = nint(o.y);
            objcat.idob(n, nfr) = kObjEdited;
        }
        have = static_cast<bool>(std::getline(in, line));
    }
    say_left_out(in, have, line, kRpsmMax);
    return true;
}

}  // namespace xov
