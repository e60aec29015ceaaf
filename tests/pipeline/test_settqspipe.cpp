// settqspipe: the pipeline settings of "pset" - defaults, the full list,
// changes given on the command line or asked for, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/inputs.h"
#include "common/pipeparm.h"
#include "common/settingranges.h"
#include "common/textread.h"
#include "pipeline/settqspipe.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

// Printed before an answer is read, with no newline after it. In captured output the next message
// or the redisplayed setting therefore continues on the same line, as the ishmaxpipe case near the
// end shows.
const std::string kPrompt = " Enter new value: ";
// The whole output for a keyword that names no settable parameter, trailing blank included. No
// prompt follows it and nothing is read.
const std::string kNoSuch = "  *** no such tqspipe set parameter \n";
// Printed when a typed answer does not read as a number. The prompt then appears again, so an
// expected text holds this line followed by kPrompt.
const std::string kErr = std::string(kInputError) + "\n";

// The full list with every default.
const std::vector<std::string> kDefaultList = {
    "  TQS Pipeline SET parameters (command setp): ",
    " itqspipe: 0 - photometry pipeline switch (turned on when called",
    " irplim:    0 - lower limit for replacement for rple",
    " irprep:     0 - replacement value for rple; set to 0 for auto (adusat)",
    " iinitpipe:  0 - initial i shift for auto matching",
    " jinitpipe:  0 - initial j shift for auto matching",
    " iwcssh: 1 - switch for auto wcs rough shift (1=on)",
    " imaskpipe: 2 - mask frame number (likely hardwired)",
    " npadpipe:  1 - padding layer for mask for padd",
    " ismtypepipe:  0 - tsmo smoothing algorithm: 1=tapered,                0=box",
    " ismthlenp:  3 - tsmo smoothing length, 3 or 5",
    " iaprefpipe: 39 - max aperture for autoref phot",
    " iapmaxpipe: 41 - max aperture diameter for photometry",
    " ciadmpipe:  5.0 - diameter for centroiding routine",
    " ishmaxpipe: 2 - max pixel shift allowed for centroiding",
    " nsmthlenp: 3 - smoothing box size for obj find check",
    " isbpipe:15 - box x size for median filtering for crm",
    " jsbpipe:15 - box y size for median filtering for crm",
    " crsogpipe:  6.00 - sigma crit for crm",
    " ncrexcpipe: 0 - mask frame number for exclusion in crm",
    " isatpixpipe: 64800 - saturated pix value to be replaced",
    " adulowfil(1-5): 0.1000 0.1000 0.1000 0.1000 0.1000",
    "        low adu criterion for filters 1 to 5",
    " colapert:  3.00 - color aperture in \" for kelvs ",
    " ichipsh: 1 - algorithm for finding chip shifts",
    " 1: shifts computed/fixed first; 2: use WCS on pos file;/    3: shifts computed as needed",
    " adusatpipe:     0. - overide header saturation value if set to negative",
    " iccdgap: 72 - ccd gap in pixels, in x/I direction",
    " jccdgap: 72 - ccd gap in pixels, in y/J direction",
    " gappercent:  1.00 - limit of acceptable % of area  lost between filters",
    " imaskout: 1 - output of chip mask: 0=ascii,1=single fits;2=MEF,-1=none",
    " igetstar: 1 - star catalog choice: 1=Tycho; 2=USNO",
};

// Mode 0 restores every setting that has a default and prints nothing, whatever the word. Each
// test calls it first because the settings live in the shared pipeparm, filinfo and matchinfo
// records and would otherwise carry over from one case to the next.
void defaults() { settqspipe("", "", 0, 0.0f, 0); }

// Mode 1 with the word "list" prints the full list. The capture gets no input, so a prompt here
// would end at once instead of reading a stray answer.
std::vector<std::string> list_now() {
    xovtest::ConsoleCapture cap("");
    settqspipe("list", "", 0, 0.0f, 1);
    return cap.lines();
}

// The default list with the line that carries the same label as `line`
// (the text up to its first colon) replaced by it.
std::vector<std::string> default_list_with(const std::string& line) {
    return xovtest::with_labelled_line(kDefaultList, line);
}

using xovtest::joined;

