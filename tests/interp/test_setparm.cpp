// The commands "set" and "parm": changes by name, the asked values, the
// listing with its pauses, the action prompt, and what some changes set off.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/console.h"
#include "common/devices.h"
#include "common/apert.h"
#include "common/objcat.h"
#include "common/settingranges.h"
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
    // A word that does not read as a number is refused; the value stays.
    EXPECT_EQ(set("ibell", "yes", ""), Lines{" *** ibell takes a whole number from 0 to 1: ibell stays 0 ***"});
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

// Every numeric parameter has a range in the table, and the defaults and
// the value a successful load gives bsmag1 and bsmag2 lie in it; each value
// of a triple has the triple's range, which holds its defaults.
TEST_F(SetParm, EveryNumberHasARangeHoldingItsDefault) {
    int numbers = 0;
    for (const ParmDef& p : parmtable()) {
        if (p.kind == ParmKind::triple) {
            const SettingRange* r = parm_range(p.name);
            ASSERT_NE(r, nullptr) << p.name;
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(in_range(*r, p.rp[k])) << p.name << " " << k;
            continue;
        }
        if (p.kind != ParmKind::integer && p.kind != ParmKind::real) {
            EXPECT_EQ(parm_range(p.name), nullptr) << p.name;
            continue;
        }
        ++numbers;
        const SettingRange* r = parm_range(p.name);
        ASSERT_NE(r, nullptr) << p.name;
        EXPECT_TRUE(in_range(*r, p.kind == ParmKind::integer ? static_cast<double>(*p.ip) : static_cast<double>(*p.rp))) << p.name;
    }
    EXPECT_EQ(numbers, 102);
    EXPECT_TRUE(in_range(*parm_range("bsmag2"), 11.0));
}

