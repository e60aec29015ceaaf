// Enter at every question of every command word: the command level (with
// its display and section words), "posf" and "mfo", each run by the real
// program on a 16-bit star frame with saturated stars bleeding along their
// columns (two share a column, a faint star sits on a trail), cosmic-ray
// hits and a noisy sky, with twenty blank lines after the word and then
// the script's next command.  Each word must end, show no question more
// than three times in a row, let the next command run, and leave every
// frame and every picture on disk with its stars and its sky, unless
// changing them is the word's purpose, and then only as that purpose says.
// Once more each word is given the end of input right after it: the
// program ends cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "interp/cmdtable.h"
#include "interp/displaylevel.h"
#include "interp/mfolevel.h"
#include "interp/posflevel.h"
#include "support/bleedframe.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using xovtest::FrameSpec;
using xovtest::FrameStar;
using xovtest::Image;
using xovtest::TempDir;
using xovtest::XovJob;
using xovtest::XovRun;

constexpr int kSize = 128;
constexpr double kSky = 1000.0;
constexpr int kBlanks = 20;
// The second exposure lies this far from the first.
constexpr int kDi = 3, kDj = -2;

// The stars whose fluxes are checked: bright, unsaturated, away from the
// trails and the edges.
const std::vector<FrameStar>& check_stars() {
    static const std::vector<FrameStar> s = {
        {24.3, 24.6, 120000.0}, {104.6, 26.2, 200000.0}, {26.4, 104.8, 90000.0}, {100.7, 100.1, 160000.0}, {45.2, 70.3, 150000.0}};
    return s;
}

FrameSpec field(int di, int dj, std::uint32_t seed) {
    FrameSpec f;
    f.ni = f.nj = kSize;
    f.sky = kSky;
    f.cosmics = 6;
    f.seed = seed;
    for (const FrameStar& s : check_stars()) f.stars.push_back({s.x + di, s.y + dj, s.flux});
    // Two saturated stars sharing a column, their trails joining, a faint
    // star on the trail, and a few faint ones.
    for (const FrameStar& s : std::vector<FrameStar>{{80.4, 60.3, 3.0e6},
                                                     {80.6, 84.1, 8.0e5},
                                                     {80.5, 40.2, 6000.0},
                                                     {60.2, 110.4, 8000.0},
                                                     {110.3, 60.6, 5000.0},
                                                     {40.8, 40.1, 12000.0}})
        f.stars.push_back({s.x + di, s.y + dj, s.flux});
    return f;
}

const Image& picture(int which) {
    static const Image star = xovtest::draw_bleed_frame(field(0, 0, 1));
    static const Image star2 = xovtest::draw_bleed_frame(field(kDi, kDj, 2));
    static const Image flat = [] {
        Image im(kSize, kSize, 0);
        std::mt19937_64 gen(3);
        std::normal_distribution<double> n(0.0, 30.0);
        for (int j = 1; j <= kSize; ++j)
            for (int i = 1; i <= kSize; ++i) im.at(i, j) = static_cast<int>(std::lround(10000.0 * (1.0 + 0.05 * (i - 64) / 64.0) + n(gen)));
        return im;
    }();
    return which == 0 ? star : which == 1 ? star2 : flat;
}

// The frames and lists before the word: the three pictures read, the
// lists of frames 1 and 2 found.
const std::string kSetup = "rdis 1 star\nrdis 2 star2\nrdis 3 flat\nfind 1\ns1\n\n\nfind 2\ns2\n\n\n";
// The frames and lists put back after each word.
const std::string kRestore = "rdis 1 star\nrdis 2 star2\nrdis 3 flat\nrpof 1 s1\nrpof 2 s2\n";
// The prompt of the first command after the set-up.
const std::string kStart = "xov  6>> ";
const std::string kMark = "SWEEP-MARK-";
const std::string kWordMark = "SWEEP-WORD-";

const char* const kNames[3] = {"star", "star2", "flat"};

// The three pictures as a detector writes them: unsigned 16-bit with the
// saturation card.
void write_pictures(const TempDir& dir) {
    std::filesystem::create_directory(dir.path() / "first");
    for (int k = 0; k < 3; ++k) {
        const Image& im = picture(k);
        const std::string name = std::string(kNames[k]) + ".fits";
        ASSERT_EQ(xovtest::write_fits(dir.file(name), {{im.ni, im.nj, USHORT_IMG, {"SATURATE = 60000"}, [&im](int i, int j) { return im.at(i, j); }}}),
                  0);
        std::filesystem::copy_file(dir.file(name), dir.path() / "first" / name);
    }
}

