// Every numeric setting of "set" on an ordinary frame (support/
// ordinaryframe.h): the commands that read the setting find and measure
// the frame as they do with the defaults, within its noise, at both ends
// of the values such a frame calls for.  For most settings those are the
// ends of the range itself; where the range holds values for other data
// (first apertures for large PSFs, a saturation level below the frame's
// brightest stars, a list shorter than the frame's objects, a sharpness
// divisor that turns the test off) the ends of the band the frame calls
// for are judged so, and the range's own ends only for a sound run.  The
// finders ("find", "afin") list every object the threshold reaches, no
// more noise and no more cosmic-ray hits; the photometry ("xovh", "auph",
// "phot" on the frame's true list, every question answered with Enter)
// gives the magnitudes, classes and skies of the defaults' run.  Only
// objects that the defaults' run measures as their truth are judged, so
// that the test speaks of the settings alone.  The settings that none of
// these commands reads are set at their ends all at once (one run for the
// lower ends, one for the upper ones).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/settingranges.h"
#include "interp/parmtable.h"
#include "support/mosaicfixture.h"
#include "support/ordinaryframe.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::OrdinaryFrame;
using xovtest::TempDir;
using xovtest::XovRun;

const OrdinaryFrame& frame() {
    static const OrdinaryFrame f;
    return f;
}

// The commands a run goes through; with kRoundTrip the frame is first
// written to a file and read back, and that copy is found and measured.
enum Chain : unsigned { kFinding = 1, kPhotometry = 2, kAll = 3, kRoundTrip = 4 };

// Enter at every question of a command: more blank lines than it asks
// (25 reference-star sectors at most); the rest fall to the command level.
const std::string kEnter(70, '\n');

std::string chain_script(const std::vector<std::string>& settings, unsigned chain) {
    std::string s = "set splot /null\n";
    for (const std::string& l : settings) s += l + "\n";
    s += "rdis 1 field\n";
    if (chain & kRoundTrip) s += "wdis 1 copy\n" + std::string(4, '\n') + "rdis 1 copy\n" + std::string(4, '\n');
    if (chain & kFinding) s += "find 1 fld c\n" + kEnter + "afin 1 af c\n" + kEnter;
    if (chain & kPhotometry) {
        s += "rpof 1 field\nxovh 1 xo c\n" + kEnter;
        s += "rpof 1 field\nauph 1 au c\n" + kEnter;
        s += "rpof 1 field\nphot 1 ph c 15 30\n" + kEnter;
    }
    return s + "stop\n";
}

// An object line of the xovh and auph layouts.
struct Measured {
    double mag = 0, sn = 0, sky = 0, sig = 0;
    int cls = -1;  // the growth-curve class
};

// A line of the phot layout.
struct Phot {
    double mag = 0, sn = 0, sky = 0;
};

struct Results {
    std::string output;
    bool has_find = false, has_afin = false;
    std::vector<std::pair<int, int>> find, afin;
    std::map<int, Measured> xovh, auph;
    std::map<int, Phot> phot;
};

std::vector<std::pair<int, int>> places(const TempDir& dir, const std::string& name) {
    std::vector<std::pair<int, int>> v;
    const std::vector<std::string> lines = xovtest::split_lines(dir.read(name));
    for (std::size_t k = 3; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        int i = 0, j = 0;
        if (in >> i >> j) v.emplace_back(i, j);
    }
    return v;
}

double field(const std::string& line, std::size_t from, std::size_t to) { return std::atof(line.substr(from - 1, to - from + 1).c_str()); }

// The object lines (number, position, magnitudes ... classes, 111 columns
// and more; the growth lines are shorter): extrapolated magnitude in
// columns 27-33, S/N 34-40, sky 77-86, its sigma 87-94, class 110-111.
std::map<int, Measured> phm_objects(const TempDir& dir, const std::string& name) {
    std::map<int, Measured> m;
    if (!dir.exists(name)) return m;
    for (const std::string& l : xovtest::split_lines(dir.read(name))) {
        if (l.size() < 111 || l[0] == '#') continue;
        std::istringstream in(l.substr(0, 5));
        int n = 0;
        if (!(in >> n) || n < 1) continue;
        m[n] = {field(l, 27, 33), field(l, 34, 40), field(l, 77, 86), field(l, 87, 94), static_cast<int>(field(l, 110, 111))};
    }
    return m;
}

