#include "pipeline/maskfiles.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/marks.h"
#include "common/objcat.h"
#include "common/outfiles.h"
#include "common/pipeparm.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textout.h"
#include "common/textread.h"
#include "common/xovarm.h"
#include "objects/posfile_cmd.h"
#include "picfile/fitslib.h"
#include "picfile/fitsread.h"
#include "picfile/fitswrite.h"
#include "picfile/picdir.h"
#include "pipeline/bleedmap.h"
#include "pipeline/chipchecks.h"
#include "pipeline/ghostmask.h"
#include "pipeline/maskfill.h"
#include "pipeline/maskframe.h"
#include "pipeline/brightstars.h"
#include "pipeline/outnames.h"
#include "pipeline/pipefiles.h"
#include "pipeline/usersettings.h"

namespace xov {

namespace {

using fmt::I;

constexpr int kNameLen = 60;
constexpr int kListNameLen = 24;
constexpr int kMaxPointings = 100;
constexpr int kReleaseHalf = 5;       // half-size of the box released around a saturated star
constexpr float kVeryBright = 12.0f;  // catalogue stars this bright get ghost discs

// The pointing name: the name up to its first underscore.
std::string pointing_of(std::string_view name) {
    const std::string n(trimr(name));
    return n.substr(0, n.find('_'));
}

// Writes the nii x njj mask into the current unit (blank pixels marked
// as the library writer marks them).
void write_rows(fitsfile* f, int nii, int njj, const std::int32_t* ixmask, int nu, int& st) {
    fits_write_frame(f, ixmask, nu, nii, njj, st);
}

// A file made from a template carries the template's checksums, which no
// longer match its zero data, its scaling and its BLANK value: every unit
// loses the checksums and the BLANK (ZBLANK) card and gets scale 1 and
// offset 0, so that its zero data read as 0 (usable) and the masks are
// stored as they are.
void plain_units(fitsfile* f) {
    int n = 0, st = 0;
    fits_get_num_hdus(f, &n, &st);
    for (int k = 1; k <= n && st == 0; ++k) {
        fits_movabs_hdu(f, k, nullptr, &st);
        for (const char* key : {"CHECKSUM", "DATASUM", "BLANK", "ZBLANK"}) {
            int dst = 0;
            fits_delete_key(f, key, &dst);
        }
        char value[FLEN_VALUE];
        int kst = 0;
        if (fits_read_keyword(f, "BZERO", value, nullptr, &kst) == 0) fits_update_key_dbl(f, "BZERO", 0.0, -1, nullptr, &st);
        kst = 0;
        if (fits_read_keyword(f, "BSCALE", value, nullptr, &kst) == 0)
            fits_update_key_dbl(f, "BSCALE", 1.0, -1, nullptr, &st);
    }
    // Back on the primary unit: a unit moved to later is read with its new
    // scaling.
    if (st == 0) fits_movabs_hdu(f, 1, nullptr, &st);
    printerror(st);
    fits_clear_errmsg();
}

// Makes `name` from the FITS file `tmpl` as template under a name of its
// own (NewFits); false (with the library's report) when it cannot be made.
bool create_from_template(NewFits& nf, const std::string& name, const std::string& tmpl) {
    if (!nf.create(name, tmpl)) return false;
    plain_units(nf.file());
    return true;
}

// Compresses the mask file `name` with gzip into name.gz: the compressed
// file is made under a name of its own and takes its name when whole (an
// older one is moved aside then), after which `name` goes, as gzip itself
// would remove it.  When it cannot be made the failure line is printed and
// the uncompressed mask stays.  The command waits for gzip, so that no
// older file is given up before the new one is there.
void compress_mask(const std::string& name) {
    const std::string gz = name + ".gz";
    const std::string made = temp_name_beside(gz);
    if (made.empty()) {
        report_write_failure(gz, errno);
        return;
    }
    if (shell_run("gzip -c -- " + shquote(name) + " > " + shquote(made)) != 0) {
        file_delete(made);
        clear_leftovers(gz);
        report_write_failure(gz, 0);
        return;
    }
    if (put_in_place(made, gz)) file_delete(name);
}

// Mask frame nfm made of 0 and 1 over its ni x nj pixels: every value
// above 0 becomes 1, and so does a pixel without data that the finding
// took from the other filter (kMaskSecondFills); every other 0.
void zero_one(int nfm, int ni, int nj, const Pics& p) {
    if (nfm < 1 || nfm > p.kf) return;
    ni = std::min(ni, p.nu);
    nj = std::min(nj, p.nv);
    for (int j = 1; j <= nj; ++j) {
        std::int32_t* row = p.row(j, nfm).data();
        for (int i = 0; i < ni; ++i) row[i] = row[i] > 0 || row[i] == kMaskSecondFills ? 1 : 0;
    }
}

// The text list of masked pixels of one pointing.
struct PixelList {
    OutFile file;
    bool header = false;  // the two header lines are written
};

// Appends the masked pixels (above 0) of mask frame nfm within the limits of
// position list 1 to the list, the header first.
void append_pixels(PixelList& pl, int chip, int nfm, const Pics& p, std::string_view pointing, char filt, int ch1,
                   int ch2) {
    if (!pl.file.is_open()) return;
    const int il = objcat.ilpos(1), jl = objcat.jlpos(1), iu = objcat.iupos(1), ju = objcat.jupos(1);
    if (!pl.header) {
        pl.file << I(il, 6) << I(jl, 6) << I(iu, 6) << I(ju, 6) << blanks(8) << " Bad pixel list (within box) for "
                << fmt::A(pointing, 20) << '\n';
        pl.file << " , created from filter " << filt << " chips" << I(ch1, 3) << " to" << I(ch2, 3) << '\n';
        pl.header = true;
    }
    wrtmkp(pl.file, chip, nfm, p);
}

// The pointings of "pmk*": the one named, or those of a list file (at most
// 100 names of 24 characters).  False when the list file cannot be read.
bool pointings(const std::string& answer, char filt, std::vector<std::string>& names) {
    std::string found;
    int iimex = 0;
    imageex(answer + "_" + filt, found, iimex);
    if (iimex != kExNone) {
        names.push_back(answer);
        return true;
    }
    std::ifstream in(answer);
    if (!in.is_open()) {
        outln(" *** READ ERR ***, no such file: " + fmt::A(answer, kListNameLen));
        return false;
    }
    std::string line;
    while (static_cast<int>(names.size()) < kMaxPointings && std::getline(in, line))
        names.emplace_back(trimr(line.substr(0, std::min<std::size_t>(line.size(), kListNameLen))));
    return true;
}

// The bright-star, bleeding and saturation layers of chip cext of frame 1
// in mask frame 2.
void extra_layers(std::string_view pointing, std::string_view cext, const Pics& p) {
    usnodri(1, p.kf, xovarm.bsmag1, xovarm.bsmag2, pipeparm.igetstar);
    bool bright = false;
    for (int k = 1; k <= bstarxy.nbstar; ++k) bright = bright || bstarxy.bsmag(k) <= kVeryBright;
    if (bright) {
        outln("  ++ very bright stars found, making mask");
        bstarmask(2, 1, p, cext, 1, 1, 0);
    }
    mkoutname(pointing, 1, cext, "of");
    // A missing position file leaves no objects, not the previous chip's.
    objcat.nob(1) = 0;
    int js1 = 0;
    rpof(1, trimr(pipeparm.poutname), js1, kRpofPos, p);
    bleedmap(1, 2, p, 0, 0, 1, piperun.chipsat, !(xovarm.dsc(1) < -900.0f));
    satumap(1, 2, piperun.chipsat, p, 1);
}

void mask_pointing(const std::string& pointing, char filt, int nch1, int nch2, int ipar, const Pics& p) {
    const std::string image = pointing + "_" + filt;
    std::string found;
    int iimex = 0;
    imageex(image, found, iimex);
    if (iimex == kExNone) {
        outln(" **** no image for " + pointing);
        return;
    }
    int st = 0;
    const int nextend = readnextend(found, st);
    outln(ff(" # of extension: ", nextend, st));

    // The multi-extension mask is made under a name of its own and takes
    // its name when whole; a mask file of an earlier run is then moved
    // aside.
    NewFits mef;
    if (pipeparm.imaskout == 2) {
        const std::string name = pointing + "_mk.fz";
        outln(" ++ Open MEF file, using template " + name + " " + found);
        create_from_template(mef, name, imdir_path(found));
    }

    int c1 = nch1, c2 = nch2;
    if (nch1 == 0) {
        c1 = 1;
        c2 = nextend;
    } else if (nch2 == 0) {
        c2 = nch1;
    } else {
        c2 = std::min(nch2, nextend);
    }
    outln(ff(" +++ masks for chips ", c1, " to ", c2));

    PixelList pl;
    if (pipeparm.imaskout == 0) {
        const std::string name = pointing + ".mkp";
        opennew(pl.file, kOpennewMoveAside, kListNameLen, name);
    }

    for (int chip = c1; chip <= c2; ++chip) {
        const std::string cext = std::to_string(chip);
        pipeparm.jchip = chip;
        const std::string chipname = image + "^" + cext;
        outln(" reading " + chipname);
        int ir = -1, flag = 0;
        rdkfits(1, chipname, 0, p, ir, 0);
        if (ir != 0) {
            outln("  *** chip " + cext + " cannot be read; skipped ");
            continue;
        }
        blankpixels(1, p);
        if (chzeros(1, p, flag) == kChipEmpty) {
            outln("  *** chip " + cext + " is empty; skipped ");
            continue;
        }
        outln("   >>>>> making mask for chip " + cext + " <<<<");
        getadusat(piperun.chipsat, fitspar.saturate(1), pipeparm.adusatpipe);
        createmask(p.frame(1).data(), p.frame(2).data(), p.nu, p.nv, pic.nii(1), pic.njj(1), pic.nii(2), pic.njj(2), 0);
        pic.nfl(6, 2) = 1;
        outln(" ^^^^ created mask from primary image ");
        if (ipar == 1 || ipar == 3) extra_layers(pointing, cext, p);

        if (pipeparm.imaskout == 0) {
            append_pixels(pl, chip, 2, p, pointing, filt, c1, c2);
        } else if (pipeparm.imaskout == 1) {
            const std::string comment(trimr(picc.ncomc(1)));
            outln(ff("ncomc(1)", comment, " writing mask image file "));
            picc.ncomc(2) = padto(comment + " " + filt + " mask", kComcLen);
            headerst.bscst(2) = 1.0f;
            headerst.bzest(2) = 0.0f;
            mkoutname(pointing, 1, cext, "mk");
            int wr = 0;
            wdkfits(2, trimr(pipeparm.poutname), 1, p, wr);
        } else if (pipeparm.imaskout == 2 && mef.file() != nullptr && !mef.failed()) {
            mef.check(wrtmefmask2(mef.file(), chip, pic.nii(2), pic.njj(2), p.frame(2).data(), p.nu, p.nv));
        }
    }
    mef.finish();  // nothing when it was not made
}

}  // namespace

void wrtmkp(std::ostream& out, int chip, int nfm, const Pics& p) {
    if (nfm < 1 || nfm > p.kf) return;
    const int i1 = std::max(objcat.ilpos(1), 1), i2 = std::min({objcat.iupos(1), pic.nii(nfm), p.nu});
    const int j1 = std::max(objcat.jlpos(1), 1), j2 = std::min({objcat.jupos(1), pic.njj(nfm), p.nv});
    std::string line;
    for (int j = j1; j <= j2; ++j) {
        const std::int32_t* row = p.row(j, nfm).data();
        for (int i = i1; i <= i2; ++i) {
            if (row[i - 1] <= 0) continue;
            line.clear();
            fmt::append_I(line, chip, 3);
            line += ' ';
            fmt::append_I(line, i, 5);
            line += ' ';
            fmt::append_I(line, j, 5);
            line += '\n';
            out << line;
        }
    }
}

int wrtmefmask2(fitsfile* iout, int ichip, int nii, int njj, const std::int32_t* ixmask, int nu, int /*nv*/) {
    outln(ff(" move to HUD number ", ichip));
    int st = 0;
    fits_movabs_hdu(iout, ichip + 1, nullptr, &st);
    printerror(st);
    // No such unit: nothing is written, and the file stays as whole as it was.
    if (st != 0) return 0;
    errno = 0;  // a failed write leaves its cause
    write_rows(iout, nii, njj, ixmask, nu, st);
    printerror(st);
    return st;
}

void wrtmefmask(std::string_view outname, std::string_view primname, int ichip, int nii, int njj,
                const std::int32_t* ixmask, int nu, int nv, std::string_view tmpl) {
    outln(ff(" naxes : ", nii, njj));
    std::string found;
    int iimex = 0;
    imageex(outname, found, iimex);
    outln(" outname after imageex " + found);
    std::string name;
    if (iimex == kExNone) {
        name = std::string(trimr(outname)) + ".fits";
        outln(" outname added .fits " + name);
    } else if (!fits_whole(imdir_path(found))) {
        // A file cut short (a run that ended while writing it) or that is
        // no FITS file: the library would leave it as it is.  It is moved
        // aside when the new file is whole.
        name = found;
        outln(" +++ mask image " + found + " is cut or cannot be read: made anew");
    }

    if (!name.empty()) {
        outln(" Opening new MEF fits file " + name);
        NewFits nf;
        if (!create_from_template(nf, imdir_path(name), std::string(tmpl))) return;
        const std::string obj = std::string(trimr(primname)) + " xov mask";
        outln(" obj name " + obj);
        int st = 0;
        errno = 0;
        fits_movabs_hdu(nf.file(), 1, nullptr, &st);
        fits_update_key_longstr(nf.file(), "OBJECT", obj.c_str(), " ", &st);
        printerror(st);
        nf.check(st);
        if (!nf.failed()) nf.check(wrtmefmask2(nf.file(), ichip, nii, njj, ixmask, nu, nv));
        nf.finish();
        return;
    }

    // The whole file of an earlier chip: this chip's unit is written in
    // place (its room is there already).
    outln(" mask image already exists; open " + found);
    fitsfile* f = nullptr;
    int st = 0;
    if (fits_open_file(&f, imdir_path(found).c_str(), READWRITE, &st) != 0) {
        printerror(st);
        return;
    }
    int wst = wrtmefmask2(f, ichip, nii, njj, ixmask, nu, nv);
    int err = wst != 0 ? fits_write_errno() : 0;
    errno = 0;
    fits_close_file(f, &st);
    if (st != 0 && err == 0) err = fits_write_errno();
    printerror(st);
    if (err != 0) report_write_failure(found, err);
}

void wrtmask(int nfr, int nfm, std::string_view filen, std::string_view cext, float adusat, const Pics& p) {
    const std::string chip(trimr(cext));
    const std::string chipname = std::string(trimr(filen)) + "^" + chip;
    outln(" writing mask image; re-reading  " + chipname);
    int ir = 0;
    rdkfits(nfr, chipname, 0, p, ir, 0);
    satumap(nfr, nfm, adusat, p, 1);

    const std::string pointing = pointing_of(filen);
    mkoutname(pointing, 1, chip, "ss");
    const std::string ssname(trimr(pipeparm.poutname));
    outln("  -- reading saturated pos file " + ssname);
    // A chip without a saturated-star file releases nothing.
    objcat.nob(1) = 0;
    int js1 = 0;
    rpof(1, ssname, js1, kRpofPos, p);
    const int ni = pic.nii(nfm), nj = pic.njj(nfm);
    for (int k = 1; k <= objcat.nob(1); ++k) {
        const int i = objcat.ijoi(k, 1), j = objcat.ijoj(k, 1);
        fill_rect(p, nfm, ni, nj, i - kReleaseHalf, i + kReleaseHalf, j - kReleaseHalf, j + kReleaseHalf, 0);
    }
    // The file holds 1 for a masked pixel and 0 for a usable one, however
    // the layers were added up.
    zero_one(nfm, ni, nj, p);

    if (pipeparm.imaskout == 1) {
        mkoutname(pointing, 1, chip, "mk");
        const std::string name = std::string(trimr(pipeparm.poutname)) + ".fits";
        outln(" -- individual chip mask fits outname: " + name);
        headerst.bscst(nfm) = 1.0f;
        headerst.bzest(nfm) = 0.0f;
        mkoutcomm(pointing, 1, chip, "mk");
        const std::string obj = std::string(trimr(pipeparm.poutcomm)) + " by xov";
        // An uncompressed mask file of an earlier run is moved aside once
        // the new one is whole.
        if (!wrtcfits(nfm, name, obj, ni, nj, p.frame(nfm).data(), p.nu, p.nv)) return;
        compress_mask(name);
    } else if (pipeparm.imaskout == 2) {
        const std::string outname = pointing + "_mk";
        outln(" - MEF mask outname " + outname);
        std::string found;
        int iimex = 0;
        imageex(filen, found, iimex);
        int ichip = 0;
        if (!read_int(chip, ichip)) ichip = 0;
        wrtmefmask(outname, pointing, ichip, ni, nj, p.frame(nfm).data(), p.nu, p.nv, imdir_path(found));
    }
}

bool maskpipe(int nch1, int nch2, int ipar, int /*ioutp*/, const Pics& user_view) {
    const PipelineRun run_settings;
    const Pics p = chip_view(user_view);
    initghost();
    outln("  Enter pointing name (_r.fits.*/fz implicit)");
    out("    or a file containing a list of names         : ");
    std::string answer;
    if (read_raw(answer, kNameLen) != ReadStatus::ok) {
        pipeparm.itqspipe = 0;
        return true;
    }
    out("  Enter filter name (dft: r): ");
    std::string fl;
    if (read_raw(fl, 1) != ReadStatus::ok) {
        pipeparm.itqspipe = 0;
        return true;
    }
    const char filt = fl.empty() || fl[0] == ' ' ? 'r' : fl[0];

    std::vector<std::string> names;
    if (pointings(std::string(trimr(answer)), filt, names))
        for (const std::string& pointing : names) mask_pointing(pointing, filt, nch1, nch2, ipar, p);
    pipeparm.itqspipe = 0;
    return true;
}

}  // namespace xov
