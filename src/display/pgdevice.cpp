#include "display/pgdevice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "common/console.h"
#include "common/devices.h"
#include "common/textfield.h"
#include "common/textfmt.h"
#include "common/textout.h"
#include "display/pglib.h"

namespace xov {

namespace {

// ---- Device types ------------------------------------------------------

struct DevType {
    std::string_view name;  // the type as PGPLOT's device list spells it
    std::string_view giza;  // the library's type, empty when refused
    std::string_view ext;   // extension of the hard-copy file, empty for none
};

constexpr std::array<DevType, 17> kTypes{{
    {"GIF", "", ""},          {"VGIF", "", ""},       {"LATEX", "", ""},      {"NULL", "/null", ""},
    {"PGMF", "", ""},         {"PS", "/ps", "ps"},    {"VPS", "/vps", "ps"},  {"CPS", "/ps", "ps"},
    {"VCPS", "/vps", "ps"},   {"GTERM", "", ""},      {"XTERM", "", ""},      {"XWINDOW", "/xw", ""},
    {"XSERVE", "/xw", ""},    {"PNG", "/png", "png"}, {"PDF", "/pdf", "pdf"}, {"SVG", "/svg", "svg"},
    {"EPS", "/eps", "eps"},
}};

// The type of a name: exact first, else a unique abbreviation; null when
// none or several match.
const DevType* match_type(std::string_view type) {
    std::string up(type);
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (up.empty()) return nullptr;
    for (const DevType& t : kTypes)
        if (t.name == up) return &t;
    const DevType* found = nullptr;
    for (const DevType& t : kTypes) {
        if (t.name.substr(0, up.size()) != up) continue;
        if (found != nullptr) return nullptr;
        found = &t;
    }
    return found;
}

struct Parsed {
    std::string file;  // the name before the type (empty for a bare type)
    const DevType* type = nullptr;
};

// Splits "name/type"; a text without a slash names no type.
Parsed parse(std::string_view device) {
    Parsed p;
    const std::string_view d = trimr(device);
    const std::size_t slash = d.rfind('/');
    if (slash == std::string_view::npos) return p;
    p.file = std::string(d.substr(0, slash));
    const DevType* t = match_type(d.substr(slash + 1));
    if (t != nullptr && !t->giza.empty()) p.type = t;
    return p;
}

// ---- Open hard copies --------------------------------------------------

struct HardCopy {
    std::string written;  // the file the library writes
    std::string target;   // the system's name for it
    std::string ext;      // its type's extension
    std::string held;     // the name made for the library to write to
    bool drawn = false;   // something was drawn on it
};
std::vector<HardCopy> hardcopies;
bool device_open = false;
// The open device is the library's null device (also the screen's stand-in
// under a cursor script): it shows and writes nothing, so points and lines
// are not handed to the library, which would still render them.
bool null_device = false;
int starts = 0;

// The file the library writes for its file name and extension: the name
// with the extension appended unless it already ends with it.
std::string written_name(const std::string& file, std::string_view ext) {
    const std::string dot = "." + std::string(ext);
    if (file.size() > dot.size() && file.compare(file.size() - dot.size(), dot.size(), dot) == 0) return file;
    return file + dot;
}

// A name of its own beside target for the library to write the plot to
// (target.XXXXXX.ext), so that an older file of the target's name stays as
// it is until the new plot is whole; empty when none can be made.
std::string plot_temp(const std::string& target, std::string_view ext) {
    const std::string suffix = "." + std::string(ext);
    std::string tmpl = target + ".XXXXXX" + suffix;
    const int fd = ::mkstemps(tmpl.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {};
    // The library writes into this file: it gets the permissions a newly
    // created plot file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(tmpl.c_str());
        return {};
    }
    return tmpl;
}

// True when name is a name of its own made for a plot of target with
// extension ext (target.XXXXXX.ext, the six characters as mkstemps makes
// them).
bool held_name_of(const std::string& name, const std::string& target, std::string_view ext) {
    const std::string suffix = "." + std::string(ext);
    if (name.size() != target.size() + 7 + suffix.size() || name.compare(0, target.size(), target) != 0 ||
        name[target.size()] != '.' || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (std::size_t k = target.size() + 1; k < target.size() + 7; ++k)
        if (!std::isalnum(static_cast<unsigned char>(name[k]))) return false;
    return true;
}

// Removes the files a run that ended without closing its plot of target
// left under names of their own, other than those this run still writes.
void remove_stale(const HardCopy& h) {
    namespace fs = std::filesystem;
    const fs::path t(h.target);
    const fs::path folder = t.has_parent_path() ? t.parent_path() : fs::path(".");
    const std::string base = t.filename().string();
    std::error_code ec;
    std::vector<fs::path> stale;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string n = e.path().filename().string();
        if (!held_name_of(n, base, h.ext)) continue;
        bool ours = false;
        for (const HardCopy& o : hardcopies) ours = ours || fs::path(o.held).filename() == n;
        if (!ours && e.is_regular_file(ec)) stale.push_back(e.path());
    }
    for (const fs::path& p : stale) fs::remove(p, ec);
}

// The last bytes of a whole plot file of each type: the library writes
// them as it closes the device, so a file cut short (a full disk) lacks
// them.
std::string_view plot_ending(std::string_view ext) {
    if (ext == "png") return std::string_view("IEND\xAE\x42\x60\x82", 8);
    if (ext == "svg") return "</svg>";
    return "%%EOF";  // PostScript, EPS and PDF
}

// 0 when the plot file the library wrote is whole, else the error number
// to report: disk full when its file system has no room left, file too
// large under the process's file-size limit.
int plot_file_error(const HardCopy& h) {
    if (const int e = injected_write_errno(); e > 0) return e;
    std::ifstream f(h.written, std::ios::binary);
    std::string tail;
    if (f) {
        f.seekg(0, std::ios::end);
        const std::streamoff size = f.tellg();
        const std::streamoff n = std::min<std::streamoff>(size, 64);
        tail.assign(static_cast<std::size_t>(std::max<std::streamoff>(n, 0)), '\0');
        f.seekg(size - n);
        f.read(tail.data(), n);
        if (!f) tail.clear();
    }
    while (!tail.empty() && std::isspace(static_cast<unsigned char>(tail.back())) && h.ext != "png") tail.pop_back();
    const std::string_view end = plot_ending(h.ext);
    if (tail.size() >= end.size() && tail.compare(tail.size() - end.size(), end.size(), end) == 0) return 0;
    struct statvfs vfs {};
    const std::string folder = std::filesystem::path(h.written).parent_path().string();
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &vfs) == 0 && vfs.f_bavail == 0) return ENOSPC;
    // A file cut while the process has a file-size limit (a batch queue's)
    // was cut by it, as the text files of the same run report it: the
    // library stages a page in work files of its own, which meet the limit
    // before the plot file does, so the plot's own size need not show it.
    rlimit rl{};
    if (::getrlimit(RLIMIT_FSIZE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) return EFBIG;
    return EIO;
}

std::string qinf(const char* item) {
    std::array<char, 512> v{};
    int len = static_cast<int>(v.size()) - 1;
    pglib.cpgqinf(item, v.data(), &len);
    len = std::clamp(len, 0, static_cast<int>(v.size()) - 1);
    return std::string(v.data(), static_cast<std::size_t>(len));
}

// ---- The drawing log ---------------------------------------------------

class Log {
public:
    void line(const std::string& text) {
        const char* name = std::getenv("XOV_PLOT_LOG");
        if (name == nullptr || *name == '\0') return;
        if (name != path_ || !out_.is_open()) {
            out_.close();
            out_.clear();
            path_ = name;
            out_.open(path_, std::ios::app);
        }
        out_ << text << '\n';
        out_.flush();
    }
    bool on() const {
        const char* name = std::getenv("XOV_PLOT_LOG");
        return name != nullptr && *name != '\0';
    }

private:
    std::string path_;
    std::ofstream out_;
};
Log plotlog;

std::string num(float v) { return fmt::ffreal(v); }
std::string qtext(std::string_view s) { return "\"" + std::string(s) + "\""; }
std::string arr(std::span<const float> v) {
    std::string s = std::to_string(v.size());
    for (std::size_t k = 0; k < v.size() && k < 3; ++k) s += " " + num(v[k]);
    return s;
}

// A call that sets an attribute: logged.
void logged(const std::string& entry) {
    if (plotlog.on()) plotlog.line(entry);
}

// A call that draws: logged, and the current hard copy marked as drawn.
void drawn(const std::string& entry) {
    if (!hardcopies.empty()) hardcopies.back().drawn = true;
    logged(entry);
}

// ---- The cursor script -------------------------------------------------

class CursorScript {
public:
    // True when a script is named; then the line is read into x, y, ch,
    // and ok tells whether there was one.
    bool active() const {
        const char* name = std::getenv("XOV_CURSOR_SCRIPT");
        return name != nullptr && *name != '\0';
    }
    bool next(float& x, float& y, char& ch) {
        const std::string name = std::getenv("XOV_CURSOR_SCRIPT");
        if (name != path_ || !in_.is_open()) {
            in_.close();
            in_.clear();
            path_ = name;
            in_.open(path_);
        }
        std::string text;
        if (!std::getline(in_, text)) return false;
        std::istringstream is(text);
        float a = 0.0f, b = 0.0f;
        char c = 0;
        if (!(is >> a >> b >> c)) return false;
        x = a;
        y = b;
        ch = c;
        return true;
    }
    void rewind() {
        in_.close();
        in_.clear();
        path_.clear();
    }

private:
    std::string path_;
    std::ifstream in_;
};
CursorScript cursorscript;

// The first n characters of a device text, without trailing blanks.
std::string_view devtext(std::string_view device, std::size_t n) { return trimr(device.substr(0, std::min(n, device.size()))); }

// The device: the first n characters of the text, but a word that runs
// past them is taken whole, so that a plot file name built from a long
// title word keeps its device type ("hard 1 abcdefghijkl":
// "abcdefghijkl.map/ps" is 19 characters).
std::string_view device_word(std::string_view device, std::size_t n) {
    if (device.size() <= n || n == 0 || device[n - 1] == ' ' || device[n] == ' ') return devtext(device, n);
    return trimr(device.substr(0, std::min(device.find(' ', n), device.size())));
}

int open_n(std::string_view device, std::size_t n, int& ipinit) {
    const std::string_view d = device_word(device, n);
    if ((d == "/sun" || d == "/xwin") && ipinit == 1) return 0;
    // The plot library is opened with the first device (its line printed
    // when it cannot be).
    if (!pglib_open()) return 2;
    if (!pgstart(d)) {
        outln(" **Illegal device name, cannot open plot file **");
        return 1;
    }
    ipinit = 1;
    pgask(false);
    return 0;
}

}  // namespace

