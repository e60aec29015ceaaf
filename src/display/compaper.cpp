/*
 * Compares two photometry runs of one frame and writes a viewer region file that marks objects
 * whose aperture radius changed by more than half a pixel. compaper checks the viewer list and the
 * platform, then reads both .phm runs, each of which overwrites the frame's position list, the
 * second last. It requires equal object counts and reads optional header fixes. For each changed
 * object it writes both apertures, a cross and a label, then adds the header-fix lines.
 */
#include "display/compaper.h"

#include <cmath>
#include <fstream>
#include <string>

#include "common/console.h"
#include "common/devices.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/regionbox.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "display/phmoverlay.h"
#include "display/viewerfiles.h"
#include "display/viewerlists.h"
#include "photometry/morphology.h"

namespace xov {

namespace {

// changed_apertures keeps at most this many object numbers.
constexpr int kMaxChanged = 1000;
constexpr int kNameRead = 20;

// One run: asked until its file opens (".phm" appended unless the name
// ends in "B"), read into the list of frame nfr.  False at an end of input.
bool read_run(int nfr, std::string_view prompt, PhmLoaded& o) {
    for (;;) {
        out(prompt);
        std::string ans;
        // Any read status other than done, end of input or an error, ends the command.
        if (readstr(kNameRead, ans) != kReadDone) return false;
        std::string name = answer_text(ans);
        // A name ending in "B" is opened as given; any other, even an empty one, gets ".phm"
        // appended.
        if (name.empty() || name.back() != 'B') name += ".phm";
        std::ifstream in(name);
        if (!in) {
            outln("  +++ " + fmt::A(name, 20) + " does not exist ++++");
            // No name is offered: Enter ends the command.
            if (blank_refused()) return false;
            continue;
        }
        RadRefs refs;
        readrad(in, o, refs, kRadApertures, list_capacity(), xovarm.icflag);
        // The run's positions replace the list of frame nfr.
        phm_to_list(nfr, o);
        return true;
    }
}

// The header-fix file, "n" for none and blank for hdr.fix; asked again
// while the file does not open.  False at an end of input.
bool read_fixes(std::vector<std::string>& lines) {
    for (;;) {
        out("  Enter hdr fixing file name, df=hdr.fix, n=none: ");
        std::string ans;
        if (readstr(kNameRead, ans) != kReadDone) return false;
        std::string name = answer_text(ans);
        // "n" means no fixes and leaves lines empty.
        if (name == "n") return true;
        if (name.empty()) name = "hdr.fix";
        std::ifstream in(name);
        if (!in) {
            // Asked again: three names in a row that open nothing end the
            // command.
            answer_refused();
            continue;
        }
        lines = read_fix_lines(in);
        outln("  ....# of hdr fixes: " + fmt::ffint(static_cast<long long>(lines.size())));
        return true;
    }
}

}  // namespace

// Returns 1-based indices, over the shorter list, whose radii differ by more than 0.5; for
// example, {3.0, 4.0} and {3.4, 5.0} give {2}.
std::vector<int> changed_apertures(std::span<const float> rad1, std::span<const float> rad2) {
    std::vector<int> dif;
    const std::size_t n = std::min(rad1.size(), rad2.size());
    for (std::size_t v = 0; v < n; ++v) {
        if (std::fabs(rad1[v] - rad2[v]) <= 0.5f) continue;
        if (static_cast<int>(dif.size()) == kMaxChanged) {
            outln("  ++ max array size for dif reached (1000)");
            break;
        }
        dif.push_back(static_cast<int>(v) + 1);
    }
    return dif;
}

bool compaper(int nfr, int /*ipar*/) {
    if (!viewer_list(nfr)) return true;
    const Platform pf = platform();
    // The ds and other platforms end the command before anything is read.
    if (pf == Platform::ds) {
        outln("  ++ this command does not work for ds, use sao");
        return true;
    }
    if (pf == Platform::other) {
        outln("  ++ invalid display platform ++ " + std::string(trimr(tvparm.display)));
        return true;
    }
    const std::string name = regionname(nfr);
    outln("  ... aperture file name: " + fmt::A(name, 20));

    PhmLoaded run1, run2;
    if (!read_run(nfr, "  Enter first .phm name (++posfil array will be over-written++): ", run1)) return true;
    if (!read_run(nfr, "  Enter second .phm name: ", run2)) return true;
    if (run1.nob != run2.nob) {
        outln("  **** comparison will not work, different numbers of objects (" + fmt::I(run1.nob, 6) + fmt::I(run2.nob, 6) +
              ") in phm files");
        return true;
    }
    std::vector<std::string> fixes;
    if (!read_fixes(fixes)) return true;
    const int ifor = fix_form(fixes);
    const std::vector<int> dif = changed_apertures(run1.rad, run2.rad);

    OutFile f;
    // A nonzero return from opennew ends the command with nothing written.
    if (opennew(f, kOpennewDelete, 35, name) != 0) return true;
    float delx = 0.0f, dely = 0.0f;
    // delx and dely come from the orientation and the frame size and are subtracted from every
    // marked position.
    fixsaocor(delx, dely, xovarm.iorient, pic.nii(nfr), pic.njj(nfr));
    outln(" Aperture file name: " + fmt::A(name, 20));
    outln(" .. Second file: with crosses, fix.hdr: yellow ..");
    for (int k = 0; k < 3; ++k) f << "# aperture file for comparison " << '\n';
    // The label goes at (i - 8, j - 8), or at (i + 8, j + 8) when iorient is not 0.
    const int d = xovarm.iorient == 0 ? 8 : -8;
    for (const int k : dif) {
        const auto v = static_cast<std::size_t>(k - 1);
        // Both runs are drawn at run 2's position.
        const int i = run2.ii[v], j = run2.jj[v];
        const float x = static_cast<float>(i) - delx, y = static_cast<float>(j) - dely;
        for (const PhmLoaded* run : {&run1, &run2}) {
            const float r = run->rad[v];
            const int cls = run->icl[v];
            // Classes 1 and 2 get a circle of radius r; the others get a box of side 2r.
            f << (cls == 1 || cls == 2 ? sao_circle(x, y, r) : sao_box(x, y, 2.0f * r, 2.0f * r)) << '\n';
        }
        const float r2 = run2.rad[v];
        // Two zero-width boxes of run 2's diameter form the cross that marks the second run.
        f << sao_box(x, y, 0.0f, 2.0f * r2) << '\n' << sao_box(x, y, 2.0f * r2, 0.0f) << '\n';
        f << sao_label('-', i - d, j - d, k) << '\n';
    }
    // The header-fix lines follow all markers.
    whdrfix(f, nfr, fixes, ifor, delx, dely, xovarm.ideld);
    return true;
}

}  // namespace xov