// The phot layout: number, x, y, counts, magnitude, S/N, ... sky, sigma.
std::map<int, Phot> phot_objects(const TempDir& dir, const std::string& name) {
    std::map<int, Phot> m;
    if (!dir.exists(name)) return m;
    for (const std::string& l : xovtest::split_lines(dir.read(name))) {
        std::istringstream in(l);
        std::vector<std::string> w;
        for (std::string t; in >> t;) w.push_back(t);
        if (w.size() < 11) continue;
        m[std::atoi(w[0].c_str())] = {std::atof(w[4].c_str()), std::atof(w[5].c_str()), std::atof(w[w.size() - 2].c_str())};
    }
    return m;
}

Results collect(const TempDir& dir, const XovRun& r) {
    Results res;
    res.output = r.output;
    res.has_find = dir.exists("fld.pos");
    res.has_afin = dir.exists("af.pos");
    if (res.has_find) res.find = places(dir, "fld.pos");
    if (res.has_afin) res.afin = places(dir, "af.pos");
    res.xovh = phm_objects(dir, "xo.phm");
    res.auph = phm_objects(dir, "au.phm");
    res.phot = phot_objects(dir, "ph.phm");
    return res;
}

// Runs the chain once for each group of settings, at most three runs at a
// time, each in a folder of its own with the frame and its true list.
std::vector<Results> run_all(const std::vector<std::vector<std::string>>& settings, unsigned chain) {
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<xovtest::XovJob> jobs;
    for (const auto& s : settings) {
        dirs.push_back(std::make_unique<TempDir>());
        frame().write(*dirs.back(), "field");
        jobs.push_back({dirs.back().get(), chain_script(s, chain)});
    }
    const std::vector<XovRun> runs = xovtest::run_xov_many(jobs, 3);
    std::vector<Results> v;
    for (std::size_t k = 0; k < runs.size(); ++k) v.push_back(collect(*dirs[k], runs[k]));
    return v;
}

// The noise of a magnitude of signal-to-noise sn, three times over, and the
// spread of a galaxy's magnitude with the apertures it is measured in.
double mag_tolerance(double sn, bool galaxy) { return (galaxy ? 0.25 : 0.03) + 3.0 * 1.0857 / std::max(sn, 1.0); }

// How far a finder's threshold reaches, thresky sky sigmas over a star's or
// galaxy's central brightness with a margin of a half: the objects it must
// list.
bool reached(const xovtest::FrameObject& o, double thresky) {
    const double centre = o.kind == 's' ? 0.053 * o.flux : 0.9 * o.flux / (2.0 * 3.14159265 * 9.0);
    return centre >= 1.5 * thresky * OrdinaryFrame::noise();
}

int listed_near(const std::vector<std::pair<int, int>>& list, double x, double y, double d) {
    return static_cast<int>(std::count_if(list.begin(), list.end(), [&](const auto& p) { return std::fabs(p.first - x) <= d && std::fabs(p.second - y) <= d; }));
}

int hits_listed(const std::vector<std::pair<int, int>>& list) {
    int n = 0;
    for (const auto& [i, j] : frame().hits) n += listed_near(list, i, j, 1) > 0 ? 1 : 0;
    return n;
}

void judge_list(const char* what, bool has_base, const std::vector<std::pair<int, int>>& base, bool has,
                const std::vector<std::pair<int, int>>& list, double thresky, std::vector<std::string>& faults) {
    if (!has_base) {
        faults.push_back(std::string(what) + ": the defaults' run wrote no list");
        return;
    }
    if (!has) {
        faults.push_back(std::string(what) + ": no list written");
        return;
    }
    int missed = 0;
    for (const xovtest::FrameObject& o : frame().objects)
        if (reached(o, thresky) && listed_near(list, o.x, o.y, 2) == 0) ++missed;
    if (missed > 0) faults.push_back(std::string(what) + ": " + std::to_string(missed) + " objects missed");
    if (list.size() > 1.5 * static_cast<double>(base.size()) + 5)
        faults.push_back(std::string(what) + ": " + std::to_string(list.size()) + " objects listed, the defaults " + std::to_string(base.size()));
    if (hits_listed(list) > hits_listed(base) + 2)
        faults.push_back(std::string(what) + ": " + std::to_string(hits_listed(list)) + " cosmic-ray hits listed, the defaults " +
                         std::to_string(hits_listed(base)));
}