// Stand-ins for the viewers, the catalogue fetcher and the galaxy fitter.
void write_standins(const TempDir& dir) {
    std::filesystem::create_directory(dir.path() / "bin");
    for (const char* prog : {"ds9", "saoimage", "xpaset", "xpaget", "dsstub", "galfit"})
        dir.write_executable(std::string("bin/") + prog, "#!/bin/sh\necho \"$0 $*\" >> standin.log\nexit 0\n");
    dir.write_executable("bin/wget", "#!/bin/sh\nexit 4\n");
    // The mark of case N: keeps the pictures on disk as the word left them
    // in afterN/ and puts the originals back.
    dir.write("keep.sh", "echo " + kMark + "$1\nmkdir after$1\ncp star.fits star2.fits flat.fits after$1/\ncp first/*.fits .\n");
}

std::vector<std::string> env_of(const TempDir& dir) {
    return {"PATH=" + dir.file("bin"), "XOV_DS=dsstub", "HOME=" + dir.path().string(), "DISPLAY=",
            "XOV_CATHOST=http://127.0.0.1:9", "XOV_CATMIRROR=http://127.0.0.1:9"};
}


enum class Level { command, posf, mfo };

struct Case {
    Level level;
    std::string word;  // as typed, without its trailing blanks
    std::string args;  // typed after the word
};

std::string name_of(const Case& c) {
    const char* lv = c.level == Level::command ? "" : c.level == Level::posf ? "posf " : "mfo ";
    return std::string(lv) + c.word + (c.args.empty() ? "" : " " + c.args);
}

// The case's part of a script: the word, the blanks, "q" to leave a
// sub-level the word entered or stayed in, the mark as the script's next
// command (whose shell line also keeps the pictures on disk as the word
// left them and puts the originals back), "q" again for a level the mark
// found itself in, the frames written, and the frames and lists as they
// were before the word.
std::string case_lines(const Case& c, std::size_t k) {
    const std::string n = std::to_string(k);
    std::string s;
    if (c.level == Level::posf) s += "posf\n";
    if (c.level == Level::mfo) s += "mfo\n";
    s += c.word + (c.args.empty() ? "" : " " + c.args) + "\n";
    s += std::string(kBlanks, '\n') + "q\n%sh keep.sh " + n + "\nq\n";
    for (int f = 1; f <= 3; ++f) s += "wdis " + std::to_string(f) + " o" + std::to_string(f) + "_" + n + "\n\n";
    return s + kRestore;
}

// A run of one case with the end of input after its word.
std::string end_of_input_script(const Case& c) {
    std::string s = kSetup;
    if (c.level == Level::posf) s += "posf\n";
    if (c.level == Level::mfo) s += "mfo\n";
    return s + c.word + (c.args.empty() ? "" : " " + c.args) + "\n";
}

std::string trim(std::string_view v) {
    const auto b = v.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(v.substr(b, v.find_last_not_of(' ') - b + 1));
}

// The words of the command level, the display level and the section
// level; the exit words and the sub-levels' own runs left out.
std::vector<std::string> command_words() {
    std::vector<std::string> w;
    for (const xov::CmdRow& row : xov::cmdtable())
        if (row.kind == xov::RowKind::words)
            for (std::string_view x : row.words) w.emplace_back(x);
    for (const xov::DisplayRow& row : xov::display_table()) w.emplace_back(row.word);
    for (const char* x : {"rd8k", "setm", "scpo", "sect", "mkba"}) w.emplace_back(x);
    return w;
}

std::vector<std::string> level_words(const std::vector<std::string_view>& words) {
    std::vector<std::string> w;
    for (std::string_view x : words) {
        const std::string t = trim(x);
        if (t != "q" && t != "xov" && t != "qns") w.push_back(t);
    }
    return w;
}

// What a word may do to a picture with Enter at its questions.
enum class Effect {
    keep,        // stars within 2 %, sky within its noise, size kept
    permute,     // the same pixels in other places (turns and mirrors)
    sky_free,    // stars kept, the sky level changed (sky subtraction)
    documented,  // a conversion or a resampling checked by its own tests
};

