/*
 * Maps typed command words to routine calls. Each do_ binding reads the parsed command's integer,
 * real and text arguments (m.cmd.I, R, T), builds the frame views from m.kf, and calls one
 * routine, passing the mode the table gives for the matched word. dispatch walks the rows of
 * cmdtable() in order. A words row compares the trimmed command word with each of its words. A
 * level row runs its binding whatever the word. The guard row clears the arguments unless the
 * first one is a user frame, so every row after it sees the checked form. A binding that returns
 * true ends the search; false lets later rows try.
 */
#include "interp/commandpics.h"
#include "interp/cmdtable.h"

#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "display/hdrfix.h"
#include "display/contour.h"
#include "display/cuts.h"
#include "display/grayplot.h"
#include "display/pgdevice.h"
#include "display/longslit.h"
#include "display/twolevel.h"
#include "display/xyplot.h"
#include "display/printz.h"
#include "display/chckcn.h"
#include "display/scrdis.h"
#include "display/saocrbp.h"
#include "imageops/arith.h"
#include "imageops/badpix.h"
#include "imageops/connarea.h"
#include "imageops/convolve.h"
#include "imageops/cosray.h"
#include "imageops/crmap2.h"
#include "imageops/cubflat.h"
#include "imageops/medianfilter.h"
#include "imageops/move.h"
#include "imageops/parith.h"
#include "imageops/pixelmaps.h"
#include "imageops/repix.h"
#include "imageops/selflat.h"
#include "imageops/smooth.h"
#include "imageops/slitmasks.h"
#include "imageops/subimage.h"
#include "imageops/transforms.h"
#include "imageops/twoframe.h"
#include "imageops/zeroorder.h"
#include "objects/centroid_cmd.h"
#include "objects/finder.h"
#include "objects/finder_cmd.h"
#include "objects/posmatch.h"
#include "objects/recenter_cmd.h"
#include "objects/refmatch.h"
#include "objects/transfit.h"
#include "photometry/aucp.h"
#include "photometry/autophot.h"
#include "photometry/autoref_cmd.h"
#include "photometry/crowdphot.h"
#include "photometry/morphology.h"
#include "photometry/neighbours.h"
#include "photometry/phot1.h"
#include "photometry/psph.h"
#include "photometry/starmask.h"
#include "photometry/surfphot.h"
#include "objects/rejects_cmd.h"
#include "objects/listcmds.h"
#include "objects/posfile_cmd.h"
#include "interp/geometry.h"
#include "common/inputs.h"
#include "interp/help.h"
#include "interp/macro.h"
#include "interp/smallcmds.h"
#include "numeric/calc.h"
#include "numeric/pstat.h"
#include "numeric/randfront.h"
#include "numeric/regionsky.h"
#include "numeric/stripsky.h"
#include "picfile/fitsread.h"
#include "picfile/fitswrite.h"
#include "interp/command.h"
#include "interp/displaylevel.h"
#include "interp/mfolevel.h"
#include "interp/posflevel.h"
#include "interp/sectionlevel.h"
#include "picfile/headerstore.h"
#include "interp/setparm.h"
#include "picfile/picdir.h"
#include "pipeline/bleedmap.h"
#include "pipeline/brightstars.h"
#include "pipeline/chipshift.h"
#include "pipeline/chipstats.h"
#include "pipeline/ctrlfile.h"
#include "pipeline/ghostmask.h"
#include "pipeline/maskfiles.h"
#include "pipeline/maskframe.h"
#include "pipeline/satpix.h"
#include "pipeline/settqspipe.h"
#include "pipeline/tqspipe.h"
#include "psf/galfitdri.h"
#include "psf/psfadd.h"
#include "psf/psfmatch.h"
#include "psf/psfsub.h"
#include "psf/setgalfit.h"
#include "psf/sincshif.h"
#include "psf/smopsf.h"
#include "simulation/gaussmake.h"
#include "simulation/simdriver.h"
#include "simulation/simread.h"

