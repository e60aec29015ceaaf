// The light of an object's listed neighbours taken away from a copy of
// the pixels the object is measured on (neighbourlight.h), on small
// pictures of pixel-integrated Gaussian stars (FWHM 3.5 px) on a sky of
// 1000 ADU:
// - peak_centre: a star's centre to a tenth of a pixel beside a brighter
//   neighbour that pulls a first moment; nothing where no pixel stands
//   above the sky;
// - neighbour_profile: a neighbour's light as its far side shows it,
//   against the drawn star, with its half width; nothing for a peak of
//   the noise, a smooth blob whose light rises again, a place off the
//   picture;
// - own_profile: the object's light from every side, the pixels nearer a
//   listed neighbour left out;
// - take_neighbour_light: the object's own light left in its apertures
//   (against the same object drawn alone) for neighbours 6-8 px away,
//   ratios 0.25-4, on every side; pairs within a FWHM and second entries
//   on the object marked blends; light far wider than a star's left; a
//   neighbour whose core is blank taken away with the object's profile;
// - fitted_centre and mirror_masked: a masked side of a star given the
//   light opposite it, pixels whose opposite point is masked left masked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "common/blankpix.h"
#include "photometry/neighbourlight.h"
#include "support/noise.h"

namespace {

using namespace xov;

constexpr double kFwhm = 3.5;
constexpr double kSigma = kFwhm / 2.3548200450309493;
constexpr double kSky = 1000.0, kReadNoise = 5.0;
constexpr int kSide = 64;
// The sky's noise per pixel.
const float kZsig = static_cast<float>(std::sqrt(kSky + kReadNoise * kReadNoise));

// A picture of kSide x kSide of pixel-integrated Gaussian stars on a flat
// sky.  Its pixels carry the photon noise of a gain of 1 and a read noise
// from one set of deviates per seed (none for seed 0): the same scene
// drawn with and without a star differs by that star's light and the
// noise it adds, not by a new draw of the sky's noise.
struct Scene {
    std::vector<double> model = std::vector<double>(static_cast<std::size_t>(kSide) * kSide, kSky);
    double& at(int i, int j) { return model[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)]; }
    double at(int i, int j) const { return model[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)]; }
    Scene& star(double x, double y, double flux, double sigma = kSigma) {
        const double k = 1.0 / (sigma * std::numbers::sqrt2);
        const auto share = [&](double a, double b, double c) { return 0.5 * (std::erf((b - c) * k) - std::erf((a - c) * k)); };
        for (int j = 1; j <= kSide; ++j)
            for (int i = 1; i <= kSide; ++i) at(i, j) += flux * share(i - 0.5, i + 0.5, x) * share(j - 0.5, j + 0.5, y);
        return *this;
    }
    std::vector<std::int32_t> pixels(unsigned seed) const {
        std::vector<std::int32_t> v(model.size());
        xovtest::Noise dev(seed == 0 ? 1u : seed);
        for (std::size_t k = 0; k < v.size(); ++k) {
            const double e = dev();
            const double m = model[k] + (seed == 0 ? 0.0 : e * std::sqrt(std::max(model[k], 0.0) + kReadNoise * kReadNoise));
            v[k] = static_cast<std::int32_t>(std::lround(m));
        }
        return v;
    }
    // The noise of a pixel.
    double noise(int i, int j) const { return std::sqrt(std::max(at(i, j), 0.0) + kReadNoise * kReadNoise); }
};

FrameView view_of(const std::vector<std::int32_t>& v) { return FrameView{v, kSide, kSide, kSide, kSide}; }

void set_blank(std::vector<std::int32_t>& v, int i, int j) { v[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)] = kBlankPixel; }

int nearest(double v) { return static_cast<int>(std::lround(v)); }

// The light of a drawn star of the given flux at distance r from its
// centre: a Gaussian of the width a pixel-integrated one shows.
double star_light(double flux, double r) {
    const double s2 = kSigma * kSigma + 1.0 / 12.0;
    return flux / (2.0 * std::numbers::pi * s2) * std::exp(-r * r / (2.0 * s2));
}
// Its half width at half maximum.
const double kHalfWidth = std::sqrt(2.0 * std::log(2.0) * (kSigma * kSigma + 1.0 / 12.0));

