// The layout of the record of tunables kept in the parameter file
// xovarm.dat.  The user's own record is the global `xovarm`
// (common/xovarm.h); a copy of it is a value: the settings a run of the
// finding and photometry routines is given (`PhotParm`), filled by the
// commands from the user's record and by the survey pipeline from its
// records, so that those routines read no process-wide record.
#pragma once

#include "common/arrays.h"

namespace xov {

struct xovarm_t {
    int napcen = 0;
    int npc = 0;
    float derx = 0;
    int iexap = 0;
    Vec1<float, 3> clpc;
    Vec1<float, 3> clsc;
    float ccdgain = 0;
    int ict = 0;
    float rwd = 0;
    int ise = 0;
    int ibell = 0;
    int ibackup = 0;
    int ibelltime = 0;
    int ior = 0;
    int iir = 0;
    int iecho = 0;
    int igraph = 0;
    float cplx = 0;
    int idcor = 0;
    int iccen = 0;
    int iskysec = 0;
    int isincf = 0;
    int ijflat = 0;
    int iprt = 0;
    int icradd = 0;
    float rmaxids = 0;
    int midsadd = 0;
    int iapis = 0;
    int itercen = 0;
    float censtep = 0;
    int ideld = 0;
    float cplevel = 0;
    float skcmed = 0;
    float skcmean = 0;
    int modgal = 0;
    int ncosray = 0;
    float genlim = 0;
    float sigfac = 0;
    float bbd = 0;
    float tef = 0;
    float zmct = 0;
    float ck = 0;
    int nfgrid = 0;
    float adusat = 0;
    float der1x = 0;
    int ireadbk = 0;
    int isavebk = 0;
    float bemags = 0;
    float bemagg = 0;
    int ipreview = 0;
    int iversion = 0;
    int irefmin = 0;
    float dmormag = 0;
    int imrobj = 0;
    int imerad = 0;
    int isdap = 0;
    int isincs = 0;
    int jsincs = 0;
    float bgfac = 0;
    float bgmag = 0;
    int inoise = 0;
    int itrans = 0;
    int nscrit = 0;
    int ilabel = 0;
    float red = 0;
    float green = 0;
    float blue = 0;
    float hue = 0;
    float light = 0;
    float sat = 0;
    int ici = 0;
    int ifitshead = 0;
    int ixovfile = 0;
    int ipgdate = 0;
    int iastrom = 0;
    int icflag = 0;
    int ibflag = 0;
    float conthres = 0;
    float smsig = 0;
    float thresky = 0;
    int iobjdiam = 0;
    int iobjsm = 0;
    int npsfsec = 0;
    float rrefmax = 0;
    float raduclas = 0;
    int iorient = 0;
    Vec1<float, 3> dsc;
    float difang = 0;
    int nvpsf = 0;
    float sseqmag = 0;
    int ibyte = 0;
    float bsmag1 = 0;
    float bsmag2 = 0;
};

// The settings a run of the numerical, finding and photometry routines is
// given, as a value.
using PhotParm = xovarm_t;

}  // namespace xov