// ---- The four routines ---------------------------------------------------

int openpg(std::string_view device, int& ipinit) { return open_n(device, 18, ipinit); }
int openpg2(std::string_view device, int& ipinit) { return open_n(device, 28, ipinit); }

void closepg(int& ipinit) {
    if (ipinit == 0) return;
    pgstop();
    ipinit = 0;
}

bool pgclose() {
    closepg(plotdev.ipinit);
    return true;
}

bool hardcopy_open() { return device_open && !hardcopies.empty(); }

void close_hardcopy(int& ipinit) {
    if (hardcopy_open()) closepg(ipinit);
}

bool keptscreen(std::string_view dev) {
    const std::string_view d = devtext(dev, 18);
    return d == "/xwin" || d == "/sun";
}

bool cursordevice(std::string_view dev) {
    const std::string_view d = devtext(dev, 18);
    return d == "/tek" || d == "/sun" || d == "/xwin";
}

// ---- The adapter ---------------------------------------------------------

std::string pgdevice_translate(std::string_view device) {
    const Parsed p = parse(device);
    if (p.type == nullptr) return {};
    return p.file + std::string(p.type->giza);
}

bool pgstart(std::string_view device) {
    const Parsed p = parse(device);
    if (p.type == nullptr || !pglib_open()) return false;
    std::string giza = p.file + std::string(p.type->giza);
    // The cursor script stands in for the screen.
    if (p.type->giza == "/xw" && cursorscript.active()) giza = p.file + "/null";
    HardCopy h;
    std::string opened = giza;
    if (!p.type->ext.empty()) {
        // A hard copy is written under a name of its own and takes its
        // name when it is whole (pgstop).
        h.ext = std::string(p.type->ext);
        h.target = p.file.empty() ? "pgplot." + h.ext : p.file;
        h.held = plot_temp(h.target, h.ext);
        if (h.held.empty()) {
            report_write_failure(h.target, errno);
            return false;
        }
        opened = h.held + std::string(p.type->giza);
    }
    if (pglib.cpgbeg(0, opened.c_str(), 1, 1) <= 0) {
        if (!h.held.empty()) ::unlink(h.held.c_str());
        return false;
    }
    ++starts;
    device_open = true;
    null_device = giza.size() >= 5 && giza.compare(giza.size() - 5, 5, "/null") == 0;
    plotlog.line("pgbeg " + qtext(giza));
    if (!h.ext.empty()) {
        // The library's own name for the file; ask it while the device is open.
        h.written = written_name(qinf("FILE"), h.ext);
        hardcopies.push_back(h);
    }
    return true;
}