namespace xov {

namespace {

// Bindings: each passes the arguments its routine takes.

bool do_pset(MainState& m, int mode) { return settqspipe(m.cmd.T(1), m.cmd.T(2), m.cmd.I(2), m.cmd.R(2), mode); }
// Takes the same argument layout as "pset": the first and second text arguments, then the second
// integer and second real.
bool do_gset(MainState& m, int mode) { return setgalfit(m.cmd.T(1), m.cmd.T(2), m.cmd.I(2), m.cmd.R(2), mode); }
bool do_end(MainState& m, int) { return endmacro(m); }
// The macro name is cut to its first 20 characters before gomacro sees it. The mode goes through
// unchanged: 1, 2 and 3 for mac1 to mac3, and 0 for "macr".
bool do_macro(MainState& m, int mode) { return gomacro(m, m.cmd.T(1).substr(0, 20), mode); }
bool do_hist(MainState& m, int) { return tycomm(m.hist); }
// Reads none of the command's arguments. The sizes come from the shared buffsize, and the last
// argument is fixed at 0.
bool do_msiz(MainState& m, int) { return maxsize(buffsize.nu, buffsize.nv, m.kf, buffsize.nbuff, 0); }
// The mode chooses among box, boxa, boxc and boxe (0 to 3). Five integers and the second text
// argument pass through unchanged.
bool do_box(MainState& m, int mode) {
    return makebox(m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), m.cmd.I(4), m.cmd.I(5), m.cmd.T(2), mode);
}
// The first integer argument and the buffer sizes in buffsize are handed to size.
bool do_size(MainState& m, int) { return size(m.cmd.I(1), buffsize.nu, buffsize.nv, m.kf); }

// The parameter name is cut to 12 characters and its text value to 55. Both "parm" and "set"
// arrive here with mode 1.
bool do_set(MainState& m, int mode) {
    return setparm(m.cmd.T(1).substr(0, 12), m.cmd.I(2), m.cmd.R(2), m.cmd.T(2).substr(0, 55), mode, m.kf);
}
// Mode 0 ("dir") passes "TT"; any other mode ("dirp", mode 1) passes "LP".
bool do_dir(MainState& m, int mode) { return wdirec(mode == 0 ? "TT" : "LP", m.cmd.I(1), m.cmd.I(2), m.kf); }
bool do_del(MainState& m, int) { return deldir(0, m.cmd.T(1)); }

// Writes the session history m.hist under the name given in the first text argument.
bool do_savh(MainState& m, int) { return comfil(m.cmd.T(1), m.hist); }
bool do_gran(MainState&, int mode) { return genrandoms(mode); }
// The table gives nega, posi, rple and rpge the modes 3, 4, 1 and 2, so the mode does not follow
// the order of the words.
bool do_search(MainState& m, int mode) {
    return searchpix(m.cmd.I(1), m.cmd.I(2), m.cmd.T(2), m.cmd.T(3), mode, command_pics(m.kf));
}
bool do_curp(MainState& m, int mode) { return curpos(m.cmd.I(1), mode, command_pics(m.kf)); }
bool do_rand(MainState&, int) { return randomcheck(); }
// ir is a local set to 0. Whatever value it holds after the call is not used, and the final 0 is
// fixed.
bool do_rdis(MainState& m, int mode) {
    int ir = 0;
    return rdkfits(m.cmd.I(1), m.cmd.T(2), mode, command_pics(m.kf), ir, 0);
}
bool do_rdf(MainState& m, int) { return rdirfil(m.cmd.I(1), m.cmd.T(2), command_pics(m.kf)); }
bool do_fkey(MainState& m, int) { return fitsvals(m.cmd.I(1), m.kf); }
bool do_head(MainState& m, int) { return headout(m.cmd.I(1), m.cmd.T(1), xovarm.ifitshead, m.kf); }

// As in do_rdis, ir is a local whose value after the call is dropped.
bool do_wdis(MainState& m, int mode) {
    int ir = 0;
    return wdkfits(m.cmd.I(1), m.cmd.T(2), mode, command_pics(m.kf), ir);
}
bool do_cc(MainState&, int) { return arithm(); }
bool do_help(MainState& m, int) { return help("TT", m.cmd.T(1)); }
bool do_phel(MainState&, int) { return help("LP", ""); }
// mosaicom and xovcomtv take the whole state. In the table both sit on level rows, so they are
// tried for every word that reaches them, and their own result alone decides whether the search
// stops there.
bool do_mosaicom(MainState& m, int) { return mosaicom(m); }
bool do_xovcomtv(MainState& m, int) { return xovcomtv(m); }
// The window statistics use the current box.
bool do_psta(MainState& m, int mode) {
    // The zeros for the line and the corners leave pstat to work from its box. ave, sig and npix
    // receive results that this binding drops.
    float ave = 0.0f, sig = 0.0f;
    int npix = 0;
    return pstat(m.cmd.I(1), 0, 0, 0, 0, ave, sig, npix, mode, command_pics(m.kf));
}
// A column or row given on the command line takes the modes 6 to 9; without
// one the routine asks for it.
bool do_csta(MainState& m, int mode) {
    float ave = 0.0f, sig = 0.0f;
    int npix = 0;
    const int line = m.cmd.I(2);
    // The table gives csta, rsta, cmod and rmod the modes 2, 4, 3 and 5. A nonzero second argument
    // adds 4, so "csta 3 100" runs mode 6 and "rmod 3 50" runs mode 9. A zero second argument
    // keeps the table's mode.
    return pstat(m.cmd.I(1), line, 0, 0, 0, ave, sig, npix, line == 0 ? mode : mode + 4, command_pics(m.kf));
}

// sky, sig and nsky are outputs that are not read after the call. The one-space text is passed as
// the last argument.
bool do_sky(MainState& m, int) {
    float sky = 0.0f, sig = 0.0f;
    int nsky = 0;
    return csky(m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), sky, sig, nsky, command_pics(m.kf), " ");
}
// The span views the five integer arguments in slots 1 to 5 of m.cmd.nfr and skips slot 0, the
// same view int_args builds below.
bool do_gsky(MainState& m, int) { return stripmode(std::span<int, 5>(m.cmd.nfr.data() + 1, 5), command_pics(m.kf)); }
bool do_rbst(MainState&, int) { return bstarlis(); }

