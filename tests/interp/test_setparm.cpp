// The commands "set" and "parm": changes by name, the asked values, the
// listing with its pauses, the action prompt, and what some changes set off.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/console.h"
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
using xovtest::TempDir;

class SetParm : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        parmdefaults();
    }
    void TearDown() override {
        hist_close();
        std::filesystem::current_path(old_);
        parmdefaults();
        iodev.idhis = 0;
        imagedir.imdir = blanks(kImdirLen);
    }
    // Runs "set" with the command line's words and the answers given.
    std::vector<std::string> set(const std::string& word, const std::string& value, const std::string& answers,
                                 int kf = 5) {
        ConsoleCapture cap(answers);
        int iv = 0;
        float rv = 0.0f;
        read_int(value, iv);
        read_real(value, rv);
        setparm(word, iv, rv, value, 1, kf);
        return cap.lines();
    }
    TempDir dir_;
    std::filesystem::path old_;
};

using Lines = std::vector<std::string>;

TEST_F(SetParm, ChangeByNameWithTheValueGiven) {
    EXPECT_EQ(set("ibell", "0", ""), Lines{" IBELL  =  0 -- swithc for bell: 1=on, 0=off"});
    EXPECT_EQ(xovarm.ibell, 0);
    EXPECT_EQ(set("IBELL", "1", ""), Lines{"   ***** No such parameter ****"});
    EXPECT_EQ(xovarm.ibell, 0);
    set("ibell", "yes", "");  // a word that does not read as a number stores 0
    EXPECT_EQ(xovarm.ibell, 0);
    EXPECT_EQ(set("rwd", "4.5", ""), Lines{" RWD    =  4.50 -- sharpness rejection criteria = peak/next pix"});
    set("iwd", "3", "");
    EXPECT_FLOAT_EQ(xovarm.rwd, 3.0f);
    EXPECT_EQ(set("splot", "/xs", ""), Lines{" SPLOT = /xs          -- PGPLOT Device name for terminal screen"});
    EXPECT_EQ(plotdev.splot, padto("/xs", 18));
    EXPECT_EQ(set("iccen", "1", ""), Lines{"   ***** No such parameter ****"});
    EXPECT_EQ(set("bsmag1", "5", ""),
              (Lines{" bsmag1 =   5.00  bright mag lim for bright star search",
                     "    note: this parameter not saved in xovarm.dat"}));
    EXPECT_EQ(set("zmct", "9000000", ""), Lines{" ZMCT =0.90E+07 -- 0 mag photon cts/sec/sq m/Angs"});
    EXPECT_EQ(set("green", "0.5", ""),
              (Lines{" red,green.blue= 0.20 0.50 0.80", "     colours mixture for graphics background, range: 0-1."}));
}

TEST_F(SetParm, ValuesAskedFor) {
    // A blank answer keeps the value; an input error asks again.
    EXPECT_EQ(set("ibell", "", "\n"),
              (Lines{" IBELL  =  1 -- swithc for bell: 1=on, 0=off", " Enter new value:  IBELL  =  1 -- swithc for bell: 1=on, 0=off"}));
    EXPECT_EQ(set("ibackup", "", "abc\n1\n"),
              (Lines{" ibackup =  0 -- auto backup for mfo: 1=on, 0=off",
                     " Enter new value:      ++++ input ERROR, try again ++++   ",
                     " Enter new value:  ibackup =  1 -- auto backup for mfo: 1=on, 0=off"}));
    EXPECT_EQ(xovarm.ibackup, 1);
    // End of input changes nothing.
    set("ibelltime", "", "");
    EXPECT_EQ(xovarm.ibelltime, 30);
    // A triple always asks, whatever the command line holds; fewer than three
    // values ask again.
    auto lines = set("clpc", "1", "1 2\n0.5 0.25 -1\n");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], " CLPC   =   0.300  0.200 -0.350");
    EXPECT_EQ(lines[3], " Enter new value:  Enter new value:  CLPC   =   0.500  0.250 -1.000");
    EXPECT_FLOAT_EQ(xovarm.clpc(3), -1.0f);
    // A text keeps its value on a blank answer.
    set("hplot", "", "\n");
    EXPECT_EQ(plotdev.hplot, padto("/ps", 18));
    set("hplot", "", "/cps\n");
    EXPECT_EQ(plotdev.hplot, padto("/cps", 18));
}

TEST_F(SetParm, ListingPausesFourTimes) {
    auto lines = set("l", "", "\n\n\n\n");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "  ..Photometry parameters --");
    EXPECT_EQ(lines[1], " IAPMIN =   3 -- min growth curve aperture diameterin PIXELS");
    EXPECT_EQ(lines.back(), " tape =                    device name for tape input/output");
    int pauses = 0;
    for (const auto& l : lines)
        for (std::size_t at = l.find("  ...<cr> to continue: "); at != std::string::npos;
             at = l.find("  ...<cr> to continue: ", at + 1))
            ++pauses;
    EXPECT_EQ(pauses, 4);
    EXPECT_NE(std::find(lines.begin(), lines.end(), " nobmax =***** max # of obj per buffer(do NOT change)"), lines.end());
    // An end of input at a pause ends the listing there.
    auto cut = set("list", "", "");
    EXPECT_EQ(cut.back(), "  ...<cr> to continue: ");
    EXPECT_EQ(cut.size(), 31u);
}