// The sum above the sky of the whole pixels whose centres lie within r of
// (x, y) of the picture, read on a view of it whose place (i, j) is
// (i - di, j - dj).
double aperture_sum(const FrameView& v, int di, int dj, double x, double y, double r) {
    double s = 0.0;
    for (int j = 1; j <= kSide; ++j)
        for (int i = 1; i <= kSide; ++i)
            if (std::hypot(i - x, j - y) <= r) s += v.at(i - di, j - dj) - kSky;
    return s;
}
// The photon and read noise of that sum on a scene.
double aperture_noise(const Scene& s, double x, double y, double r) {
    double var = 0.0;
    for (int j = 1; j <= kSide; ++j)
        for (int i = 1; i <= kSide; ++i)
            if (std::hypot(i - x, j - y) <= r) var += s.noise(i, j) * s.noise(i, j);
    return std::sqrt(var);
}

// The object of every scene below: 20000 ADU at (32.3, 31.8), listed at
// (32, 32).
constexpr double kOx = 32.3, kOy = 31.8, kFlux = 20000.0;
constexpr int kOi = 32, kOj = 32;

// A neighbour `sep` pixels from the object toward `angle` degrees.
struct Placed {
    double x, y;
    int i, j;
};
Placed placed(double sep, double angle) {
    const double a = angle * std::numbers::pi / 180.0;
    const double x = kOx + sep * std::cos(a), y = kOy + sep * std::sin(a);
    return {x, y, nearest(x), nearest(y)};
}

std::string where(unsigned seed, double sep, double ratio, double angle) {
    return "seed " + std::to_string(seed) + ", " + std::to_string(sep) + " px, ratio " + std::to_string(ratio) + ", toward " + std::to_string(angle) +
           " deg";
}

// ------------------------------------------------------------ peak_centre

TEST(PeakCentre, AStarsCentreBesideABrighterNeighbour) {
    // A star of 100000 ADU (the noise of its centre 0.025 px) at sub-pixel
    // places, a neighbour two or four times brighter 5 or 6 px away on
    // several sides.  At 6 px (1.7 FWHM) the centre is right to 0.1 px; at
    // 5 px (1.4 FWHM) the neighbour's wing tilts the three pixels the peak
    // is read from, and a neighbour four times brighter moves it up to 0.4
    // px, as far as a first moment is pulled.
    constexpr double flux = 100000.0;
    struct Offset {
        double dx, dy;
    };
    const std::vector<Offset> offsets = {{0.0, 0.0}, {0.3, -0.2}, {-0.45, 0.35}, {0.2, 0.45}};
    for (const unsigned seed : {0u, 11u})
        for (const Offset o : offsets)
            for (const double sep : {5.0, 6.0})
                for (const double ratio : {2.0, 4.0})
                    for (const double angle : {0.0, 135.0, 270.0}) {
                        const double x = 32.0 + o.dx, y = 32.0 + o.dy;
                        const double a = angle * std::numbers::pi / 180.0;
                        const double nx = x + sep * std::cos(a), ny = y + sep * std::sin(a);
                        SCOPED_TRACE("seed " + std::to_string(seed) + ", star at " + std::to_string(x) + ", " + std::to_string(y) + ", neighbour " +
                                     std::to_string(ratio) + " times as bright " + std::to_string(sep) + " px toward " + std::to_string(angle) + " deg");
                        Scene s;
                        s.star(x, y, flux).star(nx, ny, ratio * flux);
                        const std::vector<std::int32_t> pix = s.pixels(seed);
                        const FrameView f = view_of(pix);
                        float cx = 0.0f, cy = 0.0f, top = 0.0f;
                        ASSERT_TRUE(peak_centre(f, nearest(x), nearest(y), static_cast<float>(kSky), cx, cy, top));
                        const double within = sep >= 6.0 ? 0.1 : 0.4;
                        EXPECT_NEAR(cx, x, within);
                        EXPECT_NEAR(cy, y, within);
                        // The light of its brightest pixel above the sky.
                        EXPECT_NEAR(top, star_light(flux, 0.0), 0.1 * star_light(flux, 0.0));
                        // The first moment of its pixels within 3 px of its
                        // centre is pulled toward the neighbour 5 px away.
                        if (seed == 0 && sep == 5.0) {
                            double w = 0.0, wx = 0.0, wy = 0.0;
                            for (int j = nearest(y) - 4; j <= nearest(y) + 4; ++j)
                                for (int i = nearest(x) - 4; i <= nearest(x) + 4; ++i)
                                    if (std::hypot(i - x, j - y) <= 3.0) {
                                        const double v = f.at(i, j) - kSky;
                                        w += v;
                                        wx += v * i;
                                        wy += v * j;
                                    }
                            EXPECT_GT((wx / w - x) * std::cos(a) + (wy / w - y) * std::sin(a), 0.1) << "the fixture's first moment is not pulled";
                        }
                    }
}

