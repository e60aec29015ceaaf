// Photometry files for the overlay, comparison and header-fix tests,
// written by the photometry's own writers in each of their layouts.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "photometry/phmfile.h"

namespace xovtest {

enum class PhmLayout { xovh, xovh4, psph, auph, aucp };

// One object as the tests give it: position, extrapolated magnitude, S/N
// of the error aperture, C2, class, isolation aperture number and the
// bright-galaxy diameter (0: none).
struct PhmStar {
    float x, y, mag, sn, c2;
    int cls, ids;
    float bgdiam = 0.0f;
};

// Four objects: a reference star of class 0, a galaxy of class 1, a class-4
// object and a bright galaxy of class 2 (diameter 13, so radius 6).
inline std::vector<PhmStar> four_objects() {
    return {{100.4f, 200.6f, -10.0f, 50.0f, 0.02f, 0, 3},
            {150.0f, 250.0f, -9.5f, 60.0f, -0.5f, 1, 4},
            {300.0f, 310.0f, -8.0f, 70.0f, 0.0f, 4, 2},
            {50.0f, 60.0f, -11.5f, 80.0f, -0.25f, 2, 5, 13.0f}};
}

// The header: apertures 3, 5, ... (nap of them), reference stars refs.
inline xov::PhmHeader phm_header(int nap, const std::vector<int>& refs) {
    xov::PhmHeader h;
    h.comment = "overlay test";
    h.date = "Tue Mar  3 14:05:09 2026";
    h.refs = refs;
    h.npsfsec = 0;
    h.clsc = {-0.175f, -0.075f, 0.1f};
    h.iap2 = 61;
    h.first = 3;
    h.step = 2;
    h.nap = nap;
    h.last = 3 + (nap - 1) * 2;
    h.ni = 2048;
    h.nj = 4096;
    h.ise = 3;
    h.iexap = nap;
    h.fwhm = 2.5f;
    h.ilpos = h.wi1 = 1;
    h.jlpos = h.wj1 = 1;
    h.iupos = h.wi2 = 2048;
    h.jupos = h.wj2 = 4096;
    return h;
}

inline std::string phm_text(PhmLayout l, const std::vector<PhmStar>& stars, int nap = 10, const std::vector<int>& refs = {1}) {
    const xov::PhmHeader h = phm_header(nap, refs);
    std::vector<xov::PhmObject> objs;
    for (std::size_t v = 0; v < stars.size(); ++v) {
        const PhmStar& s = stars[v];
        xov::PhmObject o;
        o.num = static_cast<int>(v) + 1;
        o.x = s.x;
        o.y = s.y;
        o.magids = s.mag + 0.2f;
        o.exmag = s.mag;
        o.snids = o.snerr = s.sn;
        o.peak = 500.0f;
        o.sky = 1000.0f;
        o.sig = 10.0f;
        o.delmag = 0.1f;
        o.c2 = s.c2;
        o.icls = s.cls;
        o.ids = s.ids;
        o.ii = static_cast<int>(s.x);
        o.jj = static_cast<int>(s.y);
        o.bgdiam = s.bgdiam;
        o.bgap = s.bgdiam > 0.0f ? 6 : 0;
        for (int k = 1; k <= nap; ++k) o.mags.push_back(s.mag + 0.1f * static_cast<float>(nap - k));
        objs.push_back(o);
    }
    std::ostringstream out;
    switch (l) {
        case PhmLayout::xovh: xov::write_xovh(out, h, objs, 0); break;
        case PhmLayout::xovh4: xov::write_xovh(out, h, objs, 1); break;
        case PhmLayout::psph: xov::write_psph(out, h, objs); break;
        case PhmLayout::auph: xov::write_auph(out, h, objs); break;
        case PhmLayout::aucp: xov::write_aucp(out, h, objs); break;
    }
    return out.str();
}

}  // namespace xovtest