TEST_F(SetParm, ActionPrompt) {
    const std::string prompt = "  Enter desired action: c-change, <cr>-out, l - list: ";
    EXPECT_EQ(set("", "", "\n"), Lines{prompt});
    EXPECT_EQ(set("", "", "x\n"), Lines{prompt});
    EXPECT_EQ(set("", "", "L\n"), Lines{prompt});  // upper case is no action
    auto lines = set("", "", "c\n\nibell\n0\n");
    EXPECT_EQ(lines, (Lines{prompt + " Enter variable name, Ctr d to quit:    ***** No such parameter ****",
                            " Enter variable name, Ctr d to quit:  IBELL  =  1 -- swithc for bell: 1=on, 0=off",
                            " Enter new value:  IBELL  =  0 -- swithc for bell: 1=on, 0=off",
                            " Enter variable name, Ctr d to quit: "}));
    EXPECT_EQ(xovarm.ibell, 0);
}

TEST_F(SetParm, ResetDefaultAndSave) {
    set("reset", "", "");  // no file: created from the defaults
    ASSERT_TRUE(dir_.exists("xovarm.dat"));
    set("ibell", "0", "");
    set("save", "", "");
    const std::string saved = dir_.read("xovarm.dat");
    EXPECT_NE(saved.find("\n 0    /  IBELL\n"), std::string::npos);
    set("default", "", "");
    EXPECT_EQ(xovarm.ibell, 1);
    EXPECT_EQ(dir_.read("xovarm.dat"), saved);  // the defaults touch only memory
    set("reset", "", "");
    EXPECT_EQ(xovarm.ibell, 0);
}

TEST_F(SetParm, GeometryAndStoreSizeMustFit) {
    struct Case {
        const char* name;
        const char* value;
        int kf;
        bool taken;
    } cases[] = {
        {"nu", "2000", 5, true},    // 5 x 2000 x 4650 = 46,500,000
        {"nu", "3000", 5, false},   // 69,750,000 words
        {"nv", "0", 5, false},
        {"nu", "5000", 2, true},    // 2 x 5000 x 4650
        {"nbuff", "40000000", 5, true},
        {"nbuff", "60000000", 5, false},
        {"nbuff", "-1", 5, false},
    };
    for (const Case& c : cases) {
        parmdefaults();
        auto lines = set(c.name, c.value, "", c.kf);
        const int now = std::string(c.name) == "nbuff" ? buffsize.nbuff : (c.name[1] == 'u' ? buffsize.nu : buffsize.nv);
        if (c.taken) {
            EXPECT_EQ(now, std::stoi(c.value)) << c.name << " " << c.value;
            EXPECT_EQ(lines.back().find("***"), std::string::npos) << c.name << " " << c.value;
        } else {
            EXPECT_NE(now, std::stoi(c.value)) << c.name << " " << c.value;
            EXPECT_NE(lines.back().find("***"), std::string::npos) << c.name << " " << c.value;
        }
    }
    parmdefaults();
    EXPECT_EQ(set("nu", "2000", ""), (Lines{" nu = 2000 maximum I size for frames",
                                             " +++ to effect permanent change: save set values, ",
                                             "  for change in current session only, use MSIZ."}));
    EXPECT_EQ(set("nbuff", "40000000", ""), (Lines{" nbuff = 40000000 xovcore total buffer size ",
                                                   " *** do NOT change if you don't know what you are doing***",
                                                   "  +++ to effect change: edit xovcore.inc to change",
                                                   "  array size of IXB to nbuff and recomplie xov."}));
    // "default" with frames of an earlier "msiz" keeps the fitting size.
    buffsize.nu = 1000;
    buffsize.nv = 1000;
    auto lines = set("default", "", "", 14);
    EXPECT_EQ(buffsize.nu, 1000);
    EXPECT_EQ(buffsize.nv, 1000);
    ASSERT_EQ(lines.size(), 1u);
}

TEST_F(SetParm, HistoryUnit) {
    iodev.idhis = 42;
    EXPECT_EQ(set("idhis", "45", ""),
              (Lines{" idhis = 45 unit for disk history file, 0=no file", "   ... history file fort.42 closed..."}));
    iodev.idhis = 0;
    EXPECT_EQ(set("idhis", "45", ""), Lines{" idhis = 45 unit for disk history file, 0=no file"});
    auto lines = set("idhis", "6", "");
    EXPECT_EQ(iodev.idhis, 45);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("used by xov itself"), std::string::npos);
}

TEST_F(SetParm, ImageDirectory) {
    std::filesystem::create_directory(dir_.path() / "pics");
    const std::string there = (dir_.path() / "pics").string();
    auto lines = set("imdir", there, "");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], " imdir = " + padto(there, kImdirLen));
    EXPECT_EQ(imagedir.imdir, padto(there + "/", kImdirLen));
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "pics" / "xovdir.dat"));
    // Asked: a blank line is the working directory, and the answer does not
    // reach the history file.
    iodev.idhis = 47;
    set("imdir", "", "\n");
    hist_close();
    EXPECT_EQ(imagedir.imdir, blanks(kImdirLen));
    EXPECT_FALSE(dir_.exists("fort.47"));
}

}  // namespace
