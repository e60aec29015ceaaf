#include "pipeline/wcsstart.h"

#include "common/console.h"
#include "common/pipeparm.h"
#include "common/rounding.h"
#include "common/textfmt.h"
#include "picfile/wcsconv.h"

namespace xov {

void wcsshift(int nb, int nf, int& ishift, int& jshift, int ipar) {
    if (ipar != 2) {
        outln("  ** using buffer frames not implemented yet *");
        return;
    }
    const double ra = static_cast<double>(fwcspar.fra11(nf)) * 15.0, dec = fwcspar.fdec11(nf);
    outln(ff(" (1,1) RA, dec of ref", ra, dec));
    float x = 0.0f, y = 0.0f;
    xypixpos(nb, x, y, ra, dec);
    outln(ff(" xy of RA Dec in new frame ", x, y));
    ishift = nint(x);
    jshift = nint(y);
}

}  // namespace xov