TEST(Settqspipe, DefaultsAndList) {
    // The record is value-initialised first. The expected list can then only match if the mode-0
    // call itself writes each default, not because an earlier test left it there.
    pipeparm = pipeparm_t{};
    defaults();
    EXPECT_EQ(list_now(), kDefaultList);
    // Mode 2 lists as the word "list" does, whatever the word; "list" lists in any
    // mode; the command with no word lists.
    struct Case {
        const char* word;
        int mode;
    } cases[] = {{"", 2}, {"irplim", 2}, {"list", 1}, {"list", 3}, {"", 1}};
    // Each case must print exactly the default list. Mode 2 with "irplim" lists instead of asking.
    // Mode 3 lists only because the word is "list", since OtherModesDoNothing shows mode 3 silent
    // for a keyword.
    for (const auto& c : cases) {
        xovtest::ConsoleCapture cap("");
        EXPECT_TRUE(settqspipe(c.word, "", 0, 0.0f, c.mode));
        EXPECT_EQ(cap.lines(), kDefaultList) << c.word << " " << c.mode;
    }
}

// Modes other than 0, 1 and 2 with a real keyword print nothing, leave the waiting answer "5"
// unread, keep irplim at 0, and still return true.
TEST(Settqspipe, OtherModesDoNothing) {
    defaults();
    for (int mode : {3, -1, 7}) {
        xovtest::ConsoleCapture cap("5\n");
        EXPECT_TRUE(settqspipe("irplim", "5", 5, 5.0f, mode));
        EXPECT_EQ(cap.output(), "") << mode;
        EXPECT_EQ(pipeparm.irplim, 0) << mode;
    }
}

