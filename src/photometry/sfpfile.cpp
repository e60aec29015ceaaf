/*
 * Asks for the name of a profile file and its comment, opens that file with any older one moved
 * aside, and measures a sky whose uncertainty the user confirms. ask_sfp only takes the name and
 * the comment; open_sfp_named opens the file and, when opening fails, asks again through ask_sfp;
 * open_sfp runs the two in turn. sky_with_error keeps the last uncertainty answered between calls,
 * so that a typed-in sky is offered it as the default.
 */
#include "photometry/sfpfile.h"

#include <cmath>

#include "common/console.h"
#include "common/inputs.h"
#include "common/outfiles.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "numeric/regionsky.h"

namespace xov {

namespace {

constexpr int kNameLen = 18;   // longest name, extension included
constexpr int kNameRead = 24;  // characters of the answer read
constexpr int kSfpComment = 60;

// The last sky uncertainty answered, offered when the sky is typed in.
float last_skyerr = 0.0f;

}  // namespace

bool ask_sfp(std::string_view prompt, std::string_view given, std::string& name, std::string& comment) {
    // The given name is cut to kNameLen characters and its trailing blanks trimmed before any
    // check.
    name = std::string(trimr(given.substr(0, std::min<std::size_t>(given.size(), kNameLen))));
    for (;;) {
        if (name.empty()) {
            out(prompt);
            std::string ans(kNameRead, ' ');
            if (readstr(kNameRead, ans) == kReadEof) return false;
            const std::size_t b = ans.find_first_not_of(' ');
            // Only the first word of the answer is kept: "  m31 x" gives "m31".
            name = b == std::string::npos ? std::string() : ans.substr(b, ans.find(' ', b) - b);
            if (name.empty() || name == "n") {
                name.clear();
                return true;
            }
        }
        if (name == "q") return false;
        if (name == "n") {
            name.clear();
            return true;
        }
        // "m31" becomes "m31.sfp", and the length check below applies to the name with its
        // extension.
        if (name.find('.') == std::string::npos) name += ".sfp";
        if (name.size() > static_cast<std::size_t>(kNameLen)) {
            outln(ff("   ***** NAME too long ******, try again"));
            name.clear();
            answer_refused();
            continue;
        }
        comment.assign(kSfpComment, ' ');
        out("  Enter comment: ");
        // Any read result other than kReadDone counts as abandoned.
        return readstr(kSfpComment, comment) == kReadDone;
    }
}

bool open_sfp_named(std::string_view prompt, std::string name, OutFile& file, std::string& comment) {
    while (!name.empty()) {
        // When opening fails, the name is asked for again; an empty answer ends the loop with true
        // and no file open.
        if (opennew(file, kOpennewMoveAside, kNameLen, name) == 0) return true;
        if (!ask_sfp(prompt, "", name, comment)) return false;
    }
    return true;
}

bool open_sfp(std::string_view prompt, std::string_view given, OutFile& file, std::string& comment) {
    std::string name;
    return ask_sfp(prompt, given, name, comment) && open_sfp_named(prompt, name, file, comment);
}

bool sky_with_error(int nfr, int ic, int jc, const Pics& p, float& sky, float& skysig, float& skyerr) {
    int nsky = 0;
    csky(nfr, ic, jc, sky, skysig, nsky, p, "");
    float def = last_skyerr;
    if (nsky != 0) {
        // One sky pixel gives no rms of the mean: its sigma stands in.
        def = nsky > 1 ? skysig / std::sqrt(static_cast<float>(nsky - 1)) : skysig;
        outln(ff("  Default sky uncertainty = rms of the mean,"));
    } else {
        outln(" Sky entered by user, uncertainty not computed");
    }
    skyerr = def;
    if (!ask1r("  Enter uncertainty of sky value in ADU [dflt:" + fmt::F(def, 8, 4) + "]: ", skyerr)) return false;
    // Remembered so that the next sky typed in by the user is offered this answer.
    last_skyerr = skyerr;
    return true;
}

}  // namespace xov