// The objects that the defaults measure as their truth keep their
// magnitudes, classes and skies.
void judge_phm(const char* what, const std::map<int, Measured>& base, const std::map<int, Measured>& m,
               std::vector<std::string>& faults) {
    const std::vector<xovtest::FrameObject>& objs = frame().objects;
    if (m.size() != objs.size()) {
        faults.push_back(std::string(what) + ": " + std::to_string(m.size()) + " objects measured of " + std::to_string(objs.size()));
        return;
    }
    const double sig = OrdinaryFrame::noise();
    for (const auto& [n, b] : base) {
        const xovtest::FrameObject& o = objs[static_cast<std::size_t>(n - 1)];
        const Measured& c = m.at(n);
        const bool galaxy = o.kind == 'g';
        const double tol = mag_tolerance(b.sn, galaxy);
        const std::string obj = std::string(what) + " object " + std::to_string(n) + (galaxy ? " (galaxy)" : " (star)");
        // The two magnitudes may come from apertures of their own: the
        // difference has the noise of the noisier.
        if (std::fabs(b.mag - o.mag()) <= tol && std::fabs(c.mag - b.mag) > mag_tolerance(std::min(b.sn, c.sn), galaxy))
            faults.push_back(obj + ": magnitude " + std::to_string(c.mag) + ", the defaults " + std::to_string(b.mag));
        if (b.cls == (galaxy ? 1 : 3) && b.sn > 40 && c.cls != b.cls)
            faults.push_back(obj + ": class " + std::to_string(c.cls) + ", the defaults " + std::to_string(b.cls));
        const double sky_tol = (galaxy ? 15.0 : 0.0) + 0.25 * sig;
        if (std::fabs(b.sky - OrdinaryFrame::kSky) <= sky_tol && std::fabs(c.sky - b.sky) > sky_tol)
            faults.push_back(obj + ": sky " + std::to_string(c.sky) + ", the defaults " + std::to_string(b.sky));
    }
}

void judge_phot(const std::map<int, Phot>& base, const std::map<int, Phot>& m, std::vector<std::string>& faults) {
    const std::vector<xovtest::FrameObject>& objs = frame().objects;
    if (m.size() != objs.size()) {
        faults.push_back("phot: " + std::to_string(m.size()) + " objects measured of " + std::to_string(objs.size()));
        return;
    }
    for (const auto& [n, b] : base) {
        const xovtest::FrameObject& o = objs[static_cast<std::size_t>(n - 1)];
        if (o.kind != 's') continue;  // a galaxy's light reaches the small ring of "phot"
        const Phot& c = m.at(n);
        const double tol = mag_tolerance(b.sn, false);
        const std::string obj = "phot object " + std::to_string(n);
        if (std::fabs(b.mag - o.mag()) <= tol && std::fabs(c.mag - b.mag) > mag_tolerance(std::min(b.sn, c.sn), false))
            faults.push_back(obj + ": magnitude " + std::to_string(c.mag) + ", the defaults " + std::to_string(b.mag));
        if (std::fabs(c.sky - b.sky) > 0.45 * OrdinaryFrame::noise())
            faults.push_back(obj + ": sky " + std::to_string(c.sky) + ", the defaults " + std::to_string(b.sky));
    }
}

std::vector<std::string> judge(const Results& base, const Results& r, unsigned chain, double thresky, bool refusal = false) {
    std::vector<std::string> faults;
    if (!refusal && r.output.find(" takes ") != std::string::npos && r.output.find(" stays ") != std::string::npos)
        faults.push_back("a value was refused");
    if (r.output.find("  ...Exit xov: ") == std::string::npos) faults.push_back("the run did not end at stop");
    if (chain & kFinding) {
        judge_list("find", base.has_find, base.find, r.has_find, r.find, thresky, faults);
        judge_list("afin", base.has_afin, base.afin, r.has_afin, r.afin, thresky, faults);
    }
    if (chain & kPhotometry) {
        judge_phm("xovh", base.xovh, r.xovh, faults);
        judge_phm("auph", base.auph, r.auph, faults);
        judge_phot(base.phot, r.phot, faults);
    }
    return faults;
}

// One run of the sweep: its name, the settings it makes, and the threshold
// in sky sigmas the finders then work with.
struct SweepCase {
    std::string name;
    std::vector<std::string> lines;
    double thresky = 1.0;
};

