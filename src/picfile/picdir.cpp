// The picture directory `dir` and its file xovdir.dat: looking up, adding and
// deleting entries, and reading and writing the file.
//
// File layout, two lines per entry, no title line:
//   line 1: blank, name (12), blank, comment (35), width (I5), height (I5)
//   line 2: blank, extension count (I2), blank, five counters (I1 + 3 blanks)
// Values that do not fit these columns are written clipped into them (so
// that a reader of the plain layout still reads numbers) and in full in a
// tail after the fixed columns:
//   line 1, from column 60: " = " width " " height " " name
//   line 2, from column 25: " = " extension count and the five counters,
//                           blank-separated
// The name stands last in its tail and runs to the end of the line, so that
// any character of it reads back.  Lines without a tail read as before.
#include "picfile/picdir.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/console.h"
#include "common/devices.h"
#include "common/frames.h"
#include "common/dirtable.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textin.h"
#include "common/textout.h"
#include "common/textread.h"
#include "common/inputs.h"
#include "common/waitlock.h"

namespace xov {

namespace {

constexpr int kNameCols = 12;     // name columns 2-13 of line 1
constexpr int kComCols = 35;      // comment columns 15-49 of line 1
constexpr int kLine1Cols = 59;    // last fixed column of line 1
constexpr int kLine2Cols = 24;    // last fixed column of line 2
constexpr const char* kTailMark = " =";

// The ranges the fixed columns hold.
constexpr int kSizeMin = -9999, kSizeMax = 99999;  // I5
constexpr int kExtMin = -9, kExtMax = 99;          // I2
constexpr int kFlagMin = 0, kFlagMax = 9;          // I1, counters are never negative

bool fits(int v, int lo, int hi) { return v >= lo && v <= hi; }

void open_error() { outln(ff(" ** xov directory open error, no such directory", " or no write privilege **")); }

// The message of a directory file that could not be written: the open
// error when its folder is missing or refuses new files, else the reason.
void write_error(const std::string& path, int err) {
    if (err == ENOENT || err == ENOTDIR || err == EACCES || err == EPERM || err == EROFS)
        open_error();
    else
        report_write_failure(path, err);
}

// Columns c1..c2 (1-based) of a line; columns past its end read as blanks.
std::string_view cols(std::string_view line, int c1, int c2) {
    const auto b = static_cast<std::size_t>(c1 - 1);
    if (b >= line.size()) return {};
    return line.substr(b, static_cast<std::size_t>(c2 - c1 + 1));
}

// A fixed integer field: blanks are ignored and a blank field reads as 0, as
// formatted input does; false when the field holds anything but a number.
bool int_field(std::string_view line, int c1, int c2, int& v) {
    const std::string_view f = cols(line, c1, c2);
    if (isblank_text(f)) {
        v = 0;
        return true;
    }
    return read_int(f, v);
}

// Reads the next blank-delimited word of t from pos as an integer.
bool next_int(std::string_view t, std::size_t& pos, int& v) {
    while (pos < t.size() && t[pos] == ' ') ++pos;
    const std::size_t b = pos;
    while (pos < t.size() && t[pos] != ' ') ++pos;
    return pos > b && read_int(t.substr(b, pos - b), v);
}

// The tail of a line after its fixed columns, without its marker; false
// when the line has none.
bool tail_of(std::string_view line, int fixed, std::string_view& tail) {
    const std::string_view rest = line.size() > static_cast<std::size_t>(fixed) ? line.substr(static_cast<std::size_t>(fixed)) : std::string_view{};
    const std::string_view mark(kTailMark);
    if (rest.substr(0, mark.size()) != mark) return false;
    tail = rest.substr(mark.size());
    return true;
}

struct Entry {
    std::string name, com;
    int w = 0, h = 0, ext = 0;
    int flag[5] = {0, 0, 0, 0, 0};
};

// Reads one entry from its two lines; false when a field does not read.
bool parse_entry(std::string_view l1, std::string_view l2, Entry& e) {
    e.name = padto(cols(l1, 2, 1 + kNameCols), kDirNameLen);
    e.com = padto(cols(l1, 15, 14 + kComCols), kDirComLen);
    if (!int_field(l1, 50, 54, e.w) || !int_field(l1, 55, 59, e.h)) return false;
    if (!int_field(l2, 2, 3, e.ext)) return false;
    for (int k = 0; k < 5; ++k)
        if (!int_field(l2, 5 + 4 * k, 5 + 4 * k, e.flag[k])) return false;

    std::string_view t;
    if (tail_of(l1, kLine1Cols, t)) {
        std::size_t pos = 0;
        if (!next_int(t, pos, e.w) || !next_int(t, pos, e.h)) return false;
        // Exactly one blank separates the height from the name.
        if (pos + 1 >= t.size() || t[pos] != ' ') return false;
        const std::string_view name = trimr(t.substr(pos + 1));
        if (name.empty()) return false;
        e.name = padto(name, kDirNameLen);
    }
    if (tail_of(l2, kLine2Cols, t)) {
        std::size_t pos = 0;
        if (!next_int(t, pos, e.ext)) return false;
        for (int k = 0; k < 5; ++k)
            if (!next_int(t, pos, e.flag[k])) return false;
        if (!isblank_text(t.substr(pos))) return false;
    }
    return true;
}

// The two lines of entry n, each with its tail when a value does not fit.
std::string format_entry(int n) {
    const std::string_view name = trimr(dir.nfilen(n));
    const int w = dir.nid(n), h = dir.njd(n), ext = dir.nextend(n);

    std::string l1 = " " + fmt::A(name, kNameCols) + " " + fmt::A(dir.ncom(n), kComCols) +
                     fmt::I(std::clamp(w, kSizeMin, kSizeMax), 5) + fmt::I(std::clamp(h, kSizeMin, kSizeMax), 5);
    if (static_cast<int>(name.size()) > kNameCols || !fits(w, kSizeMin, kSizeMax) || !fits(h, kSizeMin, kSizeMax))
        l1 += std::string(kTailMark) + " " + std::to_string(w) + " " + std::to_string(h) + " " + std::string(name);

    std::string l2 = " " + fmt::I(std::clamp(ext, kExtMin, kExtMax), 2) + " ";
    bool wide = !fits(ext, kExtMin, kExtMax);
    for (int k = 1; k <= 5; ++k) {
        const int c = dir.nflag(k, n);
        l2 += fmt::I(std::clamp(c, kFlagMin, kFlagMax), 1) + "   ";
        wide = wide || !fits(c, kFlagMin, kFlagMax);
    }
    if (wide) {
        l2 += std::string(kTailMark) + " " + std::to_string(ext);
        for (int k = 1; k <= 5; ++k) l2 += " " + std::to_string(dir.nflag(k, n));
    }
    return l1 + "\n" + l2 + "\n";
}

void clear_frame_links() {
    for (int f = 1; f <= kMaxFrames; ++f) pic.nf(f) = 0;
}

// The column a whole line 2 of an entry reaches: its last counter.
constexpr std::size_t kWholeLine2 = 21;

// A directory file that could not be read whole keeps its text: it is
// copied to xovdir.dat.OLD beside it (an older copy of that name moved
// aside, and given its name back when the copy cannot be written), so that
// what the next rewrite leaves out can still be found.
void keep_old_copy(const std::string& path, const std::string& text) {
    const std::string old = path + ".OLD";
    Aside aside;
    if (file_present(old) && !aside.move(old)) {
        report_write_failure(old, errno);
        return;
    }
    if (const int err = write_whole(old, text); err != 0) {
        aside.restore();
        report_write_failure(old, err);
        return;
    }
    aside.keep();
    outln(" Old version saved as " + std::string(kDirFile) + ".OLD");
}

int find_entry(std::string_view name);

// The entries of a directory file's text, in order.  `whole` tells whether
// every line was read; with `say` a line tells what was not.
std::vector<Entry> parse_dir_text(const std::string& text, bool& whole, bool say) {
    std::vector<std::string> lines;
    for (std::size_t b = 0; b < text.size();) {
        std::size_t e = text.find('\n', b);
        if (e == std::string::npos) e = text.size();
        std::string l = text.substr(b, e - b);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(std::move(l));
        b = e + 1;
    }
    // A last line without its line end that stops short of its last field
    // was cut off while it was written.
    const bool cut_tail = !text.empty() && text.back() != '\n';

    std::vector<Entry> entries;
    std::size_t k = !lines.empty() && !lines[0].empty() && lines[0][0] == 'P' ? 1 : 0;  // title line
    whole = true;
    for (; k + 1 < lines.size() && static_cast<int>(entries.size()) < kDirSlots; k += 2) {
        Entry e;
        const bool last = k + 2 == lines.size();
        if (last && cut_tail && lines[k + 1].size() < kWholeLine2) break;
        if (!parse_entry(lines[k], lines[k + 1], e)) {
            // One damaged entry does not cost the ones after it.
            if (say) outln(ff("  +++ xovdir.dat: unreadable entry skipped"));
            whole = false;
            continue;
        }
        entries.push_back(std::move(e));
    }
    // What is left: an entry cut inside (its second line missing or cut
    // short), or entries beyond the table's room.
    const bool rest = k < lines.size() && !(k + 1 == lines.size() && lines[k].empty() && !cut_tail);
    if (rest && static_cast<int>(entries.size()) >= kDirSlots) {
        if (say) outln(ff("  +++ xovdir.dat: only the first", kDirSlots, "entries read"));
        whole = false;
    } else if (rest) {
        if (say) outln(ff("  +++ xovdir.dat: last entry cut short, not read"));
        whole = false;
    }
    return entries;
}

void set_entry(int n, const Entry& e) {
    dir.nfilen(n) = e.name;
    dir.ncom(n) = e.com;
    dir.nid(n) = e.w;
    dir.njd(n) = e.h;
    dir.nextend(n) = e.ext;
    for (int c = 1; c <= 5; ++c) dir.nflag(c, n) = e.flag[c - 1];
}

Entry entry_of(int n) {
    Entry e;
    e.name = padto(dir.nfilen(n), kDirNameLen);
    e.com = padto(dir.ncom(n), kDirComLen);
    e.w = dir.nid(n);
    e.h = dir.njd(n);
    e.ext = dir.nextend(n);
    for (int c = 1; c <= 5; ++c) e.flag[c - 1] = dir.nflag(c, n);
    return e;
}

bool same_entry(const Entry& a, const Entry& b) {
    return a.name == b.name && a.com == b.com && a.w == b.w && a.h == b.h && a.ext == b.ext && std::equal(a.flag, a.flag + 5, b.flag);
}

// The directory file as this run last read or wrote it: what another run
// changed since is told apart from what this run changed.
std::vector<Entry>& known_on_disk() {
    static std::vector<Entry> v;
    return v;
}

const Entry* by_name(const std::vector<Entry>& v, const std::string& name) {
    for (const Entry& e : v)
        if (e.name == name) return &e;
    return nullptr;
}

// Holds an exclusive lock on the image folder while it lives, so that two
// runs of the program in one folder read, merge and write the directory
// file one after the other.
class FolderLock {
public:
    explicit FolderLock(const std::string& path) {
        const std::filesystem::path p(path);
        const std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::string named = std::filesystem::absolute(folder).lexically_normal().string();
        while (named.size() > 1 && named.back() == '/') named.pop_back();
        if (fd_ >= 0 && !lock_waiting(fd_, "the folder " + named)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// Takes into the table what another run changed in the directory file
// since this run last read or wrote it: entries it added are added here,
// entries it changed and this run did not are taken as it left them, and
// an entry it removed whose picture is gone is removed here too (with a
// line).  What this run changed stands.
void merge_other_runs(const std::vector<Entry>& disk) {
    const std::vector<Entry>& known = known_on_disk();
    for (const Entry& d : disk) {
        const Entry* k = by_name(known, d.name);
        const int here = find_entry(d.name);
        if (k == nullptr) {
            if (here == 0 && dir.nof < kMaxDirEntries) set_entry(++dir.nof, d);
        } else if (here > 0 && !same_entry(*k, d) && same_entry(*k, entry_of(here))) {
            set_entry(here, d);
        }
    }
    for (const Entry& k : known) {
        if (by_name(disk, k.name) != nullptr) continue;
        const int here = find_entry(k.name);
        if (here == 0 || !same_entry(k, entry_of(here))) continue;
        if (!picture_file(trimr(k.name)).empty()) continue;
        outln("  +++ xovdir.dat: " + std::string(trimr(k.name)) + " was removed by another run +++");
        remove_entry(here);
    }
}

void remember_table() {
    std::vector<Entry>& v = known_on_disk();
    v.clear();
    for (int n = 1; n <= dir.nof && n <= kDirSlots; ++n) v.push_back(entry_of(n));
}

void read_dir_file() {
    const std::string path = imdir_path(kDirFile);
    const FolderLock lock(path);
    std::string text;
    const int err = read_whole(path, text);
    if (err == ENOENT || err == ENOTDIR) {
        // A missing file is created empty: the directory starts empty.
        if (const int werr = write_whole(path, ""); werr != 0) {
            write_error(path, werr);
            return;
        }
        dir.nof = 0;
        clear_frame_links();
        remember_table();
        return;
    }
    // A file that is there but cannot be read (no permission, a folder of
    // that name, a link that leads to itself) leaves the table as it was.
    if (err == EACCES || err == EPERM) {
        open_error();
        return;
    }
    if (err != 0) {
        report_read_failure(path, err);
        return;
    }
    bool whole = true;
    const std::vector<Entry> entries = parse_dir_text(text, whole, true);
    if (!whole) keep_old_copy(path, text);
    int n = 0;
    for (const Entry& e : entries) set_entry(++n, e);
    dir.nof = n;
    clear_frame_links();
    remember_table();
}

void write_dir_file(const char* name) {
    const std::string path = imdir_path(name);
    const bool main_file = std::string_view(name) == kDirFile;
    const FolderLock lock(path);
    if (main_file) {
        std::string text;
        if (read_whole(path, text) == 0) {
            bool whole = true;
            merge_other_runs(parse_dir_text(text, whole, false));
        }
    }
    std::string text;
    for (int n = 1; n <= dir.nof && n <= kDirSlots; ++n) text += format_entry(n);
    // The old file stays as it was when the new one cannot be written.
    if (const int err = write_whole(path, text); err != 0) {
        write_error(path, err);
        return;
    }
    if (main_file) remember_table();
}

// Entry number of name among entries 1..nof (all 24 characters compared),
// or 0.
int find_entry(std::string_view name) {
    const std::string key = padto(name, kDirNameLen);
    for (int n = 1; n <= dir.nof && n <= kDirSlots; ++n)
        if (padto(dir.nfilen(n), kDirNameLen) == key) return n;
    return 0;
}

// Deletes the picture file of an entry: file, else file.Z; with a ".pic"
// file also its header file ".fhd".
void delete_picture_file(std::string_view file) {
    const std::string f(trimr(file));
    const std::string path = imdir_path(f);
    bool deleted = false;
    if (file_exists(path))
        deleted = file_delete(path);
    else if (file_exists(path + ".Z"))
        deleted = file_delete(path + ".Z");
    else
        outln("  file: " + fmt::A(file, 18) + " does not exist, deleting XOVDIR entry");
    const std::string_view pic_ext = ".pic";
    if (deleted && f.size() >= pic_ext.size() && std::string_view(f).substr(f.size() - pic_ext.size()) == pic_ext) {
        const std::string fhd = imdir_path(f.substr(0, f.size() - pic_ext.size()) + ".fhd");
        if (file_exists(fhd)) file_delete(fhd);
    }
}

void delete_entry(int i, std::string_view file) {
    delete_picture_file(file);
    forget_entry(i);
    rwdir(0);
}

}  // namespace

void forget_entry(int i) {
    if (i < 1 || i > dir.nof) return;
    outln(ff(" *** ", std::string(trimr(dir.nfilen(i))), " ***  DELETED"));
    outln(ff(std::string(trimr(dir.ncom(i))), dir.nid(i), dir.njd(i)));
    outln(ff("   FLAGS= ", dir.nflag(1, i), dir.nflag(2, i), dir.nflag(3, i), dir.nflag(4, i), dir.nflag(5, i)));
    remove_entry(i);
}

void remove_entry(int i) {
    if (i < 1 || i > dir.nof) return;
    for (int n = i; n < dir.nof; ++n) {
        dir.nfilen(n) = dir.nfilen(n + 1);
        dir.ncom(n) = dir.ncom(n + 1);
        dir.nid(n) = dir.nid(n + 1);
        dir.njd(n) = dir.njd(n + 1);
        dir.nextend(n) = dir.nextend(n + 1);
        for (int c = 1; c <= 5; ++c) dir.nflag(c, n) = dir.nflag(c, n + 1);
    }
    // The freed slot is cleared, so that no later add finds stale values in it.
    const int last = dir.nof;
    dir.nfilen(last) = blanks(kDirNameLen);
    dir.ncom(last) = blanks(kDirComLen);
    dir.nid(last) = dir.njd(last) = dir.nextend(last) = 0;
    for (int c = 1; c <= 5; ++c) dir.nflag(c, last) = 0;
    --dir.nof;

    for (int f = 1; f <= kMaxFrames; ++f) {
        if (pic.nf(f) == i)
            pic.nf(f) = 0;
        else if (pic.nf(f) > i)
            --pic.nf(f);
    }
}

namespace {

// Asks for the comment of a new entry.  False at end of input.
bool ask_comment(std::string& com) {
    for (;;) {
        outln("  ENTER comment , MAX 30 CHAR");
        outln(blanks(30) + "| end here");
        std::string answer;
        const int st = readstr(kDirComLen, answer);
        if (st == kReadEof) return false;
        if (st == kReadDone) {
            com = padto(answer, kDirComLen);
            return true;
        }
    }
}

}  // namespace

std::string imdir_path(std::string_view name) {
    return std::string(trimr(imagedir.imdir)) + std::string(trimr(name));
}

void drop_typed_ending(std::string& name, std::size_t end) {
    const std::string_view base = std::string_view(name).substr(0, end);
    for (std::string_view ending : {".fits.gz", ".fits.Z", ".fits.fz", ".fz", ".fits"}) {
        if (base.size() > ending.size() && base.substr(base.size() - ending.size()) == ending) {
            name.erase(end - ending.size(), ending.size());
            return;
        }
    }
}

std::string picture_base(std::string_view name) {
    std::string base(trimr(name));
    drop_typed_ending(base, base.size());
    return base;
}

std::string packed_picture(const std::string& base, PictureForm& form) {
    const std::string fits = base + ".fits";
    const struct {
        std::string name;
        PictureForm form;
    } forms[] = {{fits, PictureForm::fits}, {fits + ".gz", PictureForm::gz}, {base + ".fz", PictureForm::fz},
                 {fits + ".fz", PictureForm::fits_fz}, {fits + ".Z", PictureForm::z}};
    for (const auto& f : forms)
        if (file_exists(imdir_path(f.name))) {
            form = f.form;
            return f.name;
        }
    form = PictureForm::none;
    return {};
}

int picture_entry(std::string_view name) {
    if (const int n = find_entry(name); n > 0) return n;
    // A picture read as "m31.fits" is listed so, one read as "m31" without
    // the ending: either name finds it.
    const std::string base = picture_base(name);
    if (base.empty()) return 0;
    for (int n = 1; n <= dir.nof && n <= kDirSlots; ++n)
        if (picture_base(dir.nfilen(n)) == base) return n;
    return 0;
}

std::string picture_file(std::string_view name) {
    const std::string typed(trimr(name));
    const std::string base = picture_base(typed);
    if (base.empty()) return {};
    if (base != typed && file_exists(imdir_path(typed))) return typed;
    PictureForm form = PictureForm::none;
    if (std::string f = packed_picture(base, form); !f.empty()) return f;
    for (const char* ending : {".pic", ".pic.Z"})
        if (file_exists(imdir_path(base + ending))) return base + ending;
    return {};
}

void direc(std::string_view name, std::string_view file, int nfr, int& ip, int it, int& i) {
    // A picture has one entry whatever form its name was typed in ("ra" or
    // "ra.fits"): every mode finds the entry of the picture, not only of
    // the name as typed.
    const int found = picture_entry(name);
    i = found;
    if (it == kDirLookup) {
        ip = found > 0 ? 1 : 0;
        return;
    }
    if (it == kDirDelete) {
        ip = 0;
        if (found == 0) return;
        const std::string base = picture_base(dir.nfilen(found));
        delete_entry(found, file);
        // A directory file of an older run may list the same picture under
        // another form of its name: its file is gone, so are those entries.
        bool more = false;
        for (int n = dir.nof; n >= 1; --n)
            if (picture_base(dir.nfilen(n)) == base) {
                remove_entry(n);
                more = true;
            }
        if (more) rwdir(0);
        ip = 1;
        return;
    }

    // Adding.
    if (found > 0) {
        ip = 1;
        return;
    }
    if (dir.nof >= kMaxDirEntries) {
        outln(ff("  ******DIRECTORY FULL******, NO FILE SAVED"));
        ip = 2;
        return;
    }
    std::string com = blanks(kDirComLen);
    if (it == kDirAddAsk) {
        if (!ask_comment(com)) {
            ip = -1;
            return;
        }
        picc.ncomc(nfr) = com;
    } else if (it == kDirAddFrame) {
        com = padto(picc.ncomc(nfr), kDirComLen);
    }
    const int n = dir.nof + 1;
    dir.nfilen(n) = padto(name, kDirNameLen);
    dir.ncom(n) = com;
    for (int c = 1; c <= 5; ++c) dir.nflag(c, n) = pic.nfl(c, nfr);
    dir.nid(n) = pic.nii(nfr);
    dir.njd(n) = pic.njj(nfr);
    dir.nextend(n) = 0;
    dir.nof = n;
    i = n;
    ip = 0;
    // Mode 4 leaves the comment (blank here) and the extension count to the
    // caller, which completes the entry and then rewrites the file itself
    // (rwdir 0): the file never holds the entry half made.
    if (it != kDirAddCaller) rwdir(0);
}

void rwdir(int np) {
    if (np <= -1)
        read_dir_file();
    else if (np == 0)
        write_dir_file(kDirFile);
    else
        write_dir_file(kDirBackup);
}

}  // namespace xov
