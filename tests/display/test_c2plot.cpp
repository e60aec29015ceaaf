// The C2 against magnitude plot: labels, markers, class limits, its plot
// file and its cursor menu; and the pick of the nearest plotted object.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/plothooks.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "display/c2plot.h"
#include "display/pgdevice.h"
#include "display/plotfixture.h"

namespace {

using xov::plotdev;
using xovtest::ConsoleCapture;
using xovtest::PlotDir;
using xovtest::slurp;

// One entry per object in parallel arrays: tmag is the plotted x value, sumdel the C2 y value, err
// the signal-to-noise that decides label or dot, and icl the class that picks extra markers. iref
// holds 1-based numbers of reference objects, and clsc the three class limits drawn across the
// plot.
struct Objects {
    std::vector<float> tmag, sumdel, err;
    std::vector<int> icl, iref;
    std::vector<float> clsc{-0.3f, -0.15f, 0.05f};
};

// n objects on a line of magnitudes, all with the signal-to-noise value sn.
Objects field(int n, float sn) {
    Objects o;
    for (int k = 1; k <= n; ++k) {
        // With k running 1..n, k/n goes from 1/n to 1, so magnitudes run from -15 + 10/n up to -5;
        // for n = 20 that is -14.5, -14.0, ... -5.0.
        o.tmag.push_back(-15.0f + 10.0f * static_cast<float>(k) / static_cast<float>(n));
        // A step of 0.0001 per object keeps every C2 value distinct while all of them stay near
        // -0.5.
        o.sumdel.push_back(-0.5f + 0.0001f * static_cast<float>(k));
        o.err.push_back(sn);
        o.icl.push_back(1);
    }
    return o;
}

// Pads the title to 28 and the device to 18 characters, the fixed widths pgltc2 is called with
// here, and passes the array sizes as the object and reference counts.
void plot(const Objects& o, const std::string& title, const std::string& dev, int nsec = 0) {
    xov::display::pgltc2(o.tmag, o.sumdel, o.err, static_cast<int>(o.tmag.size()), o.iref, static_cast<int>(o.iref.size()), o.clsc, o.icl,
                         xov::padto(title, 28), xov::padto(dev, 18), nsec);
}

// Each object is drawn either as a text label or as a dot, so the two counts add up to n. The
// cases bracket the signal-to-noise bar: above 5 at 3000 objects (5.0 itself is not enough),
// between 9.99 and 10.01 from 3001 (still met at 4999), and between 12.49 and 12.51 at 5000.
TEST(Pgltc2, LabellingThresholdFollowsTheObjectCount) {
    struct Case {
        int n;
        float sn;
        bool labelled;
    };
    const Case cases[] = {
        {3000, 5.01f, true}, {3000, 5.0f, false}, {3001, 9.99f, false}, {3001, 10.01f, true},
        {4999, 10.01f, true}, {5000, 12.49f, false}, {5000, 12.51f, true},
    };
    for (const Case& c : cases) {
        // A new PlotDir per case, so each case counts only its own drawing calls.
        PlotDir d;
        ConsoleCapture cap("");
        // "/null" keeps the drawing calls in the log without writing a plot file.
        plot(field(c.n, c.sn), "run.phm", "/null");
        const std::size_t texts = d.log_of("pgptxt").size(), dots = d.log_of("pgpt1").size();
        EXPECT_EQ(texts, c.labelled ? static_cast<std::size_t>(c.n) : 0u) << c.n << " " << c.sn;
        EXPECT_EQ(dots, c.labelled ? 0u : static_cast<std::size_t>(c.n)) << c.n << " " << c.sn;
    }
}

TEST(Pgltc2, WhatIsDrawnForEachObject) {
    Objects o;
    // 1: faint (dot); 7: labelled, class 4; 8: labelled class 3 below the
    // second limit; 9: class 3 above it; the others labelled class 1.
    for (int k = 1; k <= 9; ++k) {
        o.tmag.push_back(-14.0f + static_cast<float>(k));
        o.sumdel.push_back(-0.25f);
        // Object 1 gets signal-to-noise 2, low enough to be a dot among 9 objects; the rest get 50
        // and are labelled.
        o.err.push_back(k == 1 ? 2.0f : 50.0f);
        o.icl.push_back(k == 7 ? 4 : (k >= 8 ? 3 : 1));
    }
    // Index 8 is object 9, lifted from -0.25 to 0.0, above the second class limit -0.15, so its
    // class-3 marker is left out.
    o.sumdel[8] = 0.0f;
    // Reference numbers are 1-based: objects 2 and 9 get symbol 30 drawn 0.04 below their C2
    // values, at -0.29 and -0.04.
    o.iref = {2, 9};
    PlotDir d;
    ConsoleCapture cap("");
    // "/ps" is a hard copy: character height 0.5 and no colour calls, where the screen test below
    // logs pgsch 0.72 and pgsci 3.
    plot(o, "run.phm", "/ps");
    const std::vector<std::string> log = d.log();
    const auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
    // The frame, labels and character height of a hard copy.
    EXPECT_TRUE(has("pgenv -16.0 -4.0 -1.2 0.5 0 0"));
    EXPECT_TRUE(has("pglab \"Instrumental Mag\" \"C2\" \"run.phm\""));
    EXPECT_TRUE(has("pgsch 0.5"));
    EXPECT_TRUE(d.log_of("pgsci").empty());
    // Numbers 0.013/1.7 of the C2 range below the object, without zeros.
    const float s = (0.5f - -1.2f) * 0.013f / 1.7f;
    // The C2 range is 0.5 - -1.2 = 1.7, so s = 1.7 * 0.013 / 1.7 = 0.013 and the label of object 7
    // sits at -0.263, written by ffreal in the same short form the log uses.
    const std::string below = xov::fmt::ffreal(-0.25f - s);
    EXPECT_TRUE(has("pgptxt -7.0 " + below + " 0.0 0.5 \"7\""));
    // Class 4 adds symbol 28 at the object's own magnitude, 0.02 below its C2 value.
    EXPECT_TRUE(has("pgpt1 -7.0 -0.27 28"));
    // Class 3 below the second limit adds symbol 5 shifted 0.03 to the left; object 9, class 3
    // above that limit, has no such marker at -5.03.
    EXPECT_TRUE(has("pgpt1 -6.03 -0.27 5"));
    EXPECT_EQ(d.log_of("pgpt1 -5.03").size(), 0u);
    // Object 1, under the bar, is a dot: symbol 20 at its exact position.
    EXPECT_TRUE(has("pgpt1 -13.0 -0.25 20"));
    // Objects 2 to 9 are labelled; object 1 is not.
    EXPECT_EQ(d.log_of("pgptxt").size(), 8u);
    // Reference stars.
    EXPECT_TRUE(has("pgpt1 -12.0 -0.29 30"));
    EXPECT_TRUE(has("pgpt1 -5.0 -0.04 30"));
    // Class limits: 25 points on the second and third, a line on the first.
    EXPECT_TRUE(has("pgpt 25 -15.55 -15.1 -14.65 / 25 -0.15 -0.15 -0.15 1"));
    // The log shows each point count followed by the first three x values, 0.45 apart, and then
    // the y values; the second and third limits are rows of points at -0.15 and 0.05.
    EXPECT_TRUE(has("pgpt 25 -15.55 -15.1 -14.65 / 25 0.05 0.05 0.05 1"));
    // The first limit, -0.3, is a short line from -16 to -15.
    EXPECT_TRUE(has("pgline 2 -16.0 -15.0 / 2 -0.3 -0.3"));
    // A hard copy ends with the identifying mark and then closes the device.
    EXPECT_EQ(log[log.size() - 2], "pgiden");
    EXPECT_EQ(log.back(), "pgend");
}

// The file name is the title up to its first dot plus ".pc2", cut to 14 characters before the
// suffix ("averyveryveryl"), with ".3" added for section 3; the device only sets the file format.
TEST(Pgltc2, PlotFileNames) {
    struct Case {
        const char* title;
        const char* dev;
        int nsec;
        const char* file;
        const char* magic;
    };
    const Case cases[] = {
        {"run.phm", "/ps", 0, "run.pc2", "%!PS"},
        {"run.phm", "/ps", 3, "run.pc2.3", "%!PS"},
        {"run.phm", "/png", 0, "run.pc2", "\x89PNG"},
        {"field", "/vps", 0, "field.pc2", "%!PS"},
        {"averyveryverylongname.phm", "/ps", 0, "averyveryveryl.pc2", "%!PS"},
        {"a.b.c", "/cps", 0, "a.pc2", "%!PS"},
    };
    for (const Case& c : cases) {
        PlotDir d;
        ConsoleCapture cap("");
        plot(field(20, 50.0f), c.title, c.dev, c.nsec);
        const std::string text = slurp(c.file);
        EXPECT_EQ(text.substr(0, std::string(c.magic).size()), c.magic) << c.title << " " << c.dev;
        EXPECT_GT(text.size(), 1000u) << c.title;
        // In a PNG the width and height are big-endian 32-bit values at bytes 16 to 23: 0x320 =
        // 800 and 0x258 = 600.
        if (text.substr(0, 4) == "\x89PNG") {
            // The library's page of 800 x 600 (width and height in the header).
            ASSERT_GE(text.size(), 24u);
            EXPECT_EQ(text.substr(16, 8), std::string("\0\0\x03\x20\0\0\x02\x58", 8)) << c.title;
        }
        std::vector<std::string> files;
        // Only the plot file may be added beside keys.txt and plot.log; no other output file may
        // be left in the directory.
        for (const auto& e : std::filesystem::directory_iterator(d.dir().path())) files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        std::vector<std::string> want{c.file, "keys.txt", "plot.log"};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(files, want) << c.title;
        const std::string title = std::string(xov::trimr(c.title));
        // base keeps the name up to ".pc2" and drops the section suffix, so "run.pc2.3" gives
        // "run.pc2" for the first console line, while the second line names the full file.
        const std::string base = std::string(c.file).substr(0, std::string(c.file).find(".pc2") + 4);
        EXPECT_EQ(cap.lines(), (std::vector<std::string>{"  +++ pc2 output name  " + base + " " + title,
                                                         "  Plot file is named " + xov::padto(c.file, 18) + " ..."}))
            << c.title;
        // After a hard copy the device is closed, so ipinit is back to 0.
        EXPECT_EQ(plotdev.ipinit, 0);
    }
}

TEST(Pgltc2, BlankTitleAsksForTheName) {
    {
        PlotDir d;
        // A blank title makes pgltc2 ask for a name; the answer "myplot" gives myplot.pc2.
        ConsoleCapture cap("myplot\n");
        plot(field(5, 50.0f), "", "/ps");
        EXPECT_EQ(slurp("myplot.pc2").substr(0, 4), "%!PS");
        EXPECT_EQ(cap.lines().front(), "  Plot file will be named _____.pc2 ;");
    }
    // A title of "n" draws nothing, whether the console answers nothing or "n", and leaves no
    // device open.
    for (const char* answer : {"", "n\n"}) {
        PlotDir d;
        ConsoleCapture cap(answer);
        plot(field(5, 50.0f), "n", "/ps");
        EXPECT_TRUE(d.log().empty()) << answer;
        EXPECT_EQ(plotdev.ipinit, 0);
    }
}

TEST(Pgltc2, RefusedDeviceDrawsNothing) {
    PlotDir d;
    ConsoleCapture cap("");
    // "/gif" is refused with a message, and no drawing call is made.
    plot(field(5, 50.0f), "run.phm", "/gif");
    EXPECT_EQ(cap.lines().back(), " **Illegal device name, cannot open plot file **");
    EXPECT_TRUE(d.log().empty());
}

TEST(Pgltc2, ScreenPlotEndsInTheCursorMenu) {
    // Zoom with "a" "b", print the position with "c", replot with "s", then
    // a hard copy with "p": its file under the plot's name, and the end.
    PlotDir d({"-12 0 a", "-8 0 b", "-10 0.1 c", "-10 0 s", "-10 0 p"});
    // The menu's "p" reads the hard-copy device "/ps" and the line thickness 2 from the console;
    // the empty device argument together with splot "/xwin" gives the screen plot.
    ConsoleCapture cap("/ps\n2\n");
    plotdev.splot = xov::padto("/xwin", 18);
    plot(field(20, 50.0f), "run.phm", "");
    EXPECT_EQ(slurp("run.pc2").substr(0, 4), "%!PS");
    EXPECT_EQ(plotdev.ipinit, 0);
    // Four frames: the first plot, the zoom to -12..-8 after "a" and "b", the replot after "s",
    // and the hard copy. "c" only prints the cursor position and draws no frame.
    const std::vector<std::string> envs = d.log_of("pgenv");
    EXPECT_EQ(envs, (std::vector<std::string>{"pgenv -16.0 -4.0 -1.2 0.5 0 0", "pgenv -12.0 -8.0 -1.2 0.5 0 0",
                                              "pgenv -12.0 -8.0 -1.2 0.5 0 0", "pgenv -12.0 -8.0 -1.2 0.5 0 0"}));
    const std::vector<std::string> begs = d.log_of("pgbeg");
    // The plot file is opened as "run.pc2/ps", the file name joined to the device.
    EXPECT_EQ(begs, (std::vector<std::string>{"pgbeg \"/null\"", "pgbeg \"/ps\"", "pgbeg \"run.pc2/ps\""}));
    // The screen's character height and colour.
    EXPECT_EQ(d.log_of("pgsch 0.72").size(), 3u);
    // The three screen drawings (first, zoom, replot) each set height 0.72 and colour 3; the hard
    // copy sets neither.
    EXPECT_EQ(d.log_of("pgsci 3").size(), 3u);
    const std::vector<std::string> lines = cap.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), " -10.0 0.1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  Plot file is named run.pc2            ..."), lines.end());
    // No default file of the device is written, only run.pc2.
    EXPECT_FALSE(d.dir().exists("pgplot.ps"));
}

