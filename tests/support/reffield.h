// The simulated field of the reference-star tests: isolated Gaussian
// stars, close pairs, saturated stars and exponential galaxies on a noisy
// sky of 1000 in a 500 x 500 picture, with its position list (J order) in
// list 1 and the object numbers of each kind.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/disc.h"
#include "support/lists.h"
#include "support/picture.h"
#include "support/starfield.h"

namespace xovtest {

struct SimField {
    Picture pict{500, 500, 3};
    std::vector<int> stars, galaxies, pairs, saturated;  // object numbers
    Objs list;
    SimField() {
        std::vector<Star> st;
        struct Kind {
            double x, y;
            char kind;
        };
        // Isolated stars (s), galaxies (g), pairs (p: two stars 12 px apart
        // along I) and saturated stars (x), 60 px or more apart.
        const std::vector<Kind> objs = {
            {60, 60, 's'},   {160, 62, 'g'},  {260, 58, 's'},  {360, 61, 'p'},  {440, 64, 's'},  {62, 160, 'x'},  {150, 158, 's'},
            {250, 162, 'g'}, {350, 160, 's'}, {440, 156, 's'}, {58, 260, 's'},  {160, 262, 'p'}, {262, 258, 's'}, {360, 260, 'g'},
            {440, 262, 'x'}, {60, 360, 's'},  {160, 358, 's'}, {262, 360, 's'}, {360, 362, 'g'}, {440, 358, 's'}, {150, 440, 's'},
            {260, 442, 'x'}, {350, 440, 's'}, {60, 440, 'g'},  {440, 440, 's'},
        };
        struct Entry {
            double x, y;
            char kind;
        };
        std::vector<Entry> entries;
        int n = 0;
        for (const Kind& o : objs) {
            const double fx = 0.3 * std::sin(++n), fy = 0.3 * std::cos(n);
            const double flux = 100000.0 + 8000.0 * (n % 7);
            if (o.kind == 's') {
                st.push_back({o.x + fx, o.y + fy, flux});
                entries.push_back({o.x + fx, o.y + fy, 's'});
            } else if (o.kind == 'p') {
                st.push_back({o.x + fx, o.y + fy, flux});
                st.push_back({o.x + 12 + fx, o.y + fy, flux});
                entries.push_back({o.x + fx, o.y + fy, 'p'});
                entries.push_back({o.x + 12 + fx, o.y + fy, 'p'});
            } else if (o.kind == 'x') {
                st.push_back({o.x + fx, o.y + fy, 3.0e6});
                entries.push_back({o.x + fx, o.y + fy, 'x'});
            } else {
                entries.push_back({o.x + fx, o.y + fy, 'g'});
            }
        }
        Field fd;
        fd.ni = fd.nj = 500;
        fd.sky = 1000.0;
        fd.sigma = 1.3;
        fd.noise = true;
        fd.seed = 5;
        draw_field(pict.p(), 1, fd, st);
        for (const Entry& e : entries)
            if (e.kind == 'g') add_disc(pict, e.x, e.y, 400000.0, 2.5);
        // Saturation: nothing above 30000.
        for (auto& w : pict.w) w = std::min(w, 30000);
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return std::lround(a.y) < std::lround(b.y); });
        for (const Entry& e : entries) {
            list.push_back({static_cast<int>(std::lround(e.x)), static_cast<int>(std::lround(e.y)), 0});
            const int num = static_cast<int>(list.size());
            (e.kind == 's' ? stars : e.kind == 'g' ? galaxies : e.kind == 'p' ? pairs : saturated).push_back(num);
        }
        set_list(1, list);
    }
};

}  // namespace xovtest
