// The real program: banner, prompt, unknown words, the ends of input and the
// exit sequence with its deletions.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "support/testsupport.h"

namespace {

using xovtest::find_line;
using xovtest::run_xov;
using xovtest::TempDir;

const std::string kDate = R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4})";

TEST(Startup, BannerPromptAndStop) {
    TempDir dir;
    // The first start in a directory creates the parameter file; the
    // banner of the second start is checked whole.
    auto first = run_xov(dir, "stop\n");
    EXPECT_EQ(first.status, 0);
    ASSERT_FALSE(first.lines.empty());
    EXPECT_EQ(first.lines[0], "  +++ xovarm.dat file not found, creating default version");
    EXPECT_EQ(first.lines.size(), 12u);
    auto r = run_xov(dir, "stop\n");
    EXPECT_EQ(r.status, 0);
    ASSERT_GE(r.lines.size(), 11u);
    EXPECT_EQ(r.lines[0], "");
    EXPECT_EQ(r.lines[1], "");
    EXPECT_TRUE(std::regex_match(r.lines[2], std::regex(" ---Xovarium V5\\.1---  " + kDate))) << r.lines[2];
    EXPECT_EQ(r.lines[3], "");
    EXPECT_EQ(r.lines[4], "");
    EXPECT_EQ(r.lines[5], "  Maximum picture size:  2150 X  4650");
    EXPECT_EQ(r.lines[6], "  Maximum # of frames allowed in core directory:  4 +1");
    EXPECT_EQ(r.lines[7], "");
    EXPECT_EQ(r.lines[8], " No. of files in directory 0");
    EXPECT_EQ(r.lines[9], "");
    // The prompt has no line end: the exit line follows it.
    EXPECT_TRUE(std::regex_match(r.lines[10], std::regex("xov  1>>   \\.\\.\\.Exit xov: " + kDate))) << r.lines[10];
    EXPECT_EQ(r.lines.size(), 11u);
}

TEST(Startup, UnknownWordsAndCapitals) {
    TempDir dir;
    auto r = run_xov(dir, "blah\nSTOP\nStop\n\nquit\n");
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> expect = {"xov  1>>  **** Invalid command ****", "",
                                       "xov  2>>  **** Invalid command ****", "",
                                       "xov  3>>  **** Invalid command ****", "",
                                       // a blank line prompts again with the same number
                                       "xov  4>> ", "xov  4>>   ...Exit xov: "};
    int first = find_line(r.lines, expect[0]);
    ASSERT_GE(first, 0) << r.output;
    ASSERT_EQ(r.lines.size(), static_cast<std::size_t>(first) + expect.size());
    for (std::size_t k = 0; k + 1 < expect.size(); ++k) EXPECT_EQ(r.lines[first + k], expect[k]);
    EXPECT_EQ(r.lines.back().rfind(expect.back(), 0), 0u) << r.lines.back();
}

TEST(Startup, ThreeEndsOfInputEndTheProgram) {
    TempDir dir;
    auto r = run_xov(dir, "oops\n");
    EXPECT_EQ(r.status, 0);
    // One command, then three prompts met by an end of input (no terminal to
    // reopen), the last of them followed by the exit line.
    EXPECT_GE(find_line(r.lines, "xov  1>>  **** Invalid command ****"), 0) << r.output;
    int prompts = 0;
    for (const auto& l : r.lines)
        if (l == "xov  2>> ") ++prompts;
    EXPECT_EQ(prompts, 2);
    EXPECT_TRUE(std::regex_match(r.lines.back(), std::regex("xov  2>>   \\.\\.\\.Exit xov: " + kDate))) << r.output;
}

TEST(Exit, DeletesExactlyTheTemporaryFiles) {
    TempDir dir;
    const std::vector<std::string> go = {
        "xovtemp1.fits", "xovtemp14.fits", "saoimage1.reg", "saoimage3.reg.BBB", "saoimage6.reg.BBBBBB",
        "xovtemp2.coo",  "xovtemp6.COO",   "xovtemp4.ap",   "xovobj0.fits",
    };
    const std::vector<std::string> stay = {
        "xovtemp15.fits", "xovtemp0.fits",  "saoimage7.reg", "saoimage1.reg.BBBBBBB", "xovtemp7.coo",
        "xovobj1.fits",   "xovtemp1.fits.gz", "other.fits",  "saoimage.reg",          "xovtemp1.ap.B",
    };
    for (const auto& f : go) dir.write(f, "x");
    for (const auto& f : stay) dir.write(f, "x");
    auto r = run_xov(dir, "stop\n");
    EXPECT_EQ(r.status, 0);
    for (const auto& f : go) EXPECT_FALSE(dir.exists(f)) << f;
    for (const auto& f : stay) EXPECT_TRUE(dir.exists(f)) << f;
}

TEST(Exit, QucoCompressesInTheBackground) {
    TempDir dir;
    TempDir bin;
    // Stand-in compressors that log their arguments.
    const std::string logger = "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> " + bin.file("log") + "\n";
    bin.write("compress", logger);
    bin.write("gzip", logger);
    std::filesystem::permissions(bin.file("compress"), std::filesystem::perms::owner_all);
    std::filesystem::permissions(bin.file("gzip"), std::filesystem::perms::owner_all);
    dir.write("a.fits", "x");
    dir.write("b.fits", "x");
    dir.write("c.txt", "x");
    auto r = run_xov(dir, "quco\n", {"PATH=" + bin.path().string()});
    EXPECT_EQ(r.status, 0);
    // The compression is not waited for: give it a moment.
    for (int k = 0; k < 100 && !bin.exists("log"); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(bin.read("log"), "compress -- a.fits b.fits\n");
}

// A picture whose name starts with "-" is a file to the real compressor,
// not an option: every picture is compressed.
TEST(Exit, QucoCompressesAPictureNamedLikeAnOption) {
    TempDir dir;
    const std::string zeros(20000, '\0');
    for (const char* f : {"-k.fits", "a.fits"}) dir.write(f, zeros);
    auto r = run_xov(dir, "quco\n");
    EXPECT_EQ(r.status, 0);
    for (int k = 0; k < 200 && !(dir.exists("-k.fits.Z") && dir.exists("a.fits.Z")); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(dir.exists("-k.fits.Z")) << r.output;
    EXPECT_TRUE(dir.exists("a.fits.Z")) << r.output;
    EXPECT_FALSE(dir.exists("-k.fits"));
}

}  // namespace
