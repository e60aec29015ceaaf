/*
 * Keeps a frame's object list (objcat positions and codes, entry k at index k - 1 of list_i,
 * list_j and list_code) in step with position files. It prints the list, saves it as a .pos file,
 * and reads a list back from a .pos file, a file of real positions or a photometry file. Every
 * reader fills a Gathered first and only replace_list changes the list, so a read that fails
 * leaves the list as it was. The writers put out a header line, then the secinfo and posinfo lines
 * from wtsecinfo, then one line per object; read_pos reads those "#" lines back into the list's
 * section record and limits.
 */
#include "objects/posfile.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/inputs.h"
#include "common/leftout.h"
#include "common/linebuf.h"
#include "common/mosaic.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "objects/liststore.h"
#include "objects/phmhead.h"
#include "objects/poslines.h"
#include "picfile/wcsconv.h"

namespace xov {

namespace {

// Two lines: the frame, then the object count and the list's comment with its trailing blanks cut.
void heading(int nfp) {
    outln(ff("  CURRENT POSITION FILE FOR FRAME", nfp));
    outln("  " + fmt::I(objcat.nob(nfp), 6) + " objects -- " + std::string(trimr(objcat.pcomment(nfp))));
}

void list_line(int nfp, int k, const Pics& p) {
    // One line per entry k (1-based): number, code, position and the pixel value there, or a
    // notice in place of the value where the position lies off the frame's picture, printed in
    // wider fields.
    const int i = objcat.ijoi(k, nfp), j = objcat.ijoj(k, nfp), c = objcat.idob(k, nfp);
    std::string s = "  ";
    fmt::append_I_wide(s, k, 4);
    s += " " + fmt::I(c, 4) + "   ";
    if (on_picture(nfp, i, j))
        s += fmt::I(i, 5) + fmt::I(j, 5) + "  " + fmt::I(picture_value(nfp, i, j, p), 7);
    else
        s += fmt::I(i, 8) + fmt::I(j, 8) + "  " + "  *** Object out of bound ***";
    outln(s);
}

// The world limits of list nfp: from the whole mosaic when it belongs to
// a section, else (or when they cannot be had) the list limits again.
void world_limits(int nfp, int& i1, int& j1, int& i2, int& j2) {
    i1 = objcat.ilpos(nfp);
    j1 = objcat.jlpos(nfp);
    i2 = objcat.iupos(nfp);
    j2 = objcat.jupos(nfp);
    if (objcat.nsecpos(nfp) > 0) worldpos(nfp, objcat.nsecpos(nfp), i1, j1, i2, j2);
}

// The "save" of list nfp: asked (pipe false), or with the name strf and
// the comment strf2 given (pipe true).
bool save(int nfp, std::string_view strf, std::string_view strf2, int js1, bool pipe, const Pics& p) {
    // The save goes on after the warning; objcat.ireadsaoreg only decides whether the warning is
    // printed.
    if (objcat.ireadsaoreg == 0) {
        rbell(1);
        outln("  ++++ warning, SAOreg file has not been read +");
    }
    std::string name;
    if (pipe) {
        name = std::string(trimr(strf));
    } else {
        std::string deflt(js1 == 0 ? strf : strf2);
        std::string out;
        const int st = readfn2(deflt, deflt, out, "pos", 'o', 22);
        // End of input, or any status other than done, leaves the list unsaved; the save still
        // returns true, as every path through it does.
        if (st == kFnEof) return true;
        if (st != kFnDone) {
            outln(" *** output aborted *** ");
            return true;
        }
        name = out;
    }
    // A name of "n" declines the save.
    if (name == "n") return true;
    // For example, "field" becomes "field.pos", while "fieldpos" is kept as it is, since it
    // already ends in "pos".
    if (name.size() < 3 || name.compare(name.size() - 3, 3, "pos") != 0) name += ".pos";
    int sec = pic.nsct(nfp);
    if (js1 != 0) {
        outln("  Section number" + fmt::I(pic.nsct(nfp), 3) + " over-ridden by " + fmt::I(js1, 3));
        sec = js1;
    }
    // The suffix holds one digit.
    if (sec >= 10 || sec < 0) {
        outln(ff("  *** section number must be 0 to 9, nothing saved ***"));
        return true;
    }
    // Section 3 turns "field.pos" into "field.pos.3"; section 0 adds nothing. A js1 other than 0
    // has already replaced the frame's section number.
    if (sec > 0) name += "." + std::to_string(sec);
    std::string comment;
    if (pipe) {
        comment = std::string(strf2);
    } else {
        comment = padto(trimr(objcat.pcomment(nfp)), 60);
        // The comment is asked for again until the read is done; end of input leaves without
        // saving.
        for (;;) {
            outln("   Enter comment, <60 characters:");
            outln(" (" + fmt::A(comment, 60) + ")");
            const int st = readstrd(60, comment);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
    }
    OutFile file;
    if (opennew(file, 1, static_cast<int>(name.size()), name) != 0) return true;
    // The stored comment becomes at most 40 characters of the given one, a blank and datestr(),
    // padded to kPcommentLen. It is set before writing because write_pos puts objcat.pcomment into
    // the header.
    std::string c = std::string(trimr(comment)) + " ";
    if (c.size() > 40) c.resize(40);
    const std::string before = objcat.pcomment(nfp);
    objcat.pcomment(nfp) = padto(c + datestr(), kPcommentLen);
    heading(nfp);
    // Only an asked save warns of positions off the picture; the piped one writes them without a
    // warning.
    write_pos(file, nfp, p, !pipe);
    // A list that did not reach its file keeps the comment it had.
    if (!file.close()) objcat.pcomment(nfp) = before;
    return true;
}

// What a read gathers before it replaces the list.
struct Gathered {
    std::string comment;
    std::vector<int> i, j, code;
    bool section = false, limits = false;
    // Set from the "#secinfo" and "#posinfo" lines. The section and limits flags say whether those
    // lines were read, and replace_list leaves the list's record alone where they were not.
    int nsecpos = 0, isec1 = 0, jsec1 = 0, isec2 = 0, jsec2 = 0, nedge = 0;
    int il = 0, jl = 0, iu = 0, ju = 0;
    int left = 0;  // object lines beyond the list's capacity, left out
};

// Whitespace-separated integers from the text; as many as it gives.
int ints(std::string_view t, int* v, int most) {
    // Separators are blanks, tabs and commas. Reading stops at the first word that is not an
    // integer or once `most` values are had, so "12, 7 x 3" gives 2.
    int n = 0;
    std::size_t k = 0;
    while (n < most) {
        while (k < t.size() && (t[k] == ' ' || t[k] == '\t' || t[k] == ',')) ++k;
        if (k >= t.size()) break;
        std::size_t e = k;
        while (e < t.size() && t[e] != ' ' && t[e] != '\t' && t[e] != ',') ++e;
        int x = 0;
        if (!read_int(t.substr(k, e - k), x)) break;
        v[n++] = x;
        k = e;
    }
    return n;
}

// Lines of a text held whole in memory.
class Lines {
public:
    explicit Lines(std::string text) : text_(std::move(text)) {}
    // Each call hands out the next line without its newline or a trailing carriage return. The
    // view points into text_, so it stays valid only while the Lines object lives. A last line
    // ending in a newline is followed by no empty line.
    bool next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        const std::size_t e = text_.find('\n', pos_);
        const std::size_t end = e == std::string::npos ? text_.size() : e;
        line = std::string_view(text_).substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos_ = end + 1;
        return true;
    }

private:
    std::string text_;
    std::size_t pos_ = 0;
};

void empty_file() { outln("   ****** POSITION FILE IS EMPTY ******"); }
void read_error() { outln("  *** error in reading file ***"); }

// A .pos file; false (message printed) when the list must stay as it was.
bool read_pos(Lines& in, int nfr, Gathered& g) {
    std::string_view line;
    if (!in.next(line)) {
        empty_file();
        return false;
    }
    int count = 0;
    // The count in columns 1 to 6 may be blank. When present it must read as an integer, but the
    // list's length comes from the object lines actually read.
    if (!isblank_text(line.substr(0, std::min<std::size_t>(6, line.size()))) && !read_int(trimr(line.substr(0, std::min<std::size_t>(6, line.size()))), count)) {
        read_error();
        return false;
    }
    // The comment stands where the save writes it, after the count and a
    // blank: columns 8 to 67.
    g.comment = padto(line.size() > 7 ? line.substr(7, 60) : std::string_view{}, kPcommentLen);
    bool have = in.next(line);
    while (have && !line.empty() && line[0] == '#') {
        int v[8] = {};
        if (line.substr(1, 7) == "secinfo") {
            // The "#secinfo" values start at column 14 and all six must read. A section number or
            // corner that differs from the frame's is only warned about; the file's values are
            // taken either way.
            if (line.size() > 13 && ints(line.substr(13), v, 6) == 6) {
                g.section = true;
                g.nsecpos = v[0];
                g.isec1 = v[1];
                g.jsec1 = v[2];
                g.isec2 = v[3];
                g.jsec2 = v[4];
                g.nedge = v[5];
                const int nsct = pic.nsct(nfr);
                if (g.nsecpos != nsct) {
                    outln("  +++ warning, section number mismatch -- pos:" + fmt::I(g.nsecpos, 2) + " image:" + fmt::I(nsct, 2));
                } else {
                    const bool known = nsct >= 1 && nsct <= kMaxSections;
                    const int t1 = known ? mosaic.isec1(nsct) : 0, t2 = known ? mosaic.jsec1(nsct) : 0;
                    const int t3 = known ? mosaic.isec2(nsct) : 0, t4 = known ? mosaic.jsec2(nsct) : 0;
                    if (t1 != g.isec1 || t2 != g.jsec1 || t3 != g.isec2 || t4 != g.jsec2) {
                        outln("  +++ warning, section boundries mismatch:");
                        outln("         IMAGE:  " + fmt::I(t1, 6) + fmt::I(t2, 6) + fmt::I(t3, 6) + fmt::I(t4, 6));
                        outln("         POSFIL: " + fmt::I(g.isec1, 6) + fmt::I(g.jsec1, 6) + fmt::I(g.isec2, 6) + fmt::I(g.jsec2, 6));
                    }
                }
            }
        } else if (line.substr(1, 7) == "posinfo") {
            // The first four "#posinfo" values become the list limits; the last four, the world
            // limits, are only printed.
            if (ints(line.substr(8), v, 8) == 8) {
                g.limits = true;
                g.il = v[0];
                g.jl = v[1];
                g.iu = v[2];
                g.ju = v[3];
                outln("  Section posfil limits (I,J): " + fmt::I(v[0], 6) + fmt::I(v[1], 6) + "  " + fmt::I(v[2], 6) + fmt::I(v[3], 6));
                outln("     in world co-ordinates   : " + fmt::I(v[4], 6) + fmt::I(v[5], 6) + "  " + fmt::I(v[6], 6) + fmt::I(v[7], 6));
            }
        }
        have = in.next(line);
    }
    // A file of header lines only is taken as empty and leaves the list unchanged.
    if (!have) {
        empty_file();
        return false;
    }
    do {
        // Once the list's capacity is reached, the rest of the file is read only to count its
        // non-blank lines in g.left.
        if (static_cast<int>(g.i.size()) >= objcat.nobmax) {
            // The lines beyond the capacity are objects left out: counted
            // for the user.
            do g.left += !isblank_text(line);
            while (in.next(line));
            break;
        }
        int v[3] = {};
        // Any object line without three integers, a blank one included, fails the whole read, so
        // nothing of the file reaches the list.
        if (ints(line, v, 3) != 3) {
            read_error();
            return false;
        }
        g.i.push_back(v[0]);
        g.j.push_back(v[1]);
        g.code.push_back(v[2]);
    } while (in.next(line));
    return true;
}

// A file of real positions: the comment, then a number and x, y per line.
bool read_real_positions(Lines& in, Gathered& g) {
    std::string_view line;
    // An empty file is no failure: it gives an empty list with a blank comment.
    if (!in.next(line)) return true;
    g.comment = padto(line.size() > 1 ? line.substr(1, 60) : std::string_view{}, kPcommentLen);
    while (in.next(line)) {
        if (static_cast<int>(g.i.size()) >= objcat.nobmax) {
            g.left += !isblank_text(line);
            continue;
        }
        const std::vector<std::string> w = list_values(line);
        float x = 0.0f, y = 0.0f;
        int n = 0;
        std::vector<std::string_view> words;
        for (const std::string& s : w) {
            const std::size_t b = std::min(s.find_first_not_of(' '), s.size());
            const std::string_view t = trimr(std::string_view(s).substr(b));
            if (!t.empty()) words.push_back(t);
        }
        // The first line without a number and two reals ends the list there; the lines read before
        // it stay.
        if (words.size() < 3 || !read_int(words[0], n) || !read_real(words[1], x) || !read_real(words[2], y)) break;
        // Rounds by adding a half and truncating: an x of 12.6 gives 13, and 12.4 gives 12.
        g.i.push_back(trunc_int(x + 0.5f));
        g.j.push_back(trunc_int(y + 0.5f));
        g.code.push_back(kObjRealCoord);
    }
    return true;
}

// A photometry file: the list position opening each growth line, the
// header passed over as the photometry readers do.
bool read_phm_positions(std::istream& in, Gathered& g, int ideld) {
    std::string first, second;
    // The start is kept so that, once the sky line has been checked, the header reader can take
    // the file from its first line; the stream must allow seeking back.
    const std::streampos start = in.tellg();
    if (!std::getline(in, first)) return true;
    // The sky line must hold "SKY APERT:" in columns 2 to 11.
    if (!std::getline(in, second) || second.size() < 11 || second.compare(1, 10, "SKY APERT:") != 0) {
        read_error();
        return false;
    }
    if (in.peek() == std::char_traits<char>::eof()) {
        // The two header lines alone (an auph or aucp file of no object):
        // an empty list once the sky line reads.  The header reader wants a
        // line after them, so it is given one.
        std::istringstream two(first + "\n" + second + "\n\n");
        PhmHead h;
        if (!read_phm_head(two, h, " ++ ideld=0, ideld from xovarm.dat used ++ ", ideld)) {
            read_error();
            return false;
        }
        g.comment = padto(first.size() > 1 ? std::string_view(first).substr(1, 60) : std::string_view{}, kPcommentLen);
        return true;
    }
    in.clear();
    in.seekg(start);
    PhmHead h;
    if (!read_phm_head(in, h, " ++ ideld=0, ideld from xovarm.dat used ++ ", ideld)) {
        read_error();
        return false;
    }
    g.comment = padto(first.size() > 1 ? std::string_view(first).substr(1, 60) : std::string_view{}, kPcommentLen);
    // The header reader has already taken the first object line, so that line is handed out before
    // the stream is read further.
    std::optional<std::string> pending = h.object_line;
    auto next = [&](std::string& l) {
        if (pending) {
            l = *pending;
            pending.reset();
            return true;
        }
        return static_cast<bool>(std::getline(in, l));
    };
    std::string a, b, c;
    // Each object is a block: a line, then the line whose first two integers are the position,
    // then one more line, or two more when the header gives three lines per growth curve. Reading
    // stops at capacity, at the end of the file or at a position line that does not read, keeping
    // the objects before it. Lines beyond capacity are not counted here.
    while (static_cast<int>(g.i.size()) < objcat.nobmax) {
        if (!next(a) || !next(b)) break;
        int v[2] = {};
        if (ints(b, v, 2) != 2) break;
        g.i.push_back(v[0]);
        g.j.push_back(v[1]);
        g.code.push_back(kObjFound);
        if (!next(c)) break;
        if (h.nline == 3 && !next(c)) break;
    }
    return true;
}

// The list takes what was read.
void replace_list(int nfr, const Gathered& g) {
    // The readers stop at objcat.nobmax entries, so the copies fit the list columns.
    objcat.pcomment(nfr) = g.comment;
    const int n = static_cast<int>(g.i.size());
    std::copy(g.i.begin(), g.i.end(), list_i(nfr).begin());
    std::copy(g.j.begin(), g.j.end(), list_j(nfr).begin());
    std::copy(g.code.begin(), g.code.end(), list_code(nfr).begin());
    objcat.nob(nfr) = n;
    if (g.section) {
        objcat.nsecpos(nfr) = g.nsecpos;
        objcat.isecpos1(nfr) = g.isec1;
        objcat.jsecpos1(nfr) = g.jsec1;
        objcat.isecpos2(nfr) = g.isec2;
        objcat.jsecpos2(nfr) = g.jsec2;
        objcat.nedgepos(nfr) = g.nedge;
    }
    if (g.limits) {
        objcat.ilpos(nfr) = g.il;
        objcat.jlpos(nfr) = g.jl;
        objcat.iupos(nfr) = g.iu;
        objcat.jupos(nfr) = g.ju;
    }
    outln(" " + std::string(trimr(objcat.pcomment(nfr))));
    // An empty list prints 0 0 as its first object.
    const int i1 = n > 0 ? objcat.ijoi(1, nfr) : 0, j1 = n > 0 ? objcat.ijoj(1, nfr) : 0;
    std::string count = "  # of objs";
    fmt::append_I_wide(count, n, 6);
    outln(count + "   first obj: " + fmt::I(i1, 5) + fmt::I(j1, 5));
    if (g.left > 0) outln(left_out_line("objects of the file read", objcat.nobmax, g.left));
}

}  // namespace

void write_pos(std::ostream& file, int nfp, const Pics& p, bool warn) {
    {
        Sink out(file);
        Line l;
        pos_save_header(l, objcat.nob(nfp), objcat.pcomment(nfp));
        l.emit(out);
    }
    // wtsecinfo may first refresh the list's section record from the frame, so the file carries
    // the section of the frame it is saved from.
    wtsecinfo(nfp, file);
    Sink out(file);
    Line l;
    const std::span<const int> ci = list_i(nfp), cj = list_j(nfp), cc = list_code(nfp);
    for (int k = 1; k <= objcat.nob(nfp); ++k) {
        const int i = ci[static_cast<std::size_t>(k - 1)], j = cj[static_cast<std::size_t>(k - 1)];
        if (warn && !on_picture(nfp, i, j))
            outln(" ** warning ** obj#" + fmt::Iscreen(k, 4) + " @ " + fmt::Iscreen(i, 5) + fmt::Iscreen(j, 5) + " position outside of range");
        // The last field, k, numbers the lines from 1 in list order.
        pos_save_line(l, i, j, cc[static_cast<std::size_t>(k - 1)], picture_value(nfp, i, j, p), k);
        l.emit(out);
    }
}

void write_pos_finder(std::ostream& file, int nfp, float th, std::string_view comment, const Pics& p) {
    {
        Sink out(file);
        Line l;
        pos_finder_header(l, objcat.nob(nfp), th, comment);
        l.emit(out);
    }
    wtsecinfo(nfp, file);
    Sink out(file);
    Line l;
    const std::span<const int> ci = list_i(nfp), cj = list_j(nfp), cc = list_code(nfp);
    for (std::size_t k = 0; k < static_cast<std::size_t>(objcat.nob(nfp)); ++k) {
        // Unlike write_pos, this writer gives no warning for positions off the picture.
        pos_finder_line(l, ci[k], cj[k], cc[k], picture_value(nfp, ci[k], cj[k], p), static_cast<int>(k) + 1);
        l.emit(out);
    }
}

void write_pos_cfin(std::ostream& file, int nfp, std::string_view comment, int seed, int limit, int minpix, const Pics& p) {
    {
        Sink out(file);
        Line l;
        pos_cfin_header(l, objcat.nob(nfp), comment, seed, limit, minpix);
        l.emit(out);
    }
    wtsecinfo(nfp, file);
    Sink out(file);
    Line l;
    const std::span<const int> ci = list_i(nfp), cj = list_j(nfp), cc = list_code(nfp);
    for (std::size_t k = 0; k < static_cast<std::size_t>(objcat.nob(nfp)); ++k) {
        pos_cfin_line(l, ci[k], cj[k], picture_value(nfp, ci[k], cj[k], p), cc[k], static_cast<int>(k) + 1);
        l.emit(out);
    }
}

bool read_pos_text(std::string text, int nfr) {
    Lines lines(std::move(text));
    Gathered g;
    // On failure the list stays as it was.
    if (!read_pos(lines, nfr, g)) return false;
    replace_list(nfr, g);
    return true;
}

bool save_pos_given(int nfp, std::string_view name, std::string_view comment, const Pics& p) {
    // A frame out of range or a refused list ends with true and nothing saved; true is also what
    // every save returns.
    if (nfp < 1 || nfp > p.kf) return true;
    if (refuse_list(nfp)) return true;
    return save(nfp, name, comment, 0, true, p);
}

bool ptype(int nfp, std::string_view strf, std::string_view strf2, int js1, int j2, int ipar, const Pics& p) {
    if (querynfr(nfp, p.kf, 0) != kQnfrDone) return true;
    if (refuse_list(nfp)) return true;
    if (ipar == kPtypeSave) return save(nfp, strf, strf2, js1, false, p);
    heading(nfp);
    const int nob = objcat.nob(nfp);
    if (ipar == kPtypeList) {
        // With js1 0, the whole list; with js1 alone (j2 0), entry js1 only; otherwise entries js1
        // to j2, cut to the list. For example, js1 5 and j2 0 give entry 5, while js1 5 and j2 9
        // on a list of 7 give entries 5 to 7.
        const int a = js1 == 0 ? 1 : js1, b = js1 == 0 ? nob : (j2 == 0 ? js1 : j2);
        // Only the objects the list holds.
        for (int k = std::max(a, 1); k <= std::min(b, nob); ++k) list_line(nfp, k, p);
        return true;
    }
    // Otherwise js1 and j2 bound J. The loop stops at the first J above j2, so it lists the whole
    // band only when the list is in J order, as mergeobj leaves it.
    for (int k = 1; k <= nob; ++k) {
        const int j = objcat.ijoj(k, nfp);
        if (j < js1) continue;
        if (j > j2) break;
        list_line(nfp, k, p);
    }
    return true;
}

void wtsecinfo(int nfp, std::ostream& out) {
    const int nsct = pic.nsct(nfp);
    // A list whose recorded section differs from its frame's takes the frame's section, corners
    // and edge before they are written, so the list's own record changes too.
    if (objcat.nsecpos(nfp) != nsct) {
        // The section table has no entry 0: a frame without a section gives
        // zero corners and edge.
        const bool known = nsct >= 1 && nsct <= kMaxSections;
        objcat.nsecpos(nfp) = nsct;
        objcat.isecpos1(nfp) = known ? mosaic.isec1(nsct) : 0;
        objcat.jsecpos1(nfp) = known ? mosaic.jsec1(nsct) : 0;
        objcat.isecpos2(nfp) = known ? mosaic.isec2(nsct) : 0;
        objcat.jsecpos2(nfp) = known ? mosaic.jsec2(nsct) : 0;
        objcat.nedgepos(nfp) = known ? mosaic.nedge : 0;
    }
    Sink sink(out);
    Line l;
    pos_secinfo(l, objcat.nsecpos(nfp), objcat.isecpos1(nfp), objcat.jsecpos1(nfp), objcat.isecpos2(nfp),
                objcat.jsecpos2(nfp), objcat.nedgepos(nfp));
    l.emit(sink);
    int w1 = 0, w2 = 0, w3 = 0, w4 = 0;
    world_limits(nfp, w1, w2, w3, w4);
    // posinfo carries the list limits and the world limits; for a list with a section, the world
    // limits come from the whole mosaic.
    pos_posinfo(l, objcat.ilpos(nfp), objcat.jlpos(nfp), objcat.iupos(nfp), objcat.jupos(nfp), w1, w2, w3, w4);
    l.emit(sink);
}

bool read_list_stream(std::istream& in, int nfr, int ipar, int ideld) {
    Gathered g;
    bool ok = true;
    // The photometry reader works on the stream itself, since it seeks back to the start; the
    // other formats are read whole into memory first.
    if (ipar == kRpofPhm) {
        ok = read_phm_positions(in, g, ideld);
    } else {
        std::ostringstream whole;
        whole << in.rdbuf();
        Lines lines(whole.str());
        ok = ipar == kRpofPos ? read_pos(lines, nfr, g) : read_real_positions(lines, g);
    }
    if (!ok) return false;
    replace_list(nfr, g);
    return true;
}

}  // namespace xov
