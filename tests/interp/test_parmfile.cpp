// The parameter file xovarm.dat: its written form, the load with its three
// recovery paths, and the values that the load fixes or limits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "common/apert.h"
#include "common/devices.h"
#include "common/objcat.h"
#include "common/store.h"
#include "common/textfield.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "interp/parmtable.h"
#include "interp/setparm.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::split_lines;
using xovtest::TempDir;

// Each test runs in its own temporary directory, so parmload and parmsave read and write
// xovarm.dat there. The parameters are global, so SetUp and TearDown both call parmdefaults, and
// no test starts from values another test left behind.
class ParmFile : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        // dir_ is a member and is built before SetUp runs, so its path already exists when the
        // working directory moves into it.
        std::filesystem::current_path(dir_.path());
        parmdefaults();
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        parmdefaults();
        // The screen-device test sets DEFSPLOT, and clearing it here keeps it from reaching later
        // tests.
        unsetenv("DEFSPLOT");
    }
    // The default file with record n (1-based) replaced by text.
    std::string with_record(int n, const std::string& text) {
        // The defaults are loaded first so that the text is the default file, not whatever is in
        // force. This also resets the global parameters as a side effect. n must be from 1 to the
        // number of records.
        parmdefaults();
        auto lines = split_lines(parmfiletext());
        // Record n sits at index n - 1. For example, record 107, the SPLOT line, is lines[106].
        lines[static_cast<std::size_t>(n - 1)] = text;
        std::string s;
        // Every line, the last one included, ends in a newline, which is the shape of a written
        // file.
        for (auto& l : lines) s += l + "\n";
        return s;
    }
    TempDir dir_;
    std::filesystem::path old_;
};

// The first value of a numeric record.
double first_value(const std::string& line) {
    // v starts at 0, so a failed read returns 0. The value check in the caller then fails along
    // with the EXPECT here.
    double v = 0;
    auto vals = list_values(line);
    // If the list is empty, at(0) throws std::out_of_range once this failure is recorded, and
    // gtest reports the throw as a failure of the test.
    EXPECT_FALSE(vals.empty()) << line;
    EXPECT_TRUE(read_double(vals.at(0), v)) << line;
    return v;
}

TEST_F(ParmFile, DefaultFileRecordsAndLabels) {
    const auto lines = split_lines(parmfiletext());
    // The written file has 112 records, one per line.
    ASSERT_EQ(lines.size(), 112u);
    struct Case {
        int record;
        double value;
        const char* label;
    } cases[] = {
        {1, 3, "    /  IAPMIN"},     {3, 3, "    /  NPC"},          {7, 0.5, "    /  DER2X"},
        {8, 1.5, "    /  SIGREAD"},  {13, 0, "    /  ibackup"},     {14, 30, "    /  IBELLTIME"},
        {31, 0.005, "    /  CENSTEP"}, {36, 0.005, "    /  CENSTEP"}, {43, 9e6, "    /  ZMCT"},
        {46, 29000, "    /  ADUSAT"}, {62, -11, "    /  BGMAG"},     {71, 0.35, "    / light"},
        {77, 5e7, "    /  nbuff"},    {78, 2150, "    /  nu"},        {79, 4650, "    /  nv"},
        {81, 1, "   /  ipgdate"},     {86, 150000, "   /  nobmax"},   {87, 0.3333, "   /  conthres"},
        {96, 1, "   /  iorientation"}, {97, 1, "   /  byte switch"}, {100, 100, "   /  nedge"},
        {101, 0, "   /  dsc(1)"},     {103, 0, "   /  dsc(3)"},     {105, 1, "   /  nvpsf "},
        {106, -99, "   /  sseqmag "},
    };
    for (const Case& c : cases) {
        const std::string& line = lines[static_cast<std::size_t>(c.record - 1)];
        // The tolerance scales with the value. It is 9 for ZMCT's 9e6, and 1e-6 for values of 1 or
        // less, such as CENSTEP's 0.005.
        EXPECT_NEAR(first_value(line), c.value, 1e-6 * std::max(1.0, std::abs(c.value))) << line;
        const std::string label(c.label);
        ASSERT_GE(line.size(), label.size());
        // Only the end of the line is compared, so the label is checked whatever width the value
        // before it takes.
        EXPECT_EQ(line.substr(line.size() - label.size()), label) << c.record;
        EXPECT_EQ(line[0], ' ');
    }
    // Three values on the lines of the two triples.
    auto clpc = list_values(lines[4]);
    ASSERT_EQ(clpc.size(), 3u);
    EXPECT_EQ(clpc[2], "-0.35");
    // Every number is written with a decimal point when its parameter is real.
    EXPECT_EQ(lines[9], " 4.0    /  RWD");
    // Text records: three blanks, the value at its width, the gap and the label.
    EXPECT_EQ(lines[106], "   " + std::string("/xwin") + std::string(13, ' ') + std::string(18, ' ') + "    /  SPLOT");
    EXPECT_EQ(lines[107], "   /ps" + std::string(15, ' ') + std::string(18, ' ') + "    /  HPLOT");
    EXPECT_EQ(lines[108].substr(51), std::string(7, ' ') + "     / xov program path");
    EXPECT_EQ(lines[109], std::string(3 + 55 + 5, ' ') + "     / image directory");
    EXPECT_EQ(lines[110], "   ds9     " + std::string(25, ' ') + "     / display platform");
    EXPECT_EQ(lines[111], "   saoimage.reg        " + std::string(15, ' ') + "     / sao region file name");
}

