// The growth-curve photometry ("xovh", "auph", "aucp") at the ends of the
// settings it reads, on an ordinary frame (support/ordinaryframe.h) and on
// a frame of wide seeing (support/wideframe.h): with every question
// answered with Enter, the stars come out with the magnitudes and classes
// of the defaults' run, within their noise, and the files say which
// apertures measured them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/ordinaryframe.h"
#include "support/testsupport.h"
#include "support/wideframe.h"

namespace {

using xovtest::FrameObject;
using xovtest::OrdinaryFrame;
using xovtest::TempDir;
using xovtest::WideFrame;
using xovtest::XovRun;

const OrdinaryFrame& ordinary() {
    static const OrdinaryFrame f;
    return f;
}

const WideFrame& wide() {
    static const WideFrame f;
    return f;
}

// Enter at every question of a command; the rest fall to the command level.
const std::string kEnter(70, '\n');

// Which list the commands measure: the frame's true list, or the list
// "find" makes of it with its defaults (the stars among the noise peaks and
// hits it also lists, some of them close to the stars).
enum class List { truth, found };

// The three commands on list 1, each from the list as read, with the
// largest diameter dmax when given (else the one offered); the settings
// are made after the finding, so that every run measures the same list.
std::string script(const std::vector<std::string>& settings, List list, const std::string& dmax = "") {
    std::string s = "set splot /null\nrdis 1 field\n";
    std::string name = "field";
    if (list == List::found) {
        s += "find 1 fld c\n" + kEnter;
        name = "fld";
    }
    for (const std::string& l : settings) s += l + "\n";
    const std::string d = dmax.empty() ? "" : " " + dmax;
    s += "rpof 1 " + name + "\nxovh 1 xo c" + d + "\n" + kEnter;
    s += "rpof 1 " + name + "\nauph 1 au c" + d + "\n" + kEnter;
    s += "rpof 1 " + name + "\naucp 1 ac c" + d + "\n" + kEnter;
    return s + "stop\n";
}

struct Measured {
    double mag = 0, sn = 0;
    int cls = -1;  // the growth-curve class
};

double field(const std::string& line, std::size_t from, std::size_t to) { return std::atof(line.substr(from - 1, to - from + 1).c_str()); }

// The object lines of the three layouts: the extrapolated magnitude in
// columns 27-33, the S/N 34-40, the class 110-111.
std::map<int, Measured> objects_of(const TempDir& dir, const std::string& name) {
    std::map<int, Measured> m;
    if (!dir.exists(name)) return m;
    for (const std::string& l : xovtest::split_lines(dir.read(name))) {
        if (l.size() < 111 || l[0] == '#') continue;
        std::istringstream in(l.substr(0, 5));
        int n = 0;
        if (!(in >> n) || n < 1) continue;
        m[n] = {field(l, 27, 33), field(l, 34, 40), static_cast<int>(field(l, 110, 111))};
    }
    return m;
}

const char* const kFiles[] = {"xo.phm", "au.phm", "ac.phm"};

struct Results {
    std::string output;
    std::string list;  // the found list, when one was made
    std::map<std::string, std::map<int, Measured>> files;
    std::map<std::string, std::string> text;
};

// Parameter-file records written before a run (record number, line).
using Records = std::vector<std::pair<int, std::string>>;

template <class Frame>
std::vector<Results> run_all(const Frame& frame, const std::vector<std::vector<std::string>>& settings, List list, const Records& records = {},
                             const std::string& dmax = "") {
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<xovtest::XovJob> jobs;
    for (const auto& s : settings) {
        dirs.push_back(std::make_unique<TempDir>());
        if (!records.empty()) xovtest::write_parmfile(*dirs.back(), records);
        frame.write(*dirs.back(), "field");
        jobs.push_back({dirs.back().get(), script(s, list, dmax)});
    }
    const std::vector<XovRun> runs = xovtest::run_xov_many(jobs, 3);
    std::vector<Results> v;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        Results r;
        r.output = runs[k].output;
        if (dirs[k]->exists("fld.pos")) r.list = dirs[k]->read("fld.pos");
        for (const char* f : kFiles) {
            r.files[f] = objects_of(*dirs[k], f);
            if (dirs[k]->exists(f)) r.text[f] = dirs[k]->read(f);
        }
        v.push_back(r);
    }
    return v;
}

// The FWHM in a file's second header line ("FWHM: 3.51 PIX"), or -1.
double header_fwhm(const std::string& text) {
    const std::vector<std::string> lines = xovtest::split_lines(text);
    if (lines.size() < 2) return -1.0;
    const std::size_t at = lines[1].find("FWHM:");
    return at == std::string::npos ? -1.0 : std::atof(lines[1].substr(at + 5).c_str());
}

