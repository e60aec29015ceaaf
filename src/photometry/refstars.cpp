#include "photometry/refstars.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/inputs.h"
#include "common/outfiles.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "numeric/skyratio.h"

namespace xov {

namespace {

constexpr int kMaxRef = 10;        // stars of one sector
constexpr int kMaxCand = 50;       // candidates listed
constexpr int kMaxSetRead = 3000;  // numbers or file lines of the star set
constexpr float kSharp = 0.05f;    // C2 beyond this deviates
constexpr float kMinSn = 20.0f;    // S/N of a set star at least
constexpr float kMatch = 2.0f;     // a file position this close names an object
constexpr float kMagFloor = 0.001f;
constexpr const char* kOutOfBound = "  +++ Obj # out of bound, enter again...";

float flux(float m) { return std::pow(10.0f, -0.4f * m); }

// The objects numbered in a text such as "2 5 8-11 18" (at most nmax);
// false for a text that is no such list.
bool number_list(const std::string& text, int nmax, std::vector<int>& nums) {
    nums.clear();
    for (const char c : text)
        if (!(c == ' ' || c == '-' || (c >= '0' && c <= '9'))) return false;
    int n = 0;
    mfnum(text, static_cast<int>(text.size()), nums, nmax, n, 0);
    nums.resize(static_cast<std::size_t>(std::max(n, 0)));
    return true;
}

// The choice of reference stars in one sector.
struct Chooser {
    Chooser(const RefJudge& judge_, int nap_, float autolim_, int iexap_, const SectorBounds& b_, int npsfsec_)
        : judge(judge_), t(judge_.table()), nap(nap_), autolim(autolim_), iexap(iexap_), b(b_), npsfsec(npsfsec_), pool(judge_.pool(b_)) {}
    const RefJudge& judge;
    const PhotTable& t;
    int nap;
    float autolim;  // the automatic choice stays below it
    int iexap;
    SectorBounds b;
    int npsfsec;
    float e = 200.0f, pf = 3.0f, c = 50.0f;  // S/N limit, peak factor, S/N floor
    int amax = 6;                            // automatic choice at most
    int relax = 0;
    int nrefmin = 1;
    std::vector<int> cand;                   // listed, ascending by rounded peak
    std::vector<int> pool;                   // every measured object of the sector, the brightest first
    std::vector<int> fuzzy;                  // rejected as too fuzzy

