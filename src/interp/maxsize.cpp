/*
 * framecount divides the store by the frame size nu*nv, keeps the smaller of that and
 * (nbuff-1,000,000)/(nu*nv)+1, caps it at 15 and floors it at 0; maxsize prints the picture size
 * and the user frame count kf-1.
 */
#include "common/console.h"
#include "common/textfmt.h"
#include "interp/mainprog.h"

namespace xov {

int framecount(long long nbuff, long long nu, long long nv) {
    const long long n = nu * nv;
    if (nu < 1 || nv < 1) return 0;
    long long k = nbuff / n;
    const long long k2 = (nbuff - 1'000'000) / n + 1;
    if (k2 < k) k = k2;
    if (k > 15) k = 15;
    return static_cast<int>(k < 0 ? 0 : k);
}

void maxsize(int& nu, int& nv, int& kf, int nbuff, int ipar) {
    (void)nbuff;
    outln("  Maximum picture size:" + fmt::I(nu, 6) + " X" + fmt::I(nv, 6));
    outln("  Maximum # of frames allowed in core directory:" + fmt::I(kf - 1, 3) + " +1");
    outln();
    if (ipar == 1) return;
}

}  // namespace xov
