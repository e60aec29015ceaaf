// Background frame files: names, the raw little-endian records, and the
// files that are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "simulation/background.h"
#include "simtest.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::ConsoleCapture;
using xovtest::InTempDir;

// Printed once, followed by a newline, for each refused file; a call that succeeds prints nothing
// at all.
constexpr const char* kError = "   ****ERROR IN OPENING BACKGROUND FILE ***";

// The cases fix the rule: the text up to its first blank, cut to 15 characters (18 letters keep
// the first 15), then .tbk; empty or all-blank text leaves only .tbk.
TEST(Tbk, FileName) {
    struct Case {
        const char* given;
        const char* name;
    };
    const Case cases[] = {
        {"bkg", "bkg.tbk"},
        {"bkg fore", "bkg.tbk"},
        {"", ".tbk"},
        {"     ", ".tbk"},
        {"abcdefghijklmnopqr", "abcdefghijklmno.tbk"},
        {"field7            ", "field7.tbk"},
    };
    for (const Case& c : cases) EXPECT_EQ(tbkname(c.given), c.name) << c.given;
}

TEST(Tbk, WrittenAsRowsOfLittleEndianRealsAndReadBackExactly) {
    InTempDir d;
    // A 1000 x 800 picture in a work picture declared wider and taller.
    simtest::Picture w(1100, 900);
    for (int j = 1; j <= 800; ++j)
        for (int i = 1; i <= 1000; ++i) w.at(i, j) = static_cast<float>(i) * 0.37f - static_cast<float>(j) * 1.113f + 1.0e-3f * static_cast<float>(i * j);
    // This element lies outside the 1000 x 800 used part, so the size check below shows that it
    // never reaches the file.
    w.at(1100, 900) = 7.0f;  // outside the used part
    {
        ConsoleCapture cap("");
        ASSERT_TRUE(iobackgr("back field", 1000, 800, w.v, 1100, 900, 0));
        EXPECT_EQ(cap.output(), "");
    }
    const std::string bytes = d.dir().read("back.tbk");
    // Each used row becomes one record of 1000 four-byte reals: 800 x 4000 = 3,200,000 bytes, with
    // nothing taken from the wider declared rows.
    ASSERT_EQ(bytes.size(), 800u * 4000u);
    // Record j, value i: the real's bytes, least significant first.
    for (const auto& [i, j] : {std::pair{1, 1}, std::pair{1000, 1}, std::pair{17, 523}, std::pair{1000, 800}}) {
        // Byte offset of value (i, j); for (17, 523) it is (522 x 1000 + 16) x 4 = 2,088,064.
        const std::size_t at = (static_cast<std::size_t>(j - 1) * 1000 + static_cast<std::size_t>(i - 1)) * 4;
        std::uint32_t u = 0;
        // Taking byte 3 first leaves byte 0 lowest, so the check holds whatever the host's byte
        // order; memcpy then reads those bits as a float.
        for (int b = 3; b >= 0; --b) u = (u << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(b)]);
        float v;
        std::memcpy(&v, &u, 4);
        EXPECT_EQ(v, w.at(i, j)) << i << " " << j;
    }

    simtest::Picture r(1100, 900);
    // A sentinel outside the used part, which reading must leave as it is.
    r.at(1100, 900) = -1.0f;
    {
        ConsoleCapture cap("");
        ASSERT_TRUE(iobackgr("back", 1000, 800, r.v, 1100, 900, 1));
        EXPECT_EQ(cap.output(), "");
    }
    for (int j = 1; j <= 800; ++j)
        for (int i = 1; i <= 1000; ++i) ASSERT_EQ(r.at(i, j), w.at(i, j)) << i << " " << j;
    EXPECT_EQ(r.at(1100, 900), -1.0f);
}

TEST(Tbk, RefusedFilesLeaveFilesAndPictureAlone) {
    InTempDir d;
    simtest::Picture w(10, 10);
    for (float& v : w.v) v = 5.0f;
    // The refused write must leave this content in place.
    d.dir().write("old.tbk", "keep me");
    struct Case {
        const char* name;
        int ni, nj, ipar;
    };
    // Writing over an existing file; reading a missing file, and files
    // whose length is not 4 ni nj bytes.
    const Case cases[] = {{"old", 10, 10, 0}, {"none", 10, 10, 1}, {"old", 10, 10, 1}, {"small", 10, 10, 1}, {"small", 5, 9, 1}};
    simtest::Picture small(10, 9);
    {
        ConsoleCapture cap("");
        // Writes small.tbk as 10 x 9 reals, 360 bytes: read as 10 x 10 it would need 400, and as 5
        // x 9 only 180, so both reads are refused.
        ASSERT_TRUE(iobackgr("small", 10, 9, small.v, 10, 9, 0));
    }
    for (const Case& c : cases) {
        simtest::Picture r(10, 10);
        ConsoleCapture cap("");
        EXPECT_FALSE(iobackgr(c.name, c.ni, c.nj, r.v, 10, 10, c.ipar)) << c.name;
        EXPECT_EQ(cap.output(), std::string(kError) + "\n") << c.name;
        // Every picture starts at 0, so a sum of 0 shows that nothing was read into it.
        EXPECT_EQ(r.sum(), 0.0) << c.name;
    }
    EXPECT_EQ(d.dir().read("old.tbk"), "keep me");
}

}  // namespace
