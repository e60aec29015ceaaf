/*
 * Runs the interactive centring commands. dpcent takes a frame, a pixel position and object and
 * sky diameters, asking for whatever is missing or invalid, then calls pcentr with the user's
 * settings and offers to change the position, the aperture or both before measuring again.
 * centslit asks for a slit's centre, size and sky level and prints the sky-subtracted,
 * flux-weighted centre of the slit's pixels. Both commands keep the answers they accept in the
 * file-scope last_* variables and offer them as defaults on the next call.
 */
#include "objects/centroid_cmd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/apert.h"
#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "numeric/aperture.h"

namespace xov {

// xovarm is read on every call, so a change made with "set" applies from the next centring on.
CentroidRules user_centroid_rules() { return centroid_rules(xovarm); }

namespace {

// Answers last given, offered as the defaults.
int last_ci = 0, last_cj = 0;
// While last_dobj is 0, napcen is offered as the object diameter; 31 is offered as the sky
// diameter until the user gives one.
float last_dobj = 0.0f, last_dsky = 31.0f;
float last_sx = 0.0f, last_sy = 0.0f, last_sw = 0.0f, last_sl = 0.0f, last_ssky = 0.0f;

// Positions count from 1 and may reach nii and njj inclusive.
bool inside_picture(int nfr, int i, int j) { return i >= 1 && j >= 1 && i <= pic.nii(nfr) && j <= pic.njj(nfr); }

// The diameters, asked until 0 < object diameter < sky diameter <= 455
// (any other pair leaves the sky ring empty).
bool ask_diameters(const std::string& head, float& dobj, int& dsky) {
    for (;;) {
        float a = dobj, b = static_cast<float>(dsky);
        if (!ask2r(head, a, b)) return false;
        // The sky diameter is rounded before the test, so an answer of 30.6 is checked and kept as
        // 31.
        const int s = nint(b);
        if (a > 0.0f && a < static_cast<float>(s) && s <= kMaxApDiam) {
            dobj = a;
            dsky = s;
            return true;
        }
        outln(kInputError);
    }
}

}  // namespace

bool dpcent(std::array<int, 5>& nfra, const Pics& p, int ipar) {
    int nfr = nfra[0];
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    nfra[0] = nfr;
    for (;;) {
        int i = nfra[1], j = nfra[2];
        if (i < 1 || j < 1) {
            i = last_ci;
            j = last_cj;
            // A position outside the picture is no offer: its centre is.
            if (!inside_picture(nfr, i, j)) {
                // For a 100 x 101 picture the offered centre is (50, 51).
                i = (pic.nii(nfr) + 1) / 2;
                j = (pic.njj(nfr) + 1) / 2;
            }
            if (!ask2i("   Enter interger pixel centroid [I,J:" + fmt::I(i, 5) + fmt::I(j, 5) + "]: ", i, j)) return true;
            last_ci = i;
            last_cj = j;
        }
        if (!inside_picture(nfr, i, j)) {
            outln(ff("  ***** CO-ORDINATES TOO LARGE OR <0 ****"));
            return true;
        }
        float dobj = static_cast<float>(nfra[3]);
        int dsky = nfra[4];
        // Diameters given in nfra are used without asking only when they already form a valid
        // pair.
        if (!(nfra[3] > 0 && nfra[3] < nfra[4] && nfra[4] <= kMaxApDiam)) {
            // The given diameters are offered first, else the last answers.
            dobj = nfra[3] > 0 ? static_cast<float>(nfra[3]) : last_dobj > 0.0f ? last_dobj : static_cast<float>(xovarm.napcen);
            dsky = nfra[4] > 0 ? nfra[4] : nint(last_dsky);
            outln("   Enter inner obj (fractional pix) and outer sky diameters (int pix)");
            if (!ask_diameters("   [" + fmt::F(dobj, 5, 1) + fmt::F(static_cast<float>(dsky), 6, 0) + "]: ", dobj, dsky)) return true;
            last_dobj = dobj;
            last_dsky = static_cast<float>(dsky);
        }
        for (;;) {
            float ri = 0.0f, rj = 0.0f, rm = 0.0f, sky = 0.0f;
            const int si[1] = {i}, sj[1] = {j};
            // iia2 is the sky diameter and is never 0 here, so pcentr rebuilds the apertures from
            // dobj on every measurement.
            pcentr(apert, user_centroid_rules(), nfr, 1, p, std::span<float>(&ri, 1), std::span<float>(&rj, 1), std::span<float>(&rm, 1), sky, si, sj, 1, dobj,
                   dsky, 1, xovarm.itercen);
            // The display's centring (ipar 0) measures once and asks no follow-up question.
            if (ipar == 0) return true;
            std::string answer;
            for (;;) {
                out("   For change: c=Co-ord., a=aperture, ac=both, <cr>=out:");
                answer = "  ";
                const int st = readstr(2, answer);
                if (st == kReadEof) return true;
                if (st != kReadDone) continue;
                // Any answer other than "c " leaves this loop. "c " asks for a new position, and a
                // position outside the picture brings the question back.
                if (answer[0] != 'c' || answer[1] != ' ') break;
                // A new position outside the picture measures nothing:
                // the question comes again.
                if (!ask2i("   Enter new interger pixel centroid: ", i, j)) return true;
                if (inside_picture(nfr, i, j)) break;
            }
            const std::string a = answer.substr(0, 2);
            if (a == "c ") continue;
            if (a == "a ") {
                if (!ask_diameters("   Enter new inner (obj) and outer sky diameters: ", dobj, dsky)) return true;
                continue;
            }
            if (a == "ac" || a == "ca") {
                // nfra[0] still holds the frame. The zeroed position and diameters make the outer
                // loop ask for both again.
                nfra[1] = nfra[2] = nfra[3] = nfra[4] = 0;
                break;  // from the start
            }
            // Any other answer, including an empty one, ends the command.
            return true;
        }
    }
}

bool centslit(int nfr, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (!frame_loaded(nfr)) return true;
    float x = last_sx, y = last_sy;
    if (!ask2r("   Enter real pixel center of slit [" + fmt::F(x, 10, 4) + fmt::F(y, 10, 4) + "]: ", x, y)) return true;
    last_sx = x;
    last_sy = y;
    if (!inside_picture(nfr, nint(x), nint(y))) {
        outln("  ***** CO-ORDINATES TOO LARGE OR <0 ****");
        return true;
    }
    float width = last_sw, length = last_sl, skyv = last_ssky;
    // When the sky value is not read, the width, length and sky are all asked again.
    for (;;) {
        if (!ask2r("   Enter slit width & length in pixels [" + fmt::F(width, 9, 3) + fmt::F(length, 9, 3) + "]: ", width, length))
            return true;
        out("  Enter sky ADU value [" + fmt::F(skyv, 10, 2) + "]: ");
        const int st = read1r(skyv);
        if (st == kReadEof) return true;
        if (st == kReadDone) break;
    }
    last_sw = width;
    last_sl = length;
    last_ssky = skyv;
    // A length of 0 means twice the width, so width 3 gives a slit 6 pixels long along I.
    if (length == 0.0f) length = 2.0f * width;
    const float xmin = x - length / 2.0f, xmax = x + length / 2.0f, ymin = y - width / 2.0f, ymax = y + width / 2.0f;
    float s = 0.0f, sx = 0.0f, sy = 0.0f;
    // Only the pixels of the slit inside the picture that are not blank
    // count.
    for (int j = std::max(nint(ymin), 1); j <= std::min(nint(ymax), pic.njj(nfr)); ++j)
        for (int i = std::max(nint(xmin), 1); i <= std::min(nint(xmax), pic.nii(nfr)); ++i) {
            if (is_blank(p.ix(i, j, nfr))) continue;
            const float w = static_cast<float>(p.ix(i, j, nfr)) - skyv;
            const float fi = static_cast<float>(i), fj = static_cast<float>(j);
            float fx = 1.0f, cx = fi, fy = 1.0f, cy = fj;
            // A pixel strictly inside the slit counts whole at its centre. An edge pixel counts
            // with the part of it inside the slit, placed at that part's middle. For example, with
            // xmin 10.3 and fi 10, fx is 0.2 and cx is 10.4.
            if (!(xmin < fi && fi < xmax && ymin < fj && fj < ymax)) {
                if (fi < xmin) {
                    fx = fi + 0.5f - xmin;
                    cx = fi + 0.5f - fx / 2.0f;
                } else if (fi > xmax) {
                    fx = xmax - (fi - 0.5f);
                    cx = fi - 0.5f + fx / 2.0f;
                }
                if (fj < ymin) {
                    fy = fj + 0.5f - ymin;
                    cy = fj + 0.5f - fy / 2.0f;
                } else if (fj > ymax) {
                    fy = ymax - (fj - 0.5f);
                    cy = fj - 0.5f + fy / 2.0f;
                }
            }
            const float wf = w * fx * fy;
            s += wf;
            sx += wf * cx;
            sy += wf * cy;
        }
    // When the weights sum to 0, the centroid is reported as (0, 0).
    const float cxr = s != 0.0f ? sx / s : 0.0f, cyr = s != 0.0f ? sy / s : 0.0f;
    outln("  Centroid in slit: " + fmt::F(cxr, 9, 4) + fmt::F(cyr, 9, 4) + ", Flux sum" + fmt::F(s, 11, 1));
    return true;
}

}  // namespace xov
