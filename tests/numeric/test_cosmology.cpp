// Cosmology and coordinate functions: the comoving-distance term, the
// integrals with a cosmological constant against an independent integration,
// look-back times, the calculator quantities, acosh, the Simpson integrator
// with its trapezoid stages, and the equatorial/Galactic conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/cpar.h"
#include "numeric/cosmology.h"
#include "numeric/numlib.h"
#include "support/testsupport.h"

namespace {

using namespace xov;

constexpr double kC = 299799.0;  // km/s as the comoving distance uses it
constexpr double kYears = 1.0226861e-12;

// Composite Simpson rule in double precision with a fixed, fine subdivision:
// the reference the single-precision integrals are checked against.
double simpson(const std::function<double(double)>& f, double a, double b, int n = 20000) {
    const double h = (b - a) / n;
    double s = f(a) + f(b);
    for (int i = 1; i < n; ++i) s += (i % 2 ? 4.0 : 2.0) * f(a + i * h);
    return s * h / 3.0;
}

// 1/E for a flat model with matter and a cosmological constant.
std::function<double(double)> inv_e(double om, double ol) {
    return [=](double z) { return 1.0 / std::sqrt(om * std::pow(1.0 + z, 3) + ol); };
}

// Look-back integrand of a model with matter and curvature only (Omega = 2 q0).
std::function<double(double)> lbt_matter(double q0) {
    return [=](double z) { return 1.0 / ((1.0 + z) * (1.0 + z) * std::sqrt(1.0 + 2.0 * q0 * z)); };
}

// Input for a pause that should not come: it lets the pause continue, so
// that its text shows up in the output instead of ending the test program.
const std::string kGoes = "go\ngo\ngo\ngo\ngo\ngo\ngo\ngo\n";

class Cosmology : public ::testing::Test {
protected:
    void SetUp() override { cpar = cpar_t{}; }
    void TearDown() override { cpar = cpar_t{}; }
    void lambda_cdm() {
        cpar.om = 0.3f;
        cpar.ol = 0.7f;
    }
};

TEST_F(Cosmology, CostermWithoutLambda) {
    struct Case {
        float q0, z;
        double want, tol;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.75, 1e-6},                         // z (1 + z/2)/(1 + z)
        {0.5f, 1.0f, 0.5858, 5e-5},                       // Mattig: (0.5 - 0.5 (sqrt 2 - 1))/0.5
        {0.0f, 3.0f, 3.0 * 2.5 / 4.0, 1e-6},
        {1.0f, 3.0f, (3.0 + 0.0) / (1.0 * 4.0), 1e-6},    // q0 = 1: z/(1 + z)
        {0.5f, 3.0f, 2.0 * (1.0 - 1.0 / std::sqrt(4.0)), 1e-6},  // Einstein-de Sitter: 2 (1 - (1+z)^-1/2)
        // Small q0 on the Mattig side stays close to the q0 = 0 value.
        {0.00001f, 1.0f, 0.75, 1e-4},
        {0.0001f, 0.1f, 0.1 * 1.05 / 1.1, 1e-4},
        {0.001f, 3.0f, 1.870516, 1e-5},
        {0.01f, 1.0f, 0.745056, 1e-5},
        {0.000009f, 2.0f, 2.0 * 2.0 / 3.0, 1e-6},         // below 1e-5 counts as q0 = 0
        // A negative 1 + 2 q0 z is raised to 0.
        {-1.0f, 1.0f, (-1.0 + (-2.0) * (0.0 - 1.0)) / (1.0 * 2.0), 1e-6},
    };
    for (const Case& c : cases) EXPECT_NEAR(costerm(c.q0, c.z), c.want, c.tol) << c.q0 << " " << c.z;
}

TEST_F(Cosmology, IntegralsWithLambdaAgreeWithAnIndependentIntegration) {
    lambda_cdm();
    xovtest::ConsoleCapture cap(kGoes);
    const auto f0 = inv_e(0.3, 0.7);
    for (float z : {0.1f, 0.5f, 1.0f, 2.0f, 5.0f}) {
        const double d = simpson(f0, 0.0, z);
        const double t = simpson([&](double x) { return f0(x) / (1.0 + x); }, 0.0, z);
        EXPECT_NEAR(costermlam(z), d, 1e-4 * d) << z;
        EXPECT_NEAR(rlbte(z), t, 1e-4 * t) << z;
        // With a cosmological constant q0 does not matter.
        for (float q0 : {0.0f, 0.15f, 0.5f, 2.0f}) EXPECT_NEAR(costerm(q0, z), d, 1e-4 * d) << z << " " << q0;
    }
    EXPECT_EQ(cap.output(), "");
}

