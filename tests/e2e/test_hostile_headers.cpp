// FITS headers as other programs leave them, read by the real program:
// a unit whose NAXIS is 0 but which still carries NAXIS1 and NAXIS2 cards
// (no data follows), as the primary unit and as an extension, and 16-bit
// pictures whose BSCALE or BZERO card holds no number.  Each read gives a
// line, the frame keeps the picture it held and the session goes on.  The
// files are written byte by byte, as such a program writes them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace {

using xovtest::find_out;
using xovtest::in_order;
using xovtest::run_xov;
using xovtest::TempDir;
using xovtest::XovRun;

constexpr int kW = 24, kH = 16;

std::string card(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

std::string value_card(const std::string& key, const std::string& value) {
    std::string k = key + std::string(8 - key.size(), ' ') + "= ";
    return card(k + std::string(value.size() < 20 ? 20 - value.size() : 0, ' ') + value);
}

// A header of the cards, END and blanks to the end of its record.
std::string header(const std::vector<std::string>& cards) {
    std::string h;
    for (const std::string& c : cards) h += card(c);
    h += card("END");
    h.append((2880 - h.size() % 2880) % 2880, ' ');
    return h;
}

// 16-bit file values, big-endian, zeros to the end of their record.
std::string data16(const std::vector<int>& v) {
    std::string d;
    for (int x : v) {
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(x));
        d += static_cast<char>(u >> 8);
        d += static_cast<char>(u & 0xff);
    }
    d.append((2880 - d.size() % 2880) % 2880, '\0');
    return d;
}

// The true values of the picture: a sky of 1000 with noise and one star.
std::vector<int> truth() {
    std::mt19937 rng(130);
    std::normal_distribution<double> noise(0.0, 12.0);
    std::vector<int> v;
    for (int j = 1; j <= kH; ++j)
        for (int i = 1; i <= kW; ++i) {
            const double r2 = (i - 9.3) * (i - 9.3) + (j - 7.6) * (j - 7.6);
            v.push_back(static_cast<int>(std::lround(1000.0 + 5000.0 * std::exp(-r2 / 4.5) + noise(rng))));
        }
    return v;
}

double mean(const std::vector<int>& v) {
    double s = 0.0;
    for (int x : v) s += x;
    return s / static_cast<double>(v.size());
}

// A 16-bit primary picture whose file values are the true values stored
// through bscale and bzero, with the scale cards given as they stand.
std::string scaled_picture(double bscale, double bzero, const std::vector<std::string>& scale_cards) {
    std::vector<int> file;
    for (int x : truth()) file.push_back(static_cast<int>(std::lround((x - bzero) / bscale)));
    std::vector<std::string> cards = {value_card("SIMPLE", "T"), value_card("BITPIX", "16"), value_card("NAXIS", "2"),
                                      value_card("NAXIS1", std::to_string(kW)), value_card("NAXIS2", std::to_string(kH))};
    cards.insert(cards.end(), scale_cards.begin(), scale_cards.end());
    return header(cards) + data16(file);
}

// The figure after "AVERAGE:" of the first line holding it from `from` on.
double average_after(const XovRun& r, int from) {
    for (std::size_t k = static_cast<std::size_t>(std::max(from, 0)); k < r.lines.size(); ++k) {
        const std::size_t at = r.lines[k].find("AVERAGE:");
        if (at != std::string::npos) return std::stod(r.lines[k].substr(at + 8));
    }
    ADD_FAILURE() << "no AVERAGE line\n" << r.output;
    return 0.0;
}

// Index of the first line from `from` on that holds `text`, or -1.
int holding(const XovRun& r, const std::string& text, int from = 0) {
    for (std::size_t k = static_cast<std::size_t>(std::max(from, 0)); k < r.lines.size(); ++k)
        if (r.lines[k].find(text) != std::string::npos) return static_cast<int>(k);
    return -1;
}

void write_file(const TempDir& dir, const std::string& name, const std::string& bytes) {
    std::ofstream(dir.file(name), std::ios::binary) << bytes;
}

const std::string kNaxisFailed = "READIMAGE failed to read the NAXISn keywords.";

// NAXIS = 0 with NAXIS1 and NAXIS2 left in the header: as the primary unit
// of a 16-bit file (alone, and before a picture extension), and as an
// extension of a mosaic file.  Each read says there is no picture; the
// frame keeps what it held, the next read and command work.
TEST(HostileHeaders, NaxisZeroWithStraySizesIsNoPicture) {
    TempDir dir;
    const std::vector<int> v = truth();
    const std::string stray_primary = header({value_card("SIMPLE", "T"), value_card("BITPIX", "16"), value_card("NAXIS", "0"),
                                              value_card("NAXIS1", std::to_string(kW)), value_card("NAXIS2", std::to_string(kH)),
                                              value_card("EXTEND", "T")});
    const std::string good_ext = header({value_card("XTENSION", "'IMAGE   '"), value_card("BITPIX", "16"), value_card("NAXIS", "2"),
                                         value_card("NAXIS1", std::to_string(kW)), value_card("NAXIS2", std::to_string(kH)),
                                         value_card("PCOUNT", "0"), value_card("GCOUNT", "1")}) +
                                 data16(v);
    const std::string stray_ext = header({value_card("XTENSION", "'IMAGE   '"), value_card("BITPIX", "16"), value_card("NAXIS", "0"),
                                          value_card("NAXIS1", std::to_string(kW)), value_card("NAXIS2", std::to_string(kH)),
                                          value_card("PCOUNT", "0"), value_card("GCOUNT", "1")});
    write_file(dir, "good.fits", scaled_picture(1.0, 0.0, {}));
    write_file(dir, "stray.fits", stray_primary);
    write_file(dir, "strayfirst.fits", stray_primary + good_ext);
    write_file(dir, "strayext.fits",
               header({value_card("SIMPLE", "T"), value_card("BITPIX", "16"), value_card("NAXIS", "0"), value_card("EXTEND", "T"),
                       value_card("NEXTEND", "2")}) +
                   stray_ext + good_ext);

    for (const std::string name : {"stray", "strayfirst", "strayext^1"}) {
        SCOPED_TRACE(name);
        const XovRun r = run_xov(dir, "rdis 1 good\nrdis 1 " + name + "\npsta 1\nrdis 2 strayext^2\npsta 2\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        const int at = holding(r, "Opening  " + name.substr(0, name.find('^')) + ".fits" +
                                      (name.find('^') != std::string::npos ? "[1]" : ""));
        ASSERT_GE(at, 0) << r.output;
        EXPECT_TRUE(in_order(std::vector<std::string>(r.lines.begin() + at, r.lines.end()), {" Image size: 0 0", kNaxisFailed}))
            << r.output;
        // Frame 1 still holds the good picture, frame 2 the extension's.
        EXPECT_NEAR(average_after(r, at), mean(v), 0.006) << r.output;
        const int second = holding(r, "Opening  strayext.fits[2]");
        ASSERT_GT(second, at) << r.output;
        EXPECT_NEAR(average_after(r, second), mean(v), 0.006) << r.output;
    }
}

