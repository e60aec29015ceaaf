// The galaxy-fitting driver "galf".
#include "psf/galfitdri.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <span>
#include <string>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/frameloaded.h"
#include "common/frames.h"
#include "common/galfitparm.h"
#include "common/header.h"
#include "common/inputs.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "objects/liststore.h"
#include "photometry/morphology.h"
#include "photometry/photsat.h"
#include "psf/feedme.h"
#include "psf/gfitres.h"
#include "psf/gfphm.h"
#include "psf/outstamp.h"
#include "psf/psfstamp.h"

namespace xov {

namespace {

// How the fitter's runs of one command ended.
struct FitterRuns {
    int started = 0, failed = 0;
    int status = 0;  // the last status other than 0
    // The line for a run without a log: the fitter never wrote one, or ran
    // and failed.
    std::string no_log_line() const;
};

// The end of a run: its exit status, or an end that gives none.
std::string exit_text(int st) {
    return st >= 0 ? "exited with status " + std::to_string(st) : std::string("did not end normally");
}

std::string FitterRuns::no_log_line() const {
    if (failed == 0) return " *** open error: no fit.log file found ***";
    const std::string how =
        started == failed ? "for every object" : "for " + std::to_string(failed) + " of " + std::to_string(started) + " objects";
    return " *** no fit.log file: the fitter ran and failed " + how + " (last: " + exit_text(status) + "), nothing fitted ***";
}

constexpr int kTitleLen = 60;
constexpr int kMaxStamp = 201;       // largest stamp side
constexpr int kTitleColonFirst = 15;  // the date's first ":" lies in these columns
constexpr int kTitleColonLast = 50;   // of the comment for the title rewrite

std::size_t at(int n) { return static_cast<std::size_t>(n - 1); }

// Objects of the file that the list and every array of objs hold.
int held(int nfr, const PhmLoaded& o) {
    return std::min({objcat.nob(nfr), o.nob, static_cast<int>(o.ri.size()), static_cast<int>(o.rj.size()),
                     static_cast<int>(o.rmag.size()), static_cast<int>(o.err.size()), static_cast<int>(o.icl.size()),
                     static_cast<int>(o.rad.size()), static_cast<int>(o.sky.size()), static_cast<int>(o.zsig.size())});
}

// The nx x ny window of frame f from pixel (i1, j1), row after row, as
// reals; a blank pixel is NaN, the blank of a picture of reals.
void cut(const Pics& p, int f, int i1, int j1, int nx, int ny, std::vector<float>& out) {
    out.resize(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    for (int b = 0; b < ny; ++b) {
        const std::int32_t* row = &p.ix(i1, j1 + b, f);
        float* o = out.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(nx);
        for (int a = 0; a < nx; ++a) o[a] = is_blank(row[a]) ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(row[a]);
    }
}

// The mask stamp marks the object stamp's blank pixels bad (1) as well.
void mask_blanks(std::span<const float> pix, std::vector<float>& mask) {
    for (std::size_t k = 0; k < pix.size() && k < mask.size(); ++k)
        if (std::isnan(pix[k])) mask[k] = 1.0f;
}

}  // namespace

int nchkn(float dist, float delmag, float radids) {
    if (delmag >= 4.0f) return dist <= radids ? 1 : 0;
    if (delmag >= 3.0f) return dist <= 2.0f * radids ? 1 : 0;
    if (delmag >= 2.5f) return dist <= 2.5f * radids ? 1 : 0;
    return 1;
}

std::vector<int> findneig(int nfr, int kk, const PhmLoaded& objs, float radids, float snlim, int nxh, int nyh) {
    std::vector<int> nng;
    const int nob = held(nfr, objs);
    if (kk < 1 || kk > nob) return nng;
    const int ik = objcat.ijoi(kk, nfr), jk = objcat.ijoj(kk, nfr);
    const int i1 = ik - nxh - 1, i2 = ik + nxh + 1, j1 = jk - nyh - 1, j2 = jk + nyh + 1;
    const std::size_t k = at(kk);
    outln(ff(" ^^ Neigh search for p# ", kk, ik, jk, objs.rmag[k], radids));
    bool full = false;
    for (int c = 1; c <= nob; ++c) {
        if (c == kk) continue;
        const int ic = objcat.ijoi(c, nfr), jc = objcat.ijoj(c, nfr);
        const std::size_t m = at(c);
        if (ic < i1 || ic > i2 || jc < j1 || jc > j2 || !(objs.err[m] >= 0.1f * snlim)) continue;
        const float dx = objs.ri[k] - objs.ri[m], dy = objs.rj[k] - objs.rj[m];
        const float dist = std::sqrt(dx * dx + dy * dy);
        const float delmag = objs.rmag[m] - objs.rmag[k];
        outln(ff(" possible neigh, xov# ", c, objs.ri[m], objs.rj[m], objs.rmag[m], objs.err[m]));
        outln(ff(" rii(kk),rjj(kk),  dist: ", objs.ri[k], objs.rj[k], dist));
        if (nchkn(dist, delmag, radids) != 1) continue;
        if (static_cast<int>(nng.size()) >= kMaxNeigh) {
            if (!full) outln(ff("  +++ more than", kMaxNeigh, "neighbours of xov#", kk, ", the first", kMaxNeigh, "kept"));
            full = true;
            continue;
        }
        nng.push_back(c);
        outln("    neigh# " + fmt::I(static_cast<int>(nng.size()), 3) + fmt::I(c, 6) + fmt::F(objs.ri[m], 8, 1) +
              fmt::F(objs.rj[m], 8, 1) + fmt::F(delmag, 7, 2) + fmt::F(dist, 9, 1));
    }
    return nng;
}

std::string galftitle(std::string_view comment) {
    const std::size_t colon = comment.find(':');
    const auto p = colon == std::string_view::npos ? 0 : static_cast<int>(colon) + 1;
    std::string t = p >= kTitleColonFirst && p <= kTitleColonLast ? mph_default_comment(comment) : std::string(comment);
    if (t.size() > static_cast<std::size_t>(kTitleLen)) t.resize(kTitleLen);
    return t;
}

std::string galfcommand(std::string_view galfitpath, std::string_view feedmename) {
    const std::string_view path = trimr(galfitpath);
    const std::string prog = path.starts_with("~/") ? "~/" + shquote(path.substr(2)) : shquote(path);
    return prog + " " + shquote(trimr(feedmename));
}

bool galfitdri(int nfr, const Pics& p) {
    const galfitsetparm_t& gp = galfitsetparm;
    // A mask frame must be one of the user's frames: its stamps are cut
    // from it and the control files name them.
    if (gp.nmaskfr > 0 && gp.nmaskfr >= p.kf) {
        outln(" *** mask frame " + std::to_string(gp.nmaskfr) + " is not a picture frame (1 to " +
              std::to_string(p.kf - 1) + "), galf not started");
        return true;
    }
    if (querynfr(nfr, p.kf, 0) != kQnfrDone) return true;
    if (nfr > objcat.nposfil || nfr > kListStore) {
        outln(ff(nfr, objcat.nposfil));
        refuse_list(nfr);
        return true;
    }
    if (!frame_loaded(nfr)) return true;

    PhmLoaded objs;
    std::vector<int> nmrefst;
    int nref = 0;
    std::string comstr, root;
    if (mordaper2(nfr, objs, kMaxGfPhm, nmrefst, nref, comstr, root) != 0) return true;

    PsfCuts cuts;
    mkpsf(nfr, nmrefst, nref, objs, gp.nupsf, p, cuts);
    outln(ff("  ..... ", nref, " psf\"s from ref stars stored"));
    std::string refs;
    for (int k = 0; k < nref; ++k) detail::ff_append(refs, nmrefst[static_cast<std::size_t>(k)]);
    outln(refs);
    outln(ff(root));
    if (nref == 0) {
        // An average of no stars would be every fit's PSF.
        outln(" *** no usable reference star for the psf stamps, galf ends");
        return true;
    }

    const std::string outname = root + ".mph";
    // The name fills 20 columns; a longer one is shown whole.
    outln("  ...Output file name: " + fmt::A(outname, std::max(20, static_cast<int>(outname.size()))));
    const std::string title = galftitle(comstr);
    outln(fmt::A(title, kTitleLen));

    if (objcat.ilpos(nfr) == 0) objcat.ilpos(nfr) = 1;
    if (objcat.iupos(nfr) == 0) objcat.iupos(nfr) = pic.nii(nfr);
    if (objcat.jlpos(nfr) == 0) objcat.jlpos(nfr) = 1;
    if (objcat.jupos(nfr) == 0) objcat.jupos(nfr) = pic.njj(nfr);
    const int il = objcat.ilpos(nfr), iu = objcat.iupos(nfr), jl = objcat.jlpos(nfr), ju = objcat.jupos(nfr);

    // Objects whose pixel reaches within 1000 of the frame's saturation
    // level (its SATURATE card where it has one, not adusat alone, which
    // a sky above it would reach everywhere) are not fitted.
    const long long satcut = static_cast<long long>(nint(phot_saturation(nfr, xovarm.adusat))) - 1000;
    galfitres_t& res = galfitres();
    res.ngftot = 0;
    outln(ff(" Galfit file generation begins, S/N cut ", gp.snlim));
    outln(ff("                         saturation cut ", satcut));

    // The fitter starts a new log: an old one is moved aside.
    {
        OutFile log;
        if (opennew(log, kOpennewMoveAside, 7, "fit.log") != 0) return true;
        log.close();
        file_delete("fit.log");
    }

    // Without a fitter to start, the stamps and control files are still
    // written, so that the fits can be run later; nothing is run or read.
    bool run = gp.irungalfit == 1;
    FitterRuns runs;
    if (run && !program_runnable(trimr(gp.galfitpath))) {
        outln(" *** GALFIT not found at " + std::string(trimr(gp.galfitpath)) +
              " (set its path with \"gset galfitpath\"): stamps and control files are written, nothing is fitted ***");
        run = false;
    }

    const int ni = std::min(pic.nii(nfr), p.nu), nj = std::min(pic.njj(nfr), p.nv);
    const float height = xovarm.rrefmax * static_cast<float>(nj);
    const float dismaxsq = height * height;
    std::string stamproot = root;
    if (const auto c = stamproot.find('^'); c != std::string::npos) stamproot.erase(c, 1);
    const int nob = held(nfr, objs);
    std::vector<float> pix, pixmask;

    for (int n = 1; n <= nob; ++n) {
        const std::size_t k = at(n);
        if (!(gp.noo1 < n && n <= gp.noo2)) continue;
        if (objs.icl[k] == 0 || objs.icl[k] > 2) continue;
        const int io = objcat.ijoi(n, nfr), jo = objcat.ijoj(n, nfr);
        if (io < 1 || io > ni || jo < 1 || jo > nj) continue;
        if (p.ix(io, jo, nfr) >= satcut) continue;
        if (!(objs.err[k] >= gp.snlim)) continue;

        const float rad = objs.rad[k];
        outln(ff(" object xov# ", n, objs.ri[k], objs.rj[k], rad, objs.err[k]));
        outln(ff(" limits ", il, iu, jl, ju));
        const float r2 = 1.5f * rad;
        if (r2 > static_cast<float>(io - il + 1) || r2 > static_cast<float>(iu - io - 1) ||
            r2 > static_cast<float>(jo - jl + 1) || r2 > static_cast<float>(ju - jo - 1))
            continue;

        int nx = std::min({nint(2.0f * gp.gsts * rad), kMaxStamp, 2 * (io - il), 2 * (iu - io)});
        int ny = std::min({nx, 2 * (jo - jl), 2 * (ju - jo)});
        if (nx % 2 == 0) ++nx;
        if (ny % 2 == 0) ++ny;
        const int nxh = nx / 2, nyh = ny / 2;
        const int i1 = io - nxh, j1 = jo - nyh;
        // List limits may reach beyond the picture: the stamp must not.
        if (nx < 1 || ny < 1 || i1 < 1 || j1 < 1 || i1 + nx - 1 > ni || j1 + ny - 1 > nj) {
            outln(ff("  +++ no stamp within the picture around xov#", n, " obj skipped"));
            continue;
        }
        if (res.ngftot >= kMaxGfObjects) {
            outln(ff("  *** more than", kMaxGfObjects, "objects, the rest not fitted"));
            break;
        }
        const auto gfx = static_cast<float>(nxh + 1), gfy = static_cast<float>(nyh + 1);

        cut(p, nfr, i1, j1, nx, ny, pix);
        if (gp.nmaskfr > 0) {
            cut(p, gp.nmaskfr, i1, j1, nx, ny, pixmask);
            mask_blanks(pix, pixmask);
        }
        outln(" xov#" + fmt::I(n, 5) + fmt::I(io, 5) + fmt::I(jo, 5) + fmt::F(objs.rmag[k], 8, 3) +
              fmt::F(5.0f * rad, 7, 1) + fmt::I(nx, 4) + fmt::I(ny, 4) + " " + fmt::F(gfx, 7, 1) + fmt::F(gfy, 7, 1) +
              fmt::F(objs.sky[k], 10, 2) + fmt::F(objs.zsig[k], 7, 2));

        const std::vector<int> nng = findneig(nfr, n, objs, rad, gp.snlim, nxh, nyh);

        const std::string base = stamproot + "_" + std::to_string(n);
        const std::string gname = base + ".fits";
        outln(" Galaxy stamp name " + gname);
        bool written = outstamp(pix, nx, ny, fitspar.exptime(nfr), fitspar.ccdgn(nfr), fitspar.readnoise(nfr),
                                fitspar.ncombine(nfr), gname, "object stamp image  ");
        const std::string maskname = base + "mk.fits";
        if (written && gp.nmaskfr > 0) {
            outln(" mask stamp name " + maskname);
            written = outstamp(pixmask, nx, ny, fitspar.exptime(nfr), fitspar.ccdgn(nfr), fitspar.readnoise(nfr),
                               fitspar.ncombine(nfr), maskname, " mask stamp image   ");
        }
        std::string psfname;
        written = written && crpsf(io, jo, cuts, dismaxsq, nref, std::clamp(xovarm.nvpsf, 1, 4), gname, psfname);
        // A stamp this run did not write may be one an earlier run left
        // under its name: no control file names it, no fit is made on it.
        if (!written) {
            outln(ff(" *** stamps of xov#", n, " not written, not fitted"));
            continue;
        }

        gfinit();
        std::string feedmename;
        if (!mkfeedme(n, feedmename, gname, psfname, maskname, nx, ny, gfx, gfy, objs, nng)) {
            outln(ff(" *** control file of xov#", n, " not written, not fitted"));
            continue;
        }
        ++res.ngftot;
        res.nxovg(res.ngftot) = n;

        const std::string cmd = galfcommand(gp.galfitpath, feedmename);
        outln(" " + cmd);
        // An object without a log block is listed as failed; a fitter that
        // ends with an error says so at once, with its status, so that a
        // missing log is not taken for a fitter that never ran.
        if (run) {
            ++runs.started;
            const int st = shell_run(cmd);
            if (st != 0) {
                ++runs.failed;
                runs.status = st;
                outln("  *** the fitter " + exit_text(st) + " on xov#" + fmt::I(n, 6) + " ***");
            }
        }
    }

    if (!run) return true;
    rdgfitres(runs.no_log_line());
    // Fitted are the objects whose results the log gave back; an object
    // the fitter failed on was prepared but not fitted.
    const int nfit = ngfitted();
    std::string total = ff(" Total of ", nfit, " galaxies fitted...");
    if (nfit != res.ngftot) total += ff(" of ", res.ngftot, " prepared");
    outln(total);
    OutFile table;
    if (opennew(table, kOpennewMoveAside, static_cast<int>(outname.size()), outname) != 0) return true;
    gfresout(table, gp.ngftype, title);
    return true;
}

}  // namespace xov
