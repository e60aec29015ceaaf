/*
 * Builds batch runs. mkbatch reads a template command file and a field list. For each field line
 * that parse_field_line accepts, it writes a command file filled in by fill_template and appends
 * one line to the batch script that runs the program on that file. All names share the
 * batch_prefix of the template name and are cut to 20 characters. The first command file that
 * cannot be opened or closed ends the loop, and the script is closed with the lines written so
 * far.
 */
#include "interp/mkbatch.h"

#include <algorithm>
#include <array>
#include <fstream>

#include "common/console.h"
#include "common/devices.h"
#include "common/rounding.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textread.h"
#include "common/inputs.h"
#include "common/outfiles.h"

namespace xov {

namespace {

constexpr int kNameLen = 20;    // file names are held in 20 characters
constexpr int kLineLen = 80;    // template and field lines
constexpr int kMinWritten = 24; // command-file lines are at least this long
constexpr int kFieldLen = 12;
constexpr int kChipLen = 2;

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Asks question and opens the file the answer names (with ext appended
// after its last non-blank character) until one opens.  The answers do not
// go to the history file.  False at end of input.
bool open_answer(const char* question, std::string_view ext, std::ifstream& in, std::string& answer) {
    for (;;) {
        out(question);
        std::string line;
        const ReadStatus st = read_raw(line, kNameLen);
        if (st == ReadStatus::eof) return false;
        if (st != ReadStatus::ok) continue;
        answer = std::string(trimr(line));
        // The stream's state flags are cleared before each try, because a failed open leaves the
        // stream failed.
        in.clear();
        in.open(answer + std::string(ext));
        if (in.is_open()) return true;
        answer_refused();
    }
}

// Reads the lines of in, at most limit of them, each cut to 80 characters;
// more lines give the warning.
std::vector<std::string> read_lines(std::ifstream& in, int limit, const char* warning) {
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The check comes after a line has been read, so the warning is printed only when a line
        // beyond the limit exists; exactly limit lines give none.
        if (static_cast<int>(lines.size()) == limit) {
            outln(ff(warning, limit));
            break;
        }
        lines.push_back(line.substr(0, kLineLen));
    }
    return lines;
}

std::string cut(std::string s) {
    if (s.size() > static_cast<std::size_t>(kNameLen)) s.resize(kNameLen);
    return s;
}

}  // namespace

std::optional<BatchImage> parse_field_line(std::string_view line) {
    std::array<int, 5> ib{}, ie{};
    const int n = fstr(line, static_cast<int>(line.size()), ib, ie);
    if (n == 0) return std::nullopt;
    auto word = [&](int k) {
        const auto b = static_cast<std::size_t>(ib[static_cast<std::size_t>(k - 1)] - 1);
        const auto e = static_cast<std::size_t>(ie[static_cast<std::size_t>(k - 1)]);
        return line.substr(b, e - b);
    };
    BatchImage im;
    im.image = std::string(word(1).substr(0, kNameLen));
    // Two words cannot give both shifts; a lone name keeps both shifts and the sky at 0.
    if (n == 2) {
        outln(" +++ " + im.image + ": one shift only, image skipped");
        return std::nullopt;
    }
    if (n >= 3) {
        float fifth = 0.0f;
        if (!read_real(word(2), im.xs) || !read_real(word(3), im.ys)) return std::nullopt;
        if (n >= 4 && !read_real(word(4), im.sky)) return std::nullopt;
        if (n >= 5 && !read_real(word(5), fifth)) return std::nullopt;
    }
    const std::size_t u = im.image.find('_');
    if (u == std::string::npos) {
        outln(" +++ " + im.image + ": no field_chip name, image skipped");
        return std::nullopt;
    }
    // From "ngc12_04x" the field is "ngc12" and the chip "04"; a name that ends at the "_" gives
    // an empty chip, and the field is cut to 12 characters.
    im.field = im.image.substr(0, std::min<std::size_t>(u, kFieldLen));
    im.chip = im.image.substr(u + 1, kChipLen);
    return im;
}

std::vector<std::string> fill_template(const std::vector<std::string>& tmpl, const BatchImage& im) {
    std::vector<std::string> out;
    out.reserve(tmpl.size());
    int shift_line = 0;  // the template line (from 1) that becomes the shifts
    for (std::size_t k = 1; k <= tmpl.size(); ++k) {
        std::string line = tmpl[k - 1];
        // The shifts replace the line outright, so a shift line is never filled in as a mask or XX
        // line.
        if (static_cast<int>(k) == shift_line) {
            line = fmt::I(nint(im.xs), 5) + fmt::I(nint(im.ys), 5);
        } else if (starts(line, "mask")) {
            // Only the first "YY" from column 5 on takes the chip.
            const std::size_t y = line.find("YY", 4);
            if (y != std::string::npos) line.replace(y, 2, im.chip);
        } else if (starts(line, "wtav")) {
            // With xs 3.4 and ys -7.6, the line two below a "wtav" line, or one below a "shif"
            // line, becomes 3 and -8 in two integer fields of width five.
            shift_line = static_cast<int>(k) + 2;
        } else if (starts(line, "shif")) {
            shift_line = static_cast<int>(k) + 1;
        } else if (starts(line, "set adusat Z")) {
            // The level as a plain integer, whatever its size.
            line = "set adusat " + std::to_string(trunc_int(im.sky + 1000.0f));
        } else if (starts(line, "XX")) {
            // The run of X's becomes the field, and the first "YY" after the character that
            // follows the run becomes the chip: "XXXX_YY.fits" gives "ngc12_04.fits".
            const std::size_t run = line.find_first_not_of('X');
            std::string rest = run == std::string::npos ? std::string() : line.substr(run);
            const std::size_t y = rest.find("YY", 1);
            if (y != std::string::npos) rest.replace(y, 2, im.chip);
            line = im.field + rest;
        }
        // Trailing blanks go, then short lines are padded back to 24; longer lines keep their
        // length.
        line = std::string(trimr(line));
        if (line.size() < static_cast<std::size_t>(kMinWritten)) line.resize(kMinWritten, ' ');
        out.push_back(std::move(line));
    }
    return out;
}

std::string batch_prefix(std::string_view template_name) {
    // The prefix is at most four characters: "ofxy" gives "of" and "abcdef" gives "abcd".
    if (starts(template_name, "of")) return "of";
    return std::string(trimr(template_name.substr(0, 4)));
}

bool mkbatch() {
    std::ifstream in;
    std::string tname;
    // End of input at either question ends the command with nothing written.
    if (!open_answer("  Enter template .xovin name (.xovin appended): ", ".xovin", in, tname)) return true;
    const std::vector<std::string> tmpl = read_lines(in, kBatchTemplateLines, " **** WARNING **** line exceeds ");
    in.close();
    // Prints how many template lines were read.
    outln(ff(static_cast<int>(tmpl.size())));

    std::string fname;
    if (!open_answer("  Enter full field and shift data file name: ", "", in, fname)) return true;
    const std::vector<std::string> fields =
        read_lines(in, kBatchFieldLines, " *** warning: number of images exceeds ");
    in.close();

    const std::string prefix = batch_prefix(tname);
    OutFile batch;
    // The script is named from the prefix, as "abcd.batch"; when it cannot be opened, nothing else
    // is written.
    if (opennew(batch, kOpennewMoveAside, kNameLen, cut(prefix + ".batch")) != 0) return true;

    for (const std::string& fl : fields) {
        const std::optional<BatchImage> im = parse_field_line(fl);
        if (!im) continue;
        outln(fmt::A(im->image, kNameLen) + fmt::I(nint(im->xs), 6) + fmt::I(nint(im->ys), 6));
        const std::string cmdname = cut(prefix + im->image + ".xovin");
        const std::string logname = cut(prefix + im->image + ".xovout");
        OutFile cmdf;
        // A command file that cannot be opened stops every later image as well.
        if (opennew(cmdf, kOpennewMoveAside, kNameLen, cmdname) != 0) break;
        for (const std::string& l : fill_template(tmpl, *im)) cmdf << l << '\n';
        // A command file that failed gets no line in the batch file.
        if (!cmdf.close()) break;
        // Each script line runs the program under nice, with the command file as standard input
        // and the log as standard output, the names padded to fixed widths.
        batch << "nice " << fmt::A(xovname.xovpath, 48) << " < " << fmt::A(cmdname, kNameLen) << " > "
              << fmt::A(logname, kNameLen) << '\n';
    }
    batch.close();
    return true;
}

}  // namespace xov