// The typed form of a setting's end: whole numbers as they are, reals to
// nine digits (the largest real for an end without bound), an open bound
// moved to the next value a real (or whole number) holds.
std::string end_text(const xov::ParmDef& p, const xov::SettingRange& r, bool upper) {
    const double b = upper ? r.hi : r.lo;
    const bool open = upper ? r.hi_open : r.lo_open;
    char buf[40];
    if (p.kind == xov::ParmKind::integer) {
        double v = std::isfinite(b) ? (upper ? std::floor(b) : std::ceil(b)) : (upper ? INT_MAX : INT_MIN);
        if (open && std::isfinite(b) && v == b) v += upper ? -1 : 1;
        v = std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
        std::snprintf(buf, sizeof buf, "%.0f", v);
    } else {
        float v = std::isfinite(b) ? static_cast<float>(b) : (upper ? FLT_MAX : -FLT_MAX);
        if (open && std::isfinite(b)) v = std::nextafter(v, upper ? -FLT_MAX : FLT_MAX);
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    }
    return buf;
}

// The numeric parameters "set" changes by name, with their ranges.
std::vector<const xov::ParmDef*> numeric_parms() {
    std::vector<const xov::ParmDef*> v;
    for (const xov::ParmDef& p : xov::parmtable())
        if (p.settable && (p.kind == xov::ParmKind::integer || p.kind == xov::ParmKind::real) && xov::parm_range(p.name)) v.push_back(&p);
    return v;
}

// Settings whose range holds values for other data than the ordinary
// frame's: the band of values that frame calls for, and what the values
// beyond it do by design.
struct Band {
    std::string_view name;
    const char* lo;
    const char* hi;
    std::vector<const char*> more{};  // further values judged on the frame
};

const std::vector<Band>& bands() {
    static const std::vector<Band> b = {
        // First apertures above 5 and steps above 3 are for PSFs wider than
        // 3.5 (test_large_psf.cpp); a ring narrower than 10 lies in the
        // galaxies' light.
        {"iapmin", "1", "5"},
        {"ideld", "1", "3"},
        {"iapis", "10", "200"},
        // Below 1 sigma the threshold lets the noise through; near 0 it
        // is asked (Enter takes the value offered); negative: a fixed
        // threshold of that many sigmas of the frame's sky.
        {"thresky", "1", "100", {"0", "-5", "-100"}},
        // At 1 or below there is no sharpness test (hits are objects);
        // above 20 the test passes hits.  Negative: no smoothed check in
        // afin either, which then lists the noise its threshold reaches.
        {"rwd", "2", "20"},
        // afin refuses an outer sky diameter above 51; a ring that starts
        // inside a star's light lowers its contrast.
        {"iir", "1", "11"},
        {"ior", "15", "51"},
        // Below the frame's brightest peaks (19000) its stars are saturated.
        {"adusat", "20000", "2.0E+09"},
        // A classification level below the brightest peaks classes the
        // brightest stars saturated.
        {"raduclas", "0.7", "3.40282347e+38"},
        // A shorter list holds fewer objects; a merging radius above 3 is
        // refused by the merging.
        {"nobmax", "150000", "150000"},
        {"imerad", "0", "3"},
    };
    return b;
}

const Band* band_of(std::string_view name) {
    for (const Band& b : bands())
        if (b.name == name) return &b;
    return nullptr;
}

// Both ends of a parameter's range, or of its band with the band's further
// values, each a case, with the settings given first (`with`).
void add_ends(std::vector<SweepCase>& cases, std::string_view name, const std::vector<std::string>& with = {}) {
    const xov::ParmDef* p = xov::findparm(name);
    ASSERT_NE(p, nullptr) << name;
    const xov::SettingRange* r = xov::parm_range(name);
    ASSERT_NE(r, nullptr) << name;
    std::vector<std::string> values;
    if (const Band* b = band_of(name)) {
        values = {b->lo, b->hi};
        values.insert(values.end(), b->more.begin(), b->more.end());
    } else {
        values = {end_text(*p, *r, false), end_text(*p, *r, true)};
    }
    if (values[1] == values[0]) values.erase(values.begin() + 1);
    for (const std::string& v : values) {
        SweepCase c;
        std::string prefix;
        for (const std::string& w : with) prefix += w + ", ";
        c.name = prefix + "set " + std::string(name) + " " + v;
        c.lines = with;
        c.lines.push_back("set " + std::string(name) + " " + v);
        if (name == "thresky" && v != "0") c.thresky = std::fabs(std::atof(v.c_str()));
        cases.push_back(c);
    }
}

