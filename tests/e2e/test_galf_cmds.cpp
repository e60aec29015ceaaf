// "galf" through the real program with a stand-in fitter (a short python3
// script): a 400 x 320 frame with two galaxies, their neighbours, four
// reference stars and objects that the selection leaves out, its
// photometry file "D3^5.phm"; the stamps, control files, log and table of
// a run, a second run that moves the log and the table aside, a run that
// only writes files, a fitter path with blanks on a long line, the closing
// count of fits read back, a fitter path that names no program, and the
// runs that refuse to start.
#include <fitsio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "photometry/phmfile.h"
#include "support/fitsfixture.h"
#include "support/testsupport.h"

namespace {

using namespace xov;
using xovtest::find_line;
using xovtest::in_order;
using xovtest::read_fits;
using xovtest::run_xov;
using xovtest::split_lines;
using xovtest::TempDir;
using xovtest::verified;
using xovtest::XovRun;

// The stand-in fitter (started by the system's /usr/bin/python3 itself, as
// a version shim on PATH costs a second a run): reads the control file
// named by its one argument, checks that the stamps of rows A), D) and F)
// exist, copies the galaxy stamp to the output name of row B) and appends
// one block to fit.log in
// the fitter's layout: the object's own components (not the neighbours)
// with x + 0.5, y - 0.25, magnitude - 0.1, radius x 1.5, index 2.5, axis
// ratio 0.8, angle 45, and the reduced chi-square 1.07.  Objects of FAIL
// end without a block; objects of FLAG have their axis ratio flagged as the
// fitter flags a doubtful value ("*0.80*").  Objects of CUT leave a block
// cut short after its first parameter line (a fitter killed while writing),
// objects of NOCHI a block without its "Chi^2/nu" line.  Each call is
// logged to fakegalfit.calls; the side (NAXIS1) of the PSF stamp of row D)
// as the fitter finds it is logged to fakegalfit.psf.
std::string standin(const std::set<int>& fail, const std::set<int>& flag = {}, const std::set<int>& cut = {},
                    const std::set<int>& nochi = {}) {
    const auto set = [](const std::set<int>& s) {
        std::string t = "set([";
        for (int n : s) t += std::to_string(n) + ",";
        return t + "])";
    };
    return R"(#!/usr/bin/python3
import os, shutil, sys
FAIL = )" + set(fail) + R"(
FLAG = )" + set(flag) + R"(
CUT = )" + set(cut) + R"(
NOCHI = )" + set(nochi) + R"(
with open('fakegalfit.calls', 'a') as c:
    c.write(str(len(sys.argv) - 1) + ' ' + ' '.join(sys.argv[1:]) + '\n')
rows, comps = {}, []
for line in open(sys.argv[1]):
    s = line.rstrip('\n')
    if len(s) > 2 and s[1] == ')' and s[0] in 'ABCDEFGHIJKOPS':
        rows[s[0]] = s[3:].split('#')[0].split()
    elif s.startswith('# Object number:'):
        comps.append({})
    elif comps and len(s) > 3 and s[2] == ')':
        body, _, note = s[4:].partition('#')
        comps[-1][s[:3].strip()] = body.split()
        if 'neighbor' in note:
            comps[-1]['neighbor'] = True
for key in 'ADF':
    if rows[key][0] != 'none' and not os.path.exists(rows[key][0]):
        sys.exit(1)
side = '?'
if os.path.isfile(rows['D'][0]):
    head = open(rows['D'][0], 'rb').read(2880).decode('ascii', 'replace')
    for k in range(0, len(head), 80):
        if head[k:k + 8] == 'NAXIS1  ':
            side = head[k + 10:k + 30].strip()
with open('fakegalfit.psf', 'a') as c:
    c.write(rows['D'][0] + ' ' + side + '\n')
stamp = rows['A'][0]
num = int(stamp[stamp.rindex('_') + 1:stamp.index('.fits')])
if num in FAIL:
    sys.exit(1)
shutil.copy(stamp, rows['B'][0])
nx, ny = int(rows['H'][1]), int(rows['H'][3])
def f(w, d, v):
    return '%*.*f' % (w, d, v)
out = ['', '-' * 77, '', 'Input image     : %s[1:%d,1:%d]' % (stamp, nx, ny),
       'Init. par. file : ' + sys.argv[1], 'Restart file    : galfit.01', 'Output image    : ' + rows['B'][0], '']
sky = 0.0
for c in comps:
    t = c['0)'][0]
    if t == 'sky':
        sky = float(c['1)'][0])
        continue
    if c.get('neighbor'):
        continue
    x, y, m = float(c['1)'][0]) + 0.5, float(c['1)'][1]) - 0.25, float(c['3)'][0]) - 0.1
    r = float(c['4)'][0]) * 1.5
    p = ' %-10s: (%s,%s)' % (t, f(8, 2, x), f(9, 2, y)) + ''.join(f(9, 2, v) for v in (m, r, 2.5))
    p += '   *0.80*' if num in FLAG else f(9, 2, 0.8)
    p += f(9, 2, 45.0)
    e = ' ' * 15 + '(%s,%s)' % (f(8, 2, 0.05), f(9, 2, 0.06)) + ''.join(f(9, 2, v) for v in (0.02, 0.1, 0.03, 0.01, 1.5))
    out += [p, e]
    if num in CUT:
        with open('fit.log', 'a') as log:
            log.write('\n'.join(out[:-1]) + '\n')
        sys.exit(1)
chi = [' Chi^2/nu =' + f(7, 3, 1.07)] if num not in NOCHI else []
out += [' sky       : [%s,%s]%s  [ 0.0000]  [ 0.0000]' % (f(8, 2, (nx + 1) / 2), f(9, 2, (ny + 1) / 2), f(10, 2, sky)),
        ' ' * 15 + f(10, 2, 0) + f(9, 2, 0) + f(10, 2, 0.01),
        ' Chi^2 = %12.2f,  ndof = %d' % (1.07 * (nx * ny - 8), nx * ny - 8)] + chi
with open('fit.log', 'a') as log:
    log.write('\n'.join(out) + '\n')
)";
}

