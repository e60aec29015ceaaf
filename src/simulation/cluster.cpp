#include "simulation/cluster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/inputs.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "simulation/galsize.h"
#include "simulation/simtext.h"

namespace xov {

namespace {

constexpr int kClsNameLen = 12;  // longest name without extension
constexpr int kClsValues = 7;

// Answers last given, offered as the defaults.
std::string cls_name;
float cls_evol = 0.0f;

// One member as the file gives it.
struct Member {
    int id = 0;
    float x = 0, y = 0, absmag = 0, bt = 0, ab = 0, rot = 0;
};

enum class Got { member, end, error };

// The next member: seven values, read on across lines as list-directed
// input does.  A value left empty keeps what the member held before.
Got next_member(std::ifstream& in, Member& m) {
    std::vector<std::string> vals;
    std::string line;
    while (static_cast<int>(vals.size()) < kClsValues) {
        if (!std::getline(in, line)) return Got::end;
        for (const std::string& v : list_values(line)) vals.push_back(v);
    }
    auto real = [&](int k, float& v) { return vals[static_cast<std::size_t>(k)].empty() || read_real(vals[static_cast<std::size_t>(k)], v); };
    const bool ok = (vals[0].empty() || read_int(vals[0], m.id)) && real(1, m.x) && real(2, m.y) && real(3, m.absmag) &&
                    real(4, m.bt) && real(5, m.ab) && real(6, m.rot);
    return ok ? Got::member : Got::error;
}

// The K-correction type of a bulge fraction and the share of the evolution
// it takes.
void type_of(float bt, int& type, float& share) {
    if (bt > 0.6f) {
        type = 1;
        share = 1.0f;
    } else if (bt > 0.3f) {
        type = 2;
        share = 0.8f;
    } else if (bt > 0.1f) {
        type = 3;
        share = 0.6f;
    } else {
        type = 4;
        share = 0.0f;
    }
}

// The .cls name: the question, then readfn; 0 named, 1 end of input, 2 a
// bad name (asked again from the start).
int ask_clsname(std::string& fname) {
    outln(" ...Cluster to be created from .cls file (from \"vrt\")..");
    out("   Enter .cls filename (dflt: " + fmt::A(cls_name, 18) + "): ");
    std::string ans = blanks(18);
    const int st = readstr(18, ans);
    if (st == kReadEof) return 1;
    if (st != kReadDone) return 2;
    const int fs = readfn(cls_name, ans, fname, "cls", 'i', kClsNameLen);
    if (fs == kFnEof) return 1;
    return fs == kFnDone ? 0 : 2;
}

}  // namespace

int mkcluster(int& ngc, std::span<float> x, std::span<float> y, std::span<float> sm, std::span<float> bd,
              std::span<float> ab, std::span<float> rot, std::span<float> arcsec, float& zcl, float hn, float qn,
              float& xc, float& yc, float sigmag, SimQuasar& qso, float dmormag, int ni, int nj, float scale,
              int nmax) {
    ngc = 0;
    qso.on = false;
    std::ifstream in;
    bool want_qso = false;
    float qsomag = 0.0f;
    for (;;) {
        std::string fname;
        const int nst = ask_clsname(fname);
        if (nst == 1) return 1;
        if (nst == 2) continue;
        // The distances divide by zero at a redshift of 0: asked again.
        for (;;) {
            if (!ask2r("   Enter cluster z and E/S0 evolution in -mag [dflt:" + fmt::F(zcl, 7, 4) + " " +
                           fmt::F(cls_evol, 6, 2) + "]: ",
                       zcl, cls_evol))
                return 1;
            if (zcl > 0.0f) break;
        }
        if (!ask2r("   Enter central co-ord in pixel [dflt:" + fmt::F(xc, 7, 1) + fmt::F(yc, 7, 1) + "]: ", xc, yc))
            return 1;
        outln("   If you want to put a quasar in the brightest galaxy,");
        out("     Enter its ABSOULTE MAG, else enter n: ");
        // A blank answer keeps the NaN: no quasar, as after "n".
        float qabs = std::numeric_limits<float>::quiet_NaN();
        const int qst = read1r(qabs);
        if (qst == kReadEof) return 1;
        want_qso = qst == kReadDone && !std::isnan(qabs);
        if (want_qso) {
            qsomag = apmag(qabs, zcl, hn, qn);
            outln(textnum("   ...QSO apparent mag: ", qsomag));
        } else {
            outln("   No quasar added...");
        }
        in.open(fname);
        if (in) break;
        in.clear();
    }

    const float xlim = static_cast<float>(ni) + 0.5f, ylim = static_cast<float>(nj) + 0.5f;
    const float round_lim = std::max(sigmag - dmormag, 21.0f);
    // The bulge fraction's correction for the steeper K-correction of the
    // bulge, the same for every member at the cluster redshift.
    const float k0 = rkcor(zcl, 0, kTypeWeights, 0.0f), k1 = rkcor(zcl, 1, kTypeWeights, 0.0f);
    const float r = std::pow(10.0f, -(k0 - k1) * 0.4f * xovarm.ck);
    const int room = std::min<int>(nmax, static_cast<int>(std::min({x.size(), y.size(), sm.size(), bd.size(), ab.size(),
                                                                      rot.size(), arcsec.size()})) + 1);
    std::string line;
    for (int k = 1; k <= 3; ++k) std::getline(in, line);
    Member m;
    int count = 0;
    int left = 0;  // members that would be kept, beyond the table's room
    for (;;) {
        const Got g = next_member(in, m);
        if (g == Got::end) break;
        if (g == Got::error) {
            // Past the table's room the members are only counted: what
            // does not read there ends the count.
            if (count + 1 >= room) break;
            outln("  **** READ ERROR IN .cls FILE ****");
            ngc = count;
            return 1;
        }
        const float px = angdm(1000.0f * m.x, zcl, hn, qn) / scale + xc;
        if (!(px > 0.0f && px < xlim)) continue;
        const float py = angdm(1000.0f * m.y, zcl, hn, qn) / scale + yc;
        if (!(py > 0.0f && py < ylim)) continue;
        int type = 4;
        float share = 0.0f;
        type_of(m.bt, type, share);
        const float mag = apmag(m.absmag, zcl, hn, qn) + rkcor(zcl, type, kTypeWeights, 0.0f) - share * cls_evol;
        if (mag > sigmag) continue;
        if (count + 1 >= room) {
            ++left;
            continue;
        }
        const auto e = static_cast<std::size_t>(count);
        ++count;
        x[e] = px;
        y[e] = py;
        sm[e] = mag;
        if (mag > round_lim) {
            ab[e] = 1.0f;
            rot[e] = 0.0f;
        } else {
            ab[e] = m.ab;
            rot[e] = m.rot;
        }
        arcsec[e] = angdm(diammet(m.bt, m.absmag), zcl, hn, qn);
        float bt = m.bt;
        if (bt > 0.001f && bt < 0.9f) bt = 1.0f / ((1.0f / bt - 1.0f) * r + 1.0f);
        bd[e] = bt;
    }
    ngc = count;
    if (left > 0) outln(left_out_line("cluster members kept", count, left));

    if (want_qso) {
        if (count == 0) {
            // No member, so no brightest one to hold the quasar.
            outln("   No quasar added...");
        } else {
            std::size_t b = 0;
            for (std::size_t e = 1; e < static_cast<std::size_t>(count); ++e)
                if (sm[e] < sm[b]) b = e;
            qso.on = true;
            qso.x = x[b];
            qso.y = y[b];
            qso.mag = qsomag;
        }
    }
    return 0;
}

}  // namespace xov