// Each case passes the value both as text and as the integer and real readings that the caller
// supplies. The keyword need not match the printed label: cdiampipe shows as "ciadmpipe" and
// crsigpipe as "crsogpipe".
TEST(Settqspipe, ValueOnTheCommandLine) {
    struct Case {
        std::string word;
        const char* val;
        int ival;
        float rval;
        // Every line printed after the change, in order. ichipsh prints two lines.
        std::vector<std::string> shown;
        std::string listed;  // the line of the full list afterwards
    } cases[] = {
        {"irplim", "-2", -2, -2.0f, {" irplim:   -2 - lower limit for replacement for rple"}, ""},
        {"irprep", "64000", 64000, 64000.0f, {" irprep: 64000 - replacement value for rple; set to 0 for auto (adusat)"}, ""},
        // A value wider than its columns shows as asterisks.
        {"irprep", "1234567", 1234567, 1234567.0f, {" irprep: 1234567 - replacement value for rple; set to 0 for auto (adusat)"}, ""},
        {"iinitpipe", "-15", -15, -15.0f, {" iinitpipe:-15 - initial i shift for auto matching"}, ""},
        {"jinitpipe", "7", 7, 7.0f, {" jinitpipe:  7 - initial j shift for auto matching"}, ""},
        {"iwcssh", "0", 0, 0.0f, {" iwcssh: 0 - switch for auto wcs rough shift (1=on)"}, ""},
        {"imaskpipe", "3", 3, 3.0f, {" imaskpipe: 3 - mask frame number (likely hardwired)"}, ""},
        {"npadpipe", "2", 2, 2.0f, {" npadpipe:  2 - padding layer for mask for padd"}, ""},
        {"ismtypepipe", "1", 1, 1.0f, {" ismtypepipe:  1 - tsmo smoothing algorithm: 1=tapered,                0=box"}, ""},
        {"ismthlenp", "5", 5, 5.0f, {" ismthlenp:  5 - tsmo smoothing length, 3 or 5"}, ""},
        {"iaprefpipe", "25", 25, 25.0f, {" iaprefpipe: 25 - max aperture for autoref phot"}, ""},
        {"iapmaxpipe", "61", 61, 61.0f, {" iapmaxpipe: 61 - max aperture diameter for photometry"}, ""},
        // A real setting takes the real reading, an integer one the integer reading.
        {"cdiampipe", "6.5", 6, 6.5f, {" ciadmpipe:  6.5 - diameter for centroiding routine"}, ""},
        {"ishmaxpipe", "3", 3, 3.0f, {" ishmaxpipe: 3 - max pixel shift allowed for centroiding"}, ""},
        {"nsmthlenp", "5", 5, 5.0f, {" nsmthlenp: 5 - smoothing box size for obj find check"}, ""},
        {"isbpipe", "21", 21, 21.0f, {" isbpipe:21 - box x size for median filtering for crm"}, ""},
        {"jsbpipe", "9", 9, 9.0f, {" jsbpipe: 9 - box y size for median filtering for crm"}, ""},
        {"crsigpipe", "4.25", 4, 4.25f, {" crsogpipe:  4.25 - sigma crit for crm"}, ""},
        {"ncrexcpipe", "-3", -3, -3.0f, {" ncrexcpipe:-3 - mask frame number for exclusion in crm"}, ""},
        {"isatpixpipe", "65535", 65535, 65535.0f, {" isatpixpipe: 65535 - saturated pix value to be replaced"}, ""},
        // Both spellings pick the filter by their digit; the label keeps "(n)".
        {"adulow1", "0.2", 0, 0.2f, {" adulowfil(n): 0.2000 - low adu criterion for filter"},
         " adulowfil(1-5): 0.2000 0.1000 0.1000 0.1000 0.1000"},
        {"adulow3", "0.25", 0, 0.25f, {" adulowfil(n): 0.2500 - low adu criterion for filter"},
         " adulowfil(1-5): 0.1000 0.1000 0.2500 0.1000 0.1000"},
        {"adulowfil3", "0.3", 0, 0.3f, {" adulowfil(n): 0.3000 - low adu criterion for filter"},
         " adulowfil(1-5): 0.1000 0.1000 0.3000 0.1000 0.1000"},
        {"adulow5", "0.05", 0, 0.05f, {" adulowfil(n): 0.0500 - low adu criterion for filter"},
         " adulowfil(1-5): 0.1000 0.1000 0.1000 0.1000 0.0500"},
        {"adulowfil2", "0.125", 0, 0.125f, {" adulowfil(n): 0.1250 - low adu criterion for filter"},
         " adulowfil(1-5): 0.1000 0.1250 0.1000 0.1000 0.1000"},
        {"colapert", "2.5", 2, 2.5f, {" colapert:  2.50 - color aperture in \" for kelvs "}, ""},
        {"ichipsh", "3", 3, 3.0f,
         {" ichipsh: 3 - algorithm for finding chip shifts",
          " 1: shifts computed/fixed first; 2: use WCS on pos file;/    3: shifts computed as needed"},
         ""},
        {"adusatpipe", "-60000", -60000, -60000.0f,
         {" adusatpipe:-60000. - overide header saturation value if set to negative"}, ""},
        // A 32-bit camera's level, and any value too wide for its field:
        // shown whole, never as asterisks.
        {"adusatpipe", "-1000000000", -1000000000, -1000000000.0f,
         {" adusatpipe: -1000000000. - overide header saturation value if set to negative"}, ""},
        {"iccdgap", "100", 100, 100.0f, {" iccdgap:100 - ccd gap in pixels, in x/I direction"}, ""},
        {"jccdgap", "0", 0, 0.0f, {" jccdgap:  0 - ccd gap in pixels, in y/J direction"}, ""},
        {"gappercent", "2.5", 2, 2.5f, {" gappercent:  2.50 - limit of acceptable % of area  lost between filters"}, ""},
        {"imaskout", "-1", -1, -1.0f, {" imaskout:-1 - output of chip mask: 0=ascii,1=single fits;2=MEF,-1=none"}, ""},
        {"igetstar", "2", 2, 2.0f, {" igetstar: 2 - star catalog choice: 1=Tycho; 2=USNO"}, ""},
        // The keyword as the command reader gives it, blank-padded to 60.
        {"igetstar" + std::string(52, ' '), "2", 2, 2.0f, {" igetstar: 2 - star catalog choice: 1=Tycho; 2=USNO"}, ""},
        // A word that is no number is refused and the value stays.
        {"iapmaxpipe", "abc", 0, 0.0f, {" *** iapmaxpipe takes a whole number from 15 to 252: iapmaxpipe stays 41 ***"},
         " iapmaxpipe: 41 - max aperture diameter for photometry"},
    };
    for (const auto& c : cases) {
        defaults();
        {
            // The waiting "99" would be read, and would appear in the list, if the function
            // prompted. A value given on the command line must be taken without asking.
            xovtest::ConsoleCapture cap("99\n");  // nothing may be read
            EXPECT_TRUE(settqspipe(c.word, c.val, c.ival, c.rval, 1));
            EXPECT_EQ(cap.lines(), c.shown) << c.word << " " << c.val;
        }
        // The list line expected afterwards is the shown line unless listed is set. The adulow
        // cases show a one-filter "(n)" line but list all five filters. A refused value leaves the
        // default line in place.
        EXPECT_EQ(list_now(), default_list_with(c.listed.empty() ? c.shown[0] : c.listed)) << c.word << " " << c.val;
    }
}

