// The "cc" calculator: transcripts of whole visits, the printed result of
// expressions and every function word, illegal expressions with the answer
// they leave, and the settings that last from one visit to the next.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/cpar.h"
#include "numeric/calc.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

const std::string kHeader = " CALCULATOR MODE: enter h for help";
const std::string kP = " ^^ ";
const std::string kIllegal = " ***********ILLEGAL EXPRESSION**********";

struct Visit {
    bool done = false;
    std::vector<std::string> lines;  // after the header line
};

Visit visit(const std::string& input) {
    xovtest::ConsoleCapture cap(input);
    Visit v;
    v.done = arithm();
    auto lines = cap.lines();
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return v;
    EXPECT_EQ(lines[0], kHeader);
    v.lines.assign(lines.begin() + 1, lines.end());
    return v;
}

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& l : v) s += l + "\n";
    s += "[" + std::to_string(v.size()) + " lines]";
    return s;
}

// A line given with a leading "~" is a free-form line: its words must match,
// numbers as numbers.  Any other line must match exactly.
bool same_line(const std::string& got, const std::string& want) {
    if (want.empty() || want[0] != '~') return got == want;
    std::istringstream g(got), w(want.substr(1));
    std::string a, b;
    for (;;) {
        const bool ga = static_cast<bool>(g >> a);
        const bool wb = static_cast<bool>(w >> b);
        if (!ga || !wb) return ga == wb;
        if (a == b) continue;
        try {
            std::size_t na = 0, nb = 0;
            const double x = std::stod(a, &na), y = std::stod(b, &nb);
            if (na != a.size() || nb != b.size() || std::fabs(x - y) > 1e-6 * std::fabs(y)) return false;
        } catch (...) {
            return false;
        }
    }
}

// The number on the last result line ("=" in column 11).
bool last_result(const std::vector<std::string>& lines, double& v) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::size_t at = it->find("          =");
        if (at != std::string::npos) {
            v = std::stod(it->substr(at + 11));
            return true;
        }
    }
    return false;
}

class Calc : public ::testing::Test {
protected:
    void SetUp() override { cpar = cpar_t{}; }
    void TearDown() override { cpar = cpar_t{}; }
};

// ---------------------------------------------------------------- transcripts

struct Transcript {
    const char* what;
    std::string input;
    std::vector<std::string> want;  // every line after the header
    bool done;
};

