#include "objects/posmatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/console.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "objects/liststore.h"

namespace xov {

namespace {

namespace fs = std::filesystem;

constexpr int kScriptLen = 60;     // characters of POS_MATCH used
constexpr int kScaleLen = 16;      // the scale answer
constexpr int kNameLen = 8;        // a CCD name
constexpr int kTolerance2 = 9;     // a slave object within 3 pixels of a carried one is matched
constexpr float kPi = 3.1415927f;
constexpr const char* kMaster = "a.temp";
constexpr const char* kSlave = "b.temp";
constexpr const char* kStart = "a.mch";
constexpr const char* kCoeff = "coeff.dat";
constexpr const char* kScriptOut = "cshift.out";

// Answers last given, offered as the defaults.
std::string last_scales(kScaleLen, ' ');
int last_i1a = 0, last_j1a = 0, last_i1b = 0, last_j1b = 0, last_i2a = 0, last_j2a = 0, last_i2b = 0, last_j2b = 0;

using Point = ListPoint;

// Six coefficients a0, b0, a1, b1, a2, b2: x' = a0 + a1 x + a2 y,
// y' = b0 + b1 x + b2 y.
struct Coeffs {
    float a0 = 0.0f, b0 = 0.0f, a1 = 1.0f, b1 = 0.0f, a2 = 0.0f, b2 = 1.0f;
};

std::vector<Point> list_points(int l) {
    std::vector<Point> v(static_cast<std::size_t>(objcat.nob(l)));
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = {list_i(l)[k], list_j(l)[k]};
    return v;
}

// The script named by POS_MATCH, when that names a readable file.
bool script_path(std::string& path) {
    const char* env = std::getenv("POS_MATCH");
    if (env == nullptr) return false;
    path = std::string(trimr(std::string_view(env).substr(0, std::min<std::size_t>(std::string_view(env).size(), kScriptLen))));
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) return false;
    std::ifstream f(path);
    return f.good();
}

// a.temp or b.temp: one line per position.
bool write_table(const char* name, const std::vector<Point>& v) {
    OutFile f;
    if (!f.open(name)) return false;
    std::string line;
    for (std::size_t k = 0; k < v.size(); ++k) {
        line = fmt::I(static_cast<int>(k) + 1, 6) + fmt::F(static_cast<float>(v[k].i), 9, 3) + fmt::F(static_cast<float>(v[k].j), 9, 3) +
               fmt::F(21.0f, 9, 3) + fmt::F(0.1f, 9, 4) + fmt::F(1.0f, 8, 3) + fmt::F(1.0f, 8, 3) + "\n";
        f << line;
    }
    return f.close();
}

std::string mch_line(const char* name, const Coeffs& c) {
    return " '" + padto(name, 6) + std::string(24, ' ') + "'" + fmt::F(c.a0, 10, 2) + fmt::F(c.b0, 10, 2) + fmt::F(c.a1, 10, 5) +
           fmt::F(c.b1, 10, 5) + fmt::F(c.a2, 10, 5) + fmt::F(c.b2, 10, 5);
}

// The three exchange files: both tables and the starting transforms (the
// identity for a.temp, `start` for b.temp).
bool write_exchange(const std::vector<Point>& master, const std::vector<Point>& slave, const Coeffs& start) {
    OutFile f;
    if (!f.open(kStart)) return false;
    f << mch_line(kMaster, Coeffs{}) << "\n" << mch_line(kSlave, start) << "\n";
    return f.close() && write_table(kMaster, master) && write_table(kSlave, slave);
}

// Removes every *.temp of the working directory and a.mch, and coeff.dat
// unless it is to be kept.
void clean_up(bool keep_coeff) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(".", ec)) {
        const std::string n = e.path().filename().string();
        if (n.size() >= 5 && n.compare(n.size() - 5, 5, ".temp") == 0) fs::remove(e.path(), ec);
    }
    fs::remove(kStart, ec);
    if (!keep_coeff) fs::remove(kCoeff, ec);
}