    // A candidate's net peak stands above its sky as pf times a sky of
    // kRatioSky does, in units of its sky's noise.
    bool passes(int n) const { return judge.sn(n) >= e && t.peak(n) > pf * ratio_level(t.noise(n)); }
    void scan() {
        cand.clear();
        for (int n = 1; n <= t.nob && static_cast<int>(cand.size()) < kMaxCand; ++n)
            if (b.holds(t.i(n), t.j(n)) && passes(n)) cand.push_back(n);
    }
    void search() {
        for (;;) {
            scan();
            if (cand.size() > 2) break;
            e *= 0.75f;
            pf *= 0.75f;
            if (e < c) break;
        }
        if (cand.empty()) {
            rbell(1);
            outln("  ++++ NO SUITABLE REFERENCE CANDIDATE FOUND ++");
        }
        std::stable_sort(cand.begin(), cand.end(), [&](int a, int bb) { return nint(t.peak(a)) < nint(t.peak(bb)); });
    }
    void relaxed() {
        e *= 0.6f;
        pf *= 0.6f;
        c *= 0.7f;
    }
    std::string line(int n, float peak, int rank) const {
        return "   " + fmt::Ifull(n, 4) + "  " + fmt::Iscreen(t.i(n), 5) + "  " + fmt::Iscreen(t.j(n), 5) + "   " + fmt::Fscreen(peak, 8, 1) +
               std::string(8, ' ') + fmt::Iscreen(t.iso(n), 2) + "   " + (rank > 0 ? fmt::Iscreen(rank, 3) : std::string(3, ' '));
    }
    void list() const {
        outln("   Candidate reference objects ('stars') ");
        outln("    obj #     I     J      peak     max aperture ...");
        for (int k = static_cast<int>(cand.size()); k >= 1; --k) {
            const int n = cand[static_cast<std::size_t>(k - 1)];
            outln(line(n, t.peak(n) + t.skyv(n), k));
        }
    }
    bool is_candidate(int n) const { return std::find(cand.begin(), cand.end(), n) != cand.end(); }
    bool is_fuzzy(int n) const { return std::find(fuzzy.begin(), fuzzy.end(), n) != fuzzy.end(); }
    // The automatic choice goes through every object of the sector that
    // passes the candidates' limits of the moment, the brightest first:
    // the listed candidates, and those the list's length left out.
    std::vector<int> automatic_order() const {
        std::vector<int> v;
        for (const int n : pool)
            if (passes(n)) v.push_back(n);
        return v;
    }
    // What the automatic choice takes: a sound star (refjudge.h) below the
    // caller's margin whose curve reaches beyond half the extrapolation
    // aperture.
    bool usable(int n) const { return t.peak(n) + t.skyv(n) < autolim && judge.sound(n) && t.iso(n) > reach() / 2; }
    // The aperture a reference curve must reach: the extrapolation
    // aperture, or as far as the stars' own curves reach when most end
    // before it (a sky without noise ends them where their light does; a
    // largest diameter far beyond the stars, where the sky's noise does),
    // so that the settings never leave a frame of stars without a
    // reference.
    int reach() const {
        const int s = judge.stars_reach();
        return s > 0 ? std::min(iexap, s) : iexap;
    }
    // The best sound object of the sector, 0 when none.
    int best() const { return judge.best(pool, iexap); }
    // The objects brighter than n that were passed over, with their reasons.
    void say_passed_before(int n) const {
        const auto at = std::find(pool.begin(), pool.end(), n);
        judge.say_passed(std::span<const int>(pool.data(), static_cast<std::size_t>(at - pool.begin())));
    }
    // No sound object: a line says so, with the reasons.
    void say_none() const {
        outln(kNoSound);
        judge.say_passed(pool);
    }
    static constexpr const char* kNoSound = "  +++ no candidate is an isolated, unsaturated star: no reference star taken +++";
};

// The combined curve of the stars: summed peaks and fluxes, a star's
// share carried on beyond its own curve by the others' growth.
void combine(const PhotTable& t, std::vector<int> stars, RefCurve& cur) {
    cur.iref = stars;
    if (stars.size() == 1) {
        const int n = stars.front();
        cur.refpk = t.peak(n);
        cur.idsref = std::clamp(t.iso(n), 1, kTableApertures);
        for (int k = 1; k <= kTableApertures; ++k) cur.refst[static_cast<std::size_t>(k - 1)] = t.mag(k, n);
    } else {
        std::stable_sort(stars.begin(), stars.end(), [&](int a, int b) {
            if (t.iso(a) != t.iso(b)) return t.iso(a) < t.iso(b);
            return false;
        });
        // Among the largest apertures, the highest peak goes last.
        const int top = t.iso(stars.back());
        auto first_top = std::find_if(stars.begin(), stars.end(), [&](int n) { return t.iso(n) == top; });
        auto best = std::max_element(first_top, stars.end(), [&](int a, int b) { return t.peak(a) < t.peak(b); });
        std::rotate(best, best + 1, stars.end());
        cur.idsref = std::clamp(top, 1, kTableApertures);
        for (int k = static_cast<int>(stars.size()); k >= 1; --k) outln(ff(k, stars[static_cast<std::size_t>(k - 1)], t.iso(stars[static_cast<std::size_t>(k - 1)])));
        std::array<float, kTableApertures> sum{};
        cur.refpk = 0.0f;
        for (const int n : stars) {
            cur.refpk += t.peak(n);
            for (int k = 1; k <= std::min(t.iso(n), cur.idsref); ++k) sum[static_cast<std::size_t>(k - 1)] += flux(t.mag(k, n));
        }
        // A star that ends early is carried on by the growth of the stars
        // still going: the sum beyond its end is scaled by (their sum with
        // it) / (their sum without it) at its last aperture. The stars are
        // taken in the order their curves end and each one leaves the sum
        // it was counted in, so that two stars ending at the same aperture
        // scale by the whole share of both, not by two overlapping shares.
        std::array<float, kTableApertures> going = sum;
        for (const int n : stars) {
            const int end = std::clamp(t.iso(n), 1, kTableApertures);
            if (end >= cur.idsref) continue;
            float& s = going[static_cast<std::size_t>(end - 1)];
            const float own = flux(t.mag(end, n));
            if (s - own <= 0.0f) continue;
            const float ratio = s / (s - own);
            for (int k = end + 1; k <= cur.idsref; ++k) sum[static_cast<std::size_t>(k - 1)] *= ratio;
            s -= own;
        }
        cur.refst.fill(99.0f);
        for (int k = 1; k <= cur.idsref; ++k) cur.refst[static_cast<std::size_t>(k - 1)] = -2.5f * std::log10(std::max(sum[static_cast<std::size_t>(k - 1)], kMagFloor));
    }
    outln("  --- Reference growth curve: (inst. mag)");
    for (int k = 1; k <= cur.idsref; ++k) outln(ff(" Aperture # ", k, cur.refst[static_cast<std::size_t>(k - 1)]));
}

// The deviation C2 of each star from the combined curve: bad (either
// way) and fuzzy (too wide) stars.
void deviations(const PhotTable& t, const RefCurve& cur, std::vector<int>& bad, std::vector<int>& fuzzy) {
    bad.clear();
    fuzzy.clear();
    for (const int n : cur.iref) {
        const int ids = std::min(t.iso(n), cur.idsref);
        if (ids <= 2) continue;  // no C2 without apertures beyond the second
        const auto d = [&](int k) { return t.mag(k, n) - cur.refst[static_cast<std::size_t>(k - 1)]; };
        const float delta = 0.6667f * d(1) + 0.3333f * d(2);
        float s = 0.0f;
        for (int k = 3; k <= ids; ++k) s += d(k);
        const float c2 = (s - static_cast<float>(ids - 2) * delta) / static_cast<float>(ids - 2);
        if (c2 > kSharp) {
            rbell(1);
            outln("  ++++WARNING: Object" + fmt::Ifull(n, 4) + ", C2=" + fmt::Fscreen(c2, 7, 3) + " deviates (too sharp) from average profile");
            bad.push_back(n);
        } else if (c2 < -kSharp) {
            outln("  ++++WARNING: Object" + fmt::Ifull(n, 4) + ", C2=" + fmt::Fscreen(c2, 6, 3) + " deviates (too fuzzy) from average profile");
            bad.push_back(n);
            fuzzy.push_back(n);
        }
    }
    outln(ff(" IBADREF ", static_cast<int>(bad.size()), static_cast<int>(fuzzy.size())));
}

// More than three relaxations: the sector is given up (false: left
// without stars) or, with a single sector and a sound candidate, takes the
// brightest such alone.
bool give_up(const Chooser& ch, std::vector<int>& taken) {
    outln("  **** GAVE UP IN FINDING REFERENCE****");
    taken.clear();
    if (ch.npsfsec > 1 || (ch.cand.empty() && ch.pool.empty())) {
        outln("   Setting Nref to 0 for this sector");
        return false;
    }
    const int n = ch.best();
    if (n == 0) {
        ch.say_none();
        outln("   Setting Nref to 0 for this sector");
        return false;
    }
    // The line says what was taken: the brightest object where that is the
    // star, else the star the judge took and why the brighter ones were not.
    if (!ch.pool.empty() && ch.pool.front() == n)
        outln("   +++ adopting the brightest object ++++");
    else
        outln("   +++ adopting object " + std::to_string(n) + ", the brightest isolated, unsaturated star ++++");
    ch.say_passed_before(n);
    taken = {n};
    return true;
}

// The automatic choice; false when the sector is left without stars.
bool automatic(Chooser& ch, std::vector<int>& taken) {
    for (;;) {
        taken.clear();
        const std::vector<int> order = ch.automatic_order();  // the brightest first
        std::size_t next = 0;
        for (; next < order.size() && static_cast<int>(taken.size()) < ch.amax; ++next) {
            const int n = order[next];
            if (!ch.is_fuzzy(n) && ch.usable(n)) taken.push_back(n);
        }
        const bool too_few = static_cast<int>(taken.size()) < std::max(ch.nrefmin, 0) || (taken.size() == 1 && ch.relax < 2);
        if (too_few) {
            if (++ch.relax > 3) return give_up(ch, taken);
            ch.relaxed();
            ch.search();
            ch.list();
            continue;
        }
        // At least one star must reach the extrapolation aperture.
        bool retry = false;
        while (std::none_of(taken.begin(), taken.end(), [&](int n) { return ch.t.iso(n) >= ch.reach(); })) {
            while (next < order.size() && (ch.is_fuzzy(order[next]) || !ch.usable(order[next]))) ++next;
            if (next < order.size()) {
                const int n = order[next++];
                if (static_cast<int>(taken.size()) < kMaxRef) {
                    outln(" ..no IDS=IEXAP, GETTING THE NEXT CANDIDATE ");
                    taken.push_back(n);
                } else {
                    outln(" ..no IDS=IEXAP, switch ref #10 ");
                    taken.back() = n;
                }
                continue;
            }
            if (ch.amax == 6) {
                outln("  ++can't find object with IDS=IEXAP, try low sig");
                ch.amax = kMaxRef;
                if (++ch.relax > 3) return give_up(ch, taken);
                ch.relaxed();
                ch.search();
                ch.list();
                retry = true;
                break;
            }
            outln("  ++ no reference with IDS>=IEXAP found ++");
            break;
        }
        if (retry) continue;
        // Fewer stars than it may take: why the brighter objects were
        // passed over.
        if (static_cast<int>(taken.size()) < ch.amax && !taken.empty()) {
            std::vector<int> passed;
            for (const int n : order) {
                if (n == taken.back()) break;
                if (std::find(taken.begin(), taken.end(), n) == taken.end()) passed.push_back(n);
            }
            ch.judge.say_passed(passed);
        }
        return true;
    }
}

}  // namespace

int refstar(RefCurve& res, const PhotTable& t, const PhotParm& parm, int nap, int& ipart, float autolim, float satlev, int nrefmin, int& iexap,
            const SectorBounds& b, int npsfsec) {
    RefRules r;
    r.sat = satlev;
    r.iexap = std::min(iexap, nap - 1);
    r.iapmin = apert.iapmin;
    r.ideld = parm.ideld;
    r.ise = std::clamp(parm.ise, 1, nap);
    const RefJudge judge(t, r);
    return refstar(res, judge, nap, ipart, autolim, nrefmin, iexap, b, npsfsec);
}

int refstar(RefCurve& res, const RefJudge& judge, int nap, int& ipart, float autolim, int nrefmin, int& iexap, const SectorBounds& b,
            int npsfsec) {
    const PhotTable& t = judge.table();
    iexap = std::min(iexap, nap - 1);
    Chooser ch(judge, nap, autolim, iexap, b, npsfsec);
    ch.nrefmin = nrefmin;
    res = RefCurve{};
    ch.search();
    ch.list();
    bool fixed = false;
    bool automatic_mode = ipart == 1;
    int complaints = 0;
    std::vector<int> stars;
    // Answers in a row that named no star: after three the question is not
    // shown again (not even its lines before the prompt) and the command
    // ends with one line.
    int refused = 0, prior = 0;
    const auto refuse = [&refused, &prior] {
        answer_refused();
        refused = prior + 1;
    };
    for (;;) {
        if (automatic_mode) {
            if (!automatic(ch, stars)) return 0;
        } else {
            if (refused >= 3) {
                no_usable_answer();
                return kRefNoAnswer;
            }
            rbell(1);
            outln("  Enter REFERENCE STAR #s for classification, Max 10");
            outln("  <cr>-brightest obj only, more-list more, auto - auto selection");
            out("    fix-fixed choices....: ");
            std::string ans(60, ' ');
            if (readstr(60, ans) == kReadEof) return command_ended() ? kRefNoAnswer : 1;
            prior = refused;
            refused = 0;
            const std::string a(trimr(ans.substr(std::min(ans.find_first_not_of(' '), ans.size()))));
            if (a.empty()) {
                // The best sound star of the sector, looked for among all
                // its measured objects.
                const int n = ch.best();
                if (n == 0) {
                    if (!ch.cand.empty() || !ch.pool.empty()) ch.say_none();
                    outln("   Setting Nref to 0 for this sector");
                    return 0;
                }
                stars = {n};
                outln(ff("  ___ default ref star # ", n, " used"));
                ch.say_passed_before(n);
            } else if (a.substr(0, 4) == "more") {
                if (ch.relax >= 2) {
                    outln();
                    outln("  +++ SORRY, can't go any fainter +++");
                    outln();
                    ch.list();
                } else {
                    ++ch.relax;
                    ch.relaxed();
                    ch.search();
                    ch.list();
                }
                continue;
            } else if (a.substr(0, 4) == "auto") {
                automatic_mode = true;
                continue;
            } else {
                std::vector<int> nums;
                if (a.substr(0, 3) == "fix") {
                    outln("  Enter objects, no warning will be given");
                    out("  : ");
                    std::string list(60, ' ');
                    if (readstr(60, list) == kReadEof) return command_ended() ? kRefNoAnswer : 1;
                    // An answer that names no object is asked for again:
                    // three in a row end the command.
                    if (!number_list(std::string(trimr(list)), kMaxRef, nums) || nums.empty()) {
                        if (npsfsec == 1) {
                            refuse();
                            continue;
                        }
                        return 0;
                    }
                    fixed = true;
                    ipart = 1;
                } else {
                    // A word that is no list of object numbers ("n", a
                    // command line that followed) names no star: the
                    // question is asked again, at most three times in a row.
                    if (!number_list(a, kMaxRef, nums) || nums.empty()) {
                        refuse();
                        continue;
                    }
                }
                if (std::any_of(nums.begin(), nums.end(), [&](int n) { return n < 1 || n > t.nob; })) {
                    outln(kOutOfBound);
                    refuse();
                    continue;
                }
                stars = nums;
                if (!fixed) {
                    bool faint = false;
                    for (const int n : stars) {
                        if (ch.is_candidate(n)) continue;
                        outln(ff("  +++WARNING: Reference star list contains", " star not in recommended list"));
                        outln(ch.line(n, t.peak(n), 0));
                        if (t.peak(n) <= 1.5f * ratio_level(t.noise(n)) || t.iso(n) <= ch.reach() / 2) {
                            outln("  ** STAR TOO FAINT OR CROWDED, TRY AGAIN:");
                            faint = true;
                        }
                    }
                    if (faint && ++complaints == 1) {
                        ch.list();
                        continue;
                    }
                    if (faint) {
                        rbell(1);
                        outln("   +++ WARNING: Reference list with faint object(s) accepted +++");
                    }
                }
            }
        }
        combine(t, stars, res);
        std::vector<int> bad, fuzzy;
        deviations(t, res, bad, fuzzy);
        if (fixed || bad.empty()) return 0;
        if (!automatic_mode) {
            rbell(1);
            outln();
            out(" Do you want to re-enter reference star list? y/n: ");
            std::string yn = " ";
            if (readstr(1, yn) == kReadEof) return command_ended() ? kRefNoAnswer : 1;
            if (yn[0] != 'y') return 0;
            ch.list();
            continue;
        }
        // The automatic set loses its too fuzzy stars.
        for (const int n : fuzzy) {
            outln(ff("  eliminated ", n));
            ch.fuzzy.push_back(n);
            stars.erase(std::remove(stars.begin(), stars.end(), n), stars.end());
        }
        if (fuzzy.empty()) return 0;
        if (stars.size() <= 1 && ch.relax < 3) {
            outln("  ** too few reference after rejection, lower sig");
            ++ch.relax;
            ch.relaxed();
            ch.search();
            ch.list();
            continue;
        }
        outln(" -- rechecking IDS after rejection --");
        if (std::none_of(stars.begin(), stars.end(), [&](int n) { return t.iso(n) >= ch.reach(); })) {
            // Another star reaching the extrapolation aperture, if there is one.
            for (const int n : ch.automatic_order()) {
                if (ch.is_fuzzy(n) || !ch.usable(n) || std::find(stars.begin(), stars.end(), n) != stars.end() || t.iso(n) < ch.reach()) continue;
                if (static_cast<int>(stars.size()) < kMaxRef) {
                    outln(" ..no IDS=IEXAP, GETTING THE NEXT CANDIDATE ");
                    stars.push_back(n);
                } else {
                    outln(" ..no IDS=IEXAP, switch ref #10 ");
                    stars.back() = n;
                }
                break;
            }
        }
        if (stars.empty()) {
            outln("   Setting Nref to 0 for this sector");
            res = RefCurve{};
            return 0;
        }
        combine(t, stars, res);
        return 0;
    }
}

namespace {

constexpr int kBlankAnswer = 3;

// The numbers, or the file, of the star set; 1 to abandon, 2 at an end
// of input at the prompt, kBlankAnswer for a blank answer at the prompt.
int set_numbers(const PhotTable& t, int npsfsec, int nsec, int irefmax, const SetSource& from, std::vector<int>& nums) {
    const bool pipe = !from.ask;
    bool missed = false;
    for (;;) {
        std::string text;
        if (pipe) {
            outln(ff(" arefname ", std::string(trimr(from.file))));
            text = std::string(trimr(from.file));
        } else {
            out("  Enter reference star numbers (max:" + fmt::Iscreen(irefmax, 3) + ") MFO format, or file name:");
            std::string ans(110, ' ');
            if (const int st = readstr(110, ans); st != kReadDone) return st == kReadEof ? 2 : 1;
            const std::size_t first = ans.find_first_not_of(' ');
            if (first == std::string::npos) return kBlankAnswer;
            text = std::string(trimr(ans.substr(first)));
        }
        if (number_list(text, kMaxSetRead, nums)) {
            if (std::any_of(nums.begin(), nums.end(), [&](int n) { return n < 1 || n > t.nob; })) {
                outln(kOutOfBound);
                if (pipe) return 1;
                answer_refused();
                continue;
            }
            return 0;
        }
        // A file name.
        std::string name = text.substr(0, text.find(' '));
        if (name.find('.') == std::string::npos) {
            name += ".ref";
            outln(ff(" filname ", name));
        }
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".ref") == 0 && nsec > 0) name += "." + std::to_string(nsec % 10);
        outln("  .... ref star file name: " + fmt::A(name, 20));
        std::ifstream f(name);
        if (!f) {
            if (!missed) {
                outln(" +++ no .ref file, try again +++ ");
                missed = true;
                answer_refused();
                continue;
            }
            outln(" +++ no .ref file, aborting photometry +++");
            return 1;
        }
        std::string line;
        std::getline(f, line);  // the header
        int pos = 0;
        nums.clear();
        while (pos < kMaxSetRead && std::getline(f, line)) {
            ++pos;
            std::vector<float> v;
            for (const std::string& w : list_values(line)) {
                if (isblank_text(w)) continue;
                float x = 0.0f;
                if (!read_real(trimr(w.substr(w.find_first_not_of(' '))), x)) break;
                v.push_back(x);
            }
            const std::size_t need = npsfsec == 0 ? 1 : 3;
            if (v.size() < need) {
                outln(ff(" +++ read error, object ", pos));
                continue;
            }
            if (npsfsec == 0) {
                const int n = nint(v[0]);
                if (n < 1 || n > t.nob) {
                    outln(ff(" +++ read error, object ", pos));
                    continue;
                }
                nums.push_back(n);
                continue;
            }
            int found = 0;
            for (int n = 1; n <= t.nob && found == 0; ++n)
                if (std::fabs(v[1] - t.x(n)) <= kMatch && std::fabs(v[2] - t.y(n)) <= kMatch) found = n;
            if (found == 0) {
                outln("  +++  #" + fmt::Iscreen(pos, 2) + "  No object within 2 pix at " + fmt::Fscreen(v[1], 6, 0) + fmt::Fscreen(v[2], 6, 0));
                continue;
            }
            nums.push_back(found);
        }
        return 0;
    }
}

}  // namespace

