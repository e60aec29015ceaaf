#include "objects/phmhead.h"

#include <string>

#include "common/console.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"

namespace xov {

namespace {

constexpr int kMaxHashLines = 5;

bool is_ref_line(const std::string& line) { return line.size() >= 4 && line.compare(1, 3, "Ref") == 0; }

}  // namespace

bool read_phm_head(std::istream& in, PhmHead& h, std::string_view step_message, int ideld) {
    h = PhmHead{};
    std::string line;
    if (!std::getline(in, line)) return false;
    h.comment = padto(line, 60);
    for (int k = 0; k < 7; ++k) {
        int v = 0;
        if (!column_int(line, 69 + 4 * k, 72 + 4 * k, v) || v <= 0) break;
        h.refs.push_back(v);
    }
    h.nref = static_cast<int>(h.refs.size());
    if (!std::getline(in, line)) return false;
    if (!column_int(line, 28, 29, h.first) || !column_int(line, 43, 45, h.last) || !column_int(line, 47, 47, h.step) ||
        !column_int(line, 55, 58, h.ni) || !column_int(line, 60, 63, h.nj))
        return false;
    if (h.step == 0) {
        outln(ff(std::string(step_message)));
        h.step = ideld;
    }
    if (h.step == 0) return false;  // no step to count the apertures by
    h.nap = (h.last - h.first) / h.step + 1;
    h.nline = (h.nap - 1) / 10 + 1;
    // The "Ref" lines: further reference stars in 5-column fields from
    // column 37, on the sector lines from column 36 (read there, a number
    // of five digits keeps its first digit and does not borrow one from
    // the next field).
    bool more = static_cast<bool>(std::getline(in, line));
    while (more && is_ref_line(line)) {
        const int from = line.compare(0, 14, " Ref * sector(") == 0 ? 36 : 37;
        for (int k = 0; k < 10; ++k) {
            int v = 0;
            if (column_int(line, from + 5 * k, from + 4 + 5 * k, v) && v > 0) h.refs.push_back(v);
        }
        more = static_cast<bool>(std::getline(in, line));
    }
    if (!more) return false;
    for (int k = 0; k < kMaxHashLines && more && !line.empty() && line[0] == '#'; ++k) more = static_cast<bool>(std::getline(in, line));
    if (more) h.object_line = line;
    return true;
}

std::string phm_aper_line(const PhmHead& h) {
    return " 1st aper " + fmt::I(h.first, 3) + "; last aper " + fmt::I(h.last, 3) + ", deld:" + fmt::I(h.step, 2) +
           "; max aperture number:" + fmt::I(h.nap, 3) + " #line:" + fmt::I(h.nline, 2);
}

}  // namespace xov