// The six numbers of coeff.dat (free format); false when there are fewer.
bool read_coeffs(Coeffs& c) {
    std::ifstream f(kCoeff);
    if (!f) return false;
    std::vector<float> v;
    std::string line;
    while (v.size() < 6 && std::getline(f, line)) {
        for (const std::string& w : list_values(line)) {
            if (isblank_text(w)) continue;
            float x = 0.0f;
            if (!read_real(trimr(w.substr(w.find_first_not_of(' '))), x)) return false;
            v.push_back(x);
            if (v.size() == 6) break;
        }
        if (line.find('/') != std::string::npos) break;
    }
    if (v.size() < 6) return false;
    c = {v[0], v[1], v[2], v[3], v[4], v[5]};
    return true;
}

// The scale of one CCD name, 0 when it is not one.
float ccd_scale(std::string_view name) {
    if (name == "orbit" || name == "loral") return 15.0f;
    if (name == "stis2") return 21.0f;
    return 0.0f;
}

// The scale question: two numbers, or two CCD names.  False at an end of
// input.
bool ask_scales(int nfr1, int nfr2, float& sc1, float& sc2) {
    for (;;) {
        outln("  Enter CCD names *or* pix sizes, or scales for " + fmt::I(nfr1, 2) + " and " + fmt::I(nfr2, 2));
        out("       [" + padto(last_scales, kScaleLen) + "]: ");
        // Read straight from the command input: no history line.
        std::string ans;
        const ReadStatus st = read_raw(ans, kScaleLen);
        if (st == ReadStatus::eof) return false;
        if (st != ReadStatus::ok) continue;
        if (isblank_text(ans)) ans = last_scales;
        if (isblank_text(ans)) {
            sc1 = sc2 = 1.0f;
            return true;
        }
        const std::vector<std::string> v = list_values(ans);
        std::vector<std::string> words;
        for (const std::string& w : v)
            if (!isblank_text(w)) words.emplace_back(trimr(w.substr(w.find_first_not_of(' '))));
        float x = 0.0f, y = 0.0f;
        bool ok = false;
        if (words.size() >= 2 && read_real(words[0], x) && read_real(words[1], y)) {
            ok = true;
        } else if (words.size() >= 2) {
            ok = true;
            for (std::size_t k = 0; k < 2 && ok; ++k) {
                const std::string name = words[k].substr(0, kNameLen);
                const float s = ccd_scale(name);
                if (s == 0.0f) {
                    outln("  ++ ccd (" + padto(name, kNameLen) + ") not recognized ++");
                    ok = false;
                }
                (k == 0 ? x : y) = s;
            }
            if (!ok) continue;
        }
        // One word, or a scale of 0 (no ratio): asked again.
        if (!ok || x == 0.0f || y == 0.0f) {
            if (ok) outln(kInputError);
            continue;
        }
        last_scales = padto(ans, kScaleLen);
        sc1 = x;
        sc2 = y;
        return true;
    }
}

// A reference position: the values passed are the defaults.
bool ask_ref(const std::string& head, int nfr, int& i, int& j) {
    return ask2i(head + fmt::I(nfr, 2) + " [" + fmt::I(i, 6) + fmt::I(j, 6) + "]: ", i, j);
}

// The starting transform for b.temp from the scales and two reference
// pairs, with its lines.
Coeffs start_transform(int nfr2, float scalea, float scaleb, int xa1, int ya1, int xb1, int yb1, int xa2, int ya2, int xb2, int yb2) {
    const float s = scalea / scaleb;
    if (std::fabs(s - 1.0f) > 0.0001f)
        outln(" .....Scaling frame " + fmt::I(nfr2, 2) + " by " + fmt::F(s, 8, 5));
    else
        outln(ff("  ....No scaling used"));
    float theta = 0.0f;
    if (xa2 == 0 && ya2 == 0 && xb2 == 0 && yb2 == 0) {
        outln(ff(" ....No rotation used (by default)"));
    } else {
        const auto angle = [](int x1, int y1, int x2, int y2) {
            const float dx = static_cast<float>(x2 - x1), dy = static_cast<float>(y2 - y1);
            return std::acos(dx / std::sqrt(dx * dx + dy * dy));
        };
        theta = angle(xb1, yb1, xb2, yb2) - angle(xa1, ya1, xa2, ya2);
        outln(" ...rotation of " + fmt::F(theta * 180.0f / kPi, 6, 1) + " deg applied");
    }
    const float cs = s * std::cos(theta), sn = s * std::sin(theta);
    float xshift = 0.0f, yshift = 0.0f;
    if (xa1 == 0 && ya1 == 0 && xb1 == 0 && yb1 == 0) {
        outln(ff("No shift used (by default)"));
    } else {
        xshift = static_cast<float>(xb1) - cs * static_cast<float>(xa1) + sn * static_cast<float>(ya1);
        yshift = static_cast<float>(yb1) - sn * static_cast<float>(xa1) - cs * static_cast<float>(ya1);
        outln(ff(" ...Shift of ", xshift, " along X axis"));
        outln(ff(" ...Shift of ", yshift, " along Y axis"));
    }
    const float a0p = xshift, a1p = cs, a2p = 0.0f - sn, b0p = yshift, b1p = sn, b2p = cs;
    const float d = a1p * b2p - a2p * b1p;
    // 0 - x rather than -x: a zero comes out as 0, not -0.
    return {(a2p * b0p - b2p * a0p) / d, (b1p * a0p - a1p * b0p) / d, b2p / d, 0.0f - b1p / d, 0.0f - a2p / d, a1p / d};
}