// The first diameter in a file's second header line ("1ST APERT: 12").
int header_first(const std::string& text) {
    const std::vector<std::string> lines = xovtest::split_lines(text);
    if (lines.size() < 2) return -1;
    const std::size_t at = lines[1].find("1ST APERT:");
    return at == std::string::npos ? -1 : std::atoi(lines[1].substr(at + 10, 3).c_str());
}

// A magnitude's noise at signal-to-noise sn, three times over.
double tolerance(double sn) { return 0.03 + 3.0 * 1.0857 / std::max(sn, 1.0); }

// The entry of each star in a list: the true list holds star k + 1 as
// entry k + 1; a found list the entry at the star's nearest pixel, or at a
// pixel next to it (0: the star is not listed).
std::vector<int> entries(const std::vector<FrameObject>& truth, List list, const std::string& found) {
    std::vector<int> e(truth.size(), 0);
    if (list == List::truth) {
        for (std::size_t k = 0; k < truth.size(); ++k) e[k] = static_cast<int>(k) + 1;
        return e;
    }
    const std::vector<std::string> lines = xovtest::split_lines(found);
    for (std::size_t k = 0; k < truth.size(); ++k) {
        double best = 2.5;
        for (std::size_t q = 3; q < lines.size(); ++q) {
            std::istringstream in(lines[q]);
            int i = 0, j = 0;
            if (!(in >> i >> j)) continue;
            const double d = std::hypot(i - truth[k].x, j - truth[k].y);
            if (d < best) {
                best = d;
                e[k] = static_cast<int>(q) - 2;
            }
        }
    }
    return e;
}

// The stars that the defaults measure as their truth keep their magnitudes
// and their star class.
std::vector<std::string> judge(const std::vector<FrameObject>& truth, const std::vector<int>& entry, const Results& base, const Results& r) {
    std::vector<std::string> faults;
    if (r.output.find("  ...Exit xov: ") == std::string::npos) faults.push_back("the run did not end at stop");
    for (const char* f : kFiles) {
        const auto& b = base.files.at(f);
        const auto& m = r.files.at(f);
        if (m.size() != b.size()) {
            faults.push_back(std::string(f) + ": " + std::to_string(m.size()) + " objects, the defaults " + std::to_string(b.size()));
            continue;
        }
        for (std::size_t k = 0; k < truth.size(); ++k) {
            const FrameObject& o = truth[k];
            const int n = entry[k];
            if (o.kind != 's' || n == 0 || !b.count(n)) continue;
            const Measured& bm = b.at(n);
            const Measured& c = m.at(n);
            const std::string obj = std::string(f) + " star " + std::to_string(k + 1) + " (entry " + std::to_string(n) + ")";
            if (std::fabs(bm.mag - o.mag()) <= tolerance(bm.sn) && std::fabs(c.mag - bm.mag) > tolerance(std::min(bm.sn, c.sn)))
                faults.push_back(obj + ": magnitude " + std::to_string(c.mag) + ", the defaults " + std::to_string(bm.mag) + " (S/N " +
                                 std::to_string(bm.sn) + ")");
            if (bm.cls == 3 && bm.sn > 40 && c.cls != 3) faults.push_back(obj + ": class " + std::to_string(c.cls) + ", the defaults 3");
        }
    }
    return faults;
}

template <class Frame>
void sweep(const Frame& frame, List list, const std::vector<std::vector<std::string>>& cases) {
    std::vector<std::vector<std::string>> settings{{}};
    settings.insert(settings.end(), cases.begin(), cases.end());
    const std::vector<Results> res = run_all(frame, settings, list);
    const Results& base = res[0];
    const std::vector<int> entry = entries(frame.objects, list, base.list);
    // The defaults' run measures the stars as their truth.
    for (const char* f : kFiles) {
        ASSERT_TRUE(base.text.count(f)) << f << "\n" << base.output;
        int right = 0, stars = 0;
        for (std::size_t k = 0; k < frame.objects.size(); ++k) {
            const FrameObject& o = frame.objects[k];
            if (o.kind != 's') continue;
            ++stars;
            const auto b = base.files.at(f).find(entry[k]);
            if (b == base.files.at(f).end()) continue;
            right += std::fabs(b->second.mag - o.mag()) <= tolerance(b->second.sn) && b->second.cls == 3 ? 1 : 0;
        }
        EXPECT_GE(right, stars * 9 / 10) << f << "\n" << base.text.at(f);
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
        std::string name, text;
        for (const std::string& l : cases[k]) name += l + "; ";
        for (const std::string& f : judge(frame.objects, entry, base, res[k + 1])) text += "\n  " + f;
        EXPECT_TRUE(text.empty()) << name << text;
    }
}