TEST_F(Calc, Transcripts) {
    const std::string sixty_x(60, 'x');
    const std::vector<Transcript> cases = {
        {"strictly left to right, left with a blank line",
         "2+3*4\n\n",
         {kP + "        2.0000    +  3.0000    *  4.0000     ", "          =   20.00000    ", kP},
         true},
        {"six terms: one echo line",
         "1*2*3*4*5*6\n\n",
         {kP + "        1.0000    *  2.0000    *  3.0000    *  4.0000    *  5.0000    *  6.0000     ",
          "          =   720.0000    ", kP},
         true},
        {"seven terms: two echo lines",
         "1+2+3+4+5+6+7\n\n",
         {kP + "        1.0000    +  2.0000    +  3.0000    +  4.0000    +  5.0000    +  6.0000    +",
          "        7.0000     ", "          =   28.00000    ", kP},
         true},
        {"the word in the echo, the rest of the line after a blank ignored",
         "sin 30+60 and more\n\n",
         {kP + " sin    30.000    +  60.000     ", "          =   1.000000    ", kP},
         true},
        {"a blank line of spaces leaves", "    \n2\n", {kP}, true},
        {"off with a term leaves not done", "off 1\n2\n", {kP + " off    1.0000     "}, false},
        {"off with an expression", "off 3*0\n", {kP + " off    3.0000    *  0.0000     "}, false},
        {"off alone is illegal", "off\n\n", {kP + kIllegal, kP}, true},
        {"end of input at once", "", {kP}, false},
        {"end of input after a result", "2E3\n", {kP + "        2000.0     ", "          =   2000.000    ", kP}, false},
        {"a word through column 60 leaves done", sixty_x + "\n2\n", {kP}, true},
        {"a word ended in column 60 has an empty term",
         std::string(59, 'x') + "+\n\n",
         {kP + kIllegal, kP},
         true},
        {"a term through column 60 is illegal", std::string(59, '0') + "2\n\n", {kP + kIllegal, kP}, true},
        {"a term ended in column 60 reads",
         std::string(58, '0') + "2\n\n",
         {kP + "        2.0000     ", "          =   2.000000    ", kP},
         true},
        {"a leading blank before a number is an empty first term", " 2+3\n\n", {kP + kIllegal, kP}, true},
        {"thirteen terms and an operator: no fourteenth term",
         "1+1+1+1+1+1+1+1+1+1+1+1+1+1\nans\n\n",
         {kP + "        1.0000    +  1.0000    +  1.0000    +  1.0000    +  1.0000    +  1.0000    +",
          "        1.0000    +  1.0000    +  1.0000    +  1.0000    +  1.0000    +  1.0000    +  1.0000    +",
          kIllegal, kP + "        13.000     ", "          =   13.00000    ", kP},
         true},
        {"settings: queries, values and the LambdaCDM line",
         "ho\nho 70\nqo\nqn 0.5\nom\nom 0.4\nol\nol 0.7\n\n",
         {"~" + kP + " old constant = 50.0",
          kP + " ho     70.000     ",
          "~ old constant = 50.0",
          "          =   70.00000    ",
          "~" + kP + " old constant = 0.0  Omega_Lambda = 0, assumed",
          kP + " qn    0.50000     ",
          "~ old constant = 0.0  Omega_Lambda = 0, assumed",
          "          =  0.5000000    ",
          "~" + kP + " old Omega_m= 1.0",  // "qn 0.5" made it 2 q0
          kP + " om    0.40000     ",
          "~ old Omega_m= 1.0",
          "          =  0.4000000    ",
          "~" + kP + " old Omega_L= 0.0  Omega_total = 1, assumed",
          kP + " ol    0.70000     ",
          "~ old Omega_L= 0.0  Omega_total = 1, assumed",
          "~ LambdaCDM: Omega_m= 0.3 Omega_L= 0.7",
          "          =  0.7000000    ",
          kP},
         true},
        {"hc needs a value; an empty second term queries",
         "hc\nhc 60\nho 1+\n\n",
         {kP + kIllegal, kP + " hc     60.000     ", "~ old constant = 50.0", "          =   60.00000    ",
          "~" + kP + " old constant = 60.0", kP},
         true},
        {"qdif with b above a",
         "qdif 3,5\n\n",
         {kP + " qdif   3.0000    ,  5.0000     ", "  +++ b is greater than a, no diff taken ",
          "          =   3.000000    ", kP},
         true},
        {"r2g and g2r print their own lines",
         "r2g 3,40\ng2r 30,100\n\n",
         {kP + " r2g    3.0000    ,  40.000     ", "  b (dd.dd):  -16.03    l(dd.dd):  148.54",
          kP + " g2r    30.000    ,  100.00     ", "  RA (h.hh):   17.96    dec (dd.dd):   69.69", kP},
         true},
        // The flux at redshift 0 has no value: the illegal line, not
        // "Infinity".
        {"messages of lum, flx and vol",
         "lum 0,1\nflx 0,1\nvol 0,0\n\n",
         {kP + " lum    0.0000    ,  1.0000     ", " lum in units of 10^40", "          =   0.000000    ",
          kP + " flx    0.0000    ,  1.0000     ", " lum input is assumed to be in units of 10^40",
          kIllegal, kP + " vol    0.0000    ,  0.0000     ",
          "  ++ currently only works for Omega_T=1 ++", "  volume in Gpc^3 ", "          =   0.000000    ", kP},
         true},
    };
    for (const Transcript& c : cases) {
        cpar = cpar_t{};
        const Visit v = visit(c.input);
        EXPECT_EQ(v.done, c.done) << c.what;
        bool same = v.lines.size() == c.want.size();
        for (std::size_t k = 0; same && k < c.want.size(); ++k) same = same_line(v.lines[k], c.want[k]);
        EXPECT_TRUE(same) << c.what << "\n--- got\n" << join(v.lines) << "\n--- want\n" << join(c.want);
    }
}

TEST_F(Calc, Help) {
    for (const std::string line : {"h", "h 5", "hel"}) {  // the e ends the word: "hel" is "h"
        const Visit v = visit(line + "\n\n");
        ASSERT_EQ(v.lines.size(), 33u) << line << "\n" << join(v.lines);
        EXPECT_EQ(v.lines[0], kP + " Cosmic Calculator :");
        EXPECT_EQ(v.lines[1], "   Arithmatical expressions are evaluated IN ORDER. (Max 10)");
        EXPECT_EQ(v.lines[19], "     adm z,d - angular diameter (\") of (D_theta) d=kpc at z");
        EXPECT_EQ(v.lines[31], "     off ,or <cr> - out");
        EXPECT_EQ(v.lines[32], kP);
        EXPECT_TRUE(v.done);
    }
}