void pgstop() {
    if (device_open) {
        pglib.cpgend();
        plotlog.line("pgend");
    }
    device_open = false;
    null_device = false;
    for (const HardCopy& h : hardcopies) {
        std::error_code ec;
        if (h.drawn) {
            // The plot takes its name only when it is whole; otherwise the
            // failure line, and an older file of that name stays as it was.
            int err = plot_file_error(h);
            if (err == 0) {
                std::filesystem::rename(h.written, h.target, ec);
                err = ec.value();
            }
            if (err != 0)
                report_write_failure(h.target, err);
            else
                remove_stale(h);
        }
        // What is left of it goes (a device that received nothing leaves no
        // file).
        std::filesystem::remove(h.written, ec);
        if (h.held != h.written) std::filesystem::remove(h.held, ec);
    }
    hardcopies.clear();
}

int pgstart_count() { return starts; }

void pgask(bool flag) {
    pglib.cpgask(flag ? 1 : 0);
    logged(std::string("pgask ") + (flag ? "1" : "0"));
}

namespace {

// A "round" interval of at least x: 2, 5 or 10 times a power of ten, with
// the number of minor intervals between its ticks (2 for a 2, else 5).
float round_interval(float x, int& nsub) {
    const double p = std::pow(10.0, std::floor(std::log10(static_cast<double>(x))));
    const double frac = x / p;
    const double nice = frac <= 2.0 ? 2.0 : (frac <= 5.0 ? 5.0 : 10.0);
    nsub = nice == 2.0 ? 2 : 5;
    return static_cast<float>(nice * p);
}

// The text of a tick value whose interval is step: as many decimals as the
// step needs, no "-0".
std::string tick_text(double v, float step) {
    const int dec = std::max(0, -static_cast<int>(std::floor(std::log10(static_cast<double>(step)) + 1e-6)));
    if (std::fabs(v) < 0.5 * step) v = 0.0;
    std::array<char, 32> b{};
    std::snprintf(b.data(), b.size(), "%.*f", dec, v);
    return b.data();
}

// Ticks and numbers of one axis whose window runs backwards (from a at
// the left or bottom to b at the right or top, a > b): the library would
// number it as if it ran forwards.  As on the library's own axes, the
// interval is the round number above a fifth of the range; major ticks are
// a character high and minor ones half that, inside the frame on both
// sides; the numbers stand under the bottom axis or, turned along it, left
// of the left axis.
void reversed_axis(bool across, float a, float b, float lo_other, float hi_other) {
    float vx1 = 0, vx2 = 0, vy1 = 0, vy2 = 0, chx = 0, chy = 0;
    pglib.cpgqvp(3, &vx1, &vx2, &vy1, &vy2);
    pglib.cpgqcs(3, &chx, &chy);
    const float other = across ? vy2 - vy1 : vx2 - vx1;
    if (other <= 0.0f) return;
    const float range = a - b;
    int nsub = 5;
    const float step = round_interval(0.2f * range, nsub);
    const float minor = step / static_cast<float>(nsub);
    // Tick lengths in world units along the other axis.
    const float major_len = chy / other * (hi_other - lo_other);
    const float minor_len = 0.5f * major_len;
    const auto tick = [&](float v, float l) {
        if (across) {
            pglib.cpgmove(v, lo_other);
            pglib.cpgdraw(v, lo_other + l);
            pglib.cpgmove(v, hi_other);
            pglib.cpgdraw(v, hi_other - l);
        } else {
            pglib.cpgmove(lo_other, v);
            pglib.cpgdraw(lo_other + l, v);
            pglib.cpgmove(hi_other, v);
            pglib.cpgdraw(hi_other - l, v);
        }
    };
    const double eps = 1e-4 * static_cast<double>(range);
    const long first = static_cast<long>(std::ceil((static_cast<double>(b) - eps) / minor));
    const long last = static_cast<long>(std::floor((static_cast<double>(a) + eps) / minor));
    for (long k = first; k <= last; ++k) {
        const double v = static_cast<double>(k) * minor;
        const bool major = k % nsub == 0;
        tick(static_cast<float>(v), major ? major_len : minor_len);
        if (!major) continue;
        const float frac = static_cast<float>((v - a) / (static_cast<double>(b) - a));
        const std::string t = tick_text(v, step);
        if (across)
            pglib.cpgmtxt("B", 1.2f, frac, 0.5f, t.c_str());
        else
            pglib.cpgmtxt("L", 0.7f, frac, 0.5f, t.c_str());
    }
}

}  // namespace

