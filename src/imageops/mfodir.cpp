#include "imageops/mfodir.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/dirtable.h"
#include "common/inputs.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "picfile/picdir.h"

namespace xov {

namespace {

constexpr int kMaxList = 300;
constexpr int kListText = 60;

// Deletes the picture file of an entry in the image directory, found as
// the picture reader finds it whether the entry carries ".fits" or not
// (name.fits, its packed forms, name.pic); with a ".pic" file also its
// header file name.fhd.
void delete_files(const std::string& name) {
    const std::string file = picture_file(name);
    bool deleted = false;
    if (!file.empty()) {
        if (file.ends_with(".Z")) outln(ff(" ... deleting compressed .Z file "));
        std::string stem = file;
        for (std::string_view pic : {".pic", ".pic.Z"})
            if (stem.ends_with(pic)) {
                stem.resize(stem.size() - pic.size());
                if (file_exists(imdir_path(stem + ".fhd"))) file_delete(imdir_path(stem + ".fhd"));
                break;
            }
        deleted = file_delete(imdir_path(file));
    }
    outln(ff(deleted ? "   --------- DELETED -------  " : " ***** NO SUCH FILE ****"));
}

}  // namespace

bool mdel(std::string_view text) {
    outln(ff(" MULTIPLE PICTURE ***DELETE***, CTR d To quit"));
    std::vector<int> nff;
    int count = 0;
    mfnum(text, kListText, nff, kMaxList, count, 1);
    if (count == 0) return true;
    std::set<int> removed;
    for (int k = 0; k < count; ++k) {
        const int n = nff[static_cast<std::size_t>(k)];
        if (n < 1 || n > kDirSlots) continue;
        outln(" FILE #" + fmt::I(n, 3) + "  " + fmt::A(dir.nfilen(n), 16) + "   " + fmt::A(dir.ncom(n), 35) + "     " +
              fmt::I(dir.nid(n), 5) + fmt::I(dir.njd(n), 5));
        if (n > dir.nof) continue;
        std::string answer = " ";
        int st = kReadError;
        while (st == kReadError) {
            out("   Do you want to delete (y / n=<cr>): ");
            st = readstr(1, answer);
        }
        if (st == kReadEof) break;  // the positions answered so far stand
        // Only "y" deletes: Enter keeps the picture and its file.
        answer_taken();
        if (answer[0] != 'y') continue;
        delete_files(std::string(trimr(dir.nfilen(n))));
        removed.insert(n);
        // Another entry of the same file (a directory of an older run may
        // list "ra" and "ra.fits") names a file that is gone: it goes too.
        const std::string base = picture_base(dir.nfilen(n));
        for (int m = 1; m <= dir.nof; ++m)
            if (m != n && picture_base(dir.nfilen(m)) == base) removed.insert(m);
    }
    // From the last entry up, so that the numbers still to remove keep
    // their places.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) remove_entry(*it);
    return true;
}

bool mcomme(std::string_view text) {
    std::vector<int> nff;
    int count = 0;
    mfnum(text, kListText, nff, kMaxList, count, 1);
    for (int k = 0; k < count; ++k) {
        const int n = nff[static_cast<std::size_t>(k)];
        if (n < 1 || n > dir.nof) continue;
        outln(" ---- DISK FILE" + fmt::I(n, 4) + "  " + fmt::A(dir.nfilen(n), 16));
        std::string answer;
        int st = kReadError;
        while (st == kReadError) {
            outln(" " + std::string(" Default comment: ") + fmt::A(dir.ncom(n), 30) + " -- enter new one <30 char");
            answer = blanks(30);
            st = readstrd(30, answer);
        }
        if (st == kReadEof) break;
        if (!isblank_text(answer)) dir.ncom(n) = padto(answer, kDirComLen);
    }
    rwdir(0);
    return true;
}

}  // namespace xov