// ---------------------------------------------------------------- results

struct Result {
    std::string input;  // lines before the blank line that leaves
    double want;        // the last printed result
    double tol;         // relative
};

constexpr double kDeg = 57.2958;
constexpr double kYears = 1.0226861e-12;

// The comoving distance term for q0 (no cosmological constant).
double mattig(double q0, double z) {
    if (q0 == 0.0) return z * (1.0 + z / 2.0) / (1.0 + z);
    return (q0 * z + (q0 - 1.0) * (std::sqrt(1.0 + 2.0 * q0 * z) - 1.0)) / (q0 * q0 * (1.0 + z));
}

// Simpson rule in double precision, 20000 intervals.
template <class F>
double simpson(F f, double a, double b) {
    const int n = 20000;
    const double h = (b - a) / n;
    double s = f(a) + f(b);
    for (int i = 1; i < n; ++i) s += (i % 2 ? 4.0 : 2.0) * f(a + i * h);
    return s * h / 3.0;
}

TEST_F(Calc, PrintedResults) {
    const double c1 = mattig(0.0, 1.0);                 // 0.75
    const double d50 = 299799.0 / 50.0 * c1;            // comoving distance at z = 1, H0 50, q0 0
    const double r50 = 2.0 * c1 * 299793.0 / 50.0;      // luminosity distance for the magnitudes
    const auto inv_e = [](double z) { return 1.0 / std::sqrt(0.3 * std::pow(1.0 + z, 3) + 0.7); };
    const double clam = simpson(inv_e, 0.0, 1.0);
    const double tlam = simpson([&](double z) { return inv_e(z) / (1.0 + z); }, 0.0, 1.0);
    const std::vector<Result> cases = {
        // Plain expressions, strictly left to right.
        {"2+3*4", 20, 0},
        {"2e3", 8, 0},
        {"2E3", 2000, 0},
        {"-5+3", -2, 0},
        {"10-4/2", 3, 0},
        {"2*3e2", 36, 0},
        {"4--2", 6, 0},
        {"+4-+2", 2, 0},
        {"1.5E+2/3", 50, 1e-7},
        {"1E-14*1E14", 1, 1e-6},
        {"2e0.5", std::sqrt(2.0), 1e-6},
        {"3,5", 3, 0},           // "," only separates
        {"2E 3", 2000, 0},       // a capital E takes the next character, even a blank
        {"ans+1", 1, 0},         // the answer is 0 before the first result of a visit
        {"7\nans*2", 14, 0},
        {"3\nanse2", 9, 0},      // "ans" stands for the first term
        {"5\nans/ans+ans", 6, 0},
        // Elementary functions in degrees and logarithms.
        {"sin 30", std::sin(30 / kDeg), 1e-6},
        {"sin 30+60", std::sin(90 / kDeg), 1e-6},
        {"sin-30", std::sin(30 / kDeg), 1e-6},  // the minus ends the word; the term is 30
        {"cos 60", std::cos(60 / kDeg), 1e-6},
        {"tan 45", std::tan(45 / kDeg), 1e-6},
        {"asin 0.5", std::asin(0.5) * kDeg, 1e-6},
        {"acos 0", std::acos(0.0) * kDeg, 1e-6},
        {"atan 1", std::atan(1.0) * kDeg, 1e-6},
        {"sqrt 2", std::sqrt(2.0), 1e-7},
        {"ln 2.718282", 1, 1e-6},
        {"ln 1", 0, 0},
        {"log 1000", 3, 1e-7},
        {"mag 100", -5, 1e-7},
        {"amag -5", 100, 1e-6},
        {"amag 2.5", 0.1, 1e-6},
        {"qsum 3,4", 5, 0},
        {"qsum 3*4", 5, 0},      // two-argument words take terms 1 and 2 as typed
        {"qdif 5,3", 4, 0},
        {"qdif 3,5", 3, 0},
        {"qdif -3,-5", -3, 0},   // no root of a negative difference: a stays
        // Squares beyond the range of a real (or below it) still give the
        // sum or difference when that fits.
        {"qsum 3E20,4E20", 5e20, 1e-6},
        {"qsum 3E-30,4E-30\nans*1E30", 5, 1e-6},
        {"qsum 3E38,-1E38", std::sqrt(10.0) * 1e38, 1e-6},
        {"qdif 5E20,3E20", 4e20, 1e-6},
        {"qdif 5E-30,3E-30\nans*1E30", 4, 1e-6},
        {"r2g 5,90\nans", 27.4, 1e-5},
        {"g2r 30,100\nans", 17.961545, 1e-5},
        // Cosmology with H0 50, q0 0 and no cosmological constant.
        {"pds 1", d50, 1e-6},
        {"lds 1", d50 * 2.0, 1e-6},
        {"ads 1", d50 / 2.0, 1e-6},
        {"lbt 1", 1.0 / (2.0 * 50.0 * kYears), 1e-6},
        {"vol 0,1", std::pow(d50, 3) * 4.188747e-9, 1e-5},
        {"vol 1,1", 0, 0},
        {"lum 1,1E-15", std::pow(c1 * 2.0 / 50.0, 2) * 1e-15 * 4 * 3.14159 * 9.5209e8 * 8.98758e10, 1e-5},
        {"flx 1,1000", 1000 / (12.56636 * std::pow(r50 * 30856.0, 2)), 1e-5},
        {"mdm 1,10", c1 * 10 * 2.997925e8 / (50.0 * 206265 * 2), 1e-6},
        {"adm 1,10", 10 * 50.0 * 206265 * 2 / (c1 * 2.997925e8), 1e-6},
        {"abm 1,20", 20 - 25 - 5 * std::log10(r50), 1e-6},
        {"apm 1,-20", -20 + 25 + 5 * std::log10(r50), 1e-6},
        // Settings change what follows.
        {"ho 100\npds 1", d50 / 2.0, 1e-6},
        {"hc 25\npds 1", d50 * 2.0, 1e-6},
        {"qo 0.5\npds 1", 299799.0 / 50.0 * mattig(0.5, 1.0), 1e-6},
        {"qn 0.5\nlbt 3", 2.0 * (1.0 - std::pow(4.0, -1.5)) / (3.0 * 50.0 * kYears), 1e-6},
        {"om 1\npds 1", 299799.0 / 50.0 * mattig(0.5, 1.0), 1e-6},  // om sets q0 = om/2
        {"ol 0.7\npds 1", 299799.0 / 50.0 * clam, 1e-4},
        {"ol 0.7\nho 70\nlbt 1", tlam / (70.0 * kYears), 1e-4},
        {"ol 0.7\nqo 0\npds 1", d50, 1e-6},  // qo drops the cosmological constant
        // Redshift 0 with a cosmological constant: an empty integral, 0
        // without a pause (a pause would take the next line as its answer).
        {"ol 0.7\npds 0", 0, 0},
        {"ol 0.7\nlbt 0", 0, 0},
        {"ol 0.7\nvol 0,1", std::pow(299799.0 / 50.0 * clam, 3) * 4.188747e-9, 1e-4},
    };
    for (const Result& c : cases) {
        cpar = cpar_t{};
        const Visit v = visit(c.input + "\n\n");
        double got = 0.0;
        ASSERT_TRUE(last_result(v.lines, got)) << c.input << "\n" << join(v.lines);
        EXPECT_NEAR(got, c.want, c.tol * std::fabs(c.want) + 1e-6 * (c.tol > 0)) << c.input << "\n" << join(v.lines);
        EXPECT_TRUE(v.done) << c.input;
        for (const auto& l : v.lines) EXPECT_EQ(l.find("ILLEGAL"), std::string::npos) << c.input;
    }
}

