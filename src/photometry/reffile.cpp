/*
 * Copies the chosen stars into the shared `refobj` record and writes the reference-star file.
 * `fill_refobj` and `write_reffile` are independent: one fills the record in memory, the other
 * writes the file. `write_reffile` builds the name with `refname`, then writes a `refheader` line
 * and one `refline` per star.
 */
#include "photometry/reffile.h"

#include <algorithm>
#include <fstream>

#include "common/outfiles.h"
#include "common/refobj.h"
#include "common/textfield.h"
#include "common/textfmt.h"

namespace xov {

void fill_refobj(std::span<const RefStar> stars) {
    // Stars beyond kMaxRefStars are dropped, and nobref counts only those kept, so slots 1..n of
    // the record hold the first n stars.
    const int n = std::min<int>(static_cast<int>(stars.size()), kMaxRefStars);
    refobj.nobref = n;
    for (int k = 1; k <= n; ++k) {
        const RefStar& s = stars[static_cast<std::size_t>(k - 1)];
        refobj.refx(k) = s.x;
        refobj.refy(k) = s.y;
        refobj.nxovref(k) = s.num;
        refobj.newi(k) = s.i;
        refobj.newj(k) = s.j;
    }
}

std::string refname(std::string_view name, int nsct) {
    std::string f = name_word(name) + ".ref";
    // Only the last digit of nsct is used: section 12 gives "name.ref.2".
    if (nsct > 0) f += "." + std::to_string(nsct % 10);
    return f;
}

std::string refheader(std::string_view shown, int count, RefHeader header) {
    const std::string head = header == RefHeader::aref ? "  xov#   I   J  // PSF input for " : "  xov#   I   J   //// PSF input for ";
    return head + fmt::A(shown, 18) + fmt::I(count, 5) + " objs entered";
}

std::string refline(int num, int i, int j) { return ff(num, i, j); }

int write_reffile(std::string_view name, int nsct, std::span<const RefStar> stars, RefHeader header) {
    // The whole name is kept: a name cut short would lose its extension or
    // section digit, and the readers would never find the file.
    const std::string file = refname(name, nsct);
    say_name_cut(name, file);
    OutFile out;
    if (opennew(out, 1, static_cast<int>(file.size()), file) != 0) return 1;
    // The header counts every star given, not only the ones `fill_refobj` would keep.
    out << refheader(file, static_cast<int>(stars.size()), header) << "\n";
    for (const RefStar& s : stars) out << refline(s.num, s.i, s.j) << "\n";
    // A failed close also returns 1.
    return out.close() ? 0 : 1;
}

}  // namespace xov