// The words whose purpose is to change the frame named in their first
// argument (or the listed picture of "mfo"), with what they may do.
Effect effect_of(Level level, const std::string& word) {
    static const std::map<std::string, Effect> command = {
        {"mirj", Effect::permute}, {"miri", Effect::permute}, {"r90", Effect::permute}, {"r90c", Effect::permute},
        {"r180", Effect::permute},
        // Sky subtraction of spectra along the slit.
        {"sksx", Effect::sky_free}, {"sksy", Effect::sky_free},
        // Magnitudes in hundredths; shrinking by the offered factor.
        {"amag", Effect::documented}, {"dmag", Effect::documented}, {"shk", Effect::documented},
    };
    static const std::map<std::string, Effect> mfo = {
        {"r90", Effect::permute}, {"r90c", Effect::permute}, {"r180", Effect::permute}, {"mirj", Effect::permute},
        {"miri", Effect::permute},
    };
    const auto& m = level == Level::mfo ? mfo : command;
    const auto it = m.find(word);
    return it == m.end() ? Effect::keep : it->second;
}

double median_of(std::vector<int> v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

// Flux within 6 pixels of (x, y) above the picture's median.
double flux_at(const Image& p, double x, double y, double sky) {
    double sum = 0.0;
    for (int j = static_cast<int>(y) - 7; j <= static_cast<int>(y) + 8; ++j)
        for (int i = static_cast<int>(x) - 7; i <= static_cast<int>(x) + 8; ++i)
            if (i >= 1 && j >= 1 && i <= p.ni && j <= p.nj && std::hypot(i - x, j - y) <= 6.0) sum += p.at(i, j) - sky;
    return sum;
}

// What is wrong with picture `now` against `was` (the picture `which`),
// or empty.
std::string judge(const Image& was, const Image* now, int which, Effect effect) {
    if (now == nullptr) return "the picture is gone";
    if (effect == Effect::documented) return {};
    if (effect == Effect::permute) {
        std::vector<int> a = was.v, b = now->v;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        return a == b ? std::string() : "not the same pixels in other places";
    }
    if (now->ni != was.ni || now->nj != was.nj)
        return "size " + std::to_string(now->ni) + " x " + std::to_string(now->nj);
    const double sky0 = median_of(was.v), sky1 = median_of(now->v);
    std::string why;
    if (effect == Effect::keep && std::fabs(sky1 - sky0) > 3.0)
        why += "sky " + std::to_string(sky0) + " -> " + std::to_string(sky1) + "; ";
    if (which < 2) {
        const double di = which == 1 ? kDi : 0, dj = which == 1 ? kDj : 0;
        for (const FrameStar& s : check_stars()) {
            const double f0 = flux_at(was, s.x + di, s.y + dj, sky0), f1 = flux_at(*now, s.x + di, s.y + dj, sky1);
            if (std::fabs(f1 / f0 - 1.0) > 0.02)
                why += "star at " + std::to_string(s.x + di) + " " + std::to_string(s.y + dj) + ": " + std::to_string(f0) + " -> " +
                       std::to_string(f1) + "; ";
        }
    }
    return why;
}

std::unique_ptr<Image> read_image(const TempDir& dir, const std::string& name) {
    if (!dir.exists(name + ".fits")) return nullptr;
    const auto f = xovtest::read_fits(dir.file(name + ".fits"));
    if (f.status != 0) return nullptr;
    auto im = std::make_unique<Image>(static_cast<int>(f.n1), static_cast<int>(f.n2), 0);
    im->v = f.pix;
    return im;
}

// The longest run of one question shown again and again: a question is
// a text ending in ": ", "? " or "): " that asks ("Enter", "enter", "Do
// you", "y/n"); lines between two showings that ask nothing do not break
// the run.
int longest_run(const std::string& text, std::string& which) {
    int best = 0, run = 0;
    std::string last;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = std::string::npos;
        for (const char* tail : {": ", "? ", "): "}) {
            const std::size_t at = text.find(tail, from);
            if (at != std::string::npos) end = std::min(end, at + std::string_view(tail).size());
        }
        if (end == std::string::npos) break;
        std::size_t begin = text.rfind('\n', end - 1);
        begin = begin == std::string::npos || begin < from ? from : begin + 1;
        const std::string q = trim(text.substr(begin, end - begin));
        from = end;
        const bool asks = q.find("Enter") != std::string::npos || q.find("enter") != std::string::npos ||
                          q.find("ENTER") != std::string::npos || q.find("Do you") != std::string::npos ||
                          q.find("y/n") != std::string::npos;
        if (!asks) continue;
        run = q == last ? run + 1 : 1;
        last = q;
        if (run > best) {
            best = run;
            which = q;
        }
    }
    return best;
}

