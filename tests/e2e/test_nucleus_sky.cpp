// The objects of IRAF's M51 frame (tests/e2e/data/pix.fits) through the
// real program: "find" with its defaults, then "xovh", "apph" and "psph" with
// objects up to 15 px.  Every ring there holds enough pixels, so every
// object keeps its ring sky: none gets the frame-wide back-up sky; the
// knots on the galaxy's nucleus (ring medians of 300 to 770 ADU against a
// back-up sky near 100), whose rings hold the nucleus's smooth light, take
// their ring's median and measure as ring-median aperture photometry does;
// no object with light above its ring's median loses its magnitude, and
// the isolated corner stars measure as IRAF's phot measures them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/fitsfixture.h"
#include "support/pixframe.h"
#include "support/testsupport.h"

namespace {

using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::XovRun;

using Frame = xovtest::PixFrame;
using xovtest::aperture_sum;
using xovtest::read_pix;
using xovtest::ring_median;

// One object of a photometry file: its centre, sky, isolation aperture,
// growth curve (one magnitude per aperture of diameter 3, 5, 7 ...) and
// whether the bright-galaxy pass measured it again (its sky is then that
// pass's wider ring).
struct Object {
    int n = 0;
    double x = 0, y = 0, sky = 0;
    int ids = 0;
    std::vector<double> mags;
    bool bright_pass = false;
    double mag_at(int diameter) const {
        const std::size_t k = static_cast<std::size_t>((diameter - 3) / 2);
        return k < mags.size() ? mags[k] : 99.0;
    }
};

// The objects of a .phm file in the xovh layout (growth magnitudes 8 wide,
// the isolation aperture in columns 107-108) or the psph layout (9 wide,
// columns 117-118), `naps` apertures.
std::vector<Object> phm_objects(const std::string& text, bool psph, int naps) {
    const std::vector<std::string> L = split_lines(text);
    std::vector<Object> v;
    for (std::size_t k = 0; k + 2 < L.size(); ++k) {
        const std::string& l = L[k];
        if (l.size() < 111) continue;
        std::istringstream in(l.substr(0, 19));
        Object o;
        if (!(in >> o.n >> o.x >> o.y) || o.n != static_cast<int>(v.size()) + 1) continue;
        o.sky = std::stod(l.substr(76, 10));
        const std::string& g = L[k + 1];
        const std::size_t w = psph ? 9 : 8;
        for (int a = 0; a < naps; ++a) o.mags.push_back(std::stod(g.substr(23 + w * static_cast<std::size_t>(a), w)));
        o.ids = std::stoi(g.substr(psph ? 116 : 106, 2));
        o.bright_pass = L[k + 2].find("*BG") != std::string::npos;
        v.push_back(o);
    }
    return v;
}

// The first number after "Back-up sky value:" in the output, -1 when none.
double backup_sky(const XovRun& r) {
    for (const std::string& l : r.lines) {
        const std::size_t at = l.find("Back-up sky value:");
        if (at != std::string::npos) return std::stod(l.substr(at + 18));
    }
    return -1.0;
}

int count_lines_with(const XovRun& r, const std::string& text) {
    return static_cast<int>(std::count_if(r.lines.begin(), r.lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// The object of the list at (x, y) within a pixel, or none.
const Object* object_at(const std::vector<Object>& v, double x, double y) {
    for (const Object& o : v)
        if (std::hypot(o.x - x, o.y - y) <= 1.0) return &o;
    return nullptr;
}

TEST(NucleusSky, EveryObjectOnM51KeepsItsRingSky) {
    // The 433 objects that "find" lists on pix.fits with its defaults,
    // measured with "xovh", "apph" and "psph" up to 15 px (the sky ring 18 to
    // 46 px across, IRAF's 9 to 23 px in radius).  A ring whose noise was
    // above 5 times the back-up noise lost its sky: knots on the nucleus
    // with ring medians of 489 to 867 ADU got the back-up sky of 93
    // (0.67 to 0.98 mag too bright) or a smaller ring inside their own
    // light (magnitude 99.00).
    const Frame pix = read_pix();
    TempDir dir;
    std::filesystem::copy_file(std::string(XOV_TESTS_DIR) + "/e2e/data/pix.fits", dir.file("pix.fits"));
    const XovRun f = run_xov(dir, "rdis 1 pix\nfind 1\nobj\nm51\n\nstop\n");
    ASSERT_TRUE(dir.exists("obj.pos")) << f.output;

    struct Word {
        std::string word, answers;
        bool psph;
    };
    const std::vector<Word> words = {{"xovh", std::string(8, '\n'), false}, {"apph", std::string(8, '\n'), false}, {"psph", std::string(8, '\n'), true}};
    for (const Word& w : words) {
        SCOPED_TRACE(w.word);
        const XovRun r = run_xov(dir, "rdis 1 pix\nrpof 1 obj\n" + w.word + " 1 out c 15\n" + w.answers + "stop\n");
        const std::vector<Object> v = phm_objects(dir.read("out.phm"), w.psph, 7);
        ASSERT_GE(v.size(), 100u) << r.output;
        const double bsky = backup_sky(r);
        ASSERT_GT(bsky, 0.0) << r.output;

        // Every ring holds enough pixels: no object falls back to a smaller
        // ring or to the back-up sky, and every object is measured.
        EXPECT_EQ(count_lines_with(r, "sky problem"), 0);
        EXPECT_EQ(count_lines_with(r, "sky too low"), 0);
        EXPECT_EQ(count_lines_with(r, "photometry not done"), 0);

        int knots = 0, sky_at_median = 0, compared = 0, near_ring_median = 0;
        for (const Object& o : v) {
            SCOPED_TRACE("object " + std::to_string(o.n) + " at " + std::to_string(o.x) + ", " + std::to_string(o.y));
            const double med = ring_median(pix, o.x, o.y, 9.0, 23.0);
            // The sky written is the ring's, never the frame-wide figure
            // (where the two differ: on this frame of whole ADU a ring
            // whose median lies a few ADU from the back-up sky may have
            // the very same sky).
            if (!o.bright_pass && std::fabs(med - bsky) > 5.0) {
                EXPECT_GT(std::fabs(o.sky - bsky), 0.01) << "ring median " << med;
            }
            // A knot of the nucleus, whose ring stands three times above the
            // back-up sky: its sky is its ring's median (xov's ring is drawn
            // by its chord tables, a few pixels apart from the exact one),
            // where the mode formula put it 60 to 140 ADU lower, and its
            // magnitude in the smallest aperture is that of ring-median
            // photometry at its centre.  A knot whose growth curve still
            // rises at its isolation aperture takes a wider ring's median
            // (and the bright-galaxy pass's knots are measured in it), so
            // a few knots keep other skies.
            // An entry measured at the centre of another (a twin of "find":
            // one knot listed twice, the two within the centroid circle's
            // radius, 2.5 px) is kept without magnitudes; the other is
            // measured.
            if (o.ids == 0) {
                EXPECT_TRUE(std::any_of(v.begin(), v.end(), [&](const Object& q) { return q.n != o.n && q.ids > 0 && std::hypot(q.x - o.x, q.y - o.y) <= 2.5; }));
                continue;
            }
            const bool pair = std::any_of(v.begin(), v.end(), [&](const Object& q) { return q.n != o.n && std::hypot(q.x - o.x, q.y - o.y) <= 2.0; });
            if (med > 3.0 * bsky && !o.bright_pass) {
                ++knots;
                sky_at_median += std::fabs(o.sky - med) <= 0.05 * med;
                const double flux = aperture_sum(pix, o.x, o.y, 3.0, med);
                if (!pair && flux > 0.0) {
                    const double dm = o.mag_at(3) - -2.5 * std::log10(flux);
                    EXPECT_LT(std::fabs(dm), 0.3) << "ring median " << med;
                    ++compared;
                    near_ring_median += std::fabs(dm) <= 0.1;
                }
            }
            // An object with light above its ring's median in its isolation
            // aperture has a magnitude there, unless another entry lies
            // within 2 px (two detections of one knot share its light: the
            // neighbour's share taken off leaves nothing to the other).
            const int d = 3 + 2 * (o.ids - 1);
            if (!pair && aperture_sum(pix, o.x, o.y, d, med) > 0.0) {
                EXPECT_LT(o.mag_at(d), 90.0) << "ring median " << med << ", D " << d;
            }
        }
        EXPECT_GE(knots, 20);
        // Neighbours' light, taken off by the crowded photometry, moves a
        // few knots apart from plain aperture sums.
        EXPECT_GE(compared, knots * 8 / 10);
        EXPECT_GE(near_ring_median, compared * 9 / 10) << compared;
        EXPECT_GE(sky_at_median, knots * 8 / 10) << knots;

        // The corner stars, against IRAF's phot (ring 9 to 23 px, median).
        const Object* a = object_at(v, 507.7, 445.7);
        ASSERT_NE(a, nullptr);
        const double iraf_a[] = {-9.147, -9.605, -9.739, -9.786};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(a->mag_at(3 + 2 * k), iraf_a[k], 0.03) << "D " << 3 + 2 * k;
        const Object* b = object_at(v, 442.0, 409.6);
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(b->mag_at(15), -11.074, 0.03);
    }
}

}  // namespace
