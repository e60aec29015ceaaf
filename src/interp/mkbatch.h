// "mkba": batch runs of the system over many images.  From a template
// command file (name.xovin) and a list of images with their shifts it
// writes one command file per image, with the image's names, shifts and
// saturation level filled in, and one shell script that runs the system
// once per image with that file as input and a log file as output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xov {

inline constexpr int kBatchTemplateLines = 900;
inline constexpr int kBatchFieldLines = 500;

// One image of the field list.
struct BatchImage {
    std::string image;   // the image name, field "_" chip (20 characters at most)
    std::string field;   // the text before the first "_" (12 characters at most)
    std::string chip;    // the two characters after it
    float xs = 0.0f;     // x shift
    float ys = 0.0f;     // y shift
    float sky = 0.0f;    // sky level (0 when the line gives none)
};

// Reads one field-list line: the image name alone (shifts 0) or followed
// by the x and y shifts, the sky level and a fifth number (the last two
// may be missing).  Nothing for a blank line, a line of two words, a
// number word that does not read, or an image name without "_"; the last
// two with a message.
std::optional<BatchImage> parse_field_line(std::string_view line);

// The template lines with the image's parts filled in, each padded with
// blanks to at least 24 characters.
std::vector<std::string> fill_template(const std::vector<std::string>& tmpl, const BatchImage& im);

// The name prefix shared by the batch script and the command files: the
// first four characters of the template name, or "of" for a name that
// begins with "of".
std::string batch_prefix(std::string_view template_name);

// "mkba": asks for the template and the field list and writes the files.
// Always done.
bool mkbatch();

}  // namespace xov
