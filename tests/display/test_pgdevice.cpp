// The plot devices: names, the open flag and the kept window, and the
// hard-copy files under the system's names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/textfield.h"
#include "display/pgdevice.h"
#include "display/plotfixture.h"

namespace {

using xov::closepg;
using xov::openpg;
using xov::openpg2;
using xov::plotdev;
using xovtest::ConsoleCapture;
using xovtest::PlotDir;
using xovtest::slurp;

// Matching ignores case and trailing blanks, keeps a file part before the slash, folds the colour
// PostScript names onto /ps and /vps and the window names onto /xw; any other name, partial ones
// such as /x and /p included, gives the empty string.
TEST(PgDevice, NamesAreMatchedAndTranslated) {
    struct Case {
        const char* device;
        const char* giza;  // "" refused
    };
    const Case cases[] = {
        {"/xwin", "/xw"},          {"/XWIN", "/xw"},        {"/xwindow", "/xw"},  {"/xserve", "/xw"},
        {"/xs", "/xw"},            {"/xw", "/xw"},          {"/ps", "/ps"},       {"/PS", "/ps"},
        {"/vps", "/vps"},          {"/cps", "/ps"},         {"/vcps", "/vps"},    {"/null", "/null"},
        {"/n", "/null"},           {"/png", "/png"},        {"/pdf", "/pdf"},     {"/svg", "/svg"},
        {"/eps", "/eps"},          {"run.pc2/cps", "run.pc2/ps"},                 {"run.pc2/ps     ", "run.pc2/ps"},
        {"/gif", ""},              {"/vgif", ""},           {"/latex", ""},       {"/pgmf", ""},
        {"/gterm", ""},            {"/xterm", ""},          {"/sun", ""},         {"/tek", ""},
        {"/x", ""},                {"/p", ""},              {"/v", ""},           {"?", ""},
        {"", ""},                  {"/", ""},               {"ps", ""},           {"/psx", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(xov::pgdevice_translate(c.device), c.giza) << c.device;
}

// The first pgclose logs one pgend and clears the flag; the second still returns true but logs and
// prints nothing.
TEST(PgDevice, PendTwiceSecondDoesNothing) {
    PlotDir d;
    ConsoleCapture cap("");
    ASSERT_EQ(openpg("/xwin", plotdev.ipinit), 0);
    EXPECT_EQ(plotdev.ipinit, 1);
    EXPECT_TRUE(xov::pgclose());
    EXPECT_EQ(plotdev.ipinit, 0);
    EXPECT_TRUE(xov::pgclose());
    EXPECT_EQ(plotdev.ipinit, 0);
    EXPECT_EQ(d.log_of("pgend").size(), 1u);
    EXPECT_EQ(cap.output(), "");
}

// pgstart_count counts library starts; reopening the kept window draws into it again instead of
// starting anew.
TEST(PgDevice, ScreenWindowIsKeptBetweenPlots) {
    PlotDir d;
    ConsoleCapture cap("");
    const int before = xov::pgstart_count();
    ASSERT_EQ(openpg("/xwin", plotdev.ipinit), 0);
    xov::pgenv(0, 1, 0, 1, 0, 0);
    ASSERT_EQ(openpg("/xwin", plotdev.ipinit), 0);
    xov::pgenv(0, 1, 0, 1, 0, 0);
    EXPECT_EQ(xov::pgstart_count(), before + 1);
    // The window screen opens as the null device under the cursor script.
    EXPECT_EQ(d.log_of("pgbeg"), std::vector<std::string>{"pgbeg \"/null\""});
    // A 60-character text counts by its first 18 characters.
    const std::string long_text = xov::padto("/xwin", 18) + xov::padto("elsewhere/ps", 42);
    // Only the first 18 characters name the device, so the trailing elsewhere/ps is ignored and
    // the kept window is reused.
    ASSERT_EQ(openpg(long_text, plotdev.ipinit), 0);
    EXPECT_EQ(xov::pgstart_count(), before + 1);
    closepg(plotdev.ipinit);
    // After closepg the window is begun again, once more as the null device.
    ASSERT_EQ(openpg(long_text, plotdev.ipinit), 0);
    EXPECT_EQ(d.log_of("pgbeg").back(), "pgbeg \"/null\"");
    EXPECT_EQ(cap.output(), "");
}

// A hard copy opened over a window goes to pgplot.ps, not the library's giza.ps, and one closepg
// ends both and clears the flag.
TEST(PgDevice, HardCopyAfterWindowWritesFileAndClosesBoth) {
    PlotDir d;
    ConsoleCapture cap("");
    ASSERT_EQ(openpg("/xwin", plotdev.ipinit), 0);
    xov::pgenv(0, 1, 0, 1, 0, 0);
    ASSERT_EQ(openpg("/ps", plotdev.ipinit), 0);
    xov::pgenv(0, 1, 0, 1, 0, 0);
    xov::pglab("x", "y", "title");
    closepg(plotdev.ipinit);
    EXPECT_EQ(plotdev.ipinit, 0);
    EXPECT_EQ(slurp("pgplot.ps").substr(0, 4), "%!PS");
    EXPECT_FALSE(d.dir().exists("giza.ps"));
    // The next window plot starts the library again.
    const int before = xov::pgstart_count();
    ASSERT_EQ(openpg("/xwin", plotdev.ipinit), 0);
    EXPECT_EQ(xov::pgstart_count(), before + 1);
}

// A refused name returns 1, prints one refusal line, leaves the flag at 0 and starts nothing.
TEST(PgDevice, RefusedNamesPrintTheLineAndKeepTheFlag) {
    for (const char* name : {"/sun", "/tek", "/gif", "?", "/latex"}) {
        PlotDir d;
        ConsoleCapture cap("");
        const int before = xov::pgstart_count();
        EXPECT_EQ(openpg(name, plotdev.ipinit), 1) << name;
        EXPECT_EQ(plotdev.ipinit, 0) << name;
        EXPECT_EQ(cap.lines(), std::vector<std::string>{" **Illegal device name, cannot open plot file **"}) << name;
        EXPECT_EQ(xov::pgstart_count(), before) << name;
    }
    // With a window open the flag stays 1; "/sun" then counts as the kept
    // window.
    PlotDir d;
    ConsoleCapture cap("");
    ASSERT_EQ(openpg("/xwin", plotdev.ipinit), 0);
    // A refused name does not disturb an open window: /tek returns 1 and the flag stays 1.
    EXPECT_EQ(openpg("/tek", plotdev.ipinit), 1);
    EXPECT_EQ(plotdev.ipinit, 1);
    EXPECT_EQ(openpg("/sun", plotdev.ipinit), 0);
    EXPECT_EQ(d.log_of("pgbeg").size(), 1u);
}

// The file takes the part before the slash when there is one, even one ending in .ps, and
// otherwise pgplot with the type's extension; the name the library would have used must not be
// left.
TEST(PgDevice, HardCopiesTakeTheSystemsNames) {
    struct Case {
        const char* device;
        const char* file;   // the name left
        const char* magic;  // its first bytes
        const char* gone;   // the library's name, not left
    };
    const Case cases[] = {
        {"run.pc2/ps", "run.pc2", "%!PS", "run.pc2.ps"}, {"run.pc2.3/vps", "run.pc2.3", "%!PS", "run.pc2.3.ps"},
        {"a.pc2/cps", "a.pc2", "%!PS", "a.pc2.ps"},      {"b.pc2/vcps", "b.pc2", "%!PS", "b.pc2.ps"},
        {"/ps", "pgplot.ps", "%!PS", "giza.ps"},         {"/png", "pgplot.png", "\x89PNG", "giza.png"},
        {"c.pc2/png", "c.pc2", "\x89PNG", "c.pc2.png"},  {"/pdf", "pgplot.pdf", "%PDF", "giza.pdf"},
        {"x.ps/ps", "x.ps", "%!PS", "x.ps.ps"},
    };
    for (const Case& c : cases) {
        PlotDir d;
        ConsoleCapture cap("");
        ASSERT_EQ(openpg2(c.device, plotdev.ipinit), 0) << c.device;
        xov::pgenv(0, 1, 0, 1, 0, 0);
        closepg(plotdev.ipinit);
        const std::string text = slurp(c.file);
        EXPECT_EQ(text.substr(0, std::string(c.magic).size()), c.magic) << c.device;
        EXPECT_FALSE(d.dir().exists(c.gone)) << c.device;
    }
}

// PNG keeps width and height as big-endian 32-bit values at bytes 16 and 20, in the IHDR chunk
// after the 8-byte signature; here 800 by 600.
TEST(PgDevice, PngIsTheLibrarysSize) {
    PlotDir d;
    ConsoleCapture cap("");
    ASSERT_EQ(openpg("/png", plotdev.ipinit), 0);
    xov::pgenv(0, 1, 0, 1, 0, 0);
    closepg(plotdev.ipinit);
    const std::string png = slurp("pgplot.png");
    ASSERT_GE(png.size(), 24u);
    // Reads four bytes, most significant first.
    const auto be32 = [&](std::size_t at) {
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) v = v * 256 + static_cast<unsigned char>(png[at + k]);
        return v;
    };
    EXPECT_EQ(be32(16), 800u);
    EXPECT_EQ(be32(20), 600u);
}

// A line width draws nothing, and with nothing drawn closing leaves no file under either name.
TEST(PgDevice, HardCopyWithNothingDrawnLeavesNoFile) {
    PlotDir d;
    ConsoleCapture cap("");
    ASSERT_EQ(openpg("/ps", plotdev.ipinit), 0);
    xov::pgslw(3);
    closepg(plotdev.ipinit);
    EXPECT_FALSE(d.dir().exists("pgplot.ps"));
    EXPECT_FALSE(d.dir().exists("giza.ps"));
}

// Each drawing call adds one log line, in call order, between the pgbeg and pgask of opening and
// the pgend of closing.
TEST(PgDevice, DrawingLogHasOneLinePerCall) {
    PlotDir d;
    ConsoleCapture cap("");
    ASSERT_EQ(openpg("/null", plotdev.ipinit), 0);
    const float x[] = {1.5f, 2.0f, 2.5f, 3.0f}, y[] = {-1.0f, 0.25f, 7.0f, 8.0f};
    xov::pgenv(-16.0f, -4.0f, -1.2f, 0.5f, 0, 0);
    xov::pglab("Instrumental Mag", "C2", "run.phm");
    xov::pgsch(0.72f);
    xov::pgsci(3);
    xov::pgpt(x, y, 1);
    xov::pgline(std::span<const float>(x, 2), std::span<const float>(y, 2));
    xov::pgpt1(-10.0f, 0.125f, 20);
    xov::pgptxt(-10.0f, 0.1f, 0.0f, 0.5f, "7");
    xov::pgiden();
    closepg(plotdev.ipinit);
    // Reals print with at least one decimal and strings in quotes; an array prints as its count
    // and then values, only the first three in the pgpt line, with / between x and y and the
    // symbol last.
    const std::vector<std::string> want{"pgbeg \"/null\"",
                                        "pgask 0",
                                        "pgenv -16.0 -4.0 -1.2 0.5 0 0",
                                        "pglab \"Instrumental Mag\" \"C2\" \"run.phm\"",
                                        "pgsch 0.72",
                                        "pgsci 3",
                                        "pgpt 4 1.5 2.0 2.5 / 4 -1.0 0.25 7.0 1",
                                        "pgline 2 1.5 2.0 / 2 -1.0 0.25",
                                        "pgpt1 -10.0 0.125 20",
                                        "pgptxt -10.0 0.1 0.0 0.5 \"7\"",
                                        "pgiden",
                                        "pgend"};
    EXPECT_EQ(d.log(), want);
}

}  // namespace