// The faults of case k of a batch run in dir: its part of the output runs
// from the mark of the case before it (or the first prompt after the
// set-up) to its own mark.
void check_case(const Case& c, std::size_t k, const TempDir& dir, const std::string& output, std::size_t& from,
                std::vector<std::string>& faults) {
    const std::string name = name_of(c);
    const std::size_t mark = output.find(kMark + std::to_string(k) + "\n", from);
    if (mark == std::string::npos) faults.push_back(name + ": the script's next command did not run");
    std::string q;
    const int n = longest_run(output.substr(from, mark == std::string::npos ? std::string::npos : mark - from), q);
    if (n > 3) faults.push_back(name + ": \"" + q + "\" shown " + std::to_string(n) + " times in a row");
    if (mark == std::string::npos) return;
    from = mark;
    // With a second number typed the word may do what the user asked of
    // it (a limit of 2, a frame to overwrite): only the questions are
    // judged then.
    if (c.args == "1 2") return;
    // The frames: the word's own frame may change by its purpose; the
    // others keep what they hold.
    const bool typed = c.args == "1";
    const std::string after = "_" + std::to_string(k);
    for (int f = 1; f <= 3; ++f) {
        const Effect e = typed && f == 1 && c.level == Level::command ? effect_of(c.level, c.word) : Effect::keep;
        // "mfo" works in frame 1, which then holds the picture last read.
        if (c.level == Level::mfo && f == 1) continue;
        const auto now = read_image(dir, "o" + std::to_string(f) + after);
        const std::string why = judge(picture(f - 1), now.get(), f - 1, e);
        if (!why.empty()) faults.push_back(name + ": frame " + std::to_string(f) + ": " + why);
    }
    // The pictures on disk as the word left them: "mfo" words listed
    // picture 1 (star).
    for (int m = 0; m < 3; ++m) {
        const Effect e = c.level == Level::mfo && typed && m == 0 ? effect_of(c.level, c.word) : Effect::keep;
        const auto now = read_image(dir, "after" + std::to_string(k) + "/" + kNames[m]);
        const std::string why = judge(picture(m), now.get(), m, e);
        if (!why.empty()) faults.push_back(name + ": " + kNames[m] + ".fits: " + why);
    }
}

// A quarter of the machine: the other tests run beside these.
int parallel_runs() { return static_cast<int>(std::max(2u, std::thread::hardware_concurrency() / 4)); }

// Cases run one after another in one run of the program.
constexpr std::size_t kBatch = 12;

// Runs the cases with Enter at every question, a batch of them in one run
// of the program, and those with frame 1 once more each with the end of
// input after the word, and reports every fault.
void sweep(const std::vector<Case>& cases) {
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<XovJob> jobs;
    auto add_job = [&](const std::string& script) {
        dirs.push_back(std::make_unique<TempDir>());
        write_pictures(*dirs.back());
        write_standins(*dirs.back());
        jobs.push_back(XovJob{dirs.back().get(), script, env_of(*dirs.back())});
    };
    for (std::size_t b = 0; b < cases.size(); b += kBatch) {
        std::string script = kSetup;
        for (std::size_t k = b; k < std::min(b + kBatch, cases.size()); ++k) script += case_lines(cases[k], k);
        add_job(script + "stop\n");
    }
    const std::size_t batches = jobs.size();
    std::vector<const Case*> ended;
    for (const Case& c : cases)
        if (c.args == "1") {
            add_job(end_of_input_script(c));
            ended.push_back(&c);
        }
    const std::vector<XovRun> runs = xovtest::run_xov_many(jobs, parallel_runs(), 300);
    std::vector<std::string> faults;
    for (std::size_t j = 0; j < batches; ++j) {
        const XovRun& r = runs[j];
        const std::size_t b = j * kBatch;
        if (r.status != 0) faults.push_back(name_of(cases[b]) + " and the words after it: status " + std::to_string(r.status));
        if (r.output.find("  ...Exit xov: ") == std::string::npos)
            faults.push_back(name_of(cases[b]) + " and the words after it: the run did not end at stop");
        std::size_t from = r.output.find(kStart);
        if (from == std::string::npos) from = 0;
        for (std::size_t k = b; k < std::min(b + kBatch, cases.size()); ++k) check_case(cases[k], k, *dirs[j], r.output, from, faults);
    }
    for (std::size_t e = 0; e < ended.size(); ++e) {
        const XovRun& r = runs[batches + e];
        if (r.status != 0 || r.output.find("  ...Exit xov: ") == std::string::npos)
            faults.push_back(name_of(*ended[e]) + " then end of input: status " + std::to_string(r.status) + ", no exit line");
    }
    std::string text;
    for (const std::string& f : faults) text += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << text;
}

