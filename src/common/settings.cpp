/*
 * Changes named settings for the list-and-change commands, taking the value from a word on the
 * command line or asking for it at the console. change_named finds the row whose key matches over
 * 12 characters and hands its Setting to change_setting. That function stores through the
 * setting's pointer, checks numbers against the setting's range and prints the setting's line.
 * settings_common is tried first; only when it returns false does a caller look the name up.
 */
#include "common/settings.h"

#include <type_traits>

#include "common/console.h"
#include "common/textfmt.h"
#include "common/textfield.h"
#include "common/inputs.h"

namespace xov {

namespace {

constexpr const char* kNewValue = " Enter new value: ";

// t starts as the current value, so an answer that leaves it unchanged skips the range check, and
// any status other than done or end of input asks again.
template <class T, int (*Read)(T&)>
bool ask(T& v, std::string_view name, const SettingRange* range) {
    for (;;) {
        out(kNewValue);
        T t = v;
        const int st = Read(t);
        if (st == kReadEof) return false;
        if (st != kReadDone) continue;
        // A blank answer keeps the value, whatever it is.
        if (range && t != v && !answer_in_range(name, *range, t, std::is_integral_v<T>)) continue;
        v = t;
        return true;
    }
}

// A typed value refused: the setting keeps the value it had.
template <class T>
void refuse(std::string_view name, const SettingRange& r, T old) {
    outln(ff("***", name, range_text(r, std::is_integral_v<T>) + ":", name, "stays", old, "***"));
}

// The value typed on the command line; false (with the refusal) when the
// setting's range does not take it.
template <class T>
bool store(T& dst, std::string_view name, const SettingRange* range, std::string_view word, T reading) {
    if (!range) {
        dst = reading;
        return true;
    }
    // The word is read again against the range instead of using reading, so text or an
    // out-of-range number leaves dst untouched and the refusal shows that old value.
    if (read_in_range(word, *range, dst)) return true;
    refuse(name, *range, dst);
    return false;
}

}  // namespace

bool ask_int(int& v, std::string_view name, const SettingRange* range) { return ask<int, read1i>(v, name, range); }
bool ask_real(float& v, std::string_view name, const SettingRange* range) { return ask<float, read1r>(v, name, range); }

bool change_setting(const Setting& s, std::string_view name, std::string_view valtext, int ival, float rval) {
    if (!isblank_text(valtext)) {
        switch (s.kind) {
            case SetKind::integer:
                if (!store(*s.ip, name, s.range, valtext, ival)) return false;
                break;
            case SetKind::real:
                if (!store(*s.rp, name, s.range, valtext, rval)) return false;
                break;
            case SetKind::text: *s.tp = padto(valtext, s.width); break;
        }
    } else {
        s.line();
        switch (s.kind) {
            case SetKind::integer:
                if (!ask_int(*s.ip, name, s.range)) return false;
                break;
            case SetKind::real:
                if (!ask_real(*s.rp, name, s.range)) return false;
                break;
            // The current text, padded to the width, is the default the reader keeps when nothing
            // is typed; the loop repeats until a read completes.
            case SetKind::text: {
                std::string t = padto(*s.tp, s.width);
                int st;
                do {
                    out(kNewValue);
                    st = readstrd(s.width, t);
                    if (st == kReadEof) return false;
                } while (st != kReadDone);
                *s.tp = padto(t, s.width);
                break;
            }
        }
    }
    s.line();
    return true;
}

bool settings_common(std::string_view name, int ipar, void (*defaults)(), void (*list)()) {
    const std::string_view word = trimr(name);
    if (ipar == 0 || word == "reset" || word == "default") {
        defaults();
        return true;
    }
    // The word alone lists, as "list" does: its help line says "list/change".
    if (ipar == 2 || word == "list" || (ipar == 1 && word.empty())) {
        list();
        return true;
    }
    // Mode 1 with a name gives false, so the caller looks the name up: mode 1 with "npc" returns
    // false, while mode 3 returns true having done nothing.
    return ipar != 1;
}

bool is_setting_name(std::string_view name, std::string_view key) {
    return padto(name, kSettingNameLen) == padto(key, kSettingNameLen);
}

bool change_named(std::span<const NamedSetting> rows, std::string_view name, std::string_view valtext, int ival,
                  float rval) {
    for (const NamedSetting& r : rows) {
        if (!is_setting_name(name, r.key)) continue;
        // An end of input leaves the setting unchanged; the command is done either way.
        change_setting(r.set, r.key, valtext, ival, rval);
        return true;
    }
    return false;
}

}  // namespace xov
