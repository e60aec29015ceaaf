#include "interp/smallcmds.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <string>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frames.h"
#include "common/boxes.h"
#include "common/boxword.h"
#include "common/marks.h"
#include "common/pipeparm.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "common/inputs.h"
#include "common/outfiles.h"
#include "numeric/numlib.h"
#include "numeric/satlevel_cmd.h"

namespace xov {

namespace {

// The extent of frame nfr's picture that lies inside the frame.
int picture_cols(int nfr, const Pics& p) { return std::min(pic.nii(nfr), p.nu); }
int picture_rows(int nfr, const Pics& p) { return std::min(pic.njj(nfr), p.nv); }

// Asks for an integer where no answer is offered: a blank answer prints
// `refusal` and gives false, as an end of input does; an answer that does
// not read asks again.
bool ask_needed(std::string_view prompt, std::string_view refusal, int& v) {
    for (;;) {
        out(prompt);
        // The lowest integer stays where the answer is blank.
        int answer = INT_MIN;
        const int st = read1i(answer);
        if (st == kReadEof) return false;
        if (st != kReadDone) continue;
        if (answer == INT_MIN) {
            outln(refusal);
            return false;
        }
        v = answer;
        return true;
    }
}

// Asks for an integer offering `offer`, or offering nothing when it is 0
// (no saturation known).  False when the command is to end.
bool ask_level(std::string_view prompt, std::string_view bare, std::string_view refusal, int offer, int& v) {
    if (offer <= 0) return ask_needed(bare, refusal, v);
    v = offer;
    return ask1i(std::string(prompt) + fmt::Ifull(offer, 6) + "): ", v);
}

}  // namespace

bool searchpix(int nfr, int n2, std::string_view t2, std::string_view t3, int mode, const Pics& p) {
    if (mode < kSearchReplaceBelow || mode > kSearchCountAbove) return true;
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    const bool replace = mode == kSearchReplaceBelow || mode == kSearchReplaceAbove;
    const bool below = mode == kSearchReplaceBelow || mode == kSearchCountBelow;
    const bool pipeline = pipeparm.itqspipe == 1;
    // The commands leave the print switch at 0; the pipeline changes no
    // setting of the user's.
    if (!pipeline) xovarm.iprt = 0;

    // The box: a box word (in any case) in the second argument, else in
    // the third; any other word in the third argument's place (one that
    // names no box, a bare box number, a typo) is refused, never taken as
    // the whole picture.
    const bool second = box_word(t2) != kNoBoxWord;
    int nb = second ? box_word(t2) : box_text(t3);
    if (nb == kBadBoxWord) {
        refuse_box_word(second ? t2 : t3);
        return true;
    }
    // A box never defined, or off the picture, has no pixel to search.
    if (refuse_unusable_box(second ? t2 : t3, nb, picture_cols(nfr, p), picture_rows(nfr, p))) return true;

    // What Enter takes replaces no pixel below the frame's saturation, and
    // a replaced pixel still counts as saturated afterwards.
    const int sat = replace && !pipeline ? saturation_level(nfr) : 0;
    int limit = n2;
    if (pipeline) {
        limit = piperun.irplim;
    } else if (isblank_text(t2) || second) {
        limit = isblank_text(t2) ? n2 : 0;
        if (mode == kSearchReplaceBelow) {
            // No lower limit is safe to take blindly: on a frame whose sky
            // is 0, 0 would replace half the sky.
            if (!ask_needed("  Enter lower limit of search: ", "  *** a lower limit is needed, nothing done ***", limit))
                return true;
        } else if (mode == kSearchReplaceAbove) {
            if (!ask_level("  Enter upper limit of search (dflt:", "  Enter upper limit of search: ",
                           "  *** an upper limit is needed, nothing done ***", sat, limit))
                return true;
        } else {
            const std::string q = below ? "  Enter lower limit of search (dflt:" : "  Enter upper limit of search (dflt:";
            if (!ask1i(q + fmt::I(limit, 6) + "): ", limit)) return true;
        }
    }

    int rep = 0;
    if (replace) {
        if (pipeline) {
            rep = piperun.irprep;
        } else if (!ask_level("  Enter replacement value (dlft:", "  Enter replacement value: ",
                              "  *** a replacement value is needed, nothing done ***", sat, rep)) {
            return true;
        }
    }

    int i1 = 1, i2 = pic.nii(nfr), j1 = 1, j2 = pic.njj(nfr);
    if (nb >= 1) {
        i1 = box.ibox(1, nb);
        i2 = box.ibox(2, nb);
        j1 = box.ibox(3, nb);
        j2 = box.ibox(4, nb);
        outln("  .. search in box i= " + fmt::I(i1, 5) + fmt::I(i2, 5) + " j= " + fmt::I(j1, 5) + fmt::I(j2, 5));
    }
    // Only pixels of the picture are looked at: a box reaching past its
    // edge is cut to it.
    i1 = std::max(i1, 1);
    j1 = std::max(j1, 1);
    i2 = std::min(i2, picture_cols(nfr, p));
    j2 = std::min(j2, picture_rows(nfr, p));

    long long count = 0;
    for (int j = j1; j <= j2; ++j) {
        for (int i = i1; i <= i2; ++i) {
            std::int32_t& v = p.ix(i, j, nfr);
            // A blank pixel has no value to lie below or above a limit.
            if (is_blank(v)) continue;
            if (below ? v < limit : v > limit) {
                ++count;
                if (replace) v = rep;
            }
        }
    }

    if (replace) {
        pic.nfl(6, nfr) = 1;
        outln(ff("  ... ", count, " Pixels replaced"));
    } else {
        outln(ff("  ... ", count, " pixels located"));
    }
    return true;
}

bool comfil(std::string_view name, const History& h) {
    constexpr int kAnswerLen = 18;
    constexpr int kRecordText = 70;
    std::string fname;
    std::string filen(name);
    if (isblank_text(name)) {
        for (;;) {
            out("   Enter output command script name, dflt: xovcom.scr: ");
            filen = blanks(kAnswerLen);
            const int st = readstr(kAnswerLen, filen);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
        if (isblank_text(filen)) fname = "xovcom.scr";
    }
    if (fname.empty()) {
        // The name up to its first word; ".scr" added when it has no extension.
        filen = padto(filen, 24);
        int nc = 0, ip = 0;
        rdfiln(filen, nc, ip);
        if (ip == -999) return true;
        if (ip == 0) {
            fname = filen.substr(0, static_cast<std::size_t>(nc)) + ".scr";
        } else {
            fname = filen.substr(0, filen.find(' '));
        }
    }

    // An existing script (or anything else of that name) stays as it is.
    if (file_present(fname)) {
        outln(ff("+++ file", fname, "exists, nothing written +++"));
        return true;
    }
    OutFile file;
    if (opennew(file, 0, static_cast<int>(fname.size()), fname) != 0) return true;
    for (int k = 1; k <= kHistSlots - 1; ++k) {
        const std::string& line = h.cstr(k);
        if (isblank_text(line)) continue;
        file << ' ' << padto(line, kRecordText) << '\n';
    }
    file.close();
    return true;
}

bool curpos(int nfr, int /*mode*/, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    outln("  Cursor values:    I        J      IX(I,J)");
    const int ni = picture_cols(nfr, p);
    const int nj = picture_rows(nfr, p);
    for (int n = 10; n >= 1; --n) {
        const int i = curspos.icur(n);
        const int j = curspos.jcur(n);
        if (i < 1 || i > ni || j < 1 || j > nj) continue;
        const int src = curspos.ipro(n);
        const char* label = src == 0 ? "sdis" : (src == 1 ? "cplt" : "    ");
        outln(fmt::X(10) + "# " + fmt::I(11 - n, 2) + " :" + fmt::X(3) + fmt::I(i, 4) + fmt::X(4) + fmt::I(j, 4) +
              fmt::X(4) + fmt::I(p.ix(i, j, nfr), 6) + fmt::X(3) + fmt::A(label, 4));
    }
    return true;
}

void savecur(int i, int j, int ipro) {
    for (int n = 10; n >= 2; --n) {
        curspos.icur(n) = curspos.icur(n - 1);
        curspos.jcur(n) = curspos.jcur(n - 1);
        curspos.ipro(n) = curspos.ipro(n - 1);
    }
    curspos.icur(1) = i;
    curspos.jcur(1) = j;
    curspos.ipro(1) = ipro;
}

void switchord(float& a, float& b) {
    const float t = a;
    a = b;
    b = t;
}

namespace {

// What "gran" and "uran" offer at their questions: the values answered last
// in this run (0 at first).
struct RandomDefaults {
    float mean = 0.0f, sigma = 0.0f;
    float lower = 0.0f, upper = 0.0f;
    int count = 0;
};
RandomDefaults rdef;

constexpr int kAutoSeed = -99999;

}  // namespace

bool genrandoms(int mode) {
    const bool gauss = mode == 1;
    float v1 = gauss ? rdef.mean : rdef.lower;
    float v2 = gauss ? rdef.sigma : rdef.upper;
    for (;;) {
        out(std::string(gauss ? "  Enter mean and sigma [" : "  Enter range of uniform distr [") + fmt::G(v1, 10, 5) +
            fmt::G(v2, 10, 5) + "]: ");
        // A refused answer may have set the first value: start again from
        // the values shown.
        float a = v1, b = v2;
        const int st = read2r(a, b);
        if (st == kReadEof) return true;
        if (st == kReadDone) {
            v1 = a;
            v2 = b;
            break;
        }
    }
    int count = rdef.count;
    if (!ask1i("  Enter total number of randoms wanted [" + fmt::I(count, 5) + "]: ", count)) return true;
    int seed = kAutoSeed;
    if (!ask1i("  Enter an integer seed (<cr>=auto): ", seed)) return true;

    if (gauss) {
        rdef.mean = v1;
        rdef.sigma = v2;
    } else {
        rdef.lower = v1;
        rdef.upper = v2;
    }
    rdef.count = count;

    if (seed == kAutoSeed) {
        const int ms = intlimr(cputime() * 1000.0f);
        seed = gauss ? -ms : 23 - ms;
        outln("   .... seed = " + fmt::I(seed, 7));
    }
    for (int k = 1; k <= count; ++k) {
        const float value = gauss ? v1 + v2 * gasdev(seed) : v1 + (v2 - v1) * ran1(seed);
        outln("#" + fmt::I(k, 4) + fmt::X(4) + fmt::F(value, 12, 5));
    }
    return true;
}

}  // namespace xov