void sweep(const std::vector<SweepCase>& cases, unsigned chain) {
    std::vector<std::vector<std::string>> settings{{}};
    for (const SweepCase& c : cases) settings.push_back(c.lines);
    const std::vector<Results> res = run_all(settings, chain);
    const Results& base = res[0];
    // The defaults' run itself measures the frame as its truth.
    if (chain & kPhotometry) {
        int right = 0;
        for (const auto& [n, b] : base.xovh) {
            const xovtest::FrameObject& o = frame().objects[static_cast<std::size_t>(n - 1)];
            right += std::fabs(b.mag - o.mag()) <= mag_tolerance(b.sn, o.kind == 'g') && b.cls == (o.kind == 'g' ? 1 : 3) ? 1 : 0;
        }
        EXPECT_GE(right, 60) << base.output;
    }
    if (chain & kFinding) {
        for (const xovtest::FrameObject& o : frame().objects) EXPECT_GT(listed_near(base.find, o.x, o.y, 2), 0) << o.x << " " << o.y;
        EXPECT_EQ(hits_listed(base.find), 0);
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const std::vector<std::string> faults = judge(base, res[k + 1], chain, cases[k].thresky);
        std::string text;
        for (const std::string& f : faults) text += "\n  " + f;
        EXPECT_TRUE(faults.empty()) << cases[k].name << ":" << text;
    }
}

// The settings the finders read.
const std::vector<std::string_view> kFinders = {"thresky", "rwd",     "iir",     "ior",    "conthres", "smsig", "iobjdiam",
                                                 "iobjsm",  "imerad",  "ipgdate", "ibflag", "adusat",   "nobmax"};
// The settings of the aperture photometry.
const std::vector<std::string_view> kApertures = {"iapmin", "napcen", "npc",    "der2x",  "der1x",   "iexap",  "ise",    "ict",
                                                   "icradd", "rmaxids", "midsadd", "iapis", "itercen", "censtep", "ideld",  "imrobj",
                                                   "idcor",  "iprt",   "iastrom", "icflag", "iskysec", "skcmed", "skcmean"};
// The settings of the reference stars and classes.
const std::vector<std::string_view> kClasses = {"npsfsec", "rrefmax", "nvpsf", "sseqmag", "irefmin", "isdap",
                                                 "raduclas", "adusat",  "bgfac", "bgmag"};

TEST(SettingSweep, FindersAtTheEndsOfTheirRanges) {
    std::vector<SweepCase> cases;
    for (std::string_view n : kFinders) add_ends(cases, n);
    sweep(cases, kFinding);
}

TEST(SettingSweep, AperturePhotometryAtTheEndsOfItsRanges) {
    std::vector<SweepCase> cases;
    for (std::string_view n : kApertures) add_ends(cases, n);
    sweep(cases, kPhotometry);
}

TEST(SettingSweep, ReferenceStarsAndClassesAtTheEndsOfTheirRanges) {
    std::vector<SweepCase> cases;
    for (std::string_view n : kClasses) add_ends(cases, n);
    // The settings that act with sectors or a reference list only.
    for (const char* with : {"set npsfsec 3", "set npsfsec 0"}) add_ends(cases, "rrefmax", {with});
    add_ends(cases, "irefmin", {"set npsfsec 3"});
    add_ends(cases, "nvpsf", {"set npsfsec 0"});
    add_ends(cases, "sseqmag", {"set npsfsec -1"});
    sweep(cases, kPhotometry);
}

// The settings that neither the finders nor the photometry read (plots,
// display, simulation, files, frame layout): all at their lower ends in one
// run and all at their upper ends in another, through both chains.
TEST(SettingSweep, OtherSettingsAtTheEndsOfTheirRanges) {
    std::set<std::string_view> read;
    for (const auto* g : {&kFinders, &kApertures, &kClasses}) read.insert(g->begin(), g->end());
    SweepCase low{"every other setting at its lower end", {}}, high{"every other setting at its upper end", {}};
    for (const xov::ParmDef* p : numeric_parms()) {
        if (read.count(p->name)) continue;
        const xov::SettingRange* r = xov::parm_range(p->name);
        low.lines.push_back("set " + std::string(p->name) + " " + end_text(*p, *r, false));
        high.lines.push_back("set " + std::string(p->name) + " " + end_text(*p, *r, true));
    }
    ASSERT_GT(low.lines.size(), 50u);
    sweep({low, high}, kAll | kRoundTrip);
}

