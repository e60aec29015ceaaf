// setgalfit: the galaxy-fit settings of "gset" - defaults, the listing,
// changes given or asked for, the model components and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/devices.h"
#include "common/galfitparm.h"
#include "common/inputs.h"
#include "psf/setgalfit.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

// Printed before each answer read for a value. The expected outputs show it followed by the
// reprinted setting line, by the input-error line, or by nothing when input has ended.
const std::string kPrompt = " Enter new value: ";
// An unknown name prints only this line, reads nothing and changes nothing, as NoSuchVariable
// checks.
const std::string kNoSuch = "  +++ no such GALFIT wrapper variable +++\n";
// Printed when an answer cannot be read as the number asked for; the same question is then asked
// again, so kPrompt follows it.
const std::string kErr = std::string(kInputError) + "\n";
// It has no newline, so whatever the command prints next continues this line in the expected
// outputs.
const std::string kCompPrompt = " Enter fitting component# you want to change/add (<=10), 0 to end : ";
// It heads the component rows, which are printed only when the component loop ends normally. The
// loop ends on 0, a negative number, a blank answer, or 11 with ten components; it does not end
// this way at end of input.
const std::string kFinal = "  ... Final components for fitting \n";

// Used to pad fixed-width texts. Types are 20 wide, and the path is 48 wide both as stored and as
// listed: "~/galfit/galfit" is 15 characters plus 33 blanks.
std::string sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// One component row: 5 blanks, the number in 3 columns, 9 blanks, the type in 20.
std::string comp(const std::string& num3, const std::string& type) {
    // comp("  1", "sersic") is 5 + 3 + 9 + 6 + 14 = 37 characters. The types passed here are at
    // most 20 characters, matching the stored width.
    return sp(5) + num3 + sp(9) + type + sp(20 - static_cast<int>(type.size()));
}

// Like kCompPrompt it ends without a newline, so " ... fitting component N changed" follows on the
// same output line.
std::string type_prompt(const std::string& num3) {
    return "  Enter type for fitting component " + num3 + ", choices: \n" +
           "   psf,seric,devauc,expdisk,nuker,moffat,guassian,sky :";
}

// The listing with every default.
const std::vector<std::string> kDefaultList = {
    "  -- XOV GALFIT wrapper SET parameters (gset) --",
    " snlim:  30.00 -  if positive, S/N ratio limit for inclusion",
    sp(17) + " if negative: intrumental mag limit",
    " gsts:  2.50 - size of galaxy image stamp, in units of xov optimal diameter",
    " nupsf:  41 - X/Y size of the psf image in pix",
    " confrac: 0.800 - convolution area as a fraction of stamp size",
    " igsi/jgsj:   0   0 - explicit size of the convolution area (not used if 0)",
    " gzpt:  30.000 - photometric zero point",
    " ngftype:  1 - Number of fitting types used ",
    "   Component   Type",
    comp("  1", "sersic"),
    " igfitsave: 1 - 0: overwrite, 1: save image as stamp, 2: save as mosaic",
    " iginit: 0 - fit initialization: 0=fixed default, 1=computed by xov",
    " galfitpath: ~/galfit/galfit" + sp(48 - 15),
    sp(12) + " - full path of galfit",
    " noo1:     0 - xov number, lower limit (for testing)",
    " noo2:  100000 - xov number, upper limit (for testing)",
    " gfbarat0:    0.90 - default initial b/a ratio",
    " gfpa0:   70.00 - default initial position angle, +=cc from Y axis",
    " gfrad0:    0.00 - default initial radius, in pixels; used if >1.",
    " gfradf:    0.20 - default initial radius, as fraction of xov optimal radius",
    " sersicexp0:   2.00 - default initial Sersic n",
    " maskopt:  0 - options for masking neighbours:",
    "     0:none, 1:mask, 2:multiple obj fit",
    " nmaskfr:  0 -  mask fr #; 0=none",
    " irungalfit: 1 - 0/1 switch for spawning GALFIT",
};

