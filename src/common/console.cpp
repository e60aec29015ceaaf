#include "common/console.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/stat.h>

#include "common/cmdhooks.h"
#include "common/devices.h"
#include "common/textout.h"

namespace xov {

namespace {

struct Source {
    Source(std::FILE* file, bool own, bool is_macro = false) : f(file), owned(own), macro(is_macro) {}
    std::FILE* f;         // null: the source has ended for good (no terminal)
    bool owned;           // opened by us, closed when it is left
    bool macro = false;   // a macro file
    bool failed = false;  // a source that could not be read on
    int err = 0;          // why (an error number)
    // A macro file below a running macro holds no descriptor: it is closed
    // and opened again at `offset` when the macro above it ends.
    std::string path;
    bool suspended = false;
    long offset = 0;
    // The file as it was left: a text written over it meanwhile (a macro
    // it called rewrote it) is not read on from the old offset.
    struct stat was {};
};

// The same file, not written since it was left.
bool unchanged(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

struct Console {
    std::vector<Source> stack{{stdin, false}};
    std::FILE* outf = stdout;
    std::string pending;       // the line being written, not yet ended
    bool ended = false;        // the command ended for want of an answer: nothing more is read
    int histunit = 0;          // the history unit the records below are for
    bool histstarted = false;  // a record of this run has reached its file
    bool histfailed = false;   // its file could not be written: no more records
    // The questions asked (see kNoUsableAnswer).
    std::string since;         // written since the last read (its tail)
    std::string question;      // the question of the last answer read
    std::string prompt;        // its last line
    bool refused = false;      // the last answer read was refused (answer_refused)
    std::string answer;        // the last answer read, trimmed
    std::string given;         // the answer before it, to the same prompt
    bool blank = false;        // that answer was blank
    int unread = 0;            // answers in a row to it that did not read
    int command_reads = 0;     // CommandRead objects alive
    // The third showing of a question in a row has been read: the lines
    // written after it wait in `pending`, so that a fourth showing that is
    // not read leaves no line of its question behind.
    bool holding = false;
    bool again = false;        // the question being read follows a refused answer to it
    std::string deferred;      // a command line read at such a question, for the command level
};

Console& con() {
    static Console c;
    return c;
}

void close_source(Source& s) {
    if (s.f && s.owned) std::fclose(s.f);
    s.f = nullptr;
    s.owned = false;
}

// Reads one line of any length from f; false at an end of input with nothing read.
ReadStatus getline_file(std::FILE* f, std::string& line) {
    line.clear();
    if (!f) return ReadStatus::eof;
    for (;;) {
        const int c = std::fgetc(f);
        if (c == '\n') return ReadStatus::ok;
        if (c != EOF) {
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (!std::ferror(f)) {
            // An end of input is used up by the read that meets it: at a
            // terminal Ctrl-D ends one answer, and the next read waits for
            // the user again (a file or a closed pipe simply ends again).
            std::clearerr(f);
            break;
        }
        const int err = errno;
        std::clearerr(f);
        // Input that is not ready yet (opened without waiting) is waited
        // for; any other error is the caller's.
        if (err != EAGAIN && err != EWOULDBLOCK) {
            errno = err;
            return ReadStatus::error;
        }
        pollfd pfd{fileno(f), POLLIN, 0};
        ::poll(&pfd, 1, -1);
    }
    return line.empty() ? ReadStatus::eof : ReadStatus::ok;
}

// The hold of this thread, if any.
thread_local OutputHold* held = nullptr;

// What was written since the last read: a question is told by it.  Only
// its tail is kept; a question is short.
constexpr std::size_t kQuestionTail = 4096;
// Lines before a prompt that still make it the question asked before (the
// message of an answer refused): more are a page of output between.
constexpr int kMessageLines = 3;
// Lines held after the third showing of a question (Console::holding).
constexpr long kHeldLines = 8;

void written(std::string_view text) {
    std::string& s = con().since;
    s += text;
    if (s.size() > 2 * kQuestionTail) s.erase(0, s.size() - kQuestionTail);
}

bool blank_text(std::string_view t) { return t.find_first_not_of(" \t\a\n\r") == std::string_view::npos; }

// The question written since the last read: the message of an answer that
// did not read and the bell taken out, blanks and line ends at either end
// left off.
std::string question_of(std::string text, bool& unread) {
    const std::string_view core = "++++ input ERROR, try again ++++";
    unread = false;
    for (std::size_t at; (at = text.find(core)) != std::string::npos;) {
        text.erase(at, core.size());
        unread = true;
    }
    for (char& c : text)
        if (c == '\a') c = ' ';
    const std::size_t b = text.find_first_not_of(" \n");
    if (b == std::string::npos) return {};
    const std::size_t e = text.find_last_not_of(" \n");
    return text.substr(b, e - b + 1);
}

// A prompt as questions are compared: runs of blanks made one (a field
// padded to its width), the answer last given marked where the prompt
// offers it back.
std::string prompt_form(std::string prompt, const std::string& answer) {
    prompt.erase(0, std::min(prompt.find_first_not_of(' '), prompt.size()));
    // Only where it stands as a word of its own ("r" is not offered back
    // by "Enter").
    const auto word_char = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '_' || ch == '.'; };
    if (!answer.empty())
        for (std::size_t at = prompt.find(answer); at != std::string::npos; at = prompt.find(answer, at + 1)) {
            const std::size_t end = at + answer.size();
            if ((at > 0 && word_char(prompt[at - 1]) && word_char(answer.front())) ||
                (end < prompt.size() && word_char(prompt[end]) && word_char(answer.back())))
                continue;
            prompt.replace(at, answer.size(), "\x01");
        }
    std::string one;
    for (const char ch : prompt)
        if (ch != ' ' || one.empty() || one.back() != ' ') one.push_back(ch);
    return one;
}

// Whether prompt `now` is prompt `was` shown again: the same text, or the
// same but for one place where `now` offers the answer last given and
// `was` offered one word or nothing (the default before the answer).
bool same_prompt(const std::string& was, const std::string& now) {
    if (was.empty() || now.empty()) return false;
    if (was == now) return true;
    if (now.find('\x01') == std::string::npos) return false;
    std::size_t p = 0;
    while (p < was.size() && p < now.size() && was[p] == now[p]) ++p;
    std::size_t q = 0;
    while (q < was.size() - p && q < now.size() - p && was[was.size() - 1 - q] == now[now.size() - 1 - q]) ++q;
    const auto bare = [](std::string t) {
        t.erase(0, std::min(t.find_first_not_of(' '), t.size()));
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    };
    const std::string before = bare(was.substr(p, was.size() - p - q)), after = bare(now.substr(p, now.size() - p - q));
    return after == "\x01" && before.find(' ') == std::string::npos && before.find('\x01') == std::string::npos;
}

// Whether question text `now` is `was` shown again: the same lines, or
// the same with one line (a message) before them.
bool shown_again(const std::string& was, const std::string& now) {
    if (was.empty() || now == was) return !was.empty();
    if (now.size() <= was.size() + 1 || now.compare(now.size() - was.size(), was.size(), was) != 0) return false;
    const std::string_view before(now.data(), now.size() - was.size());
    return before.back() == '\n' && before.find('\n') == before.size() - 1;
}

// False when the question about to be read is not to be asked again: its
// line is printed.  Command lines are never held back.
bool may_ask() {
    Console& c = con();
    if (c.command_reads > 0) {
        c.question.clear();
        c.prompt.clear();
        c.blank = false;
        c.unread = 0;
        c.ended = false;
        c.holding = false;
        return true;
    }
    // The command was ended for want of a usable answer: its later
    // questions read nothing, so the script's next line is the next
    // command.
    if (c.ended) {
        c.pending.clear();
        c.holding = false;
        return false;
    }
    bool unread = false;
    std::string q = question_of(c.since, unread);
    // The prompt is the question's last line: the lines before it may be
    // the message of the answer refused.
    const std::size_t nl = q.rfind('\n');
    // A question that offers the answer last given shows it in its prompt:
    // the prompt is compared with that answer left out.
    std::string prompt = prompt_form(nl == std::string::npos ? q : q.substr(nl + 1), c.answer);
    // Asked again after an answer that did not read or was refused: a
    // fourth time in a row, it is not read.  Right after a blank answer to
    // the very same question, neither.
    // An answer given again to the same prompt, with no more than a
    // message between, was not taken either: a question that refuses
    // silently would otherwise read the script's lines for ever.
    const bool same = same_prompt(c.prompt, prompt);
    int lead = 0;
    for (std::size_t at = q.find('\n'); at != std::string::npos; at = q.find('\n', at + 1)) ++lead;
    // The question's own lines must be the same: output that changed (a
    // table stepped, the next object's line) means the answer was taken.
    const bool repeated = same && !c.blank && !c.answer.empty() && c.answer == c.given && lead <= kMessageLines && shown_again(c.question, q);
    const bool refused = unread || c.refused || repeated;
    c.refused = false;
    // The answer to this prompt's previous showing, while it is shown in a row.
    c.given = same ? c.answer : std::string();
    const bool again = refused && same;
    // An answer found given again at the third showing was refused at the
    // second too.
    if (again) c.unread += repeated && !unread && c.unread == 0 ? 2 : 1;
    if ((!q.empty() && q == c.question && c.blank) || (again && c.unread >= 3)) {
        c.question.clear();
        c.prompt.clear();
        c.blank = false;
        c.unread = 0;
        c.since.clear();
        // The question just written is not shown again: the line that ends
        // the command stands in its place.  What was held since the last
        // answer keeps its first line, which ends that answer's line (the
        // message of its refusal).
        const std::size_t first = c.holding ? c.pending.find('\n') : std::string::npos;
        c.pending.erase(first == std::string::npos ? 0 : first + 1);
        c.holding = false;
        no_usable_answer();
        return false;
    }
    if (!again) c.unread = 0;
    c.again = again;
    c.holding = again && c.unread == 2;
    c.question = std::move(q);
    c.prompt = std::move(prompt);
    return true;
}

}  // namespace

bool answer_was_blank() { return con().blank; }

bool blank_refused() {
    if (!con().blank) {
        // A refused answer that was not blank: the question, asked again,
        // counts it.
        answer_refused();
        return false;
    }
    answer_taken();
    no_usable_answer();
    return true;
}

bool command_ended() { return con().ended; }

void no_usable_answer() {
    outln(kNoUsableAnswer);
    con().ended = true;
}

void answer_taken() {
    Console& c = con();
    c.question.clear();
    c.prompt.clear();
    c.given.clear();
    c.blank = false;
    c.unread = 0;
    c.refused = false;
}

void answer_refused() { con().refused = true; }

CommandRead::CommandRead() { ++con().command_reads; }
CommandRead::~CommandRead() { --con().command_reads; }

OutputHold::OutputHold() : text(), prev_(held) { held = this; }
OutputHold::~OutputHold() { held = prev_; }

void out(std::string_view text) {
    if (text.empty()) return;
    if (held) {
        held->text += text;
        return;
    }
    // Whole lines go out at once; the line still being written (a prompt)
    // waits for its end or for the read that answers it.
    Console& c = con();
    c.pending.append(text);
    // Held lines go out once they are more than a question's few.
    if (c.holding && std::count(c.pending.begin(), c.pending.end(), '\n') <= kHeldLines) {
        written(text);
        return;
    }
    c.holding = false;
    const std::size_t nl = c.pending.rfind('\n');
    if (nl != std::string::npos) {
        std::fwrite(c.pending.data(), 1, nl + 1, c.outf);
        c.pending.erase(0, nl + 1);
    }
    written(text);
}

void outln(std::string_view text) {
    out(text);
    if (held) {
        held->text += '\n';
        return;
    }
    out("\n");
}

void flush_output() {
    Console& c = con();
    if (!c.pending.empty()) std::fwrite(c.pending.data(), 1, c.pending.size(), c.outf);
    c.pending.clear();
    std::fflush(c.outf);
}

// Whether an answer line, read at a question asked again after a refused
// answer, is the script's next command: a shell line ("%"), or a line whose
// first word is a command word of three letters or more (no answer to a
// question that refused one already).
bool command_line(std::string_view raw) {
    const std::size_t b = raw.find_first_not_of(' ');
    if (b == std::string_view::npos) return false;
    if (raw[b] == '%') return true;
    const std::size_t e = raw.find(' ', b);
    const std::string_view word = raw.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
    return word.size() >= 3 && command_word_hook != nullptr && command_word_hook(word);
}

ReadStatus read_raw(std::string& line, int width) {
    Console& c0 = con();
    // A command line read at a question that had refused an answer is
    // read now, as the command it is.
    if (c0.command_reads > 0 && !c0.deferred.empty()) {
        may_ask();
        flush_output();
        c0.since.clear();
        std::string raw = std::move(c0.deferred);
        c0.deferred.clear();
        raw.resize(static_cast<std::size_t>(width > 0 ? width : 0), ' ');
        c0.blank = blank_text(raw);
        c0.answer.clear();
        line = std::move(raw);
        return ReadStatus::ok;
    }
    if (!may_ask()) {
        flush_output();
        line.assign(static_cast<std::size_t>(width > 0 ? width : 0), ' ');
        return ReadStatus::eof;
    }
    flush_output();
    con().since.clear();
    std::string raw;
    Source& top = con().stack.back();
    ReadStatus st = getline_file(top.f, raw);
    if (st == ReadStatus::error && errno != EINTR) {
        // A source that fails to read (a folder, a file opened for writing
        // only, a terminal the process may not read, a damaged disk) would
        // fail again at every later read: it reads as ended from now on.
        // Only an interrupted read passes.
        top.err = errno;
        close_source(top);
        top.failed = true;
    }
    if (st != ReadStatus::ok) {
        line.assign(static_cast<std::size_t>(width > 0 ? width : 0), ' ');
        con().blank = false;
        return st;
    }
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    for (char& c : raw)
        if (c == '\t') c = ' ';
    if (con().command_reads == 0 && con().again && command_line(raw)) {
        // Not an answer: the question ends its command, and the line waits
        // for the command level.
        con().deferred = raw;
        con().again = false;
        con().holding = false;
        con().question.clear();
        con().prompt.clear();
        con().unread = 0;
        con().pending.clear();
        outln("");
        no_usable_answer();
        line.assign(static_cast<std::size_t>(width > 0 ? width : 0), ' ');
        return ReadStatus::eof;
    }
    raw.resize(static_cast<std::size_t>(width > 0 ? width : 0), ' ');
    con().blank = blank_text(raw);
    const std::size_t b = raw.find_first_not_of(' ');
    // A command line is no answer: a question of the command that shows
    // its word ("box", "rand") does not offer it back.
    con().answer = b == std::string::npos || con().command_reads > 0 ? std::string() : raw.substr(b, raw.find_last_not_of(' ') - b + 1);
    line = std::move(raw);
    return ReadStatus::ok;
}

ReadStatus read_answer(std::string& line, int width) {
    ReadStatus st = read_raw(line, width);
    if (st == ReadStatus::ok) hist_write(line);
    return st;
}

void hist_write(std::string_view record) {
    Console& c = con();
    const int unit = iodev.idhis;
    if (unit <= 0) return;
    if (c.histunit != unit) {
        hist_close();
        c.histunit = unit;
    }
    // After a failure (its line printed once) the history stays off until
    // the unit changes.
    if (c.histfailed) return;
    // Each record goes through the checked writer: the first of the run
    // replaces a file of an earlier run only once it is written, the later
    // ones are appended (and cut back off the file when they fail).
    const std::string name = "fort." + std::to_string(unit);
    OutFile f;
    if (!(c.histstarted ? f.open(name, true) : f.open_replacing(name))) {
        report_write_failure(name, errno);
        c.histfailed = true;
        return;
    }
    f << record << '\n';
    if (f.close())
        c.histstarted = true;
    else
        c.histfailed = true;
}

void hist_close() {
    Console& c = con();
    c.histunit = 0;
    c.histstarted = false;
    c.histfailed = false;
}

void input_reopen_tty() {
    Source& top = con().stack.back();
    close_source(top);
    if (std::FILE* f = std::fopen("/dev/tty", "r")) top = Source{f, true};
}

bool input_push_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (!f) return false;
    // A file that opens but cannot be read (a folder) counts as not opened.
    const int c = std::fgetc(f);
    if (c == EOF && std::ferror(f)) {
        std::fclose(f);
        return false;
    }
    if (c == EOF)
        std::clearerr(f);
    else
        std::ungetc(c, f);
    // The macro below waits without a descriptor of its own, so that any
    // depth of macros leaves the descriptors to the files the user writes.
    Source& below = con().stack.back();
    if (below.macro && below.f != nullptr && below.owned) {
        below.offset = std::ftell(below.f);
        if (below.offset >= 0 && fstat(fileno(below.f), &below.was) == 0) {
            std::fclose(below.f);
            below.f = nullptr;
            below.suspended = true;
        }
    }
    Source s{f, true, true};
    s.path = path;
    con().stack.push_back(std::move(s));
    return true;
}

bool input_failed() { return con().stack.back().failed; }

std::string input_failure() {
    const Source& top = con().stack.back();
    return top.failed ? write_failure_reason(top.err) : std::string();
}

void input_pop() {
    Console& c = con();
    if (c.stack.size() > 1) {
        close_source(c.stack.back());
        c.stack.pop_back();
    }
    // A macro that waited below goes on where it stood; one that cannot be
    // opened again reads as ended.
    Source& top = c.stack.back();
    if (top.suspended) {
        top.suspended = false;
        top.f = std::fopen(top.path.c_str(), "re");
        top.owned = top.f != nullptr;
        struct stat now {};
        if (top.f != nullptr && (fstat(fileno(top.f), &now) != 0 || !unchanged(top.was, now))) {
            close_source(top);
            outln(" +++ macro file " + top.path + " was changed while a macro it called ran: the rest of it is not run +++");
        }
        if (top.f != nullptr && std::fseek(top.f, top.offset, SEEK_SET) != 0) close_source(top);
    }
}

int input_depth() { return static_cast<int>(con().stack.size()) - 1; }

void console_reset_for_test(std::FILE* in, std::FILE* outf) {
    flush_output();
    Console& c = con();
    while (c.stack.size() > 1) input_pop();
    c.stack.back() = Source{in ? in : stdin, false};
    c.outf = outf ? outf : stdout;
    c.since.clear();
    c.question.clear();
    c.prompt.clear();
    c.given.clear();
    c.answer.clear();
    c.blank = false;
    c.unread = 0;
    c.refused = false;
    c.ended = false;
    c.holding = false;
    c.again = false;
    c.deferred.clear();
}

}  // namespace xov