// "set NAME VALUE" with a value outside the parameter's range, or a word
// that is no number of its kind: one line, the value kept, nothing else
// (no line of the parameter, no extra action).  Values inside are taken.
TEST_F(SetParm, ValuesOutsideTheRangeAreRefused) {
    struct Case {
        const char* name;
        const char* value;
        const char* refusal;  // null: taken
    } cases[] = {
        // Every value with a meaning is taken: first diameters from a
        // single pixel (12 suits a PSF of 8), the saturation level of every
        // camera depth, every sharpness divisor (at 1 or below: no test;
        // negative: also no smoothed check), fixed and asked thresholds,
        // afin's object and sky diameters, a list of 10 objects, the
        // merging radius (the merging itself refuses beyond 3).
        {"iapmin", "0", " *** iapmin takes a whole number from 1 to 451: iapmin stays 3 ***"},
        {"iapmin", "2.5", " *** iapmin takes a whole number from 1 to 451: iapmin stays 3 ***"},
        {"iapmin", "1e30", " *** iapmin takes a whole number from 1 to 451: iapmin stays 3 ***"},
        {"iapmin", "NaN", " *** iapmin takes a whole number from 1 to 451: iapmin stays 3 ***"},
        {"iapmin", "2147483648", " *** iapmin takes a whole number from 1 to 451: iapmin stays 3 ***"},
        {"iapmin", "1", nullptr},
        {"iapmin", "12", nullptr},
        {"iapmin", "451", nullptr},
        {"napcen", "11", nullptr},
        {"napcen", "26", " *** napcen takes a whole number from 1 to 25: napcen stays 5 ***"},
        {"ideld", "6", nullptr},
        {"iapis", "5", nullptr},
        {"iapis", "0", " *** iapis takes a whole number from 1 to 448: iapis stays 28 ***"},
        {"adusat", "nan", " *** adusat takes a number from 1.0 to 2.0E+09 (a picture's SATURATE card takes its place for that picture): adusat stays 29000.0 ***"},
        {"adusat", "0", " *** adusat takes a number from 1.0 to 2.0E+09 (a picture's SATURATE card takes its place for that picture): adusat stays 29000.0 ***"},
        {"adusat", "1e39", " *** adusat takes a number from 1.0 to 2.0E+09 (a picture's SATURATE card takes its place for that picture): adusat stays 29000.0 ***"},
        {"adusat", "4095", nullptr},
        {"adusat", "16383", nullptr},
        {"adusat", "65535.5", nullptr},
        {"raduclas", "0.5", nullptr},
        {"raduclas", "0", " *** raduclas takes a number above 0.0: raduclas stays 1.0 ***"},
        {"ccdgain", "0", " *** ccdgain takes a number from 0.01 to 1000.0: ccdgain stays 1.5 ***"},
        {"ccdgain", "0.01", nullptr},
        {"cplevel", "1", " *** cplevel takes a number above 0.0 and below 1.0: cplevel stays 0.5 ***"},
        {"rwd", "abc", " *** rwd takes a number: rwd stays 4.0 ***"},
        {"rwd", "-2", nullptr},
        {"rwd", "1", nullptr},
        {"rwd", "0.5", nullptr},
        {"rwd", "0", nullptr},
        {"iir", "15", nullptr},
        {"ior", "45", nullptr},
        {"ior", "60", nullptr},
        {"ior", "0", " *** ior takes a whole number from 1 to 445: ior stays 15 ***"},
        {"iobjdiam", "7", nullptr},
        {"iobjdiam", "8", " *** iobjdiam takes a whole number from 3 to 7: iobjdiam stays 3 ***"},
        {"imerad", "4", nullptr},
        {"bgfac", "0.5", " *** bgfac below 1 can give the bright galaxies a diameter below the smallest aperture: bgfac stays 2.0 ***"},
        {"bgfac", "1e30", nullptr},
        {"nobmax", "-1", " *** nobmax takes a whole number from 1 to 150000: nobmax stays 150000 ***"},
        {"nobmax", "150001", " *** nobmax takes a whole number from 1 to 150000: nobmax stays 150000 ***"},
        {"nobmax", "10", nullptr},
        {"nposfil", "3", " *** nposfil takes a whole number from 1 to 2: nposfil stays 2 ***"},
        {"nbuff", "0", " *** nbuff takes a whole number from 1 to 50000000: nbuff stays 50000000 ***"},
        {"idhis", "100", " *** idhis takes a whole number from 0 to 99: idhis stays 0 ***"},
        {"ibelltime", "-9999", nullptr},
        {"ibelltime", "x", " *** ibelltime takes a whole number: ibelltime stays 30 ***"},
        {"ncosray", "-1", nullptr},
        {"ipgdate", "-2147483648", " *** ipgdate takes a whole number from -150000 to 150000: ipgdate stays 1 ***"},
        {"thresky", "-100", nullptr},
        {"thresky", "-0.00005", nullptr},
        {"thresky", "0.5", nullptr},
        {"thresky", "0", nullptr},
        {"thresky", "nan", " *** thresky takes a number: thresky stays 1.0 ***"},
        {"skcmed", "-0.5", " *** skcmed takes a number from 0.0 to 3.0: skcmed stays 2.0 ***"},
        {"skcmean", "2.5", " *** skcmean takes a number from -1.0 to 2.0: skcmean stays 1.0 ***"},
        {"nsi", "-1", " *** nsi takes a whole number from 0 to 50000000: nsi stays 4100 ***"},
    };
    for (const Case& c : cases) {
        parmdefaults();
        const ParmDef* p = findparm(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        const auto value = [&] { return p->ip ? static_cast<double>(*p->ip) : static_cast<double>(*p->rp); };
        const double before = value();
        const Lines lines = set(c.name, c.value, "");
        if (c.refusal) {
            EXPECT_EQ(lines, Lines{c.refusal}) << c.name << " " << c.value;
            EXPECT_EQ(value(), before) << c.name << " " << c.value;
        } else {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0].find("stays"), std::string::npos) << c.name << " " << c.value;
            EXPECT_FLOAT_EQ(static_cast<float>(value()), std::stof(c.value)) << c.name << " " << c.value;
        }
    }
}

