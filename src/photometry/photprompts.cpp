/*
 * Asks the questions the aperture photometry commands share: it checks a frame against the
 * photometry and position-list limits, reads a .phm name until one is accepted, and takes a
 * comment as given or asked with the last one as default. Each returns false when input ends or a
 * frame is refused, ending the caller's command.
 */
#include "photometry/photprompts.h"

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/textfield.h"
#include "common/textfmt.h"

namespace xov {

namespace {

constexpr int kNameLen = 11;     // longest name before the extension
constexpr int kNameField = 18;   // characters of a given name used
constexpr int kCommentLen = 60;

}  // namespace

bool phot_frame(int& nfr, bool list, const Pics& p) {
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return false;
    if (nfr > kMaxPhotFrame) {
        outln(" ***FRAME NUMBER MUST >=6 FOR PHOTOMETRY***");
        return false;
    }
    // A list frame must also lie within objcat's position files and the list store, though the
    // message names only the first bound.
    if (list && (nfr > objcat.nposfil || nfr > kListStore)) {
        outln(ff(" *** FRAME NUMBER MUST <=", objcat.nposfil, " FOR POSITION FILE"));
        return false;
    }
    return frame_loaded(nfr);
}

bool phot_name(std::string& deflt, std::string_view given, std::string& fnout) {
    std::string_view g = given.substr(0, std::min<std::size_t>(given.size(), kNameField));
    for (;;) {
        const int st = readfn(deflt, g, fnout, "phm", 'o', kNameLen);
        if (st == kFnEof) return false;
        if (st == kFnDone) return true;
        // Dropping the given name makes the next pass ask the user rather than offer the refused
        // text again.
        g = {};  // a refused name is asked for
    }
}

bool phot_comment(std::string_view given, std::string& last, std::string& comment, std::string_view prompt) {
    if (!isblank_text(given)) {
        comment = padto(given, kCommentLen);
        last = comment;
        return true;
    }
    outln(prompt);
    outln(" (" + padto(last, kCommentLen) + ")");
    outln(" :");
    std::string c = padto(last, kCommentLen);
    for (;;) {
        const int st = readstrd(kCommentLen, c);
        if (st == kReadEof) return false;
        if (st == kReadDone) break;
    }
    comment = padto(c, kCommentLen);
    last = comment;
    return true;
}

}  // namespace xov
