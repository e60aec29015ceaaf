// The simulation's object table and its list file (.sim): the column
// layout that the writer and both readers share, and the writer.
//
// A .sim file holds five header lines and one line per placed object:
//   line 1  " Simulation made: ", the 24-character date, " Size:" and the
//           picture size (columns 49-58), gain, read noise, QE
//   line 2  seeing, pixel scale (columns 22-28), zero point, exposure,
//           generation limit, aperture, photons of a 0 mag source
//   line 3  galaxy model (column 13), the count laws, the cluster redshift
//   line 4  shape parameters, sky and noise, filter
//   line 5  the heading, beginning with "#"
// Object lines are 89 columns: N (2-7), X (11-18), Y (19-26), counts
// (28-39), magnitude (42-48), class (54), scale length (57-63), rotation
// (64-70), axis ratio (71-76), redshift (78-84), bulge fraction (85-89).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace xov {

inline constexpr int kSimMaxObj = 40'000;  // objects of one simulation

// Classes of the object table.
enum : int { kSimGalaxy = 1, kSimStar = 3, kSimOut = -1 };

// The object table: object k (from 1) is element k - 1 of every column;
// stars come first (1..nstar), then galaxies.  Every column holds
// kSimMaxObj entries.
struct SimTable {
    SimTable();
    int nstar = 0, ngal = 0;
    std::vector<float> xs, ys;  // position along I and J (pixel centres whole)
    std::vector<float> smag;    // apparent magnitude
    std::vector<float> flux;    // counts in the exposure
    std::vector<int> ic;        // class: 3 star, 1 galaxy, -1 not placed
    std::vector<float> arcsec;  // scale length in arcseconds
    std::vector<float> rota;    // position angle in degrees
    std::vector<float> abrat;   // axis ratio b/a
    std::vector<float> z;       // redshift
    std::vector<float> bd;      // bulge fraction B/T
    int nob() const { return nstar + ngal; }
};

// The settings the header lines record.
struct SimHeader {
    std::string date;  // 24 characters
    int ni = 0, nj = 0;
    float gain = 0, rnoise = 0, qe = 0;
    float seeing = 0, scale = 0, a0 = 0, time = 0, sigmag = 0, tsize = 0, zmct = 0;
    int modgal = 0;
    float aps = 0, c0s = 0, apg = 0, c0g = 0;
    bool cluster = false;  // the cluster modes add the cluster redshift
    float zcl = 0;
    float betas = 0, betag = 0, skyadu = 0, skynoise = 0, trans = 0, width = 0;
};

// A quasar put into the brightest cluster member.
struct SimQuasar {
    bool on = false;
    float x = 0, y = 0, mag = 0;
};

// Counts in the exposure of an object of magnitude smag, a0t being the
// magnitude of one count: 10^(-0.4 (smag - a0t)).
float simflux(float smag, float a0t);

// The five header lines, each without its line end.
std::vector<std::string> sim_header(const SimHeader& h);

// The object line of number n.
std::string sim_objline(int n, float x, float y, float counts, float mag, int cls, float arcsec, float rot, float ab,
                        float z, float bd);

// Writes the header lines and the objects 1..t.nob() in order of
// increasing ys, class -1 left out and N counting the lines written, then
// the quasar's line (counts from its magnitude with the header's zero
// point and exposure, class 3, the cluster redshift).
void write_sim(std::ostream& out, const SimHeader& h, const SimTable& t, const SimQuasar& q);

// The list file named name ("n": none): created with an existing file
// moved aside, written, and "   .... .sim file saved." printed.  False
// when the file could not be created or written.
bool save_sim(std::string_view name, const SimHeader& h, const SimTable& t, const SimQuasar& q);

// The fields an object line gives back.
struct SimObjLine {
    float x = 0, y = 0, counts = 0, mag = 0;
    int cls = 0;
    float arcsec = 0, rot = 0, ab = 0, z = 0, bd = 0;
};

// Reads an object line: X, Y, counts and magnitude, and with `all` the
// class, scale length, rotation, axis ratio, redshift and bulge fraction.
// False when a field read does not hold a number.
bool read_simobj(std::string_view line, SimObjLine& o, bool all);

// The picture size of header line 1, the pixel scale of line 2 and the
// galaxy model of line 3; false when the field does not read.
bool read_simsize(std::string_view line, int& ni, int& nj);
bool read_simscale(std::string_view line, float& scale);
bool read_simmodel(std::string_view line, int& modg);

}  // namespace xov
