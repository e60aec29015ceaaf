#include <algorithm>
#include <csignal>

#include "common/apert.h"
#include "common/boxes.h"
#include "common/cmdhooks.h"
#include "common/console.h"
#include "common/devices.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/marks.h"
#include "common/objcat.h"
#include "common/dirtable.h"
#include "common/pipeparm.h"
#include "common/platform.h"
#include "common/store.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "display/c2plot.h"
#include "display/simmap.h"
#include "interp/cmdtable.h"
#include "interp/displaylevel.h"
#include "interp/geometry.h"
#include "interp/help.h"
#include "interp/mainprog.h"
#include "interp/setparm.h"
#include "interp/smallcmds.h"
#include "picfile/picdir.h"
#include "pipeline/settqspipe.h"
#include "psf/setgalfit.h"

namespace xov {

namespace {

constexpr int kDefaultNu = 2150;
constexpr int kDefaultNv = 4650;

// A word of the command table or of the display level.
bool command_word(std::string_view word) {
    const auto is = [&](std::string_view w) {
        while (!w.empty() && w.back() == ' ') w.remove_suffix(1);
        return w == word;
    };
    // The exit words are the loop's own.
    if (word == "stop" || word == "quit") return true;
    for (const CmdRow& row : cmdtable())
        if (row.kind == RowKind::words && std::any_of(row.words.begin(), row.words.end(), is)) return true;
    for (const DisplayRow& row : display_table())
        if (is(row.word)) return true;
    return false;
}

}  // namespace

void checkgeometry() {
    if (buffsize.nu >= 1 && buffsize.nv >= 1 && framecount(buffsize.nbuff, buffsize.nu, buffsize.nv) >= 2) return;
    outln(ff("*** frame size", buffsize.nu, "X", buffsize.nv, "from xovarm.dat leaves no user frame ***"));
    outln(ff("--- default size used:", kDefaultNu, "X", kDefaultNv));
    buffsize.nu = kDefaultNu;
    buffsize.nv = kDefaultNv;
}

void startup(MainState& m) {
    // A write past a file-size limit (as batch queues set one) fails with
    // EFBIG instead of ending the process, so that the writer reports it
    // like a full disk and the session, with its frames, goes on.
    std::signal(SIGXFSZ, SIG_IGN);
    // 1. Units and single values.
    iodev.idin = kUnitStdin;
    iodev.idout = kUnitStdout;
    m.idevtty = iodev.idin;
    bsmaskdata.ighostread = 0;
    m.imacrun = 0;
    plotdev.ipinit = 0;
    install_c2plot();
    install_simmap();
    help_hook = &help;
    savecur_hook = &savecur;
    makebox_hook = &makebox;
    command_word_hook = &command_word;
    bstarxy.nbstar = 0;
    box.nbox = 0;
    apert.maxap = kMaxApDiam;
    header.bscale = 1.0f;
    header.bzero = 0.0f;
    // 2. The frame slots.
    for (int f = 1; f <= kMaxFrames; ++f) {
        headerst.bzest(f) = 0.0f;
        headerst.bscst(f) = 1.0f;
        headerst.nhbst(f) = 0;
        fitspar.pixscale(f) = 0.0f;
        fitspar.saturate(f) = 0.0f;
        pic.nsct(f) = 0;
    }
    // 3. The cut-out number and the limits of both position lists.
    m.iisp = 0;
    for (int l = 1; l <= kListStore; ++l) {
        objcat.ilpos(l) = 0;
        objcat.iupos(l) = 0;
        objcat.jlpos(l) = 0;
        objcat.jupos(l) = 0;
    }
    // 4. The history.
    m.hist = History();
    // 5. The frame comments.
    for (int f = 1; f <= kMaxFrames; ++f) picc.ncomc(f) = blanks(kComcLen);
    // 6. The settings of the subsystems and the parameter file.
    setgalfit("", "", 0, 0.0f, 0);
    settqspipe("", "", 0, 0.0f, 0);
    setparm("", 0, 0.0f, "", 0);
    checkgeometry();
    // 7. Frame count.
    m.kf = framecount(buffsize.nbuff, buffsize.nu, buffsize.nv);
    // 8. The picture directory and its copy.
    rwdir(-1);
    rwdir(1);
    // 9. Clock.
    clock_minsec(m.itm2, m.its2);
    // 10. Banner.
    outln();
    outln();
    outln(" ---Xovarium V5.1---  " + datestr());
    outln();
    outln();
    // 11. Geometry.
    maxsize(buffsize.nu, buffsize.nv, m.kf, buffsize.nbuff, 1);
    // 12. Directory size.
    outln(ff("No. of files in directory", dir.nof));
    // 13. Nothing queued.
    m.hist.kop = m.hist.lcom - 1;
}

}  // namespace xov
