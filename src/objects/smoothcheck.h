// The smoothed check of the ring-sky finder: a Gaussian kernel (gauskern),
// the patch smoothed with a kernel (ssmooth1) or a box (ssmooth), and the
// check itself (chfind): the smoothed peak must lie near the candidate and
// be bright enough, and the pixels around it must stay above a
// connectivity threshold.
#pragma once

#include <span>
#include <vector>

#include "objects/detectform.h"

namespace xov {

// A square patch of np x np values, element (a, b) (1-based, a the column)
// at v[(b - 1) np + a - 1]; a kernel of n x n reals the same way.
struct Patch {
    int np = 0;
    std::vector<int> v;
    int& at(int a, int b) { return v[static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(np) + static_cast<std::size_t>(a - 1)]; }
    int at(int a, int b) const { return v[static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(np) + static_cast<std::size_t>(a - 1)]; }
};
struct Kernel {
    int n = 0;
    std::vector<float> w;
    float at(int a, int b) const { return w[static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(a - 1)]; }
};

// The Gaussian kernel of a FWHM: sigma = 0.42465 fwhm, n = 8 sigma
// truncated, plus 1 when even; normalised to sum 1; its rows printed (reals
// of 8 columns, 5 decimals, 10 to a line).
Kernel gauskern(float fwhm);

// The 1 / (1 + distance) weights over a window of n (odd) pixels a side;
// its rows printed before the weights are divided by their sum.
Kernel weightkern(int n);

// The patch smoothed in place over windows of nsmooth pixels a side (cut at
// the patch's edge): the box mean, or the kernel's weighted sum (divided by
// the weights used where the window is cut); rounded half away from zero.
// A blank element (kBlankPixel: a pixel without a value) stays blank and
// takes no part: the others are smoothed over the elements with a value.
// Nothing happens for nsmooth <= 1.
void ssmooth(Patch& patch, int nsmooth);
void ssmooth1(Patch& patch, int nsmooth, const Kernel& k);

// The settings of the check.
struct CheckSet {
    int nsmooth = 0;
    int iobjsm = 1;               // 0 box, else kernel
    const Kernel* kernel = nullptr;
    std::span<const int> it;      // connectivity aperture chords (rows -irow..irow)
    int irow = 0;
    std::span<const int> itph;    // object aperture chords
    int irowph = 0;
    float aperpix = 1.0f;         // object aperture pixels
    float smsig = 3.0f;
    int imerad = 1;               // the climb takes at most max(imerad, 2) scans
    Threshold form;               // the form the cuts are given in
};

// The check on the patch centred on the candidate (element np/2 + 1 both
// ways): true to keep it; (di, dj) receive its move.  Blank elements are
// no data: out of the smoothing and the connectivity count, and the sky
// (no light) in the aperture's mean.  bigthres: the
// detection cut; thres: the connectivity cut, both in the form of s.form
// (ratios to bk, or ADU above it); bk, sig: the sky and its noise.
bool chfind(Patch& patch, float bigthres, float thres, float bk, float sig, const CheckSet& s, int& di, int& dj);

}  // namespace xov
