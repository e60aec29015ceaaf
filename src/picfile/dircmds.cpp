// The directory commands: "del" deletes a picture file and its entry; "dir"
// lists the directory and the frames on the terminal, "dirp" into the print
// file fort.8.
#include <functional>
#include <optional>

#include "common/console.h"
#include "common/frames.h"
#include "common/dirtable.h"
#include "common/platform.h"
#include "common/printfile.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/inputs.h"
#include "picfile/picdir.h"

namespace xov {

namespace {

constexpr int kEntryLinesPerPage = 20;  // the pager stops after the 21st entry line
constexpr int kFrameLinesPerPage = 21;

// Shows the pager prompt; false when the listing is to end (end of input or
// an answer starting with "q").
bool page_on() {
    std::string answer;
    if (askstr(" <CR> to continue.... Ctr d or q to quit: ", 2, answer) == kReadEof) return false;
    return answer.empty() || answer[0] != 'q';
}

// Sizes and the five counters of frame f, as every frame line ends.
std::string frame_tail(int f) {
    std::string s = fmt::I(pic.nii(f), 5) + fmt::I(pic.njj(f), 5);
    for (int c = 1; c <= 5; ++c) s += fmt::I(pic.nfl(c, f), 2);
    return s;
}

std::string frame_line(int f) {
    if (pic.nii(f) == 0) return fmt::I(f, 2) + blanks(20) + "------- empty -------" + blanks(14) + frame_tail(f);
    const int n = pic.nf(f);
    // A link outside the directory's entries (none should remain after the
    // renumbering of a delete) is shown as no entry rather than read from a
    // stale slot.
    if (n < 1 || n > dir.nof)
        return fmt::I(f, 2) + " -Not in DIR " + fmt::I(pic.nsct(f), 1) + ": " + fmt::A(picc.ncomc(f), 30) + frame_tail(f);
    std::string text(trimr(std::string_view(dir.nfilen(n)).substr(0, 16)));
    if (pic.idext(f) > 0) {
        std::string ext(2, ' ');
        int next = 0;
        encode(ext, static_cast<float>(pic.idext(f)), 1, 0, next);
        text += " ^" + ext;
    }
    return fmt::I(f, 2) + "- " + fmt::A(text, 16) + ": " + fmt::A(picc.ncomc(f), 35) + frame_tail(f);
}

}  // namespace

bool deldir(int, std::string_view name) {
    std::string filen = padto(name, kDirNameLen);
    if (isblank_text(filen)) out("  Enter name of the file to be DELETED, Ctr d out: ");
    int nc = 0, ip = 0;
    rdfiln(filen, nc, ip);
    if (ip == -999) return true;

    const std::string dname = filen.substr(0, static_cast<std::size_t>(nc));
    const std::string typed = filen.substr(0, filen.find(' '));  // the name as typed, with its extension
    // The picture's file: the name as typed when it has an extension and
    // is there (with ".Z" behind it, direc finds that too), else the file
    // the picture reader would open for the name.
    std::string file;
    if (ip == 1 && (file_exists(imdir_path(typed)) || file_exists(imdir_path(typed + ".Z")))) {
        file = typed;
    } else {
        file = picture_file(ip == 1 ? typed : dname);
        if (file.size() > 2 && file.ends_with(".Z")) {
            // direc removes name.Z when name is not there.
            file.resize(file.size() - 2);
            if (file.ends_with(".fits")) outln(ff(" .... compressed version deleted..."));
        }
        if (file.empty()) file = ip == 1 ? typed : dname + ".pic";
    }
    // The entry: the picture listed under the name as typed, with or
    // without its ending, else under the name before its extension.
    int entry = picture_entry(typed);
    if (entry == 0) entry = picture_entry(dname);
    if (entry == 0) {
        outln(ff("--- ", dname, " NO SUCH FILE"));
        return true;
    }
    int jp = 0, i = 0;
    direc(std::string(trimr(dir.nfilen(entry))), file, 0, jp, kDirDelete, i);
    return true;
}

bool wdirec(std::string_view device, int first, int last, int kf) {
    const bool terminal = trimr(device) != "LP";
    std::optional<PrintListing> print;
    if (!terminal) {
        print.emplace();
        if (!print->ok()) return true;
    }
    const std::function<void(const std::string&)> emit = [&](const std::string& line) {
        if (terminal)
            outln(line);
        else
            print->line(line);
    };

    if (first < 1) first = 1;
    if (last == 0 || last > dir.nof) last = dir.nof;

    emit("");
    emit("");
    emit(" //// Disk Picture Directory ////" + blanks(5) + fmt::I(dir.nof, 3) + " files");
    emit("");
    int count = 0;
    for (int k = first; k <= last; ++k) {
        emit(fmt::I(k, 3) + " - " + fmt::A(dir.nfilen(k), 20) + "   " + fmt::A(dir.ncom(k), 35) + fmt::I(dir.nid(k), 5) +
             fmt::I(dir.njd(k), 5) + " [" + fmt::I(dir.nextend(k), 2) + "]");
        if (terminal && ++count > kEntryLinesPerPage) {
            count = 0;
            if (!page_on()) return true;
        }
    }

    count += 4;  // the four heading lines of the frame list
    emit("");
    emit("");
    emit(" Pictures currently in xov buffer");
    emit("");
    const int nframes = kf < kMaxFrames ? kf : kMaxFrames;
    for (int f = 1; f <= nframes; ++f) {
        if (terminal && ++count > kFrameLinesPerPage) {
            count = 1;
            if (!page_on()) return true;
        }
        emit(frame_line(f));
    }
    return true;
}

}  // namespace xov
