#include "common/settings.h"

#include "common/console.h"
#include "common/textfield.h"
#include "common/inputs.h"

namespace xov {

namespace {

constexpr const char* kNewValue = " Enter new value: ";

template <class T, int (*Read)(T&)>
bool ask(T& v) {
    for (;;) {
        out(kNewValue);
        T t = v;
        const int st = Read(t);
        if (st == kReadEof) return false;
        if (st == kReadDone) {
            v = t;
            return true;
        }
    }
}

}  // namespace

bool ask_int(int& v) { return ask<int, read1i>(v); }
bool ask_real(float& v) { return ask<float, read1r>(v); }

bool change_setting(const Setting& s, std::string_view valtext, int ival, float rval) {
    if (!isblank_text(valtext)) {
        switch (s.kind) {
            case SetKind::integer: *s.ip = ival; break;
            case SetKind::real: *s.rp = rval; break;
            case SetKind::text: *s.tp = padto(valtext, s.width); break;
        }
    } else {
        s.line();
        switch (s.kind) {
            case SetKind::integer:
                if (!ask_int(*s.ip)) return false;
                break;
            case SetKind::real:
                if (!ask_real(*s.rp)) return false;
                break;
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
        change_setting(r.set, valtext, ival, rval);
        return true;
    }
    return false;
}

}  // namespace xov