// Defaults, with the component texts that the defaults leave alone blanked.
void fresh() {
    // Value-initialising both records first gives the members that the default call leaves alone
    // known values. Component texts 2 and up start blank, and members such as igalfittype, xgc and
    // ygc start at zero.
    galfitsetparm = galfitsetparm_t{};
    galfitinit = galfitinit_t{};
    // An empty word in mode 0 restores the defaults silently.
    // DefaultKeepsComponentTextsAndUnsetMembers shows this also holds for "default" and "reset".
    setgalfit("", "", 0, 0.0f, 0);
}

std::vector<std::string> list_now() {
    // The empty input means a stray read would meet end of input instead of blocking.
    xovtest::ConsoleCapture cap("");
    // The word "list" in mode 1 prints the whole listing.
    setgalfit("list", "", 0, 0.0f, 1);
    return cap.lines();
}

// The default listing with the line that carries the same label as `line`
// (the text up to its first colon) replaced by it.
std::vector<std::string> default_list_with(const std::string& line) {
    return xovtest::with_labelled_line(kDefaultList, line);
}

TEST(Setgalfit, DefaultsAndListing) {
    fresh();
    EXPECT_EQ(list_now(), kDefaultList);
    // These members do not appear in the listing, so they are checked directly in the records the
    // defaults set.
    EXPECT_EQ(galfitsetparm.rmlim, 0.0f);
    EXPECT_EQ(galfitsetparm.ists, 200);
    EXPECT_EQ(galfitsetparm.igfout, 0);
    // Stored texts keep their padding: 6 letters plus 14 blanks make the 20-character type.
    EXPECT_EQ(galfitsetparm.gftype(1), "sersic" + sp(14));
    EXPECT_EQ(galfitsetparm.galfitpath, "~/galfit/galfit" + sp(33));
    // Mode 2 lists whatever the word is, "list" lists in modes 1 and 3, and an empty word lists in
    // mode 1. Every form returns true.
    struct Case {
        const char* word;
        int mode;
    } cases[] = {{"", 2}, {"snlim", 2}, {"list", 1}, {"list", 3}, {"", 1}};
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap("");
        EXPECT_TRUE(setgalfit(c.word, "", 0, 0.0f, c.mode));
        EXPECT_EQ(cap.lines(), kDefaultList) << c.word << " " << c.mode;
    }
}

TEST(Setgalfit, OtherModesDoNothing) {
    fresh();
    // In modes 3 and -1 a real setting name is neither printed, read nor changed. The "5\n" input
    // would make a read show up as a prompt in the output.
    for (int mode : {3, -1}) {
        xovtest::ConsoleCapture cap("5\n");
        EXPECT_TRUE(setgalfit("snlim", "5", 5, 5.0f, mode));
        EXPECT_EQ(cap.output(), "") << mode;
        EXPECT_EQ(galfitsetparm.snlim, 30.0f) << mode;
    }
}