// The neighbour masks, the centroid and the isolation aperture at the ends
// of their settings, on the list "find" makes: bright stars with faint
// neighbours (noise peaks) on every side.  Before, an extra mask radius of
// 30 or more put 20 of the 58 stars of "xovh" more than their noise off
// (one 0.77 mag faint, its growth curve flat from the first aperture), and
// a centroid diameter of 25 gave a star of S/N 98 the galaxy class.
TEST(GrowthSettings, NeighbourMasksAndCentresOnAFoundList) {
    sweep(ordinary(), List::found,
          {{"set icradd 0"}, {"set icradd 30"}, {"set icradd 227"}, {"set rmaxids 0"}, {"set rmaxids 3.40282347e+38"},
           {"set itercen 1"}, {"set itercen 1000"}, {"set ise 1"}, {"set ise 30"}, {"set der1x 0.5"}, {"set napcen 1"},
           {"set napcen 25"}});
}

// First apertures of one and two pixels, and a centroid circle wider than
// the 21-pixel window, on the true list.  Before, a first diameter of 1
// gave an FWHM of 0 (the peak extrapolated from a ring that is no ring)
// and a star of S/N 418 the class 0 (C2's zero point taken in the one
// pixel); a centroid diameter of 25 gave a star of S/N 98 the galaxy class
// and one at S/N 31 a magnitude 0.4 too bright (a cosmic-ray hit pulled
// the centre and came into the apertures).
TEST(GrowthSettings, SmallFirstAperturesAndWideCentroidsOnTheTrueList) {
    const std::vector<std::vector<std::string>> cases = {{"set iapmin 1"},  {"set iapmin 2"},  {"set ideld 1", "set iapmin 1"},
                                                         {"set ideld 1", "set iapmin 2"}, {"set napcen 25"}, {"set napcen 17"},
                                                         {"set der1x 0.5"}, {"set der1x 10"}, {"set icradd 227"}};
    sweep(ordinary(), List::truth, cases);
    // The FWHM of the header is the frame's (3.5) at every first diameter,
    // within the spread of one reference star's (3.27 at the defaults for
    // "auph", which measures at the list's pixel).
    const std::vector<Results> res = run_all(ordinary(), {{"set iapmin 1"}, {"set iapmin 2"}, {"set ideld 1", "set iapmin 1"}}, List::truth);
    for (std::size_t k = 0; k < res.size(); ++k)
        for (const char* f : kFiles) {
            ASSERT_TRUE(res[k].text.count(f)) << k << " " << f;
            EXPECT_NEAR(header_fwhm(res[k].text.at(f)), 3.5, 0.8) << k << " " << f << "\n" << res[k].text.at(f).substr(0, 300);
            EXPECT_EQ(header_first(res[k].text.at(f)), k == 1 ? 2 : 1) << k << " " << f;
        }
}

// A frame of seeing 8 pixels, measured out to a diameter of 41: a first
// diameter of 12 from the parameter file's record 1 written as its
// documented example ("12, 7 / anything"), and diameter steps of 4 to 6,
// measure the stars of S/N above 40 as their truth, with the frame's FWHM
// in the headers.  Before, steps of 4 to 6 put the FWHM 1 to 2 pixels wide
// (rings taken at the outer edge of their annuli).
TEST(GrowthSettings, WideSeeingWithWideFirstAperturesAndSteps) {
    const WideFrame& w = wide();
    const auto check = [&](const Results& r, const std::string& name, const std::vector<const char*>& files, int first, double fwhm_tol) {
        for (const char* f : files) {
            ASSERT_TRUE(r.text.count(f)) << name << " " << f << "\n" << r.output;
            const std::string& text = r.text.at(f);
            EXPECT_EQ(header_first(text), first) << name << " " << f;
            EXPECT_NEAR(header_fwhm(text), 8.0, fwhm_tol) << name << " " << f << "\n" << text.substr(0, 300);
            const auto& m = r.files.at(f);
            ASSERT_EQ(m.size(), w.objects.size()) << name << " " << f;
            int judged = 0;
            for (std::size_t k = 0; k < w.objects.size(); ++k) {
                const Measured& c = m.at(static_cast<int>(k) + 1);
                if (c.sn <= 40.0) continue;
                ++judged;
                EXPECT_NEAR(c.mag, w.objects[k].mag(), tolerance(c.sn)) << name << " " << f << " star " << k + 1;
                EXPECT_EQ(c.cls, 3) << name << " " << f << " star " << k + 1;
            }
            EXPECT_GE(judged, 20) << name << " " << f;
        }
    };
    {
        const std::vector<Results> res = run_all(w, {{}}, List::truth, {{1, " 12, 7 / anything"}}, "41");
        EXPECT_EQ(res[0].output.find("xovarm.dat"), std::string::npos) << res[0].output.substr(0, 2000);
        check(res[0], "iapmin 12 from the file", {"xo.phm", "au.phm", "ac.phm"}, 12, 1.5);
    }
    const std::vector<Results> res = run_all(w, {{"set ideld 4"}, {"set ideld 5"}, {"set ideld 6"}}, List::truth, {}, "41");
    for (std::size_t k = 0; k < res.size(); ++k) check(res[k], "ideld " + std::to_string(k + 4), {"xo.phm", "au.phm"}, 3, 0.6);
}

}  // namespace
