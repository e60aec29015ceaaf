// Units, devices, names and viewer settings: `iodev`, `plotdev`, `tvparm`,
// `imagedir`, `xovname`, `tapedev`.
#pragma once

#include <string>

namespace xov {

inline constexpr int kUnitStdin = 5;
inline constexpr int kUnitStdout = 6;

struct iodev_t {
    int idin = 0;   // command input: 5 the terminal/standard input, or the macro file
    int idout = 0;  // output: 6
    int idhis = 0;  // history unit: 0 none, n > 0 the file fort.<n>
};
extern iodev_t iodev;

struct plotdev_t {
    std::string hplot;  // hard-copy device, 18 characters
    std::string splot;  // screen device, 18 characters
    int ipinit = 0;     // 1 while the PGPLOT screen window is kept open
};
extern plotdev_t plotdev;

struct tvparm_t {
    int icolor = 0;          // colour table of the "ds" display
    float dsup = 0.0f;       // upper display limit in sky sigmas
    int imemcheck = 0;       // kept in the record; nothing uses it
    std::string display;     // "ds9" or "saoimage", 8 characters
    std::string saoregname;  // default region file name, 20 characters
};
extern tvparm_t tvparm;

inline constexpr int kImdirLen = 55;
struct imagedir_t {
    std::string imdir;  // prefix of picture files and of the directory file; blank = working directory
};
extern imagedir_t imagedir;

struct xovname_t {
    std::string xovpath;  // path of the program, written into batch scripts; 48 characters
};
extern xovname_t xovname;

struct tapedev_t {
    std::string tape;  // tape device name, 18 characters; only "set" changes it
};
extern tapedev_t tapedev;

}  // namespace xov