// ---------------------------------------------------------------- illegal expressions

struct Illegal {
    std::string setup;  // lines before (the answer starts at 7 here)
    std::string line;
    double ans;         // the answer afterwards
};

TEST_F(Calc, IllegalExpressionsAndTheAnswerTheyLeave) {
    const std::vector<Illegal> cases = {
        {"", "1/0", 1},             // the evaluation stopped at the division
        {"", "8+2/0*3", 10},
        {"", "5-5e2", 0},           // a power of 0
        {"", "-2e2", -2},           // a power of a negative value
        {"", "sqrt -4", -4},        // the evaluation ran: ans is the argument
        {"", "mag -1", -1},
        {"", "ln -1", -1},
        {"", "log -2", -2},
        {"", "xyz 5", 5},           // a word not in the table
        {"", "sqrtxx 4", 4},        // its first five characters count
        {"", "qsum 3", 3},          // a two-argument word with one term
        {"", "off", 7},             // empty terms: nothing evaluated
        {"", "pds", 7},
        {"", "hc", 7},
        {"", "2+", 7},
        {"", "2+abc", 7},           // an unreadable term that is not "ans"
        {"", "2++", 7},
        {"", "ans5", 7},            // an unknown word with an empty term
        {"", " 2+3", 7},
        {"", " ans", 7},            // "ans" must stand in column 1
        {"", "*5", 7},
        {"ho 70", "ho 1/0", 1},     // a refused evaluation sets nothing
        {"", "1+1+1+1+1+1+1+1+1+1+1+1+1*2", 13},
        // No answer beyond the range of a real: an expression that
        // overflows leaves the answer it found; a word whose result
        // overflows (or has none) leaves its argument.
        {"", "1E20*1E20", 7},
        {"", "3E38+3E38", 7},
        {"", "10e39", 7},
        {"", "1E-30/1E-30*1E30*1E30", 7},
        {"", "amag -1000", -1000},
        {"", "asin 2", 2},
        {"", "qsum 3E38,3E38", 3e38},
        {"", "lum 1,1E30", 1},
        {"ho 70", "ho 1E20*1E20", 70},  // and sets nothing
    };
    for (const Illegal& c : cases) {
        cpar = cpar_t{};
        std::string input = "7\n" + (c.setup.empty() ? "" : c.setup + "\n") + c.line + "\nans\n\n";
        const Visit v = visit(input);
        int illegal = 0;
        for (const auto& l : v.lines)
            if (l == kIllegal || l == kP + kIllegal) ++illegal;
        EXPECT_EQ(illegal, 1) << c.line << "\n" << join(v.lines);
        double got = 0.0;
        ASSERT_TRUE(last_result(v.lines, got)) << c.line;
        EXPECT_NEAR(got, c.ans, 1e-6) << c.line << "\n" << join(v.lines);
        EXPECT_TRUE(v.done);
    }
    // A refused setting leaves H0 alone.
    const Visit v = visit("ho 1/0\nho\n\n");
    ASSERT_GE(v.lines.size(), 3u) << join(v.lines);
    EXPECT_TRUE(same_line(v.lines[2], "~" + kP + " old constant = 50.0")) << join(v.lines);
}

