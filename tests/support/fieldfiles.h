// Fields of stars and their position lists as the files the program reads
// ("rdis", "rpof"), for the end-to-end tests.
#pragma once

#include <fitsio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "interp/parmtable.h"
#include "common/xovarm.h"
#include "photometry/phmread.h"
#include "support/fitsfixture.h"
#include "support/picture.h"
#include "support/starfield.h"
#include "support/testsupport.h"

namespace xovtest {

// Gaussian stars of the given sigma on a noisy sky of 1000 in a picture of
// ni x nj (one frame), from the seed; the picture records put back after
// the drawing.
inline Picture noisy_field(int ni, int nj, std::uint32_t seed, const std::vector<Star>& stars, double sigma = 1.5) {
    Picture pict(ni, nj, 1);
    Field fd;
    fd.ni = ni;
    fd.nj = nj;
    fd.sky = 1000.0;
    fd.sigma = sigma;
    fd.noise = true;
    fd.seed = seed;
    draw_field(pict.p(), 1, fd, stars);
    reset_picture_records();
    return pict;
}

// One entry of a position list: pixel I and J, code and pixel value.
struct PosEntry {
    int i, j, code, value;
};

// The text of a position-list file: the number of entries and the heading
// on the first line, then one line an entry, numbered from 1 in the order
// given.
inline std::string pos_text(const std::string& heading, const std::vector<PosEntry>& entries) {
    char head[16];
    std::snprintf(head, sizeof head, "%6d ", static_cast<int>(entries.size()));
    std::string text = head + heading + "\n";
    int n = 0;
    for (const PosEntry& e : entries) {
        char line[64];
        std::snprintf(line, sizeof line, " %6d%6d %4d  %7d  %5d\n", e.i, e.j, e.code, e.value, ++n);
        text += line;
    }
    return text;
}

// An entry of a list file as a test compares it: I, J and code.
struct ListEntry {
    int i, j, code;
    bool operator==(const ListEntry&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const ListEntry& e) { return o << "(" << e.i << "," << e.j << " code " << e.code << ")"; }
};

// The entries of a list file saved at the posf level: its lines of four
// numbers (I, J, code, value).
inline std::vector<ListEntry> saved_entries(const TempDir& dir, const std::string& name) {
    std::vector<ListEntry> v;
    for (const std::string& l : split_lines(dir.read(name))) {
        int i = 0, j = 0, code = 0, value = 0;
        char rest = 0;
        if (std::sscanf(l.c_str(), "%d %d %d %d %c", &i, &j, &code, &value, &rest) < 4) continue;
        v.push_back({i, j, code});
    }
    return v;
}

// The places (I, J) of the objects in the position file `name` that a
// finder wrote: the first two words of each line after its three header
// lines.
inline std::vector<std::pair<int, int>> pos_places(const TempDir& dir, const std::string& name) {
    std::vector<std::pair<int, int>> v;
    const std::vector<std::string> lines = split_lines(dir.read(name));
    for (std::size_t k = 3; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        int i = 0, j = 0;
        if (in >> i >> j) v.emplace_back(i, j);
    }
    return v;
}

// An object of a list as a test judges it: its place and, in a photometry
// file, its magnitude (NaN in a position file).
struct Listed {
    double x, y, mag;
};

// The objects of the position file `name`, at their pixels.
inline std::vector<Listed> pos_listed(const TempDir& dir, const std::string& name) {
    std::vector<Listed> v;
    for (const auto& [i, j] : pos_places(dir, name)) v.push_back({static_cast<double>(i), static_cast<double>(j), std::nan("")});
    return v;
}

// The object numbers after "REF *:" in the first line of a .phm file (the
// reference stars).
inline std::vector<int> phm_refs(const std::string& text) {
    const std::string head = split_lines(text).at(0);
    const std::size_t a = head.find("REF *:"), b = head.find("C2", a);
    std::vector<int> v;
    if (a == std::string::npos || b == std::string::npos) return v;
    std::istringstream in(head.substr(a + 6, b - a - 6));
    for (int n = 0; in >> n;) v.push_back(n);
    return v;
}

// The FWHM in the second line of a .phm file; -1 without one.
inline double phm_fwhm(const std::string& text) {
    const std::vector<std::string> lines = split_lines(text);
    if (lines.size() < 2) return -1.0;
    const std::size_t a = lines[1].find("FWHM:");
    return a == std::string::npos ? -1.0 : std::atof(lines[1].substr(a + 5).c_str());
}

// The photometry file `name` as the program reads it back.  A layout that
// gives no aperture step (aucp's) takes the step's default, 2.
inline xov::PhmLoaded load_phm(const TempDir& dir, const std::string& name) {
    xov::xovarm.ideld = 2;
    std::ifstream in(dir.file(name));
    xov::PhmLoaded o;
    xov::readrad2(in, o, 100000, xov::default_photparm().ideld);
    return o;
}

// The objects of the photometry file `name`, at their measured centres,
// with the magnitudes of their isolation apertures.
inline std::vector<Listed> phm_listed(const TempDir& dir, const std::string& name) {
    std::vector<Listed> v;
    const xov::PhmLoaded o = load_phm(dir, name);
    for (std::size_t k = 0; k < static_cast<std::size_t>(std::max(o.nob, 0)); ++k) v.push_back({o.ri[k], o.rj[k], o.rmag[k]});
    return v;
}

// Frame 1 of pict as name.fits and the objects of `list` (anything with
// pixel members i and j) as name.pos, in the list's order, code 0, with
// their pixel values; the heading padded to 60 columns.
template <class List>
void write_field(const TempDir& dir, const std::string& name, Picture& pict, const std::string& heading, const List& list) {
    ASSERT_EQ(write_fits(dir.file(name + ".fits"), {{pict.nu, pict.nv, LONG_IMG, {}, [&](int i, int j) { return pict.at(i, j); }}}), 0);
    std::vector<PosEntry> entries;
    for (const auto& o : list) entries.push_back({o.i, o.j, 0, pict.at(o.i, o.j)});
    dir.write(name + ".pos", pos_text(heading + std::string(heading.size() < 60 ? 60 - heading.size() : 0, ' '), entries));
}

}  // namespace xovtest
