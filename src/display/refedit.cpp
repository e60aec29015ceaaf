/*
 * Carries out the reference-list editor's sub-commands on a RefList whose entries are object
 * numbers in the frame's position list. Each edit ends in ref_write_marks, which rewrites the
 * hand-mark file from the entries' positions. ref_resolve rebuilds the list from that file, but
 * only while marks_ok says the file holds it. A DsutVisit keeps the typed and formed
 * reference-file names across calls, so reading an old file and saving share them. Sub-commands
 * return kRefPrompt, kRefToDsut or kRefLeave to the interpreter's loop.
 */
#include "display/refedit.h"

#include <algorithm>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/pipeparm.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "display/refregion.h"
#include "display/regionlists.h"
#include "display/viewerfiles.h"
#include "display/viewerlists.h"
#include "objects/liststore.h"
#include "photometry/autoref_cmd.h"
#include "photometry/reffile.h"

namespace xov {

namespace {

constexpr int kNameLen = 18;
constexpr int kPauseEvery = 25;
constexpr int kMaxDeleted = 10;
constexpr int kDeleteListLen = 60;

// Asks a reference file name: a typed name gives name.ref (and the section
// digit), a blank answer the name formed last in the visit (asked again
// when there is none).  False at an end of input or a read error.
bool ask_refname(const std::string& question, const RefList& r, DsutVisit& v, std::string& file) {
    // The question repeats until a name is available: a blank answer with no name formed yet in
    // this visit asks again rather than returning an empty file name.
    for (;;) {
        out(question + fmt::A(v.fname, kNameLen) + "]: ");
        std::string ans = blanks(kNameLen);
        if (readstr(kNameLen, ans) != kReadDone) return false;
        if (isblank_text(ans)) {
            if (v.refformed.empty()) continue;
        } else {
            // A typed name becomes the default offered next time, and refname forms the file name
            // from it and the frame's pic.nsct.
            v.reftyped = std::string(trimr(ans));
            v.fname = v.reftyped;
            v.refformed = refname(v.reftyped, pic.nsct(r.nfr));
        }
        file = v.refformed;
        return true;
    }
}

// Writes the hand-mark file: one line per position.
bool write_marks(const std::string& name, std::span<const int> ii, std::span<const int> jj) {
    OutFile f;
    if (opennew(f, kOpennewDelete, static_cast<int>(name.size()), name) != 0) {
        outln("  *** " + name + " could not be written, list kept in memory ***");
        return false;
    }
    for (std::size_t k = 0; k < ii.size(); ++k) f << fmt::I(ii[k], 4) << ' ' << fmt::I(jj[k], 4) << '\n';
    return f.close();
}

int peak(const RefList& r, int i, int j, const Pics& p) { return picture_value(r.nfr, i, j, p); }

}  // namespace

bool ref_enter(RefList& r) {
    if (!viewer_list(r.nfr)) return false;
    makecoo(r.nfr, 2);
    r.marks = handmarkname(r.nfr);
    r.num.clear();
    return true;
}

int ref_read_old(RefList& r, DsutVisit& v) {
    std::ifstream in;
    std::string file;
    for (;;) {
        // A name that cannot be opened leads back to the question; only an end of input or a read
        // error leaves, and that leaves the whole utility level.
        if (!ask_refname("  Enter old ref file name (.ref appended)[", r, v, file)) return kRefLeave;
        in.open(file);
        if (in) break;
        in.clear();
    }
    std::vector<int> ii, jj;
    std::string line;
    // The first line is a header and is passed over before the entries.
    std::getline(in, line);
    // k counts entries from 1; reading stops with a message at a malformed line or past
    // kMaxRefList entries, and the entries read so far are kept.
    for (int k = 1;; ++k) {
        if (k > kMaxRefList) {
            outln("  *** error in reading ref file, obj# " + fmt::ffint(k));
            break;
        }
        if (!std::getline(in, line)) break;
        const std::vector<std::string> w = list_values(line);
        int num = 0, i = 0, j = 0;
        if (w.size() < 3 || !read_int(trimr(w[0]), num) || !read_int(trimr(w[1]), i) || !read_int(trimr(w[2]), j)) {
            outln("  *** error in reading ref file, obj# " + fmt::ffint(k));
            break;
        }
        ii.push_back(i);
        jj.push_back(j);
    }
    // Only positions go to the hand-mark file; ref_resolve then rebuilds the object numbers from
    // them, unless the write failed.
    r.marks_ok = write_marks(r.marks, ii, jj);
    if (!r.marks_ok) return kRefPrompt;
    outln(" .. new .COO file created from ref file ");
    ref_resolve(r);
    return kRefPrompt;
}

void ref_help() {
    for (const char* l : {"  Creating input file for reference stars for a/xovh:", "    subcommands (on session window): ",
                          "            x n - delete obj n from list", "            i n - add one obj xov#n to list",
                          "            t n - type current list starting from n ",
                          "            T   - t plus output SAO region file for ref list",
                          "            R   - read SAO region file for appending ref list",
                          "            m   - make inital list based on peak value",
                          "            a   - add more objs by lowering peak limit ",
                          "            c   - create c2 vs mag plot for checking", "            s   - save file  and exit",
                          "            q   - return to dsut", "            h   - type this",
                          "   to enter single star use cursor command \"a\" on image"})
        outln(l);
}

bool ref_write_marks(RefList& r) {
    std::vector<int> ii(r.num.size()), jj(r.num.size());
    for (std::size_t k = 0; k < r.num.size(); ++k) list_position(r.nfr, r.num[k], ii[k], jj[k]);
    r.marks_ok = write_marks(r.marks, ii, jj);
    return r.marks_ok;
}

void ref_resolve(RefList& r) {
    // A hand-mark file that could not be written does not hold the list.
    if (!r.marks_ok) return;
    int n = r.count();
    // updateref works on a copy and returns the new count in n; resize clamps that count into
    // 0..list.size(), so a negative count empties the list and the list never grows here.
    std::vector<int> list = r.num;
    updateref(r.nfr, n, list, kMaxRefList);
    list.resize(static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(list.size()))));
    r.num = std::move(list);
}

