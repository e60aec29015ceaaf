#include "interp/macro.h"

#include <string>
#include <string_view>

#include "common/console.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "common/inputs.h"

namespace xov {

namespace {

constexpr const char* kProgname = "xov";
constexpr int kMacroNameLen = 20;
constexpr int kAskedNameLen = 30;
constexpr int kPauseAfter = 19;  // lines listed before the pause of "hist"
// Deepest macro level: a macro that calls itself stops here instead of
// nesting on without end.
constexpr int kMaxMacroLevels = 50;

}  // namespace

std::string macro_file_name(std::string_view typed) {
    const std::string name = padto(typed, kAskedNameLen);
    for (int k = 0; k < 19; ++k) {
        if (name[static_cast<std::size_t>(k)] == ' ') return name.substr(0, static_cast<std::size_t>(k)) + ".macro";
        if (name[static_cast<std::size_t>(k)] == '.') return std::string(trimr(name));
    }
    return name.substr(0, 19) + ".macro";
}

bool gomacro(MainState& m, std::string_view mname, int imac) {
    std::string file;
    if (imac >= 1 && imac <= 3) {
        file = std::string(kProgname) + ".macro" + std::to_string(imac);
    } else {
        std::string name = padto(mname, kMacroNameLen);
        if (isblank_text(name) &&
            askstr("  Enter Macro file name (dflt extension .macro): ", kAskedNameLen, name) == kReadEof)
            return true;
        file = macro_file_name(name);
    }
    if (m.imacrun >= kMaxMacroLevels) {
        // The running macro goes on after its call, as after a macro that
        // cannot be opened.
        outln("  **** " + std::to_string(kMaxMacroLevels) + " macro levels reached: macro file " + std::string(trimr(fmt::A(file, 20))) +
              " not started ***");
        return true;
    }
    if (!input_push_file(file)) {
        // The level and the input stay as they were.
        outln("  **** ERROR OPENING macro file: " + fmt::A(file, 20) + " ***");
        if (m.imacrun <= 0) xovarm.iecho = 0;
        return true;
    }
    ++m.imacrun;
    outln("  macro level" + fmt::I(m.imacrun, 3) + " begins... ");
    xovarm.iecho = 1;
    return true;
}

bool endmacro(MainState& m) {
    if (m.imacrun <= 0) {
        outln(ff("   ++++ You are not running a Macro +++"));
        return true;
    }
    input_pop();
    outln(" ...end of Macro level" + fmt::I(m.imacrun, 3));
    if (m.imacrun == 1) xovarm.iecho = 0;
    --m.imacrun;
    return true;
}

namespace {

// A stored line as it can be listed: control bytes (what arrow and function
// keys send begins with ESC) are shown in caret form ("^[[A"), so that the
// listing never moves the terminal's cursor or hides an entry.
std::string visible(std::string_view line) {
    std::string r;
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            r += '^';
            r += static_cast<char>(u ^ 0x40);
        } else {
            r += c;
        }
    }
    return r;
}

}  // namespace

bool tycomm(const History& h) {
    outln("  ///// List of previous (<=" + fmt::I(h.lcom, 3) + ") commands ////");
    int listed = 0;
    for (int k = 1; k < h.lcom; ++k) {
        if (isblank_text(h.cstr(k))) continue;
        std::string ans;
        if (listed == kPauseAfter && askstr("   ...<cr> to continue...\n", 1, ans) == kReadEof) return true;
        ++listed;
        // The first 60 characters, padded to 60 (longer once shown visibly).
        std::string shown = visible(trimr(padto(h.cstr(k), 60)));
        if (shown.size() < 60) shown.resize(60, ' ');
        outln("  <" + fmt::I(h.numc(k), 3) + ":: " + shown);
    }
    return true;
}

}  // namespace xov
