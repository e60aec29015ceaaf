// The survey pipeline's drivers through the real program: "pipe", "pipf",
// "piph" and "pipa" on small generated pointings, with the catalogue
// stand-in serving the bright stars.
#include <gtest/gtest.h>
#include <fitsio.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/fitsfixture.h"
#include "support/mosaicfixture.h"
#include "support/piperun.h"
#include "support/testsupport.h"

namespace {

using xovtest::find_out;
using xovtest::in_order;
using xovtest::PipeRun;
using xovtest::TempDir;
using xovtest::XovRun;

// A pointing of `nchips` 400 x 400 chips in g, r (shifted by 6, -4) and,
// with three filters, i (shifted by -5, 3): a grid of 4 x 4 isolated stars
// and one saturated star on every chip.
xovtest::Mosaic pointing(int nchips, int nfilters) {
    // Builds the pointing from scratch rather than with a two-filter helper, because the number of
    // chips and filters varies between tests; nfilters must be 1 to 3, since the table below holds
    // only two extra filters.
    xovtest::Mosaic m;
    m.pointing = "D3";
    m.nchips = nchips;
    m.ni = m.nj = 400;
    // The first filter keeps the defaults of MosaicFilter; every later filter takes its name and
    // pixel shift from the table.
    m.filters = {xovtest::MosaicFilter{}};
    const std::vector<std::tuple<std::string, double, double>> more = {{"r", 6.0, -4.0}, {"i", -5.0, 3.0}};
    // Filter f takes table entry f - 1, so nfilters = 3 adds r shifted by (6, -4) and then i
    // shifted by (-5, 3).
    for (int f = 1; f < nfilters; ++f) {
        xovtest::MosaicFilter mf;
        mf.name = std::get<0>(more[static_cast<std::size_t>(f - 1)]);
        mf.dx = std::get<1>(more[static_cast<std::size_t>(f - 1)]);
        mf.dy = std::get<2>(more[static_cast<std::size_t>(f - 1)]);
        m.filters.push_back(mf);
    }
    xovtest::add_star_grid(m, 4, 4, 55.0, 55.0);
    // Converting pixel (250, 240) through the first filter's coordinates of chip c puts the
    // saturated star at that pixel on every chip.
    for (int c = 1; c <= nchips; ++c) {
        double ra = 0, dec = 0;
        m.wcs(1, c).sky(250.0, 240.0, ra, dec);
        m.saturated.push_back({ra, dec, 4.0e6, 12});
    }
    return m;
}

// Searches the whole output, not line by line, so a text can match inside a longer line; the
// trailing blank in texts such as "Processing chip  1 " keeps chip 1 from matching chips 10 to 19.
bool has(const XovRun& r, const std::string& text) { return r.output.find(text) != std::string::npos; }
// Each search resumes one character after the last match, so overlapping occurrences count: "aa"
// is found twice in "aaa".
int count(const XovRun& r, const std::string& text) {
    int n = 0;
    for (std::size_t at = r.output.find(text); at != std::string::npos; at = r.output.find(text, at + 1)) ++n;
    return n;
}

// Waits (at most 20 s) for a file that a background program writes.
bool appears(const TempDir& dir, const std::string& name) {
    // 400 checks 50 ms apart give the 20 s limit, and the loop returns as soon as the file is
    // seen, so a fast writer costs little.
    for (int k = 0; k < 400; ++k) {
        if (dir.exists(name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The files of one chip of a two-filter run, mask file and control file
// apart.
std::vector<std::string> chip_files(int c, bool finding, bool phot) {
    // The files are fixed to pointing D3 and filters g and r. For example, c = 2 with finding
    // gives D3^2.pos and D3^2gsat.pos, and phot adds D3^2g.ref, D3^2g.phm, D3^2g.pc2 and the same
    // three for r.
    const std::string s = "D3^" + std::to_string(c);
    std::vector<std::string> v;
    if (finding) v.insert(v.end(), {s + ".pos", s + "gsat.pos"});
    if (phot) v.insert(v.end(), {s + "g.ref", s + "g.phm", s + "g.pc2", s + "r.ref", s + "r.phm", s + "r.pc2"});
    return v;
}

void remove_products(const TempDir& dir) {
    // Deletes per-chip products (D3^...), control files (D3_ names containing .hdr) and written
    // masks (containing mk.fits). It also deletes per-pointing files (D3. names), which include
    // D3.sta, D3.shf and D3.RESAMPLE with its .B copy. The input images D3_g.fits and so on lack
    // .hdr and survive. So do mask inputs such as mk_g.fits, which do not contain "mk.fits".
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        if (n.rfind("D3^", 0) == 0 || (n.rfind("D3_", 0) == 0 && n.find(".hdr") != std::string::npos) ||
            n.find("mk.fits") != std::string::npos || n.rfind("D3.", 0) == 0)
            std::filesystem::remove(e.path());
    }
}

// A line printed by "pset list". Finding it shows that the pipeline command returned and the
// script went on to its next command.
const char* const kSwitchOff = " itqspipe: 0 - photometry pipeline switch (turned on when called";

TEST(PipelineDrivers, PipeThenPipfAndPiph) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing(3, 2)), 0);
    PipeRun pr(dir);
    // Each script line answers one prompt in turn: the command, the image names, the mask line,
    // the filter numbers for finding, then "pset list" and "stop". As the cases below show, "pipe
    // 0" covers chips 1 to 3 here, "pipe 2 0" only chip 2, and "pipf 2 40" chips 2 to 3.
    XovRun r = pr.run("pipe 0\nD3_g D3_r\nauto\n1 2\npset list\nstop\n");
    // Text printed after an answered prompt ends up on the prompt's line, so the finding line is
    // looked for at a line's end.
    EXPECT_GE(xovtest::find_end(r.lines, "]:    ++ object finding using filters  1 2"), 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  +++ doing chips  1  to  3", "    >>>>> Processing chip  1  <<<<<<<", "  ++object finding for chip  1 ; filters:  1 2",
                                   " == calling mask file writing routine ==", "  photometry for chip  1",
                                   "    >>>>> Processing chip  2  <<<<<<<", "    >>>>> Processing chip  3  <<<<<<<",
                                   kSwitchOff}))
        << r.output;
    // With "auto" masks no image listing is printed; a blank mask line prints one, as a case below
    // checks.
    EXPECT_FALSE(has(r, "Images to be processed"));
    EXPECT_TRUE(has(r, " ..pos matching; total # of filters:"));
    for (int c = 1; c <= 3; ++c) {
        for (const std::string& f : chip_files(c, true, true)) EXPECT_TRUE(dir.exists(f)) << f;
        EXPECT_TRUE(dir.exists("D3_" + std::to_string(c) + ".hdr")) << c;
        // The masks come from a background program and may land after the run ends, hence the
        // polling.
        EXPECT_TRUE(appears(dir, "D3g_" + std::to_string(c) + "mk.fits.gz")) << c;
    }
    for (const char* f : {"D3.sta", "D3.shf"}) EXPECT_TRUE(dir.exists(f)) << f;
    // The control file names both filters' photometry files.
    const std::string hdr = dir.read("D3_2.hdr");
    EXPECT_NE(hdr.find("D3^2g"), std::string::npos) << hdr;
    EXPECT_NE(hdr.find("D3^2r"), std::string::npos) << hdr;

    // Finding and masks, then photometry (with the shifts) leave the same files.
    remove_products(dir);
    r = pr.run("pipf 0\nD3_g D3_r\nauto\n1 2\npset list\nstop\n");
    EXPECT_EQ(count(r, " photometry for chip "), 0) << r.output;
    for (int c = 1; c <= 3; ++c) {
        for (const std::string& f : chip_files(c, true, false)) EXPECT_TRUE(dir.exists(f)) << f;
        EXPECT_FALSE(dir.exists("D3^" + std::to_string(c) + "g.phm")) << c;
        EXPECT_TRUE(appears(dir, "D3g_" + std::to_string(c) + "mk.fits.gz")) << c;
    }
    EXPECT_GE(find_out(r.lines, kSwitchOff), 0) << r.output;
    // The script gives piph no filter-number line: it must not ask for one and must do no finding,
    // working from the .pos files pipf left.
    r = pr.run("piph 0\nD3_g D3_r\nauto\npset list\nstop\n");
    EXPECT_FALSE(has(r, "Enter 2 image (filter) numbers")) << r.output;
    EXPECT_FALSE(has(r, "object finding for chip")) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"  ..pos matching; total # of filters:  2", "    >>>>> Processing chip  1  <<<<<<<",
                                   "  photometry for chip  1", kSwitchOff}))
        << r.output;
    for (int c = 1; c <= 3; ++c) {
        for (const std::string& f : chip_files(c, true, true)) EXPECT_TRUE(dir.exists(f)) << f;
        EXPECT_TRUE(dir.exists("D3_" + std::to_string(c) + ".hdr")) << c;
    }
}


