/*
 * Builds the names and header comments of pipeline outputs from a pointing name, a filter letter,
 * a chip text and a two-letter step code. It also gives each image's filter a letter.
 * setfilterletters stores the filter values and letters in `filinfo`, and filterletter and
 * frameletter look them up when mkoutname and mkoutcomm make their text. getmasknam cuts one word
 * out of a mask line by its column limits.
 */
#include "pipeline/outnames.h"

#include <algorithm>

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

// The value an image's filter is known by in messages.
std::string shown(const std::string& v) { return v.empty() ? "none" : v; }

// The first place (from the second character on) at which the values of
// the images in `group` differ from each other and from the letters of the
// images in `others`, all of them holding a character there that is not
// blank; npos when there is none.
std::size_t telling_place(const std::vector<std::string>& vals, const std::vector<int>& group,
                          const std::vector<int>& others, const std::vector<char>& letters) {
    // Only places below the longest value are tried; a shorter value reads as blank there and so
    // fails the test.
    std::size_t longest = 0;
    for (const int g : group) longest = std::max(longest, vals[static_cast<std::size_t>(g)].size());
    // Place 0 is skipped because the whole group shares it. For example, with filters R1 and R2
    // and another image lettered B, place 1 holds '1' and '2', which are distinct and not B, so
    // the result is 1.
    for (std::size_t at = 1; at < longest; ++at) {
        std::string seen;
        bool ok = true;
        for (const int g : group) {
            const std::string& v = vals[static_cast<std::size_t>(g)];
            const char c = at < v.size() ? v[at] : ' ';
            // A place passes only if each member's character is non-blank, unseen earlier in the
            // group and unequal to every other image's current letter.
            ok = ok && c != ' ' && seen.find(c) == std::string::npos;
            for (const int o : others) ok = ok && letters[static_cast<std::size_t>(o)] != c;
            seen += c;
        }
        if (ok) return at;
    }
    return std::string::npos;
}

// The text cut at `len` and filled with blanks to it.
std::string fit(std::string_view s, int len) { return padto(s.substr(0, static_cast<std::size_t>(len)), len); }

// A letter that cannot stand in a file name (the folder separator, a
// control character) would put the outputs into a folder or make names no
// shell line can pass: such a letter is written as "_".
constexpr char kNameSafeLetter = '_';
// '/', DEL and control characters other than NUL become '_'; NUL is kept, so a missing letter
// stays missing.
char name_safe(char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || (u < 32 && c != '\0') || u == 127 ? kNameSafeLetter : c;
}

// A blank or NUL filter adds nothing to names or comments.
std::string letter(char f) { return f == ' ' || f == '\0' ? std::string() : std::string(1, f); }

}  // namespace

std::string outname_text(std::string_view pname, char filt, std::string_view chip, std::string_view step) {
    const std::string p(trimr(pname)), c(trimr(chip)), f = letter(filt);
    // Only the first two characters of step choose the form. For example, pointing P, filter R,
    // chip 07 and step "mk" give "PR_07mk". An unknown step gives "P^07" with no filter.
    const std::string s(step.substr(0, 2));
    if (s == "ss") return p + "^" + c + f + "sat";
    if (s == "rf" || s == "ph") return p + "^" + c + f;
    if (s == "mk") return p + f + "_" + c + "mk";
    if (s == "tr") return p + "^" + c + f + "trf";
    return p + "^" + c;
}

// Comments use the same step codes, except that "rf" has no case here and gives the bare base,
// while "cr" has a case only here.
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
    // The name is cut to 24 columns and padded with blanks before it is kept in poutname; only its
    // trimmed form is printed.
    pipeparm.poutname = fit(outname_text(pname, frameletter(nfr), chip, step), kOutnameLen);
    outln("  mkoutname:  " + std::string(trimr(pipeparm.poutname)));
}

void mkoutcomm(std::string_view pname, int nfr, std::string_view chip, std::string_view step) {
    pipeparm.poutcomm = fit(outcomm_text(pname, frameletter(nfr), chip, step), kOutcommLen);
}

