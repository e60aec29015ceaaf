// Services of the command level that the display's cursor menus and the
// questions call: the help pages, the saved cursor readings, the
// statistics boxes and the command words.  Each is
// a function pointer that the command level sets at start-up; until then
// the calls print nothing, save nothing and define nothing.
#pragma once

#include <string_view>

namespace xov {

// help(device, topic): prints a help topic.
using HelpHook = bool (*)(std::string_view device, std::string_view topic);
extern HelpHook help_hook;

// savecur(i, j, ipro): pushes one cursor reading.
using SavecurHook = void (*)(int i, int j, int ipro);
extern SavecurHook savecur_hook;

// makebox(n, a, b, c, d, str, ipars): selects or defines a statistics box.
using MakeboxHook = bool (*)(int n, int a, int b, int c, int d, std::string_view str, int ipars);
extern MakeboxHook makebox_hook;

// command_word(word): whether word is a command word of the command level.
// A question asked again after a refused answer that reads a line
// beginning with one takes the line for the script's next command.
using CommandWordHook = bool (*)(std::string_view word);
extern CommandWordHook command_word_hook;

// Call the hooks when set.
inline void help_topic(std::string_view device, std::string_view topic) {
    if (help_hook != nullptr) help_hook(device, topic);
}
inline void save_cursor(int i, int j, int ipro) {
    if (savecur_hook != nullptr) savecur_hook(i, j, ipro);
}
inline void make_box(int n, int a, int b, int c, int d, std::string_view str, int ipars) {
    if (makebox_hook != nullptr) makebox_hook(n, a, b, c, d, str, ipars);
}

}  // namespace xov
