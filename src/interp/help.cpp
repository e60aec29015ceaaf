#include "interp/help.h"

#include <fstream>
#include <string>

#include "common/console.h"
#include "common/textfmt.h"
#include "interp/helppages.h"
#include "common/inputs.h"
#include "common/outfiles.h"

namespace xov {

namespace {

constexpr std::string_view kManualFile = "xovmenu.doc";

bool is_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// The topic code: the first two characters, blank-padded.
std::string topic_code(std::string_view text) {
    std::string code(text.substr(0, 2));
    code.resize(2, ' ');
    return code;
}

void to_terminal(std::string_view line) { outln(line); }

// Shows the pages of a code at the terminal: the first page, and for a
// topic of several pages the pause and then the rest.  Returns false when
// the input ended at the pause.  An unknown code shows nothing.
bool show_topic(const std::string& code) {
    const HelpTopic* topic = find_help_topic(code);
    if (!topic) return true;
    write_page(topic->pages.front(), to_terminal);
    if (topic->pages.size() == 1) return true;
    out("  <Cr> to continue ..... ");
    std::string answer;
    // Any answer, an unreadable one included, goes on to the rest.
    if (readstr(1, answer) == kReadEof) return false;
    for (std::size_t k = 1; k < topic->pages.size(); ++k) write_page(topic->pages[k], to_terminal);
    return true;
}

// Asks for the next topic code.  Returns false at the end of input.
bool ask_keyword(std::string& code) {
    for (;;) {
        outln();
        out("  Enter keyword for list: pp,io,op,fi,ds,cc,ph,st,ms,pf,mf,pi,sp,si, <cr>=out: ");
        code = "  ";
        const int st = readstr(2, code);
        if (st == kReadEof) return false;
        if (st == kReadDone) return true;
    }
}

void help_terminal(std::string_view topic) {
    std::string code;
    if (is_blank(topic)) {
        for (std::string_view line : help_topic_list()) outln(line);
        if (!ask_keyword(code)) return;
    } else {
        code = topic_code(topic);
    }
    for (;;) {
        if (code == "q " || code == "  ") return;
        if (!show_topic(code)) return;
        if (!ask_keyword(code)) return;
    }
}

// The line that says the manual is written comes only once it is.
void help_manual() {
    OutFile file;
    if (opennew(file, kOpennewMoveAside, 35, kManualFile) != 0) return;
    const LineSink to_file = [&file](std::string_view line) { file << line << '\n'; };
    for (const HelpPage& p : manual_pages()) write_page(p, to_file);
    if (file.close()) outln(ff("  +++ Menu written to file xovmenu.doc +++ "));
}

}  // namespace

bool help(std::string_view device, std::string_view topic) {
    if (device == "LP")
        help_manual();
    else
        help_terminal(topic);
    return true;
}

}  // namespace xov