// Removes NEXTEND from the primary header of `file`.
void drop_nextend(const TempDir& dir, const std::string& file) {
    // CFITSIO calls do nothing once status is set, so one status carries any failure through to
    // the single check, while closing is still attempted.
    fitsfile* f = nullptr;
    int st = 0;
    fits_open_file(&f, dir.file(file).c_str(), READWRITE, &st);
    fits_delete_key(f, "NEXTEND", &st);
    fits_close_file(f, &st);
    ASSERT_EQ(st, 0) << file;
}

// One script per case on a 3-chip pointing in g and r: what it must print
// (in order), must not print, and which files it leaves.
TEST(PipelineDrivers, PromptsAndRefusals) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing(3, 2)), 0);
    PipeRun pr(dir);
    // after: a line that follows a prompt on the prompt's line; ended: the
    // script ends inside the command (no "pset list" then).
    struct Case {
        const char* what;
        // The answers up to the command's end; "pset list" and "stop" are appended unless ended is
        // set.
        std::string script;
        std::string after;
        std::vector<std::string> want;
        std::vector<std::string> absent;
        // Files that must exist after the case; nofiles must not.
        std::vector<std::string> files;
        std::vector<std::string> nofiles;
        // Set when the script stops inside the command, so kSwitchOff is not expected then.
        bool ended = false;
    };
    // The cases cover a chip range, a last chip beyond the file's three, blank and listed mask
    // lines, mask and image counts that do not fit, and a lone image. In the last-chip case 40 is
    // cut to 3.
    const std::vector<Case> cases = {
        {"chip 2 alone; image line starting with blanks",
         "pipe 2 0\n    D3_g D3_r\nauto\n1 2\n",
         "]:    ++ object finding using filters  1 2",
         {"  +++ doing chips  2  to  2", "    >>>>> Processing chip  2  <<<<<<<", "  photometry for chip  2"},
         {"Processing chip  1 ", "Processing chip  3 "},
         {"D3^2.pos", "D3^2gsat.pos", "D3^2g.phm", "D3^2r.phm", "D3_2.hdr"},
         {"D3^1.pos", "D3^3.pos", "D3_1.hdr"}},
        {"last chip beyond the file",
         "pipf 2 40\nD3_g D3_r\nauto\n1 2\n",
         "",
         {"  +++ doing chips  2  to  3", "    >>>>> Processing chip  2  <<<<<<<",
          "    >>>>> Processing chip  3  <<<<<<<"},
         {"Processing chip  1 ", "Processing chip  4 "},
         {"D3^3.pos"},
         {"D3^1.pos", "D3^3g.phm"}},
        {"blank mask line",
         "pipe 1 0\nD3_g D3_r\n\n",
         ":  ++ no mask file names, assuming no bad pix masks",
         {" Images to be processed (no masks images):", " image  1 :  D3_g                    ",
          " image  2 :  D3_r                    "},
         {"Processing chip"},
         {},
         {"D3^1.pos"},
         true},
        {"mask names listed",
         "pipe 1 0\nD3_g D3_r\nmk_g mk_r\n",
         ":  Images to be processed (image/mask file names):",
         {" image  1 :  D3_g                      mk_g                    ",
          " image  2 :  D3_r                      mk_r                    "},
         {"Processing chip"},
         {},
         {},
         true},
        {"three masks for two images",
         "pipe 0\nD3_g D3_r\nm1 m2 m3\n",
         ":  ** # of mask files not eq image file, aborted",
         {},
         {"Images to be processed", "Processing chip"},
         {},
         {"D3.sta"}},
        {"seven image names",
         "pipe 0\nD3_g D3_r a b c d e\n",
         ":  **error in image name string ***",
         {},
         {"doing chips"},
         {},
         {}},
        {"seven mask names",
         "pipe 0\nD3_g D3_r\nm1 m2 m3 m4 m5 m6 m7\n",
         ":  **error in image name string ***",
         {},
         {"Processing chip"},
         {},
         {}},
        {"one image: filters 1 and 0, no shift step",
         "pipe 1 0\nD3_g\nauto\n1 2\n1 0\n",
         "]:  *** filter numbers must be 1 to 1 and 0 to 1 ***",
         {"    >>>>> Processing chip  1  <<<<<<<"},
         {"pos matching; total", "summing filter images"},
         {"D3^1.pos", "D3^1g.phm", "D3_1.hdr"},
         {"D3.shf", "D3^1r.phm"}},
    };
    // Each case starts with the products cleared, but the images stay, so cases do not see each
    // other's output files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remove_products(dir);
        const XovRun r = pr.run(c.script + (c.ended ? "" : "pset list\nstop\n"));
        std::vector<std::string> want = c.want;
        // Appended last, so the switch line must follow every wanted line.
        if (!c.ended) want.push_back(kSwitchOff);
        EXPECT_TRUE(in_order(r.lines, want)) << r.output;
        if (!c.after.empty()) {
            EXPECT_GE(xovtest::find_end(r.lines, c.after), 0) << c.after << "\n" << r.output;
        }
        for (const std::string& a : c.absent) EXPECT_FALSE(has(r, a)) << a << "\n" << r.output;
        for (const std::string& f : c.files) EXPECT_TRUE(dir.exists(f)) << f;
        for (const std::string& f : c.nofiles) EXPECT_FALSE(dir.exists(f)) << f;
    }
}

