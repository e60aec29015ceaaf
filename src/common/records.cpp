// The one instance of each process-wide record.  Every record starts
// zero-filled with its texts blank; start-up then sets the values it gives.
#include "common/apert.h"
#include "common/boxes.h"
#include "common/clevel.h"
#include "common/conn.h"
#include "common/cpar.h"
#include "common/devices.h"
#include "common/frames.h"
#include "common/galfitparm.h"
#include "common/header.h"
#include "common/marks.h"
#include "common/mosaic.h"
#include "common/objcat.h"
#include "common/photdata.h"
#include "common/dirtable.h"
#include "common/pipeparm.h"
#include "common/refobj.h"
#include "common/textfield.h"
#include "common/transf.h"
#include "common/transfmetrix.h"
#include "common/plothooks.h"
#include "common/xovarm.h"

namespace xov {

pic_t pic;
picc_t picc;
objcat_t objcat;
clevel_t clevel;
iodev_t iodev;
// The records given braces get their texts as blank strings of fixed widths here, since a default
// string would be empty rather than blank.
plotdev_t plotdev{blanks(18), blanks(18), 0};
tvparm_t tvparm{0, 0.0f, 0, blanks(8), blanks(20)};
imagedir_t imagedir{blanks(kImdirLen)};
xovname_t xovname{blanks(48)};
tapedev_t tapedev{blanks(18)};
bstarxy_t bstarxy;
curspos_t curspos;
variables_t variables;
xovarm_t xovarm;
box_t box;
apert_t apert;
header_t header;
headerst_t headerst;
fitspar_t fitspar;
wcspar_t wcspar;
photzp_t photzp;
dir_t dir;
pipeparm_t pipeparm;
piperun_t piperun;
filinfo_t filinfo;
hdrfoder_t hdrfoder;
imagestats_t imagestats;
satstars_t satstars;
fwcspar_t fwcspar;
refobj_t refobj;
matchinfo_t matchinfo;
bsmaskdata_t bsmaskdata;
galfitsetparm_t galfitsetparm;
galfitinit_t galfitinit;
mosaic_t mosaic;
cpar_t cpar;
transf_t transf;
transfmetrix_t transfmetrix;
// Both plot hooks start as null pointers.
Pgltc2Hook pgltc2_hook = nullptr;
PlotmapHook plotmap_hook = nullptr;
conn_t conn;
photdata_t photdata;

// Every ncomc and fitsname entry starts as blanks of its fixed length, so these texts are blank
// before start-up sets them.
picc_t::picc_t() {
    ncomc.fill(blanks(kComcLen));
    fitsname.fill(blanks(kFitsnameLen));
}

objcat_t::objcat_t() { pcomment.fill(blanks(kPcommentLen)); }

dir_t::dir_t() {
    ncom.fill(blanks(kDirComLen));
    nfilen.fill(blanks(kDirNameLen));
}

// headblk starts as kMaxBlocks blocks of kBlockLen blanks; hdr reads the cards out of it.
header_t::header_t() : headblk(blanks(kBlockLen * kMaxBlocks)) {}

// Card k (1-based) is the kCardLen characters starting at (k-1)*kCardLen; for k = 3 that is
// 2*kCardLen. A k outside 1..kMaxCards goes to index_fault first. The view points into headblk and
// is valid only while headblk keeps its storage.
std::string_view header_t::hdr(int k) const {
    if (k < 1 || k > kMaxCards) index_fault("hdr", k, kMaxCards);
    return std::string_view(headblk).substr(static_cast<std::size_t>(k - 1) * kCardLen, kCardLen);
}

pipeparm_t::pipeparm_t() : poutname(blanks(24)), poutcomm(blanks(60)), arefname(blanks(24)) {}

filinfo_t::filinfo_t() : pfiltstr(blanks(60)), frastr(blanks(20)), fdecstr(blanks(20)) {
    filtlet.fill(' ');
    phmname.fill(blanks(24));
    fobsdate.fill(blanks(20));
    fobstime.fill(blanks(20));
    fobser.fill(blanks(4));
    ffiltn.fill(' ');
}

// Unlike the records above, this one is built on the first call rather than at start-up, and every
// call returns the same object.
galfitres_t& galfitres() {
    static galfitres_t r;
    return r;
}

galfitsetparm_t::galfitsetparm_t() : galfitpath(blanks(48)) { gftype.fill(blanks(20)); }

fitspar_t::fitspar_t() {
    obsdate.fill(blanks(20));
    obstime.fill(blanks(20));
    rastr.fill(blanks(20));
    decstr.fill(blanks(20));
    filter.fill(' ');
    filtname.fill(blanks(20));
}

}  // namespace xov