TEST(Pgltc2, HardCopyOfTheMenuAtTheWidthAsked) {
    // Key "p" with "/ps" and the thickness 5: the plot file, opened in place
    // of the device the menu opened, is drawn at width 5.
    PlotDir d({"-10 0 p"});
    ConsoleCapture cap("/ps\n5\n");
    plotdev.splot = xov::padto("/xwin", 18);
    plot(field(20, 50.0f), "run.phm", "");
    EXPECT_EQ(slurp("run.pc2").substr(0, 4), "%!PS");
    const std::vector<std::string> log = d.log();
    // Only the stretch between opening the plot file and its first frame is searched, where the
    // width has to be set for the whole hard copy.
    const auto open = std::find(log.begin(), log.end(), "pgbeg \"run.pc2/ps\"");
    ASSERT_NE(open, log.end()) << xovtest::joined(log);
    const auto env = std::find_if(open, log.end(), [](const std::string& l) { return l.rfind("pgenv", 0) == 0; });
    ASSERT_NE(env, log.end());
    EXPECT_NE(std::find(open, env, "pgslw 5"), env) << xovtest::joined(log);
}

TEST(Pgltc2, ScreenWindowIsKeptAtTheEnd) {
    // Keys "o" and "h" give two frames and leave the screen open: ipinit stays 1 and no pgend is
    // logged.
    PlotDir d({"0 0 o", "0 0 h"});
    ConsoleCapture cap("");
    plot(field(5, 50.0f), "run.phm", "/xwin");
    EXPECT_EQ(plotdev.ipinit, 1);
    EXPECT_EQ(d.log_of("pgenv").size(), 2u);
    EXPECT_TRUE(d.log_of("pgend").empty());
    // The next plot reuses the window.
    plot(field(5, 50.0f), "run.phm", "/xwin");
    // The log holds both plots but only one device opening, so the second plot drew into the
    // window still open.
    EXPECT_EQ(d.log_of("pgbeg").size(), 1u);
}