int inrefst(RefSet& set, const PhotTable& t, const PhotParm& parm, int nap, int npsfsec, float sat, int irefmax, int nsec, int ipsfextend,
            int iexap, const SectorBounds& picture, const SetSource& from, bool* input_ended) {
    RefRules r;
    r.sat = sat;
    r.iexap = std::min(iexap, nap - 1);
    r.iapmin = apert.iapmin;
    r.ideld = parm.ideld;
    r.ise = std::clamp(parm.ise, 1, nap);
    const RefJudge judge(t, r);
    return inrefst(set, judge, nap, npsfsec, irefmax, nsec, ipsfextend, iexap, picture, from, input_ended);
}

int inrefst(RefSet& set, const RefJudge& judge, int nap, int npsfsec, int irefmax, int nsec, int ipsfextend, int iexap,
            const SectorBounds& picture, const SetSource& from, bool* input_ended) {
    const PhotTable& t = judge.table();
    const float sat = judge.sat();
    outln(ff("napp in inrefst ", nap, "  itqspipe ", from.ask ? 0 : 1));
    if (input_ended != nullptr) *input_ended = false;
    std::vector<int> nums;
    const int st = set_numbers(t, npsfsec, nsec, irefmax, from, nums);
    if (st != 0 && st != kBlankAnswer) {
        if (input_ended != nullptr) *input_ended = st == 2;
        return 1;
    }
    set = RefSet{};
    const auto keep = [&](int n) {
        GrowthCurve c{};
        for (int k = 1; k <= kTableApertures; ++k) c[static_cast<std::size_t>(k - 1)] = t.mag(k, n);
        set.refst.push_back(c);
        set.refpk.push_back(t.peak(n));
        set.idsref.push_back(ipsfextend == 1 ? iexap : t.iso(n));
        set.iref.push_back(n);
        set.psfpx.push_back(t.x(n));
        set.psfpy.push_back(t.y(n));
        outln(" Ref star#" + fmt::Iscreen(set.nref(), 3) + " xov#" + fmt::Iscreen(n, 5) + " @" + fmt::Fscreen(t.x(n), 8, 2) + fmt::Fscreen(t.y(n), 8, 2) + "  ids" +
              fmt::Iscreen(set.idsref.back(), 3));
    };
    // The star that a single sector over the whole picture takes by
    // default: the best sound object (refjudge.h), alone, without the
    // checks of a typed list (as there, its curve may end before the last
    // aperture).
    const auto take_best = [&] {
        Chooser ch(judge, nap, sat, std::min(iexap, nap - 1), picture, npsfsec);
        ch.search();
        const int n = ch.best();
        if (n == 0) {
            if (!ch.cand.empty() || !ch.pool.empty()) ch.say_none();
            return;
        }
        outln(ff("  ___ default ref star # ", n, " used"));
        ch.say_passed_before(n);
        keep(n);
    };
    if (st == kBlankAnswer) {
        take_best();
        return 0;
    }
    const bool pipe = !from.ask;
    // A typed star's curve reaches the last aperture, or as far as the
    // stars' curves reach on this frame when most end before it (on a sky
    // without noise they end where their light does, with a largest
    // diameter far beyond the stars where the sky's noise does).
    const int stars_reach = judge.stars_reach();
    const int least = stars_reach > 0 ? std::min(nap, stars_reach) : nap;
    for (const int n : nums) {
        if (set.nref() >= irefmax) break;
        if (t.iso(n) < least) {
            outln(" ++ obj" + fmt::Iscreen(n, 6) + " with ids = " + fmt::Iscreen(t.iso(n), 2) + " too small. Not used");
            continue;
        }
        // Saturated: the peak with its sky (the pixel's value) above the
        // saturation level.  The net peak alone would let a star clipped
        // on a bright sky through.
        if (t.peak(n) + t.skyv(n) > sat) {
            outln(" ++ obj" + fmt::Iscreen(n, 6) + " saturated (pk:" + fmt::Fscreen(t.peak(n), 7, 0) + ").  Not used");
            continue;
        }
        if (judge.sn(n) < kMinSn) {
            outln(" ++ obj" + fmt::Iscreen(n, 6) + " S/N = " + fmt::Fscreen(judge.sn(n), 5, 1) + " too low.  Not used");
            continue;
        }
        // The pipeline's file holds what its own selection kept, judged
        // among the candidates alone: here every object of the list and
        // every pixel of the star's apertures are known.
        if (pipe && !judge.sound(n)) {
            outln(" ++ obj" + fmt::Iscreen(n, 6) + " " + ref_fault_text(judge.fault(n)) + ".  Not used");
            continue;
        }
        keep(n);
    }
    if (pipe && set.nref() == 0 && !nums.empty()) take_best();
    return 0;
}

}  // namespace xov