TEST_F(Cosmology, DistancesAndLookBackAtRedshiftOne) {
    lambda_cdm();
    xovtest::ConsoleCapture cap(kGoes);
    const auto f0 = inv_e(0.3, 0.7);
    const double c = simpson(f0, 0.0, 1.0);
    const double t = simpson([&](double x) { return f0(x) / (1.0 + x); }, 0.0, 1.0);
    struct Case {
        const char* what;
        float got;
        double want;
    };
    const Case cases[] = {
        {"comoving H0 50", comoving_distance(50.0f, 0.0f, 1.0f), kC / 50.0 * c},
        {"comoving H0 70", comoving_distance(70.0f, 0.3f, 1.0f), kC / 70.0 * c},
        {"look-back H0 70", lookback_years(70.0f, 0.0f, 1.0f), t / (70.0 * kYears)},
        {"look-back H0 50", lookback_years(50.0f, 0.5f, 1.0f), t / (50.0 * kYears)},
        {"volume 0..1", shell_volume(70.0f, 0.0f, 0.0f, 1.0f), std::pow(kC / 70.0 * c, 3) * 4.188747e-9},
    };
    for (const Case& k : cases) EXPECT_NEAR(k.got, k.want, 1e-4 * k.want) << k.what;
    // The values themselves: about 3304 Mpc and 7.7 Gyr for H0 = 70.
    EXPECT_NEAR(comoving_distance(70.0f, 0.0f, 1.0f), 3303.9, 0.5);
    EXPECT_NEAR(lookback_years(70.0f, 0.0f, 1.0f), 7.716e9, 0.01e9);
    EXPECT_EQ(cap.output(), "");
}

