/*
 * Writes the per-chip control files that tell the colour-merging program which photometry file
 * belongs to which filter. hdrorder first settles the filter order and reference positions in
 * hdrfoder. mkhdr then keeps only the order positions whose filter has a photometry file,
 * renumbers them and their references, and writes the lines from the per-filter tables in filinfo
 * and entry 1 of fwcspar. chiphdrtables fills those tables from the chips' headers, and kelvsdr
 * calls it and then mkhdr chip by chip, so the tables must be filled before mkhdr runs.
 */
#include "pipeline/ctrlfile.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/console.h"
#include "common/outfiles.h"
#include "common/pipeparm.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "numeric/cosmology.h"
#include "picfile/fitsread.h"
#include "picfile/headerstore.h"
#include "pipeline/chipchecks.h"
#include "pipeline/imageline.h"
#include "pipeline/outnames.h"

namespace xov {

namespace {

using fmt::A;
using fmt::F;
using fmt::I;
using fmt::X;

// line() sets every line's fields in a field of this width, so the "//" comments all start in the
// same column.
constexpr int kFieldCols = 46;    // the fields of a line; the comment follows
constexpr int kPointingLen = 18;
constexpr int kFileNameLen = 24;
// Written on the last line of every control file as the reference object number.
constexpr int kRefObject = -10;

// The default entry of position i for n images.
int default_slot(int i, int n) {
    // With more than one image the first two positions swap and the rest stay: i = 1 gives 2, i =
    // 2 gives 1, i = 3 gives 3.
    if (n == 1) return 1;
    if (i == 1) return 2;
    if (i == 2) return 1;
    return i;
}
// Position 2 refers to position 1 and every other position to position 2; a single image refers to
// itself.
int default_ref(int i, int n) {
    if (n == 1) return 1;
    return i == 2 ? 1 : 2;
}

std::string letter(int j) {
    // A slot without a letter (NUL) prints as a blank, so the letter columns keep their width.
    const char c = filinfo.ffiltn(j);
    return std::string(1, c == '\0' ? ' ' : c);
}

std::string line(const std::string& fields, const std::string& comment) { return A(fields, kFieldCols) + comment; }

}  // namespace

void hdrorder(int n) {
    const int m = std::min(n, kMaxOrder);
    // Whether an order was given is judged from the first entry alone: when it is 0, every
    // position up to m is reset, even positions whose later entries are set.
    const bool given = hdrfoder.jforder(1) != 0;
    for (int i = 1; i <= m; ++i) {
        int& slot = hdrfoder.jforder(i);
        int& ref = hdrfoder.jrefcol(i);
        if (!given || slot < 1 || slot > n) {
            slot = default_slot(i, n);
            ref = default_ref(i, n);
        }
        // A valid slot with an out-of-range reference gets only its reference replaced. Positions
        // beyond m are left as stored.
        if (ref < 1 || ref > n) ref = default_ref(i, n);
    }
}

std::string hdrobject(std::string_view pname, std::string_view chip) {
    std::string_view pn = trimr(pname);
    pn = pn.substr(0, std::min<std::size_t>(pn.size(), kPointingLen));
    std::string_view c = trimr(chip);
    // Blanks are stripped from both ends of the chip text, but only from the right of the pointing
    // name, which is then cut at 18 characters.
    c.remove_prefix(std::min(c.find_first_not_of(' '), c.size()));
    return std::string(pn) + "_" + std::string(c);
}

std::string hdrfilename(std::string_view pname, std::string_view chip) {
    std::string name = hdrobject(pname, chip) + ".hdr";
    // The cut counts the suffix too: an 18-character pointing and chip "12" make 25 characters, so
    // the name ends in ".hd".
    if (name.size() > static_cast<std::size_t>(kFileNameLen)) name.resize(kFileNameLen);
    return name;
}

bool phmfile_on_disk(std::string_view name) {
    const std::string n(trimr(name));
    std::error_code ec;
    // A blank name gives false, and a filesystem error is caught in ec and also gives false.
    return !n.empty() && std::filesystem::exists(n + ".phm", ec);
}

PhmSlots phmslots_on_disk(int nfilt) {
    PhmSlots files;
    // Slots beyond min(nfilt, kMaxFilters) keep the constructor's true.
    for (int k = 1; k <= std::min(nfilt, kMaxFilters); ++k) files.have[static_cast<std::size_t>(k)] = phmfile_on_disk(filinfo.phmname(k));
    return files;
}

bool mkhdr(std::string_view pname, std::string_view chip, const PhmSlots& files) {
    const int n = filinfo.nfilt;
    // The filter order holds six positions.
    if (n < 1 || n > kMaxOrder) {
        outln(" *** " + fmt::ffint(n) + " images refused: the control file takes 1 to" + I(kMaxOrder, 2) + " ***");
        return false;
    }
    hdrorder(n);
    const std::string c(trimr(chip));
    // The positions of the order whose filter has its photometry file, and
    // each kept position's new number.
    std::vector<int> slots, missing;
    // newpos[i] is order position i's 1-based place among the kept positions, or 0 when its filter
    // was dropped.
    std::vector<int> newpos(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) {
        const int j = hdrfoder.jforder(i);
        if (!files.have[static_cast<std::size_t>(j)]) {
            missing.push_back(j);
            continue;
        }
        slots.push_back(j);
        newpos[static_cast<std::size_t>(i)] = static_cast<int>(slots.size());
    }
    const int m = static_cast<int>(slots.size());
    if (m == 0) {
        outln("  *** chip " + c + ": no photometry file written; no control file");
        return false;
    }
    for (const int j : missing)
        outln("  +++ chip " + c + " filter " + std::to_string(j) + " (" + letter(j) +
              "): no photometry file, left out of the control file");
    // References are order positions mapped through newpos. For example, with order 2,1,3,
    // references 2,1,2 and no file for filter 1, newpos is 1,0,2. Position 1's reference 2 is
    // dropped, so it becomes default_ref(1,2) = 2. Position 3's reference becomes default_ref(2,2)
    // = 1, which gives 2,1.
    std::vector<int> refs;
    for (int i = 1; i <= n; ++i) {
        if (newpos[static_cast<std::size_t>(i)] == 0) continue;
        const int r = hdrfoder.jrefcol(i);
        const int k = static_cast<int>(refs.size()) + 1;
        refs.push_back(r >= 1 && r <= n && newpos[static_cast<std::size_t>(r)] > 0 ? newpos[static_cast<std::size_t>(r)]
                                                                                   : default_ref(k, m));
    }

    const std::string object = hdrobject(pname, chip), fname = hdrfilename(pname, chip);
    outln("  ++ making .hdr file: " + fname);
    OutFile f;
    if (opennew(f, kOpennewMoveAside, kFileNameLen, fname) != 0) return false;

    // The first filter's reference RA is turned from degrees into hours for galactic1. Only the
    // latitude gb is written.
    float alpha = fwcspar.fcrval1(1) / 15.0f, delta = fwcspar.fcrval2(1), gl = 0.0f, gb = 0.0f;
    galactic1(alpha, delta, gl, gb, 0);

    auto slot = [&](int i) { return slots[static_cast<std::size_t>(i - 1)]; };
    auto ref = [&](int i) { return refs[static_cast<std::size_t>(i - 1)]; };
    std::vector<std::string> out;
    out.push_back(line(" " + A(object, 16) + X(6) + "CONTROL", "// object name, z"));
    out.push_back(line(" " + A(filinfo.frastr, 12) + X(2) + A(filinfo.fdecstr, 12) + X(9) + F(gb, 5, 1),
                       "// RA and DEC (2000), BII"));
    std::string colours = " " + I(m, 1) + X(2);
    for (int i = 1; i <= m; ++i) colours += letter(slot(i)) + " ";
    out.push_back(line(colours, "// # of colors and name(s)"));
    for (int i = 1; i <= m; ++i)
        out.push_back(line(" " + A(filinfo.phmname(slot(i)), 24), "// data file name for " + letter(slot(i))));
    for (int i = 1; i <= m; ++i) {
        const int j = slot(i);
        out.push_back(line(" " + A(filinfo.fobser(j), 4) + X(3) + F(filinfo.frlong(j), 8, 3) + X(2) +
                               F(filinfo.frlat(j), 7, 3),
                           "// Obs,longitude,latitude: " + letter(j)));
        out.push_back(line(" " + A(filinfo.fobsdate(j), 8) + " " + A(filinfo.fobstime(j), 5) + " " +
                               F(filinfo.fexptime(j), 8, 2),
                           "// UT date, time, & int time: " + letter(j)));
    }
    out.push_back(line(" " + F(filinfo.colapert, 5, 2), "// default colour aperture in \""));
    std::string refline, names;
    for (int i = 1; i <= m; ++i) {
        refline += I(ref(i), 2);
        names += " " + letter(slot(i));
    }
    out.push_back(line(refline, "//ref color for" + names));
    // The colour-merging program gets no colour term.
    for (int i = 1; i <= m; ++i) filinfo.fcolterm(slot(i)) = 0.0f;
    for (int i = 1; i <= m; ++i) {
        const int j = slot(i);
        out.push_back(line(F(filinfo.fzpt(j), 7, 3) + F(filinfo.fairmterm(j), 7, 3) + F(filinfo.fcolterm(j), 7, 3),
                           "// 0 pt, airmass & color term: " + letter(j)));
    }
    // The complementary lines appear only for three or more colours. Each carries the zero point
    // of its reference colour's filter and a colour term of 0.
    if (m > 2)
        for (int i = 1; i <= m; ++i)
            out.push_back(line(F(filinfo.fzpt(slot(ref(i))), 7, 3) + F(0.0, 7, 3),
                               "// compl 0 pt & color term: " + letter(slot(i))));
    for (int i = 1; i <= m; ++i) {
        const int j = slot(i);
        out.push_back(line(" " + F(filinfo.fscale(j), 7, 5) + " " + F(filinfo.fgain(j), 5, 2),
                           "//  \"/pix and e-/ADU for " + letter(j)));
    }
    out.push_back(line("     0.00" + X(1) + " 1" + X(1) + I(0, 5) + I(0, 5) + I(0, 5) + I(0, 5),
                       "// rot:deg, (1,1):0=NW,1=ES, pix limits"));
    out.push_back(line(I(kRefObject, 6), "// reference object number"));
    for (const std::string& l : out) f << l << '\n';
    // The result of close decides the return value, so a write that fails after the open still
    // gives false.
    return f.close();
}

bool chiphdrtables(std::string_view line, const PipeLine& words, std::string_view cext, const Pics& p) {
    const std::string chip(trimr(cext));
    // Only images that are both words of the line and counted filters are read, image i into
    // filter slot i.
    for (int i = 1; i <= std::min(filinfo.nfilt, words.nwords); ++i) {
        const std::string image = words.word(line, i);
        const std::string chipname = image + "^" + chip;
        outln("  ^^^^ reading image: " + chipname);
        int ir = -1;
        // Only the header is read, but into frame 1, which is why kelvsdr warns that frame 1 is
        // overwritten.
        rdkfits(1, chipname, 0, p, ir, kReadHeaderOnly);
        // A chip whose header is not read would carry the values of the
        // chip read before.
        if (ir != 0) {
            outln(" *** header of " + chipname + " not read: no control file for chip " + chip);
            return false;
        }
        headtst(1);
        parsekeys(1);
        // The name mkoutname leaves in pipeparm.poutname is stored by smspars in slot i with the
        // header values just parsed.
        mkoutname(pointingname(image), 1, chip, "ph");
        smspars(i, pipeparm.poutname);
    }
    return true;
}

// The mode is unused. mkhdr gets the default PhmSlots, so each file names every filter whether or
// not its photometry file exists. A chip whose headers fail gets no file, and the loop goes on to
// the next chip.
bool kelvsdr(int nch1, int nch2, int /*mode*/, const Pics& p) {
    filinfo.nfilref = 1;
    outln("  ++ warning: frame 1 will be overwritten");
    ImageRun run;
    if (!askimages(run)) return true;
    int jc1 = 0, jc2 = 0;
    if (!chiprange(nch1, nch2, run.nextend, jc1, jc2)) return true;
    const std::string& line = filinfo.pfiltstr;
    if (!filterletters(line, run.words, jc1, p)) return true;
    const std::string pname = pointingname(run.words.word(line, 1));
    for (int jj = jc1; jj <= jc2; ++jj) {
        const std::string cext = std::to_string(jj);
        if (chiphdrtables(line, run.words, cext, p)) mkhdr(pname, cext);
    }
    return true;
}

}  // namespace xov