// Filter numbers refused three times in a row (out of range, without the
// position reference): the question, its first line too, is shown three
// times, the command ends with one line, and the script's next command
// runs.
TEST(PipelineDrivers, FilterNumbersRefusedThreeTimesEndTheCommand) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing(3, 2)), 0);
    PipeRun pr(dir);
    // Three kinds of refusal: numbers out of range, a pair without the position reference, and
    // words that do not read. Each set holds exactly three answers. A fourth question would
    // consume "pset list" as an answer, and the switch line would then be missing.
    for (const std::string& answers : {std::string("9 9\n8 8\n7 7\n"), std::string("2 0\n2 0\n2 0\n"), std::string("zq1\nzq2\nzq3\n")}) {
        SCOPED_TRACE(answers);
        remove_products(dir);
        const XovRun r = pr.run("pipe 1 0\nD3_g D3_r\nauto\n" + answers + "pset list\nstop\n");
        EXPECT_EQ(count(r, " Enter 2 image (filter) numbers from list for object finding"), 3) << r.output;
        EXPECT_EQ(count(r, "*** no usable answer: the command ends here ***"), 1) << r.output;
        EXPECT_FALSE(has(r, "Processing chip")) << r.output;
        EXPECT_GE(find_out(r.lines, kSwitchOff), 0) << r.output;
    }
}