TEST_F(Cosmology, EmptyRangeWithLambdaIsZeroWithoutAPause) {
    lambda_cdm();
    xovtest::ConsoleCapture cap(kGoes);
    EXPECT_EQ(costermlam(0.0f), 0.0f);
    EXPECT_EQ(rlbte(0.0f), 0.0f);
    EXPECT_EQ(costerm(0.4f, 0.0f), 0.0f);
    EXPECT_EQ(lookback_years(50.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(shell_volume(50.0f, 0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(cap.output(), "");
}

TEST_F(Cosmology, IntegralsConvergeOverTheUsualRedshifts) {
    lambda_cdm();
    xovtest::ConsoleCapture cap(kGoes);
    for (float z = 0.0005f; z < 150.0f; z *= 1.7f) {
        EXPECT_GT(costermlam(z), 0.0f) << z;
        EXPECT_GT(rlbte(z), 0.0f) << z;
    }
    EXPECT_EQ(cap.output(), "");
}

TEST_F(Cosmology, NonRealExpansionRateGivesZeroIntegrand) {
    // Omega_Lambda 2 and Omega_m -1: E^2 = 2 - (1+z)^3 is 1 at z = 0 and
    // negative beyond (1+z)^3 = 2.
    cpar.om = -1.0f;
    cpar.ol = 2.0f;
    EXPECT_FLOAT_EQ(zfunc0(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(zfunct(0.0f), 1.0f);
    EXPECT_EQ(zfunc0(0.5f), 0.0f);
    EXPECT_EQ(zfunct(0.5f), 0.0f);
    lambda_cdm();
    EXPECT_NEAR(zfunct(1.0f), 1.0 / (2.0 * std::sqrt(0.3 * 8 + 0.7)), 1e-6);
}

TEST_F(Cosmology, LookBackTimeWithoutLambda) {
    const double hk = 50.0 * kYears;
    struct Case {
        float q0, z;
        double want;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 1.0 / (2.0 * hk)},                                    // empty model: z/(1+z)
        {0.5f, 3.0f, 2.0 * (1.0 - std::pow(4.0, -1.5)) / (3.0 * hk)},      // Einstein-de Sitter
        {1.0f, 1.0f, simpson(lbt_matter(1.0), 0.0, 1.0) / hk},             // closed: the Friedmann integral
        {2.0f, 3.0f, simpson(lbt_matter(2.0), 0.0, 3.0) / hk},
        {0.25f, 1.0f, simpson(lbt_matter(0.25), 0.0, 1.0) / hk},          // open: the same integral
        {0.1f, 1.0f, simpson(lbt_matter(0.1), 0.0, 1.0) / hk},
        {0.4f, 1.0f, simpson(lbt_matter(0.4), 0.0, 1.0) / hk},
        {0.4999f, 2.0f, simpson(lbt_matter(0.4999), 0.0, 2.0) / hk},      // close to the flat model
    };
    for (const Case& c : cases) {
        xovtest::ConsoleCapture cap(kGoes);
        EXPECT_NEAR(lookback_years(50.0f, c.q0, c.z), c.want, 2e-4 * c.want) << c.q0 << " " << c.z;
        EXPECT_EQ(cap.output(), "") << c.q0;
    }
}

TEST_F(Cosmology, CalculatorQuantitiesInvertEachOther) {
    for (float q0 : {0.0f, 0.5f}) {
        for (float z : {0.1f, 1.0f, 3.0f}) {
            const float f = 2.5e-15f;
            EXPECT_NEAR(flux(70.0f, q0, z, luminosity(70.0f, q0, z, f)), f, 1e-4 * f) << z;
            EXPECT_NEAR(angular_diameter(70.0f, q0, z, metric_diameter(70.0f, q0, z, 3.0f)), 3.0, 1e-5) << z;
            EXPECT_NEAR(apparent_mag(70.0f, q0, z, absolute_mag(70.0f, q0, z, 22.0f)), 22.0, 1e-5) << z;
        }
    }
    // Luminosity distance 2 D = 2 (299793/50) 0.75 Mpc at z = 1 for q0 = 0.
    const double dl = 2.0 * 0.75 * 299793.0 / 50.0;
    EXPECT_NEAR(absolute_mag(50.0f, 0.0f, 1.0f, 20.0f), 20.0 - 25.0 - 5.0 * std::log10(dl), 1e-4);
    EXPECT_NEAR(metric_diameter(50.0f, 0.0f, 1.0f, 1.0f), 0.75 * 2.997925e8 / (50.0 * 206265.0 * 2.0), 1e-5);
    // The distance for the magnitudes is at least 1e-8 Mpc: 25 - 40 at z = 0.
    EXPECT_NEAR(absolute_mag(50.0f, 0.0f, 0.0f, 0.0f), -25.0 + 40.0, 1e-4);
    EXPECT_NEAR(apparent_mag(50.0f, 0.0f, 0.0f, 0.0f), 25.0 - 40.0, 1e-4);
}

TEST_F(Cosmology, Acosh) {
    struct Case {
        float x;
        float want;
        bool message;
    };
    const Case cases[] = {
        {1.0f, 1.0f, true},  // 1 is below 1.0000001
        {0.2f, 1.0f, true},
        {-3.0f, 1.0f, true},
        {static_cast<float>(std::cosh(2.0)), 2.0f, false},
        {1.5f, static_cast<float>(std::acosh(1.5)), false},
    };
    for (const Case& c : cases) {
        xovtest::ConsoleCapture cap("");
        EXPECT_NEAR(xov::acosh(c.x), c.want, 2e-6f) << c.x;
        EXPECT_EQ(cap.lines(), c.message ? std::vector<std::string>{"  illegal acosh argument, set value to 1.0"}
                                         : std::vector<std::string>{})
            << c.x;
    }
}

TEST_F(Cosmology, TrapezoidStages) {
    // x^2 on [0, 1]: 1/2, 3/8, 11/32, 43/128 (1/3 + 1/(6 4^(n-1))).
    auto sq = [](float x) { return x * x; };
    float s = 0.0f;
    int it = 0;
    const float want[] = {0.5f, 0.375f, 0.34375f, 0.3359375f};
    const int count[] = {1, 2, 4, 8};
    for (int n = 1; n <= 4; ++n) {
        trapzd(sq, 0.0f, 1.0f, s, n, it);
        EXPECT_FLOAT_EQ(s, want[n - 1]) << n;
        EXPECT_EQ(it, count[n - 1]) << n;
    }
}

TEST_F(Cosmology, SimpsonIntegrals) {
    struct Case {
        const char* what;
        RealFunc f;
        float a, b;
        double want;
    };
    const Case cases[] = {
        {"x^3", [](float x) { return x * x * x; }, 0.0f, 2.0f, 4.0},
        {"sin", [](float x) { return std::sin(x); }, 0.0f, 3.14159265f, 2.0},
        {"exp reversed", [](float x) { return std::exp(x); }, 1.0f, 0.0f, 1.0 - std::exp(1.0)},
        {"empty", [](float x) { return 1.0f / x; }, 0.0f, 0.0f, 0.0},
    };
    xovtest::ConsoleCapture cap(kGoes);
    for (const Case& c : cases) {
        float s = -7.0f;
        qsimp(c.f, c.a, c.b, s);
        EXPECT_NEAR(s, c.want, 1e-5 * std::fabs(c.want) + 1e-7) << c.what;
    }
    EXPECT_EQ(cap.output(), "");
}

// An integrand that never settles: alternately 0 and 1 on successive calls.
float restless(float) {
    static int calls = 0;
    return static_cast<float>(++calls % 2);
}

TEST_F(Cosmology, SimpsonPausesWhenItDoesNotConverge) {
    xovtest::ConsoleCapture cap("go\n");
    float s = 0.0f;
    qsimp(restless, 0.0f, 1.0f, s);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"Too many steps."});
    EXPECT_TRUE(std::isfinite(s));
}

TEST_F(Cosmology, SimpsonPauseEndsTheProcessUnlessGo) {
    EXPECT_EXIT(
        {
            xovtest::ConsoleCapture cap("no\n");
            float s = 0.0f;
            qsimp(restless, 0.0f, 1.0f, s);
        },
        ::testing::ExitedWithCode(kPauseExitStatus), "");
}

TEST_F(Cosmology, GalacticForward) {
    struct Case {
        const char* what;
        float ra, dec;  // hours, degrees
        float l, b;     // degrees; l < 0: not checked (undefined at a pole)
        float tol;
    };
    const Case cases[] = {
        {"north galactic pole", 12.8167f, 27.4f, -1.0f, 90.0f, 0.01f},
        {"pole at 192.25 deg", 192.25f / 15.0f, 27.4f, -1.0f, 90.0f, 0.01f},
        {"south galactic pole", 0.8167f, -27.4f, -1.0f, -90.0f, 0.01f},
        {"ascending node", 282.25f / 15.0f, 0.0f, 33.0f, 0.0f, 1e-3f},
        {"descending node", 102.25f / 15.0f, 0.0f, 213.0f, 0.0f, 1e-3f},
        {"north celestial pole", 5.0f, 90.0f, 123.0f, 27.4f, 1e-3f},
        // On the equator 90 degrees past the node: the inclination below
        // the Galactic plane.
        {"equator, node + 90", (282.25f + 90.0f - 360.0f) / 15.0f, 0.0f, 123.0f, -62.6f, 1e-3f},
    };
    for (const Case& c : cases) {
        float ra = c.ra, dec = c.dec, l = -99.0f, b = -99.0f;
        galactic1(ra, dec, l, b, 0);
        EXPECT_NEAR(b, c.b, c.tol) << c.what;
        if (c.l >= 0.0f) {
            EXPECT_NEAR(l, c.l, c.tol) << c.what;
        }
        EXPECT_EQ(ra, c.ra) << c.what;
        EXPECT_EQ(dec, c.dec) << c.what;
    }
}

TEST_F(Cosmology, GalacticRoundTripsAndRanges) {
    for (float ra = 0.1f; ra < 24.0f; ra += 0.7f) {
        for (float dec = -85.0f; dec <= 85.0f; dec += 8.5f) {
            float a = ra, d = dec, l = 0.0f, b = 0.0f;
            galactic1(a, d, l, b, 0);
            EXPECT_GE(l, 0.0f);
            EXPECT_LT(l, 360.0f);
            EXPECT_LE(std::fabs(b), 90.0f);
            const float l1 = l, b1 = b;
            float a2 = -1.0f, d2 = -1.0f;
            galactic1(a2, d2, l, b, 1);
            EXPECT_EQ(l, l1);  // the inverse leaves l and b alone
            EXPECT_EQ(b, b1);
            EXPECT_GE(a2, 0.0f);
            EXPECT_LT(a2, 24.0f);
            float dra = std::fabs(a2 - ra);
            if (dra > 12.0f) dra = 24.0f - dra;
            EXPECT_LT(dra * 15.0f * std::cos(dec / 57.29578f), 2e-4f) << ra << " " << dec;
            EXPECT_NEAR(d2, dec, 2e-4f) << ra << " " << dec;
        }
    }
    // Inverse first, then forward.
    for (float l = 0.5f; l < 360.0f; l += 23.0f) {
        for (float b = -80.0f; b <= 80.0f; b += 20.0f) {
            float a = 0.0f, d = 0.0f, l2 = l, b2 = b;
            galactic1(a, d, l2, b2, 1);
            float l3 = 0.0f, b3 = 0.0f;
            galactic1(a, d, l3, b3, 0);
            float dl = std::fabs(l3 - l);
            if (dl > 180.0f) dl = 360.0f - dl;
            EXPECT_LT(dl * std::cos(b / 57.29578f), 2e-4f) << l << " " << b;
            EXPECT_NEAR(b3, b, 2e-4f) << l << " " << b;
        }
    }
}

}  // namespace