void ref_type(RefList& r, int n, bool regions, const Pics& p) {
    // Resolving first brings the marks added in the viewer into the table.
    ref_resolve(r);
    const int start = std::max(n, 1);
    outln("  N   xov#     I       J      peak ");
    int printed = 0;
    for (int k = start; k <= r.count(); ++k) {
        const int num = r.num[static_cast<std::size_t>(k - 1)];
        int i = 0, j = 0;
        list_position(r.nfr, num, i, j);
        outln(fmt::I(k, 4) + "  " + fmt::I(num, 5) + "  " + fmt::I(i, 5) + "  " + fmt::I(j, 5) + "  " + fmt::I(peak(r, i, j, p), 6));
        ++printed;
        // The pause comes after every 25 printed lines, counted from the start entry; an end of
        // input or a read error at it ends the command.
        if (!regions && printed % kPauseEvery == 0) {
            out("     ..... <cr> to continue : ");
            std::string ans = " ";
            if (readstr(1, ans) != kReadDone) return;
        }
    }
    if (!regions) return;

    // saocoo rewrites the frame's region file, and the circles and numbers are then appended to
    // it; nothing is appended when that file does not exist afterwards.
    saocoo(r.nfr, kSaoBoxesQuiet);
    const std::string name = regionname(r.nfr);
    if (!file_exists(name)) return;
    OutFile f;
    if (!f.open(name, true)) {
        outln("  *** " + name + " could not be extended ***");
        return;
    }
    const int d = xovarm.iorient == 0 ? 5 : -5;
    const float radius = static_cast<float>(xovarm.iir) / 2.0f;
    for (int num : r.num) {
        int i = 0, j = 0;
        list_position(r.nfr, num, i, j);
        f << " TEXT(" << fmt::I(i - d, 5) << ',' << fmt::I(j - d, 5) << ", 4,\"" << fmt::I(num, 4) << "\")" << '\n';
        f << " CIR(" << fmt::I(i, 5) << ',' << fmt::I(j, 5) << ',' << fmt::F(radius, 5, 1) << ')' << '\n';
    }
    f.close();
    outln(" .. To add: mark obj with CIRCLE (e), then  \"R\" in dsut ");
}

void ref_insert(RefList& r, int n) {
    // The question repeats until a positive number is read; only an end of input leaves, and a
    // read error asks again.
    while (n < 1) {
        out("  Enter psf # to be added [" + fmt::I(n, 5) + "]: ");
        const int st = read1i(n);
        if (st == kReadEof) return;
    }
    // Numbers above the frame's object count are refused, so the added entry names an object in
    // the position list.
    if (n > objcat.nob(r.nfr)) {
        outln("  +++ obj number too large ");
        return;
    }
    if (r.count() >= kMaxRefList) {
        outln("  +++ ref list full (" + fmt::ffint(kMaxRefList) + " objs), obj not added +++");
        return;
    }
    r.num.push_back(n);
    ref_write_marks(r);
}

