// The settings of one simulation command as its questions settle them, and
// the question steps that the driver runs in order.  Each step returns
// false when the command is to end (an end of input or a refusal with its
// message).
#pragma once

#include <memory>
#include <string>

#include "common/store.h"
#include "simulation/simlist.h"

namespace xov {

struct SimRun {
    int mode = 0;          // 1..5
    bool picture = false;  // a picture is made (positive mode code)
    int ni = 0, nj = 0;    // picture size
    int limi = 0, limj = 0;  // largest picture size the work picture and the frames allow

    // Telescope, detector and filter.
    float tsize = 3.6f, gain = 3.5f, rn = 10.0f;
    float trans = 0.85f, width = 0.0f, qe = 0.0f, skymag = 0.0f;
    float photon = 0.0f, skyphot = 0.0f;

    // Objects from a file.
    bool fromfile = false;  // the objects came from a .sim file
    bool keepgal = false;   // the file's galaxy values are kept
    float scale = 0.0f, scrat = 1.0f;
    int modg = 0;       // galaxy model of this command
    float bbdt = 0.0f;  // fixed bulge fraction of model 1

    // Seeing, exposure and limits.
    float seeing = 0.0f;
    bool ellip = false;
    float seeab = 1.0f, seerot = 0.0f;
    float fwhm = 0.0f, skyadu = 0.0f, a0 = 0.0f, time = 0.0f, skynoise = 0.0f;
    float sig5 = 0.0f, sigmag = 0.0f, a0t = 0.0f, area = 0.0f;

    std::string simname = "n";  // the list file ("n": none)

    // Count laws.
    float betas = 2.85f, c0s = 0.3f, aps = 0.14f;
    float betag = 2.0f, c0g = -4.39f, apg = 0.375f, hn = 50.0f;

    // Cluster.
    float zcl = 0.0f;
    int nobbk = 0;        // the last field object; beyond the table when none
    bool savebg = false;  // the background frame is written
    SimQuasar qso;

    std::unique_ptr<SimTable> t = std::make_unique<SimTable>();
    int nob() const { return t->nob(); }
};

// Answers kept from one simulation command to the next within a run.  The
// seeing, the pixel scale and the exposure time start from values their
// questions take (1", 0.3"/pix, 300 s), so that a blank answer works.
struct SimMemory {
    float seeing = 1.0f, seeab = 0.0f, seerot = 0.0f, scale = 0.3f, time = 300.0f;
    int grid = 0;
    float width = 0.0f, qe = 0.0f, skymag = 0.0f;
    std::string rdbk, svbk, bkfits, simname;  // 18 characters
    std::string source = "  ";                // f, g or t
    float zcl = 0.0f, xc = 0.0f, yc = 0.0f;
};
SimMemory& simmemory();

// The question steps, in the driver's order.
bool sim_telescope(SimRun& r);
bool sim_filter(SimRun& r);
bool sim_bkfiles(SimRun& r);
bool sim_source(SimRun& r, int nu, int nv);
bool sim_sizescale(SimRun& r, int nu, int nv);
bool sim_seeing(SimRun& r);
bool sim_exposure(SimRun& r);
bool sim_listname(SimRun& r);
bool sim_countlaws(SimRun& r);

// Prints the question (with no line end) and reads a text of width
// characters over the kept answer, a blank answer keeping it; asks again
// after an input error.  False at an end of input.
bool sim_askkept(std::string_view prompt, int width, std::string& kept);

}  // namespace xov