TEST(PeakCentre, NothingWhereNoPixelStandsAboveTheSky) {
    Scene flat;
    const std::vector<std::int32_t> sky = flat.pixels(0);
    std::vector<std::int32_t> star = Scene().star(kOx, kOy, kFlux).pixels(0);
    for (int j = kOj - 1; j <= kOj + 1; ++j)
        for (int i = kOi - 1; i <= kOi + 1; ++i) set_blank(star, i, j);
    struct Case {
        const char* what;
        const std::vector<std::int32_t>* pixels;
        float sky;
    };
    for (const Case& c : {Case{"a flat sky at its level", &sky, static_cast<float>(kSky)},
                          Case{"a star under a sky given above its peak", nullptr, 5000.0f},
                          Case{"a star whose 3 x 3 core is blank", &star, static_cast<float>(kSky)}}) {
        SCOPED_TRACE(c.what);
        const std::vector<std::int32_t> drawn = Scene().star(kOx, kOy, kFlux).pixels(0);
        const FrameView f = view_of(c.pixels != nullptr ? *c.pixels : drawn);
        float cx = -7.0f, cy = -7.0f, top = -7.0f;
        EXPECT_FALSE(peak_centre(f, kOi, kOj, c.sky, cx, cy, top));
    }
}

// ------------------------------------------------------ neighbour_profile

// A star's profile against the light it should show: the drawn star's
// (flux) on a picture without noise; on one with noise, the same reading
// of the star drawn alone with the same deviates (the noise of its pixels
// and of its centre shared), so that what is left is what its
// surroundings did to it.  Within 5 per cent, or three times the noise of
// a shell's median (1.25 times a pixel's over the square root of the
// shell's pixels, about per_r r of them).
void expect_light(const NeighbourProfile& p, double flux, const NeighbourProfile* alone, double per_r) {
    ASSERT_EQ(p.r.size(), p.light.size());
    if (alone != nullptr) {
        ASSERT_FALSE(alone->empty());
    }
    for (std::size_t k = 0; k < p.r.size(); ++k) {
        const double r = p.r[k], want = alone != nullptr ? alone->at(p.r[k]) : star_light(flux, r);
        const double mednoise = 1.2533 * std::sqrt(kSky + std::max(want, 0.0) + kReadNoise * kReadNoise) / std::sqrt(std::max(per_r * r, 1.0));
        EXPECT_NEAR(p.light[k], want, std::max(0.05 * want, 3.0 * mednoise)) << "at r " << r << " (drawn: " << star_light(flux, r) << ")";
    }
}

TEST(NeighbourProfile, TheFarSideReproducesTheNeighboursLight) {
    // A neighbour 1 and 4 times as bright as the object, 7 px from it, on
    // several sides; the object listed among the others.
    for (const unsigned seed : {0u, 5u})
        for (const double ratio : {1.0, 4.0})
            for (const double angle : {0.0, 90.0, 225.0}) {
                SCOPED_TRACE(where(seed, 7.0, ratio, angle));
                const Placed n = placed(7.0, angle);
                Scene both, alone;
                both.star(kOx, kOy, kFlux).star(n.x, n.y, ratio * kFlux);
                alone.star(n.x, n.y, ratio * kFlux);
                const std::vector<std::int32_t> pb = both.pixels(seed), pa = alone.pixels(seed);
                const std::vector<std::pair<int, int>> others = {{kOi, kOj}};
                const NeighbourProfile p = neighbour_profile(view_of(pb), n.i, n.j, kOi, kOj, static_cast<float>(kSky), kZsig, others);
                ASSERT_FALSE(p.empty());
                // Its centre as peak_centre gives it (of a star of 20000
                // ADU to about 0.05 px).
                EXPECT_NEAR(p.cx, n.x, 0.15);
                EXPECT_NEAR(p.cy, n.y, 0.15);
                EXPECT_NEAR(p.half, kHalfWidth, 0.15);
                // Its light out to at least twice its half width, then
                // none within a pixel.
                EXPECT_GT(p.r.back(), 2.0 * kHalfWidth);
                EXPECT_EQ(p.at(p.r.back() + 1.01f), 0.0f);
                if (seed == 0) {
                    expect_light(p, ratio * kFlux, nullptr, std::numbers::pi);
                } else {
                    const NeighbourProfile q = neighbour_profile(view_of(pa), n.i, n.j, kOi, kOj, static_cast<float>(kSky), kZsig, others);
                    expect_light(p, ratio * kFlux, &q, std::numbers::pi);
                }
            }
}