// Without NEXTEND: 36 chips assumed for "pipe" (chips 4 to 36 end at
// their read messages and leave nothing), one chip for "pipa".
TEST(PipelineDrivers, MissingExtensionCount) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing(3, 2)), 0);
    drop_nextend(dir, "D3_g.fits");
    PipeRun pr(dir);
    // Only g is given here, with filters 1 and 0, so the run needs no second image.
    XovRun r = pr.run("pipe 0\nD3_g\nauto\n1 0\npset list\nstop\n");
    // The assumed 36 chips are all visited; from chip 4 on, reading fails and the loop moves on to
    // the next chip instead of stopping.
    EXPECT_TRUE(in_order(r.lines, {" *** possible fits header error, assume extension=36",
                                   "  +++ doing chips  1  to  36", "    >>>>> Processing chip  3  <<<<<<<",
                                   "    >>>>> Processing chip  4  <<<<<<<", "READIMAGE failed to read the NAXISn keywords.",
                                   "    >>>>> Processing chip  36  <<<<<<<", kSwitchOff}))
        << r.output;
    // Chips 1 to 3 exist in the file and are still processed in full.
    for (int c = 1; c <= 3; ++c) EXPECT_TRUE(dir.exists("D3_" + std::to_string(c) + ".hdr")) << c;
    // For chips 4 to 36 neither the finding nor the photometry nor the mask files may exist,
    // compressed or not.
    for (int c = 4; c <= 36; ++c) {
        const std::string s = std::to_string(c);
        for (const std::string& f : {"D3^" + s + ".pos", "D3^" + s + "gsat.pos", "D3^" + s + "g.phm", "D3_" + s + ".hdr",
                                     "D3g_" + s + "mk.fits", "D3g_" + s + "mk.fits.gz"})
            EXPECT_FALSE(dir.exists(f)) << f;
    }
    // The script lists old images (D3_g), new images (D3_r) and two filter-number lines; NEXTEND
    // is dropped only from D3_g.fits.
    r = pr.run("pipa 0\nD3_g\nD3_r\n2 1\n2 1\nauto\npset list\nstop\n");
    EXPECT_TRUE(in_order(r.lines, {"  +++ doing chips  1  to  1", "    >>>>> Doing chip  1  <<<<<<<", kSwitchOff}))
        << r.output;
    // pipa reports the extension count it read and the read status, and falls back on one chip.
    EXPECT_GE(xovtest::find_end(r.lines, " # of extension, read status:  1 202"), 0) << r.output;
    EXPECT_FALSE(has(r, "Doing chip  2 ")) << r.output;
    EXPECT_TRUE(dir.exists("D3^1r.phm"));
    EXPECT_FALSE(dir.exists("D3^2r.phm"));
}

