// Text files of many fixed-column lines written fast: a line is laid down
// field by field in a buffer of its own (`Line`), and the lines are
// gathered in large pieces (`Sink`) before they reach the stream.
#pragma once

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>

#include "common/fixedfmt.h"

namespace xov {

// The file's bytes gathered in large pieces before they go to the stream:
// a file of many short lines then costs the stream few writes.
class Sink {
public:
    explicit Sink(std::ostream& out) : out_(out) { buf_.reserve(kChunk + 1024); }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    ~Sink() { flush(); }
    void write(const char* p, std::size_t n) {
        buf_.append(p, n);
        if (buf_.size() >= kChunk) flush();
    }
    void flush() {
        if (!buf_.empty()) out_.write(buf_.data(), static_cast<std::streamsize>(buf_.size()));
        buf_.clear();
    }

private:
    static constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::ostream& out_;
    std::string buf_;
};

// A line under construction in a buffer of its own: the writers of long
// files lay each field down in place and hand the stream whole lines.
//
// A number too wide for its field (put_I_wide, put_F_wide) grows the line.
// In a plain line every field after it moves on by the columns it took.
// In a line of a file that other programs read by its columns (made with
// kBackToColumns) each field keeps its place in the layout: the text laid
// down so far runs ahead of the layout's columns after a field that grew,
// and the next field goes back to its own columns wherever the blanks
// before it leave room (one blank kept after the text before it), and
// blank fields and separators ahead of their columns are taken by that
// text.
struct BackToColumns {};
inline constexpr BackToColumns kBackToColumns{};

class Line {
public:
    Line() = default;
    explicit Line(BackToColumns) : keep_(true) {}
    std::size_t size() const { return static_cast<std::size_t>(p_ - buf_); }
    std::string_view view() const { return {buf_, size()}; }
    void clear() {
        p_ = buf_;
        col_ = 0;
    }
    void assign(std::size_t n, char c) {
        clear();
        append(n, c);
    }
    void append(std::size_t n, char c) {
        if (keep_ && c == ' ') {
            advance(n);
            return;
        }
        begin_field();
        p_ = std::fill_n(p_, std::min(n, room()), c);
        end_field(n);
    }
    Line& operator+=(std::string_view t) {
        if (keep_ && t.find_first_not_of(' ') == std::string_view::npos) {
            advance(t.size());
            return *this;
        }
        begin_field();
        p_ = std::copy_n(t.data(), std::min(t.size(), room()), p_);
        end_field(t.size());
        return *this;
    }
    Line& operator+=(char c) {
        append(1, c);
        return *this;
    }
    // Blanks up to column c (0-based: the next field starts there), the
    // line's layout columns where it keeps them.
    void to_column(std::size_t c) {
        const std::size_t at = keep_ ? col_ : size();
        if (at < c) append(c - at, ' ');
    }
    void put_I(long long v, int w) {
        begin_field();
        if (w > 0 && static_cast<std::size_t>(w) <= room()) p_ = fmt::put_I(p_, v, w);
        end_field(static_cast<std::size_t>(std::max(w, 0)));
    }
    // Iw for a number that may be too wide for its field (fmt::put_I_wide).
    void put_I_wide(long long v, int w) {
        char* end = begin_wide(w);
        if (end != nullptr && static_cast<std::size_t>(std::max<std::ptrdiff_t>(end - p_, 0)) + 22 <= room())
            p_ = fmt::put_I_wide_to(buf_, p_, end, v);
        end_field(static_cast<std::size_t>(std::max(w, 0)));
    }
    void put_F(float v, int w, int d) {
        begin_field();
        if (w > 0 && static_cast<std::size_t>(w) <= room()) p_ = fmt::put_F(p_, v, w, d);
        end_field(static_cast<std::size_t>(std::max(w, 0)));
    }
    // Fw.d for a real that may be too wide for its field (fmt::put_F_wide).
    void put_F_wide(float v, int w, int d) {
        char* end = begin_wide(w);
        if (end != nullptr && static_cast<std::size_t>(std::max<std::ptrdiff_t>(end - p_, 0)) + 66 <= room())
            p_ = fmt::put_F_wide_to(buf_, p_, end, v, w, d);
        end_field(static_cast<std::size_t>(std::max(w, 0)));
    }
    // Writes the line with its line end and starts a new one.
    void emit(Sink& out) {
        *p_++ = '\n';
        out.write(buf_, static_cast<std::size_t>(p_ - buf_));
        clear();
    }

private:
    std::size_t room() const { return static_cast<std::size_t>(buf_ + kSize - 1 - p_); }  // one kept for the line end
    // The layout's column, within the buffer.
    char* column() { return buf_ + std::min(col_, kSize - 1); }
    // Blanks up to the layout's column where the text is behind it.
    void begin_field() {
        if (!keep_) return;
        char* c = column();
        if (p_ < c) p_ = std::fill_n(p_, c - p_, ' ');
    }
    // The next field's column: after the n columns of this one in the
    // layout, or where the text ends in a plain line.
    void end_field(std::size_t n) { col_ = keep_ ? col_ + n : size(); }
    void advance(std::size_t n) {
        col_ += n;
        begin_field();
    }
    // The end of a w-column field that begins at the layout's column (or
    // where the text ends, in a plain line); nullptr without room for it.
    char* begin_wide(int w) {
        begin_field();
        if (w < 0) w = 0;
        char* start = keep_ ? column() : p_;
        if (static_cast<std::size_t>(start - buf_) + static_cast<std::size_t>(w) >= kSize - 1) return nullptr;
        return start + w;
    }
    static constexpr std::size_t kSize = 512;
    char buf_[kSize];
    char* p_ = buf_;
    std::size_t col_ = 0;  // the layout's column of the next field (0-based)
    bool keep_ = false;
};

}  // namespace xov
