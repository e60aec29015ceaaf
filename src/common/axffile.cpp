#include "common/axffile.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "common/console.h"
#include "common/inputs.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"

namespace xov {

namespace {

// A number of a fixed field: blanks ignored, whole units without a decimal
// point; false when the field does not read (a blank field reads as 0).
bool field_number(const std::string& line, std::size_t col, std::size_t width, float& v) {
    std::string f;
    if (col < line.size())
        for (char c : line.substr(col, width))
            if (c != ' ') f += c;
    if (f.empty()) {
        v = 0.0f;
        return true;
    }
    return read_real(f, v);
}

bool open_slits(const std::string& name, std::ifstream& in) {
    in.open(name);
    if (in) return true;
    in.clear();
    in.open(name + ".axf");
    return static_cast<bool>(in);
}

}  // namespace

bool readaxf(SlitList& s) {
    s = SlitList{};
    std::ifstream in;
    for (;;) {
        out("  Enter axf file name: ");
        std::string name;
        if (read_raw(name, 20) != ReadStatus::ok) return false;
        const std::string trimmed(trimr(name));
        if (!trimmed.empty() && open_slits(trimmed, in)) break;
        // No file of that name: asked again, a few times.
        answer_refused();
    }
    std::string line;
    if (!std::getline(in, line)) {
        outln("  +++ axf file empty +++");
        return true;
    }
    float shift = 0.0f, length = 0.0f;
    if (!field_number(line, 66, 6, shift) || !field_number(line, 72, 6, length)) shift = length = 0.0f;
    if (length <= 0.001f) {
        for (;;) {
            out("  Enter spectral length and shift in pixels [" + fmt::F(length, 5, 0) + fmt::F(shift, 5, 0) + "]: ");
            const int st = read2r(length, shift);
            if (st == kReadEof) return false;
            if (st == kReadDone) break;
        }
    }
    s.sshift = shift;
    s.speclen = length;
    if (!std::getline(in, line)) return true;  // no second line: no slits
    for (int k = 1; k <= kMaxSlits; ++k) {
        if (!std::getline(in, line)) break;
        // A whole number, xm, ym, xright, xleft, a number, the magnitude;
        // the values read before a bad one are kept.
        float v[7] = {0, 0, 0, 0, 0, 0, 0};
        int n = 0;
        bool bad = false;
        for (const std::string& w : list_values(line)) {
            if (n == 7) break;
            const std::size_t b = std::min(w.find_first_not_of(' '), w.size());
            const std::string_view t = trimr(std::string_view(w).substr(b));
            if (!t.empty() && !read_real(t, v[n])) {
                bad = true;
                break;
            }
            ++n;
        }
        if (n < 7) bad = true;
        s.xm.push_back(v[1]);
        s.ym.push_back(v[2]);
        s.xright.push_back(v[3]);
        s.xleft.push_back(v[4]);
        s.rmagm.push_back(v[6]);
        if (bad) outln("  ++ error in reading slit " + ff(k));
        s.count = k;
    }
    return true;
}

}  // namespace xov
