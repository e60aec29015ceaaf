// The pages of the manual: fixed text arranged in topics of two letters.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "display/helptv.h"

namespace xov {

// One page, printed in one piece: fixed lines, or a routine that writes the
// page (the viewer-display help of the display subsystem).
struct HelpPage {
    std::span<const std::string_view> lines;
    void (*writer)(const LineSink&) = nullptr;
};

// Writes the page one line at a time.
void write_page(const HelpPage& page, const LineSink& put);

// A topic: its code and its pages; a topic of more than one page pauses
// after its first page.
struct HelpTopic {
    std::string_view code;
    std::vector<HelpPage> pages;
};

// The topic list: the menu of "help" and the third page of "pp".
std::span<const std::string_view> help_topic_list();

// The topics in menu order.
const std::vector<HelpTopic>& help_topics();

// The topic of a two-letter code (exact, case-sensitive), or null.
const HelpTopic* find_help_topic(std::string_view code);

// The pages of the manual file xovmenu.doc in their order.
std::vector<HelpPage> manual_pages();

}  // namespace xov