TEST(NeighbourProfile, NothingForNoiseABlobThatRisesAgainOrAPlaceOffThePicture) {
    struct Case {
        const char* what;
        void (*draw)(Scene&);
        int in, jn;  // the neighbour's listed pixel; the object at (kOi, kOj)
        bool brightest;  // the listed pixel is the brightest of a patch of noise
    };
    const std::vector<Case> cases = {
        {"the brightest pixel of the sky's noise", [](Scene& s) { s.star(kOx, kOy, kFlux); }, 0, 0, true},
        // A faint knot on a wide smooth blob that is brighter on the
        // knot's far side: the light rises again outward.
        {"a knot on the near edge of a wide blob",
         [](Scene& s) { s.star(kOx, kOy, kFlux).star(44.0, 32.0, 600000.0, 6.0).star(38.0, 32.0, 3000.0); }, 38, 32, false},
        {"a place off the picture", [](Scene& s) { s.star(kOx, kOy, kFlux); }, kSide + 3, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        c.draw(s);
        const std::vector<std::int32_t> pix = s.pixels(3);
        const FrameView f = view_of(pix);
        int in = c.in, jn = c.jn;
        if (c.brightest) {
            // The brightest pixel of the sky 12 to 24 px from the object.
            std::int32_t top = 0;
            for (int j = 8; j <= 56; ++j)
                for (int i = 8; i <= 56; ++i) {
                    const double d = std::hypot(i - kOx, j - kOy);
                    if (d < 12.0 || d > 24.0 || f.at(i, j) <= top) continue;
                    top = f.at(i, j);
                    in = i;
                    jn = j;
                }
            ASSERT_GT(top, kSky + 2.0 * kZsig);
        }
        const std::vector<std::pair<int, int>> others = {{kOi, kOj}};
        const NeighbourProfile p = neighbour_profile(f, in, jn, kOi, kOj, static_cast<float>(kSky), kZsig, others);
        EXPECT_TRUE(p.empty()) << "half " << p.half << ", " << p.light.size() << " shells";
        EXPECT_EQ(p.at(0.0f), 0.0f);
    }
}

// ------------------------------------------------------------ own_profile

TEST(OwnProfile, FromEverySideWithoutThePixelsNearerANeighbour) {
    // The object alone, beside one neighbour four times as bright 7 px
    // away on one of three sides, and among three such neighbours.
    struct Case {
        std::string what;
        std::vector<double> angles;
    };
    const std::vector<Case> cases = {
        {"alone", {}},
        {"a neighbour toward 0 deg", {0.0}},
        {"a neighbour toward 120 deg", {120.0}},
        {"a neighbour toward 250 deg", {250.0}},
        {"three neighbours", {20.0, 140.0, 260.0}},
    };
    for (const unsigned seed : {0u, 5u})
        for (const Case& c : cases) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + c.what);
            Scene s, alone;
            s.star(kOx, kOy, kFlux);
            alone.star(kOx, kOy, kFlux);
            std::vector<std::pair<int, int>> others;
            for (const double angle : c.angles) {
                const Placed n = placed(7.0, angle);
                s.star(n.x, n.y, 4.0 * kFlux);
                others.emplace_back(n.i, n.j);
            }
            const std::vector<std::int32_t> pix = s.pixels(seed), pa = alone.pixels(seed);
            const NeighbourProfile p = own_profile(view_of(pix), kOi, kOj, static_cast<float>(kSky), kZsig, others);
            ASSERT_FALSE(p.empty());
            EXPECT_NEAR(p.cx, kOx, 0.15);
            EXPECT_NEAR(p.cy, kOy, 0.15);
            EXPECT_NEAR(p.half, kHalfWidth, 0.15);
            EXPECT_GT(p.r.back(), 2.0 * kHalfWidth);
            if (seed == 0) {
                expect_light(p, kFlux, nullptr, 2.0 * std::numbers::pi);
            } else {
                const NeighbourProfile q = own_profile(view_of(pa), kOi, kOj, static_cast<float>(kSky), kZsig, {});
                expect_light(p, kFlux, &q, 2.0 * std::numbers::pi);
            }
            // The three neighbours' pixels taken in, the light rises again
            // toward them: no star's profile.
            if (others.size() == 3) {
                EXPECT_TRUE(own_profile(view_of(pix), kOi, kOj, static_cast<float>(kSky), kZsig, {}).empty());
            }
        }
}

// --------------------------------------------------- take_neighbour_light