// "pipa": g and r measured, i added.
TEST(PipelineDrivers, AddedFilter) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing(3, 3)), 0);
    PipeRun pr(dir);
    // "2 1 3" is the filter order of the control file, r, g, i, as the control-file checks below
    // confirm.
    const std::string pipa = "pipa 0\nD3_g D3_r\nD3_i\n2 1 3\n2 1 2\nauto\n";
    // "pipe" runs first in the same script, so the g and r products exist when pipa adds i.
    XovRun r = pr.run("pipe 0\nD3_g D3_r\nauto\n1 2\n" + pipa + "pset list\nstop\n");
    EXPECT_GE(xovtest::find_end(r.lines, "then new image:  ++ichipsh (parameter for shifting) set to 1 "), 0) << r.output;
    EXPECT_TRUE(in_order(r.lines, {"   +++ matching, starting filter  3",
                                   "   *ccdgap  72 72", "  nfil  3 3",
                                   " -- Area shift check -- filter  3 n_chip:  3",
                                   "   Average lost in pixel in I beyond gap: 0.0000",
                                   "   Average lost in pixel in J beyond gap: 0.0000",
                                   "   area lost (pix^2):       0. % lost:  0.00",
                                   "    >>>>> Doing chip  1  <<<<<<<", "  photometry for chip  1",
                                   "  +++reading header for chip  1  filter  1",
                                   "  +++reading header for chip  1  filter  2",
                                   "  @@@@ Photometry for chip  1  filter  3", "   ^^^^ running xovhot D3^1i",
                                   "    >>>>> Doing chip  3  <<<<<<<", kSwitchOff}))
        << r.output;
    EXPECT_GE(xovtest::find_end(r.lines, "   .. number of old, new, and total filter:  2 1 3"), 0) << r.output;
    // pipa reads the headers of filters 1 and 2 instead of measuring them again.
    EXPECT_EQ(count(r, "@@@@ Photometry for chip  2  filter  1"), 1) << r.output;  // "pipe" only
    for (int c = 1; c <= 3; ++c) EXPECT_TRUE(dir.exists("D3^" + std::to_string(c) + "i.phm")) << c;
    // With the default gaps the shifts stay within limits, so no resampling note is written.
    EXPECT_FALSE(dir.exists("D3.RESAMPLE"));
    // The control file in the order given: r, g, i.
    const std::vector<std::string> hdr = xovtest::split_lines(dir.read("D3_1.hdr"));
    // The third line holds the filter count followed by the order; the sixth line names the
    // photometry of the added filter.
    ASSERT_GE(hdr.size(), 6u);
    EXPECT_EQ(hdr[2].substr(0, 8), " 3  r g ") << hdr[2];
    EXPECT_EQ(hdr[5].substr(0, 6), " D3^1i") << hdr[5];

    // Order words that do not read.
    r = pr.run("pipa 0\nD3_g D3_r\nD3_i\n2 x 3\n2 1 2\npset list\nstop\n");
    EXPECT_GE(xovtest::find_end(r.lines, "   *** error in header filter order ** aborted  2 2 x 3"), 0) << r.output;
    EXPECT_GE(find_out(r.lines, kSwitchOff), 0) << r.output;
    EXPECT_FALSE(has(r, "doing chips"));

    // No gaps: every shift loses area, 2.0 % of the chip; with a larger
    // limit the photometry runs.
    dir.write("D3.RESAMPLE", "older note\n");
    // Removing the i photometry lets its absence after the run show that the abort happened before
    // any chip.
    for (int c = 1; c <= 3; ++c) std::filesystem::remove(dir.file("D3^" + std::to_string(c) + "i.phm"));
    // With both gaps at 0, no gap absorbs the shift of i, so all of it counts as lost area.
    r = pr.run("pset iccdgap 0\npset jccdgap 0\n" + pipa + "pset list\nstop\n");
    // The shifts (5, 3) lose 5 x 400 + 3 x 400 pixels.
    const int at = find_out(r.lines, " -- Area shift check -- filter  3 n_chip:  3");
    ASSERT_GE(at, 0) << r.output;
    // The area line comes three lines after the check's header, after the two average-loss lines.
    ASSERT_GT(r.lines.size(), static_cast<std::size_t>(at + 3));
    const std::string area = r.lines[static_cast<std::size_t>(at + 3)];
    EXPECT_EQ(area.substr(0, 22), "   area lost (pix^2): ") << area;
    // 3200 lost pixels of the 400 x 400 = 160000 on a chip give the 2.00 %, above the default
    // gappercent of 1.00, so the photometry is refused.
    EXPECT_NEAR(std::stod(area.substr(22, 8)), 3200.0, 5.0) << area;
    EXPECT_EQ(area.substr(30), " % lost:  2.00") << area;
    EXPECT_TRUE(in_order(r.lines, {"  *** area lost greater than gappercent=   1.00",
                                   "  Resampling required, photometry aborted...", kSwitchOff}))
        << r.output;
    EXPECT_FALSE(has(r, "Doing chip")) << r.output;
    EXPECT_FALSE(dir.exists("D3^1i.phm"));
    EXPECT_EQ(dir.read("D3.RESAMPLE.B"), "older note\n");
    // The note repeats the run's lines in order: the pointing line, the chip shift lines, the area
    // check, the refusal, and the hint to raise gappercent.
    const std::vector<std::string> note = xovtest::split_lines(dir.read("D3.RESAMPLE"));
    ASSERT_EQ(note.size(), 11u) << dir.read("D3.RESAMPLE");
    EXPECT_EQ(note[0], "  Pointing D3                   shift too large; resampling chips recommended");
    EXPECT_EQ(note[1].substr(0, 19), "  chip  1  shifts ;");
    EXPECT_EQ(note[4], " -- Area shift check -- filter  3 n_chip:  3");
    EXPECT_EQ(note[7], area);
    EXPECT_EQ(note[8], "  *** area lost greater than gappercent=   1.00");
    EXPECT_EQ(note[9], "  Resampling required, photometry aborted...");
    EXPECT_EQ(note[10], "  (To over-ride the abort, pset gappercent to a larger value)");

    // A gappercent of 5 exceeds the 2.00 % lost, so the chips are measured. No "pset list" here,
    // so the switch line is not expected.
    r = pr.run("pset iccdgap 0\npset jccdgap 0\npset gappercent 5\n" + pipa + "stop\n");
    EXPECT_TRUE(in_order(r.lines, {area, "    >>>>> Doing chip  1  <<<<<<<"}))
        << r.output;
    EXPECT_FALSE(has(r, "Resampling required")) << r.output;
    for (int c = 1; c <= 3; ++c) EXPECT_TRUE(dir.exists("D3^" + std::to_string(c) + "i.phm")) << c;
}