void pgenv(float xmin, float xmax, float ymin, float ymax, int just, int axis) {
    if (axis >= 0 && (xmin > xmax || ymin > ymax)) {
        // A window running backwards: page, viewport and window as the
        // library sets them, the frame, and the forward axis numbered by
        // the library; the backward one is numbered here.
        pglib.cpgenv(xmin, xmax, ymin, ymax, just, -2);
        const std::string xopt = xmin > xmax ? "BC" : "BCNST";
        const std::string yopt = ymin > ymax ? "BC" : "BCNST";
        pglib.cpgbox(xopt.c_str(), 0.0f, 0, yopt.c_str(), 0.0f, 0);
        if (xmin > xmax) reversed_axis(true, xmin, xmax, ymin, ymax);
        if (ymin > ymax) reversed_axis(false, ymin, ymax, xmin, xmax);
    } else {
        pglib.cpgenv(xmin, xmax, ymin, ymax, just, axis);
    }
    drawn("pgenv " + num(xmin) + " " + num(xmax) + " " + num(ymin) + " " + num(ymax) + " " + std::to_string(just) + " " +
          std::to_string(axis));
}

void pglab(std::string_view xlbl, std::string_view ylbl, std::string_view toplbl) {
    const std::string a(xlbl), b(ylbl), c(toplbl);
    pglib.cpglab(a.c_str(), b.c_str(), c.c_str());
    drawn("pglab " + qtext(a) + " " + qtext(b) + " " + qtext(c));
}