// The object of a scene as the copy holds it: aperture sums of radius 2, 3
// and 4 px around it against the same object drawn alone (the same
// deviates), within four times the noise of the sum on the pair: the
// light taken away is read off the neighbour's far side, whose pixels
// carry noise of their own, of the order of the aperture's (without noise
// the sums agree to three times it).
void expect_own_light(const Scene& both, const FrameView& alone, const CleanView& c, bool noisy) {
    for (const double r : {2.0, 3.0, 4.0}) {
        const double want = aperture_sum(alone, 0, 0, kOx, kOy, r), got = aperture_sum(c.view, c.di, c.dj, kOx, kOy, r);
        const double noise = aperture_noise(both, kOx, kOy, r);
        EXPECT_NEAR(got, want, (noisy ? 4.0 : 3.0) * noise) << "aperture of radius " << r << ": " << 100.0 * (got - want) / want << "% of the object's light, "
                                            << (got - want) / noise << " times its noise";
    }
}

TEST(TakeNeighbourLight, TheObjectsOwnLightIsLeftBesideANeighbour) {
    // A neighbour 6, 7 or 8 px away (1.7 to 2.3 FWHM), a quarter of the
    // object's light to four times it, on five sides.
    for (const unsigned seed : {0u, 7u})
        for (const double sep : {6.0, 7.0, 8.0})
            for (const double ratio : {0.25, 1.0, 4.0})
                for (const double angle : {0.0, 90.0, 180.0, 225.0, 300.0}) {
                    SCOPED_TRACE(where(seed, sep, ratio, angle));
                    const Placed n = placed(sep, angle);
                    Scene both, alone;
                    both.star(kOx, kOy, kFlux).star(n.x, n.y, ratio * kFlux);
                    alone.star(kOx, kOy, kFlux);
                    const std::vector<std::int32_t> pb = both.pixels(seed), pa = alone.pixels(seed);
                    const FrameView fb = view_of(pb), fa = view_of(pa);
                    const std::vector<int> nng = {2}, li = {kOi, n.i}, lj = {kOj, n.j};
                    const CleanView c = take_neighbour_light(fb, nng, li, lj, kOi, kOj, static_cast<float>(kSky), kZsig, 15);
                    EXPECT_EQ(c.parted, nng);
                    EXPECT_FALSE(c.blend);
                    if (c.pixels == nullptr) {
                        ADD_FAILURE() << "nothing taken away";
                        continue;
                    }
                    expect_own_light(both, fa, c, seed != 0);
                    // The object's own pixels (where its light is at least
                    // four times the neighbour's) are never lowered below
                    // its own light by more than their noise.
                    Scene nb;
                    nb.star(n.x, n.y, ratio * kFlux);
                    for (int j = 1; j <= kSide; ++j)
                        for (int i = 1; i <= kSide; ++i) {
                            if (!c.view.inside(i - c.di, j - c.dj) || alone.at(i, j) - kSky < 4.0 * (nb.at(i, j) - kSky) || alone.at(i, j) - kSky < kZsig)
                                continue;
                            EXPECT_GE(c.view.at(i - c.di, j - c.dj), fa.at(i, j) - 3.0 * both.noise(i, j)) << "pixel " << i << ", " << j;
                        }
                }
}

TEST(TakeNeighbourLight, ANeighbourListedTwiceIsTakenAwayOnce) {
    // The neighbour 7 px away found twice, a pixel apart: both entries
    // parted, its light taken away once.
    const Placed n = placed(7.0, 30.0);
    Scene both, alone;
    both.star(kOx, kOy, kFlux).star(n.x, n.y, 2.0 * kFlux);
    alone.star(kOx, kOy, kFlux);
    const std::vector<std::int32_t> pb = both.pixels(9), pa = alone.pixels(9);
    const std::vector<int> nng = {2, 3}, li = {kOi, n.i, n.i + 1}, lj = {kOj, n.j, n.j};
    const CleanView c = take_neighbour_light(view_of(pb), nng, li, lj, kOi, kOj, static_cast<float>(kSky), kZsig, 15);
    EXPECT_EQ(c.parted, nng);
    EXPECT_FALSE(c.blend);
    expect_own_light(both, view_of(pa), c, true);
}