bool setfilterletters(const std::vector<std::optional<std::string>>& filters) {
    // Filters past kMaxFilters are ignored. An absent filter keeps an empty value and a blank
    // letter and takes no part in the checks.
    const int n = std::min(static_cast<int>(filters.size()), kMaxFilters);
    std::vector<std::string> vals(static_cast<std::size_t>(n));
    std::vector<char> letters(static_cast<std::size_t>(n), ' ');
    std::vector<int> known;
    for (int k = 0; k < n; ++k) {
        const std::optional<std::string>& f = filters[static_cast<std::size_t>(k)];
        if (!f) continue;
        vals[static_cast<std::size_t>(k)] = std::string(trimr(*f));
        // A filter that is present but empty is still known, with a blank letter.
        if (!vals[static_cast<std::size_t>(k)].empty()) letters[static_cast<std::size_t>(k)] = vals[static_cast<std::size_t>(k)][0];
        known.push_back(k);
    }
    // Two known images with equal trimmed values would get identical output names, so the whole
    // list is refused; this includes two empty values.
    for (std::size_t a = 0; a < known.size(); ++a)
        for (std::size_t b = a + 1; b < known.size(); ++b) {
            const std::string& v = vals[static_cast<std::size_t>(known[a])];
            if (v != vals[static_cast<std::size_t>(known[b])]) continue;
            outln(" *** images " + fmt::ffint(known[a] + 1) + " and " + fmt::ffint(known[b] + 1) + " have the same filter (" +
                  shown(v) + "): their output files would share names; image list refused");
            return false;
        }
    const auto refuse = [](int a, int b, char c) {
        outln(" *** images " + fmt::ffint(a + 1) + " and " + fmt::ffint(b + 1) + " share the filter letter " +
              std::string(1, c) + " and no letter of their filters tells them apart: image list refused");
        return false;
    };
    // Images whose first characters meet, a group at a time.
    for (const int ka : known) {
        const std::string& va = vals[static_cast<std::size_t>(ka)];
        if (va.empty()) continue;
        const char first = va[0];
        std::vector<int> group, others;
        for (const int k : known) {
            const std::string& v = vals[static_cast<std::size_t>(k)];
            (!v.empty() && v[0] == first ? group : others).push_back(k);
        }
        // Each group is handled once, by its first member in `known` order; an image alone with
        // its first character keeps that character as its letter.
        if (group.size() < 2 || group.front() != ka) continue;
        const std::size_t at = telling_place(vals, group, others, letters);
        // When no place tells the group apart, the refusal names the group's first two members.
        if (at == std::string::npos) return refuse(group[0], group[1], first);
        std::string names, lets;
        for (const int g : group) {
            // Each member takes its character at the telling place, so filters Ha and Hb, which
            // both start with H, get the letters a and b.
            letters[static_cast<std::size_t>(g)] = vals[static_cast<std::size_t>(g)][at];
            names += " " + vals[static_cast<std::size_t>(g)];
            lets += " " + std::string(1, letters[static_cast<std::size_t>(g)]);
        }
        outln("  +++ filters" + names + " share the letter " + std::string(1, first) + ": their output names take" + lets);
    }
    for (const int k : known) {
        char& c = letters[static_cast<std::size_t>(k)];
        // Blank letters and letters already fit for a file name are left as they are.
        if (c == ' ' || name_safe(c) == c) continue;
        outln("  +++ filter " + vals[static_cast<std::size_t>(k)] + ": its letter cannot stand in a file name, its output names take " +
              std::string(1, name_safe(c)));
        c = name_safe(c);
    }
    // A letter given to one group may be another image's first character.
    for (std::size_t a = 0; a < known.size(); ++a)
        for (std::size_t b = a + 1; b < known.size(); ++b)
            if (letters[static_cast<std::size_t>(known[a])] == letters[static_cast<std::size_t>(known[b])])
                return refuse(known[a], known[b], letters[static_cast<std::size_t>(known[a])]);
    // All kMaxFilters slots are written, and unused ones are emptied, so a shorter list leaves no
    // values or letters from an earlier one.
    for (int k = 1; k <= kMaxFilters; ++k) {
        const bool in = k <= n;
        filinfo.filtval(k) = in ? vals[static_cast<std::size_t>(k - 1)] : std::string();
        filinfo.filtlet(k) = in ? letters[static_cast<std::size_t>(k - 1)] : ' ';
    }
    return true;
}

char filterletter(std::string_view filter) {
    const std::string_view v = trimr(filter);
    // A blank filter gives a blank letter. A value not found in filinfo falls back to its own
    // first character, made fit for a file name.
    if (v.empty()) return ' ';
    for (int k = 1; k <= kMaxFilters; ++k)
        if (filinfo.filtval(k) == v) return filinfo.filtlet(k);
    return name_safe(v[0]);
}

char frameletter(int nfr) {
    // A frame out of range gives a blank letter; a frame with no filter name uses its
    // one-character filter field.
    if (nfr < 1 || nfr > kMaxFrames) return ' ';
    const std::string_view v = trimr(fitspar.filtname(nfr));
    return v.empty() ? name_safe(fitspar.filter(nfr)) : filterletter(v);
}

bool getmasknam(int nfil, std::span<const int> ibm, std::span<const int> iem, std::string_view maskline,
                std::string& result) {
    // The result is blanked first, so a refused or out-of-range word reads as 60 blanks.
    result = blanks(kLineLen);
    if (nfil < 1 || nfil > kMaskWords || static_cast<std::size_t>(nfil) > ibm.size() ||
        static_cast<std::size_t>(nfil) > iem.size()) {
        outln(ff(" *** mask word number must be 1 to", kMaskWords, "not", nfil));
        return false;
    }
    // The line is cut or padded to 60 columns, so any b..e within 1..60 can be taken without
    // reading past its end. For example, b = 5 and e = 8 take columns 5 to 8, padded back to 60.
    const std::string line = padto(maskline.substr(0, std::min<std::size_t>(maskline.size(), kLineLen)), kLineLen);
    const int b = ibm[static_cast<std::size_t>(nfil - 1)], e = iem[static_cast<std::size_t>(nfil - 1)];
    // Columns outside the line give an empty word.
    if (b >= 1 && e >= b && e <= kLineLen)
        result = padto(std::string_view(line).substr(static_cast<std::size_t>(b - 1), static_cast<std::size_t>(e - b + 1)),
                       kLineLen);
    return true;
}

}  // namespace xov
