// PSF stamps of the galaxy fits: sky-subtracted cut-outs of the photometry
// file's reference stars, and per galaxy the average of the stars around
// it (one or more per quadrant, the nearest counting twice) written as a
// FITS stamp.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/store.h"
#include "photometry/phmread.h"

namespace xov {

inline constexpr int kMaxPsfStars = 200;  // reference stars cut

// The cut-outs of one run: star s (from 1) is the nsts x nsts block at
// (s - 1) * nsts * nsts of psfpix, rows of nsts values; its list position
// is (psfpx(s), psfpy(s)).
struct PsfCuts {
    int nsts = 0;
    std::vector<float> psfpix;
    std::vector<float> psfpx, psfpy;
    std::span<const float> star(int s) const {
        const auto n = static_cast<std::size_t>(nsts) * static_cast<std::size_t>(nsts);
        return std::span<const float>(psfpix).subspan(static_cast<std::size_t>(s - 1) * n, n);
    }
};

// Cuts nupsf x nupsf images of the reference stars nmrefst(1..nref) (at
// most 200) from frame nfr around their list positions, less each star's
// sky from objs (the picture store p).  A star not in the list, or whose cut-out would leave the
// picture, is dropped from nmrefst (nref shrinks) with a line naming it.
void mkpsf(int nfr, std::vector<int>& nmrefst, int& nref, const PhmLoaded& objs, int nupsf, const Pics& p,
           PsfCuts& cuts);

// The reference stars for a galaxy at (reali, realj): per quadrant the
// nvpsf nearest within dismaxsq (squared distance), with nvpsf 1 the
// nearest of all once more; too few, then within 2 x dismaxsq; none, then
// every (nref / 16 + 1)-th star of the whole set, at most 16.  Returns
// the indexes (from 1) into the reference list.
std::vector<int> pickrefs(float reali, float realj, std::span<const float> psfpx, std::span<const float> psfpy,
                          int nref, float dismaxsq, int nvpsf);

// psfsum = the mean of the selected cut-outs (a star selected twice counts
// twice), ijs x ijs values.
void sumpsf(const PsfCuts& cuts, std::vector<float>& psfsum, int ijs, std::span<const int> npsfres);

// The PSF stamp of the galaxy at list position (ii, jj) whose stamp is
// galoutname: the average of the stars pickrefs chooses, written as
// galoutname without ".fits" plus "pf.fits" (EXPTIME 1, GAIN 2, RDNOISE 5,
// NCOMBINE 1); the name is returned in psfname.  True when the stamp was
// written.
bool crpsf(int ii, int jj, const PsfCuts& cuts, float dismaxsq, int nref, int nvpsf, std::string_view galoutname,
           std::string& psfname);

}  // namespace xov