void pgsch(float size) {
    pglib.cpgsch(size);
    logged("pgsch " + num(size));
}

void pgsci(int ci) {
    pglib.cpgsci(ci);
    logged("pgsci " + std::to_string(ci));
}

void pgslw(int lw) {
    pglib.cpgslw(lw);
    logged("pgslw " + std::to_string(lw));
}

void pgpt1(float x, float y, int symbol) {
    if (!null_device) pglib.cpgpt1(x, y, symbol);
    drawn("pgpt1 " + num(x) + " " + num(y) + " " + std::to_string(symbol));
}

void pgpt(std::span<const float> x, std::span<const float> y, int symbol) {
    const int n = static_cast<int>(std::min(x.size(), y.size()));
    if (!null_device) pglib.cpgpt(n, x.data(), y.data(), symbol);
    drawn("pgpt " + arr(x.first(static_cast<std::size_t>(n))) + " / " + arr(y.first(static_cast<std::size_t>(n))) + " " +
          std::to_string(symbol));
}

void pgline(std::span<const float> x, std::span<const float> y) {
    const int n = static_cast<int>(std::min(x.size(), y.size()));
    if (!null_device) pglib.cpgline(n, x.data(), y.data());
    drawn("pgline " + arr(x.first(static_cast<std::size_t>(n))) + " / " + arr(y.first(static_cast<std::size_t>(n))));
}

void pgptxt(float x, float y, float angle, float fjust, std::string_view text) {
    const std::string t(text);
    pglib.cpgptxt(x, y, angle, fjust, t.c_str());
    drawn("pgptxt " + num(x) + " " + num(y) + " " + num(angle) + " " + num(fjust) + " " + qtext(t));
}