TEST(Setgalfit, ValueOnTheCommandLine) {
    // Exactly 60 characters long, so the cut to the 48-character path field is visible.
    const std::string path60 = "/a/very/long/path/to/the/galfit/program/directory/bin/galfit";
    // ival and rval stand for the reader's integer and real forms of the word. The cases show
    // which one each setting takes: confrac shows 0.650 from rval 0.65 while ival is 0, gzpt shows
    // 25.125, and gfrad0 shows 3.50.
    struct Case {
        std::string word;
        std::string val;
        int ival;
        float rval;
        std::vector<std::string> shown;
    } cases[] = {
        {"snlim", "20", 20, 20.0f,
         {" snlim:  20.00 -  if positive, S/N ratio limit for inclusion", kDefaultList[2]}},
        {"snlim", "-22.5", -22, -22.5f,
         {" snlim: -22.50 -  if positive, S/N ratio limit for inclusion", kDefaultList[2]}},
        {"gsts", "3", 3, 3.0f, {" gsts:  3.00 - size of galaxy image stamp, in units of xov optimal diameter"}},
        {"nupsf", "101", 101, 101.0f, {" nupsf: 101 - X/Y size of the psf image in pix"}},
        {"nupsf", "1", 1, 1.0f, {" nupsf:   1 - X/Y size of the psf image in pix"}},
        {"confrac", "0.65", 0, 0.65f, {" confrac: 0.650 - convolution area as a fraction of stamp size"}},
        // igsi and jgsj are one setting.
        {"igsi", "64", 64, 64.0f, {" igsi/jgsj:  64  64 - explicit size of the convolution area (not used if 0)"}},
        {"jgsj", "32", 32, 32.0f, {" igsi/jgsj:  32  32 - explicit size of the convolution area (not used if 0)"}},
        {"gzpt", "25.125", 25, 25.125f, {" gzpt:  25.125 - photometric zero point"}},
        {"igfitsave", "0", 0, 0.0f, {" igfitsave: 0 - 0: overwrite, 1: save image as stamp, 2: save as mosaic"}},
        {"iginit", "1", 1, 1.0f, {" iginit: 1 - fit initialization: 0=fixed default, 1=computed by xov"}},
        {"galfitpath", "/opt/bin/galfit", 0, 0.0f,
         {" galfitpath: /opt/bin/galfit" + sp(48 - 15), kDefaultList[14]}},
        // The first 48 characters of the value text.
        {"galfitpath", path60, 0, 0.0f, {" galfitpath: " + path60.substr(0, 48), kDefaultList[14]}},
        {"noo1", "100", 100, 100.0f, {" noo1:   100 - xov number, lower limit (for testing)"}},
        {"noo2", "2000", 2000, 2000.0f, {" noo2:    2000 - xov number, upper limit (for testing)"}},
        {"gfbarat0", "0.5", 0, 0.5f, {" gfbarat0:    0.50 - default initial b/a ratio"}},
        {"gfpa0", "-45", -45, -45.0f, {" gfpa0:  -45.00 - default initial position angle, +=cc from Y axis"}},
        {"gfrad0", "3.5", 3, 3.5f, {" gfrad0:    3.50 - default initial radius, in pixels; used if >1."}},
        {"gfradf", "0.35", 0, 0.35f, {" gfradf:    0.35 - default initial radius, as fraction of xov optimal radius"}},
        {"sersicexp0", "4", 4, 4.0f, {" sersicexp0:   4.00 - default initial Sersic n"}},
        {"maskopt", "2", 2, 2.0f, {" maskopt:  2 - options for masking neighbours:", kDefaultList[23]}},
        {"nmaskfr", "3", 3, 3.0f, {" nmaskfr:  3 -  mask fr #; 0=none"}},
        {"irungalfit", "0", 0, 0.0f, {" irungalfit: 0 - 0/1 switch for spawning GALFIT"}},
        // A value wider than its column shows as asterisks.
        {"irungalfit", "12", 12, 12.0f, {" irungalfit: * - 0/1 switch for spawning GALFIT"}},
        // The name as the command reader gives it, blank-padded to 60.
        {"snlim" + sp(55), "20", 20, 20.0f,
         {" snlim:  20.00 -  if positive, S/N ratio limit for inclusion", kDefaultList[2]}},
        // A word that is no number gives what the reader made of it.
        {"noo2", "abc", 0, 0.0f, {" noo2:       0 - xov number, upper limit (for testing)"}},
    };
    // Each case starts from the defaults. Settings that print two lines (snlim, galfitpath and
    // maskopt) list their fixed continuation line unchanged.
    for (const auto& c : cases) {
        fresh();
        {
            // Any read would consume "99" and print kPrompt, which would break the equality on the
            // printed lines.
            xovtest::ConsoleCapture cap("99\n");  // nothing may be read
            EXPECT_TRUE(setgalfit(c.word, c.val, c.ival, c.rval, 1));
            EXPECT_EQ(cap.lines(), c.shown) << c.word << " " << c.val;
        }
        // The first printed line shares its label with a listing line. Comparing the whole listing
        // proves that only that setting changed; for igsi, both igsi and jgsj change together.
        EXPECT_EQ(list_now(), default_list_with(c.shown[0])) << c.word << " " << c.val;
    }
}

