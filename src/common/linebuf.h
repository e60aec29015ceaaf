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
class Line {
public:
    std::size_t size() const { return static_cast<std::size_t>(p_ - buf_); }
    std::string_view view() const { return {buf_, size()}; }
    void clear() { p_ = buf_; }
    void assign(std::size_t n, char c) {
        p_ = buf_;
        append(n, c);
    }
    void append(std::size_t n, char c) { p_ = std::fill_n(p_, std::min(n, room()), c); }
    Line& operator+=(std::string_view t) {
        p_ = std::copy_n(t.data(), std::min(t.size(), room()), p_);
        return *this;
    }
    Line& operator+=(char c) {
        if (room() > 0) *p_++ = c;
        return *this;
    }
    void put_I(long long v, int w) {
        if (w > 0 && static_cast<std::size_t>(w) <= room()) p_ = fmt::put_I(p_, v, w);
    }
    // Iw for a number that may be too wide for its field (fmt::put_I_wide).
    void put_I_wide(long long v, int w) {
        if (static_cast<std::size_t>(std::max(w, 21)) <= room()) p_ = fmt::put_I_wide(buf_, p_, v, w);
    }
    void put_F(float v, int w, int d) {
        if (w > 0 && static_cast<std::size_t>(w) <= room()) p_ = fmt::put_F(p_, v, w, d);
    }
    // Fw.d for a real that may be too wide for its field (fmt::put_F_wide).
    void put_F_wide(float v, int w, int d) {
        if (static_cast<std::size_t>(std::max(w, 64)) <= room()) p_ = fmt::put_F_wide(buf_, p_, v, w, d);
    }
    // Writes the line with its line end and starts a new one.
    void emit(Sink& out) {
        *p_++ = '\n';
        out.write(buf_, static_cast<std::size_t>(p_ - buf_));
        p_ = buf_;
    }

private:
    std::size_t room() const { return static_cast<std::size_t>(buf_ + kSize - 1 - p_); }  // one kept for the line end
    static constexpr std::size_t kSize = 512;
    char buf_[kSize];
    char* p_ = buf_;
};

}  // namespace xov
