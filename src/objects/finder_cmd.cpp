#include "objects/finder_cmd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "objects/engines.h"
#include "objects/finder.h"

namespace xov {

namespace {

constexpr int kNameLen = 24;   // characters of a file name before ".pos"
constexpr int kNameRead = 28;  // characters of the name answer read
constexpr int kMaxGhosts = 5;

// Answers last given, offered as the defaults.
std::string last_comment(kPcommentLen, ' ');
float last_th = 0.0f;
bool th_answered = false;  // last_th holds an answer of this run
int last_mask = 0, last_map = 0;
std::array<int, kMaxGhosts> last_gi{}, last_gj{};
int last_ircon = 2, last_nsmooth = 3;
float last_fwhm = 2.0f;

// The name and the comment into the setup's file, comment and saving
// choice: a blank one asked.  False at an end of input.
bool ask_naming(int nfr, std::string_view strf, std::string_view tcomment, FindSetup& n) {
    const bool asked = isblank_text(strf);
    if (asked) {
        std::string ans;
        for (;;) {
            if (askstr(" Enter output .pos file name (.pos appended): ", kNameRead, ans) != 0) return false;
            // Leading blanks would end the name before it starts.
            const std::size_t first = ans.find_first_not_of(' ');
            if (first != std::string::npos) {
                ans.erase(0, first);
                break;
            }
            outln(kInputError);  // no name to write to
            // No name is offered: Enter ends the command.
            if (blank_refused()) return false;
        }
        const std::string_view t = trimr(ans);
        if (t == "n") {
            n.save = false;
        } else {
            if (t.size() > static_cast<std::size_t>(kNameLen)) outln("  Output file name too long, truncated at 24 chars");
            n.file = pos_file_name(t);
            say_name_cut(t.substr(0, std::min<std::size_t>(t.size(), kNameLen)), n.file);
        }
    } else {
        n.file = given_pos_name(strf);
    }
    if (!n.save) return true;
    if (!isblank_text(tcomment)) {
        n.comment = padto(tcomment, kPcommentLen);
    } else {
        outln(" ENTER comment, <=60 characters, default:");
        outln(" (" + padto(last_comment, kPcommentLen) + ")");
        outln(" :");
        std::string c = last_comment;
        for (;;) {
            const int st = readstrd(kPcommentLen, c);
            if (st == kReadEof) return false;
            if (st == kReadDone) break;
        }
        n.comment = padto(c, kPcommentLen);
        last_comment = n.comment;
    }
    // A sectioned picture's file carries its section number.
    if (asked && pic.nsct(nfr) != 0) n.file += "." + std::to_string(pic.nsct(nfr));
    return true;
}

// The ghost offsets asked for; none at an end of input (the search is done
// and is not lost for it).
std::vector<std::pair<int, int>> ask_ghosts() {
    std::vector<std::pair<int, int>> g;
    int n = 0;
    if (!ask1i("  Enter number of ghost images (0=none) [" + fmt::I(n, 1) + "]: ", n)) return g;
    if (n <= 0) return g;
    outln("  Enter" + fmt::I(n, 3) + " ghost image positions ");
    const int ngh = std::min(n, kMaxGhosts);
    for (int k = 1; k <= ngh; ++k) {
        int& di = last_gi[static_cast<std::size_t>(k - 1)];
        int& dj = last_gj[static_cast<std::size_t>(k - 1)];
        if (!ask2i("  Enter delta ghost position (i,j) for #" + fmt::I(k, 2) + " [" + fmt::I(di, 3) + fmt::I(dj, 3) + "]: ", di, dj))
            return {};
        if (di == 0 && dj == 0) {
            outln(" ** ghost cannot have delta xy=0, set to 5000");
            g.emplace_back(5000, 5000);
        } else {
            g.emplace_back(di, dj);
        }
    }
    return g;
}

}  // namespace

FindSetup user_find_setup() {
    FindSetup s = find_setup(xovarm);
    s.fraction = last_th;
    s.ircon = last_ircon;
    s.nsmooth = last_nsmooth;
    s.fwhm = last_fwhm;
    return s;
}

bool ask_ring_check(FindSetup& s) {
    if (s.ior > kAfinMaxSkyDiam || !(s.rwd > 0.0f)) return true;
    int ircon = last_ircon;
    if (!ask1i("  Enter diameter for connectivity (@" + fmt::F(s.conthres, 5, 3) + " thres), max 5[" + fmt::I(ircon, 2) + "]: ", ircon))
        return false;
    ircon = std::clamp(ircon, 1, 5);
    last_ircon = ircon;
    s.ircon = ircon;
    if (std::max(s.iobjsm, 0) <= 1) {
        int nsmooth = last_nsmooth;
        for (;;) {
            if (!ask1i("  Enter smoothing box size (max 5):[" + fmt::I(nsmooth, 2) + "]: ", nsmooth)) return false;
            if (nsmooth >= 0) break;
            outln(kInputError);  // no box of negative size: asked again, offering the last good size
            nsmooth = last_nsmooth;
        }
        nsmooth = std::min(nsmooth, 5);
        last_nsmooth = nsmooth;
        s.nsmooth = nsmooth;
    } else {
        float fwhm = last_fwhm;
        for (;;) {
            if (!ask1r("  Enter smoothing FWHM in pixels [" + fmt::F(fwhm, 5, 2) + "]: ", fwhm)) return false;
            if (fwhm > 0.0f) break;
            outln(kInputError);  // no kernel without a width: asked again, offering the last good width
            fwhm = last_fwhm;
        }
        last_fwhm = fwhm;
        s.fwhm = fwhm;
    }
    return true;
}

bool finobd(int& nfr, std::string_view strf, std::string_view tcomment, float tht, int ipar, const Pics& p, float keep_level) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    FindSetup s = user_find_setup();
    s.keep_level = keep_level;
    s.mask = p.kf - 1;
    const bool quick = ipar == kFindQuickMatch || ipar == kFindQuickFit;
    FindQuestions ask;
    // The name and the comment, then the map frame, or the threshold and
    // the mask frame.
    ask.before_sky = [&](FindSetup& r) {
        if (ipar != kFindQuickMatch && !ask_naming(nfr, strf, tcomment, r)) return false;
        if (ipar == kFindAreas) {
            int map = last_map;
            if (!ask1i("  Enter frame # for storing connected area map (df:" + fmt::I(map, 3) + "): ", map)) return false;
            last_map = map;
            r.map = map;
            return true;
        }
        if (!(std::fabs(r.thresky) > 0.0001f)) {
            if (std::fabs(tht) >= 0.00001f) {
                r.fraction = tht;
            } else if (!quick) {
                // Offered: the last answer, else a threshold of three sky
                // sigmas on this frame, which finds stars and leaves the
                // noise (0, or one sigma, would list the noise).
                float th = th_answered ? last_th : offered_fraction(nfr, r, p);
                if (!ask1r("  Enter detection threshold in fraction of sky (default:" + fmt::F(th, 7, 4) + "): ", th)) return false;
                last_th = th;
                th_answered = true;
                r.fraction = th;
            }
        }
        if (ipar == kFindRingMasked) {
            int mask = last_mask;
            for (;;) {
                if (!ask1i("  Enter mask frame [" + fmt::I(mask, 2) + "]: ", mask)) return false;
                if (mask >= 0 && mask <= p.kf) break;
                outln(ff("  *** mask frame must be 0 (no mask) or 1 to", p.kf, "***"));
                mask = last_mask;
            }
            last_mask = mask;
            r.mask = mask;
        }
        return true;
    };
    ask.before_search = [&](FindSetup& r) { return !find_ring_mode(ipar) || ask_ring_check(r); };
    ask.before_finish = [](FindSetup& r) { r.ghosts = ask_ghosts(); };
    return find_objects(nfr, ipar, s, p, ask);
}

}  // namespace xov