// ---------------------------------------------------------------- visits

TEST_F(Calc, OmegasLastAcrossVisitsWhileH0AndQ0StartAgain) {
    const Visit first = visit("ho 70\nqo 0.3\nol 0.7\n\n");
    EXPECT_TRUE(first.done);
    EXPECT_FLOAT_EQ(cpar.ol, 0.7f);
    EXPECT_FLOAT_EQ(cpar.om, 1.0f - 0.7f);

    const Visit second = visit("ho\nqo\nol\nom\n\n");
    const std::vector<std::string> want = {
        "~" + kP + " old constant = 50.0",
        "~" + kP + " old constant = 0.0  Omega_Lambda = 0, assumed",
        "~" + kP + " old Omega_L= 0.7  Omega_total = 1, assumed",
        "~" + kP + " old Omega_m= 0.3",
        kP,
    };
    ASSERT_EQ(second.lines.size(), want.size()) << join(second.lines);
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_TRUE(same_line(second.lines[k], want[k])) << second.lines[k];

    // "qo" with a value drops the cosmological constant: Omega_m = 2 q0.
    visit("qo 0.25\n\n");
    EXPECT_EQ(cpar.ol, 0.0f);
    EXPECT_FLOAT_EQ(cpar.om, 0.5f);
    // "om" sets Omega_m only.
    cpar.ol = 0.2f;
    visit("om 0.6\n\n");
    EXPECT_FLOAT_EQ(cpar.om, 0.6f);
    EXPECT_FLOAT_EQ(cpar.ol, 0.2f);
}

TEST_F(Calc, TheAnswerStartsAgainEachVisit) {
    visit("42\n\n");
    const Visit v = visit("ans+1\n\n");
    double got = -1.0;
    ASSERT_TRUE(last_result(v.lines, got));
    EXPECT_EQ(got, 1.0);
}

}  // namespace