bool do_pend(MainState&, int) { return pgclose(); }
// The device words of "rowp" and "colp" are those of arguments 3 and 4:
// the band's second limit stands for the default device.
bool do_cscut(MainState& m, int mode) {
    // The graphics setting xovarm.igraph passes through. The table gives mode 1 to "colp" and 0 to
    // "rowp".
    return cscut(m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), m.cmd.T(3), m.cmd.T(4), mode, xovarm.igraph, command_pics(m.kf));
}
bool do_ptsp(MainState& m, int) { return p2ptcut({m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), m.cmd.I(4), m.cmd.I(5)}, command_pics(m.kf)); }
bool do_nass(MainState& m, int) { return nodshuf(m.cmd.I(1), command_pics(m.kf)); }
bool do_pltf(MainState&, int mode) { return plotfile(mode); }
bool do_specext(MainState& m, int mode) { return specext(m.cmd.I(1), mode, command_pics(m.kf)); }
bool do_spskysub(MainState& m, int mode) { return spskysub(m.cmd.I(1), mode, command_pics(m.kf)); }
// The modes 0, 1 and 2 come from hard, nhar and nplt. The date setting xovarm.ipgdate passes
// through.
bool do_hard(MainState& m, int mode) {
    return pghard({m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), m.cmd.I(4), m.cmd.I(5)}, m.cmd.T(2), m.cmd.T(3), mode, xovarm.ipgdate,
                  command_pics(m.kf));
}
bool do_sdis(MainState& m, int) {
    std::array<int, 5> nfra{m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), m.cmd.I(4), m.cmd.I(5)};
    return scrdis(nfra, m.cmd.T(2), command_pics(m.kf));
}
// nfr is a local copy, so nothing chckcn does to it reaches the parsed command. The table gives
// "ccen" mode 1.
bool do_ccen(MainState& m, int mode) {
    int nfr = m.cmd.I(1);
    return chckcn(nfr, mode, command_pics(m.kf));
}
bool do_tty(MainState& m, int mode) {
    return printz({m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), m.cmd.I(4), m.cmd.I(5)}, m.cmd.T(2), mode, command_pics(m.kf));
}
// A word beginning with "/" after the frame is the device, wherever it
// stands, and the two arguments after the frame beside it are the centre.
// Without one the device is argument 2 (a number there is the centre's I
// and stands for the default device) and the centre arguments 2 and 3.
bool do_cplt(MainState& m, int mode) {
    // The device defaults to argument 2. The loop below moves it to the first of arguments 2 to 5
    // whose text begins with "/".
    int dev = 2;
    for (int k = 2; k <= 5; ++k)
        if (m.cmd.T(k).starts_with('/')) {
            dev = k;
            break;
        }
    std::array<int, 2> centre{};
    // The first two integer arguments from 2 on become the centre, skipping the device slot only
    // when it really holds a "/" word. For "cplt 3 100 /xs 200", dev is 3 and the centre is (100,
    // 200). For "cplt 3 100 200", dev stays 2, the centre is (100, 200), and contourpg receives
    // the text "100" as its device.
    for (int k = 2, n = 0; k <= 5 && n < 2; ++k) {
        if (k == dev && m.cmd.T(k).starts_with('/')) continue;
        centre[static_cast<std::size_t>(n++)] = m.cmd.I(k);
    }
    // "cplt" passes mode 0 and "cpl" mode 1. Both share this binding.
    return contourpg(m.cmd.I(1), m.cmd.T(dev), centre[0], centre[1], mode, command_pics(m.kf));
}
// The device word is argument 2; "pgsh" plots frame 1 on the hard-copy
// device whatever the command line holds.
bool do_pgim(MainState& m, int mode) { return pgshow(m.cmd.I(1), m.cmd.T(2), mode, command_pics(m.kf)); }
// Nothing from the command line is read. Only the table's mode (0) and the frame views go to
// pgshow2.
bool do_pgsh(MainState& m, int mode) { return pgshow2(mode, command_pics(m.kf)); }
// "make": the frame and its size, then the test picture.
bool do_make(MainState& m, int) {
    int nfr = m.cmd.I(1);
    // A first argument of 0 lets querynfr ask for the frame. Any answer other than kQnfrDone ends
    // the command and returns true, so dispatch stops here without making anything.
    if (querynfr(nfr, m.kf, 0) != kQnfrDone) return true;
    // The result of size is ignored, so make runs even if sizing reports a failure.
    size(nfr, buffsize.nu, buffsize.nv, m.kf);
    return make(nfr, command_pics(m.kf));
}
bool do_rpsm(MainState& m, int) { return simposf(m.cmd.I(1), m.kf); }
bool do_gendri(MainState& m, int mode) { return gendri(m.cmd.I(1), mode, command_pics(m.kf)); }
// The words move, comm, hop, cmsi, csim, wind and cwin only print this notice. Returning true ends
// the search, so these words never reach a later row or the closing level row.
bool do_retired(MainState&, int) {
    outln(ff("  +++ Command word has been changed, see ", "\"help\"", " +++"));
    return true;
}

bool do_par(MainState& m, int) { return parith(m.cmd.T(1), m.cmd.T(2), command_pics(m.kf)); }
bool do_pdiv(MainState& m, int) { return pdiv(m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), m.cmd.R(4), command_pics(m.kf)); }
// The table's mode is not passed on; a literal 0 goes in its place. op and cons start as a blank
// and zero and are not read after the call.
bool do_car(MainState& m, int) {
    char op = ' ';
    float cons = 0.0f;
    return carith(m.cmd.I(1), op, cons, m.cmd.T(2), m.cmd.T(3), 0, command_pics(m.kf));
}
// "sum" passes mode 0 and "aver" mode 1. Three frame arguments pass unchanged.
bool do_sum(MainState& m, int mode) { return sumpic(m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), mode, command_pics(m.kf)); }

bool do_shr(MainState& m, int) { return shrink(m.cmd.I(1), m.cmd.R(2), command_pics(m.kf)); }
bool do_shk(MainState& m, int) { return shrinki(m.cmd.I(1), m.cmd.I(2), command_pics(m.kf)); }
bool do_mirror(MainState& m, int mode) { return mirror(m.cmd.I(1), mode, command_pics(m.kf)); }
bool do_rot90(MainState& m, int mode) { return rot90(m.cmd.I(1), mode, command_pics(m.kf)); }
// shif, shtr and isht give the modes 0, 1 and 2. Here the mode is the last argument, after the
// frame views.
bool do_shift(MainState& m, int mode) { return shiftp(m.cmd.I(1), m.cmd.R(2), m.cmd.R(3), command_pics(m.kf), mode); }
bool do_sshi(MainState& m, int) { return sincshif(m.cmd.I(1), m.cmd.R(2), m.cmd.R(3), command_pics(m.kf)); }
bool do_smps(MainState& m, int) { return smopsfd(m.cmd.I(1), command_pics(m.kf)); }
bool do_psfm(MainState& m, int) { return matpsf(m.cmd.I(1), m.cmd.I(2), command_pics(m.kf)); }
bool do_cpsf(MainState& m, int) { return cenpsf(m.cmd.I(1), m.cmd.I(2), command_pics(m.kf)); }
bool do_psfs(MainState& m, int) { return psfsub(m.cmd.I(1), m.cmd.T(2), command_pics(m.kf)); }
bool do_mpsf(MainState& m, int) { return mpsfsub(m.cmd.I(1), m.cmd.T(2), command_pics(m.kf)); }
bool do_psfa(MainState& m, int) { return psfadd(m.cmd.I(1), m.cmd.I(2), command_pics(m.kf)); }
bool do_rot(MainState& m, int) { return rotate(m.cmd.I(1), m.cmd.R(2), m.cmd.R(3), m.cmd.R(4), command_pics(m.kf)); }
// The second argument of smooth is fixed at 0. "smoo" gives mode 1 and "tsmo" mode 0.
bool do_smooth(MainState& m, int mode) { return smooth(m.cmd.I(1), 0, mode, command_pics(m.kf)); }
bool do_magn(MainState& m, int mode) { return magn(m.cmd.I(1), mode, command_pics(m.kf)); }
// The corners start at zero, which lets trimp obtain them itself. Whatever trimp leaves in i1 to
// j2 is dropped.
bool do_trim(MainState& m, int mode) {
    int i1 = 0, i2 = 0, j1 = 0, j2 = 0;
    return trimp(m.cmd.I(1), i1, i2, j1, j2, mode, command_pics(m.kf));
}
bool do_medp(MainState& m, int) { return smedian(m.cmd.T(1), m.cmd.I(2), m.cmd.I(3), command_pics(m.kf)); }