// The questions of the transform matching; false at an end of input.
bool ask_transform(int nfr1, int nfr2, Coeffs& start) {
    float sc1 = 1.0f, sc2 = 1.0f;
    if (!ask_scales(nfr1, nfr2, sc1, sc2)) return false;
    int i1a = last_i1a, j1a = last_j1a, i1b = last_i1b, j1b = last_j1b;
    if (!ask_ref("  Enter x,y pix co-ord of ref obj#1 in ", nfr1, i1a, j1a)) return false;
    last_i1a = i1a;
    last_j1a = j1a;
    if (!ask_ref("  Enter x,y pix co-ord of ref obj#1 in ", nfr2, i1b, j1b)) return false;
    last_i1b = i1b;
    last_j1b = j1b;
    int i2a = 0, j2a = 0, i2b = 0, j2b = 0;
    // A second object at the first one's place gives no direction: asked
    // again.
    const auto second = [](const std::string& head, int nfr, int i1, int j1, int& li, int& lj, int& i, int& j) {
        for (;;) {
            i = li;
            j = lj;
            if (!ask_ref(head, nfr, i, j)) return false;
            if (i != i1 || j != j1) break;
            outln(kInputError);
        }
        li = i;
        lj = j;
        return true;
    };
    outln(" IF a rotation is required, 2nd obj needed: (0 0 for no rotation) ");
    if (!second("  enter x,y pix co-ord of ref obj#2 in ", nfr1, i1a, j1a, last_i2a, last_j2a, i2a, j2a)) return false;
    if ((i2a != 0 || j2a != 0) && !second("  Enter x,y pix co-ord of ref obj#2 in ", nfr2, i1b, j1b, last_i2b, last_j2b, i2b, j2b)) return false;
    start = start_transform(nfr2, sc1, sc2, i1a, j1a, i1b, j1b, i2a, j2a, i2b, j2b);
    return true;
}

// A list number between 1 and nposfil, asked while it is not one.  False
// at an end of input.
bool ask_list(const char* head, int& n) {
    while (n < 1 || n > objcat.nposfil || n > kListStore) {
        out(std::string(head) + fmt::I(objcat.nposfil, 2) + "): ");
        const int st = read1i(n);
        if (st == kReadEof) return false;
    }
    return true;
}

}  // namespace

// The carried positions are looked up in cells of 3 pixels.
int match_score(std::span<const ListPoint> slave, std::span<const ListPoint> carried) {
    if (slave.empty()) return 0;
    constexpr long long kCell = 3;
    const auto cell = [](long long v) { return v >= 0 ? v / kCell : -((-v + kCell - 1) / kCell); };
    const auto key = [](long long ci, long long cj) { return (static_cast<std::uint64_t>(cj) << 32) ^ static_cast<std::uint32_t>(ci); };
    std::vector<std::pair<std::uint64_t, std::size_t>> cells(carried.size());
    for (std::size_t k = 0; k < carried.size(); ++k) cells[k] = {key(cell(carried[k].i), cell(carried[k].j)), k};
    std::sort(cells.begin(), cells.end());
    long long matched = 0;
    for (const Point& s : slave) {
        const long long ci = cell(s.i), cj = cell(s.j);
        bool hit = false;
        for (long long b = cj - 1; b <= cj + 1 && !hit; ++b)
            for (long long a = ci - 1; a <= ci + 1 && !hit; ++a) {
                auto it = std::lower_bound(cells.begin(), cells.end(), std::make_pair(key(a, b), std::size_t{0}));
                for (; it != cells.end() && it->first == key(a, b); ++it) {
                    const Point& c = carried[it->second];
                    const long long di = static_cast<long long>(c.i) - s.i, dj = static_cast<long long>(c.j) - s.j;
                    if (di * di + dj * dj <= kTolerance2) {
                        hit = true;
                        break;
                    }
                }
            }
        matched += hit;
    }
    return static_cast<int>(100 * matched / static_cast<long long>(slave.size()));
}

