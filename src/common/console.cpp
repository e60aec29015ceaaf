#include "common/console.h"

#include <cerrno>
#include <vector>

#include "common/devices.h"

namespace xov {

namespace {

struct Source {
    std::FILE* f;         // null: the source has ended for good (no terminal)
    bool owned;           // opened by us, closed when it is left
    bool macro = false;   // a macro file
    bool failed = false;  // a macro file that could not be read on
};

struct Console {
    std::vector<Source> stack{{stdin, false}};
    std::FILE* outf = stdout;
    std::FILE* hist = nullptr;
    int histunit = 0;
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
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') return ReadStatus::ok;
        line.push_back(static_cast<char>(c));
    }
    if (std::ferror(f)) {
        std::clearerr(f);
        return ReadStatus::error;
    }
    return line.empty() ? ReadStatus::eof : ReadStatus::ok;
}

// The hold of this thread, if any.
thread_local OutputHold* held = nullptr;

}  // namespace

OutputHold::OutputHold() : text(), prev_(held) { held = this; }
OutputHold::~OutputHold() { held = prev_; }

void out(std::string_view text) {
    if (text.empty()) return;
    if (held) {
        held->text += text;
        return;
    }
    std::fwrite(text.data(), 1, text.size(), con().outf);
}

void outln(std::string_view text) {
    out(text);
    if (held) {
        held->text += '\n';
        return;
    }
    std::fputc('\n', con().outf);
}

ReadStatus read_raw(std::string& line, int width) {
    std::fflush(con().outf);
    std::string raw;
    Source& top = con().stack.back();
    ReadStatus st = getline_file(top.f, raw);
    if (st == ReadStatus::error && top.macro && errno != EINTR) {
        // A macro file that fails to read (a folder, a damaged disk) would
        // fail again at every later read: it reads as ended from now on.
        close_source(top);
        top.failed = true;
    }
    if (st != ReadStatus::ok) {
        line.assign(static_cast<std::size_t>(width > 0 ? width : 0), ' ');
        return st;
    }
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    for (char& c : raw)
        if (c == '\t') c = ' ';
    raw.resize(static_cast<std::size_t>(width > 0 ? width : 0), ' ');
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
    if (c.hist && c.histunit != unit) hist_close();
    if (!c.hist) {
        const std::string name = "fort." + std::to_string(unit);
        c.hist = std::fopen(name.c_str(), "w");
        if (!c.hist) return;
        c.histunit = unit;
    }
    std::fwrite(record.data(), 1, record.size(), c.hist);
    std::fputc('\n', c.hist);
    std::fflush(c.hist);
}

void hist_close() {
    Console& c = con();
    if (c.hist) std::fclose(c.hist);
    c.hist = nullptr;
    c.histunit = 0;
}

void input_reopen_tty() {
    Source& top = con().stack.back();
    close_source(top);
    if (std::FILE* f = std::fopen("/dev/tty", "r")) top = Source{f, true};
}

bool input_push_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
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
    con().stack.push_back(Source{f, true, true});
    return true;
}

bool input_failed() { return con().stack.back().failed; }

void input_pop() {
    Console& c = con();
    if (c.stack.size() > 1) {
        close_source(c.stack.back());
        c.stack.pop_back();
    }
}

int input_depth() { return static_cast<int>(con().stack.size()) - 1; }

void console_reset_for_test(std::FILE* in, std::FILE* outf) {
    Console& c = con();
    while (c.stack.size() > 1) input_pop();
    c.stack.back() = Source{in ? in : stdin, false};
    c.outf = outf ? outf : stdout;
}

}  // namespace xov