// The command words from `first` to before `last` (indexes into the
// list), with frame 1 and with frames 1 and 2.  (Typed alone, a word
// that asks for its frame ends at that question: the frame question's
// own tests show it.)
std::vector<Case> command_cases(std::size_t first, std::size_t last) {
    const std::vector<std::string> w = command_words();
    std::vector<Case> c;
    for (std::size_t k = first; k < std::min(last, w.size()); ++k)
        for (const char* args : {"1", "1 2"}) c.push_back(Case{Level::command, w[k], args});
    return c;
}

constexpr std::size_t kPart = 95;

TEST(EnterSweep, CommandWordsFirstPart) { sweep(command_cases(0, kPart)); }
TEST(EnterSweep, CommandWordsSecondPart) { sweep(command_cases(kPart, 2 * kPart)); }
TEST(EnterSweep, CommandWordsLastPart) {
    ASSERT_LE(command_words().size(), 4 * kPart);
    sweep(command_cases(2 * kPart, 4 * kPart));
}

TEST(EnterSweep, PosfWords) {
    std::vector<Case> c;
    for (const std::string& w : level_words(xov::posf_words()))
        for (const char* args : {"", "1", "1 2"}) c.push_back(Case{Level::posf, w, args});
    sweep(c);
}

TEST(EnterSweep, MfoWords) {
    std::vector<Case> c;
    for (const std::string& w : level_words(xov::mfo_words()))
        for (const char* args : {"", "1", "1 2"}) c.push_back(Case{Level::mfo, w, args});
    sweep(c);
}

// Answers that do not read: every command word, with its frame and
// without, then three or twelve lines of words that are no answer to any
// question (each another, "zq1" to "zq12", so that no question is ended by
// seeing one answer again), then the script's next command.  Every
// question asks again at most three times in a row and then ends its
// command with one line, and a command line read where a question asks
// again is the command: so the next command runs, with three such lines
// too.  (The words of the levels whose prompts take
// commands - posf, mfo, dsut, cc and help - are left out: there "zq" is a
// command.)
struct JunkCase {
    int junk;          // lines that do not read
    const char* args;  // typed after the word
};

class JunkAnswerSweep : public ::testing::TestWithParam<JunkCase> {};