// The side of the PSF stamps takes 1 to 101: a side below 1 cuts no
// stamp at all, and the stamps have room for 101.  Any other word, typed
// or answered, is refused with a line and the side kept.
TEST(Setgalfit, PsfSideRange) {
    // The refusal for a given word names the kept value, here the default 41.
    const std::string refused = " *** nupsf takes a whole number from 1 to 101: nupsf stays 41 ***";
    // 0 and -5 are below the range, 102 and 151 above it, and abc, 4.5 and nan are not whole
    // numbers.
    for (const char* w : {"0", "-5", "102", "151", "abc", "4.5", "nan"}) {
        fresh();
        {
            xovtest::ConsoleCapture cap("99\n");  // nothing may be read
            EXPECT_TRUE(setgalfit("nupsf", w, 0, 0.0f, 1));
            EXPECT_EQ(cap.lines(), std::vector<std::string>{refused}) << w;
        }
        EXPECT_EQ(galfitsetparm.nupsf, 41) << w;
    }
    fresh();
    {
        // When the value is asked for, the refusal line has no kept-value suffix and the prompt
        // repeats. The first answer 0 is refused and 25 is then taken.
        xovtest::ConsoleCapture cap("0\n25\n");
        EXPECT_TRUE(setgalfit("nupsf", "", 0, 0.0f, 1));
        EXPECT_EQ(cap.output(), kDefaultList[4] + "\n" + kPrompt + " *** nupsf takes a whole number from 1 to 101 ***\n" +
                                    kPrompt + " nupsf:  25 - X/Y size of the psf image in pix\n");
    }
    EXPECT_EQ(galfitsetparm.nupsf, 25);
}

// The command-line values must land in the records the rest of the program reads, not only in the
// listing.
TEST(Setgalfit, ValuesReachTheRecords) {
    fresh();
    {
        xovtest::ConsoleCapture cap("");
        setgalfit("snlim", "20", 20, 20.0f, 1);
        setgalfit("igsi", "64", 64, 64.0f, 1);
        setgalfit("gzpt", "25.5", 25, 25.5f, 1);
        setgalfit("galfitpath", "/usr/bin/galfit", 0, 0.0f, 1);
    }
    EXPECT_EQ(galfitsetparm.snlim, 20.0f);
    EXPECT_EQ(galfitsetparm.igsi, 64);
    // Setting igsi also sets jgsj to the same value.
    EXPECT_EQ(galfitsetparm.jgsj, 64);
    // The zero point is stored in galfitinit, not galfitsetparm.
    EXPECT_EQ(galfitinit.gzpt, 25.5f);
    // "/usr/bin/galfit" is 15 characters, so the stored path gets 33 blanks to fill 48.
    EXPECT_EQ(galfitsetparm.galfitpath, "/usr/bin/galfit" + sp(33));
}

