// The steps that the crowded-field photometry ("xovh", "apph", "appg", the
// pipeline) and the sinc-shifted photometry ("psph") share: the questions
// for comment and diameter, the aperture series, the ring sky with its
// fall-backs, the measuring pass over one object (neighbours, sky, mask,
// centre, growth curve, isolation aperture, the slope check), the check
// for objects next to much brighter ones, and the records of the .phm file.
//
// The two commands differ in the layout of a few printed lines and in the
// photometry of bright objects, which "psph" takes on a sinc-shifted copy
// (CrowdRun::sinc).
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/apert.h"
#include "common/photparm.h"
#include "common/store.h"
#include "numeric/regionsky.h"
#include "photometry/classstage.h"
#include "photometry/crowdphot.h"
#include "photometry/neighbourlight.h"
#include "photometry/neighbours.h"
#include "photometry/partialpix.h"
#include "photometry/phmfile.h"

namespace xov {

inline constexpr int kSeries = 30;  // apertures of a series at most
inline constexpr int kCommentLen = 60;

// One aperture series with the sky aperture around it.
struct CrowdSeries {
    int nap = 0, step = 0, nnap = 0, iap2 = 0, irmax = 0;
    std::array<int, kSeries> diam{};
    // The series' aperture tables: the sky aperture iap2, the slot nnap
    // inside the sky ring and the inner slot of the smaller rings (with
    // every: apertures 1..nap too).  The measurement reads these alone.
    apert_t tab;
};

// Builds the series of nap diameters iapmin + (k - 1) step, slot 31 at the
// last diameter plus `extra`, the sky aperture iap2 (print switch iprt)
// and the tables of the slot nnap inside the sky ring and of the inner
// slot, into s.tab (from the tables in force), which are then left set in
// `apert`.  every: the tables of apertures 1..nap are built too (print
// switch iprt), each followed by a line of its diameter, pixel count and
// half-height.
void build_series(CrowdSeries& s, int nap, int step, int extra, int iap2, int iprt, bool every = false);

// The photometry of bright objects on a sinc-shifted copy ("psph"): an
// object whose net peak reaches pkcrit is measured by `measure` instead of
// xovhot, into its aperture sums ri, its profile row prof (sp(0..nap))
// and its aperture areas pixn; measure may replace the object's sky.
struct SincPath {
    float pkcrit = 0.0f;
    // nblank receives the number of blank pixels in the apertures, and
    // upper (nap places) the sums with each blank pixel at its largest
    // light (xovhot_blanks), for the isolation aperture's decision.
    std::function<void(int i, std::span<float> ri, std::span<float> prof, std::span<float> pixn, int& nblank, std::span<float> upper)> measure;
};

// The per-run state of a pass over the list.
struct CrowdRun {
    CrowdRun(const Pics& pp, CrowdTables& tt, const PhotParm& pa) : p(pp), t(tt), parm(pa) {}
    const Pics& p;
    CrowdTables& t;
    PhotParm parm;  // the settings the run works with (its caller's: the user's, or the pipeline's)
    int nfr = 1, ni = 0, nj = 0, nob = 0;
    FrameView f;
    std::span<const int> ijoi, ijoj;
    int iapmax = 0;
    float bsky = 0.0f, bsig = 0.0f;  // the backup sky and its noise
    int mask_frame = 0;              // the mask frame of the reference-star judge (0: none)
    std::vector<float> skaray;  // the whole ring of the largest sky aperture
    NeighbourMask mask;
    NeighbourMask fill;  // the part of the mask over neighbours whose light was taken away
    NeighbourMask measured;  // the mask the object in hand is measured with, about its centre pixel
    NeighbourMask measured_fill;  // the part of it whose pixels take the light opposite them
    float gx = 0.0f, gy = 0.0f;   // the slope of the light under it
    std::vector<int> nng;
    CleanView clean;                 // the picture the object in hand is measured on
    int clean_half = 0;              // its square reaches at least this far (the sinc path's copy)
    const SincPath* sinc = nullptr;  // "psph": its bright-object path and its line layouts
    PhotCaller caller;               // how the caller runs it (asked, lines, given levels)
    std::string reference_file;      // the reference-star file given (when nothing is asked)
    bool blank_free = false;         // the picture holds no blank pixel (a pipeline chip): rings need no mirror
    bool quiet() const { return !caller.lines; }