bool do_border(MainState& m, int mode) { return bpborder(m.cmd.I(1), mode, command_pics(m.kf)); }
bool do_padm(MainState& m, int mode) { return padmap(m.cmd.I(1), command_pics(m.kf), mode); }
// The result of conarea is not looked at. The binding always returns true, so "cona" never falls
// through to later rows.
bool do_cona(MainState& m, int mode) {
    std::array<int, 5> args{m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), m.cmd.I(4), m.cmd.I(5)};
    conarea(args, mode, command_pics(m.kf));
    return true;
}
bool do_csee(MainState& m, int) { return conseed({m.cmd.I(1), m.cmd.I(2), m.cmd.I(3)}, command_pics(m.kf)); }

bool do_crbp(MainState& m, int mode) { return crbpix(mode, command_pics(m.kf)); }
bool do_bpfix(MainState& m, int mode) { return bpfix(m.cmd.I(1), m.cmd.I(2), mode, command_pics(m.kf)); }
// The modes are 1, 3, -1 and -3 for scbc, scbr, flbc and flbr, and 0 and 2 for csmo and rsmo,
// which share this binding. The empty braces pass no list, and medsig and medmode are dropped.
bool do_scbc(MainState& m, int mode) {
    float medsig = 0.0f, medmode = 0.0f;
    return scbc(m.cmd.I(1), {}, m.cmd.T(2), mode, medsig, medmode, command_pics(m.kf));
}
bool do_fudg(MainState& m, int) { return fudge(m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), m.cmd.I(4), command_pics(m.kf)); }
bool do_rpbd(MainState& m, int) { return repborder(m.cmd.I(1), m.cmd.I(2), m.cmd.T(2), command_pics(m.kf)); }
bool do_cmas(MainState& m, int) { return mkmask(m.cmd.I(1), m.cmd.I(2), command_pics(m.kf)); }
bool do_rdgh(MainState&, int) { return rdghostpoly(); }
bool do_saoc(MainState& m, int mode) { return saocrbp(m.cmd.I(1), xovarm.iorient, mode, m.kf); }
// The mode arrives as inew: 1 for "bldm" and 0 for "+bld". The other two trailing arguments are
// fixed at 0.
bool do_bldm(MainState& m, int inew) { return bleedmap(m.cmd.I(1), m.cmd.I(2), command_pics(m.kf), 0, inew, 0); }
// The mode arrives as ipar. "pmk0" and "pmf0" pass 0, and "pmk1" and "pmf1" pass 1.
bool do_maskpipe(MainState& m, int ipar) { return maskpipe(m.cmd.I(1), m.cmd.I(2), ipar, 0, command_pics(m.kf)); }
bool do_pstm(MainState& m, int) { return frstdri(command_pics(m.kf)); }
bool do_cshi(MainState& m, int) { return mulshdri(m.cmd.I(1), m.cmd.I(2), command_pics(m.kf)); }
bool do_pipe(MainState& m, int mode) { return tqspipe(m.cmd.I(1), m.cmd.I(2), mode, command_pics(m.kf)); }
bool do_pipa(MainState& m, int) { return tqspipeadd(m.cmd.I(1), m.cmd.I(2), command_pics(m.kf)); }
bool do_kelv(MainState& m, int mode) { return kelvsdr(m.cmd.I(1), m.cmd.I(2), mode, command_pics(m.kf)); }
bool do_pout(MainState&, int) { return polywrt(); }
// The magnitude limits come from xovarm.bsmag1 and bsmag2, and the switch from pipeparm.igetstar.
// Only the first argument is taken from the command line.
bool do_getstar(MainState& m, int) {
    return usnodri(m.cmd.I(1), m.kf, xovarm.bsmag1, xovarm.bsmag2, pipeparm.igetstar);
}
bool do_rpsa(MainState& m, int) {
    int nfr = m.cmd.I(1), top = m.cmd.I(2);
    return fixsatpix(nfr, top, command_pics(m.kf));
}

// A fixed view of five integers in slots 1 to 5 of m.cmd.nfr. It needs nfr to hold at least six
// entries and leaves slot 0 out.
std::span<const int, 5> int_args(const MainState& m) { return std::span<const int, 5>(m.cmd.nfr.data() + 1, 5); }
// The three median-filter bindings pass the five integer arguments. The trailing integers are
// fixed at 0, and the table's mode is ignored.
bool do_medf(MainState& m, int) { return medfil(int_args(m), 0, 0, command_pics(m.kf)); }
bool do_mdfi(MainState& m, int) { return medfil2(int_args(m), 0, command_pics(m.kf)); }
bool do_mfbf(MainState& m, int) { return medfil3(int_args(m), 0, command_pics(m.kf)); }

// lmed, pflt and lflt give the modes 2, 0 and 1. The fourth argument is fixed at 0.
bool do_cubflat(MainState& m, int mode) { return cubflat(m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), 0, mode, command_pics(m.kf)); }

bool do_sfla(MainState& m, int) { return selflat(m.cmd.I(1), m.cmd.T(2), command_pics(m.kf)); }
// Arguments 2 and 3 form the range. "rfla" passes mode 0 and "prfl" mode 1. The do_flatcol binding
// below works the same way with "cfla" and "pcfl".
bool do_flatrow(MainState& m, int mode) {
    return flatrow(m.cmd.I(1), FlatRanges{m.cmd.I(2), m.cmd.I(3)}, mode, command_pics(m.kf), xovarm.ijflat, xovarm.iprt);
}
bool do_flatcol(MainState& m, int mode) {
    return flatcol(m.cmd.I(1), FlatRanges{m.cmd.I(2), m.cmd.I(3)}, mode, command_pics(m.kf), xovarm.ijflat, xovarm.iprt);
}

bool do_clcr(MainState& m, int mode) { return clcos(m.cmd.I(1), m.cmd.I(2), mode, command_pics(m.kf)); }
// combine2's placing stays at its default, shift_only, so the shift is asked for interactively. No
// mode is taken from the table.
bool do_wtav(MainState& m, int) { return combine2(m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), command_pics(m.kf)); }

