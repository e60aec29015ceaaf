// "rdgh" and "pout" through the real program: the ghost polynomial file
// read, its values written back out as source text, and the read errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace {

using xovtest::find_out;
using xovtest::in_order;
using xovtest::TempDir;

// Coefficient k (1..4) of the column (p 0) or row (p 1) polynomial of
// class g and chip c, as the test file holds them.
double coef(int p, int g, int c, int k) {
    const double base[4] = {10.0 * g + 0.5 * c, -(g + c) * 1.0e-5, 0.99 - c * 1.0e-4, c * 1.1e-8};
    return p == 0 ? base[k - 1] : -base[k - 1] * 1.5;
}

std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

// The file's records: per class and chip an integer, a1 a2, a3 a4, b1 b2,
// b3 b4; `records` of them (540 for the whole file).
std::string ghost_file(int records) {
    std::vector<std::string> lines;
    for (int g = 1; g <= 3; ++g)
        for (int c = 1; c <= 36; ++c) {
            lines.push_back(std::to_string(100 * g + c));
            for (int p = 0; p < 2; ++p) {
                lines.push_back(num(coef(p, g, c, 1)) + " " + num(coef(p, g, c, 2)));
                lines.push_back(num(coef(p, g, c, 3)) + ", " + num(coef(p, g, c, 4)));
            }
        }
    std::string s;
    for (int k = 0; k < records; ++k) s += lines[static_cast<std::size_t>(k)] + "\n";
    return s;
}

TEST(GhostCommands, ReadAndWrittenOut) {
    TempDir dir;
    dir.write("starghost.poly.dat", ghost_file(540));
    dir.write("polyfortran.out", "an older table\n");
    const auto r = xovtest::run_xov(dir, "rdgh\npout\nstop\n");
    EXPECT_TRUE(in_order(r.lines, {" -- ghost polynomial read successfully --  10.5      11.0    ",
                                   " +++ file already exists, original moved to polyfortran.out.B"}));
    EXPECT_EQ(dir.read("polyfortran.out.B"), "an older table\n");

    const std::vector<std::string> out = xovtest::split_lines(dir.read("polyfortran.out"));
    ASSERT_EQ(out.size(), 218u);
    EXPECT_EQ(out[0], "       data ghostplx/");
    EXPECT_EQ(out[109], "       data ghostply/");
    for (int p = 0; p < 2; ++p)
        for (int g = 1; g <= 3; ++g)
            for (int c = 1; c <= 36; ++c) {
                const std::string& l = out[static_cast<std::size_t>(1 + p * 109 + (g - 1) * 36 + (c - 1))];
                ASSERT_EQ(l.size(), 10u + 4 * 13) << l;
                ASSERT_EQ(l.substr(0, 10), "     *    ") << l;
                for (int k = 1; k <= 4; ++k) {
                    const std::string field = l.substr(static_cast<std::size_t>(10 + (k - 1) * 13), 13);
                    ASSERT_EQ(field.back(), ',') << l;
                    const double v = std::stod(field.substr(0, 12));
                    const double want = coef(p, g, c, k);
                    EXPECT_NEAR(v, want, std::fabs(want) * 5e-5) << l;
                }
            }
    // A value in its 12 columns: G12.5 with the exponent form for small values.
    EXPECT_EQ(out[1], "     *      10.500    ,-0.20000E-04, 0.98990    , 0.11000E-07,");
}

struct ReadCase {
    const char* name;
    std::string file;  // empty: no file
    std::string want;
};

class GhostReadErrors : public ::testing::TestWithParam<ReadCase> {};

TEST_P(GhostReadErrors, Message) {
    const ReadCase& c = GetParam();
    TempDir dir;
    if (!c.file.empty()) dir.write("starghost.poly.dat", c.file);
    const auto r = xovtest::run_xov(dir, "rdgh\nstop\n");
    EXPECT_GE(find_out(r.lines, c.want), 0) << r.output;
    EXPECT_EQ(r.output.find("read successfully"), std::string::npos) << r.output;
}

std::string with_bad_number() {
    std::string f = ghost_file(540);
    // Class 1, chip 3: its a3 a4 record.
    const std::size_t at = f.find("\n" + num(coef(0, 1, 3, 3)) + ", ");
    return f.substr(0, at + 1) + "0.99x7, 1.0\n" + f.substr(f.find('\n', at + 1) + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GhostReadErrors,
    ::testing::Values(ReadCase{"short", ghost_file(5 * 36 + 5 * 6 + 2), "  *** read error/unexpected end ** @igh,ich  2 7"},
                      ReadCase{"bad_number", with_bad_number(), "  *** read error/unexpected end ** @igh,ich  1 3"},
                      ReadCase{"one_value_short", ghost_file(3) + "1.0\n", "  *** read error/unexpected end ** @igh,ich  1 1"},
                      ReadCase{"missing", "", "  *** starghost.poly.dat file does not exist read aborted "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