// Mask files, which carry no world coordinates, beside the chips: the
// reference filter's photometry writes its astrometry file as without
// them; the other filter writes none.
TEST(PipelineDrivers, MaskFilesAndAstrometry) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing(1, 2)), 0);
    xovtest::FitsUnit u;
    u.w = u.h = 400;
    // Value 1 in the 6 x 6 square of columns 300 to 305 and rows 50 to 55, 0 elsewhere.
    u.pixel = [](int i, int j) { return i >= 300 && i <= 305 && j >= 50 && j <= 55 ? 1 : 0; };
    // These names do not contain "mk.fits", so remove_products leaves them in place for both
    // passes.
    for (const char* f : {"mk_g.fits", "mk_r.fits"}) ASSERT_EQ(xovtest::write_fits(dir.file(f), {u}), 0);
    PipeRun pr(dir);
    // The same checks with masks made automatically and with the two files named.
    for (const std::string masks : {"auto", "mk_g mk_r"}) {
        SCOPED_TRACE(masks);
        remove_products(dir);
        const XovRun r = pr.run("pset imaskout -1\npipe 1 0\nD3_g D3_r\n" + masks + "\n1 2\npset list\nstop\n");
        EXPECT_TRUE(in_order(r.lines, {"   ^^^^ running xovhot D3^1g", "   ^^^^ running xovhot D3^1r", kSwitchOff})) << r.output;
        // Only the reference filter g writes an .asm file, whichever masks are used.
        for (const char* f : {"D3^1g.phm", "D3^1r.phm", "D3^1g.asm"}) EXPECT_TRUE(dir.exists(f)) << f;
        EXPECT_FALSE(dir.exists("D3^1r.asm"));
    }
}