// The threshold xovarm.nscrit and the width xovarm.rwd come from shared settings. The modes 0, 1
// and 2 come from crm1, crmo and crms.
bool do_crmap(MainState& m, int mode) {
    return cosraymap(m.cmd.I(1), m.cmd.I(2), xovarm.nscrit, mode, xovarm.rwd, command_pics(m.kf));
}
bool do_objm(MainState& m, int) { return objmask(m.cmd.I(1), m.cmd.I(2), command_pics(m.kf)); }
bool do_repix(MainState& m, int mode) { return repix(m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), mode, command_pics(m.kf)); }
bool do_rppr(MainState& m, int) { return ratrepix(0, command_pics(m.kf)); }
bool do_ssca(MainState& m, int) { return ssscale(m.cmd.I(1), command_pics(m.kf)); }
bool do_cut(MainState& m, int) { return cutpic(m.cmd.I(1), m.cmd.I(2), command_pics(m.kf)); }
bool do_past(MainState& m, int) { return paste(m.cmd.I(1), m.cmd.I(2), command_pics(m.kf)); }
bool do_lmap(MainState& m, int) { return linmap(m.cmd.I(1), command_pics(m.kf)); }
bool do_lsub(MainState& m, int) { return linsub(m.cmd.I(1), command_pics(m.kf)); }
bool do_shifsum(MainState& m, int mode) { return shifsum(m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), mode, command_pics(m.kf)); }
bool do_fixz(MainState& m, int) { return fixzerord(m.cmd.I(1), command_pics(m.kf)); }
bool do_spma(MainState& m, int) { return spectromask(m.cmd.I(1), command_pics(m.kf)); }
bool do_spbx(MainState& m, int) { return pickspecbox(m.cmd.I(1), m.cmd.I(2), command_pics(m.kf)); }
bool do_mfo(MainState& m, int) {
    // The history's queue is cancelled before mulfil takes over the session. do_posf does the same
    // before posfil.
    cancelqueue(m.hist);
    return mulfil(m);
}
bool do_posf(MainState& m, int) {
    cancelqueue(m.hist);
    return posfil(m);
}
bool do_pfli(MainState& m, int) { return pfbound(m.cmd.I(1), command_pics(m.kf)); }
bool do_objn(MainState& m, int) { return objnum(m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), command_pics(m.kf)); }
// js1 is a local copy of the second argument. The modes are 0 for "rpof", -1 and -2 for "rpau" and
// "rrpa", and 1 for "rrpo".
bool do_rpof(MainState& m, int mode) {
    int js1 = m.cmd.I(2);
    return rpof(m.cmd.I(1), m.cmd.T(2), js1, mode, command_pics(m.kf));
}
bool do_cent(MainState& m, int mode) {
    std::array<int, 5> nfra{m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), m.cmd.I(4), m.cmd.I(5)};
    return dpcent(nfra, command_pics(m.kf), mode);
}
// The nine finder words map to the modes 0, 2, 7, 3, 1, -1, -2, 4 and 6. The text, real and
// saturation arguments pass unchanged.
bool do_find(MainState& m, int mode) {
    int nfr = m.cmd.I(1);
    // "satf" keeps the peaks at the pipeline's saturation level.
    return finobd(nfr, m.cmd.T(2), m.cmd.T(3), m.cmd.R(4), mode, command_pics(m.kf), pipeparm.adusatpipe);
}
bool do_rejp(MainState& m, int) { return rchkpos(m.cmd.I(1), command_pics(m.kf)); }
bool do_rejh(MainState& m, int) { return chalopos(m.cmd.I(1), m.cmd.I(2), command_pics(m.kf)); }
bool do_acen(MainState& m, int mode) { return ccenter(m.cmd.I(1), mode, command_pics(m.kf)); }
bool do_smat(MainState& m, int mode) {
    // iret starts at kMatchFailed and is not read after the call. The constant 1 is passed before
    // the mode, which is 0 for "smat" and 1 for "smap".
    int iret = kMatchFailed;
    // The start shift is asked; "smap" names its log with the pipeline's
    // chip number.
    MatchSetup ms;
    ms.chip = pipeparm.jchip;
    ms.adusat = xovarm.adusat;
    ms.centring = user_centroid_rules();
    return simposmat(m.cmd.I(1), xovarm.iir, iret, 1, mode, ms, command_pics(m.kf));
}
bool do_spho(MainState& m, int mode) { return surpho(m.cmd.I(1), m.cmd.T(2), mode, command_pics(m.kf)); }
bool do_isop(MainState& m, int) { return isophot({m.cmd.I(1), m.cmd.I(2)}, command_pics(m.kf)); }
// "phot", "1pho" and "lpho" give the modes 0, 1 and 2. do_auph also serves "see" with mode 3.
bool do_phot(MainState& m, int mode) {
    std::array<int, 5> nfra{m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), m.cmd.I(4), m.cmd.I(5)};
    return phodri(nfra, m.cmd.T(2), m.cmd.T(3), mode, command_pics(m.kf));
}
bool do_auph(MainState& m, int mode) {
    std::array<int, 5> nfra{m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), m.cmd.I(4), m.cmd.I(5)};
    return apdri(nfra, m.cmd.T(2), m.cmd.T(3), mode, command_pics(m.kf));
}
// Only four frame arguments go to xovdri and sapdri. The aperture limit comes from
// pipeparm.iapmaxpipe.
bool do_xovh(MainState& m, int mode) {
    return xovdri({m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), m.cmd.I(4)}, m.cmd.T(2), m.cmd.T(3), mode, command_pics(m.kf), pipeparm.iapmaxpipe);
}
bool do_psph(MainState& m, int mode) {
    return sapdri({m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), m.cmd.I(4)}, m.cmd.T(2), m.cmd.T(3), mode, command_pics(m.kf), pipeparm.iapmaxpipe);
}
bool do_aucp(MainState& m, int) {
    std::array<int, 5> nfra{m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), m.cmd.I(4), m.cmd.I(5)};
    return acpdri(nfra, m.cmd.T(2), m.cmd.T(3), command_pics(m.kf));
}
bool do_mskf(MainState& m, int) { return nmaskfile(m.cmd.I(1), command_pics(m.kf)); }
// The user's "aref": asked for what is missing, the diameter offered first
// being the pipeline's setting.
bool do_aref(MainState& m, int mode) {
    // The search settings start from the pipeline's aperture limit and the concentration
    // parameters taken from xovarm.
    RefSearch s;
    s.caller.aperture_limit = pipeparm.iapmaxpipe;
    s.parm = concentration_parm(xovarm);
    bool tested = false;
    // autoref sets tested. It is handed to keep_concentration_settings after the call whether or
    // not the command was done.
    const bool done = autoref(m.cmd.I(1), command_pics(m.kf), mode, s, &tested);
    keep_concentration_settings(tested);
    return done;
}
bool do_morp(MainState& m, int) { return morphdri(m.cmd.I(1), command_pics(m.kf)); }
bool do_fhdr(MainState& m, int mode) { return fixhdr(m.cmd.I(1), mode); }
bool do_galf(MainState& m, int) { return galfitdri(m.cmd.I(1), command_pics(m.kf)); }
bool do_skma(MainState& m, int) { return skymask(m.cmd.I(1), command_pics(m.kf)); }
bool do_ftra(MainState& m, int mode) { return transfdri(m.cmd.I(1), m.cmd.I(2), command_pics(m.kf), mode); }
bool do_tran(MainState& m, int) { return tposdri(m.cmd.I(1), command_pics(m.kf)); }
// mode: the coefficient switch plus twice the transform switch.
bool do_posm(MainState& m, int mode) { return posmatch(m.cmd.I(1), m.cmd.I(2), mode % 2, mode / 2, command_pics(m.kf)); }
bool do_csli(MainState& m, int) { return centslit(m.cmd.I(1), command_pics(m.kf)); }
bool do_conv(MainState& m, int) { return convolve(m.cmd.I(1), m.cmd.I(2), m.cmd.I(3), command_pics(m.kf)); }
bool do_addn(MainState& m, int) { return addnoise(m.cmd.I(1), command_pics(m.kf)); }
bool do_cr2o(MainState& m, int mode) { return clcosa(m.cmd.I(1), m.cmd.I(2), mode, command_pics(m.kf)); }
bool do_crm2(MainState& m, int mode) {
    // The shared settings xovarm.iir and xovarm.ior pass through. "crm2" passes mode 0.
    return clcosb(m.cmd.I(1), m.cmd.I(2), xovarm.iir, xovarm.ior, mode, command_pics(m.kf));
}

