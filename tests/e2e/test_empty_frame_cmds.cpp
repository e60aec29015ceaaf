// Commands that measure, filter or write from a frame, typed on a frame
// that holds no picture: each prints the NOT LOADED line and nothing else,
// asks no question (so the next line of the script runs as a command),
// writes no file, resizes no frame and starts no outside program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/textfmt.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

// Every word that works from the picture of the frame it is given, by
// subsystem.
const std::vector<std::string> kWords = {
    // Picture operations.
    "rpbd", "medf", "mdfi", "mfbf", "lmed", "pflt", "lflt", "bpfi", "bpfx", "bpfy", "fixz", "crm1", "crmo", "crms",
    "scbc", "scbr", "flbc", "flbr", "csmo", "rsmo", "car", "sfla", "shr", "shk", "mirj", "miri", "r90", "r90c", "r180",
    "shif", "shtr", "isht", "fudg", "rot", "smoo", "tsmo", "amag", "dmag", "trim", "rfla", "cfla", "prfl", "pcfl",
    "lmap", "lsub", "ssca", "cut", "past", "sum", "aver", "wtav", "conv", "ssum", "ssub", "clcr", "crm2", "cr2o",
    "padm", "spbx", "cona", "csee", "rppi", "rppo", "copy", "mbdi", "mbdo", "addn",
    // Finding, re-centring and matching.
    "find", "qfin", "qfnd", "fins", "afin", "afim", "satf", "sfin", "cfin", "rejp", "rejc", "rejh", "acen", "cent",
    "csli", "smat", "smap",
    // Photometry.
    "phot", "1pho", "lpho", "auph", "1aup", "laup", "see", "aucp", "xovh", "apph", "appg", "psph", "morp", "mskf",
    "aref", "arf", "spho", "ssph", "isop", "skma",
    // Survey pipeline.
    "get*", "bldm", "+bld", "cmas", "rpsa",
    // Display and plotting.
    "tty", "sdis", "hard", "nhar", "nplt", "colp", "rowp", "ptsp", "nass", "cplt", "cpl", "pgim", "npgi", "pgsh",
    "ccen", "xspx", "xspy", "sksx", "sksy", "ds", "dsd", "dsl", "sao", "saod", "saol", "dssp", "dsob",
    // PSF handling and galaxy fitting.
    "sshi", "smps", "psfm", "cpsf", "psfs", "mpsf", "psfa", "galf",
};

// What command number n printed: the text from its prompt to the next one,
// without the line ends before that prompt.
std::string after_prompt(const std::string& out, int n) {
    const std::string prompt = "xov" + xov::fmt::I(n, 3) + ">> ";
    const std::size_t at = out.find(prompt);
    if (at == std::string::npos) return "(no prompt " + prompt + ")";
    const std::size_t from = at + prompt.size();
    const std::size_t next = out.find("xov" + xov::fmt::I(n + 1, 3) + ">> ", from);
    std::string said = out.substr(from, next == std::string::npos ? std::string::npos : next - from);
    while (!said.empty() && said.back() == '\n') said.pop_back();
    return said;
}

TEST(EmptyFrameE2E, EveryWordStopsAtTheNotLoadedLine) {
    TempDir dir;
    // Outside programs are logging stand-ins: none may be started.
    std::filesystem::create_directory(dir.path() / "bin");
    const std::string logger = "#!/bin/sh\necho \"$0 $*\" >> '" + dir.file("started.log") + "'\nexit 1\n";
    for (const char* prog : {"bin/wget", "bin/ds9", "bin/saoimage", "bin/galfit", "viewer"}) dir.write_executable(prog, logger);
    const std::vector<std::string> env = {"PATH=" + dir.file("bin"), "XOV_DS=" + dir.file("viewer"),
                                          "XOV_CATHOST=http://127.0.0.1:9", "XOV_CATMIRROR=http://127.0.0.1:9"};
    const std::vector<std::string> setup = {"set splot /null", "set hplot /null"};
    std::string script;
    for (const std::string& l : setup) script += l + "\n";
    for (const std::string& w : kWords) script += w + " 1\n";
    // No frame took a size.
    for (int f = 1; f <= 4; ++f) script += "psta " + std::to_string(f) + "\n";
    script += "stop\n";
    const XovRun r = run_xov(dir, script, env);
    EXPECT_EQ(r.status, 0) << r.output;

    const std::string line = "     ***** FRAME 1 NOT LOADED ******";
    const int first = static_cast<int>(setup.size()) + 1;
    for (std::size_t k = 0; k < kWords.size(); ++k) {
        const std::string said = after_prompt(r.output, first + static_cast<int>(k));
        // The line ends what the word printed: no question follows.
        EXPECT_TRUE(said.size() >= line.size() && said.compare(said.size() - line.size(), line.size(), line) == 0)
            << kWords[k] << " printed:\n" << said;
    }
    for (int f = 1; f <= 4; ++f)
        EXPECT_EQ(after_prompt(r.output, first + static_cast<int>(kWords.size()) + f - 1),
                  "     ***** FRAME " + std::to_string(f) + " NOT LOADED ******");
    EXPECT_EQ(r.output.find("-99999"), std::string::npos);
    EXPECT_EQ(r.output.find("*****************"), std::string::npos);
    EXPECT_FALSE(dir.exists("started.log")) << dir.read("started.log");
    // Only the program's own files and the stand-ins are there.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "xovarm.dat" || name == "xovdir.dat" || name == "xovdir.dat.bk" || name == "bin" ||
                    name == "viewer")
            << name;
    }
}

}  // namespace
