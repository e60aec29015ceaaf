#include "photometry/phmread.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "objects/phmhead.h"
#include "photometry/linemarks.h"

namespace xov {

namespace {

// The last column of an object line and of a growth line in their fixed
// layouts; a line that reaches further has grown where a value did not
// fit its field, and is read by its blank-separated words.
constexpr std::size_t kObjectEnd = 111, kGrowthEnd = 108, kGrowthEndPsph = 118;

// The last columns of the fields of an object line, in every layout (the
// object number in 4 or 5 columns, x and y in 6 or 7).  A line written in
// its columns has every number end at one of them; a word that ends
// elsewhere stands where a value too wide for its field put it, and the
// fields around it may not be in their columns: the line is read by its
// words.  (A field that fills its columns right after the one before, as
// older files have them, ends in its place.)
constexpr std::size_t kObjectEnds[] = {4, 5, 11, 12, 18, 19, 26, 33, 40, 47, 55, 62, 69, 76, 86, 94, 101, 103, 109, 111};

struct Word {
    std::string_view text;
    std::size_t end;  // its last column, from 1
};

std::vector<Word> words_of(std::string_view l) {
    std::vector<Word> w;
    for (std::size_t k = 0; k < l.size();) {
        while (k < l.size() && l[k] == ' ') ++k;
        const std::size_t b = k;
        while (k < l.size() && l[k] != ' ') ++k;
        if (k > b) w.push_back({l.substr(b, k - b), k});
    }
    return w;
}

bool word_real(const std::vector<Word>& w, std::size_t k, float& v) { return k < w.size() && read_real(w[k].text, v); }

bool object_in_columns(std::string_view l) {
    for (const Word& w : words_of(l))
        if (std::find(std::begin(kObjectEnds), std::end(kObjectEnds), w.end) == std::end(kObjectEnds)) return false;
    return true;
}

// Whether the growth line's words all end in its columns: the list
// position, the code, magnitudes of width w from column 24, and the
// isolation aperture number ending at column `last`.
bool growth_in_columns(std::string_view l, std::size_t w, std::size_t last) {
    for (const Word& wd : words_of(l)) {
        const std::size_t e = wd.end;
        const bool mag = e >= 23 + w && e <= 23 + 10 * w && (e - 23) % w == 0;
        if (!(e == 8 || e == 15 || e == 20 || mag || e == last)) return false;
    }
    return true;
}

// The fields of a grown object line.  Its words are, in every layout,
// number, x, y, magnitude, extrapolated magnitude, the two S/N and the
// peak from the front (the neighbours' column is blank in the auph
// layout), and sky, sigma, delmag, peak class, C2 and class from the end.
bool grown_object(std::string_view a, const PhmReadRule& rule, float& x, float& y, float& rmag, float& err, float& sky,
                  float& zsig, float& c2, int& icl) {
    const std::vector<Word> w = words_of(a);
    if (w.size() < 16) return false;
    const std::size_t e = w.size();
    bool ok = word_real(w, 1, x) && word_real(w, 2, y) && word_real(w, 4, rmag);
    if (ok && !rule.positions_only) {
        ok = word_real(w, 6, err) && read_int(w[e - 1].text, icl) &&
             (!rule.sky || (word_real(w, e - 6, sky) && word_real(w, e - 5, zsig))) && (!rule.c2 || word_real(w, e - 2, c2));
    }
    return ok;
}

// Takes the marks (linemarks.h) off the end of an object line, where the
// writers put them after the layout's last column; whether the blank-pixel
// mark was among them.
bool take_marks(std::string& l) {
    bool blank = false;
    for (bool more = true; more;) {
        more = false;
        for (const std::string_view m : kLineMarks) {
            const std::string_view t = trimr(l);
            const std::string_view mark = trimr(m.substr(1));  // the mark's word
            if (t.size() <= mark.size() || t.substr(t.size() - mark.size()) != mark || t[t.size() - mark.size() - 1] != ' ') continue;
            l.resize(t.size() - mark.size());
            blank = blank || m == kBlankApertureMark;
            more = true;
        }
    }
    return blank;
}

}  // namespace

void read_phm_objects(std::istream& in, const PhmHead& h, PhmLoaded& out, int nmax, bool growth_mags,
                      const PhmReadRule& rule) {
    out.nob = 0;
    out.ii.clear();
    out.jj.clear();
    out.ri.clear();
    out.rj.clear();
    out.ids.clear();
    out.icl.clear();
    out.rad.clear();
    out.rmag.clear();
    out.err.clear();
    out.sky.clear();
    out.zsig.clear();
    out.c2.clear();
    out.blank.clear();
    std::optional<std::string> pending = h.object_line;
    auto next = [&](std::string& l) {
        if (pending) {
            l = *pending;
            pending.reset();
            return true;
        }
        return static_cast<bool>(std::getline(in, l));
    };
    std::string a, b, c, d;
    for (int i = 1; i <= nmax; ++i) {
        if (!next(a)) break;
        float x = 0.0f, y = 0.0f, rmag = 99.0f, err = 0.0f, sky = 0.0f, zsig = 0.0f, c2 = 0.0f;
        int icl = 0, ids = 0;
        float rad = 0.0f;
        bool ok = false;
        const bool marked = take_marks(a);
        if (trimr(a).size() > kObjectEnd || !object_in_columns(a)) {
            ok = grown_object(a, rule, x, y, rmag, err, sky, zsig, c2, icl);
        } else {
            ok = column_real(a, 6, rule.xlast, x) && column_real(a, 13, rule.ylast, y) && column_real(a, 27, 33, rmag);
            if (ok && !rule.positions_only) {
                ok = column_real(a, 41, 47, err) && column_int(a, 110, 111, icl) &&
                     (!rule.sky || (column_real(a, 77, 86, sky) && column_real(a, 87, 94, zsig))) &&
                     (!rule.c2 || column_real(a, 104, 109, c2));
            }
        }
        const char* what = "headerline";
        if (!next(b)) break;
        if (ok) {
            // The psph growth line reaches column 118 with 9-column
            // magnitudes; the others end at 108 with 8-column ones.
            const std::size_t len = trimr(b).size();
            const bool psph = len > kGrowthEnd && len <= kGrowthEndPsph;
            const bool columns = psph ? growth_in_columns(b, 9, kGrowthEndPsph) : growth_in_columns(b, 8, kGrowthEnd);
            if (len > kGrowthEndPsph || (len > kGrowthEnd && len < kGrowthEndPsph - 1) || !columns) {
                // Grown: list position I and J, the code, the magnitudes
                // and the isolation aperture number last.
                const std::vector<Word> wd = words_of(b);
                float m = 0.0f;
                for (std::size_t k = 0; growth_mags && ok && k < 10; ++k) ok = k + 4 >= wd.size() || word_real(wd, 3 + k, m);
                ok = ok && wd.size() >= 4 && read_int(wd.back().text, ids);
            } else {
                const int w = psph ? 9 : 8;
                float m = 0.0f;
                for (int k = 0; growth_mags && ok && k < 10; ++k) ok = column_real(b, 24 + w * k, 23 + w * (k + 1), m);
                if (ok) ok = psph ? column_int(b, 117, 118, ids) : column_int(b, 107, 108, ids);
            }
            if (!ok) what = "ids";
        }
        if (!next(c)) break;
        if (ok) {
            if (c.size() >= 12 && c.compare(10, 2, "BG") == 0) {
                int diam = 0;
                ok = column_int(c, rule.bgfirst, 16, diam);
                rad = rule.bg_whole_half ? static_cast<float>(diam / 2) : static_cast<float>(diam) / 2.0f;
                if (!ok) what = "BG";
            } else {
                rad = static_cast<float>(h.first + (ids - 1) * h.step) / 2.0f;
            }
        }
        // More than 20 apertures: the writers put a second continuation
        // line (the growth curve takes three lines), and a series of more
        // than 30 takes one line more for every ten.  A file that ends
        // inside them still gave the object.
        for (int k = 3; k <= h.nline; ++k)
            if (!next(d)) break;
        if (!ok && rule.abort_on_damage) {
            outln(" ** .phm file read error, reading aborted at line " + fmt::ffint(i));
            break;
        }
        out.nob = i;
        if (!ok) {
            outln(ff("  ** read error " + std::string(what) + ", obj#", i, " obj skipped"));
            x = y = 0.0f;
            rmag = 99.0f;
            err = sky = zsig = rad = c2 = 0.0f;
            icl = ids = 0;
        }
        out.ii.push_back(nint(x));
        out.jj.push_back(nint(y));
        out.ri.push_back(x);
        out.rj.push_back(y);
        out.rmag.push_back(rmag);
        out.err.push_back(err);
        out.sky.push_back(sky);
        out.zsig.push_back(zsig);
        out.icl.push_back(icl);
        out.ids.push_back(ids);
        out.rad.push_back(rad);
        if (rule.c2) out.c2.push_back(c2);
        out.blank.push_back(ok && marked ? 1 : 0);
    }
}

void readrad2(std::istream& in, PhmLoaded& out, int nmax, int ideld) {
    out = PhmLoaded{};
    PhmHead h;
    if (!read_phm_head(in, h, " ++ ideld=0, ideld from xovarm.dat used ++ ", ideld)) {
        outln(ff(" ** .phm file read error, reading aborted at obj"));
        return;
    }
    out.comment = h.comment;
    outln(phm_aper_line(h));
    read_phm_objects(in, h, out, nmax, false);
    outln(ff("  ... total number of objs read: ", out.nob));
}

}  // namespace xov