void ref_delete(RefList& r, int n, const Pics& p) {
    std::vector<int> which;
    if (n >= 1) {
        which.push_back(n);
    } else {
        out("  Enter psf #s to be deleted (MFO format): ");
        std::string ans = blanks(kDeleteListLen);
        if (readstr(kDeleteListLen, ans) != kReadDone) return;
        // Leading blanks would make the list reader ask for another line.
        const std::size_t lead = ans.find_first_not_of(' ');
        int nfile = 0;
        if (lead != std::string::npos) mfnum(ans.substr(lead), kDeleteListLen, which, kMaxDeleted, nfile, 0);
        // The vector is cut to the count mfnum reports; a blank answer leaves nfile 0 and deletes
        // nothing.
        which.resize(static_cast<std::size_t>(std::max(nfile, 0)));
    }
    outln(" .. obj(s) to be removed:");
    // Entries are marked first and removed in one pass, so every typed number refers to the list
    // as it was before the deletion; duplicates and numbers outside 1..count remove nothing extra.
    std::vector<char> gone(r.num.size(), 0);
    for (int k : which) {
        if (k < 1 || k > r.count()) continue;
        const int num = r.num[static_cast<std::size_t>(k - 1)];
        int i = 0, j = 0;
        list_position(r.nfr, num, i, j);
        outln("  xov#" + fmt::I(num, 5) + " @ " + fmt::I(i, 5) + fmt::I(j, 5) + "  peak:" + fmt::I(peak(r, i, j, p), 7));
        gone[static_cast<std::size_t>(k - 1)] = 1;
    }
    std::vector<int> kept;
    for (std::size_t k = 0; k < r.num.size(); ++k)
        if (gone[k] == 0) kept.push_back(r.num[k]);
    r.num = std::move(kept);
    ref_write_marks(r);
}

void ref_regions(RefList& r) {
    std::vector<int> list = r.num;
    int count = r.count();
    // rdsaoref writes into the list from position count onward, so the copy is padded to
    // kMaxRefList to give it room; the returned count then cuts the padding off.
    list.resize(kMaxRefList, 0);
    rdsaoref(r.nfr, count, list);
    list.resize(static_cast<std::size_t>(std::clamp(count, 0, kMaxRefList)));
    r.num = std::move(list);
    ref_write_marks(r);
}

void ref_peaks(RefList& r, char itok, const Pics& p) {
    int count = r.count();
    std::vector<int> list = r.num;
    // Asked as "aref" asks, with the user's settings.
    RefSearch s;
    s.parm = xovarm;
    initref(r.nfr, itok, count, list, kMaxRefList, p, s);
    list.resize(static_cast<std::size_t>(std::clamp(count, 0, static_cast<int>(list.size()))));
    r.num = std::move(list);
    outln("..." + fmt::I(r.count(), 4) + " PSF canidates found");
    ref_write_marks(r);
}

void ref_check(RefList& r, const Pics& p) {
    int count = r.count();
    std::vector<int> ii(r.num.size()), jj(r.num.size());
    // psfc2 gets the positions alongside the object numbers, and the count it returns decides how
    // many entries remain.
    for (std::size_t k = 0; k < r.num.size(); ++k) list_position(r.nfr, r.num[k], ii[k], jj[k]);
    std::vector<int> list = r.num;
    // Asked as "aref" asks: the diameter offered first is the pipeline's setting.
    PhotCaller c;
    c.aperture_limit = pipeparm.iapmaxpipe;
    psfc2(r.nfr, ii, jj, list, count, 0, 0, p, c);
    list.resize(static_cast<std::size_t>(std::clamp(count, 0, static_cast<int>(list.size()))));
    r.num = std::move(list);
    ref_write_marks(r);
}

int ref_save(RefList& r, DsutVisit& v) {
    std::string file;
    if (!ask_refname("   Enter output file name (.ref appended)[", r, v, file)) return kRefToDsut;
    OutFile f;
    // If the file cannot be created, the list is kept and the sub-level prompt returns.
    if (opennew(f, kOpennewMoveAside, static_cast<int>(file.size()), file) != 0) {
        outln("  *** " + file + " could not be created, list kept ***");
        return kRefPrompt;
    }
    // The list is resolved just before writing, so the header count and the lines include the
    // viewer's marks.
    ref_resolve(r);
    const std::string head = refheader(v.reftyped, r.count(), RefHeader::dsutil);
    outln(head);
    f << head << '\n';
    for (int k = 1; k <= r.count(); ++k) {
        const int num = r.num[static_cast<std::size_t>(k - 1)];
        int i = 0, j = 0;
        list_position(r.nfr, num, i, j);
        outln("  Ref#" + fmt::I(k, 4) + " xov #:" + fmt::I(num, 5) + " @ " + fmt::I(i, 5) + fmt::I(j, 5));
        f << refline(num, i, j) << '\n';
    }
    f.close();
    return kRefToDsut;
}

}  // namespace xov