// Shifts found as needed, with the repair pass: chip 2 of r has world
// coordinates (40, -35) pixels off, its first match fails and the pass
// measures it again from the average of chips 1 and 3.
TEST(PipelineDrivers, RepairPass) {
    TempDir dir;
    xovtest::Mosaic m = pointing(3, 2);
    // The per the test's own comment, chip 2 of r gets world coordinates off by (40, -35) pixels.
    m.wrong_wcs = {{2, 2, 40.0, -35.0}};
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), m), 0);
    PipeRun pr(dir);
    // adulow2 is set so that its value, 0.25, shows up in the repair pass's "adulow" line.
    XovRun r = pr.run("pset ichipsh 3\npset adulow2 0.25\npipe 0\nD3_g D3_r\nauto\n1 2\npset list\nstop\n");
    // The average comes from chips 1 and 3 alone (N = 2). The bad chip's match is left out, and
    // its shift is then taken from that average.
    EXPECT_TRUE(in_order(r.lines, {"   ***** WCS matching problem for Chip  2 filter  2 skipped, to be re done",
                                   "  +++ checking/redoing bad WCS chips ++++", "  RRRR: rephotometry; checking chips 1 3",
                                   " filter  2 av x/y shifts    7.00  -3.00 N =  2",
                                   "  #### repeating photometry for chip  2  filter  2",
                                   "     +++ first: find pos ref from filter  1", "  #### reading image: D3_g^2",
                                   "   ### now photometry for the bad filter +++   chip  2  filter  2",
                                   "  ### reading image: D3_r^2", "  ### pos matching for filter 2",
                                   "  ### shifts estimated from average:     7   -3",
                                   " ### reading saturated pos file D3^2gsat", " ### reading actual pos file D3^2",
                                   "  ###  aref: finding psfs", "   adulow:  0.25", "   ###  running xovhot D3^2r",
                                   kSwitchOff}))
        << r.output;
    EXPECT_FALSE(has(r, "STILL matching problem")) << r.output;
    EXPECT_FALSE(has(r, "no bad WCS shift")) << r.output;
    EXPECT_TRUE(dir.exists("D3^2r.phm"));
    EXPECT_TRUE(dir.exists("D3^2r.ref"));
    // The control file names the repaired photometry; the one written in
    // the chip loop, before r was measured, named g alone and is kept aside.
    const std::vector<std::string> hdr = xovtest::split_lines(dir.read("D3_2.hdr"));
    const std::vector<std::string> old = xovtest::split_lines(dir.read("D3_2.hdr.B"));
    ASSERT_GE(hdr.size(), 5u);
    ASSERT_GE(old.size(), 5u);
    EXPECT_EQ(hdr[2].substr(0, 8), " 2  r g ") << hdr[2];
    EXPECT_EQ(hdr[3].substr(0, 7), " D3^2r ") << hdr[3];
    EXPECT_EQ(hdr[4].substr(0, 7), " D3^2g ") << hdr[4];
    EXPECT_EQ(old[2].substr(0, 6), " 1  g ") << old[2];
    // The g line of the old file is kept unchanged in the new one.
    EXPECT_EQ(old[3], hdr[4]);
    EXPECT_GE(find_out(r.lines, "  +++ chip 2 filter 2 (r): no photometry file, left out of the control file"), 0)
        << r.output;
    // Only the repaired chip is measured again.
    EXPECT_EQ(count(r, "running xovhot D3^1r"), 1);
    EXPECT_EQ(count(r, "running xovhot D3^2r"), 1);

    // All chips matched: only the averages.
    TempDir good;
    ASSERT_EQ(xovtest::write_mosaic(good.path().string(), pointing(3, 2)), 0);
    PipeRun pg(good);
    r = pg.run("pset ichipsh 3\npipe 0\nD3_g D3_r\nauto\n1 2\nstop\n");
    EXPECT_TRUE(in_order(r.lines, {"  RRRR: rephotometry; checking chips 1 3", " filter  2 av x/y shifts    7.00  -3.00 N =  3",
                                   "   --  no bad WCS shift; photometry done!"}))
        << r.output;
    EXPECT_FALSE(has(r, "####")) << r.output;
    // Two chips: no pass.
    r = pg.run("pset ichipsh 3\npiph 1 2\nD3_g D3_r\nauto\nstop\n");
    EXPECT_GE(find_out(r.lines, "  +++ fewer than 3 chips, no checking for redoing bad WCS chips "), 0) << r.output;
    EXPECT_FALSE(has(r, "RRRR")) << r.output;
}

