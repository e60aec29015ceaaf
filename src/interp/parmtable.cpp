/*
 * Collects every tunable parameter of the program in one table and answers lookups and default
 * requests from it. Each table entry ties a lower-case name to one field of a global settings
 * record, gives its kind, its built-in default and a function that prints its help line.
 * parmtable() builds that table once, on first use, and findparm() searches it in order. Two
 * further fixed tables reuse the same names: kRecords gives the order and labels of the records in
 * the parameter file, and kListing gives the order of the "set" listing, with headings and pauses
 * between groups. default_photparm() copies the numeric defaults into a fresh PhotParm by each
 * field's byte offset within xovarm, and leaves the live settings unchanged.
 */
#include "interp/parmtable.h"

#include <unistd.h>

#include <array>
#include <vector>

#include "common/apert.h"
#include "common/console.h"
#include "common/devices.h"
#include "common/mosaic.h"
#include "common/objcat.h"
#include "common/store.h"
#include "common/textfmt.h"
#include "common/xovarm.h"

namespace xov {

namespace {

using fmt::A;
using fmt::G;

// The listing shows every value whole: one too wide for its field is
// written after one blank, never as asterisks.
std::string F(double v, int w, int d) { return fmt::Fscreen(v, w, d); }
// Integer counterpart of F: formats v right-aligned in a field of w columns, through the same
// screen formatter family.
std::string I(long long v, int w) { return fmt::Iscreen(v, w); }

// Ten blanks that indent the continuation lines of a help entry, so that they sit under the text
// of the first line.
const std::string kTen(10, ' ');
// A lone double quote, used to wrap command names inside help text without escaping them in every
// literal.
const std::string kQ = "\"";

// Every help line goes out through outln, one call per line, so a multi-line entry simply calls L
// repeatedly.
void L(const std::string& s) { outln(s); }
// Vec1 is indexed from 1, so the three components are v(1)..v(3), each given the same width and
// decimals; with w=7 the three fields take 21 columns, as for CLPC's 0.3, 0.2 and -0.35.
std::string F3(const Vec1<float, 3>& v, int w, int d) { return F(v(1), w, d) + F(v(2), w, d) + F(v(3), w, d); }

// Lines shared by two or three parameters.
void line_rgb() {
    L(" red,green.blue=" + F(xovarm.red, 5, 2) + F(xovarm.green, 5, 2) + F(xovarm.blue, 5, 2));
    L("     colours mixture for graphics background, range: 0-1.");
}
// Shared by the hue, light and sat entries in the same way; kListing lists only "hue".
void line_hls() {
    L(" hue,light(ness),sat(uration) =" + F(xovarm.hue, 6, 1) + F(xovarm.light, 5, 2) + F(xovarm.sat, 5, 2));
    L("     for graphics background.  range:1-360,0-1,0-1.");
}

// These macros fill the five ParmDef fields kind, ip, rp, tp and width in declaration order; only
// the pointer matching the kind is set, and the others stay null. Numeric kinds take width 0.
#define IP(member) ParmKind::integer, &(member), nullptr, nullptr, 0
#define RP(member) ParmKind::real, nullptr, &(member), nullptr, 0
// A triple points rp at element (1), the first of the three floats; default_photparm writes
// rp[0..2], so the three components must be contiguous.
#define TRI(member) ParmKind::triple, nullptr, &(member)(1), nullptr, 0
// For text, w is the field width of the string, for example 48 for xovpath and 18 for tape.
#define TP(member, w) ParmKind::text, nullptr, nullptr, &(member), w

// Each brace list initialises a ParmDef in field order: name, alias, the macro's five fields,
// def[3], deftext, line and settable. The unary plus turns each capture-less lambda into the plain
// function pointer that line needs. Only rwd has an alias (iwd), and only iccen has settable
// false. Text entries leave def empty and carry their default in deftext; tape's is null, so the
// defaults leave it unchanged, while xovpath and imdir do get a default text.
std::vector<ParmDef> build_table() {
    // The short reference x is used only in the pointer macros; the lambdas name xovarm directly
    // because a capture-less lambda cannot use this local reference.
    xovarm_t& x = xovarm;
    return {
        {"iapmin", "", IP(apert.iapmin), {3}, nullptr,
         +[] { L(" IAPMIN = " + I(apert.iapmin, 3) + " -- min growth curve aperture diameterin PIXELS"); }, true},
        {"napcen", "", IP(x.napcen), {5}, nullptr,
         +[] { L(" NAPCEN = " + I(xovarm.napcen, 3) + " -- aperture diameter (pix) for xovh centroid"); }, true},
        {"npc", "", IP(x.npc), {3}, nullptr,
         +[] { L(" NPC    = " + I(xovarm.npc, 3) + "    -- aperture # for peak value"); }, true},
        {"der2x", "", RP(x.derx), {0.5f}, nullptr,
         +[] { L(" DER2X= " + F(xovarm.derx, 6, 3) + " -- criterior for inflection pt in growth curve in sig"); }, true},
        {"iexap", "", IP(x.iexap), {30}, nullptr,
         +[] { L(" IEXAP  = " + I(xovarm.iexap, 3) + " -- aperture # for mag extrapolation"); }, true},
        {"clpc", "", TRI(x.clpc), {0.3f, 0.2f, -0.35f}, nullptr,
         +[] {
             // Three seven-column fields with three decimals, one for each component of the
             // triple.
             L(" CLPC   = " + F3(xovarm.clpc, 7, 3));
             // The kTen prefix aligns the explanation under the value rather than under the label.
             L(kTen + " del m criterior for classification, using peak value:");
             L(kTen + " >1 - G, between 1 & 2 - U, 2 & 3 - S, <3 - no detection");
         }, true},
        {"clsc", "", TRI(x.clsc), {-0.175f, -0.075f, 0.1f}, nullptr,
         +[] {
             L(" CLSC   = " + F3(xovarm.clsc, 7, 3));
             L(kTen + " same as CLPC, but for growth profile fit, and <1 - G , >3 - NO");
         }, true},
        {"ccdgain", "", RP(x.ccdgain), {1.5f}, nullptr,
         +[] { L(" ccdgain= " + F(xovarm.ccdgain, 7, 2) + " -- CCD gain (e-/ADU) (for " + kQ + "ssph" + kQ + ")"); }, true},
        {"ict", "", IP(x.ict), {1}, nullptr,
         +[] { L(" ICT    = " + I(xovarm.ict, 2) + " -- centroiding routine: 0=parabolic fit, 1=intensity."); }, true},
        {"rwd", "iwd", RP(x.rwd), {4.0f}, nullptr,
         +[] { L(" RWD    =" + F(xovarm.rwd, 6, 2) + " -- sharpness rejection criteria = peak/next pix"); }, true},
        {"ise", "", IP(x.ise), {3}, nullptr,
         +[] { L(" ISE    = " + I(xovarm.ise, 2) + " -- aperture # for SKYERR "); }, true},
        {"ibell", "", IP(x.ibell), {1}, nullptr,
         +[] { L(" IBELL  = " + I(xovarm.ibell, 2) + " -- swithc for bell: 1=on, 0=off"); }, true},
        {"ibackup", "", IP(x.ibackup), {0}, nullptr,
         +[] { L(" ibackup = " + I(xovarm.ibackup, 2) + " -- auto backup for mfo: 1=on, 0=off"); }, true},
        {"ibelltime", "", IP(x.ibelltime), {30}, nullptr,
         +[] { L(" IBELLTIME =" + I(xovarm.ibelltime, 4) + " -- time (sec) between commands for bell to ring."); }, true},
        {"iir", "", IP(x.iir), {11}, nullptr,
         +[] { L(" IIR    = " + I(xovarm.iir, 2) + " -- inner sky aperture dia. for " + kQ + "afin" + kQ); }, true},
        {"ior", "", IP(x.ior), {15}, nullptr,
         +[] { L(" IOR    = " + I(xovarm.ior, 2) + " -- outer sky aperture dia. for " + kQ + "afin" + kQ); }, true},
        {"iecho", "", IP(x.iecho), {0}, nullptr,
         +[] { L(" IECHO  = " + I(xovarm.iecho, 2) + " -- echo input command (1=on)"); }, true},
        {"igraph", "", IP(x.igraph), {1}, nullptr,
         +[] { L(" IGRAPH = " + I(xovarm.igraph, 2) + " -- graphic (1), non-graphic terminal(0)"); }, true},
        {"cplx", "", RP(x.cplx), {1.0f}, nullptr,
         +[] {
             // The help text is split over two source lines but is one concatenated string, so it
             // prints as a single output line.
             L(" CPLX   = " + F(xovarm.cplx, 4, 1) + " -- lowest contour in terms of sigma for " + kQ + "cplt" + kQ +
               ", s option");
         }, true},
        {"idcor", "", IP(x.idcor), {1}, nullptr,
         +[] { L(" IDCOR  = " + I(xovarm.idcor, 2) + " -- switch for refining crowded neighbour photometry correction"); }, true},
        {"iccen", "", IP(x.iccen), {0}, nullptr,
         +[] { L(" ICCEN  = " + I(xovarm.iccen, 2) + " -- switch for auto-acceptance of 2nd round positions"); }, false},
        {"iskysec", "", IP(x.iskysec), {0}, nullptr,
         +[] { L(" ISKYSEC = " + I(xovarm.iskysec, 1) + " --- Switch for using sectioned sky ring for photometry"); }, true},
        {"isincf", "", IP(x.isincf), {45}, nullptr,
         +[] { L(" ISINCF  = " + I(xovarm.isincf, 3) + " -- Filter size for SINC fnc, max=151"); }, true},
        {"ijflat", "", IP(x.ijflat), {7}, nullptr,
         +[] {
             // As with CPLX, one string spans two source lines and prints as one line.
             L(" IJFLAT  = " + I(xovarm.ijflat, 3) + " -- Number of rows/cols on each side  used for " + kQ + "rfla" + kQ +
               " etc.");
         }, true},
        {"iprt", "", IP(x.iprt), {0}, nullptr,
         +[] { L(" IPRT    = " + I(xovarm.iprt, 3) + " -- swith for detailed TT output of photometry results"); }, true},
        {"icradd", "", IP(x.icradd), {2}, nullptr,
         +[] { L(" ICRADD  = " + I(xovarm.icradd, 3) + " -- additional radius for mask around obj. for crowded phot."); }, true},
        {"rmaxids", "", RP(x.rmaxids), {1.5f}, nullptr,
         +[] { L(" RMAXIDS =" + F(xovarm.rmaxids, 5, 2) + " -- neighbor/obj flux ratio for imposing a max aperture"); }, true},
        {"midsadd", "", IP(x.midsadd), {2}, nullptr,
         +[] { L(" MIDSADD = " + I(xovarm.midsadd, 3) + " -- additional radius over local mim. r for imposed max aperture"); }, true},
        {"iapis", "", IP(x.iapis), {28}, nullptr,
         +[] { L(" IAPIS   = " + I(xovarm.iapis, 3) + " -- size of ring in pixels for sky  for photometry"); }, true},
        {"itercen", "", IP(x.itercen), {15}, nullptr,
         +[] { L(" ITERCEN = " + I(xovarm.itercen, 3) + " -- max number of iteration for " + kQ + "cent" + kQ + "roiding"); }, true},
        {"censtep", "", RP(x.censtep), {0.005f}, nullptr,
         +[] { L(" CENSTEP = " + F(xovarm.censtep, 7, 5) + " -- convergence criterion (pix) forcentroiding"); }, true},
        {"ideld", "", IP(x.ideld), {2}, nullptr,
         +[] { L(" IDELD = " + I(xovarm.ideld, 3) + " -- delta diameter for aperture photometry"); }, true},
        {"cplevel", "", RP(x.cplevel), {0.5f}, nullptr,
         +[] { L(" CPLEVEL = " + F(xovarm.cplevel, 6, 3) + " -- ratio of contour level i to i+1"); }, true},
        {"skcmed", "", RP(x.skcmed), {2.0f}, nullptr,
         +[] { L(" SKCMED = " + F(xovarm.skcmed, 6, 2) + " -- median multiplier for sky determination"); }, true},
        {"skcmean", "", RP(x.skcmean), {1.0f}, nullptr,
         +[] { L(" SKCMEAN = " + F(xovarm.skcmean, 6, 2) + " -- mean multiplier for sky determination"); }, true},
        {"modgal", "", IP(x.modgal), {2}, nullptr,
         +[] {
             L(" MODGAL = " + I(xovarm.modgal, 2) + " -- simulation galaxy model parameter");
             L(" 0=fuzzy star, 1=fixed by BBD, 2=variable 3=disk 4=bulge 5=old fixed");
         }, true},
        {"bbd", "", RP(x.bbd), {0.33f}, nullptr,
         +[] { L(" BBD = " + F(xovarm.bbd, 6, 3) + " -- bulge/(bulge+disk) ratio for simu."); }, true},
        {"ncosray", "", IP(x.ncosray), {0}, nullptr,
         +[] { L(" NCOSRAY = " + I(xovarm.ncosray, 2) + " -- # of cosmic rays/min for data sim ulation./"); }, true},
        {"genlim", "", RP(x.genlim), {1.0f}, nullptr,
         +[] { L(" GENLIM =" + F(xovarm.genlim, 6, 3) + " -- additional mag over 5 sig to be generated."); }, true},
        {"sigfac", "", RP(x.sigfac), {0.0f}, nullptr,
         +[] { L(" SIGFAC =" + F(xovarm.sigfac, 6, 3) + " -- ratio of sig of glxy cts to root-N stats."); }, true},
        {"tef", "", RP(x.tef), {0.6f}, nullptr,
         +[] { L(" TEF =" + F(xovarm.tef, 6, 3) + " -- Telescope efficiency for simulation"); }, true},
        {"zmct", "", RP(x.zmct), {9'000'000.0f}, nullptr,
         +[] { L(" ZMCT =" + G(xovarm.zmct, 8, 2) + " -- 0 mag photon cts/sec/sq m/Angs"); }, true},
        {"ck", "", RP(x.ck), {0.5f}, nullptr,
         +[] { L(" CK   =" + F(xovarm.ck, 6, 2) + " -- Fudge factor for K-corrections"); }, true},
        {"nfgrid", "", IP(x.nfgrid), {9}, nullptr,
         +[] { L(" NFGRID   =" + I(xovarm.nfgrid, 3) + " -- Grid size for fine griding template"); }, true},
        {"adusat", "", RP(x.adusat), {29000.0f}, nullptr,
         +[] {
             // A level too wide for its 7 columns is shown whole.
             std::string s = " ADUSAT =";
             // Appends the saturation level in a seven-column field with no decimals; for the
             // default of 29000 that leaves two leading blanks.
             fmt::append_F_wide(s, xovarm.adusat, 7, 0);
             // The description is appended after the number, so a wide value moves the text to the
             // right rather than being cut.
             L(s + " -- Saturation ADU value for images");
         }, true},
        {"der1x", "", RP(x.der1x), {1.0f}, nullptr,
         +[] { L(" DER1X =" + F(xovarm.der1x, 7, 2) + " -- threshold for NSTOP for 1st derivative in terms of sig"); }, true},
        {"hplot", "", TP(plotdev.hplot, 18), {}, "/ps",
         +[] { L(" HPLOT = " + A(plotdev.hplot, 12) + " -- PGPLOT Device name for hard copy"); }, true},
        {"splot", "", TP(plotdev.splot, 18), {}, "/xwin",
         +[] { L(" SPLOT = " + A(plotdev.splot, 12) + " -- PGPLOT Device name for terminal screen"); }, true},
        {"ireadbk", "", IP(x.ireadbk), {0}, nullptr,
         +[] { L(" IREADBK = " + I(xovarm.ireadbk, 1) + " -- Switch for reading REAL*4 background frame"); }, true},
        {"isavebk", "", IP(x.isavebk), {0}, nullptr,
         +[] { L(" ISAVEBK = " + I(xovarm.isavebk, 1) + " -- Switch for saving REAL*4 background frame"); }, true},
        {"bemags", "", RP(x.bemags), {17.0f}, nullptr,
         +[] { L(" BEMAGS =" + F(xovarm.bemags, 6, 2) + " -- Beginning magnitude for count distribution of stars"); }, true},
        {"bemagg", "", RP(x.bemagg), {18.5f}, nullptr,
         +[] { L(" BEMAGG =" + F(xovarm.bemagg, 6, 2) + " -- Beginning magnitude for count distribution of galaxies"); }, true},
        {"ipreview", "", IP(x.ipreview), {0}, nullptr,
         +[] { L(" IPREVIEW =" + I(xovarm.ipreview, 1) + " -- switch for Tek preview of simulation"); }, true},
        {"iversion", "", IP(x.iversion), {0}, nullptr,
         +[] { L(" IVERSION =" + I(xovarm.iversion, 2) + " -- new version for MATCHED disk frames"); }, true},
        {"irefmin", "", IP(x.irefmin), {1}, nullptr,
         +[] { L(" IREFMIN =" + I(xovarm.irefmin, 2) + " -- Minimum number of reference stars"); }, true},
        {"dmormag", "", RP(x.dmormag), {2.0f}, nullptr,
         +[] { L(" DMORMAG =" + F(xovarm.dmormag, 4, 1) + " -- Mag brighter than 5sig for morph"); }, true},
        {"imrobj", "", IP(x.imrobj), {1}, nullptr,
         +[] { L(" IMROBJ =" + I(xovarm.imrobj, 2) + " -- Min distance of mask edge from obj"); }, true},
        {"imerad", "", IP(x.imerad), {1}, nullptr,
         +[] { L(" IMERAD =" + I(xovarm.imerad, 2) + " -- merging radius for eliminating close objects."); }, true},
        {"isdap", "", IP(x.isdap), {2}, nullptr,
         +[] { L(" ISDAP =" + I(xovarm.isdap, 2) + " -- aperture # (1 or 2 only) for zero pt for computing C2"); }, true},
        {"isincs", "", IP(x.isincs), {1}, nullptr,
         +[] { L(" ISINCS =" + I(xovarm.isincs, 2) + " -- dist. between 0's of SINC in X/I"); }, true},
        {"jsincs", "", IP(x.jsincs), {1}, nullptr,
         +[] { L(" JSINCS =" + I(xovarm.jsincs, 2) + " -- dist. between 0's of SINC in Y/I"); }, true},
        {"bgfac", "", RP(x.bgfac), {2.0f}, nullptr,
         +[] { L(" BGFAC =" + F(xovarm.bgfac, 5, 2) + " -- factor of increase for max apt for bright galaxies"); }, true},
        {"bgmag", "", RP(x.bgmag), {-11.0f}, nullptr,
         +[] { L(" BGMAG =" + F(xovarm.bgmag, 7, 2) + " -- threshold mag for bright galaxies"); }, true},
        {"inoise", "", IP(x.inoise), {0}, nullptr,
         +[] { L(" INOISE =" + I(xovarm.inoise, 2) + " -- Switch for adding noise for " + kQ + "bpfix" + kQ); }, true},
        {"itrans", "", IP(x.itrans), {0}, nullptr,
         +[] {
             // One output line; the quoted command name is built from kQ on both sides.
             L(" ITRANS =" + I(xovarm.itrans, 2) + " -- Switch for user-entered co-ord transformation for " + kQ + "cplt" + kQ);
         }, true},
        {"nscrit", "", IP(x.nscrit), {9}, nullptr,
         +[] { L(" NSCRIT =" + I(xovarm.nscrit, 2) + " -- Threshold in sigma for checking  for cosmic rays"); }, true},
        {"ilabel", "", IP(x.ilabel), {0}, nullptr,
         +[] { L(" ILABEL =" + I(xovarm.ilabel, 2) + " -- Switch for allow labelling of plots."); }, true},
        {"red", "", RP(x.red), {0.2f}, nullptr, line_rgb, true},
        {"green", "", RP(x.green), {0.0f}, nullptr, line_rgb, true},
        {"blue", "", RP(x.blue), {0.8f}, nullptr, line_rgb, true},
        {"hue", "", RP(x.hue), {80.0f}, nullptr, line_hls, true},
        {"light", "", RP(x.light), {0.35f}, nullptr, line_hls, true},
        {"sat", "", RP(x.sat), {0.95f}, nullptr, line_hls, true},
        {"ici", "", IP(x.ici), {10}, nullptr,
         +[] { L(" ici =" + I(xovarm.ici, 3) + "  color index for graphic lines"); }, true},
        {"ifitshead", "", IP(x.ifitshead), {0}, nullptr,
         +[] {
             // The second line lists the three accepted values and is indented to sit under the
             // description.
             L(" ifitshead =" + I(xovarm.ifitshead, 3) + " Switch for fits header print out");
             L("              0:none, 1:short, 2:long");
         }, true},
        {"ixovfile", "", IP(x.ixovfile), {0}, nullptr,
         +[] {
             // The three file-format codes are -1, 0 and 1; other integers are accepted by the
             // table, which checks no ranges.
             L(" ixovfile =" + I(xovarm.ixovfile, 3) + " default disk file format: -1: fits+gzip, 0:fits+compress, 1:.xov");
         }, true},
        {"tape", "", TP(tapedev.tape, 18), {}, nullptr,
         +[] { L(" tape = " + A(tapedev.tape, 18) + " device name for tape input/output"); }, true},
        {"xovpath", "", TP(xovname.xovpath, 48), {}, "",
         +[] { L(" xovpath= " + A(xovname.xovpath, 48) + " path for xov program for mkba"); }, true},
        {"idhis", "", IP(iodev.idhis), {0}, nullptr,
         +[] { L(" idhis =" + I(iodev.idhis, 3) + " unit for disk history file, 0=no file"); }, true},
        {"nbuff", "", IP(buffsize.nbuff), {50'000'000}, nullptr,
         +[] {
             // Nine columns fit the default of 50,000,000, which has eight digits, with one blank
             // to spare.
             L(" nbuff =" + I(buffsize.nbuff, 9) + " xovcore total buffer size ");
             L(" *** do NOT change if you don't know what you are doing***");
         }, true},
        {"nu", "", IP(buffsize.nu), {2150}, nullptr,
         +[] { L(" nu =" + I(buffsize.nu, 5) + " maximum I size for frames"); }, true},
        {"nv", "", IP(buffsize.nv), {4650}, nullptr,
         +[] { L(" nv =" + I(buffsize.nv, 5) + " maximum J size for frames"); }, true},
        {"icolor", "", IP(tvparm.icolor), {1}, nullptr,
         +[] { L(" icolor  =" + I(tvparm.icolor, 2) + " ds default color: 0 pos, 1 neg, 2-6 color "); }, true},
        {"imdir", "", TP(imagedir.imdir, kImdirLen), {}, "",
         +[] {
             // Printed in its full declared width, kImdirLen, which is the same width TP gives the
             // field, so the whole directory text is shown.
             L(" imdir = " + A(imagedir.imdir, kImdirLen));
             L("        dflt image directory, blank=current");
         }, true},
        {"ipgdate", "", IP(x.ipgdate), {1}, nullptr,
         +[] {
             // One switch carries two meanings, so its help prints both on separate lines.
             L(" ipgdate =" + I(xovarm.ipgdate, 2) + " switch to print date on hardcopy graph");
             L(" also: 1=old (flat) objfind pk; 0=true local pk");
         }, true},
        {"iastrom", "", IP(x.iastrom), {0}, nullptr,
         +[] { L(" iastrom =" + I(xovarm.iastrom, 2) + " astrometry output format: 0:decimal, 1:hms, 2:both, <0:none"); }, true},
        {"icflag", "", IP(x.icflag), {0}, nullptr,
         +[] { L(" icflag =" + I(xovarm.icflag, 2) + " different rdap format"); }, true},
        {"ibflag", "", IP(x.ibflag), {0}, nullptr,
         +[] { L(" ibflag =" + I(xovarm.ibflag, 2) + " Saturated star centroid connect: 1=highcut, other=low"); }, true},
        {"nposfil", "", IP(objcat.nposfil), {2}, nullptr,
         +[] { L(" nposfil =" + I(objcat.nposfil, 2) + " # of position buffers, (do NOT change)"); }, true},
        {"nobmax", "", IP(objcat.nobmax), {150'000}, nullptr,
         +[] { L(" nobmax =" + I(objcat.nobmax, 5) + " max # of obj per buffer(do NOT change)"); }, true},
        {"conthres", "", RP(x.conthres), {0.3333f}, nullptr,
         +[] { L(" conthres =" + F(xovarm.conthres, 6, 4) + " sig level of connectivity test for obj finding"); }, true},
        {"smsig", "", RP(x.smsig), {3.0f}, nullptr,
         +[] { L(" smsig =" + F(xovarm.smsig, 5, 2) + " sig level for smoothing before connectivity test"); }, true},
        {"thresky", "", RP(x.thresky), {1.0f}, nullptr,
         +[] { L(" thresky =" + F(xovarm.thresky, 10, 4) + " threshold for obj finding as fraction of sky sigma"); }, true},
        {"iobjdiam", "", IP(x.iobjdiam), {3}, nullptr,
         +[] { L(" iobjdiam =" + I(xovarm.iobjdiam, 2) + " aperture diameter in pix for flux in obj finding"); }, true},
        {"iobjsm", "", IP(x.iobjsm), {1}, nullptr,
         +[] {
             // The smoothing codes are 0 to 2, as printed on the next line.
             L(" iobjsm =" + I(xovarm.iobjsm, 2) + " parameter for smoothing for obj finding");
             L("        0=box, 1=tapered box, 2=Gaussian");
         }, true},
        {"dsup", "", RP(tvparm.dsup), {25.0f}, nullptr,
         +[] { L(" dsup =" + F(tvparm.dsup, 6, 2) + " upper bound in sigma for ds display"); }, true},
        {"npsfsec", "", IP(x.npsfsec), {1}, nullptr,
         +[] { L(" npsfsec =" + I(xovarm.npsfsec, 2) + " # of sectors (NXN) for variable psf for classif., 1 or 3"); }, true},
        {"rrefmax", "", RP(x.rrefmax), {0.5f}, nullptr,
         +[] {
             // The description wraps to a second line, indented under the text.
             L(" rrefmax =" + F(xovarm.rrefmax, 5, 3) + " max distance (in fraction of picture");
             L("            size) from psf for variable psf classification.");
         }, true},
        {"raduclas", "", RP(x.raduclas), {1.0f}, nullptr,
         +[] { L(" raduclas =" + F(xovarm.raduclas, 5, 3) + " ratio of adusat for classif to adusat for ref stars"); }, true},
        {"iorient", "", IP(x.iorient), {1}, nullptr,
         +[] { L(" iorient = " + I(xovarm.iorient, 2) + " image orientation: 0 (1,1)=upper right 1 (1,1)=lower left."); }, true},
        {"ibyte", "", IP(x.ibyte), {1}, nullptr,
         +[] { L(" ibyte = " + I(xovarm.ibyte, 2) + " switch for byte switching (Linux=1)"); }, true},
        {"display", "", TP(tvparm.display, 8), {}, "ds9",
         +[] { L(" display = " + A(tvparm.display, 8) + ": display platform."); }, true},
        {"saoregname", "", TP(tvparm.saoregname, 20), {}, "saoimage.reg",
         +[] { L(" saoregname = " + A(tvparm.saoregname, 20) + ": sao region default name."); }, true},
        {"nsi", "", IP(mosaic.nsi), {4100}, nullptr,
         +[] { L(" nsi = " + I(mosaic.nsi, 5) + ": subimage section size in I"); }, true},
        {"nsj", "", IP(mosaic.nsj), {4100}, nullptr,
         +[] { L(" nsj = " + I(mosaic.nsj, 5) + ": subimage section size in J"); }, true},
        {"nedge", "", IP(mosaic.nedge), {100}, nullptr,
         +[] { L(" nedge = " + I(mosaic.nedge, 4) + ": subimage section extra padded edge"); }, true},
        {"dsc", "", TRI(x.dsc), {0.0f, 0.0f, 0.0f}, nullptr,
         +[] { L(" dsc(1)(2)(3) = " + F3(xovarm.dsc, 7, 2) + ": defraction spike map coefs"); }, true},
        {"difang", "", RP(x.difang), {0.0f}, nullptr,
         +[] { L(" difang = " + F(xovarm.difang, 7, 2) + ": diffration spike angle: +=cww from top"); }, true},
        {"nvpsf", "", IP(x.nvpsf), {1}, nullptr,
         +[] { L(" nvpsf = " + I(xovarm.nvpsf, 1) + ": # of psf used per quadrant for  vaiable psf, 1-4"); }, true},
        {"sseqmag", "", RP(x.sseqmag), {-99.0f}, nullptr,
         +[] { L(" sseqmag = " + F(xovarm.sseqmag, 7, 2) + " Star sequence faint end mag, for fine-tuning classification"); }, true},
        {"bsmag1", "", RP(x.bsmag1), {3.0f}, nullptr,
         +[] {
             // bsmag1 and bsmag2 have no entry in kRecords, which matches the note printed on the
             // next line.
             L(" bsmag1 = " + F(xovarm.bsmag1, 6, 2) + "  bright mag lim for bright star search");
             L("    note: this parameter not saved in xovarm.dat");
         }, true},
        {"bsmag2", "", RP(x.bsmag2), {10.0f}, nullptr,
         +[] {
             L(" bsmag2 = " + F(xovarm.bsmag2, 6, 2) + "  faint mag lim for bright star search");
             L("    note: this parameter not saved in xovarm.dat");
         }, true},
    };
}

#undef IP
#undef RP
#undef TRI
#undef TP

// The order and labels of the records in the parameter file. std::array with kParmRecords (112)
// elements turns a longer list into a compile error, while a shorter one would leave empty records
// at the end. clpc and clsc use elem 0, so all three values go on one record; dsc is split into
// three records, elem 1 to 3. Counting from one, splot is the 107th record, the first of the text
// records that follow the numeric ones, matching kFirstTextRecord. Entries name parameters by
// their table names, so a rename must change both tables.
const std::array<ParmRecord, kParmRecords> kRecords = {{
    {"iapmin", 0, "    /  IAPMIN"},   {"napcen", 0, "    /  NAPCEN"},   {"npc", 0, "    /  NPC"},
    {"iexap", 0, "    /  IEXAP"},     {"clpc", 0, "    /  CLPC"},       {"clsc", 0, "    /  CLSC"},
    {"der2x", 0, "    /  DER2X"},     {"ccdgain", 0, "    /  SIGREAD"}, {"ict", 0, "    /  ICT"},
    {"rwd", 0, "    /  RWD"},         {"ise", 0, "    /  ISE"},         {"ibell", 0, "    /  IBELL"},
    {"ibackup", 0, "    /  ibackup"}, {"ibelltime", 0, "    /  IBELLTIME"}, {"iir", 0, "    /  IIR"},
    {"ior", 0, "    /  IOR"},         {"iecho", 0, "    /  IECHO"},     {"igraph", 0, "    /  IGRAPH"},
    {"cplx", 0, "    /  CPLX"},       {"idcor", 0, "    /  IDCOR"},     {"iccen", 0, "    /  ICCEN"},
    {"iskysec", 0, "    /  ISKYSEC"}, {"isincf", 0, "    /  ISINCF"},   {"ijflat", 0, "    /  IJFLAT"},
    {"iprt", 0, "    /  IPRT"},       {"icradd", 0, "    /  ICRADD"},   {"rmaxids", 0, "    /  RMAXIDS"},
    {"midsadd", 0, "    /  MIDSADD"}, {"iapis", 0, "    /  IAPIS"},     {"itercen", 0, "    /  ITERCEN"},
    {"censtep", 0, "    /  CENSTEP"}, {"ideld", 0, "    /  IDELD"},     {"cplevel", 0, "    /  CPLEVEL"},
    {"skcmed", 0, "    /  SKCMED"},   {"skcmean", 0, "    /  SKCMEAN"}, {"censtep", 0, "    /  CENSTEP"},
    {"modgal", 0, "    /  MODGAL"},   {"bbd", 0, "    /  BBD"},         {"ncosray", 0, "    /  NCOSRAY"},
    {"genlim", 0, "    /  GENLIM"},   {"sigfac", 0, "    /  SIGFAC"},   {"tef", 0, "    /  TEF"},
    {"zmct", 0, "    /  ZMCT"},       {"ck", 0, "    /  CK"},           {"nfgrid", 0, "    /  NFGRID"},
    {"adusat", 0, "    /  ADUSAT"},   {"der1x", 0, "    /  DER1X"},     {"ireadbk", 0, "    /  IREADBK"},
    {"isavebk", 0, "    /  ISAVEBK"}, {"bemags", 0, "    /  BEMAGS"},   {"bemagg", 0, "    /  BEMAGG"},
    {"ipreview", 0, "    /  IPREVIEW"}, {"iversion", 0, "    /  IVERSION"}, {"irefmin", 0, "    /  IREFMIN"},
    {"dmormag", 0, "    /  DMORMAG"}, {"imrobj", 0, "    /  IMROBJ"},   {"imerad", 0, "    /  IMERAD"},
    {"isdap", 0, "    /  ISDAP"},     {"isincs", 0, "    /  ISINCS"},   {"jsincs", 0, "    /  JSINCS"},
    {"bgfac", 0, "    /  BGFAC"},     {"bgmag", 0, "    /  BGMAG"},     {"inoise", 0, "    /  INOISE"},
    {"itrans", 0, "    /  ITRANS"},   {"nscrit", 0, "    /  NSCRIT"},   {"ilabel", 0, "    /  ILABEL"},
    {"red", 0, "    /  red"},         {"green", 0, "    /  green"},     {"blue", 0, "    /  blue"},
    {"hue", 0, "    /  hue"},         {"light", 0, "    / light"},      {"sat", 0, "    /  sat"},
    {"ici", 0, "    /  ici"},         {"ifitshead", 0, "    /  ifitshead"}, {"ixovfile", 0, "    /  ixovfile"},
    {"idhis", 0, "    /  idhis"},     {"nbuff", 0, "    /  nbuff"},     {"nu", 0, "    /  nu"},
    {"nv", 0, "    /  nv"},           {"icolor", 0, "    /  icolor"},   {"ipgdate", 0, "   /  ipgdate"},
    {"iastrom", 0, "   /  iastrom"},  {"icflag", 0, "   /  icflag"},    {"ibflag", 0, "   /  ibflag"},
    {"nposfil", 0, "   /  nposfil"},  {"nobmax", 0, "   /  nobmax"},    {"conthres", 0, "   /  conthres"},
    {"smsig", 0, "   /  smsig"},      {"thresky", 0, "   /  thresky"},  {"iobjdiam", 0, "   /  iobjdiam"},
    {"iobjsm", 0, "   /  iobjsm"},    {"dsup", 0, "   /  dsup"},        {"npsfsec", 0, "   /  npsfsec"},
    {"rrefmax", 0, "   /  rrefmax"},  {"raduclas", 0, "   /  raduclas"}, {"iorient", 0, "   /  iorientation"},
    {"ibyte", 0, "   /  byte switch"}, {"nsi", 0, "   /  nsi"},         {"nsj", 0, "   /  nsj"},
    {"nedge", 0, "   /  nedge"},      {"dsc", 1, "   /  dsc(1)"},      {"dsc", 2, "   /  dsc(2)"},
    {"dsc", 3, "   /  dsc(3)"},       {"difang", 0, "   /  difang"},    {"nvpsf", 0, "   /  nvpsf "},
    {"sseqmag", 0, "   /  sseqmag "}, {"splot", 0, "    /  SPLOT"},     {"hplot", 0, "    /  HPLOT"},
    {"xovpath", 0, "     / xov program path"}, {"imdir", 0, "     / image directory"},
    {"display", 0, "     / display platform"}, {"saoregname", 0, "     / sao region file name"},
}};

// The "set" listing in display order: headings print text, pauses carry empty text, and parm items
// name table entries. red and hue stand for their whole colour groups because their shared print
// functions show all three values. The listing includes iccen, which is shown even though "set"
// cannot change it.
const ParmListItem kListing[] = {
    {ParmListItem::heading, "  ..Photometry parameters --"},
    {ParmListItem::parm, "iapmin"},   {ParmListItem::parm, "napcen"},  {ParmListItem::parm, "npc"},
    {ParmListItem::parm, "der2x"},    {ParmListItem::parm, "der1x"},   {ParmListItem::parm, "iexap"},
    {ParmListItem::parm, "clpc"},     {ParmListItem::parm, "clsc"},    {ParmListItem::parm, "ccdgain"},
    {ParmListItem::parm, "adusat"},   {ParmListItem::parm, "ict"},     {ParmListItem::parm, "ise"},
    {ParmListItem::parm, "iprt"},     {ParmListItem::parm, "icradd"},  {ParmListItem::parm, "rmaxids"},
    {ParmListItem::parm, "midsadd"},  {ParmListItem::parm, "iapis"},   {ParmListItem::parm, "ideld"},
    {ParmListItem::parm, "irefmin"},  {ParmListItem::parm, "bgfac"},   {ParmListItem::parm, "bgmag"},
    {ParmListItem::parm, "sseqmag"},  {ParmListItem::parm, "npsfsec"}, {ParmListItem::parm, "rrefmax"},
    {ParmListItem::parm, "raduclas"},
    {ParmListItem::pause, ""},
    {ParmListItem::parm, "idcor"},    {ParmListItem::parm, "iccen"},   {ParmListItem::parm, "iskysec"},
    {ParmListItem::parm, "skcmed"},   {ParmListItem::parm, "skcmean"}, {ParmListItem::parm, "isdap"},
    {ParmListItem::parm, "imrobj"},   {ParmListItem::parm, "itercen"}, {ParmListItem::parm, "censtep"},
    {ParmListItem::heading, "   .. Object finding parameters "},
    {ParmListItem::parm, "iir"},      {ParmListItem::parm, "ior"},     {ParmListItem::parm, "rwd"},
    {ParmListItem::parm, "conthres"}, {ParmListItem::parm, "smsig"},   {ParmListItem::parm, "thresky"},
    {ParmListItem::parm, "iobjdiam"}, {ParmListItem::parm, "iobjsm"},  {ParmListItem::parm, "imerad"},
    {ParmListItem::parm, "nposfil"},  {ParmListItem::parm, "nobmax"},  {ParmListItem::parm, "dsc"},
    {ParmListItem::parm, "difang"},   {ParmListItem::parm, "nvpsf"},
    {ParmListItem::pause, ""},
    {ParmListItem::heading, "   ..Graphics/display parameters ..."},
    {ParmListItem::parm, "igraph"},   {ParmListItem::parm, "hplot"},   {ParmListItem::parm, "splot"},
    {ParmListItem::parm, "cplx"},     {ParmListItem::parm, "cplevel"}, {ParmListItem::parm, "itrans"},
    {ParmListItem::parm, "ilabel"},   {ParmListItem::parm, "ipgdate"}, {ParmListItem::parm, "ici"},
    {ParmListItem::parm, "iastrom"},  {ParmListItem::parm, "icflag"},  {ParmListItem::parm, "ibflag"},
    {ParmListItem::parm, "red"},      {ParmListItem::parm, "hue"},     {ParmListItem::parm, "icolor"},
    {ParmListItem::parm, "dsup"},     {ParmListItem::parm, "iorient"}, {ParmListItem::parm, "ibyte"},
    {ParmListItem::parm, "display"},  {ParmListItem::parm, "saoregname"},
    {ParmListItem::pause, ""},
    {ParmListItem::heading, "  ...Image simulation parameters.."},
    {ParmListItem::parm, "modgal"},   {ParmListItem::parm, "bbd"},     {ParmListItem::parm, "ncosray"},
    {ParmListItem::parm, "genlim"},   {ParmListItem::parm, "dmormag"}, {ParmListItem::parm, "sigfac"},
    {ParmListItem::parm, "tef"},      {ParmListItem::parm, "zmct"},    {ParmListItem::parm, "ck"},
    {ParmListItem::parm, "nfgrid"},   {ParmListItem::parm, "ireadbk"}, {ParmListItem::parm, "isavebk"},
    {ParmListItem::parm, "bemags"},   {ParmListItem::parm, "bemagg"},  {ParmListItem::parm, "ipreview"},
    {ParmListItem::pause, ""},
    {ParmListItem::heading, "   ..Miscellaneous parameters..."},
    {ParmListItem::parm, "ibell"},    {ParmListItem::parm, "ibackup"}, {ParmListItem::parm, "ibelltime"},
    {ParmListItem::parm, "iecho"},    {ParmListItem::parm, "isincf"},  {ParmListItem::parm, "isincs"},
    {ParmListItem::parm, "jsincs"},   {ParmListItem::parm, "ijflat"},  {ParmListItem::parm, "iversion"},
    {ParmListItem::parm, "inoise"},   {ParmListItem::parm, "nscrit"},  {ParmListItem::parm, "ifitshead"},
    {ParmListItem::parm, "ixovfile"}, {ParmListItem::parm, "imdir"},   {ParmListItem::parm, "xovpath"},
    {ParmListItem::parm, "idhis"},    {ParmListItem::parm, "nbuff"},   {ParmListItem::parm, "nu"},
    {ParmListItem::parm, "nv"},       {ParmListItem::parm, "nsi"},     {ParmListItem::parm, "nsj"},
    {ParmListItem::parm, "nedge"},    {ParmListItem::parm, "tape"},
};

}  // namespace

// The function-local static is built on first call, and C++ makes that initialisation happen once
// even when calls overlap. The vector lives until the program exits, so the returned span stays
// valid, and every ParmDef pointer handed out by findparm remains usable.
std::span<const ParmDef> parmtable() {
    static const std::vector<ParmDef> table = build_table();
    return table;
}

// A linear scan in table order, and the first entry whose name or alias equals the query wins.
const ParmDef* findparm(std::string_view name) {
    for (const ParmDef& p : parmtable())
        if (p.name == name || (!p.alias.empty() && p.alias == name)) return &p;
    // An unknown name gives null, which the caller must check before dereferencing.
    return nullptr;
}

// The span refers to the namespace-scope array, which lives for the whole run.
std::span<const ParmRecord> parmrecords() { return kRecords; }

// The span refers to a static array, so its length follows the initialiser and needs no separate
// count.
std::span<const ParmListItem> parmlisting() { return kListing; }

std::string default_xovpath() {
    // The program that is running, so that batch scripts start this same
    // xov; a path too long for the field falls back to the bare name.
    char buf[4096];
    // readlink does not add a terminating null and returns the byte count, or -1 on failure; it is
    // therefore given one byte less than the buffer, and the string is built from the count alone.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // The limit of 48 bytes equals the text width of the xovpath entry. Failure, an empty result
    // or a longer path all give the bare name "xov".
    if (n > 0 && n <= 48) return std::string(buf, static_cast<std::size_t>(n));
    return "xov";
}

// d{} zero-initialises the copy, so any field that no table entry reaches stays zero. at() turns a
// field address into a byte offset from the start of xovarm and returns -1 when that offset falls
// outside the first sizeof(PhotParm) bytes; such entries are skipped. Because offsets measured in
// xovarm are applied to the copy, a default lands correctly only where PhotParm lays out its
// fields at the same offsets.
PhotParm default_photparm() {
    // Each parameter of the user's record is set at its place in the copy.
    PhotParm d{};
    // Byte pointers are used so that subtraction yields offsets in bytes rather than in elements.
    const auto* base = reinterpret_cast<const char*>(&xovarm);
    const auto at = [&](const void* member) -> std::ptrdiff_t {
        // Fields of other global records give offsets unrelated to xovarm; the range test below is
        // what excludes them.
        const std::ptrdiff_t off = static_cast<const char*>(member) - base;
        return off >= 0 && off < static_cast<std::ptrdiff_t>(sizeof(PhotParm)) ? off : -1;
    };
    // Writes go into the local copy at the same offsets, and the global xovarm is never touched.
    auto* copy = reinterpret_cast<char*>(&d);
    for (const ParmDef& p : parmtable()) {
        // Integer defaults are stored as floats and truncated back to int. For example, iapmin's
        // {3} becomes 3.0f and then 3; 50,000,000 for nbuff is exactly representable as a float,
        // so it comes back unchanged. Text entries match neither branch and are not copied.
        if (p.kind == ParmKind::integer && at(p.ip) >= 0) {
            *reinterpret_cast<int*>(copy + at(p.ip)) = static_cast<int>(p.def[0]);
        } else if ((p.kind == ParmKind::real || p.kind == ParmKind::triple) && at(p.rp) >= 0) {
            // A real entry writes one float and a triple writes three consecutive floats; for clpc
            // that is 0.3, 0.2 and -0.35 starting at its offset.
            float* v = reinterpret_cast<float*>(copy + at(p.rp));
            for (int k = 0; k < (p.kind == ParmKind::triple ? 3 : 1); ++k) v[k] = p.def[k];
        }
    }
    // Returned by value, so the caller gets an independent record of defaults.
    return d;
}

}  // namespace xov