void write_standin(const TempDir& dir, const std::string& rel, const std::set<int>& fail, const std::set<int>& flag = {},
                   const std::set<int>& cut = {}, const std::set<int>& nochi = {}) {
    const std::filesystem::path p = dir.path() / rel;
    std::filesystem::create_directories(p.parent_path());
    {
        std::ofstream s(p);
        s << standin(fail, flag, cut, nochi);
    }
    std::filesystem::permissions(p, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

constexpr int kNi = 400, kNj = 320;

int frame_pixel(int i, int j) {
    if (i == 90 && j == 220) return 28000;  // object 12: at the saturation cut
    return 1000 + (i * 7 + j * 13) % 500;
}

struct Obj {
    float x, y;
    int cls;
    float sn;
    int ids;       // aperture radius (2 + (ids - 1) 2) / 2 = ids
    float bgdiam;  // bright-galaxy aperture (radius bgdiam / 2)
    float mag;
};

// Objects 1-4 reference stars, 5 and 9 the galaxies fitted (radius 10 and
// 50); 6 and 8 neighbours of 5 (3.5 magnitudes fainter at 15 pixels, 1
// fainter at 31), 7 no neighbour (3.5 fainter at 23); 10 class 0, 11 S/N
// 20, 12 at the saturation cut, 13 nearer the edge than 1.5 radii, 14
// beyond noo2; 15 a reference star too near the corner for its cut-out.
const std::vector<Obj> kObjs = {
    {60, 60, 3, 500, 5, 0, 19},    {340, 60, 3, 500, 5, 0, 19},  {60, 260, 3, 500, 5, 0, 19},
    {340, 260, 3, 500, 5, 0, 19},  {120, 150, 1, 100, 10, 0, 18}, {135, 150, 2, 10, 5, 0, 21.5},
    {120, 173, 2, 10, 5, 0, 21.5}, {98, 128, 3, 10, 5, 0, 19},    {250, 160, 2, 200, 5, 100, 14},
    {30, 220, 0, 100, 5, 0, 18},   {60, 220, 1, 20, 5, 0, 18},    {90, 220, 1, 100, 5, 0, 18},
    {6, 290, 1, 100, 5, 0, 18},    {120, 290, 2, 100, 5, 0, 18},  {395, 10, 3, 500, 5, 0, 19},
};

void write_field(const TempDir& dir, const std::vector<int>& refs = {1, 2, 3, 4, 15}) {
    const std::vector<std::string> cards = {"EXPTIME = 300.0", "GAIN = 1.5", "RDNOISE = 4.2", "NCOMBINE = 3"};
    ASSERT_EQ(xovtest::write_fits(dir.file("fld.fits"), {{kNi, kNj, LONG_IMG, cards, frame_pixel}}), 0);
    ASSERT_EQ(xovtest::write_fits(dir.file("msk.fits"), {{kNi, kNj, LONG_IMG, {}, [](int i, int j) { return (i + j) % 2; }}}),
              0);
    PhmHeader h;
    h.comment = "D3 chip 5 galaxies";
    h.date = "Tue Mar  3 14:05:09 2026";
    h.refs = refs;
    h.iap2 = 61;
    h.first = 2;
    h.step = 2;
    h.nap = 12;
    h.last = 24;
    h.ni = kNi;
    h.nj = kNj;
    std::vector<PhmObject> objs(kObjs.size());
    for (std::size_t k = 0; k < kObjs.size(); ++k) {
        const Obj& s = kObjs[k];
        PhmObject& o = objs[k];
        o.num = static_cast<int>(k) + 1;
        o.x = s.x;
        o.y = s.y;
        o.magids = o.exmag = s.mag;
        o.snids = o.snerr = s.sn;
        o.sky = k < 4 ? 100.0f : 150.0f;
        o.sig = 5.0f;
        o.icls = s.cls;
        o.ids = s.ids;
        o.bgdiam = s.bgdiam;
        o.bgap = s.bgdiam > 0 ? 12 : 0;
        o.mags.assign(12, s.mag);
    }
    std::ofstream f(dir.file("D3^5.phm"));
    write_xovh(f, h, objs, 0);
}

const std::string kStart = "rdis 1 fld\nrdis 2 msk\ngset galfitpath ./fakegalfit\ngset noo2 13\n";

// A stamp read back: size, keywords, verified by fitsverify.
void check_stamp(const TempDir& dir, const std::string& name, int n, const std::string& exptime, const std::string& gain,
                 const std::string& rdnoise, const std::string& ncomb, const std::string& comment) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(dir.exists(name));
    EXPECT_TRUE(verified(dir.file(name)));
    const xovtest::FitsRead r = read_fits(dir.file(name));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.bitpix, 32);
    EXPECT_EQ(r.n1, n);
    EXPECT_EQ(r.n2, n);
    EXPECT_EQ(r.keys.at("EXPTIME"), exptime);
    EXPECT_EQ(r.keys.at("GAIN"), gain);
    EXPECT_EQ(r.keys.at("RDNOISE"), rdnoise);
    EXPECT_EQ(r.keys.at("NCOMBINE"), ncomb);
    bool found = false;
    for (const std::string& c : r.cards) found = found || c.starts_with("COMMENT " + comment);
    EXPECT_TRUE(found) << comment;
}