// The frames the pipeline needs, and the ghost-image data installed once.
TEST(PipelineDrivers, StartChecks) {
    TempDir dir;
    ASSERT_EQ(xovtest::write_mosaic(dir.path().string(), pointing(3, 1)), 0);
    PipeRun pr(dir);
    // Two pipf runs in one script; the warning appears once because the first run installs the
    // data that the second finds.
    XovRun r = pr.run("pipf 1 0\nD3_g\nauto\n1 0\npipf 1 0\nD3_g\nauto\n1 0\nstop\n");
    EXPECT_EQ(count(r, " +++ WARNING: no ghost-image offset file"), 1) << r.output;
    EXPECT_EQ(count(r, "    >>>>> Processing chip  1  <<<<<<<"), 2) << r.output;

    TempDir small;
    // 4000 x 6000 pixels: two frames.
    xovtest::write_parmfile(small, {{78, " 4000    /  nu"}, {79, " 6000    /  nv"}});
    PipeRun ps(small);
    // Both commands are refused before asking for image names, and the script goes on to "pset
    // list".
    for (const char* cmd : {"pipe 0", "pipa 0"}) {
        r = ps.run(std::string(cmd) + "\npset list\nstop\n");
        EXPECT_GE(find_out(r.lines, " *** the pipeline needs 5 frames; only 2 in the picture store, command refused ***"), 0)
            << r.output;
        EXPECT_FALSE(has(r, "Enter fits")) << r.output;
        EXPECT_GE(find_out(r.lines, kSwitchOff), 0) << r.output;
    }
}

}  // namespace
