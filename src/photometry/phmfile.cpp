#include "photometry/phmfile.h"

#include <algorithm>
#include <cmath>

#include "common/console.h"
#include "common/fixedfmt.h"
#include "common/linebuf.h"
#include "common/outfiles.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "photometry/linemarks.h"

namespace xov {

namespace {

void append_I(Line& s, long long v, int w) { s.put_I(v, w); }
void append_F(Line& s, float v, int w, int d) { s.put_F(v, w, d); }
// The fields of the object blocks (object, growth and continuation
// lines): each reads back as a number of its own, so a value too wide for
// its field, or one that would fill it right after the field before, grows
// the line after one blank instead of running into its neighbour or
// turning into asterisks (fmt::put_I_wide, put_F_wide).  The lines keep
// their layout's columns (kBackToColumns): the fields after a grown one go
// back to their own columns wherever the blanks before them leave room,
// so that a program reading the file by its columns reads them there.
void wide_I(Line& s, long long v, int w) { s.put_I_wide(v, w); }
void wide_F(Line& s, float v, int w, int d) { s.put_F_wide(v, w, d); }
void append_I(std::string& s, long long v, int w) { fmt::append_I(s, v, w); }

constexpr int kShownRefs = 7;
constexpr int kMaxRefNumber = 9999;  // what a 4-column field holds
constexpr float kMissingMag = 99.0f;

// Nothing that is not a finite number reaches the file: a magnitude that
// cannot be computed is 99, any other such value 0.
float mag(float v) { return std::isfinite(v) ? v : kMissingMag; }
float num(float v) { return std::isfinite(v) ? v : 0.0f; }

// The 60-character comment: the first min(L + 1, keep) characters of the
// run's comment (L its length without trailing blanks), the date and the
// tag, cut to 60.
std::string file_comment(const PhmHeader& h, std::size_t keep, std::string_view tag) {
    const std::string& c = trimr(h.comment) == "c" ? h.listcomment : h.comment;
    const std::size_t l = trimr(c).size();
    std::string s = padto(c, static_cast<int>(std::min(l + 1, keep)));
    s += padto(h.date, 24);
    s += tag;
    return padto(s, 60);
}

// Whether the reference line takes its -1 form: a number it would show
// does not fit its 4 columns.
bool minus_one_form(const PhmHeader& h) {
    return std::any_of(h.refs.begin(), h.refs.end(), [](int r) { return r > kMaxRefNumber; });
}

void reference_line(Sink& out, const PhmHeader& h, const std::string& comment, bool minus_one) {
    Line s;
    s += " ";
    s += comment;
    s += " REF *:";
    const int n = minus_one ? kShownRefs : std::min<int>(kShownRefs, static_cast<int>(h.refs.size()));
    for (int k = 0; k < n; ++k) append_I(s, minus_one ? -1 : h.refs[static_cast<std::size_t>(k)], 4);
    s.append(static_cast<std::size_t>(4 * (kShownRefs - n) + 1), ' ');
    s += " C2";
    for (int k = 2; k >= 0; --k) append_F(s, num(h.clsc[static_cast<std::size_t>(k)]), 6, 3);
    s.emit(out);
}

// The sky line; the step is written in 2 columns (xovh), 1 (auph) or not
// at all (aucp).
void sky_line(Sink& out, const PhmHeader& h, int step_width) {
    Line s;
    s += " SKY APERT:";
    append_I(s, h.iap2, 3);
    s += "  1ST APERT:";
    append_I(s, h.first, 3);
    s += "  LAST APERT:";
    append_I(s, h.last, 3);
    if (step_width == 2) {
        append_I(s, h.step, 2);
        s += " SIZE:";
    } else if (step_width == 1) {
        s += ' ';
        append_I(s, h.step, 1);
        s += " SIZE:";
    } else {
        s += "   SIZE:";
    }
    append_I(s, h.ni, 5);
    append_I(s, h.nj, 5);
    s += "   ERR APER ";
    append_I(s, h.ise, 2);
    s += "   EXTRP APER ";
    append_I(s, std::min(h.iexap, h.nap), 2);
    s += "   FWHM:";
    append_F(s, num(h.fwhm), 5, 2);
    s += " PIX";
    s.emit(out);
}

// Reference detail lines: the sector lines, or the continuation lines of
// the reference stars the reference line does not show.
void detail_lines(Sink& out, const PhmHeader& h, bool minus_one) {
    if (h.npsfsec > 1) {
        for (const PhmSector& sec : h.sectors) {
            Line s;
            s += " Ref * sector(";
            append_I(s, sec.m, 1);
            s += ',';
            append_I(s, sec.l, 1);
            s += "): fwhm";
            append_F(s, num(sec.fwhm), 6, 2);
            s += " pix ";
            for (std::size_t k = 0; k < sec.refs.size() && k < 10; ++k) append_I(s, sec.refs[k], 5);
            s.emit(out);
        }
        return;
    }
    // Without sector lines the stars not shown follow: from the eighth, or
    // all of them behind the -1 form.
    if (h.npsfsec >= 0 && !minus_one) return;
    const std::size_t from = minus_one ? 0 : kShownRefs;
    for (std::size_t k = from; k < h.refs.size(); k += 10) {
        Line s;
        s += " Ref * ";
        s.append(29, ' ');
        for (std::size_t m = k; m < h.refs.size() && m < k + 10; ++m) append_I(s, h.refs[m], 5);
        s.emit(out);
    }
}

void section_lines(Sink& out, const PhmHeader& h) {
    Line s;
    s += "#secinfo";
    append_I(s, h.nsecpos, 2);
    s.append(10, ' ');
    for (const int v : {h.isecpos1, h.jsecpos1, h.isecpos2, h.jsecpos2}) append_I(s, v, 6);
    s.append(9, ' ');
    append_I(s, h.nedgepos, 4);
    s.emit(out);
    s.clear();
    s += "#posinfo";
    for (const int v : {h.ilpos, h.jlpos, h.iupos, h.jupos}) append_I(s, v, 6);
    s.append(5, ' ');
    for (const int v : {h.wi1, h.wj1, h.wi2, h.wj2}) append_I(s, v, 6);
    s.emit(out);
}

// Columns 20 to 111 of an object line (xovh, psph, auph); cols5662 false
// leaves the neighbours' columns blank (auph).
void object_tail(Line& s, const PhmObject& o, bool neighbours) {
    wide_F(s, mag(o.magids), 7, 2);
    wide_F(s, mag(o.exmag), 7, 2);
    wide_F(s, std::min(num(o.snids), 999.9f), 7, 1);
    wide_F(s, std::min(num(o.snerr), 999.9f), 7, 1);
    wide_F(s, num(o.peak), 8, 1);
    if (neighbours)
        wide_I(s, o.nnei, 7);
    else
        s.append(7, ' ');
    wide_F(s, num(o.ell), 7, 3);
    wide_F(s, num(o.ang), 7, 1);
    wide_F(s, num(o.sky), 10, 3);
    wide_F(s, std::min(num(o.sig), 999.99f), 8, 3);
    s += ' ';
    wide_F(s, mag(o.delmag), 6, 2);
    wide_I(s, o.iclp, 2);
    wide_F(s, num(o.c2), 6, 2);
    wide_I(s, o.icls, 2);
}

// The object line's end: its marks (linemarks.h), one blank after the
// last field, so that the columns before it read as ever and a reader by
// words finds each as a word of its own.
void end_object_line(Line& s, Sink& out, const PhmObject& o) {
    s += with_marks(std::string(), o.marks());
    s.emit(out);
}

// Magnitudes of apertures from..to (1-based, at most ten) in fields of
// width w with d decimals.
void mags(Line& s, const PhmObject& o, int from, int to, int w, int d) {
    for (int k = from; k <= to; ++k)
        wide_F(s, k <= static_cast<int>(o.mags.size()) ? mag(o.mags[static_cast<std::size_t>(k - 1)]) : kMissingMag, w, d);
}

// The growth line: list position and code, the first ten magnitudes, and
// the isolation aperture number in the last two columns up to `end`.
void growth_line(Sink& out, const PhmObject& o, int nap, int w, int d, std::size_t end, Line& s) {
    s.assign(4, ' ');
    wide_I(s, o.ii, 4);
    s.append(3, ' ');
    wide_I(s, o.jj, 4);
    s.append(3, ' ');
    wide_I(s, o.idob, 2);
    s.append(3, ' ');
    mags(s, o, 1, std::min(nap, 10), w, d);
    s.to_column(end - 2);
    wide_I(s, o.ids, 2);
    s.emit(out);
}

// Continuation lines of apertures 11 to nap: the first with its tag
// columns (or 23 blanks), then one line for every further ten.
void continuation(Sink& out, const PhmObject& o, int nap, int w, int d, const std::string& tag, Line& s) {
    if (tag.empty()) {
        s.assign(23, ' ');
    } else {
        s.clear();
        s += tag;
    }
    mags(s, o, 11, std::min(nap, 20), w, d);
    if (nap <= 10 && tag.empty()) s.clear();
    s.emit(out);
    // Every further ten apertures take a line of their own, so a series of
    // any length is written whole and read back line for line.
    for (int from = 21; from <= nap; from += 10) {
        s.assign(23, ' ');
        mags(s, o, from, std::min(nap, from + 9), w, d);
        s.emit(out);
    }
}

std::string bg_tag(const PhmObject& o) {
    if (!(o.bgdiam > 0.01f)) return {};
    std::string t(9, ' ');
    t += "*BG";
    append_I(t, static_cast<long long>(std::lround(o.bgdiam)), 4);
    append_I(t, o.bgap, 4);
    t.append(3, ' ');
    return t;
}

}  // namespace

void phm_number_warning(int nob, int width) {
    // The largest number the field holds.
    int most = 0;
    for (int k = 0; k < width; ++k) most = most * 10 + 9;
    if (width <= 0 || nob <= most) return;
    // Every object is measured and written, its number whole: a number too
    // wide for its field grows its line.
    outln(ff("  *** Warning, number of objects > ", most));
    outln(ff("    object numbers above", most, "do not fit their", width,
             "columns of the .phm file: they are written whole and their lines grow;"));
    outln(ff("    every object is measured and written, in list order, its growth line opening with its list position I J"));
}

std::string phmname(std::string_view name, int nsct) {
    std::string f = name_word(name) + ".phm";
    if (nsct > 0) f += "." + std::to_string(nsct % 10);
    return f;
}

int phmopen(OutFile& out, std::string_view name, int nsct) {
    const std::string f = phmname(name, nsct);
    say_name_cut(name, f);
    return opennew(out, 1, static_cast<int>(f.size()), f);
}

void write_xovh(std::ostream& os, const PhmHeader& h, std::span<const PhmObject> objs, int icflag) {
    Sink out(os);
    const bool minus_one = minus_one_form(h);
    reference_line(out, h, file_comment(h, 32, ":xovh"), minus_one);
    sky_line(out, h, 2);
    detail_lines(out, h, minus_one);
    section_lines(out, h);
    const int d = icflag != 0 ? 4 : 3;
    Line s(kBackToColumns);
    for (const PhmObject& o : objs) {
        s.clear();
        wide_I(s, o.num, 5);
        const bool wide = o.x > 999.99f || o.y > 999.99f || o.x < -99.994f || o.y < -99.994f;
        wide_F(s, num(o.x), 7, wide ? 1 : 2);
        wide_F(s, num(o.y), 7, wide ? 1 : 2);
        object_tail(s, o, true);
        end_object_line(s, out, o);
        growth_line(out, o, h.nap, 8, d, 108, s);
        continuation(out, o, h.nap, 8, d, bg_tag(o), s);
    }
}

void write_psph(std::ostream& os, const PhmHeader& h, std::span<const PhmObject> objs) {
    Sink out(os);
    const bool minus_one = minus_one_form(h);
    reference_line(out, h, file_comment(h, 32, ":xovh"), minus_one);
    sky_line(out, h, 2);
    detail_lines(out, h, minus_one);
    section_lines(out, h);
    Line s(kBackToColumns);
    for (const PhmObject& o : objs) {
        s.clear();
        wide_I(s, o.num, 4);
        s += ' ';
        const bool wide = o.x > 999.999f || o.y > 999.999f || o.x < -99.999f || o.y < -99.999f;
        if (wide) {
            wide_F(s, num(o.x), 7, 1);
            wide_F(s, num(o.y), 7, 1);
        } else {
            wide_F(s, num(o.x), 6, 2);
            s += ' ';
            wide_F(s, num(o.y), 6, 2);
            s += ' ';
        }
        object_tail(s, o, true);
        end_object_line(s, out, o);
        growth_line(out, o, h.nap, 9, 4, 118, s);
        std::string tag;
        if (o.sinc > 0.01f) {
            tag.assign(9, ' ');
            tag += "*ss";
            append_I(tag, 1, 4);
            append_I(tag, 0, 4);
            tag.append(3, ' ');
        }
        continuation(out, o, h.nap, 9, 4, tag, s);
    }
}

namespace {

// The object line start of the auph layout: number, x and y in 6 columns.
void auph_position(Line& s, const PhmObject& o) {
    wide_I(s, o.num, 4);
    s += ' ';
    const int d = o.x > 999.99f || o.y > 999.99f ? 1 : 2;
    wide_F(s, num(o.x), 6, d);
    s += ' ';
    wide_F(s, num(o.y), 6, d);
    s += ' ';
}

}  // namespace

void write_auph(std::ostream& os, const PhmHeader& h, std::span<const PhmObject> objs) {
    Sink out(os);
    reference_line(out, h, file_comment(h, 39, " auph"), minus_one_form(h));
    sky_line(out, h, 1);
    Line s(kBackToColumns);
    for (const PhmObject& o : objs) {
        s.clear();
        auph_position(s, o);
        object_tail(s, o, false);
        end_object_line(s, out, o);
        growth_line(out, o, h.nap, 8, 3, 108, s);
        // Third line: the three leading reals, then apertures 11 to 20; a
        // second line takes apertures 21 on, its first three in the
        // leading fields.
        s.assign(1, ' ');
        wide_F(s, num(o.rz), 8, 1);
        wide_F(s, num(o.sz), 6, 2);
        wide_F(s, num(o.rsq), 5, 2);
        s.append(3, ' ');
        mags(s, o, 11, std::min(h.nap, 20), 8, 3);
        s.emit(out);
        if (h.nap > 20) {
            auto m = [&](int k) { return k <= static_cast<int>(o.mags.size()) ? mag(o.mags[static_cast<std::size_t>(k - 1)]) : kMissingMag; };
            s.assign(1, ' ');
            if (h.nap >= 21) wide_F(s, m(21), 8, 1);
            if (h.nap >= 22) wide_F(s, m(22), 6, 2);
            if (h.nap >= 23) wide_F(s, m(23), 5, 2);
            if (h.nap >= 24) {
                s.append(3, ' ');
                mags(s, o, 24, std::min(h.nap, 30), 8, 3);
            }
            s.emit(out);
        }
    }
}

void write_aucp(std::ostream& os, const PhmHeader& h, std::span<const PhmObject> objs) {
    Sink out(os);
    reference_line(out, h, file_comment(h, 39, " AUCP"), minus_one_form(h));
    sky_line(out, h, 0);
    Line s(kBackToColumns);
    for (const PhmObject& o : objs) {
        // The object number takes column 1 too from 1000 on, and x and y
        // take 1 decimal where 2 would not fit their 6 columns (as in the
        // auph layout), rather than fill them with asterisks.
        s.clear();
        wide_I(s, o.num, 4);
        s += ' ';
        const int d = o.x > 999.99f || o.y > 999.99f || o.x < -99.994f || o.y < -99.994f ? 1 : 2;
        wide_F(s, num(o.x), 6, d);
        s += ' ';
        wide_F(s, num(o.y), 6, d);
        s += ' ';
        wide_F(s, mag(o.magids), 7, 2);
        wide_F(s, mag(o.exmag), 7, 2);
        wide_F(s, std::min(num(o.snids), 999.9f), 7, 1);
        wide_F(s, std::min(num(o.snerr), 999.9f), 7, 1);
        wide_F(s, num(o.peak), 8, 1);
        wide_I(s, o.nnei, 7);
        wide_I(s, o.idob, 7);
        wide_F(s, num(o.radius), 7, 3);
        wide_F(s, num(o.sky), 10, 3);
        wide_F(s, std::min(num(o.sig), 999.99f), 8, 3);
        s += ' ';
        wide_F(s, mag(o.delmag), 6, 2);
        wide_I(s, o.iclp, 2);
        wide_F(s, num(o.c2), 6, 2);
        wide_I(s, o.icls, 2);
        end_object_line(s, out, o);
        growth_line(out, o, h.nap, 8, 3, 108, s);
        continuation(out, o, h.nap, 8, 3, {}, s);
    }
}

std::string phot_line(const PhmObject& o) {
    // The number takes the blank before it from 1000 on; from 10000 on it is
    // written in full.  So is a value that would fill its field right after
    // the one before (the S/N of a star of 1e9 counts after its magnitude):
    // it is written after a blank, and every value reads as a number; the
    // fields after it go back to their columns where the blanks leave room.
    Line s(kBackToColumns);
    s += ' ';
    s.put_I_wide(o.num, 3);
    s += ' ';
    s.put_F_wide(num(o.x), 6, 2);
    s += ' ';
    s.put_F_wide(num(o.y), 6, 2);
    s += ' ';
    s += fmt::E(num(o.counts), 10, 4);
    s += ' ';
    s.put_F_wide(mag(o.magids), 7, 3);
    s.put_F_wide(num(o.snids), 8, 1);
    s.put_F_wide(num(o.ell), 10, 3);
    s.put_F_wide(num(o.ang), 10, 3);
    s.put_F_wide(num(o.radius), 10, 3);
    s.put_F_wide(num(o.sky), 10, 3);
    s.put_F_wide(num(o.sig), 10, 3);
    s += with_marks(std::string(), o.marks());
    return std::string(s.view());
}

}  // namespace xov
