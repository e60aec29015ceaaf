// The parameter file xovarm.dat: loading with its recovery, the built-in
// defaults and saving.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <type_traits>
#include <vector>

#include "common/console.h"
#include "common/devices.h"
#include "common/platform.h"
#include "common/settingranges.h"
#include "common/store.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textout.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "common/inputs.h"
#include "interp/parmtable.h"
#include "interp/setparm.h"

namespace xov {

namespace {

// Name the current file is copied to before the defaults replace it.
constexpr const char* kOldFile = "xovarm.dat.OLD";

// Blanks between a text value and its label, records 107 to 112.
constexpr int kTextGap[] = {18, 18, 7, 5, 25, 15};

// A real as the file writes it: the fewest significant digits (at most
// nine) that read back as the same value, always with a decimal point.
std::string realtext(float v) {
    if (v == 0.0f) return "0.0";
    char buf[64];
    int p = 1;
    // Tries 1 to 8 significant digits, and p ends at 9 when none reads back exactly: 0.1f reads
    // back at one digit, 1234.5f at five.
    for (; p < 9; ++p) {
        std::snprintf(buf, sizeof buf, "%.*E", p - 1, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    std::snprintf(buf, sizeof buf, "%.*E", p - 1, static_cast<double>(v));
    const int e = std::atoi(std::strchr(buf, 'E') + 1);
    std::string s;
    // Fixed notation for exponents -4 to 8, with at least one decimal: 3.0f gives "3.0", 1234.5f
    // (p 5, e 3) gives "1234.5", and 0.1f (p 1, e -1) gives "0.1".
    if (e >= -4 && e < 9) {
        const int dec = p - 1 - e > 1 ? p - 1 - e : 1;
        std::snprintf(buf, sizeof buf, "%.*f", dec, static_cast<double>(v));
        s = buf;
    } else {
        // Outside that range the E form is kept, and ".0" is put before the E when it has no
        // point: 1e10f gives "1.0E+10".
        s = buf;
        if (s.find('.') == std::string::npos) s.insert(s.find('E'), ".0");
    }
    return s;
}

// Reads the file's lines in the manner of list-directed input: a record
// whose line holds fewer values than wanted, and no "/", goes on to the next
// line.
class RecordReader {
public:
    explicit RecordReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    enum Result { ok, ended, unreadable };

    // n values for one record; an empty text is a null value (kept).
    Result values(int n, std::vector<std::string>& out) {
        // Lines are taken until n values are gathered or a line holding "/" is met. Extra values
        // on the last line are dropped, and missing ones become empty texts that the stores treat
        // as null. Running out of lines in the middle of a record gives ended.
        out.clear();
        for (;;) {
            if (next_ >= lines_.size()) return ended;
            const std::string& line = lines_[next_++];
            for (std::string& v : list_values(line)) {
                if (static_cast<int>(out.size()) < n) out.push_back(std::move(v));
            }
            if (static_cast<int>(out.size()) >= n || line.find('/') != std::string::npos) {
                out.resize(static_cast<std::size_t>(n));
                return ok;
            }
        }
    }

    // A text record: columns 4 to 3 + width.
    Result text(int width, std::string& out) {
        // The value starts in column 4, matching the three blanks parmfiletext writes before it;
        // short lines are blank-padded so the cut never runs past the end.
        if (next_ >= lines_.size()) return ended;
        std::string line = lines_[next_++];
        line.resize(static_cast<std::size_t>(3 + width), ' ');
        out = line.substr(3, static_cast<std::size_t>(width));
        return ok;
    }

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

bool store_int(const std::string& v, int* dst) {
    // An empty (null) value leaves the parameter as it was, so a null in the file keeps whatever
    // it held before the load.
    if (v.empty()) return true;
    return read_int(v, *dst);
}

bool store_real(const std::string& v, float* dst) {
    if (v.empty()) return true;
    return read_real(v, *dst);
}

// Reads the 112 records into the parameters.
RecordReader::Result readrecords(RecordReader& rd) {
    std::vector<std::string> vals;
    // Records are read in parmrecords order, the same order parmfiletext writes them, and the
    // first short or unreadable record stops the read.
    for (const ParmRecord& rec : parmrecords()) {
        const ParmDef* p = findparm(rec.name);
        RecordReader::Result r;
        if (p->kind == ParmKind::text) {
            std::string t;
            r = rd.text(p->width, t);
            if (r != RecordReader::ok) return r;
            *p->tp = t;
            continue;
        }
        // A triple record with elem 0 carries all three reals; elem 1 to 3 carries only that
        // element.
        const int n = p->kind == ParmKind::triple && rec.elem == 0 ? 3 : 1;
        r = rd.values(n, vals);
        if (r != RecordReader::ok) return r;
        bool good = true;
        switch (p->kind) {
            case ParmKind::integer: good = store_int(vals[0], p->ip); break;
            case ParmKind::real: good = store_real(vals[0], p->rp); break;
            case ParmKind::triple:
                if (rec.elem == 0) {
                    for (int k = 0; k < 3 && good; ++k) good = store_real(vals[static_cast<std::size_t>(k)], p->rp + k);
                } else {
                    good = store_real(vals[0], p->rp + (rec.elem - 1));
                }
                break;
            case ParmKind::text: break;
        }
        if (!good) return RecordReader::unreadable;
    }
    return RecordReader::ok;
}

void recover() {
    // The defaults are set and then written, so afterwards the file on disk holds the defaults.
    parmdefaults();
    parmsave();
}

// A value of the file outside its parameter's range: one line, and the
// parameter takes its default.
template <class T>
void keep_in_range(const ParmDef& p, T& v, int elem = 0) {
    const SettingRange* r = parm_range(p.name);
    // A parameter with no range is taken as read.
    if (!r || in_range(*r, v)) return;
    // elem picks the default of a triple's element.
    const T d = static_cast<T>(p.def[elem]);
    outln(ff("*** xovarm.dat:", p.name, v, "refused,", p.name, range_text(*r, std::is_integral_v<T>) + ";", "default", d, "used ***"));
    v = d;
}

void refuse_out_of_range() {
    for (const ParmDef& p : parmtable()) {
        if (p.kind == ParmKind::integer) keep_in_range(p, *p.ip);
        if (p.kind == ParmKind::real) keep_in_range(p, *p.rp);
        if (p.kind == ParmKind::triple)
            for (int k = 0; k < 3; ++k) keep_in_range(p, p.rp[k], k);
    }
    // The sky pair keeps its relation, or both take their defaults.
    if (!sky_pair_kept(xovarm.skcmed, xovarm.skcmean)) {
        const float med = findparm("skcmed")->def[0], mean = findparm("skcmean")->def[0];
        outln(ff("*** xovarm.dat: skcmed", xovarm.skcmed, "and skcmean", xovarm.skcmean,
                 "refused, skcmean is kept one below skcmed; defaults", med, "and", mean, "used ***"));
        xovarm.skcmed = med;
        xovarm.skcmean = mean;
    }
}

}  // namespace

// Numbers and triples take their defaults, the program path takes the platform default, other
// texts take deftext, and a text with no deftext keeps its value.
void parmdefaults() {
    for (const ParmDef& p : parmtable()) {
        switch (p.kind) {
            case ParmKind::integer: *p.ip = static_cast<int>(p.def[0]); break;
            case ParmKind::real: *p.rp = p.def[0]; break;
            case ParmKind::triple:
                for (int k = 0; k < 3; ++k) p.rp[k] = p.def[k];
                break;
            case ParmKind::text:
                if (p.tp == &xovname.xovpath)
                    *p.tp = padto(default_xovpath(), p.width);
                else if (p.deftext)
                    *p.tp = padto(p.deftext, p.width);
                break;
        }
    }
}

std::string parmfiletext() {
    std::string s;
    // textno takes one kTextGap entry per text record, in record order.
    int textno = 0;
    for (const ParmRecord& rec : parmrecords()) {
        const ParmDef* p = findparm(rec.name);
        switch (p->kind) {
            // Each record is one line: its values, each after a blank, then its label.
            case ParmKind::integer: s += " " + std::to_string(*p->ip); break;
            case ParmKind::real: s += " " + realtext(*p->rp); break;
            case ParmKind::triple:
                if (rec.elem == 0) {
                    for (int k = 0; k < 3; ++k) s += " " + realtext(p->rp[k]);
                } else {
                    s += " " + realtext(p->rp[rec.elem - 1]);
                }
                break;
            case ParmKind::text:
                s += "   " + padto(*p->tp, p->width) + blanks(kTextGap[textno++]);
                break;
        }
        s += rec.label;
        s += '\n';
    }
    return s;
}

bool parmsave() {
    // write_whole returns 0 on success; on failure a message is printed and false returned.
    if (write_whole(kParmFile, parmfiletext()) == 0) return true;
    outln(" *** cannot write xovarm.dat: the parameters are not saved ***");
    return false;
}

void parmload() {
    std::ifstream f(kParmFile);
    // A missing file and a failed read both rebuild and write the defaults.
    if (!f) {
        outln("  +++ xovarm.dat file not found, creating default version");
        recover();
        return;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    if (f.bad()) {
        outln("  +++ xovarm.dat file not found, creating default version");
        recover();
        return;
    }
    f.close();
    RecordReader rd(std::move(lines));
    // The copy to xovarm.dat.OLD is made before recover, which overwrites xovarm.dat.
    switch (readrecords(rd)) {
        case RecordReader::ended:
            outln("  +++ xovarm.dat file not up to date, creating default version");
            outln("  ** WARNING: user set default values disappeared, please reset **");
            // Said only when the copy is made.
            if (file_copy(kParmFile, kOldFile)) outln("   Old values saved as xovarm.dat.OLD");
            rbell(2);
            recover();
            return;
        case RecordReader::unreadable:
            outln("  *** READ ERROR in xovarm.dat file, creating program default version");
            if (file_copy(kParmFile, kOldFile)) outln(" Old version saved as xovarm.dat.OLD");
            recover();
            return;
        case RecordReader::ok: break;
    }
    // Range checks run only on a file read whole; the recovery paths return before this and the
    // settings below.
    refuse_out_of_range();
    // The screen device "default" comes from the environment.
    if (trimr(plotdev.splot) == "default") {
        const char* env = std::getenv("DEFSPLOT");
        plotdev.splot = padto(env ? env : "", 18);
    }
    if (isblank_text(plotdev.splot)) plotdev.splot = padto("/xwin", 18);
    // These two magnitudes and the store size are set after every whole load, whatever the file
    // holds.
    xovarm.bsmag1 = 3.0f;
    xovarm.bsmag2 = 11.0f;
    buffsize.nbuff = kStoreWords;
}

}  // namespace xov