TEST(TakeNeighbourLight, ANeighbourWithinAFwhmOrASecondEntryOnTheObjectIsABlend) {
    struct Case {
        std::string what;
        double sep, angle;  // a second star (sep 0: none)
        int i, j;           // the second entry's pixel
    };
    std::vector<Case> cases;
    for (const double sep : {2.5, 3.0, 3.4})
        for (const double angle : {0.0, 45.0, 135.0}) {
            const Placed n = placed(sep, angle);
            cases.push_back({"a star " + std::to_string(sep) + " px toward " + std::to_string(angle) + " deg", sep, angle, n.i, n.j});
        }
    // A finder's second detection of the object itself, a pixel or two
    // from its listed one.
    for (const auto& [di, dj] : std::vector<std::pair<int, int>>{{1, 0}, {0, -1}, {1, 1}, {-2, 0}, {0, 2}})
        cases.push_back({"a second entry at offset " + std::to_string(di) + ", " + std::to_string(dj), 0.0, 0.0, kOi + di, kOj + dj});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        s.star(kOx, kOy, kFlux);
        if (c.sep > 0.0) {
            const Placed n = placed(c.sep, c.angle);
            s.star(n.x, n.y, kFlux);
        }
        const std::vector<std::int32_t> pix = s.pixels(7);
        const std::vector<int> nng = {2}, li = {kOi, c.i}, lj = {kOj, c.j};
        const CleanView cv = take_neighbour_light(view_of(pix), nng, li, lj, kOi, kOj, static_cast<float>(kSky), kZsig, 15);
        EXPECT_TRUE(cv.blend);
        EXPECT_TRUE(cv.parted.empty());
        // Nothing taken away: the frame itself.
        EXPECT_EQ(cv.pixels, nullptr);
    }
}

TEST(TakeNeighbourLight, LightFarWiderThanAStarsIsLeft) {
    // A smooth galaxy-like blob (Gaussian sigma 7 px, peak about 1000 ADU
    // above the sky) 8-12 px from the object: its light stands in the
    // object's sky ring as well, and is left to the masks.
    for (const unsigned seed : {0u, 7u})
        for (const double sep : {8.0, 10.0, 12.0})
            for (const double angle : {0.0, 200.0}) {
                SCOPED_TRACE(where(seed, sep, 15.0, angle));
                const Placed n = placed(sep, angle);
                Scene s;
                s.star(kOx, kOy, kFlux).star(n.x, n.y, 15.0 * kFlux, 7.0);
                const std::vector<std::int32_t> pix = s.pixels(seed);
                const FrameView f = view_of(pix);
                const std::vector<int> nng = {2}, li = {kOi, n.i}, lj = {kOj, n.j};
                const CleanView c = take_neighbour_light(f, nng, li, lj, kOi, kOj, static_cast<float>(kSky), kZsig, 15);
                EXPECT_TRUE(c.parted.empty());
                EXPECT_FALSE(c.blend);
                EXPECT_EQ(c.pixels, nullptr);
                for (int j = kOj - 15; j <= kOj + 15; ++j)
                    for (int i = kOi - 15; i <= kOi + 15; ++i) ASSERT_EQ(c.view.at(i - c.di, j - c.dj), f.at(i, j)) << i << ", " << j;
            }
}

TEST(TakeNeighbourLight, ANeighbourWhoseCoreIsBlankTakesTheObjectsProfile) {
    // The neighbour's 3 x 3 pixels around its listed one hold no value:
    // its own profile cannot be read, and the object's, scaled to the
    // neighbour's valued pixels, is taken away instead.  The object's
    // aperture sums come within a few per cent (or their noise) of the
    // object drawn alone; with the neighbour's wings left in they do not.
    int told = 0;
    for (const unsigned seed : {0u, 7u})
        for (const double sep : {6.0, 7.0})
            for (const double ratio : {1.0, 4.0})
                for (const double angle : {0.0, 90.0, 180.0, 225.0, 300.0}) {
                    SCOPED_TRACE(where(seed, sep, ratio, angle));
                    const Placed n = placed(sep, angle);
                    Scene both, alone;
                    both.star(kOx, kOy, kFlux).star(n.x, n.y, ratio * kFlux);
                    alone.star(kOx, kOy, kFlux);
                    std::vector<std::int32_t> pb = both.pixels(seed), pa = alone.pixels(seed);
                    for (int j = n.j - 1; j <= n.j + 1; ++j)
                        for (int i = n.i - 1; i <= n.i + 1; ++i) {
                            set_blank(pb, i, j);
                            set_blank(pa, i, j);
                        }
                    const FrameView fb = view_of(pb), fa = view_of(pa);
                    const std::vector<int> nng = {2}, li = {kOi, n.i}, lj = {kOj, n.j};
                    const CleanView c = take_neighbour_light(fb, nng, li, lj, kOi, kOj, static_cast<float>(kSky), kZsig, 15);
                    EXPECT_EQ(c.parted, nng);
                    EXPECT_FALSE(c.blend);
                    if (c.pixels == nullptr) {
                        ADD_FAILURE() << "nothing taken away";
                        continue;
                    }
                    for (const double r : {2.0, 3.0, 4.0}) {
                        const double want = aperture_sum(fa, 0, 0, kOx, kOy, r), got = aperture_sum(c.view, c.di, c.dj, kOx, kOy, r);
                        const double tol = std::max(0.03 * want, 3.0 * aperture_noise(both, kOx, kOy, r));
                        EXPECT_NEAR(got, want, tol) << "aperture of radius " << r << ": " << 100.0 * (got - want) / want << "%";
                        told += std::fabs(aperture_sum(fb, 0, 0, kOx, kOy, r) - want) > tol;
                    }
                    // Blank pixels stay blank in the copy; the others keep a value.
                    for (int j = 1; j <= kSide; ++j)
                        for (int i = 1; i <= kSide; ++i)
                            if (c.view.inside(i - c.di, j - c.dj)) {
                                ASSERT_EQ(is_blank(c.view.at(i - c.di, j - c.dj)), is_blank(fb.at(i, j))) << i << ", " << j;
                            }
                }
    // The neighbour's wings reach the object's apertures in the cases above.
    EXPECT_GT(told, 10);
}