bool do_copy(MainState& m, int) {
    int from = m.cmd.I(1);
    // The source frame is asked for with 1 as querynfr's third argument and must be loaded. A
    // declined query or an empty frame ends the command with true.
    if (querynfr(from, m.kf, 1) != kQnfrDone) return true;
    if (!frame_loaded(from)) return true;
    int to = m.cmd.I(2);
    // The target is asked for with 2 as the third argument. Whatever move returns, the command
    // counts as done.
    if (querynfr(to, m.kf, 2) != kQnfrDone) return true;
    move(from, to, command_pics(m.kf));
    return true;
}

using K = RowKind;

}  // namespace

// Built once, on the first call, as a function-local static. The order of the rows matters: the
// first binding that returns true takes the command. The rows above the guard row see the
// arguments exactly as typed. The same word may appear in more than one row (rpof, for example)
// and still reach a later row if an earlier binding returns false.
const std::vector<CmdRow>& cmdtable() {
    // The rows in the order in which they are tested; a row without a
    // routine (null) lets its words run on down the table.
    static const std::vector<CmdRow> table = {
        // Rows tested with the arguments as typed.
        {K::words, {"parm", "set"}, {1, 1}, do_set, "setparm"},
        {K::words, {"pset"}, {1}, do_pset, "settqspipe"},
        {K::words, {"gset"}, {1}, do_gset, "setgalfit"},
        {K::words, {"pltf"}, {1}, do_pltf, "plotfile"},
        {K::words, {"help"}, {}, do_help, "help"},
        {K::words, {"phel"}, {}, do_phel, "help"},
        {K::words, {"end"}, {}, do_end, "endmacro"},
        {K::words, {"mac1", "mac2", "mac3", "macr"}, {1, 2, 3, 0}, do_macro, "gomacro"},
        {K::words, {"hist"}, {}, do_hist, "tycomm"},
        {K::words, {"savh"}, {}, do_savh, "comfil"},
        {K::words, {"msiz"}, {}, do_msiz, "maxsize"},
        {K::words, {"cc"}, {}, do_cc, "arithm"},
        {K::words, {"gran", "uran"}, {1, 0}, do_gran, "genrandoms"},
        {K::words, {"crbp", "+crb", "crbd"}, {0, -1, 1}, do_crbp, "crbpix"},
        {K::words, {"cmas"}, {}, do_cmas, "mkmask"},
        {K::words, {"mkhd", "mkms", "kelv"}, {0, 1, 2}, do_kelv, "kelvsdr"},
        {K::words, {"bldm", "+bld"}, {1, 0}, do_bldm, "bleedmap"},
        {K::words, {"saoc", "saop"}, {0, 1}, do_saoc, "saocrbp"},
        {K::words, {"mbdi", "mbdo"}, {0, 1}, do_border, "bpborder"},
        {K::words, {"dir", "dirp"}, {0, 1}, do_dir, "wdirec"},
        {K::words, {"del"}, {}, do_del, "deldir"},
        {K::words, {"box", "boxa", "boxc", "boxe"}, {0, 1, 2, 3}, do_box, "makebox"},
        {K::words, {"posf"}, {}, do_posf, "posfil"},
        {K::words, {"mfo"}, {}, do_mfo, "mulfil"},
        {K::words, {"par"}, {}, do_par, "parith"},
        {K::words, {"pdiv"}, {}, do_pdiv, "pdiv"},
        {K::words, {"medp"}, {}, do_medp, "smedian"},
        {K::level, {}, {}, do_xovcomtv, "xovcomtv"},
        {K::words, {"head"}, {}, do_head, "headout"},
        {K::words, {"pipe", "pipf", "piph"}, {3, 1, 2}, do_pipe, "tqspipe"},
        {K::words, {"pmk0"}, {0}, do_maskpipe, "maskpipe"},
        {K::words, {"pout"}, {}, do_pout, "polywrt"},
        {K::words, {"pmk1"}, {1}, do_maskpipe, "maskpipe"},
        {K::words, {"pmf0"}, {0}, do_maskpipe, "maskpipe"},
        {K::words, {"pmf1"}, {1}, do_maskpipe, "maskpipe"},
        {K::words, {"pstm"}, {}, do_pstm, "frstdri"},
        {K::words, {"rdgh"}, {}, do_rdgh, "rdghostpoly"},
        {K::words, {"pipa"}, {}, do_pipa, "tqspipeadd"},
        {K::words, {"cshi"}, {}, do_cshi, "mulshdri"},
        {K::words, {"galf"}, {}, do_galf, "galfitdri"},
        {K::words, {"get*"}, {}, do_getstar, "usnodri"},
        // The frame guard: the rows after it see a first argument that is a
        // user frame, or no arguments at all.
        {K::guard, {}, {}, nullptr, "frameguard"},
        {K::words, {"tty"}, {1}, do_tty, "printz"},
        {K::words, {"rdis"}, {1}, do_rdis, "rdkfits"},
        {K::words, {"rdf"}, {}, do_rdf, "rdirfil"},
        {K::words, {"fkey", "lkey", "pkey"}, {}, do_fkey, "fitsvals"},
        {K::words, {"wdis"}, {0}, do_wdis, "wdkfits"},
        {K::words, {"nega", "posi", "rple", "rpge"}, {3, 4, 1, 2}, do_search, "searchpix"},
        {K::words, {"rpbd"}, {}, do_rpbd, "repborder"},
        {K::words, {"rpsa"}, {}, do_rpsa, "fixsatpix"},
        {K::words, {"sdis"}, {}, do_sdis, "scrdis"},
        {K::words, {"curp"}, {1}, do_curp, "curpos"},
        {K::words, {"hard", "nhar", "nplt"}, {0, 1, 2}, do_hard, "pghard"},
        {K::words, {"rand"}, {}, do_rand, "randomcheck"},
        {K::words, {"make"}, {}, do_make, "make"},
        {K::words, {"makd", "makl", "gend", "genl", "gcld", "gcll", "gcbd", "gcbl", "mcbd", "mcbl"},
         {1, -1, 2, -2, 3, -3, 4, -4, 5, -5}, do_gendri, "gendri"},
        {K::words, {"addn"}, {}, do_addn, "addnoise"},
        {K::words, {"rpof"}, {0}, do_rpof, "rpof"},
        {K::words, {"pfli"}, {}, do_pfli, "pfbound"},
        {K::words, {"rejp", "rejc"}, {}, do_rejp, "rchkpos"},
        {K::words, {"rejh"}, {}, do_rejh, "chalopos"},
        {K::words, {"rpau", "rrpa"}, {-1, -2}, do_rpof, "rpof"},
        {K::words, {"rpsm"}, {}, do_rpsm, "simposf"},
        {K::words, {"objn"}, {}, do_objn, "objnum"},
        {K::words, {"medf"}, {}, do_medf, "medfil"},
        {K::words, {"mdfi"}, {}, do_mdfi, "medfil2"},
        {K::words, {"mfbf"}, {}, do_mfbf, "medfil3"},
        {K::words, {"smat", "smap"}, {0, 1}, do_smat, "simposmat"},
        {K::words, {"matp", "matc", "mttp", "mttc"}, {0, 1, 2, 3}, do_posm, "posmatch"},
        {K::words, {"ftra", "ftrs", "ftpa", "ftps"}, {1, 2, -1, -2}, do_ftra, "transfdri"},
        {K::words, {"tran"}, {}, do_tran, "tposdri"},
        {K::words, {"lmed", "pflt", "lflt"}, {2, 0, 1}, do_cubflat, "cubflat"},
        {K::words, {"rrpo"}, {1}, do_rpof, "rpof"},
        {K::words, {"bpfi", "bpfx", "bpfy"}, {0, 1, 2}, do_bpfix, "bpfix"},
        {K::words, {"fixz"}, {}, do_fixz, "fixzerord"},
        {K::words, {"crm1", "crmo", "crms"}, {0, 1, 2}, do_crmap, "cosraymap"},
        {K::words, {"spma"}, {}, do_spma, "spectromask"},
        {K::words, {"skma"}, {1}, do_skma, "skymask"},
        {K::words, {"objm"}, {}, do_objm, "objmask"},
        {K::words, {"scbc", "scbr", "flbc", "flbr"}, {1, 3, -1, -3}, do_scbc, "scbc"},
        {K::words, {"size"}, {}, do_size, "size"},
        {K::words, {"colp", "rowp"}, {1, 0}, do_cscut, "cscut"},
        {K::words, {"ptsp"}, {0}, do_ptsp, "p2ptcut"},
        {K::words, {"nass"}, {}, do_nass, "nodshuf"},
        {K::words, {"move", "comm", "hop", "cmsi", "csim", "wind", "cwin"}, {}, do_retired, "retired"},
        {K::words, {"cplt"}, {0}, do_cplt, "contourpg"},
        {K::words, {"pend"}, {}, do_pend, "pgclose"},
        {K::words, {"cpl"}, {1}, do_cplt, "contourpg"},
        {K::words, {"pgim"}, {0}, do_pgim, "pgshow"},
        {K::words, {"pgsh"}, {0}, do_pgsh, "pgshow2"},
        {K::words, {"npgi"}, {1}, do_pgim, "pgshow"},
        {K::words, {"find", "qfin", "qfnd", "fins", "afin", "afim", "satf", "sfin", "cfin"},
         {0, 2, 7, 3, 1, -1, -2, 4, 6}, do_find, "finobd"},
        {K::words, {"ccen"}, {1}, do_ccen, "chckcn"},
        {K::words, {"acen"}, {1}, do_acen, "ccenter"},
        {K::words, {"phot", "1pho", "lpho"}, {0, 1, 2}, do_phot, "phodri"},
        {K::words, {"auph", "1aup", "laup"}, {0, 1, 2}, do_auph, "apdri"},
        {K::words, {"aucp"}, {}, do_aucp, "acpdri"},
        {K::words, {"xovh", "apph", "appg"}, {0, 1, 2}, do_xovh, "xovdri"},
        {K::words, {"psph"}, {1}, do_psph, "sapdri"},
        {K::words, {"morp"}, {}, do_morp, "morphdri"},
        {K::words, {"see"}, {3}, do_auph, "apdri"},
        {K::words, {"mskf"}, {}, do_mskf, "nmaskfile"},
        {K::words, {"aref", "arf"}, {1, 0}, do_aref, "autoref"},
        {K::words, {"fhdr", "hfhd"}, {1, -1}, do_fhdr, "fixhdr"},
        {K::words, {"cent"}, {1}, do_cent, "dpcent"},
        {K::words, {"csli"}, {}, do_csli, "centslit"},
        {K::words, {"spho", "ssph"}, {0, 1}, do_spho, "surpho"},
        {K::words, {"isop"}, {1}, do_isop, "isophot"},
        {K::words, {"car"}, {0}, do_car, "carith"},
        {K::words, {"sfla"}, {}, do_sfla, "selflat"},
        {K::words, {"shr"}, {}, do_shr, "shrink"},
        {K::words, {"shk"}, {}, do_shk, "shrinki"},
        {K::words, {"mirj", "miri"}, {0, 1}, do_mirror, "mirror"},
        {K::words, {"r90", "r90c", "r180"}, {0, 1, 2}, do_rot90, "rot90"},
        {K::words, {"shif", "shtr", "isht"}, {0, 1, 2}, do_shift, "shiftp"},
        {K::words, {"sshi"}, {}, do_sshi, "sincshif"},
        {K::words, {"fudg"}, {}, do_fudg, "fudge"},
        {K::words, {"rot"}, {}, do_rot, "rotate"},
        {K::words, {"smoo", "tsmo"}, {1, 0}, do_smooth, "smooth"},
        {K::words, {"amag", "dmag"}, {1, 0}, do_magn, "magn"},
        {K::words, {"trim"}, {0}, do_trim, "trimp"},
        {K::words, {"rfla"}, {0}, do_flatrow, "flatrow"},
        {K::words, {"cfla"}, {0}, do_flatcol, "flatcol"},
        {K::words, {"prfl"}, {1}, do_flatrow, "flatrow"},
        {K::words, {"pcfl"}, {1}, do_flatcol, "flatcol"},
        {K::words, {"lmap"}, {}, do_lmap, "linmap"},
        {K::words, {"lsub"}, {}, do_lsub, "linsub"},
        {K::words, {"psfs"}, {}, do_psfs, "psfsub"},
        {K::words, {"psfa"}, {}, do_psfa, "psfadd"},
        {K::words, {"smps"}, {}, do_smps, "smopsfd"},
        {K::words, {"mpsf"}, {}, do_mpsf, "mpsfsub"},
        {K::words, {"psfm"}, {}, do_psfm, "matpsf"},
        {K::words, {"cpsf"}, {}, do_cpsf, "cenpsf"},
        {K::words, {"sky"}, {}, do_sky, "csky"},
        {K::words, {"rbst"}, {}, do_rbst, "bstarlis"},
        {K::words, {"ssca"}, {}, do_ssca, "ssscale"},
        {K::words, {"cut"}, {}, do_cut, "cutpic"},
        {K::words, {"past"}, {}, do_past, "paste"},
        {K::words, {"xspx", "xspy"}, {0, 1}, do_specext, "specext"},
        {K::words, {"sksx", "sksy"}, {0, 1}, do_spskysub, "spskysub"},
        {K::words, {"csmo", "rsmo"}, {0, 2}, do_scbc, "scbc"},
        {K::words, {"psta", "pmod"}, {0, 1}, do_psta, "pstat"},
        {K::words, {"gsky"}, {}, do_gsky, "stripmode"},
        // With a second argument the column and row words take modes 6 to 9.
        {K::words, {"csta", "rsta", "cmod", "rmod"}, {2, 4, 3, 5}, do_csta, "pstat"},
        {K::words, {"sum", "aver"}, {0, 1}, do_sum, "sumpic"},
        {K::words, {"wtav"}, {}, do_wtav, "combine2"},
        {K::words, {"conv"}, {}, do_conv, "convolve"},
        {K::words, {"ssum", "ssub"}, {1, -1}, do_shifsum, "shifsum"},
        {K::words, {"clcr"}, {0}, do_clcr, "clcos"},
        {K::words, {"crm2"}, {0}, do_crm2, "clcosb"},
        {K::words, {"cr2o"}, {0}, do_cr2o, "clcosa"},
        {K::words, {"padm"}, {-1}, do_padm, "padmap"},
        {K::words, {"spbx"}, {}, do_spbx, "pickspecbox"},
        {K::words, {"cona"}, {0}, do_cona, "conarea"},
        {K::words, {"csee"}, {0}, do_csee, "conseed"},
        {K::words, {"rppr"}, {}, do_rppr, "ratrepix"},
        {K::words, {"rppi", "rppo"}, {0, 1}, do_repix, "repix"},
        {K::words, {"copy"}, {}, do_copy, "move"},
        {K::level, {}, {}, do_mosaicom, "mosaicom"},
    };
    // Every call returns the same static vector, so references held by callers stay valid.
    return table;
}