bool posmatch(int nfr1, int nfr2, int ipar, int itrs, const Pics&) {
    std::string script;
    if (!script_path(script)) {
        outln(ff(" +++ POS_MATCH names no readable script: no matching +++"));
        return true;
    }
    if (!ask_list("  Enter master pos file (<=", nfr1)) return true;
    if (!ask_list("  Enter slave pos file (<=", nfr2)) return true;
    while (nfr1 == nfr2) {
        outln(ff(" +++ the two position files cannot be the same"));
        nfr2 = 0;
        if (!ask_list("  Enter slave pos file (<=", nfr2)) return true;
    }
    const std::vector<Point> master = list_points(nfr1), slave = list_points(nfr2);
    Coeffs start;
    if (itrs == 1 && !ask_transform(nfr1, nfr2, start)) return true;
    const bool keep = ipar == 1;
    if (!write_exchange(master, slave, start)) {
        outln(ff(" +++ the exchange files cannot be written: no matching +++"));
        clean_up(true);
        return true;
    }
    // An older coeff.dat must not pass for the script's answer: it waits
    // aside (the one rule of replaced files) until the script has written
    // a whole one.
    Aside older;
    if (file_present(kCoeff) && !older.move(kCoeff)) {
        outln(ff(" +++ an old coeff.dat cannot be moved aside: no matching +++"));
        clean_up(true);
        return true;
    }
    shell_run("csh < " + shquote(script) + " > " + kScriptOut);

    Coeffs c;
    const bool read = read_coeffs(c);
    if (!read) {
        // No answer: what the script left is not a coefficient file, and
        // the older files take their names back.
        std::error_code ec;
        fs::remove(kCoeff, ec);
        older.restore();
        outln(ff(" +++ no six coefficients in coeff.dat: lists unchanged +++"));
        clean_up(true);
        return true;
    }
    older.keep();
    const float d = c.a1 * c.b2 - c.b1 * c.a2;
    if (d == 0.0f) {
        outln(ff(" +++ the coefficients in coeff.dat have no inverse (D = 0): lists unchanged +++"));
        clean_up(keep);
        return true;
    }
    // The master list carried into the slave frame through the inverse.
    std::vector<Point> carried(master.size());
    for (std::size_t k = 0; k < master.size(); ++k) {
        const float x = static_cast<float>(master[k].i), y = static_cast<float>(master[k].j);
        carried[k] = {nintf((c.b2 * (x - c.a0) - c.a2 * (y - c.b0)) / d), nintf((c.a1 * (y - c.b0) - c.b1 * (x - c.a0)) / d)};
    }
    outln("  Matching Score = " + fmt::I(match_score(slave, carried), 3) + "% (>50%=success, 0-5% failed)");
    clean_up(keep);
    if (keep) outln(ff("  Transformation coefficent stored in coeff.dat "));

    // The slave list becomes the carried master list, codes and all; its
    // comment and limits stay.
    const std::span<int> ti = list_i(nfr2), tj = list_j(nfr2), tc = list_code(nfr2), mc = list_code(nfr1);
    std::vector<int> codes(mc.begin(), mc.begin() + static_cast<std::ptrdiff_t>(master.size()));
    for (std::size_t k = 0; k < carried.size(); ++k) {
        ti[k] = carried[k].i;
        tj[k] = carried[k].j;
        tc[k] = codes[k];
    }
    objcat.nob(nfr2) = static_cast<int>(carried.size());
    return true;
}

}  // namespace xov