// ---------------------------------------------- fitted_centre, mirror_masked

NeighbourMask empty_mask() {
    NeighbourMask m;
    m.reset(20);
    return m;
}

// A star at (30.3, 29.8) listed at (30, 30), with the pixels of a block on
// its +I side (offsets 2..3, -1..1 from its pixel) masked and holding a
// neighbour's core (3000 ADU more).
struct MaskedStar {
    static constexpr double x = 30.3, y = 29.8;
    static constexpr int i = 30, j = 30;
    Scene scene;
    std::vector<std::int32_t> clean, hit;
    NeighbourMask mask = empty_mask();
    explicit MaskedStar(unsigned seed) {
        scene.star(x, y, kFlux);
        clean = scene.pixels(seed);
        hit = clean;
        for (int dm = -1; dm <= 1; ++dm)
            for (int dl = 2; dl <= 3; ++dl) {
                mask.add(dl, dm);
                hit[static_cast<std::size_t>(j + dm - 1) * kSide + static_cast<std::size_t>(i + dl - 1)] += 3000;
            }
    }
};

TEST(FittedCentre, AStarBesideAMaskedNeighbourCoreIsCentredFromItsOtherPixels) {
    for (const unsigned seed : {0u, 4u, 9u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const MaskedStar m(seed);
        const FrameView f = view_of(m.hit);
        // From a start pulled toward the masked side.
        float x = static_cast<float>(m.x) + 0.35f, y = static_cast<float>(m.y) + 0.1f;
        ASSERT_TRUE(fitted_centre(f, m.mask, m.i, m.j, static_cast<float>(kSky), 5.0f, x, y));
        EXPECT_NEAR(x, m.x, 0.1);
        EXPECT_NEAR(y, m.y, 0.1);
    }
    const MaskedStar m(4);
    const FrameView f = view_of(m.hit);
    struct Case {
        const char* what;
        NeighbourMask mask;
        float x, y;
    };
    NeighbourMask far = empty_mask();
    far.add(9, 0);
    // The fit would move the centre more than half a pixel; no masked
    // pixel near it; no mask at all: the centre stays as given.
    for (const Case& c : {Case{"a start 0.8 px off", m.mask, static_cast<float>(m.x) - 0.8f, static_cast<float>(m.y)},
                          Case{"a masked pixel beyond the circle", far, static_cast<float>(m.x) + 0.2f, static_cast<float>(m.y)},
                          Case{"nothing masked", empty_mask(), static_cast<float>(m.x) + 0.2f, static_cast<float>(m.y)}}) {
        SCOPED_TRACE(c.what);
        float x = c.x, y = c.y;
        EXPECT_FALSE(fitted_centre(f, c.mask, m.i, m.j, static_cast<float>(kSky), 5.0f, x, y));
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

// The sum above the sky of the whole pixels within r of (x, y) that the
// mask (addressed from (oi, oj)) leaves, on a view of the picture.
double unmasked_sum(const FrameView& v, int di, int dj, const NeighbourMask& mask, int oi, int oj, double x, double y, double r) {
    double s = 0.0;
    for (int j = 1; j <= kSide; ++j)
        for (int i = 1; i <= kSide; ++i)
            if (std::hypot(i - x, j - y) <= r && mask.at(i - oi, j - oj) == 0) s += v.at(i - di, j - dj) - kSky;
    return s;
}

TEST(MirrorMasked, AMaskedSideTakesTheLightOppositeIt) {
    for (const unsigned seed : {0u, 4u, 9u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const MaskedStar m(seed);
        const FrameView f = view_of(m.hit), truth = view_of(m.clean);
        const MirrorView& mv = mirror_masked(f, m.mask, m.mask, m.i, m.j, static_cast<float>(m.x), static_cast<float>(m.y), 6);
        EXPECT_EQ(mv.filled, 6);
        ASSERT_NE(mv.pixels, nullptr);
        EXPECT_TRUE(mv.mask.empty());
        for (const double r : {3.0, 4.0, 5.0}) {
            const double want = aperture_sum(truth, 0, 0, m.x, m.y, r);
            const double noise = aperture_noise(m.scene, m.x, m.y, r);
            EXPECT_NEAR(unmasked_sum(mv.view, mv.di, mv.dj, mv.mask, m.i, m.j, m.x, m.y, r), want, 3.0 * noise) << "radius " << r;
            // The masked pixels left out, the sum is short of the star's light.
            EXPECT_LT(unmasked_sum(f, 0, 0, m.mask, m.i, m.j, m.x, m.y, r), want - 3.0 * noise) << "radius " << r;
        }
    }
}

TEST(MirrorMasked, PixelsWhoseOppositePointIsMaskedStayMasked) {
    // Two rows of three pixels on either side of the star, each the
    // other's opposite, and the block on its +I side whose opposite side
    // holds data; a pixel of the block masked for a second neighbour too,
    // that is not filled for it.
    const MaskedStar m(4);
    NeighbourMask mask = m.mask, fill = m.mask;
    for (int dl = -1; dl <= 1; ++dl) {
        mask.add(dl, 3);
        mask.add(dl, -3);
        fill.add(dl, 3);
        fill.add(dl, -3);
    }
    mask.add(3, 1);  // masked twice, filled for one of the two
    const FrameView f = view_of(m.hit);
    const MirrorView& mv = mirror_masked(f, mask, fill, m.i, m.j, static_cast<float>(m.x), static_cast<float>(m.y), 6);
    EXPECT_EQ(mv.filled, 5);
    ASSERT_NE(mv.pixels, nullptr);
    for (int dm = -4; dm <= 4; ++dm)
        for (int dl = -4; dl <= 4; ++dl) {
            const int i = m.i + dl, j = m.j + dm;
            const bool rows = std::abs(dm) == 3 && std::abs(dl) <= 1;
            const bool twice = dl == 3 && dm == 1;
            const bool block = dl >= 2 && dl <= 3 && std::abs(dm) <= 1 && !twice;
            SCOPED_TRACE("offset " + std::to_string(dl) + ", " + std::to_string(dm));
            EXPECT_EQ(mv.mask.at(dl, dm) != 0, rows || twice);
            if (!block) {
                EXPECT_EQ(mv.view.at(i - mv.di, j - mv.dj), f.at(i, j));
            } else {
                // Filled with the star's own light there, not the
                // neighbour's core it held.
                EXPECT_NEAR(mv.view.at(i - mv.di, j - mv.dj), m.scene.at(i, j), 4.0 * m.scene.noise(i, j) + 0.1 * (m.scene.at(i, j) - kSky));
            }
        }
}

TEST(MirrorMasked, TheSlopeUnderTheObjectRaisesOneSideAboveTheOther) {
    // A sky rising 3 ADU a column and 2 a row, no noise: a masked pixel
    // given the value opposite it, raised by the slope across twice its
    // offset from the centre, takes the plane's own value.
    std::vector<std::int32_t> pix(static_cast<std::size_t>(kSide) * kSide);
    const auto plane = [](int i, int j) { return 1000 + 3 * (i - 30) + 2 * (j - 30); };
    for (int j = 1; j <= kSide; ++j)
        for (int i = 1; i <= kSide; ++i) pix[static_cast<std::size_t>(j - 1) * kSide + static_cast<std::size_t>(i - 1)] = plane(i, j);
    const MaskedStar m(0);
    const MirrorView& mv = mirror_masked(view_of(pix), m.mask, m.mask, m.i, m.j, 30.3f, 29.8f, 6, 3.0f, 2.0f);
    ASSERT_EQ(mv.filled, 6);
    for (int dm = -1; dm <= 1; ++dm)
        for (int dl = 2; dl <= 3; ++dl) {
            const int i = m.i + dl, j = m.j + dm;
            EXPECT_NEAR(mv.view.at(i - mv.di, j - mv.dj), plane(i, j), 1) << "offset " << dl << ", " << dm;
        }
}

}  // namespace
