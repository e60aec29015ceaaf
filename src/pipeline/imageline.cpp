/*
 * Reads and checks the image line of the commands that work on one pointing. askimages prompts for
 * the line, stores it in filinfo.pfiltstr, splits it into words, reads the first image's extension
 * count and has imagesexist look up the remaining images. Any refusal clears itqspipe.
 * filterletters reads each image's chip header for its filter; chiprange and chipsinrecord turn
 * command arguments into a chip range within the shift record; pointingname cuts the pointing from
 * an image name.
 */
#include "pipeline/imageline.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/header.h"
#include "common/pipeparm.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "picfile/fitsread.h"
#include "picfile/headerstore.h"
#include "pipeline/outnames.h"

namespace xov {

namespace {
inline constexpr int kLineLen = 60;
}

bool askimages(ImageRun& run, std::string_view toomany) {
    outln("  Enter fits file names (.fits.*/fz implicit), max 6:");
    out(": ");
    std::string line;
    // Each later step runs only while ok holds, so the first failure skips the rest and reaches
    // the clearing of itqspipe.
    bool ok = read_raw(line, kLineLen) == ReadStatus::ok;
    if (ok) {
        filinfo.pfiltstr = padto(line, kLineLen);
        run.words = splitpipeline(filinfo.pfiltstr);
        filinfo.nfilt = run.words.nwords;
        if (run.words.nwords == 0) {
            outln(" **error in image name string ***");
            ok = false;
        } else if (run.words.too_many) {
            if (toomany.empty())
                outln(" *** more than" + fmt::I(kPipeWords, 2) + " image names, refused ***");
            else
                outln(toomany);
            ok = false;
        }
    }
    if (ok) {
        std::string found;
        int iimex = kExNone;
        // Only the first name is looked up here, which is why imagesexist is then asked to start
        // at word 2.
        imageex(run.words.word(filinfo.pfiltstr, 1), found, iimex);
        ok = iimex != kExNone;
        if (ok) {
            run.nextend = readnextend(found, run.status);
            outln(ff(" # of extension: ", run.nextend, run.status));
        }
    }
    if (ok) ok = imagesexist(filinfo.pfiltstr, run.words, 2);
    if (!ok) pipeparm.itqspipe = 0;
    return ok;
}

bool imagesexist(std::string_view line, const PipeLine& words, int first) {
    // A first of 0 or below still starts at word 1.
    for (int k = std::max(first, 1); k <= words.nwords; ++k) {
        const std::string name(trimr(words.word(line, k)));
        std::string found;
        int iimex = kExNone;
        imageex(name, found, iimex);
        if (iimex != kExNone) continue;
        outln(" *** no file for image " + name + ": image list refused");
        return false;
    }
    return true;
}

bool filterletters(std::string_view line, const PipeLine& words, int chip, const Pics& p) {
    std::vector<std::optional<std::string>> filters;
    for (int k = 1; k <= words.nwords; ++k) {
        // The ^chip suffix selects that extension and only the header is read. An image whose
        // header does not read gives an empty entry, so entries stay aligned with the words.
        const std::string name = std::string(trimr(words.word(line, k))) + "^" + std::to_string(chip);
        int ir = -1;
        rdkfits(1, name, 0, p, ir, kReadHeaderOnly);
        filters.push_back(ir == 0 ? std::optional<std::string>(headerfilter(header.headblk)) : std::nullopt);
    }
    return setfilterletters(filters);
}

bool chiprange(int nch1, int nch2, int nextend, int& jc1, int& jc2) {
    jc1 = nch1;
    jc2 = nch2;
    // Examples: (0, 0) with nextend 36 gives 1 to 36; (5, 0) gives 5 to 5; (3, 8) stays 3 to 8 and
    // is not clipped to nextend. Only chipsinrecord limits the range.
    if (nch1 == 0) {
        jc1 = 1;
        jc2 = nextend;
    } else if (nch2 == 0) {
        jc2 = nch1;
    }
    return chipsinrecord(jc1, jc2);
}

bool chipsinrecord(int jc1, int jc2) {
    // The shift record holds 40 chips, and a chip is written in two
    // characters.
    if (jc1 >= 1 && jc2 <= kMaxMatchChips) return true;
    outln(" *** chip range" + fmt::I(jc1, 4) + " to" + fmt::I(jc2, 4) + " refused: chips 1 to" +
          fmt::I(kMaxMatchChips, 3) + " only ***");
    return false;
}

std::string pointingname(std::string_view image) {
    // "ab_r" gives "ab"; a name without an underscore, or one starting with an underscore, gives
    // an empty or shorter result ("ab" gives "", "_r" gives "").
    const std::size_t us = image.find('_');
    return us == std::string_view::npos ? std::string() : std::string(image.substr(0, us));
}

}  // namespace xov