TEST_F(ParmFile, SaveAndLoadKeepEveryValue) {
    // These values are compared exactly after a save and a load, so the written text must give
    // back each float unchanged. 123456792 lies where floats are 8 apart, and 1.0e-7 needs enough
    // digits to survive the round trip.
    xovarm.censtep = 1.0e-7f;
    xovarm.zmct = 123456792.0f;
    xovarm.clsc(2) = -0.075f;
    xovarm.dsc(3) = 2.5f;
    xovarm.sseqmag = -1.0e12f;
    xovarm.ncosray = -42;
    // The blank inside the directory name makes the load keep the text field whole instead of
    // stopping at the first blank.
    imagedir.imdir = padto("/data/run one/", kImdirLen);
    plotdev.hplot = padto("/cps", 18);
    ASSERT_TRUE(parmsave());
    const std::string saved = dir_.read("xovarm.dat");
    parmdefaults();
    ConsoleCapture cap("");
    parmload();
    // A load that succeeds writes nothing to the console.
    EXPECT_EQ(cap.output(), "");
    EXPECT_EQ(xovarm.censtep, 1.0e-7f);
    EXPECT_EQ(xovarm.zmct, 123456792.0f);
    EXPECT_EQ(xovarm.clsc(2), -0.075f);
    EXPECT_EQ(xovarm.dsc(3), 2.5f);
    EXPECT_EQ(xovarm.sseqmag, -1.0e12f);
    EXPECT_EQ(xovarm.ncosray, -42);
    EXPECT_EQ(imagedir.imdir, padto("/data/run one/", kImdirLen));
    EXPECT_EQ(plotdev.hplot, padto("/cps", 18));
    // Writing the loaded values again reproduces the saved text byte for byte.
    EXPECT_EQ(parmfiletext(), saved);
    // A good load leaves no .OLD copy behind.
    EXPECT_FALSE(dir_.exists("xovarm.dat.OLD"));
}