TEST(GalfCommand, RunWithMaskNeighboursAndFailure) {
    TempDir dir;
    write_field(dir);
    write_standin(dir, "fakegalfit", {9});
    const XovRun r = run_xov(dir, kStart + "gset nmaskfr 2\ngset maskopt 2\ngalf 1\nD3^5\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;

    // Files for objects 5 and 9 only.
    for (int n = 1; n <= 15; ++n) {
        const bool fitted = n == 5 || n == 9;
        for (const std::string suffix : {".fits", "pf.fits", "mk.fits", ".gfitin"})
            EXPECT_EQ(dir.exists("D35_" + std::to_string(n) + suffix), fitted) << n << suffix << "\n" << r.output;
    }
    check_stamp(dir, "D35_5.fits", 51, "300.00", "1.500", "4.20", "3", "object stamp image");
    check_stamp(dir, "D35_5mk.fits", 51, "300.00", "1.500", "4.20", "3", " mask stamp image");
    check_stamp(dir, "D35_5pf.fits", 41, "1.00", "2.000", "5.00", "1", "psf stamp");
    check_stamp(dir, "D35_9.fits", 201, "300.00", "1.500", "4.20", "3", "object stamp image");
    check_stamp(dir, "D35_9pf.fits", 41, "1.00", "2.000", "5.00", "1", "psf stamp");

    // The stamps hold the frame around the object, the object at (26, 26);
    // the mask stamp the mask frame.
    const xovtest::FitsRead g = read_fits(dir.file("D35_5.fits"));
    const xovtest::FitsRead m = read_fits(dir.file("D35_5mk.fits"));
    ASSERT_EQ(g.pix.size(), 51u * 51u);
    ASSERT_EQ(m.pix.size(), 51u * 51u);
    for (int b = 1; b <= 51; ++b)
        for (int a = 1; a <= 51; ++a) {
            const std::size_t k = static_cast<std::size_t>((b - 1) * 51 + a - 1);
            ASSERT_EQ(g.pix[k], frame_pixel(120 - 26 + a, 150 - 26 + b)) << a << "," << b;
            ASSERT_EQ(m.pix[k], (120 - 26 + a + 150 - 26 + b) % 2) << a << "," << b;
        }
    EXPECT_EQ(g.pix[25 * 51 + 25], frame_pixel(120, 150));
    const xovtest::FitsRead g9 = read_fits(dir.file("D35_9.fits"));
    EXPECT_EQ(g9.pix[100 * 201 + 100], frame_pixel(250, 160));
    EXPECT_EQ(g9.pix[0], frame_pixel(150, 60));

    // The PSF of object 5: reference stars 1 and 3 (quadrants 1 and 3), star
    // 1 the nearer, weighing twice; 41 x 41 less their sky 100.
    const xovtest::FitsRead pf = read_fits(dir.file("D35_5pf.fits"));
    ASSERT_EQ(pf.pix.size(), 41u * 41u);
    for (int b = 1; b <= 41; ++b)
        for (int a = 1; a <= 41; ++a) {
            const double s1 = frame_pixel(60 - 21 + a, 60 - 21 + b) - 100.0;
            const double s3 = frame_pixel(60 - 21 + a, 260 - 21 + b) - 100.0;
            ASSERT_EQ(pf.pix[static_cast<std::size_t>((b - 1) * 41 + a - 1)], std::lround((2.0 * s1 + s3) / 3.0)) << a << "," << b;
        }

    EXPECT_TRUE(in_order(r.lines, {"   +++ ref star # 15  too near the picture edge for its psf cut-out, not used",
                                   "   .....  4  psf\"s from ref stars stored", " 1 2 3 4", " D3^5",
                                   "  ...Output file name: D3^5.mph            ",
                                   " D3 chip 5 galaxies (.phm file: Mar  3 2026)                ",
                                   "  Galfit file generation begins, S/N cut  30.0",
                                   "                          saturation cut  28000",
                                   " xov#    5  120  150  18.000   50.0  51  51    26.0   26.0    150.00   5.00",
                                   "    neigh#   1     6   135.0   150.0   3.50     15.0",
                                   "    neigh#   2     8    98.0   128.0   1.00     31.1", " Galaxy stamp name D35_5.fits",
                                   " mask stamp name D35_5mk.fits", "  summing the psf stars #:    1   3   1",
                                   " './fakegalfit' 'D35_5.gfitin'",
                                   " xov#    9  250  160  14.000  250.0 201 201   101.0  101.0    150.00   5.00",
                                   "  summing the psf stars #:    2   4   2", " './fakegalfit' 'D35_9.gfitin'",
                                   "  Total of  1  galaxies fitted...  of  2  prepared"}));
    EXPECT_EQ(find_line(r.lines, "    neigh#   3     7   120.0   173.0   3.50     23.0"), -1);
    EXPECT_GE(find_line(r.lines, "  possible neigh, xov#  7 120.0 173.0 21.5 10.0"), 0) << r.output;

    // Neighbours in the control file: the galaxy 1, neighbours 2 (class 2)
    // and 3 (class 3), the sky 4.
    const auto ctl = split_lines(dir.read("D35_5.gfitin"));
    EXPECT_TRUE(in_order(ctl, {"A) D35_5.fits           # Input Data Image (FITS file)",
                               "D) D35_5pf.fits         # Input PSF image for convolution (FITS file)",
                               "F) D35_5mk.fits         # Bad pixel mask (FITS image or ASCII coord list)",
                               "H)     1   51    1   51 # Image region to fit (xmin xmax ymin ymax)",
                               "# Object number:  1", "# Object number:  2",
                               " 0)  sersic            # Object type, neighbor", " 1)   41.00   26.00 1 1 #   position x, y",
                               "# Object number:  3", " 0)  psf               # Object type, neighbor",
                               " 1)    4.00    4.00 1 1 #   position x, y", "# Object number:  4", " 0)    sky          #    Object type"}));

    // The stand-in ran once per object with the control file as its one argument.
    EXPECT_EQ(split_lines(dir.read("fakegalfit.calls")), (std::vector<std::string>{"1 D35_5.gfitin", "1 D35_9.gfitin"}));
    EXPECT_TRUE(dir.exists("gal_out5.fits"));

    // The table: object 5 with the stand-in's values, object 9 failed.
    const auto mph = split_lines(dir.read("D3^5.mph"));
    ASSERT_EQ(mph.size(), 5u) << dir.read("D3^5.mph");
    EXPECT_TRUE(mph[0].starts_with("  D3 chip 5 galaxies (.phm file: Mar  3 2026):: ")) << mph[0];
    EXPECT_EQ(mph[2].substr(0, 50), "    5   Ser    26.50 0.05    25.75 0.06 47.90 0.02");
    EXPECT_EQ(mph[2].substr(50, 23), "   3.00  0.10 0.80 0.01");
    EXPECT_EQ(mph[3], "   1.07");
    EXPECT_EQ(mph[4], "    9 failed");
}

TEST(GalfCommand, SecondRunMovesLogAndTableAside) {
    TempDir dir;
    write_field(dir);
    write_standin(dir, "fakegalfit", {});
    const std::string run = kStart + "galf 1\nD3^5\n";
    const XovRun r = run_xov(dir, run + run + "stop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(dir.exists("fit.log.B")) << r.output;
    ASSERT_TRUE(dir.exists("D3^5.mph.B"));
    // Each log holds the blocks of its own run: objects 5 and 9.
    for (const std::string log : {"fit.log", "fit.log.B"}) {
        int inputs = 0;
        for (const std::string& l : split_lines(dir.read(log))) inputs += l.starts_with("Input image") ? 1 : 0;
        EXPECT_EQ(inputs, 2) << log;
    }
    const auto mph = split_lines(dir.read("D3^5.mph"));
    ASSERT_EQ(mph.size(), 6u);
    EXPECT_TRUE(mph[4].starts_with("    9   Ser")) << mph[4];
    EXPECT_GE(find_line(r.lines, " +++ file already exists, original moved to fit.log.B"), 0);
    EXPECT_GE(find_line(r.lines, " +++ file already exists, original moved to D3^5.mph.B"), 0);
    // No mask frame: no mask stamps, the control file says none.
    EXPECT_FALSE(dir.exists("D35_5mk.fits"));
    EXPECT_TRUE(in_order(split_lines(dir.read("D35_5.gfitin")),
                         {"F) none                 # Bad pixel mask (FITS image or ASCII coord list)"}));
}

TEST(GalfCommand, FilesOnlyAndLongFitterLine) {
    {
        TempDir dir;
        write_field(dir);
        write_standin(dir, "fakegalfit", {});
        // Object numbers n with 5 < n <= 9 only: object 9 alone.
        const XovRun r = run_xov(dir, kStart + "gset irungalfit 0\ngset noo1 5\ngset noo2 9\ngalf 1\nD3^5\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        for (const std::string f : {"D35_9.fits", "D35_9pf.fits", "D35_9.gfitin"}) EXPECT_TRUE(dir.exists(f)) << f;
        for (const std::string f : {"D35_5.fits", "D35_5pf.fits", "D35_5.gfitin"}) EXPECT_FALSE(dir.exists(f)) << f;
        EXPECT_FALSE(dir.exists("D3^5.mph"));
        EXPECT_FALSE(dir.exists("fakegalfit.calls"));
        EXPECT_FALSE(dir.exists("fit.log"));
        EXPECT_GE(find_line(r.lines, " './fakegalfit' 'D35_9.gfitin'"), 0) << r.output;
        EXPECT_EQ(find_line(r.lines, " './fakegalfit' 'D35_5.gfitin'"), -1);
        for (const std::string& l : r.lines) EXPECT_EQ(l.find("galaxies fitted"), std::string::npos) << l;
    }
    {
        TempDir dir;
        write_field(dir);
        const std::string path = "./fitter programs with blanks here/fakegalfit";
        write_standin(dir, path.substr(2), {});
        const XovRun r = run_xov(dir, kStart + "gset galfitpath\n" + path + "\ngalf 1\nD3^5\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        const std::string line = " '" + path + "' 'D35_9.gfitin'";
        ASSERT_GT(line.size() - 1, 60u);
        EXPECT_GE(find_line(r.lines, line), 0) << r.output;
        EXPECT_EQ(split_lines(dir.read("fakegalfit.calls")), (std::vector<std::string>{"1 D35_5.gfitin", "1 D35_9.gfitin"}));
        const auto mph = split_lines(dir.read("D3^5.mph"));
        ASSERT_EQ(mph.size(), 6u);
    }
}

// A photometry file with a long root: the stamp names pass 24 characters
// and the control files name them whole, so the fitter finds every stamp
// and the table holds its values; the table's name is shown whole.
TEST(GalfCommand, LongStampNames) {
    TempDir dir;
    write_field(dir);
    std::filesystem::rename(dir.file("D3^5.phm"), dir.file("alongerpointing14^5.phm"));
    write_standin(dir, "fakegalfit", {});
    const XovRun r = run_xov(dir, kStart + "gset nmaskfr 2\ngalf 1\nalongerpointing14^5\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_GE(find_line(r.lines, "  ...Output file name: alongerpointing14^5.mph"), 0) << r.output;
    for (int n : {5, 9}) {
        SCOPED_TRACE(n);
        const std::string base = "alongerpointing145_" + std::to_string(n);
        const auto ctl = split_lines(dir.read(base + ".gfitin"));
        ASSERT_GT(ctl.size(), 6u);
        // Each name row: the name as written, then the comment.
        const std::vector<std::pair<std::string, std::string>> rows = {
            {ctl[1], base + ".fits"}, {ctl[4], base + "pf.fits"}, {ctl[6], base + "mk.fits"}};
        for (const auto& [row, name] : rows) {
            EXPECT_EQ(row.substr(3, name.size() + 3), name + " # ") << row;
            EXPECT_TRUE(dir.exists(name)) << name;
        }
    }
    EXPECT_EQ(split_lines(dir.read("fakegalfit.calls")),
              (std::vector<std::string>{"1 alongerpointing145_5.gfitin", "1 alongerpointing145_9.gfitin"}));
    const auto mph = split_lines(dir.read("alongerpointing14^5.mph"));
    ASSERT_EQ(mph.size(), 6u) << dir.read("alongerpointing14^5.mph");
    EXPECT_TRUE(mph[2].starts_with("    5   Ser    26.50")) << mph[2];
    EXPECT_TRUE(mph[4].starts_with("    9   Ser")) << mph[4];
    for (const std::string& l : mph) EXPECT_EQ(l.find("failed"), std::string::npos) << l;
}

// The closing count is of the fits read back from the log: with five
// objects prepared (S/N cut 10 lets objects 6, 7 and 11 in beside 5 and 9)
// and a fitter that fails on object 9, four; with every fit read back the
// line names no prepared count.
TEST(GalfCommand, ClosingCountIsOfFitsReadBack) {
    struct Case {
        std::set<int> fail;
        std::string total;
    };
    const Case cases[] = {
        {{9}, "  Total of  4  galaxies fitted...  of  5  prepared"},
        {{}, "  Total of  5  galaxies fitted..."},
        {{5, 6, 7, 9, 11}, "  Total of  0  galaxies fitted...  of  5  prepared"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        TempDir dir;
        write_field(dir);
        write_standin(dir, "fakegalfit", c.fail);
        const XovRun r = run_xov(dir, kStart + "gset snlim 10\ngalf 1\nD3^5\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        for (int n : {5, 6, 7, 9, 11}) EXPECT_TRUE(dir.exists("D35_" + std::to_string(n) + ".gfitin")) << n;
        EXPECT_GE(find_line(r.lines, c.total), 0) << r.output;
        EXPECT_EQ(xovtest::occurrences(r.lines, "galaxies fitted"), 1) << r.output;
        const auto mph = split_lines(dir.read("D3^5.mph"));
        int failed = 0;
        for (const std::string& l : mph) failed += l.ends_with(" failed") ? 1 : 0;
        EXPECT_EQ(failed, static_cast<int>(c.fail.size())) << dir.read("D3^5.mph");
    }
}

// A fitter that ends with an error: each failed run is told at once with
// its exit status and its object; a run that leaves no log at all says
// that the fitter ran and failed, with its status, not that the log is
// missing as though nothing had run.  Where some fits wrote the log, the
// log is read as ever.
TEST(GalfCommand, AFitterThatFailsSaysSoWithItsStatus) {
    struct Case {
        const char* name;
        std::set<int> fail;  // the stand-in's failures; empty: a shell script that exits 3
        std::vector<std::string> lines;
        bool log;
    };
    const Case cases[] = {
        {"every object, status 1",
         {5, 9},
         {"  *** the fitter exited with status 1 on xov#     5 ***", "  *** the fitter exited with status 1 on xov#     9 ***",
          " *** no fit.log file: the fitter ran and failed for every object (last: exited with status 1), nothing fitted ***",
          "  Total of  0  galaxies fitted...  of  2  prepared"},
         false},
        {"every object, status 3",
         {},
         {"  *** the fitter exited with status 3 on xov#     5 ***", "  *** the fitter exited with status 3 on xov#     9 ***",
          " *** no fit.log file: the fitter ran and failed for every object (last: exited with status 3), nothing fitted ***"},
         false},
        {"one object",
         {9},
         {"  *** the fitter exited with status 1 on xov#     9 ***", "  Total of  1  galaxies fitted...  of  2  prepared"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_field(dir);
        if (c.fail.empty()) {
            dir.write("fakegalfit", "#!/bin/sh\nexit 3\n");
            std::filesystem::permissions(dir.path() / "fakegalfit", std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add);
        } else {
            write_standin(dir, "fakegalfit", c.fail);
        }
        const XovRun r = run_xov(dir, kStart + "galf 1\nD3^5\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(in_order(r.lines, c.lines)) << r.output;
        EXPECT_EQ(dir.exists("fit.log"), c.log);
        EXPECT_EQ(xovtest::occurrences(r.lines, "open error"), 0) << r.output;
        EXPECT_EQ(xovtest::occurrences(r.lines, "*** the fitter exited with status"), c.log ? 1 : 2) << r.output;
    }
}

// A fit whose log holds a value the fitter flagged ("*0.80*" for object 9's
// axis ratio): not counted among the fits, and its line in the table says
// it was not read back, with no zeros standing for its values.
TEST(GalfCommand, AFlaggedValueIsNotAFitReadBack) {
    TempDir dir;
    write_field(dir);
    write_standin(dir, "fakegalfit", {}, {9});
    const XovRun r = run_xov(dir, kStart + "gset snlim 10\ngalf 1\nD3^5\nstop\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_GE(find_line(r.lines, "  Total of  4  galaxies fitted...  of  5  prepared"), 0) << r.output;
    EXPECT_GE(find_line(r.lines, "  last read error for obj 9"), 0) << r.output;
    const auto mph = split_lines(dir.read("D3^5.mph"));
    EXPECT_NE(std::find(mph.begin(), mph.end(), "    9 fit not read back"), mph.end()) << dir.read("D3^5.mph");
    for (const std::string& l : mph) EXPECT_FALSE(l.starts_with("    9 ") && l.find("0.00") != std::string::npos) << l;
}

// The log as a killed or faulty fitter leaves it: one block cut short
// after its first parameter line and one without its "Chi^2/nu" line,
// among complete ones (S/N cut 10: objects 5, 6, 7, 9 and 11 in this
// order).  Each complete block gives the same two table lines as in a run
// whose log is whole; the two damaged ones are failed, neither counted nor
// shown with a chi-square the log does not hold.
TEST(GalfCommand, LogBlocksCutShortOrWithoutChiSquare) {
    const std::string script = kStart + "gset snlim 10\ngalf 1\nD3^5\nstop\n";
    // The table's lines per object of a run with a whole log.
    std::map<int, std::vector<std::string>> whole;
    {
        TempDir dir;
        write_field(dir);
        write_standin(dir, "fakegalfit", {});
        const XovRun r = run_xov(dir, script);
        ASSERT_EQ(r.status, 0) << r.output;
        const auto mph = split_lines(dir.read("D3^5.mph"));
        ASSERT_EQ(mph.size(), 12u) << dir.read("D3^5.mph");
        for (std::size_t k = 2; k + 1 < mph.size(); k += 2) whole[std::stoi(mph[k].substr(0, 5))] = {mph[k], mph[k + 1]};
        ASSERT_EQ(whole.size(), 5u);
    }
    struct Case {
        std::set<int> cut, nochi;
    };
    // The damaged blocks in the middle of the log, at its start, and last
    // (the log ends inside them).
    const Case cases[] = {{{6}, {7}}, {{5}, {11}}, {{11}, {6}}};
    for (const Case& c : cases) {
        const int ncut = *c.cut.begin(), nochi = *c.nochi.begin();
        SCOPED_TRACE("cut " + std::to_string(ncut) + ", no chi-square " + std::to_string(nochi));
        TempDir dir;
        write_field(dir);
        write_standin(dir, "fakegalfit", {}, {}, c.cut, c.nochi);
        const XovRun r = run_xov(dir, script);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_GE(find_line(r.lines, "  Total of  3  galaxies fitted...  of  5  prepared"), 0) << r.output;
        const auto mph = split_lines(dir.read("D3^5.mph"));
        std::vector<std::string> want(mph.begin(), mph.begin() + std::min<std::ptrdiff_t>(2, std::ssize(mph)));
        for (const auto& [n, lines] : whole) {
            if (n == ncut || n == nochi) {
                const std::string num = std::to_string(n);
                want.push_back(std::string(5 - num.size(), ' ') + num + " failed");
            } else {
                want.push_back(lines[0]);
                want.push_back(lines[1]);
            }
        }
        EXPECT_EQ(mph, want) << dir.read("fit.log");
    }
}

// Stamps and control files left by an earlier run: the fitter is never
// started on one that this run did not write.  "gset nupsf 0" (no PSF
// stamp at all) is refused and the side stays 41, so the PSF stamps left
// there (7 x 7) are written anew; a stamp or control file that cannot
// replace the one left under its name (a folder) leaves its object out,
// with a line, while the other object is fitted as ever.
TEST(GalfCommand, NoFitOnAPsfStampNotWrittenThisRun) {
    const auto stale = [](const TempDir& dir, const std::string& name) {
        ASSERT_EQ(xovtest::write_fits(dir.file(name), {{7, 7, LONG_IMG, {}, [](int, int) { return 5; }}}), 0);
    };
    {
        TempDir dir;
        write_field(dir);
        write_standin(dir, "fakegalfit", {});
        stale(dir, "D35_5pf.fits");
        stale(dir, "D35_9pf.fits");
        const XovRun r = run_xov(dir, kStart + "gset nupsf 0\ngalf 1\nD3^5\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_GE(find_line(r.lines, "xov  5>>  *** nupsf takes a whole number from 1 to 101: nupsf stays 41 ***"), 0)
            << r.output;
        EXPECT_EQ(split_lines(dir.read("fakegalfit.psf")),
                  (std::vector<std::string>{"D35_5pf.fits 41", "D35_9pf.fits 41"}))
            << r.output;
        EXPECT_GE(find_line(r.lines, "  Total of  2  galaxies fitted..."), 0) << r.output;
    }
    struct Case {
        std::string name, said, left_out;
    };
    const std::string stamps = "  *** stamps of xov# 5  not written, not fitted";
    const Case cases[] = {
        {"D35_5.fits", " *** D35_5.fits exists and cannot be deleted, stamp not written", stamps},
        {"D35_5mk.fits", " *** D35_5mk.fits exists and cannot be deleted, stamp not written", stamps},
        {"D35_5pf.fits", " *** D35_5pf.fits exists and cannot be deleted, stamp not written", stamps},
        {"D35_5.gfitin", "   +++ FATAL open error, NO file written  +++", "  *** control file of xov# 5  not written, not fitted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_field(dir);
        write_standin(dir, "fakegalfit", {});
        std::filesystem::create_directory(dir.path() / c.name);
        stale(dir, c.name + "/old.fits");
        stale(dir, "D35_9pf.fits");
        const XovRun r = run_xov(dir, kStart + "gset nmaskfr 2\ngalf 1\nD3^5\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(in_order(r.lines, {c.said, c.left_out, " './fakegalfit' 'D35_9.gfitin'", "  Total of  1  galaxies fitted..."}))
            << r.output;
        EXPECT_EQ(find_line(r.lines, " './fakegalfit' 'D35_5.gfitin'"), -1);
        if (c.name != "D35_5.gfitin") {
            EXPECT_FALSE(dir.exists("D35_5.gfitin"));
        }
        EXPECT_EQ(split_lines(dir.read("fakegalfit.calls")), (std::vector<std::string>{"1 D35_9.gfitin"}));
        EXPECT_EQ(split_lines(dir.read("fakegalfit.psf")), (std::vector<std::string>{"D35_9pf.fits 41"}));
        const auto mph = split_lines(dir.read("D3^5.mph"));
        EXPECT_EQ(mph.size(), 4u) << dir.read("D3^5.mph");
        EXPECT_TRUE(mph.size() > 2 && mph[2].starts_with("    9   Ser")) << dir.read("D3^5.mph");
    }
}

// A fitter path that names no program that can be run (the default
// ~/galfit/galfit under an empty home, a file without execute permission,
// a folder, a bare name on no folder of PATH): one line says so with the
// path and the "gset" word that sets it; the stamps, PSF stamps and control
// files are written as ever, the shell is never asked to run the fitter, no
// log is read, no table written, no fit counted.  Paths that do name a
// program (under the home folder, or a bare name found on PATH) run it.
TEST(GalfCommand, FitterThatCannotBeRun) {
    struct Case {
        std::string set;   // the gset line, or nothing for the default
        std::string path;  // the path named by the message
    };
    const Case missing[] = {
        {"", "~/galfit/galfit"},
        {"gset galfitpath ./noexec\n", "./noexec"},
        {"gset galfitpath ./folder\n", "./folder"},
        {"gset galfitpath nosuchgalfit\n", "nosuchgalfit"},
    };
    for (const Case& c : missing) {
        SCOPED_TRACE(c.path);
        TempDir dir;
        write_field(dir);
        dir.write("noexec", standin({}));
        std::filesystem::create_directory(dir.path() / "folder");
        const XovRun r = run_xov(dir, "rdis 1 fld\nrdis 2 msk\n" + c.set + "gset noo2 13\ngalf 1\nD3^5\nstop\n",
                                 {"HOME=" + dir.path().string()});
        EXPECT_EQ(r.status, 0) << r.output;
        const std::string say = " *** GALFIT not found at " + c.path +
                                " (set its path with \"gset galfitpath\"): stamps and control files are written, "
                                "nothing is fitted ***";
        EXPECT_TRUE(in_order(r.lines, {"  Galfit file generation begins, S/N cut  30.0", say, " xov#    5  120  150  18.000   50.0  51  51    26.0   26.0    150.00   5.00"}));
        EXPECT_EQ(xovtest::occurrences(r.lines, "GALFIT not found"), 1) << r.output;
        for (const std::string& l : r.lines) {
            EXPECT_EQ(l.find("not found:"), std::string::npos) << l;
            EXPECT_EQ(l.find("ermission denied"), std::string::npos) << l;
            EXPECT_EQ(l.find("galaxies fitted"), std::string::npos) << l;
            EXPECT_EQ(l.find("fit.log"), std::string::npos) << l;
        }
        for (int n : {5, 9})
            for (const std::string suffix : {".fits", "pf.fits", ".gfitin"})
                EXPECT_TRUE(dir.exists("D35_" + std::to_string(n) + suffix)) << n << suffix;
        EXPECT_FALSE(dir.exists("D3^5.mph"));
        EXPECT_FALSE(dir.exists("fakegalfit.calls"));
    }

    const Case runnable[] = {{"gset galfitpath ~/bin/fakegalfit\n", "~/bin/fakegalfit"},
                             {"gset galfitpath fakegalfit\n", "fakegalfit"}};
    for (const Case& c : runnable) {
        SCOPED_TRACE(c.path);
        TempDir dir;
        write_field(dir);
        write_standin(dir, "bin/fakegalfit", {});
        const XovRun r =
            run_xov(dir, "rdis 1 fld\nrdis 2 msk\n" + c.set + "gset noo2 13\ngalf 1\nD3^5\nstop\n",
                    {"HOME=" + dir.path().string(), "PATH=" + (dir.path() / "bin").string()});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(xovtest::occurrences(r.lines, "GALFIT not found"), 0) << r.output;
        EXPECT_EQ(split_lines(dir.read("fakegalfit.calls")), (std::vector<std::string>{"1 D35_5.gfitin", "1 D35_9.gfitin"}));
        EXPECT_GE(find_line(r.lines, "  Total of  2  galaxies fitted..."), 0) << r.output;
    }
}

TEST(GalfCommand, RefusedStarts) {
    {
        // A mask frame that is no user frame (the scratch frame 5, or beyond
        // the frames) and a frame without a position list: each run ends at
        // once, nothing asked, nothing written.
        TempDir dir;
        write_field(dir);
        write_standin(dir, "fakegalfit", {});
        const XovRun r = run_xov(dir, kStart + "gset nmaskfr 5\ngalf 1\ngset nmaskfr 99\ngalf 1\ngset nmaskfr 0\ngalf 3\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(in_order(r.lines, {" *** mask frame 5 is not a picture frame (1 to 4), galf not started",
                                       " *** mask frame 99 is not a picture frame (1 to 4), galf not started", " 3 2",
                                       "   *** OBJECT FILE NUMBER MUST BE <=  2"}))
            << r.output;
        EXPECT_EQ(r.output.find(".phm name"), std::string::npos);
        EXPECT_FALSE(dir.exists("fit.log.B"));
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string f = e.path().filename().string();
            EXPECT_TRUE(f == "fld.fits" || f == "msk.fits" || f == "D3^5.phm" || f == "fakegalfit" || f.starts_with("xov"))
                << f;
        }
    }
    {
        // Every reference star too near the edge: no stamp, no fit.
        TempDir dir;
        write_field(dir, {15});
        write_standin(dir, "fakegalfit", {});
        const XovRun r = run_xov(dir, kStart + "galf 1\nD3^5\nstop\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(in_order(r.lines, {"   +++ ref star # 15  too near the picture edge for its psf cut-out, not used",
                                       " *** no usable reference star for the psf stamps, galf ends"}));
        EXPECT_FALSE(dir.exists("D35_5.fits"));
        EXPECT_FALSE(dir.exists("fakegalfit.calls"));
        EXPECT_FALSE(dir.exists("D3^5.mph"));
    }
}

}  // namespace