void pgiden() {
    pglib.cpgiden();
    drawn("pgiden");
}

void pgscr(int ci, float cr, float cg, float cb) {
    pglib.cpgscr(ci, cr, cg, cb);
    logged("pgscr " + std::to_string(ci) + " " + num(cr) + " " + num(cg) + " " + num(cb));
}

void pgshls(int ci, float ch, float cl, float cs) {
    pglib.cpgshls(ci, ch, cl, cs);
    logged("pgshls " + std::to_string(ci) + " " + num(ch) + " " + num(cl) + " " + num(cs));
}

void pgtext(float x, float y, std::string_view text) {
    const std::string t(text);
    pglib.cpgtext(x, y, t.c_str());
    drawn("pgtext " + num(x) + " " + num(y) + " " + qtext(t));
}

namespace {

// The array calls: a must hold idim x jdim values, and the element ranges
// are cut to it.  False when the array is too small.
bool array_ranges(std::span<const float> a, int idim, int jdim, int& i1, int& i2, int& j1, int& j2) {
    if (idim < 1 || jdim < 1 || a.size() < static_cast<std::size_t>(idim) * static_cast<std::size_t>(jdim)) return false;
    i1 = std::max(i1, 1);
    j1 = std::max(j1, 1);
    i2 = std::min(i2, idim);
    j2 = std::min(j2, jdim);
    return true;
}

// The log line of an array call up to its ranges.
std::string array_entry(std::string_view call, int idim, int jdim, int i1, int i2, int j1, int j2) {
    return std::string(call) + " " + std::to_string(idim) + " " + std::to_string(jdim) + " " + std::to_string(i1) + " " +
           std::to_string(i2) + " " + std::to_string(j1) + " " + std::to_string(j2);
}

// The library places an element of an array call half a unit off where
// the transform takes x from the second index and y from the first.  Such
// an array is handed over transposed, with the transform that takes x
// from the first index: the same element is then drawn where it belongs.
struct ArrayCall {
    std::span<const float> a;
    int idim = 0, jdim = 0, i1 = 0, i2 = 0, j1 = 0, j2 = 0;
    std::array<float, 6> tr{};
};

bool transposed_form(const std::array<float, 6>& tr) {
    return tr[1] == 0.0f && tr[5] == 0.0f && tr[2] != 0.0f && tr[4] != 0.0f;
}

ArrayCall library_form(std::span<const float> a, int idim, int jdim, int i1, int i2, int j1, int j2,
                       const std::array<float, 6>& tr) {
    if (!transposed_form(tr)) return {a, idim, jdim, i1, i2, j1, j2, tr};
    static std::vector<float> t;
    t.resize(static_cast<std::size_t>(idim) * static_cast<std::size_t>(jdim));
    for (int j = 0; j < jdim; ++j) {
        const float* col = a.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(idim);
        for (int i = 0; i < idim; ++i)
            t[static_cast<std::size_t>(i) * static_cast<std::size_t>(jdim) + static_cast<std::size_t>(j)] = col[i];
    }
    return {t, jdim, idim, j1, j2, i1, i2, {tr[0], tr[2], 0.0f, tr[3], 0.0f, tr[4]}};
}

}  // namespace

void pgcons(std::span<const float> a, int idim, int jdim, int i1, int i2, int j1, int j2, std::span<const float> c,
            const std::array<float, 6>& tr) {
    if (!array_ranges(a, idim, jdim, i1, i2, j1, j2)) return;
    const int nc = static_cast<int>(c.size());
    const ArrayCall l = library_form(a, idim, jdim, i1, i2, j1, j2, tr);
    pglib.cpgcons(l.a.data(), l.idim, l.jdim, l.i1, l.i2, l.j1, l.j2, c.data(), nc, l.tr.data());
    std::string entry = array_entry("pgcons", idim, jdim, i1, i2, j1, j2) + " " + std::to_string(nc);
    for (const float v : c) entry += " " + num(v);
    entry += " /";
    for (const float v : tr) entry += " " + num(v);
    drawn(entry);
}

