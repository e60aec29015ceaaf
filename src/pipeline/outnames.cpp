#include "pipeline/outnames.h"

#include "common/console.h"
#include "common/header.h"
#include "common/pipeparm.h"
#include "common/textfield.h"
#include "common/textfmt.h"

namespace xov {

namespace {

inline constexpr int kOutnameLen = 24;
inline constexpr int kOutcommLen = 60;
inline constexpr int kMaskWords = 6;
inline constexpr int kLineLen = 60;

// The filter letter of frame nfr, blank for a number that names no frame.
char filter_of(int nfr) { return nfr >= 1 && nfr <= kMaxFrames ? fitspar.filter(nfr) : ' '; }

// The text cut at `len` and filled with blanks to it.
std::string fit(std::string_view s, int len) { return padto(s.substr(0, static_cast<std::size_t>(len)), len); }

std::string letter(char f) { return f == ' ' || f == '\0' ? std::string() : std::string(1, f); }

}  // namespace

std::string outname_text(std::string_view pname, char filt, std::string_view chip, std::string_view step) {
    const std::string p(trimr(pname)), c(trimr(chip)), f = letter(filt);
    const std::string s(step.substr(0, 2));
    if (s == "ss") return p + "^" + c + f + "sat";
    if (s == "rf" || s == "ph") return p + "^" + c + f;
    if (s == "mk") return p + f + "_" + c + "mk";
    if (s == "tr") return p + "^" + c + f + "trf";
    return p + "^" + c;
}

std::string outcomm_text(std::string_view pname, char filt, std::string_view chip, std::string_view step) {
    const std::string p(trimr(pname)), c(trimr(chip)), f = letter(filt);
    const std::string base = p + " chip " + c;
    const std::string s(step.substr(0, 2));
    if (s == "ss") return base + " " + f + " Saturated stars";
    if (s == "ph") return base + " " + f;
    if (s == "mk") return base + " " + f + " mask";
    if (s == "tr") return base + " " + f + " transformed";
    if (s == "cr") return base + " " + f + " CR reject";
    return base;
}

void mkoutname(std::string_view pname, int nfr, std::string_view chip, std::string_view step) {
    pipeparm.poutname = fit(outname_text(pname, filter_of(nfr), chip, step), kOutnameLen);
    outln("  mkoutname:  " + std::string(trimr(pipeparm.poutname)));
}

void mkoutcomm(std::string_view pname, int nfr, std::string_view chip, std::string_view step) {
    pipeparm.poutcomm = fit(outcomm_text(pname, filter_of(nfr), chip, step), kOutcommLen);
}

bool getmasknam(int nfil, std::span<const int> ibm, std::span<const int> iem, std::string_view maskline,
                std::string& result) {
    result = blanks(kLineLen);
    if (nfil < 1 || nfil > kMaskWords || static_cast<std::size_t>(nfil) > ibm.size() ||
        static_cast<std::size_t>(nfil) > iem.size()) {
        outln(ff(" *** mask word number must be 1 to", kMaskWords, "not", nfil));
        return false;
    }
    const std::string line = padto(maskline.substr(0, std::min<std::size_t>(maskline.size(), kLineLen)), kLineLen);
    const int b = ibm[static_cast<std::size_t>(nfil - 1)], e = iem[static_cast<std::size_t>(nfil - 1)];
    // Columns outside the line give an empty word.
    if (b >= 1 && e >= b && e <= kLineLen)
        result = padto(std::string_view(line).substr(static_cast<std::size_t>(b - 1), static_cast<std::size_t>(e - b + 1)),
                       kLineLen);
    return true;
}

}  // namespace xov
