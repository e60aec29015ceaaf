// The mechanism shared by the commands that list and change named settings
// ("set"/"parm", "pset", "gset"): a setting is a named value of some record
// with the line that shows it; changing one takes the value from the command
// line or asks for it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/settingranges.h"

namespace xov {

enum class SetKind { integer, real, text };

struct Setting {
    SetKind kind;
    int* ip = nullptr;          // integer settings
    float* rp = nullptr;        // real settings
    std::string* tp = nullptr;  // text settings
    int width = 0;              // text width
    void (*line)() = nullptr;   // prints the setting's line(s) with the current value
    const SettingRange* range = nullptr;  // the values a number takes; null: any
};

inline Setting int_setting(int& v, void (*line)(), const SettingRange* range = nullptr) {
    return Setting{SetKind::integer, &v, nullptr, nullptr, 0, line, range};
}
inline Setting real_setting(float& v, void (*line)(), const SettingRange* range = nullptr) {
    return Setting{SetKind::real, nullptr, &v, nullptr, 0, line, range};
}
inline Setting text_setting(std::string& v, int width, void (*line)()) {
    return Setting{SetKind::text, nullptr, nullptr, &v, width, line};
}

// Asks " Enter new value: " until a number reads (within the range, when
// one is given: a number outside it gets its line and the question again);
// a blank answer keeps the value.  False at an end of input (the value is
// unchanged).
bool ask_int(int& v, std::string_view name = {}, const SettingRange* range = nullptr);
bool ask_real(float& v, std::string_view name = {}, const SettingRange* range = nullptr);

// Changes the setting called name.  A value on the command line (valtext
// not blank) is stored at once: the integer reading for an integer, the
// real reading for a real, the text cut to the setting's width for a text.
// A setting with a range takes only a word that reads as its kind of number
// within the range; any other word is refused with one line
// (" *** NAME takes ...: NAME stays OLD ***") and the value kept.  Without a
// value the line is printed and the value asked for (texts with a kept
// default).  The line is printed with the new value.  False when nothing
// was stored (refused, or ended by an end of input).
bool change_setting(const Setting& s, std::string_view name, std::string_view valtext, int ival, float rval);

// A setting with the name a command knows it by.
struct NamedSetting {
    const char* key;
    Setting set;
};

// Names are compared over their first 12 characters, exactly.
inline constexpr int kSettingNameLen = 12;

// The part every settings command shares: mode 0, "reset" or "default"
// restore the defaults; mode 2 or "list" lists; any mode other than 1 does
// nothing.  True when the call has been served by this.
bool settings_common(std::string_view name, int ipar, void (*defaults)(), void (*list)());

// Whether name, over its first 12 characters, is key.
bool is_setting_name(std::string_view name, std::string_view key);

// Changes the setting called name (value from valtext, ival, rval or asked
// for); false when no row has that name.
bool change_named(std::span<const NamedSetting> rows, std::string_view name, std::string_view valtext, int ival,
                  float rval);

}  // namespace xov