TEST(Setgalfit, ValueAskedFor) {
    // Every asked case first prints the current line, then kPrompt, then the new line when an
    // answer is taken.
    const std::string sersic2 = " sersicexp0:   2.00 - default initial Sersic n\n";
    const std::string igsi0 = kDefaultList[6] + "\n";
    // The path setting prints two lines, the path and its fixed continuation.
    const std::string path0 = kDefaultList[13] + "\n" + kDefaultList[14] + "\n";
    struct Case {
        const char* word;
        const char* input;
        std::string out;
        std::string listed;  // the changed line of the listing, blank when unchanged
    } cases[] = {
        {"sersicexp0", "4\n", sersic2 + kPrompt + " sersicexp0:   4.00 - default initial Sersic n\n",
         " sersicexp0:   4.00 - default initial Sersic n"},
        // A blank answer keeps the value; the end of input leaves it.
        {"sersicexp0", "\n", sersic2 + kPrompt + sersic2, ""},
        {"sersicexp0", "", sersic2 + kPrompt, ""},
        {"sersicexp0", "four\n1.5\n", sersic2 + kPrompt + kErr + kPrompt + " sersicexp0:   1.50 - default initial Sersic n\n",
         " sersicexp0:   1.50 - default initial Sersic n"},
        {"nmaskfr", "4\n", " nmaskfr:  0 -  mask fr #; 0=none\n" + kPrompt + " nmaskfr:  4 -  mask fr #; 0=none\n",
         " nmaskfr:  4 -  mask fr #; 0=none"},
        {"nmaskfr", "abc\n", " nmaskfr:  0 -  mask fr #; 0=none\n" + kPrompt + kErr + kPrompt, ""},
        {"igsi", "16\n", igsi0 + kPrompt + " igsi/jgsj:  16  16 - explicit size of the convolution area (not used if 0)\n",
         " igsi/jgsj:  16  16 - explicit size of the convolution area (not used if 0)"},
        {"jgsj", "", igsi0 + kPrompt, ""},
        {"galfitpath", "/usr/local/bin/galfit\n",
         path0 + kPrompt + " galfitpath: /usr/local/bin/galfit" + sp(48 - 21) + "\n" + kDefaultList[14] + "\n",
         " galfitpath: /usr/local/bin/galfit" + sp(48 - 21)},
        // Blanks within the path are kept; the line is cut at 48 characters.
        {"galfitpath", "/my dir/galfit and some more words that run past the end\n",
         path0 + kPrompt + " galfitpath: /my dir/galfit and some more words that run past\n" + kDefaultList[14] + "\n",
         " galfitpath: /my dir/galfit and some more words that run past"},
        {"galfitpath", "\n", path0 + kPrompt + path0, ""},
        {"galfitpath", "", path0 + kPrompt, ""},
    };
    // For each case, listing afterwards with the changed line substituted, or the untouched
    // defaults, shows that failed or empty answers left the value as it was.
    for (const auto& c : cases) {
        fresh();
        {
            xovtest::ConsoleCapture cap(c.input);
            EXPECT_TRUE(setgalfit(c.word, "", 0, 0.0f, 1));
            EXPECT_EQ(cap.output(), c.out) << c.word << " / " << c.input;
        }
        EXPECT_EQ(list_now(), c.listed.empty() ? kDefaultList : default_list_with(c.listed)) << c.word << " / " << c.input;
    }
}