TEST(Settqspipe, ValueAskedFor) {
    const std::string irplim0 = " irplim:    0 - lower limit for replacement for rple\n";
    const std::string apmax41 = " iapmaxpipe: 41 - max aperture diameter for photometry\n";
    const std::string crsig6 = " crsogpipe:  6.00 - sigma crit for crm\n";
    struct Case {
        const char* word;
        const char* input;
        std::string out;
        std::string listed;  // the changed line of the full list, blank when unchanged
    } cases[] = {
        {"irplim", "7\n", irplim0 + kPrompt + " irplim:    7 - lower limit for replacement for rple\n",
         " irplim:    7 - lower limit for replacement for rple"},
        {"irplim", "-10\n", irplim0 + kPrompt + " irplim:  -10 - lower limit for replacement for rple\n",
         " irplim:  -10 - lower limit for replacement for rple"},
        // A blank answer keeps the value.
        {"iapmaxpipe", "\n", apmax41 + kPrompt + apmax41, ""},
        {"iapmaxpipe", "   \n", apmax41 + kPrompt + apmax41, ""},
        // An answer that does not read asks again after the message.
        {"iapmaxpipe", "abc\n15\n", apmax41 + kPrompt + kErr + kPrompt + " iapmaxpipe: 15 - max aperture diameter for photometry\n",
         " iapmaxpipe: 15 - max aperture diameter for photometry"},
        // The end of input ends the command with the value unchanged.
        {"iapmaxpipe", "", apmax41 + kPrompt, ""},
        {"crsigpipe", "4.5\n", crsig6 + kPrompt + " crsogpipe:  4.50 - sigma crit for crm\n",
         " crsogpipe:  4.50 - sigma crit for crm"},
        {"crsigpipe", "", crsig6 + kPrompt, ""},
        {"crsigpipe", "x\n\n", crsig6 + kPrompt + kErr + kPrompt + crsig6, ""},
        {"adulowfil4", "0.05\n",
         " adulowfil(n): 0.1000 - low adu criterion for filter\n" + kPrompt +
             " adulowfil(n): 0.0500 - low adu criterion for filter\n",
         " adulowfil(1-5): 0.1000 0.1000 0.1000 0.0500 0.1000"},
        {"ichipsh", "2\n",
         " ichipsh: 1 - algorithm for finding chip shifts\n" + kDefaultList[25] + "\n" + kPrompt +
             " ichipsh: 2 - algorithm for finding chip shifts\n" + kDefaultList[25] + "\n",
         " ichipsh: 2 - algorithm for finding chip shifts"},
    };
    for (const auto& c : cases) {
        defaults();
        {
            xovtest::ConsoleCapture cap(c.input);
            // With an empty value the current line is shown, kPrompt is printed and an answer is
            // read. The setting is shown again afterwards, changed or kept.
            EXPECT_TRUE(settqspipe(c.word, "", 0, 0.0f, 1));
            // In the ichipsh case, kDefaultList[25] is the second line of the ichipsh entry, since
            // index 24 holds "ichipsh: 1". So that explanation line appears both before and after
            // the prompt.
            EXPECT_EQ(cap.output(), c.out) << c.word << " / " << c.input;
        }
        // An empty listed means the list must still equal every default. This covers both a blank
        // answer and the end of input, which ends the output right after kPrompt.
        EXPECT_EQ(list_now(), c.listed.empty() ? kDefaultList : default_list_with(c.listed)) << c.word << " / " << c.input;
    }
}