// The range ends of the settings judged at the ends of a band: the
// commands run to the end, refuse nothing, and write only numbers.
TEST(SettingSweep, RangeEndsBeyondTheBandsRunSoundly) {
    std::vector<std::vector<std::string>> settings;
    std::vector<std::string> names;
    for (const Band& b : bands()) {
        const xov::ParmDef* p = xov::findparm(b.name);
        ASSERT_NE(p, nullptr) << b.name;
        const xov::SettingRange* r = xov::parm_range(b.name);
        for (bool upper : {false, true}) {
            names.push_back("set " + std::string(b.name) + " " + end_text(*p, *r, upper));
            settings.push_back({names.back()});
        }
    }
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<xovtest::XovJob> jobs;
    for (const auto& s : settings) {
        dirs.push_back(std::make_unique<TempDir>());
        frame().write(*dirs.back(), "field");
        jobs.push_back({dirs.back().get(), chain_script(s, kAll)});
    }
    const std::vector<XovRun> runs = xovtest::run_xov_many(jobs, 3);
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const XovRun& r = runs[k];
        EXPECT_NE(r.output.find("  ...Exit xov: "), std::string::npos) << names[k] << "\n" << r.output;
        EXPECT_EQ(r.output.find(" stays "), std::string::npos) << names[k];
        EXPECT_EQ(r.output.find("internal error"), std::string::npos) << names[k];
        for (const char* f : {"fld.pos", "af.pos", "xo.phm", "au.phm", "ph.phm"}) {
            if (!dirs[k]->exists(f)) continue;
            std::istringstream in(dirs[k]->read(f));
            for (std::string w; in >> w;) {
                for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (!w.empty() && (w[0] == '-' || w[0] == '+')) w.erase(0, 1);
                EXPECT_TRUE(w != "nan" && w != "inf" && w != "infinity") << names[k] << ": " << f << " holds " << w;
            }
        }
    }
}

// Settings' faults, each with the value that caused it: a value that
// cannot be sound is refused with one line and the default measures the
// frame; one that can measures it as the defaults do.  Before, iapis 448
// left a largest diameter of 4 (every star 1 mag faint), iexap 1 made
// every star a galaxy, skcmed 0 gave skies of -1000 and skcmean 0 (or
// skcmed 3) skies of 2000 (the pair now moves together, one apart: skcmed
// 0 takes skcmean -1, the plain mean), and rrefmax 0 put every star of a
// sector grid in class 0.  A thresky of -1 is a fixed threshold of one sky
// sigma.
struct FaultCase {
    const char* what;
    std::vector<std::string> lines;
    unsigned chain;
    const char* refusal;  // the line "set" prints, or null when the value is taken
    std::vector<const char*> shown{};  // lines the change prints
};

TEST(NamedSettingFaults, RefusedOrMeasuredAsWithTheDefaults) {
    const std::vector<FaultCase> cases = {
        {"iapis 448", {"set iapis 448"}, kPhotometry, nullptr},
        {"iexap 1", {"set iexap 1"}, kPhotometry, " *** iexap takes a whole number from 3 to 30: iexap stays 30 ***"},
        {"thresky -1", {"set thresky -1"}, kAll, nullptr},
        {"skcmed 0", {"set skcmed 0"}, kAll, nullptr,
         {" SKCMED =   0.00 -- median multiplier for sky determination", " SKCMEAN =  -1.00 -- mean multiplier for sky determination"}},
        {"skcmed -0.5", {"set skcmed -0.5"}, kAll, " *** skcmed takes a number from 0.0 to 3.0: skcmed stays 2.0 ***"},
        {"skcmean 0", {"set skcmean 0"}, kAll, nullptr,
         {" SKCMEAN =   0.00 -- mean multiplier for sky determination", " SKCMED =   1.00 -- median multiplier for sky determination"}},
        {"skcmed 3", {"set skcmed 3"}, kAll, nullptr,
         {" SKCMED =   3.00 -- median multiplier for sky determination", " SKCMEAN =   2.00 -- mean multiplier for sky determination"}},
        {"rrefmax 0 with a sector grid", {"set npsfsec 3", "set rrefmax 0"}, kPhotometry, nullptr},
    };
    std::vector<std::vector<std::string>> settings{{}};
    for (const FaultCase& c : cases) settings.push_back(c.lines);
    const std::vector<Results> res = run_all(settings, kAll);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const FaultCase& c = cases[k];
        const Results& r = res[k + 1];
        const std::vector<std::string> lines = xovtest::split_lines(r.output);
        if (c.refusal) {
            EXPECT_EQ(xovtest::occurrences(lines, c.refusal), 1) << c.what << "\n" << r.output;
        }
        for (const char* l : c.shown) EXPECT_GE(xovtest::find_out(lines, l), 0) << c.what << ": " << l << "\n" << r.output;
        const std::vector<std::string> faults = judge(res[0], r, c.chain, 1.0, c.refusal != nullptr);
        std::string text;
        for (const std::string& f : faults) text += "\n  " + f;
        EXPECT_TRUE(faults.empty()) << c.what << ":" << text;
    }
}