// A 16-bit picture whose BSCALE or BZERO card is there but holds no
// number is refused with a line naming the card; the frame keeps the
// picture it held.  The same cards holding numbers (a D exponent
// included) are read through them.
TEST(HostileHeaders, ScaleCardsThatHoldNoNumberRefuseThePicture) {
    struct Case {
        std::string what;
        double bscale, bzero;              // how the file values were made
        std::vector<std::string> cards;    // the scale cards of the file
        std::string line;                  // the refusal, or empty: read
    };
    const std::vector<Case> cases = {
        {"BZERO NaN", 1.0, 32768.0, {value_card("BZERO", "NaN")}, " *** BZERO card value NaN is not a number, image not read"},
        {"BZERO text", 1.0, 32768.0, {value_card("BZERO", "'abc'")},
         " *** BZERO card value 'abc' is not a number, image not read"},
        {"BZERO beyond a double", 1.0, 32768.0, {value_card("BZERO", "1.0E+400")},
         " *** BZERO card value 1.0E+400 is not a number, image not read"},
        {"BZERO INF", 1.0, 32768.0, {value_card("BZERO", "INF")}, " *** BZERO card value INF is not a number, image not read"},
        {"BZERO blank", 1.0, 32768.0, {card("BZERO   =                      / offset")},
         " *** BZERO card value (blank) is not a number, image not read"},
        {"BSCALE NaN", 0.5, 0.0, {value_card("BSCALE", "NaN")}, " *** BSCALE card value NaN is not a number, image not read"},
        {"BSCALE text", 0.5, 0.0, {value_card("BSCALE", "abc")}, " *** BSCALE card value abc is not a number, image not read"},
        {"BSCALE beyond a double", 0.5, 0.0, {value_card("BSCALE", "1.0E+400")},
         " *** BSCALE card value 1.0E+400 is not a number, image not read"},
        {"BSCALE INF", 0.5, 0.0, {value_card("BSCALE", "INF")}, " *** BSCALE card value INF is not a number, image not read"},
        {"BSCALE good, BZERO NaN", 0.5, 100.0, {value_card("BSCALE", "0.5"), value_card("BZERO", "NaN")},
         " *** BZERO card value NaN is not a number, image not read"},
        {"BZERO logical", 1.0, 32768.0, {value_card("BZERO", "T")}, " *** BZERO card value T is not a number, image not read"},
        {"BSCALE logical", 0.5, 0.0, {value_card("BSCALE", "F")}, " *** BSCALE card value F is not a number, image not read"},
        {"numbers", 0.5, 100.0, {value_card("BSCALE", "5.0D-01"), value_card("BZERO", "1.0D+02")}, ""},
        {"unsigned", 1.0, 32768.0, {value_card("BZERO", "32768")}, ""},
    };
    const std::vector<int> v = truth();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The picture frame 1 holds first: the true values less 500.
        std::vector<int> low;
        for (int x : v) low.push_back(x - 500);
        write_file(dir, "first.fits",
                   header({value_card("SIMPLE", "T"), value_card("BITPIX", "16"), value_card("NAXIS", "2"),
                           value_card("NAXIS1", std::to_string(kW)), value_card("NAXIS2", std::to_string(kH))}) +
                       data16(low));
        write_file(dir, "scaled.fits", scaled_picture(c.bscale, c.bzero, c.cards));
        const XovRun r = run_xov(dir, "rdis 1 first\nrdis 1 scaled\npsta 1\nstop\n");
        ASSERT_EQ(r.status, 0) << r.output;
        const int at = holding(r, "Opening  scaled.fits");
        ASSERT_GE(at, 0) << r.output;
        if (c.line.empty()) {
            EXPECT_EQ(xovtest::occurrences(r.lines, " *** "), 0) << r.output;
            EXPECT_NEAR(average_after(r, at), mean(v), 0.006) << r.output;
        } else {
            EXPECT_GT(find_out(r.lines, c.line, at), at) << r.output;
            EXPECT_EQ(xovtest::occurrences(r.lines, "image not read"), 1) << r.output;
            EXPECT_NEAR(average_after(r, at), mean(v) - 500.0, 0.006) << r.output;
        }
    }
}

}  // namespace