TEST(Setgalfit, Components) {
    // The number in the notice is the component actually used: asking 5 with one component gives
    // 2, and asking 12 with ten gives 11, which then ends the loop.
    const std::string notice = " +++ Can only increment component# by 1 over current; set to add component ";
    const std::string blank20 = sp(20);
    struct Case {
        const char* word;
        int start;          // ngftype before, components 2.. named "t2", "t3", ...
        const char* input;
        std::string out;
        int ngftype;        // after
        std::vector<std::string> types;  // gftype 1.. after (the rest stay as they were)
    } cases[] = {
        // Asking for component 5 of one adds component 2.
        {"gftype", 1, "5\nexpdisk\n0\n",
         kCompPrompt + notice + " 2\n" + "  ... fitting components increased to 2\n" + type_prompt("  2") +
             " ... fitting component 2 changed\n" + kCompPrompt + kFinal + comp("  1", "sersic") + "\n" +
             comp("  2", "expdisk") + "\n",
         2, {"sersic", "expdisk"}},
        // A component within the count changes its type only; a blank answer ends.
        {"ngftype", 1, "1\ndevauc\n\n",
         kCompPrompt + type_prompt("  1") + " ... fitting component 1 changed\n" + kCompPrompt + kFinal +
             comp("  1", "devauc") + "\n",
         1, {"devauc"}},
        // Two additions in turn; a negative number ends as 0 does.
        {"gftype", 1, "2\npsf\n3\nsky\n-1\n",
         kCompPrompt + "  ... fitting components increased to 2\n" + type_prompt("  2") +
             " ... fitting component 2 changed\n" + kCompPrompt + "  ... fitting components increased to 3\n" +
             type_prompt("  3") + " ... fitting component 3 changed\n" + kCompPrompt + kFinal +
             comp("  1", "sersic") + "\n" + comp("  2", "psf") + "\n" + comp("  3", "sky") + "\n",
         3, {"sersic", "psf", "sky"}},
        // The type is taken as typed, cut to 20 characters.
        {"gftype", 2, "2\n  Any Type whatsoever, unchecked\n0\n",
         kCompPrompt + type_prompt("  2") + " ... fitting component 2 changed\n" + kCompPrompt + kFinal +
             comp("  1", "sersic") + "\n" + comp("  2", "  Any Type whatsoeve") + "\n",
         2, {"sersic", "  Any Type whatsoeve"}},
        // A blank type line blanks the component.
        {"gftype", 2, "2\n\n0\n",
         kCompPrompt + type_prompt("  2") + " ... fitting component 2 changed\n" + kCompPrompt + kFinal +
             comp("  1", "sersic") + "\n" + comp("  2", "") + "\n",
         2, {"sersic", ""}},
        // An input error asks again.
        {"gftype", 1, "abc\n0\n", kCompPrompt + kErr + kCompPrompt + kFinal + comp("  1", "sersic") + "\n", 1, {"sersic"}},
        // The end of input at either question ends the command; what was stored stays.
        {"gftype", 1, "", kCompPrompt, 1, {"sersic"}},
        {"gftype", 1, "2\n", kCompPrompt + "  ... fitting components increased to 2\n" + type_prompt("  2"), 2,
         {"sersic", "t2"}},
        {"gftype", 1, "2\nnuker\n", kCompPrompt + "  ... fitting components increased to 2\n" + type_prompt("  2") +
             " ... fitting component 2 changed\n" + kCompPrompt, 2, {"sersic", "nuker"}},
        // With ten components, 11 ends without adding; 12 is first cut to 11.
        {"gftype", 10, "11\n",
         kCompPrompt + kFinal + comp("  1", "sersic") + "\n" + comp("  2", "t2") + "\n" + comp("  3", "t3") + "\n" +
             comp("  4", "t4") + "\n" + comp("  5", "t5") + "\n" + comp("  6", "t6") + "\n" + comp("  7", "t7") +
             "\n" + comp("  8", "t8") + "\n" + comp("  9", "t9") + "\n" + comp(" 10", "t10") + "\n",
         10, {"sersic", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10"}},
        {"gftype", 10, "12\n",
         kCompPrompt + notice + "11\n" + kFinal + comp("  1", "sersic") + "\n" + comp("  2", "t2") + "\n" +
             comp("  3", "t3") + "\n" + comp("  4", "t4") + "\n" + comp("  5", "t5") + "\n" + comp("  6", "t6") +
             "\n" + comp("  7", "t7") + "\n" + comp("  8", "t8") + "\n" + comp("  9", "t9") + "\n" +
             comp(" 10", "t10") + "\n",
         10, {"sersic", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10"}},
    };
    // Each case starts from the defaults with ngftype set to its start value.
    for (const auto& c : cases) {
        fresh();
        galfitsetparm.ngftype = c.start;
        // Components 2 and up are filled with "tK" padded to 20 ("t2" + 18 blanks, "t10" + 17).
        // This makes untouched entries recognisable and shows that raising the count does not
        // clear a slot before its type is asked.
        for (int k = 2; k <= kMaxGfComponents; ++k) galfitsetparm.gftype(k) = "t" + std::to_string(k) + sp(k < 10 ? 18 : 17);
        {
            xovtest::ConsoleCapture cap(c.input);
            // A value on the command line is ignored.
            EXPECT_TRUE(setgalfit(c.word, "7", 7, 7.0f, 1));
            EXPECT_EQ(cap.output(), c.out) << c.input;
        }
        // On end of input the count has already been raised, as in the "2\n" case where ngftype
        // becomes 2 and component 2 keeps "t2".
        EXPECT_EQ(galfitsetparm.ngftype, c.ngftype) << c.input;
        for (std::size_t k = 0; k < c.types.size(); ++k)
            EXPECT_EQ(galfitsetparm.gftype(static_cast<int>(k) + 1), c.types[k] + sp(20 - static_cast<int>(c.types[k].size())))
                << c.input << " component " << k + 1;
        // Entries beyond those a case names must keep their "tK" text.
        for (int k = static_cast<int>(c.types.size()) + 1; k <= kMaxGfComponents; ++k)
            EXPECT_EQ(galfitsetparm.gftype(k), "t" + std::to_string(k) + sp(k < 10 ? 18 : 17)) << c.input << " " << k;
    }
}

TEST(Setgalfit, ComponentsInTheListing) {
    fresh();
    {
        xovtest::ConsoleCapture cap("2\nexpdisk\n0\n");
        // ngftype opens the same component dialogue as gftype.
        setgalfit("ngftype", "", 0, 0.0f, 1);
    }
    auto want = kDefaultList;
    // Index 8 is the count line. The second row goes at index 11, right after the first component
    // row at index 10 and before igfitsave.
    want[8] = " ngftype:  2 - Number of fitting types used ";
    want.insert(want.begin() + 11, comp("  2", "expdisk"));
    EXPECT_EQ(list_now(), want);
}

// The history file gets the answers read by the input helpers and the path,
// but not the component types.
TEST(Setgalfit, HistoryFile) {
    // Records are the answers padded to fixed widths: component numbers to 20, snlim's answer to
    // 30 and the path to 48. The type answer "mytype" leaves no record.
    struct Case {
        const char* word;
        const char* input;
        std::vector<std::string> records;
    } cases[] = {
        {"gftype", "2\nmytype\n0\n", {"2" + sp(19), "0" + sp(19)}},
        {"galfitpath", "/usr/bin/galfit\n", {"/usr/bin/galfit" + sp(33)}},
        {"snlim", "12\n", {"12" + sp(28)}},
    };
    // The current directory is saved so it can be put back after each case writes its history file
    // inside a temporary directory.
    const auto here = std::filesystem::current_path();
    for (const auto& c : cases) {
        fresh();
        xovtest::TempDir dir;
        std::filesystem::current_path(dir.path());
        // History unit 77 makes the records go to "fort.77" in the working directory, which is the
        // temporary one here.
        iodev.idhis = 77;
        {
            xovtest::ConsoleCapture cap(c.input);
            setgalfit(c.word, "", 0, 0.0f, 1);
        }
        // The file is closed before it is read, so every record has reached it; the unit is then
        // reset to 0 so later tests write no history.
        hist_close();
        iodev.idhis = 0;
        // The working directory is restored inside the loop body, before dir goes out of scope at
        // the end of the iteration.
        std::filesystem::current_path(here);
        EXPECT_EQ(xovtest::split_lines(dir.read("fort.77")), c.records) << c.word;
    }
}

TEST(Setgalfit, NoSuchVariable) {
    // Names must match exactly. Wrong case, prefixes, longer names and a leading blank are all
    // refused, as are record members with no setting: rmlim, ists, igfout, igalfittype, xgc and
    // ygc.
    const char* words[] = {"snl",  "SNLIM",   "Snlim",       "rmlim",   "ists",       "igfout", "igalfittype",
                           "xgc",  "ygc",  "gsi",     "igsijgsj",    "snlimit", "galfit",     "gfrad",  "resets",
                           " gsts", "noo", "ngftypes", "irungalfit1"};
    for (const char* w : words) {
        fresh();
        {
            xovtest::ConsoleCapture cap("5\n");
            // Even with a value given and "5" waiting as input, only kNoSuch is printed and it
            // still returns true.
            EXPECT_TRUE(setgalfit(w, "5", 5, 5.0f, 1));
            EXPECT_EQ(cap.output(), kNoSuch) << "[" << w << "]";
        }
        EXPECT_EQ(list_now(), kDefaultList) << "[" << w << "]";
    }
}

TEST(Setgalfit, DefaultKeepsComponentTextsAndUnsetMembers) {
    struct Case {
        const char* word;
        int mode;
    } cases[] = {{"default", 1}, {"reset", 1}, {"", 0}, {"default", 2}};
    for (const auto& c : cases) {
        fresh();
        {
            xovtest::ConsoleCapture cap("2\nexpdisk\n0\n");
            setgalfit("gftype", "", 0, 0.0f, 1);
        }
        {
            xovtest::ConsoleCapture cap("");
            // Every listed setting is changed to 7 so that the reset has something to undo on each
            // line.
            for (const char* w : {"snlim", "gsts", "nupsf", "confrac", "igsi", "gzpt", "igfitsave", "iginit",
                                  "galfitpath", "noo1", "noo2", "gfbarat0", "gfpa0", "gfrad0", "gfradf",
                                  "sersicexp0", "maskopt", "nmaskfr", "irungalfit"})
                setgalfit(w, "7", 7, 7.0f, 1);
        }
        galfitsetparm.gftype(1) = "psf" + sp(17);
        galfitsetparm.gftype(3) = "nuker" + sp(15);
        galfitsetparm.rmlim = 19.5f;
        galfitsetparm.ists = 3;
        galfitsetparm.igfout = 2;
        galfitsetparm.igalfittype = 5;
        galfitinit.xgc = 1.5f;
        galfitinit.ygc = 2.5f;
        // Asserting that the listing differs makes the later equality with kDefaultList show that
        // the reset actually did something.
        ASSERT_NE(list_now(), kDefaultList);
        {
            xovtest::ConsoleCapture cap("");
            EXPECT_TRUE(setgalfit(c.word, "", 0, 0.0f, c.mode));
            EXPECT_EQ(cap.output(), "") << c.word << " " << c.mode;
        }
        EXPECT_EQ(list_now(), kDefaultList) << c.word << " " << c.mode;
        EXPECT_EQ(galfitsetparm.galfitpath, "~/galfit/galfit" + sp(33));
        EXPECT_EQ(galfitsetparm.ngftype, 1);
        // The reset puts back the count and component 1, which the listing shows.
        EXPECT_EQ(galfitsetparm.gftype(1), "sersic" + sp(14));
        // Component texts 2 and 3 are kept, including the "expdisk" added through the dialogue and
        // the "nuker" written directly.
        EXPECT_EQ(galfitsetparm.gftype(2), "expdisk" + sp(13));
        EXPECT_EQ(galfitsetparm.gftype(3), "nuker" + sp(15));
        // rmlim, ists and igfout go back to their defaults even though no listing line shows them.
        EXPECT_EQ(galfitsetparm.rmlim, 0.0f);
        EXPECT_EQ(galfitsetparm.ists, 200);
        EXPECT_EQ(galfitsetparm.igfout, 0);
        // igalfittype, xgc and ygc keep the values written before the reset.
        EXPECT_EQ(galfitsetparm.igalfittype, 5);
        EXPECT_EQ(galfitinit.xgc, 1.5f);
        EXPECT_EQ(galfitinit.ygc, 2.5f);
    }
}

}  // namespace