TEST(Pgltc2, TheHookDrawsOnceInstalled) {
    // The hook is saved and restored so later tests see it as before; install_c2plot makes
    // xov::pgltc2 draw through the C2 plot, here called with unpadded names.
    const xov::Pgltc2Hook old = xov::pgltc2_hook;
    xov::install_c2plot();
    PlotDir d;
    ConsoleCapture cap("");
    const Objects o = field(4, 50.0f);
    xov::pgltc2(o.tmag, o.sumdel, o.err, 4, o.iref, 0, o.clsc, o.icl, "hook.phm", "/ps", 0);
    EXPECT_EQ(slurp("hook.pc2").substr(0, 4), "%!PS");
    xov::pgltc2_hook = old;
}

// fobjnum returns the 1-based number of the first object inside a box of 0.02 in x and 0.01 in y
// around the cursor, or 0 for none. At -9.975 object 1 is 0.025 away in x, outside, and object 2
// is 0.015 and 0.005 away, so 2; at -9.99 object 1 wins, although object 2 sits exactly under the
// cursor.
TEST(Fobjnum, FirstObjectInTheBox) {
    const std::vector<float> xx{-10.0f, -9.99f, -9.985f, -5.0f}, yy{0.0f, 0.005f, 0.0f, 0.2f};
    struct Case {
        float cx, cy;
        int want;
    };
    const Case cases[] = {
        {-9.99f, 0.0f, 1}, {-9.975f, 0.0f, 2}, {-9.97f, 0.0f, 2}, {-9.966f, 0.0f, 3},
        {-5.0f, 0.21f, 4}, {-5.0f, 0.22f, 0},  {-7.0f, 0.0f, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(xov::fobjnum(c.cx, c.cy, xx, yy, 0.02f, 0.01f), c.want) << c.cx << " " << c.cy;
}

}  // namespace