TEST(Settqspipe, NoSuchParameter) {
    // Keywords match whole and with their case; itqspipe and the members
    // without defaults cannot be set.
    const char* words[] = {"irp",      "IRPLIM",     "Cdiampipe", "itqspipe", "adulow",  "adulow6",
                           "adulow0", "adulowfil", "adulowfil6", "irplim7",  "poutname", "jchip",   "adulowpipe",
                           "arefname", "cdiampipe6.5", "resetx",  " irplim"};
    // Each word must be refused with kNoSuch alone. The list covers prefixes, the wrong case,
    // filter digits 0 and 6, trailing text, members without defaults, and a leading blank.
    // Trailing blanks, by contrast, are accepted in ValueOnTheCommandLine.
    for (const char* w : words) {
        defaults();
        {
            // The waiting "5" must stay unread, and the refusal must leave every default in place.
            xovtest::ConsoleCapture cap("5\n");
            EXPECT_TRUE(settqspipe(w, "5", 5, 5.0f, 1));
            EXPECT_EQ(cap.output(), kNoSuch) << "[" << w << "]";
        }
        EXPECT_EQ(list_now(), kDefaultList) << "[" << w << "]";
    }
}

TEST(Settqspipe, ResetKeepsTheMembersWithoutDefaults) {
    struct Case {
        const char* word;
        int mode;
    } cases[] = {{"reset", 1}, {"default", 1}, {"", 0}, {"irplim", 0}, {"reset", 2}};
    // Every route to a reset is tried: the words reset and default in mode 1, mode 0 with an empty
    // word or with irplim, and reset in mode 2. For reset in mode 2 the word wins over the listing
    // that mode 2 gives other words.
    for (const auto& c : cases) {
        defaults();
        // Thirteen settings are given 7 through the command. Whether each is taken depends on its
        // range. The ASSERT_NE below only needs one of them to have moved, so that the reset has
        // something to undo.
        for (const char* w : {"iapmaxpipe", "imaskout", "adulow2", "colapert", "gappercent", "ichipsh", "cdiampipe",
                              "iccdgap", "jccdgap", "igetstar", "isatpixpipe", "iwcssh", "adusatpipe"}) {
            xovtest::ConsoleCapture cap("");
            settqspipe(w, "7", 7, 7.0f, 1);
        }
        // These six members have no default. They are set directly because the command refuses
        // them, as NoSuchParameter shows.
        pipeparm.itqspipe = 1;
        pipeparm.poutname = "chip07_B                ";
        pipeparm.poutcomm = "a comment";
        pipeparm.jchip = 7;
        pipeparm.arefname = "ref07.ref";
        pipeparm.adulowpipe = 0.33f;
        ASSERT_NE(list_now(), kDefaultList);
        {
            xovtest::ConsoleCapture cap("");
            EXPECT_TRUE(settqspipe(c.word, "", 0, 0.0f, c.mode));
            // A reset prints nothing in every one of the five routes.
            EXPECT_EQ(cap.output(), "") << c.word << " " << c.mode;
        }
        // Both iapmaxpipe and imaskout are read straight from the record, apart from the list, to
        // confirm their defaults 41 and 1.
        EXPECT_EQ(pipeparm.iapmaxpipe, 41);
        EXPECT_EQ(pipeparm.imaskout, 1);
        EXPECT_EQ(list_now(), kDefaultList) << c.word << " " << c.mode;
        // poutname must come back with its trailing blanks exactly as set, so the reset must leave
        // this string alone rather than rewrite or trim it.
        EXPECT_EQ(pipeparm.poutname, "chip07_B                ");
        EXPECT_EQ(pipeparm.poutcomm, "a comment");
        EXPECT_EQ(pipeparm.jchip, 7);
        EXPECT_EQ(pipeparm.arefname, "ref07.ref");
        EXPECT_EQ(pipeparm.adulowpipe, 0.33f);
    }
}