void frameguard(MainState& m) {
    const int f = m.cmd.I(1);
    // A first argument outside 1 to m.kf - 1 clears the arguments. With m.kf of 10, the values 0,
    // -3 and 10 are cleared, while 9 is kept.
    if (f <= 0 || f >= m.kf) m.cmd.clear_args();
}

// Works through the rows in table order. The guard row changes m.cmd for every row after it, and
// the first binding to return true ends the walk.
bool dispatch(MainState& m, const std::vector<CmdRow>& table) {
    for (const CmdRow& row : table) {
        switch (row.kind) {
            case RowKind::guard:
                frameguard(m);
                break;
            case RowKind::level:
                // A level row ignores the command word, so its binding runs with mode 0 for any
                // word that reaches it.
                if (row.run && row.run(m, 0)) return true;
                break;
            case RowKind::words:
                for (std::size_t k = 0; k < row.words.size(); ++k) {
                    // Trailing blanks are trimmed from the typed word before an exact,
                    // case-sensitive comparison.
                    if (trimr(m.cmd.mnd) != row.words[k]) continue;
                    // The mode sits at the same index as the matched word; an empty or shorter
                    // mode list gives 0. For example, "rmod" is index 3 of its row and gets mode
                    // 5, while both "rejp" and "rejc" get 0.
                    const int mode = k < row.modes.size() ? row.modes[k] : 0;
                    if (row.run && row.run(m, mode)) return true;
                    // Only the first matching word in a row is tried. A false result, or a row
                    // with no binding, sends the search on to the next row.
                    break;
                }
                break;
        }
    }
    // No row took the command word.
    return false;
}

}  // namespace xov
