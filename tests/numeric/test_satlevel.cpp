// The saturation the replacing commands offer: SATURATE, else adusat but
// never below the top of the 8- or 16-bit picture the frame came from.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/header.h"
#include "common/textfield.h"
#include "numeric/satlevel.h"
#include "support/records.h"

namespace {

using namespace xov;

struct LevelCase {
    const char* what;
    std::vector<std::string> cards;  // the frame's stored header (none: no header)
    float bzero, bscale;
    float saturate;  // SATURATE as parsed (0: none)
    float adusat;
    int top, level;
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.what; }

class SaturationLevel : public ::testing::TestWithParam<LevelCase> {
protected:
    xovtest::SavedRecords saved_;
};

// Card text as a header holds it: keyword in 8 columns, "= " and the value
// right-aligned in columns 11-30.
std::string card(const std::string& key, const std::string& value) {
    std::string c = padto(key, 8) + "= " + std::string(20 - value.size(), ' ') + value;
    return padto(c, kCardLen);
}

TEST_P(SaturationLevel, IsTheFramesSaturation) {
    const LevelCase& c = GetParam();
    constexpr int f = 4;
    std::string h;
    for (const std::string& k : c.cards) h += k;
    if (!c.cards.empty()) h += padto("END", kCardLen);
    // Cards of an earlier picture after the END card count for nothing.
    h += card("BITPIX", "8");
    headerst.headbst(f) = padto(h, kBlockLen * kMaxBlocks);
    headerst.nhbst(f) = c.cards.empty() ? 0 : 1;
    headerst.bzest(f) = c.bzero;
    headerst.bscst(f) = c.bscale;
    fitspar.saturate(f) = c.saturate;
    EXPECT_EQ(storage_top(f), c.top);
    EXPECT_EQ(saturation_level(f, c.adusat), c.level);
    // Other frames keep their own.
    EXPECT_EQ(storage_top(f + 1), 0);
}

const std::string kU16 = card("BITPIX", "16");
const std::string kSimple = card("SIMPLE", "T");

INSTANTIATE_TEST_SUITE_P(
    Cases, SaturationLevel,
    ::testing::Values(
        LevelCase{"Unsigned16", {kSimple, kU16}, 32768.0f, 1.0f, 0.0f, 29000.0f, 65535, 65535},
        LevelCase{"Signed16", {kSimple, kU16}, 0.0f, 1.0f, 0.0f, 29000.0f, 32767, 32767},
        LevelCase{"Unsigned16WithSaturate", {kSimple, kU16}, 32768.0f, 1.0f, 60000.0f, 29000.0f, 65535, 60000},
        LevelCase{"SaturateAboveTheTop", {kSimple, kU16}, 32768.0f, 1.0f, 70000.5f, 29000.0f, 65535, 70000},
        LevelCase{"AdusatAboveTheTop", {kSimple, kU16}, 32768.0f, 1.0f, 0.0f, 70000.0f, 65535, 70000},
        LevelCase{"Scaled16", {kSimple, kU16}, 100.0f, 2.0f, 0.0f, 29000.0f, 65634, 65634},
        LevelCase{"NegativeScale16", {kSimple, kU16}, 0.0f, -1.0f, 0.0f, 29000.0f, 32768, 32768},
        LevelCase{"Bytes", {kSimple, card("BITPIX", "8")}, 0.0f, 1.0f, 0.0f, 200.0f, 255, 255},
        LevelCase{"Int32", {kSimple, card("BITPIX", "32")}, 0.0f, 1.0f, 0.0f, 29000.0f, 0, 29000},
        LevelCase{"Real32", {kSimple, card("BITPIX", "-32")}, 0.0f, 1.0f, 0.0f, 29000.0f, 0, 29000},
        LevelCase{"Int32WithSaturate", {kSimple, card("BITPIX", "32")}, 0.0f, 1.0f, 150000.0f, 29000.0f, 0, 150000},
        LevelCase{"TileCompressed16",
                  {card("XTENSION", "'BINTABLE'"), card("BITPIX", "8"), card("ZIMAGE", "T"), card("ZBITPIX", "16")},
                  32768.0f, 1.0f, 0.0f, 29000.0f, 65535, 65535},
        LevelCase{"NoHeader", {}, 0.0f, 1.0f, 0.0f, 29000.0f, 0, 29000},
        LevelCase{"NothingGivesALevel", {kSimple, card("BITPIX", "32")}, 0.0f, 1.0f, 0.0f, 0.0f, 0, 0}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