// Changes land in three records: pipeparm for most settings, filinfo for colapert, and matchinfo
// for ichipsh, the two gaps and gappercent.
TEST(Settqspipe, ChangedValuesReachTheRecords) {
    defaults();
    struct Case {
        const char* word;
        const char* val;
        int ival;
        float rval;
    } cases[] = {{"cdiampipe", "6.5", 6, 6.5f},  {"adulow3", "0.25", 0, 0.25f}, {"colapert", "2.5", 2, 2.5f},
                 {"ichipsh", "3", 3, 3.0f},      {"iccdgap", "64", 64, 64.0f},  {"jccdgap", "48", 48, 48.0f},
                 {"gappercent", "4", 4, 4.0f},   {"crsigpipe", "5.5", 5, 5.5f}, {"adusatpipe", "-9", -9, -9.0f}};
    {
        xovtest::ConsoleCapture cap("");
        for (const auto& c : cases) settqspipe(c.word, c.val, c.ival, c.rval, 1);
    }
    EXPECT_EQ(pipeparm.cdiampipe, 6.5f);
    EXPECT_EQ(pipeparm.adulowfil(3), 0.25f);
    // Only the filter named by the keyword's digit changes. Filter 2 keeps its default of 0.1.
    EXPECT_EQ(pipeparm.adulowfil(2), 0.1f);
    EXPECT_EQ(filinfo.colapert, 2.5f);
    // ichipsh, iccdgap and jccdgap are integer settings, so they store the integer readings 3, 64
    // and 48.
    EXPECT_EQ(matchinfo.ichipsh, 3);
    EXPECT_EQ(matchinfo.iccdgap, 64);
    EXPECT_EQ(matchinfo.jccdgap, 48);
    // gappercent is a real setting, so "4" is stored through its real reading 4.0, not through the
    // integer one.
    EXPECT_EQ(matchinfo.gappercent, 4.0f);
    EXPECT_EQ(pipeparm.crsigpipe, 5.5f);
    EXPECT_EQ(pipeparm.adusatpipe, -9.0f);
    // The list of changed values, as the user sees it.
    std::string listed = joined(list_now());
    // The list shows adulow3's 0.25 in the third of the five columns. iccdgap's new value follows
    // its label after one blank.
    EXPECT_NE(listed.find(" adulowfil(1-5): 0.1000 0.1000 0.2500 0.1000 0.1000\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find(" iccdgap: 64 - ccd gap"), std::string::npos) << listed;
}

}  // namespace

namespace {

// Every setting of "pset" has a range (a word that is no number is refused
// by each), and each default lies in it.
TEST(Settqspipe, EverySettingHasARangeHoldingItsDefault) {
    defaults();
    // The values are copied right after defaults(), so each pair holds the default. Integer and
    // real members both widen to double for in_range.
    const std::vector<std::pair<const char*, double>> settings = {
        {"irplim", pipeparm.irplim},         {"irprep", pipeparm.irprep},           {"iinitpipe", pipeparm.iinitpipe},
        {"jinitpipe", pipeparm.jinitpipe},   {"iwcssh", pipeparm.iwcssh},           {"imaskpipe", pipeparm.imaskpipe},
        {"npadpipe", pipeparm.npadpipe},     {"ismtypepipe", pipeparm.ismtypepipe}, {"ismthlenp", pipeparm.ismthlenp},
        {"iaprefpipe", pipeparm.iaprefpipe}, {"iapmaxpipe", pipeparm.iapmaxpipe},   {"cdiampipe", pipeparm.cdiampipe},
        {"ishmaxpipe", pipeparm.ishmaxpipe}, {"nsmthlenp", pipeparm.nsmthlenp},     {"isbpipe", pipeparm.isbpipe},
        {"jsbpipe", pipeparm.jsbpipe},       {"crsigpipe", pipeparm.crsigpipe},     {"ncrexcpipe", pipeparm.ncrexcpipe},
        {"isatpixpipe", pipeparm.isatpixpipe}, {"adulow1", pipeparm.adulowfil(1)},  {"adulowfil5", pipeparm.adulowfil(5)},
        {"colapert", filinfo.colapert},      {"ichipsh", matchinfo.ichipsh},        {"adusatpipe", pipeparm.adusatpipe},
        {"iccdgap", matchinfo.iccdgap},      {"jccdgap", matchinfo.jccdgap},        {"gappercent", matchinfo.gappercent},
        {"imaskout", pipeparm.imaskout},     {"igetstar", pipeparm.igetstar},
    };
    for (const auto& [key, value] : settings) {
        const std::string k = key;
        // The keywords adulow1 and adulowfil5 have no range of their own. Both look up the shared
        // "adulowfil" entry.
        const SettingRange* r = pipe_range(k.rfind("adulow", 0) == 0 ? "adulowfil" : k);
        ASSERT_NE(r, nullptr) << key;
        EXPECT_TRUE(in_range(*r, value)) << key;
        xovtest::ConsoleCapture cap("");
        // "abc" reads as no number, and the readings passed are 0. The refusal therefore has to
        // come from the text, not from 0 lying outside a range.
        settqspipe(key, "abc", 0, 0.0f, 1);
        const std::vector<std::string> lines = cap.lines();
        // Exactly one line is printed, naming the keyword as given and its kept value. No prompt
        // and no list follow.
        ASSERT_EQ(lines.size(), 1u) << key;
        EXPECT_EQ(lines[0].rfind(" *** " + k + " takes a ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(": " + k + " stays "), std::string::npos) << lines[0];
    }
    // After all twenty-nine refusals, every value still equals its default.
    EXPECT_EQ(list_now(), kDefaultList);
}

// Values outside a setting's range keep the value; the cosray filter box is
// judged by both sizes as "crm1" judges it; an answer outside the range is
// asked again.
TEST(Settqspipe, ValuesOutsideTheRangeAreRefused) {
    // Worked cases: -2147483648 lies below -14 and is refused, while -14 is taken. jsbpipe 1600 is
    // inside its own range of 0 to 1600, but the box 15 x 1600 = 24000 pixels exceeds the 1600
    // total. That change is shown, then undone, and the list stays at default. jsbpipe 0 gives a
    // box of 0 pixels and is kept.
    struct Case {
        const char* word;
        const char* val;
        const char* input;
        std::vector<std::string> shown;
        // Blank when the setting ends at its default, either because the value was refused or
        // because the box check undid the change.
        std::string listed;  // the line of the full list afterwards, blank when unchanged
    } cases[] = {
        {"ncrexcpipe", "-2147483648", "", {" *** ncrexcpipe takes a whole number from -14 to 14: ncrexcpipe stays 0 ***"}, ""},
        {"ncrexcpipe", "-14", "", {" ncrexcpipe: -14 - mask frame number for exclusion in crm"}, " ncrexcpipe: -14 - mask frame number for exclusion in crm"},
        {"isbpipe", "2147483647", "", {" *** isbpipe takes a whole number from 0 to 1600: isbpipe stays 15 ***"}, ""},
        {"jsbpipe", "1600", "",
         {" jsbpipe: 1600 - box y size for median filtering for crm", " ** filter too large (max 1600 tot pix) **", " *** filter box stays 15 x 15 ***"},
         ""},
        {"jsbpipe", "0", "", {" jsbpipe: 0 - box y size for median filtering for crm"}, " jsbpipe: 0 - box y size for median filtering for crm"},
        {"cdiampipe", "0", "", {" *** cdiampipe takes a number above 0.0 and of at most 455.0: cdiampipe stays 5.0 ***"}, ""},
        {"adulow2", "1.5", "", {" *** adulow2 takes a number from 0.0 to 1.0: adulow2 stays 0.1 ***"}, ""},
        {"ishmaxpipe", "", "4\n3\n",
         {" ishmaxpipe: 2 - max pixel shift allowed for centroiding",
          " Enter new value:  *** ishmaxpipe takes a whole number from 0 to 3 ***",
          " Enter new value:  ishmaxpipe: 3 - max pixel shift allowed for centroiding"},
         " ishmaxpipe: 3 - max pixel shift allowed for centroiding"},
    };
    for (const auto& c : cases) {
        defaults();
        {
            xovtest::ConsoleCapture cap(c.input);
            int iv = 0;
            float rv = 0.0f;
            // The readings are made as the command reader makes them, so a huge value reaches the
            // range check as that number. For the empty ishmaxpipe value, iv and rv stay 0 and the
            // function asks instead.
            read_int(c.val, iv);
            read_real(c.val, rv);
            EXPECT_TRUE(settqspipe(c.word, c.val, iv, rv, 1));
            // In the asked case, 4 lies above 3. Its refusal follows the prompt on the same line,
            // then the question repeats and 3 is taken.
            EXPECT_EQ(cap.lines(), c.shown) << c.word << " " << c.val;
        }
        // Only accepted values change the list. Refused values, and the box that failed its total,
        // leave the default list.
        EXPECT_EQ(list_now(), c.listed.empty() ? kDefaultList : default_list_with(c.listed)) << c.word << " " << c.val;
    }
}

}  // namespace