TEST_F(ParmFile, LoadFixesAndLimitsValues) {
    // Record 1 holds two values and a different label. The load takes the first value, 12, and
    // ignores the rest.
    std::string text = with_record(1, " 12, 7 / anything");
    auto lines = split_lines(text);
    lines[30] = " 0.01    /  CENSTEP";  // record 31
    // Records 31 and 36 both feed CENSTEP, and the later record sets the value, so it ends as
    // 0.02.
    lines[35] = " 0.02    /  CENSTEP";  // record 36 wins
    // The file's 1000 does not survive. The load sets nbuff to 50,000,000, and no message appears,
    // since only the nposfil and nobmax lines are printed.
    lines[76] = " 1000    /  nbuff";
    lines[84] = " 5   /  nposfil";
    lines[85] = " 200000   /  nobmax";
    // Only the first value, 1, of this record is taken.
    lines[16] = " 1 , 9   /  IECHO";
    std::string s;
    for (auto& l : lines) s += l + "\n";
    dir_.write("xovarm.dat", s);
    ConsoleCapture cap("");
    parmload();
    // List counts beyond the storage are refused with a line each.
    EXPECT_EQ(cap.output(),
              " *** xovarm.dat: nposfil 5 refused, nposfil takes a whole number from 1 to 2; default 2 used ***\n"
              " *** xovarm.dat: nobmax 200000 refused, nobmax takes a whole number from 1 to 150000; default 150000 used ***\n");
    EXPECT_EQ(apert.iapmin, 12);
    EXPECT_FLOAT_EQ(xovarm.censtep, 0.02f);
    EXPECT_EQ(buffsize.nbuff, 50'000'000);
    EXPECT_EQ(objcat.nposfil, 2);
    EXPECT_EQ(objcat.nobmax, 150'000);
    EXPECT_EQ(xovarm.iecho, 1);
    EXPECT_FLOAT_EQ(xovarm.bsmag1, 3.0f);
    // After a successful load, bsmag2 holds 11, while parmdefaults sets it to 10. Neither of these
    // comes from a record in the file.
    EXPECT_FLOAT_EQ(xovarm.bsmag2, 11.0f);  // a load sets 11, the defaults 10
    parmdefaults();
    EXPECT_FLOAT_EQ(xovarm.bsmag2, 10.0f);
    // A save writes the value in force on both censtep lines.
    xovarm.censtep = 0.02f;
    auto out = split_lines(parmfiletext());
    EXPECT_EQ(out[30], " 0.02    /  CENSTEP");
    EXPECT_EQ(out[35], " 0.02    /  CENSTEP");
}

TEST_F(ParmFile, ScreenDeviceDefaultComesFromTheEnvironment) {
    struct Case {
        const char* record;
        const char* env;  // null: unset
        const char* splot;
    } cases[] = {
        {"   default", "/xs", "/xs"},
        {"   default", nullptr, "/xwin"},
        {"   default", "", "/xwin"},
        {"", "/xs", "/xwin"},
        {"   /png", "/xs", "/png"},
    };
    for (const Case& c : cases) {
        dir_.write("xovarm.dat", with_record(107, c.record));
        // The flag 1 makes setenv overwrite the value left by the previous case.
        if (c.env)
            setenv("DEFSPLOT", c.env, 1);
        else
            unsetenv("DEFSPLOT");
        ConsoleCapture cap("");
        parmload();
        // DEFSPLOT takes effect only when record 107 reads "default" and the variable is set and
        // not empty. A blank record gives /xwin even when DEFSPLOT is set.
        EXPECT_EQ(plotdev.splot, padto(c.splot, 18)) << c.record << " " << (c.env ? c.env : "(unset)");
    }
}

TEST_F(ParmFile, MissingShortAndUnreadableFilesAreReplaced) {
    struct Case {
        const char* what;
        std::string file;  // empty: no file
        std::vector<std::string> messages;
        bool copy;
    };
    std::string shortfile;
    {
        parmdefaults();
        auto lines = split_lines(parmfiletext());
        // Keeping only the first 100 of the 112 records gives a file the load treats as out of
        // date.
        for (int k = 0; k < 100; ++k) shortfile += lines[static_cast<std::size_t>(k)] + "\n";
    }
    const Case cases[] = {
        {"missing", "", {"  +++ xovarm.dat file not found, creating default version"}, false},
        {"short",
         shortfile,
         {"  +++ xovarm.dat file not up to date, creating default version",
          "  ** WARNING: user set default values disappeared, please reset **", "   Old values saved as xovarm.dat.OLD",
          " \a\a"},
         true},
        {"unreadable",
         with_record(3, " abc    /  NPC"),
         {"  *** READ ERROR in xovarm.dat file, creating program default version",
          " Old version saved as xovarm.dat.OLD"},
         true},
        {"integer written as a real", with_record(2, " 5.5    /  NAPCEN"), {"  *** READ ERROR in xovarm.dat file, creating program default version",
          " Old version saved as xovarm.dat.OLD"}, true},
    };
    parmdefaults();
    const std::string defaults = parmfiletext();
    for (const Case& c : cases) {
        // std::filesystem::remove returns false without throwing when the file is absent, which is
        // what the first case relies on.
        std::filesystem::remove("xovarm.dat");
        std::filesystem::remove("xovarm.dat.OLD");
        if (!c.file.empty()) dir_.write("xovarm.dat", c.file);
        // Values read before the failure do not survive it.
        xovarm.ibell = 77;
        ConsoleCapture cap("");
        parmload();
        EXPECT_EQ(cap.lines(), c.messages) << c.what;
        // In every case, missing, short or unreadable, the file is rewritten with the default
        // text.
        EXPECT_EQ(dir_.read("xovarm.dat"), defaults) << c.what;
        EXPECT_EQ(xovarm.ibell, 1) << c.what;
        EXPECT_EQ(dir_.exists("xovarm.dat.OLD"), c.copy) << c.what;
        if (c.copy) {
            // The .OLD copy holds the old file byte for byte.
            EXPECT_EQ(dir_.read("xovarm.dat.OLD"), c.file) << c.what;
        }
    }
}

}  // namespace