// A parameter file whose sky pair is not one apart: one line at start-up,
// both take their defaults, and the skies are the frame's.
TEST(NamedSettingFaults, SkyPairOfTheFileKeptOneApart) {
    TempDir dir;
    frame().write(dir, "field");
    xovtest::write_parmfile(dir, {{34, " 2.0    /  SKCMED"}, {35, " 0.0    /  SKCMEAN"}});
    const XovRun r = xovtest::run_xov(dir, chain_script({"set skcmean", ""}, kPhotometry));
    EXPECT_GE(xovtest::find_out(r.lines, " *** xovarm.dat: skcmed 2.0 and skcmean 0.0 refused, skcmean is kept one below skcmed; defaults 2.0 and 1.0 used ***"), 0)
        << r.output;
    EXPECT_GE(xovtest::find_out(r.lines, " SKCMEAN =   1.00 -- mean multiplier for sky determination"), 0) << r.output;
    const Results res = collect(dir, r);
    ASSERT_EQ(res.xovh.size(), frame().objects.size()) << r.output;
    for (const auto& [n, m] : res.xovh) {
        if (frame().objects[static_cast<std::size_t>(n - 1)].kind == 's') {
            EXPECT_NEAR(m.sky, OrdinaryFrame::kSky, 0.25 * OrdinaryFrame::noise()) << n;
        }
    }
}

// The pipeline's settings ("pset") at both ends of their ranges: a
// pointing of one chip of 400 x 400 with 36 isolated stars and a saturated
// one with its bleeding column on a noisy sky, run through the pipeline; its photometry file gives the stars the
// magnitudes, classes and skies of the defaults' run, within their noise,
// and finds every star.  The objects are matched by their places, since
// the pipeline finds its own list.  The settings that act only between
// chips or filters, on files or on the catalogue, or that the stages set
// themselves, are set at their ends all at once.
struct PipeObject {
    double x = 0, y = 0;
    Measured m;
};

std::vector<PipeObject> pipe_objects(const TempDir& dir, const std::string& name) {
    std::vector<PipeObject> v;
    if (!dir.exists(name)) return v;
    for (const std::string& l : xovtest::split_lines(dir.read(name))) {
        if (l.size() < 111 || l[0] == '#') continue;
        std::istringstream in(l);
        int n = 0;
        PipeObject o;
        if (!(in >> n >> o.x >> o.y) || n < 1) continue;
        o.m = {field(l, 27, 33), field(l, 34, 40), field(l, 77, 86), field(l, 87, 94), static_cast<int>(field(l, 110, 111))};
        v.push_back(o);
    }
    return v;
}

// The pset keys and which ones act on a pipeline run of one chip and one
// filter; the adulowfil keys share one range.
const std::vector<const char*> kPipeKeys = {"irplim",   "irprep",     "iinitpipe", "jinitpipe", "iwcssh",     "imaskpipe",
                                            "npadpipe", "ismtypepipe", "ismthlenp", "iaprefpipe", "iapmaxpipe", "cdiampipe",
                                            "ishmaxpipe", "nsmthlenp", "isbpipe",   "jsbpipe",   "crsigpipe",  "ncrexcpipe",
                                            "isatpixpipe", "adulow1",  "colapert",  "ichipsh",   "adusatpipe", "iccdgap",
                                            "jccdgap",  "gappercent",  "imaskout",  "igetstar"};
// (irplim, irprep and imaskpipe are set by the pipeline's own stages.)
const std::set<std::string_view> kPipeChip = {"npadpipe",  "ismtypepipe", "ismthlenp", "iapmaxpipe", "cdiampipe", "ishmaxpipe",
                                               "nsmthlenp", "isbpipe",     "jsbpipe",   "crsigpipe",  "ncrexcpipe", "adulow1",
                                               "adusatpipe"};
// The pset settings that are reals.
const std::set<std::string_view> kPipeReals = {"cdiampipe", "crsigpipe", "adulow1", "colapert", "adusatpipe", "gappercent"};