    // Sets the picture and list of frame nfr.
    void bind(int frame, int nobj);
};

// The ring sky of object (ii, jj) between aperture slot nnap and the sky
// aperture of the tables tab, its sky formula weighted by mix; false when
// the ring gives no sky.  npix, when given, receives the number of pixels
// behind the sky.
bool ring_sky(CrowdRun& r, const apert_t& tab, SkyMix mix, int nnap, int ii, int jj, float& sky, float& zsig, int iw, int* npix = nullptr);

// The picture object (ii, jj) is measured on with the series' largest
// diameter irmax: its square with the light of its neighbours r.nng taken
// away (neighbourlight.h), on its sky of noise zsig; the frame itself
// without them.
const CleanView& clean_view(CrowdRun& r, int irmax, int ii, int jj, float sky, float zsig);

// The frame itself as the picture the object in hand is measured on.
const CleanView& frame_as_is(CrowdRun& r);

// r.fill receives the discs (makemask, with the series' largest diameter
// irmax) of the neighbours of object (ii, jj) whose light cv took away.
void parted_discs(CrowdRun& r, const CleanView& cv, int irmax, int ii, int jj, float sky);

// The first slot of the smaller rings of the sky fall-backs (its table is
// built with the series).
int inner_slot(int nap);

// The step in log radius between apertures k and k + 1 of a series,
// k = 1..nap - 1.
std::array<float, kSeries> dlograd_of(int nap, int ideld);

// The magnitudes of the sums ri(1..nap) (99 for a sum not above 1e-7).
void magnitudes(std::span<const float> ri, std::span<float> mag, int nap);

// The centroid line of an object and, with mlines, its "m(rad):" lines.
// sinc: the layout of "psph".  The centroid line ends in the object's
// marks (linemarks.h).
void centroid_lines(bool sinc, float x, float y, float cts, float mag, float sn, float pk, std::span<const float> mags, int nap, bool mlines,
                    const LineMarks& marks = {});

// The first measuring pass over object i with the series' tables.  iw: the
// print switch of its ring sky.  An object the slope check sends back for
// the sky of its halo is added to the tables' nhalo.
void measure_object(CrowdRun& r, const CrowdSeries& s, const JIndex& idx, std::span<const float> dlograd, int i, int iw);

// Objects measured ahead at a time, whose lines wait to be written.
inline constexpr int kAheadBlock = 4096;

// The first measuring pass over every object of the list, in order: the
// objects are measured ahead on several threads, block by block, and their
// lines and halo marks are written in the list's order.
void measure_all(CrowdRun& r, const CrowdSeries& s, const JIndex& idx, std::span<const float> dlograd, int iw);

// Inside the pipeline an object on a pixel of the chip that holds no data
// (its filter's blank part, a strip its dither does not reach) is kept
// under its number without a measurement (`unmeasured`), one line each:
// its light is not in the chip.  Run before the measuring pass, which on
// several threads only reads the marks.
void mark_nodata(CrowdRun& r);

// Objects measured twice: an object whose measured centre lies within half
// a pixel of the centre of an object before it in the list is that object;
// so is one of two that re-centred onto one star (measured centres within
// the centroid circle's radius of each other, the centres of the light
// around them without a neighbour mask within half a pixel, and one peak
// of light between them), the one whose list pixel lies farther from that
// light's centre (the later one of two as near).  Those listed off the
// picture are not measured and stay as they are.  Each keeps its place
// and number in the list and the tables, marked in `unmeasured`, with its
// centre and sky but without magnitudes, S/N, peak, neighbours or
// isolation aperture, so that it is written as not measured and takes no
// part as a neighbour, reference star, bright neighbour or bright galaxy
// afterwards; one line gives their count.  The object each was taken for
// is measured again (measure_object with s, idx, dlograd and iw), now
// without its twin masked as a neighbour.  Returns the count.
int mark_merged(CrowdRun& r, const CrowdSeries& s, const JIndex& idx, std::span<const float> dlograd, int iw);

// r.nng receives the neighbours of object i within irmax (nneigh over the
// run's list) but those kept without a measurement (`unmeasured`).
void run_neighbours(CrowdRun& r, const JIndex& idx, int i, int irmax);

// Shortens the isolation aperture of objects that lie close to a much
// brighter one, up to the valley of the light between the two.  nw: the
// width of the object numbers in the report lines.
void bright_neighbours(CrowdRun& r, const JIndex& idx, int irmax, int nw);

// The number nfr names a position list: false (with the message) when not.
bool list_number_ok(int nfr);

// The list of frame nfr can be measured: false (with the message) when
// not.  numwidth: the columns of the object number in the .phm file (0:
// no warning); a list whose numbers outgrow them is warned about, and the
// warning says what is lost: those numbers, written as asterisks.
bool list_ok(int nfr, int numwidth);

// The classification stage over the run's tables.
ClassOutcome classify_run(CrowdRun& r, int nap, int iexap1, int ipsfextend, const std::string& name, int& mode, const ClassOptions& opt);

// The header and object records of the .phm file.
void phm_records(const CrowdRun& r, const std::string& comment, const ClassOutcome& c, const CrowdSeries& s, PhmHeader& h,
                 std::vector<PhmObject>& objs);

// The questions of the commands (crowdphot_cmd.cpp), with the user's
// settings.
//
// The comment of a run: tcomment when not blank, else asked with the last
// answer as default.  False at an end of input.
bool ask_comment(std::string_view tcomment, std::string& comment);

// The largest object diameter: arg (cleared once taken) when it exceeds
// iapmin + 4, else asked with the last answer as default (first: the one
// offered before any answer, kFirstDiameter when not above 0), until it
// exceeds iapmin and its sky diameter fits.  extend: a negative diameter
// is taken as its size and sets ipsfextend to 1; otherwise it is asked
// again.  False at an end of input.
bool ask_diameter(int& arg, bool extend, int& iapmax, int& ipsfextend, int first);

}  // namespace xov
