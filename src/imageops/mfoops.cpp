#include "imageops/mfoops.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "common/blankpix.h"
#include "common/console.h"
#include "common/dirtable.h"
#include "common/frames.h"
#include "common/header.h"
#include "common/inputs.h"
#include "common/outfiles.h"
#include "common/platform.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/xovarm.h"
#include "imageops/badpix.h"
#include "imageops/cubflat.h"
#include "imageops/frameops.h"
#include "imageops/pixelmaps.h"
#include "imageops/rowobjects.h"
#include "imageops/selflat.h"
#include "imageops/transforms.h"
#include "numeric/pstat.h"
#include "picfile/fitsread.h"
#include "picfile/fitswrite.h"
#include "picfile/picdir.h"

namespace xov {

namespace {

constexpr int kWork = 1;         // the working frame
constexpr int kMaxList = 300;
constexpr int kListText = 60;  // the list text of an mfo line
constexpr int kMaxLines = 20;    // bad columns or rows of one "scbc" list
// An answer's value before a blank answer keeps it: none was given.
constexpr int kNoAnswer = INT_MIN;

// Answers last given, offered as the defaults.
int last_ti1 = 0, last_ti2 = 0, last_tj1 = 0, last_tj2 = 0, last_mask = 2;
FlatRanges last_flat;
int last_lj1 = 0, last_lj2 = 0, last_degree = 3;

std::string name_of(int n) { return std::string(trimr(dir.nfilen(n))); }

// The cycle of every operation: for each listed entry its picture is read
// into frame 1 and `apply(n)` runs on it; apply returns false to skip the
// picture, or true after updating the entry and printing its line.  The
// picture is then saved and written back (the entry put back as it was
// when it is not), and at the end the directory file is rewritten.
// Returns the number of pictures written.
template <class Apply>
int cycle(const std::vector<int>& list, const Pics& p, Apply&& apply) {
    int written = 0;
    for (const int n : list) {
        if (!mfo_read(n, p)) continue;
        const EntrySnapshot before(n);
        if (!apply(n)) continue;
        if (mfo_write(n, p))
            ++written;
        else
            before.restore();
    }
    rwdir(0);
    return written;
}

// The operation ran on frame 1 (a frame routine that refuses a picture
// leaves its changed flag clear).
bool changed() { return pic.nfl(6, kWork) != 0; }

// The warning of "bpfi" and "fixp" for a picture fixed before.
void fixed_before(int n) {
    if (pic.nfl(2, kWork) != 0)
        outln(" ---WARNING File" + fmt::I(n, 4) + ", " + fmt::A(dir.nfilen(n), 16) + " has already been FIXED before");
}

// A strip of a picture: columns i1..i2, rows j1..j2.
struct Strip {
    int i1 = 0, i2 = 0, j1 = 0, j2 = 0;
};

// The section "[x1:x2,y1:y2]" of a header card's quoted value, each pair
// put in order; false when the card holds no such section.
bool read_section(std::string_view card, Strip& s) {
    const std::size_t q1 = card.find('\'');
    const std::size_t q2 = q1 == std::string_view::npos ? q1 : card.find('\'', q1 + 1);
    if (q2 == std::string_view::npos) return false;
    const std::string value(card.substr(q1 + 1, q2 - q1 - 1));
    int a = 0, b = 0, c = 0, d = 0;
    char close = 0;
    if (std::sscanf(value.c_str(), " [ %d : %d , %d : %d %c", &a, &b, &c, &d, &close) != 5 || close != ']') return false;
    s = {std::min(a, b), std::max(a, b), std::min(c, d), std::max(c, d)};
    return s.i1 >= 1 && s.j1 >= 1;
}

// The overscan strip that entry n's header names (BIASSEC), its header
// read alone into the working header; false when there is none.
bool header_strip(int n, const Pics& p, Strip& s) {
    int ir = -1;
    rdkfits(kWork, padto(name_of(n), 2 * kDirNameLen), 0, p, ir, kReadHeaderOnly);
    if (ir != 0) return false;
    for (int k = 1; k <= std::min(header.nhb * kCardsPerBlock, kMaxCards); ++k) {
        const std::string_view card = header.hdr(k);
        if (card.substr(0, 8) == "END     ") break;
        if (card.substr(0, 8) == "BIASSEC " && read_section(card, s)) return true;
    }
    return false;
}

// One pair of strip limits: the question, the pair offered where there is
// one (5 columns each) and "): "; without an offer a blank answer ends
// the operation with a line.  Limits are wanted from 1 up, the first not
// above the second.  False when the operation ends.
bool ask_strip(const std::string& question, bool offered, int& a, int& b) {
    for (;;) {
        int x = offered ? a : kNoAnswer, y = offered ? b : kNoAnswer;
        if (!ask2i(offered ? question + " (default:" + fmt::I(a, 5) + fmt::I(b, 5) + "): " : question + ": ", x, y))
            return false;
        if (x == kNoAnswer) {
            outln("  *** no bias strip in the header (BIASSEC): a strip is needed, nothing done ***");
            return false;
        }
        if (x >= 1 && x <= y) {
            a = x;
            b = y;
            return true;
        }
        outln("  *** two limits from 1 up wanted, the first not above the second ***");
    }
}

// A frame other than the working frame, asked with nothing offered: a
// frame taken blindly may hold a star picture, which would wipe out every
// listed file.  False (after the line `needed`, when the answer was
// blank) when the operation ends.
bool ask_operand(const std::string& prompt, const std::string& needed, int& f, const Pics& p) {
    for (;;) {
        f = kNoAnswer;
        if (!ask1i(prompt, f)) return false;
        if (f == kNoAnswer) {
            outln(needed);
            return false;
        }
        // Frame 1 receives every picture in turn: it cannot hold the operand.
        if (f >= 2 && f <= p.kf) return true;
        outln(kInputError);
    }
}

// The mean of frame f's picture, each pixel below 1 taken as 1 (as the
// division takes it), blank pixels left out; 0 for none.
float divisor_mean(int f, const Pics& p) {
    double sum = 0.0;
    long long n = 0;
    for (int j = 1; j <= std::min(pic.njj(f), p.nv); ++j) {
        const std::int32_t* row = &p.ix(1, j, f);
        for (int i = 0; i < std::min(pic.nii(f), p.nu); ++i) {
            if (is_blank(row[i])) continue;
            sum += std::max(row[i], 1);
            ++n;
        }
    }
    return n > 0 ? static_cast<float>(sum / static_cast<double>(n)) : 0.0f;
}

}  // namespace

bool autopurge(int ibackup, std::string_view name) {
    if (ibackup == 0) return true;
    // The file the picture is written back to: name.fits, or the entry's
    // name itself when the picture was read as "name.fits".
    const std::string file = imdir_path(outfitsname(trimr(name)));
    if (!file_copy(file, file + ".B")) {
        outln(ff("  *** backup copy of " + std::string(trimr(name)) + " failed, picture not written ***"));
        return false;
    }
    outln(ff("  ++ original saved in " + std::string(trimr(name)) + ".B ++"));
    return true;
}

std::vector<int> mfo_list(std::string_view list) {
    std::vector<int> nff;
    int count = 0;
    mfnum(list, kListText, nff, kMaxList, count, 1);
    std::vector<int> out;
    for (int k = 0; k < count; ++k) {
        const int n = nff[static_cast<std::size_t>(k)];
        if (n < 1 || n > dir.nof) {
            outln(ff(" *** no directory entry", n, ", skipped ***"));
            continue;
        }
        // Each picture is changed once: an entry listed twice, or another
        // entry of the same file (a directory of an older run may list
        // "ra" and "ra.fits"), is left out.
        const std::string base = picture_base(dir.nfilen(n));
        const auto same = std::find_if(out.begin(), out.end(), [&](int m) { return picture_base(dir.nfilen(m)) == base; });
        if (same != out.end()) {
            outln(ff(" *** directory entry", n, "is the picture of entry", *same, ", skipped ***"));
            continue;
        }
        out.push_back(n);
    }
    return out;
}

EntrySnapshot::EntrySnapshot(int e) : n(e), nid(dir.nid(e)), njd(dir.njd(e)) {
    for (int k = 0; k < 5; ++k) flags[k] = dir.nflag(k + 1, e);
}

void EntrySnapshot::restore() const {
    dir.nid(n) = nid;
    dir.njd(n) = njd;
    for (int k = 0; k < 5; ++k) dir.nflag(k + 1, n) = flags[k];
}

bool mfo_read(int n, const Pics& p) {
    int ir = -1;
    rdkfits(kWork, padto(name_of(n), 2 * kDirNameLen), 0, p, ir, 0);
    if (ir != 0) return false;
    pic.nfl(6, kWork) = 0;
    return true;
}

bool mfo_write(int n, const Pics& p) {
    if (!autopurge(xovarm.ibackup, dir.nfilen(n))) return false;
    return fits_rewrite(kWork, name_of(n), p);
}

bool mtrim(std::string_view text, const Pics& p) {
    outln(ff(" MULTIPLE PICTURE TRIMMER "));
    const std::vector<int> list = mfo_list(text);
    if (list.empty()) return true;
    for (std::size_t k = 0; k < list.size(); k += 18) {
        std::string is = " I size: ", js = " J size: ";
        for (std::size_t m = k; m < list.size() && m < k + 18; ++m) {
            is += fmt::I(dir.nid(list[m]), 4);
            js += fmt::I(dir.njd(list[m]), 4);
        }
        outln(is);
        outln(js);
    }
    // The limits are checked against the first listed picture.  Offered:
    // the limits last accepted when they fit it, else its whole extent (a
    // blank answer never cuts the pictures on disk down); a refused pair
    // is not offered back.
    const int first = list.front();
    const auto ask = [](const std::string& q, int size, int& a, int& b) {
        if (!(0 < a && a <= b && b <= size)) {
            a = 1;
            b = size;
        }
        for (;;) {
            int x = a, y = b;
            if (!ask2i(q + fmt::I(x, 5) + fmt::I(y, 5) + "): ", x, y)) return false;
            outln(ff(x, y));
            if (0 < x && x <= y && y <= size) {
                a = x;
                b = y;
                return true;
            }
            outln(ff(" *****  ILLEGAL SIZE, TRY AGAIN *****"));
            outln("  +++ wanted: 0 < start <= end <=" + fmt::I(size, 6) + " +++");
            answer_refused();
        }
    };
    int i1 = last_ti1, i2 = last_ti2, j1 = last_tj1, j2 = last_tj2;
    if (!ask("   Enter START & END in X (I axis) (deflt:", dir.nid(first), i1, i2)) return true;
    if (!ask("   Enter START & END in Y (J axis) (deflt:", dir.njd(first), j1, j2)) return true;
    last_ti1 = i1;
    last_ti2 = i2;
    last_tj1 = j1;
    last_tj2 = j2;
    const int written = cycle(list, p, [&](int n) {
        int a = i1, b = i2, c = j1, d = j2;
        trimp(kWork, a, b, c, d, 1, p);
        if (!changed()) return false;
        dir.nid(n) = pic.nii(kWork);
        dir.njd(n) = pic.njj(kWork);
        dir.nflag(1, n) = pic.nfl(1, kWork);
        outln(ff(" ---- Directory File # ", n, " TRIMMED"));
        return true;
    });
    outln();
    // The pictures trimmed and written, not those listed: a missing file or
    // one the trimmer refused is not counted.
    outln(" ++++ Total " + fmt::I(written, 4) + " files TRIMMED ++++");
    return true;
}

bool mbpfix(std::string_view text, const Pics& p) {
    outln(ff(" MULTIPLE BAD PIXEL FIX"));
    const std::vector<int> list = mfo_list(text);
    if (list.empty()) return true;
    int mask = last_mask;
    for (;;) {
        if (!ask1i("  Enter mask frame number, (deflt:" + fmt::I(mask, 2) + " Ctr d out): ", mask)) return true;
        if (mask >= 2 && mask <= p.kf - 1) break;
        outln(ff(" ***** ILLEGAL MASK FRAME NUMBER *****"));
        mask = last_mask;  // a refused number is not offered again
    }
    last_mask = mask;
    cycle(list, p, [&](int n) {
        fixed_before(n);
        bpfix(kWork, mask, 0, p);
        if (!changed()) return false;
        dir.nflag(2, n) = pic.nfl(2, kWork);
        outln(ff(" ---- Directory FILE # ", n, " FIXED"));
        return true;
    });
    return true;
}

bool mscbc(std::string_view text, int mode, const Pics& p) {
    const std::string kind = mode == 1 || mode == -1 ? "column" : "row";
    outln(" ");
    outln(ff("  MULTIPLE BAO " + kind + (mode > 0 ? " SCALING" : " FILLING")));
    const std::vector<int> list = mfo_list(text);
    if (list.empty()) return true;
    outln(" ");
    outln("  Enter bad " + kind + " numbers, MULFILE format:");
    outln(ff("   (Contiguous, and <=20 in total)"));
    std::vector<int> lines;
    int count = 0;
    mfnum("", kListText, lines, kMaxLines, count, 0);
    if (count == 0) return true;
    lines.resize(static_cast<std::size_t>(count));
    cycle(list, p, [&](int n) {
        if (pic.nfl(3, kWork) != 0)
            outln("    --- SCBC HAD ALREADY BEEN APPLIED TO FILE " + fmt::I(n, 3) + fmt::A(dir.nfilen(n), 16) + " BEFORE");
        float medsig = 0.0f, medmode = 0.0f;
        scbc(kWork, lines, "", mode, medsig, medmode, p);
        if (!changed()) return false;
        dir.nflag(3, n) = pic.nfl(3, kWork);
        outln(" ---- Directory FILE #" + fmt::I(n, 4) + "," + fmt::I(count, 3) + kind + "(S) SCALED/FILLED");
        return true;
    });
    return true;
}

bool mrot90(std::string_view text, int mode, const Pics& p) {
    outln(ff(" MASS ROTATOR"));
    const std::vector<int> list = mfo_list(text);
    if (list.empty()) return true;
    cycle(list, p, [&](int n) {
        rot90(kWork, mode, p);
        if (!changed()) return false;
        dir.nid(n) = pic.nii(kWork);
        dir.njd(n) = pic.njj(kWork);
        dir.nflag(4, n) += 1;
        return true;
    });
    return true;
}

bool mmir(std::string_view text, int mode, const Pics& p) {
    outln(ff(" MASS MIRROR INVERSION"));
    const std::vector<int> list = mfo_list(text);
    if (list.empty()) return true;
    cycle(list, p, [&](int n) {
        mirror(kWork, mode, p);
        if (!changed()) return false;
        dir.nflag(4, n) += 1;
        return true;
    });
    return true;
}

bool mflatrc(std::string_view text, int mode, const Pics& p) {
    const bool rows = mode == 0 || mode == 2;
    outln(ff(rows ? " MULTIPLE SELF-FLATENNING BY ROW MODES" : " MULTIPLE SELF-FLATENNING BY COL MODES"));
    const std::vector<int> list = mfo_list(text);
    if (list.empty()) return true;
    // The limits are asked once for the list, against the first listed
    // picture: offered as last accepted when they lie in it, else its whole
    // extent; limits that leave no pixel of it are refused with what is
    // wanted (so the routine never asks again per picture, nor measures
    // windows outside the pictures).
    const int first = list.front();
    const int along = rows ? dir.nid(first) : dir.njd(first), across = rows ? dir.njd(first) : dir.nid(first);
    const auto ask = [](const std::string& q, int n, int& a, int& b) {
        if (!ask_flat_limits(q, "): ", n, a, b)) return false;
        a = std::max(a, 1);  // a 0 would make the routine ask again
        return true;
    };
    FlatRanges r = last_flat;
    if (!ask(std::string("   Enter Upper and Lower ") + (rows ? "I" : "J") + " co-ord to be used (deflt:", along, r.b1, r.b2))
        return true;
    const bool part = mode >= 2;
    if (part) {
        if (!ask("   Enter 1st and last row/col to be fixed (deflt:", across, r.f1, r.f2)) return true;
        if (!ask("   Enter 1st and last reference rows/cols (deflt:", across, r.r1, r.r2)) return true;
    }
    last_flat = r;
    cycle(list, p, [&](int) {
        if (rows)
            flatrow(kWork, r, part ? 1 : 0, p, xovarm.ijflat, xovarm.iprt);
        else
            flatcol(kWork, r, part ? 1 : 0, p, xovarm.ijflat, xovarm.iprt);
        return changed();
    });
    return true;
}

bool mcubflat(std::string_view text, int mode, const Pics& p) {
    outln(ff(mode == 1 ? " MULTIPLE line-flatenning" : " MULTIPLE line-flatenning with polynomial fit"));
    const std::vector<int> list = mfo_list(text);
    if (list.empty()) return true;
    int j1 = last_lj1, j2 = last_lj2;
    outln("  Enter J range to be smoothed,");
    if (!ask2i("   (0 0 = whole image) (dflt:" + fmt::I(j1, 5) + fmt::I(j2, 5) + "): ", j1, j2)) return true;
    // Offered: the longest length, which each picture is then checked to
    // allow (a picture whose objects are too wide for it is skipped); a
    // length typed is used as typed.
    int len = kLongestSmoothing;
    bool offered = true;
    for (;;) {
        int typed = kNoAnswer;
        if (!ask1i("  Enter smoothing length in pixels (ODD, dflt:" + fmt::I(kLongestSmoothing, 4) + " ): ", typed))
            return true;
        offered = typed == kNoAnswer;
        len = offered ? kLongestSmoothing : typed;
        if (len > 499) {
            outln(ff("  ** filter too large, must be less than 500 ** "));
        } else if (len <= 2) {
            outln(ff(" *** filter  too small.."));
        } else {
            if (len % 2 == 0) {
                ++len;
                outln(ff(" .. Filter size increased by 1 to ", len));
            }
            break;
        }
    }
    // The degree is asked once and used for every picture.
    int degree = 0;
    if (mode == 0) {
        degree = last_degree;
        if (!ask_pflt_degree(degree)) return true;
        last_degree = degree;
    }
    last_lj1 = j1;
    last_lj2 = j2;
    cycle(list, p, [&](int n) {
        const int nj = pic.njj(kWork);
        int a = 1, b = nj;
        if (j1 != 0 || j2 != 0) {
            a = std::clamp(j1, 1, nj);
            b = std::clamp(j2, 1, nj);
        }
        if (offered && offered_smoothing(widest_object(p, kWork)) < len) {
            outln(ff(" *** Directory FILE # ", n, " objects too wide for the longest smoothing, file not changed ***"));
            return false;
        }
        // A picture none of whose rows could be flattened is not written.
        if (flatten_rows(kWork, a, b, len, mode, degree, 0, p) == 0) return false;
        outln(ff(" ---- Directory FILE # ", n, " line-FLATTENED"));
        return true;
    });
    return true;
}

bool mfixp(std::string_view text, const Pics& p) {
    outln(ff(" MULTIPLE BAD PIXEL FIX **FOR STEWARD THICK CHIP**"));
    const std::vector<int> list = mfo_list(text);
    if (list.empty()) return true;
    cycle(list, p, [&](int n) {
        fixed_before(n);
        outln(ff(" ---- Directory FILE # ", n, " FIXED"));
        return true;
    });
    return true;
}

bool mpdiv(std::string_view text, int mode, const Pics& p) {
    outln(ff(" MULTIPLE PICTURE DIVISION"));
    const std::vector<int> list = mfo_list(text);
    if (list.empty()) return true;
    int d = 0;
    if (!ask_operand("  Enter divisor frame number: ", "  *** a divisor frame is needed, nothing done ***", d, p))
        return true;
    if (pic.nii(d) == 0) {
        outln(ff(" **** FRAME ", d, " IS EMPTY ****"));
        return true;
    }
    float scale = 1.0f;
    if (mode == 1) {
        const int ni = pic.nii(d), nj = pic.njj(d);
        const int i1 = std::max(ni / 2 - 50, 1), j1 = std::max(nj / 2 - 50, 1);
        float sig = 0.0f;
        int npix = 0;
        pstat(d, i1, j1, std::min(i1 + 100, ni), std::min(j1 + 100, nj), scale, sig, npix, 1, p);
        outln(ff("  Scaling constant: ", scale));
    } else {
        // Offered: the divisor's mean, which keeps the pictures' level.
        scale = divisor_mean(d, p);
        for (;;) {
            out("  Enter scaling factor: Nres=Scale*Nfr/Ndiv (deflt:" + fmt::F(scale, 12, 4) + "): ");
            const int st = read1r(scale);
            if (st == kReadEof) return true;
            if (st == kReadDone) break;
        }
    }
    cycle(list, p, [&](int n) {
        if (pic.nii(kWork) != pic.nii(d) || pic.njj(kWork) != pic.njj(d)) {
            outln(ff(" ******  SIZE DISCREPANCY, NO ACTION TAKEN ****"));
            return false;
        }
        for (int j = 1; j <= pic.njj(kWork); ++j) {
            std::int32_t* row = &p.ix(1, j, kWork);
            const std::int32_t* dv = &p.ix(1, j, d);
            // A pixel blank in the picture or the divisor is blank.
            for (int i = 0; i < pic.nii(kWork); ++i)
                row[i] = is_blank(row[i]) || is_blank(dv[i])
                             ? kBlankPixel
                             : intlimr(static_cast<float>(row[i]) * scale / static_cast<float>(std::max(dv[i], 1)));
        }
        pic.nfl(6, kWork) = 1;
        outln(ff(" ---- Directory FILE # ", n, " DIVIDED"));
        return true;
    });
    return true;
}

bool mpsub(std::string_view text, const Pics& p) {
    outln(ff(" MULTIPLE PICTURE SUBTRACTION"));
    const std::vector<int> list = mfo_list(text);
    if (list.empty()) return true;
    int s = 0;
    if (!ask_operand("  Enter frame number of frame to be subtracted: ",
                     "  *** a frame to subtract is needed, nothing done ***", s, p))
        return true;
    if (pic.nii(s) == 0) {
        outln(ff(" **** FRAME ", s, " IS EMPTY ****"));
        return true;
    }
    cycle(list, p, [&](int n) {
        if (pic.nii(kWork) != pic.nii(s) || pic.njj(kWork) != pic.njj(s)) {
            outln(ff(" ***** SIZE DISCREPANCY, NO ACTION TAKEN ****"));
            return false;
        }
        for (int j = 1; j <= pic.njj(kWork); ++j) {
            std::int32_t* row = &p.ix(1, j, kWork);
            const std::int32_t* sv = &p.ix(1, j, s);
            // A difference beyond 32 bits is held at the limit (above the
            // blank marker), never wrapped; a pixel blank in either is blank.
            for (int i = 0; i < pic.nii(kWork); ++i)
                row[i] = is_blank(row[i]) || is_blank(sv[i])
                             ? kBlankPixel
                             : static_cast<std::int32_t>(
                                   std::clamp<long long>(static_cast<long long>(row[i]) - sv[i], kLowestInt, INT_MAX));
        }
        pic.nfl(6, kWork) = 1;
        outln(ff(" ---- Directory FILE # ", n, " SUBTRACTED"));
        return true;
    });
    return true;
}

bool mbiasub(std::string_view text, const Pics& p) {
    outln(ff(" MULTIPLE BIAS SUBSTRACT"));
    const std::vector<int> list = mfo_list(text);
    if (list.empty()) return true;
    // Offered: the overscan strip that the first listed picture's header
    // names (BIASSEC), else none: a strip taken blindly from inside the
    // picture would subtract its sky, not its bias.
    Strip s;
    const bool offered = header_strip(list.front(), p, s);
    if (!ask_strip("  Enter X (I) limints of bias strip", offered, s.i1, s.i2)) return true;
    if (!ask_strip("  Enter Y (J) limints of bias strip", offered, s.j1, s.j2)) return true;
    cycle(list, p, [&](int n) {
        if (pic.nii(kWork) < s.i2 || pic.njj(kWork) < s.j2) {
            outln(ff(" ***** SIZE TOO SMALL, NO ACTION TAKEN ****"));
            return false;
        }
        outln(ff("         Bias level for file: ", name_of(n)));
        float bias = 0.0f, sig = 0.0f;
        int npix = 0;
        pstat_window(kWork, s.i1, s.j1, s.i2, s.j2, bias, sig, npix, 1, p);
        for (int j = 1; j <= pic.njj(kWork); ++j) {
            std::int32_t* row = &p.ix(1, j, kWork);
            for (int i = 0; i < pic.nii(kWork); ++i)
                if (!is_blank(row[i])) row[i] = trunc_int(static_cast<float>(row[i]) - bias);
        }
        pic.nfl(6, kWork) = 1;
        outln(ff(" ---Directory FILE # ", n, " BIAS SUBTRACTED"));
        return true;
    });
    return true;
}

}  // namespace xov