void pgconb(std::span<const float> a, int idim, int jdim, int i1, int i2, int j1, int j2, std::span<const float> c,
            const std::array<float, 6>& tr, float blank) {
    if (!array_ranges(a, idim, jdim, i1, i2, j1, j2)) return;
    const int nc = static_cast<int>(c.size());
    const ArrayCall l = library_form(a, idim, jdim, i1, i2, j1, j2, tr);
    // The library's own blanking call ignores the blank value, so the cells
    // whose four corners hold values are contoured strip by strip (each
    // cell's lines depend on its corners alone, as in one call).
    const float* v = l.a.data();
    const auto at = [&](int i, int j) { return v[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(l.idim) + static_cast<std::size_t>(i - 1)]; };
    for (int j = l.j1; j < l.j2; ++j) {
        for (int i = l.i1; i < l.i2;) {
            const auto valued = [&](int q) { return at(q, j) != blank && at(q + 1, j) != blank && at(q, j + 1) != blank && at(q + 1, j + 1) != blank; };
            if (!valued(i)) {
                ++i;
                continue;
            }
            int e = i;
            while (e + 1 < l.i2 && valued(e + 1)) ++e;
            pglib.cpgcons(v, l.idim, l.jdim, i, e + 1, j, j + 1, c.data(), nc, l.tr.data());
            i = e + 1;
        }
    }
    std::string entry = array_entry("pgconb", idim, jdim, i1, i2, j1, j2) + " " + std::to_string(nc);
    for (const float v : c) entry += " " + num(v);
    entry += " /";
    for (const float v : tr) entry += " " + num(v);
    drawn(entry);
}

void pgimag(std::span<const float> a, int idim, int jdim, int i1, int i2, int j1, int j2, float a1, float a2,
            const std::array<float, 6>& tr) {
    if (!array_ranges(a, idim, jdim, i1, i2, j1, j2) || i1 > i2 || j1 > j2) return;
    // Equal limits would divide by zero in the library's shading: values
    // up to a1 take the first colour and larger ones the last.
    const float b = a2 != a1 ? a2 : std::nextafter(a1, a1 + 1.0f);
    const ArrayCall l = library_form(a, idim, jdim, i1, i2, j1, j2, tr);
    pglib.cpgimag(l.a.data(), l.idim, l.jdim, l.i1, l.i2, l.j1, l.j2, a1, b, l.tr.data());
    std::string entry = array_entry("pgimag", idim, jdim, i1, i2, j1, j2) + " " + num(a1) + " " + num(a2) + " /";
    for (const float v : tr) entry += " " + num(v);
    // The smallest and largest value drawn, after a "|".
    float lo = a[static_cast<std::size_t>(j1 - 1) * static_cast<std::size_t>(idim) + static_cast<std::size_t>(i1 - 1)], hi = lo;
    for (int j = j1; j <= j2; ++j)
        for (int i = i1; i <= i2; ++i) {
            const float v = a[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(idim) + static_cast<std::size_t>(i - 1)];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    entry += " | " + num(lo) + " " + num(hi);
    drawn(entry);
}

void pgctab(std::span<const float> l, std::span<const float> r, std::span<const float> g, std::span<const float> b,
            float contra, float bright) {
    const int n = static_cast<int>(std::min({l.size(), r.size(), g.size(), b.size()}));
    pglib.cpgctab(l.data(), r.data(), g.data(), b.data(), n, contra, bright);
    std::string entry = "pgctab " + std::to_string(n);
    for (int k = 0; k < n; ++k) {
        const auto u = static_cast<std::size_t>(k);
        entry += " " + num(l[u]) + " " + num(r[u]) + " " + num(g[u]) + " " + num(b[u]);
    }
    logged(entry + " / " + num(contra) + " " + num(bright));
}

void pgqcr(int ci, float& cr, float& cg, float& cb) { pglib.cpgqcr(ci, &cr, &cg, &cb); }

bool pgcurse(float& x, float& y, char& ch) {
    std::fflush(nullptr);
    if (cursorscript.active()) return cursorscript.next(x, y, ch);
    // Whether the device has a cursor, as the library reports it; the
    // return value of its cursor call is not used.
    if (qinf("CURSOR") != "YES") return false;
    float cx = x, cy = y;
    char c = 0;
    pglib.cpgcurs(&cx, &cy, &c);
    x = cx;
    y = cy;
    ch = c;
    return true;
}

void pgcurse_rewind() { cursorscript.rewind(); }

}  // namespace xov