// An answer outside the range at " Enter new value: " gets the range's line
// and the question again; a blank answer keeps the value.
TEST_F(SetParm, AnswersOutsideTheRangeAreAskedAgain) {
    EXPECT_EQ(set("iapmin", "", "0\n12\n"),
              (Lines{" IAPMIN =   3 -- min growth curve aperture diameterin PIXELS",
                     " Enter new value:  *** iapmin takes a whole number from 1 to 451 ***",
                     " Enter new value:  IAPMIN =  12 -- min growth curve aperture diameterin PIXELS"}));
    EXPECT_EQ(apert.iapmin, 12);
    EXPECT_EQ(set("adusat", "", "-2147483648\n\n"),
              (Lines{" ADUSAT = 29000. -- Saturation ADU value for images",
                     " Enter new value:  *** adusat takes a number from 1.0 to 2.0E+09 (a picture's SATURATE card takes its place for that picture) ***",
                     " Enter new value:  ADUSAT = 29000. -- Saturation ADU value for images"}));
    // End of input after a refused answer changes nothing.
    set("ideld", "", "0\n");
    EXPECT_EQ(xovarm.ideld, 2);
}

// A value too wide for its listing field is shown whole, after a blank.
TEST_F(SetParm, WideValuesAreListedWhole) {
    EXPECT_EQ(set("adusat", "2000000000", ""), (Lines{" ADUSAT = 2000000000. -- Saturation ADU value for images"}));
    EXPECT_EQ(set("adusat", "", "1500000000\n"),
              (Lines{" ADUSAT = 2000000000. -- Saturation ADU value for images",
                     " Enter new value:  ADUSAT = 1500000000. -- Saturation ADU value for images"}));
}

// The sky pair keeps its relation: a change of either takes the other
// along, one apart, and shows its line; a refused value moves neither.
TEST_F(SetParm, SkyPairKeptOneApart) {
    EXPECT_EQ(set("skcmean", "0", ""), (Lines{" SKCMEAN =   0.00 -- mean multiplier for sky determination",
                                              " SKCMED =   1.00 -- median multiplier for sky determination"}));
    EXPECT_FLOAT_EQ(xovarm.skcmed, 1.0f);
    EXPECT_FLOAT_EQ(xovarm.skcmean, 0.0f);
    EXPECT_EQ(set("skcmed", "", "2.5\n"), (Lines{" SKCMED =   1.00 -- median multiplier for sky determination",
                                                  " Enter new value:  SKCMED =   2.50 -- median multiplier for sky determination",
                                                  " SKCMEAN =   1.50 -- mean multiplier for sky determination"}));
    EXPECT_FLOAT_EQ(xovarm.skcmean, 1.5f);
    EXPECT_EQ(set("skcmed", "-0.5", ""), Lines{" *** skcmed takes a number from 0.0 to 3.0: skcmed stays 2.5 ***"});
    EXPECT_FLOAT_EQ(xovarm.skcmed, 2.5f);
    EXPECT_FLOAT_EQ(xovarm.skcmean, 1.5f);
    // The plain mean: median weight 0, mean weight -1.
    EXPECT_EQ(set("skcmean", "-1", ""), (Lines{" SKCMEAN =  -1.00 -- mean multiplier for sky determination",
                                               " SKCMED =   0.00 -- median multiplier for sky determination"}));
    EXPECT_FLOAT_EQ(xovarm.skcmed, 0.0f);
    EXPECT_EQ(set("skcmean", "-1.5", ""), Lines{" *** skcmean takes a number from -1.0 to 2.0: skcmean stays -1.0 ***"});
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
    EXPECT_NE(std::find(lines.begin(), lines.end(), " nobmax = 150000 max # of obj per buffer(do NOT change)"), lines.end());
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