std::string pipe_end(std::string_view key, bool upper) {
    const xov::SettingRange* r = xov::pipe_range(key.starts_with("adulow") ? "adulowfil" : key);
    EXPECT_NE(r, nullptr) << key;
    if (!r) return "0";
    xov::ParmDef p{};
    p.kind = kPipeReals.count(key) ? xov::ParmKind::real : xov::ParmKind::integer;
    return end_text(p, *r, upper);
}

TEST(SettingSweep, PipelineSettingsAtTheEndsOfTheirRanges) {
    TempDir server;
    xovtest::PipeRun cat(server);
    xovtest::Mosaic m;
    m.nchips = 1;
    m.ni = m.nj = 400;
    xovtest::add_star_grid(m, 6, 6, 55.0, 55.0);
    double ra = 0, dec = 0;
    m.wcs(1, 1).sky(372.0, 360.0, ra, dec);
    m.saturated.push_back({ra, dec, 4.0e6, 12});
    std::vector<std::vector<std::string>> settings{{}};
    std::vector<std::string> names{"defaults"};
    std::vector<std::string> low, high;
    for (const char* key : kPipeKeys) {
        const std::string lo = "pset " + std::string(key) + " " + pipe_end(key, false), hi = "pset " + std::string(key) + " " + pipe_end(key, true);
        if (kPipeChip.count(key)) {
            settings.push_back({lo});
            names.push_back(lo);
            settings.push_back({hi});
            names.push_back(hi);
        } else {
            low.push_back(lo);
            high.push_back(hi);
        }
    }
    settings.push_back(low);
    names.push_back("every other pset setting at its lower end");
    settings.push_back(high);
    names.push_back("every other pset setting at its upper end");
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<xovtest::XovJob> jobs;
    for (const auto& s : settings) {
        dirs.push_back(std::make_unique<TempDir>());
        ASSERT_EQ(xovtest::write_mosaic(dirs.back()->path().string(), m), 0);
        std::string script;
        for (const std::string& l : s) script += l + "\n";
        jobs.push_back({dirs.back().get(), script + "pipe 0\nD3_g\nauto\n1 0\n" + kEnter + "stop\n", cat.env()});
    }
    const std::vector<XovRun> runs = xovtest::run_xov_many(jobs, 3);
    const std::vector<PipeObject> base = pipe_objects(*dirs[0], "D3^1g.phm");
    // The defaults' run finds and measures every star.
    ASSERT_GE(base.size(), 36u) << runs[0].output;
    for (std::size_t k = 1; k < runs.size(); ++k) {
        std::vector<std::string> faults;
        const XovRun& r = runs[k];
        if (r.output.find(" takes ") != std::string::npos && r.output.find(" stays ") != std::string::npos) faults.push_back("a value was refused");
        if (r.output.find("  ...Exit xov: ") == std::string::npos) faults.push_back("the run did not end at stop");
        const std::vector<PipeObject> got = pipe_objects(*dirs[k], "D3^1g.phm");
        for (const PipeObject& b : base) {
            if (b.m.sn < 20 || b.m.cls == 4) continue;  // a saturated star's magnitude is a bound only
            const auto c = std::find_if(got.begin(), got.end(), [&](const PipeObject& o) { return std::fabs(o.x - b.x) <= 1.5 && std::fabs(o.y - b.y) <= 1.5; });
            const std::string obj = "star at " + std::to_string(b.x) + " " + std::to_string(b.y);
            if (c == got.end()) {
                faults.push_back(obj + ": not measured");
                continue;
            }
            const double tol = mag_tolerance(std::min(b.m.sn, c->m.sn), false);
            if (std::fabs(c->m.mag - b.m.mag) > tol) faults.push_back(obj + ": magnitude " + std::to_string(c->m.mag) + ", the defaults " + std::to_string(b.m.mag));
            if (b.m.cls == 3 && c->m.cls != 3) faults.push_back(obj + ": class " + std::to_string(c->m.cls));
            if (std::fabs(c->m.sky - b.m.sky) > 0.25 * b.m.sig) faults.push_back(obj + ": sky " + std::to_string(c->m.sky) + ", the defaults " + std::to_string(b.m.sky));
        }
        std::string text;
        for (const std::string& f : faults) text += "\n  " + f;
        EXPECT_TRUE(faults.empty()) << names[k] << ":" << text;
    }
}

}  // namespace