TEST_P(JunkAnswerSweep, EveryCommandWordLetsTheNextCommandRun) {
    const JunkCase jc = GetParam();
    constexpr std::size_t kWordsPerRun = 24;
    const std::set<std::string> levels = {"posf", "mfo", "dsut", "cc", "help", "hlp"};
    const std::set<std::string> four_texts = {"pipa"};
    std::vector<std::string> words;
    for (const std::string& w : command_words())
        if (levels.count(w) == 0) words.push_back(w);
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<XovJob> jobs;
    for (std::size_t b = 0; b < words.size(); b += kWordsPerRun) {
        std::string script = kSetup;
        for (std::size_t k = b; k < std::min(b + kWordsPerRun, words.size()); ++k) {
            script += "%echo " + kWordMark + std::to_string(k) + "\n" + words[k] + jc.args + "\n";
            for (int n = 1; n <= jc.junk; ++n) script += "zq" + std::to_string(n) + "\n";
            // With twelve, "q" leaves a sub-level the word may have
            // entered; with three, the next line is the next command.
            script += std::string(jc.junk > 3 ? "q\n" : "") + "%echo " + kMark + std::to_string(k) + "\nq\n" + kRestore;
        }
        dirs.push_back(std::make_unique<TempDir>());
        write_pictures(*dirs.back());
        write_standins(*dirs.back());
        jobs.push_back(XovJob{dirs.back().get(), script + "stop\n", env_of(*dirs.back())});
    }
    const std::vector<XovRun> runs = xovtest::run_xov_many(jobs, parallel_runs(), 300);
    std::vector<std::string> faults;
    for (std::size_t j = 0; j < runs.size(); ++j) {
        const XovRun& r = runs[j];
        for (std::size_t k = j * kWordsPerRun; k < std::min((j + 1) * kWordsPerRun, words.size()); ++k) {
            // The word's part of the output: from its own line to the next word's.
            const std::size_t from = r.output.find(kWordMark + std::to_string(k) + "\n");
            if (from == std::string::npos) {
                faults.push_back(words[k] + jc.args + ": the word did not run");
                continue;
            }
            const std::size_t to = r.output.find(kWordMark + std::to_string(k + 1) + "\n", from);
            const std::string part = r.output.substr(from, to == std::string::npos ? std::string::npos : to - from);
            // A line read where a question asks again after a refusal that
            // is a command is taken as the command; only a word whose first
            // four questions take any words as their answers (file names,
            // a filter order) reads the next line, rightly, as an answer.
            if (part.find(kMark + std::to_string(k) + "\n") == std::string::npos && (jc.junk > 3 || four_texts.count(words[k]) == 0))
                faults.push_back(words[k] + jc.args + ": the script's next command did not run");
            std::string q;
            const int n = longest_run(part, q);
            if (n > 3) faults.push_back(words[k] + jc.args + ": \"" + q + "\" shown " + std::to_string(n) + " times in a row");
        }
    }
    std::string text;
    for (const std::string& f : faults) text += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << text;
}

INSTANTIATE_TEST_SUITE_P(Lines, JunkAnswerSweep,
                         ::testing::Values(JunkCase{3, " 1"}, JunkCase{3, ""}, JunkCase{12, " 1"}, JunkCase{12, ""}),
                         [](const auto& info) {
                             return std::to_string(info.param.junk) + (std::string_view(info.param.args).empty() ? "Bare" : "WithFrame");
                         });

// Two exposures whose stars lie 3 and -2 pixels apart: Enter at every
// question of "clcr" takes the shift the stars share, so the hits of both
// are cleaned and every star keeps its light (the shift 0 0 offered
// before took every star for a hit and cleaned a quarter of its light
// away); "crm2" maps the hits, not the stars.
TEST(EnterSweep, TwoExposuresAreComparedWhereTheirStarsAgree) {
    TempDir dir;
    write_pictures(dir);
    write_standins(dir);
    const XovRun r = xovtest::run_xov(dir,
                                      "rdis 1 star\nrdis 2 star2\nclcr 1 2\n\n\nwdis 1 c1\n\nwdis 2 c2\n\n"
                                      "rdis 1 star\nrdis 2 star2\ncrm2 1 2\n\n\n\n\n\n\nwdis 3 map\n\nstop\n",
                                      env_of(dir));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("(deflt:  3 -2)"), std::string::npos) << r.output;
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(kNames[k]);
        // The exposure drawn without its hits: its stars are the truth.
        FrameSpec spec = k == 0 ? field(0, 0, 1) : field(kDi, kDj, 2);
        spec.cosmics = 0;
        const Image clean = xovtest::draw_bleed_frame(spec);
        const auto now = read_image(dir, "c" + std::to_string(k + 1));
        ASSERT_NE(now, nullptr) << r.output;
        // The level matching moves frame 1 by a few counts: the stars are
        // judged on their own sky.
        EXPECT_EQ(judge(clean, now.get(), k, Effect::sky_free), "") << r.output;
        int cleaned = 0, hits = 0;
        for (int j = 1; j <= kSize; ++j)
            for (int i = 1; i <= kSize; ++i) {
                if (picture(k).at(i, j) - clean.at(i, j) <= 1000) continue;
                // Hits on a star or a trail, or whose partner lies outside
                // the other picture, may stay.
                ++hits;
                cleaned += std::fabs(now->at(i, j) - clean.at(i, j)) < 200.0;
            }
        EXPECT_GE(cleaned, hits / 2) << cleaned << " of " << hits << "\n" << r.output;
    }
    // The map flags the hits of the first exposure, not its stars.
    const auto map = read_image(dir, "map");
    ASSERT_NE(map, nullptr) << r.output;
    for (const FrameStar& s : check_stars())
        EXPECT_EQ(map->at(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y))), 0) << s.x << " " << s.y;
}

}  // namespace
