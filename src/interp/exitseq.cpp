#include <cstdlib>

#include "common/console.h"
#include "common/devices.h"
#include "common/platform.h"
#include "common/textfield.h"
#include "common/xovarm.h"
#include "display/chfitsname.h"
#include "display/pgdevice.h"
#include "interp/mainprog.h"
#include "picfile/picdir.h"

namespace xov {

namespace {

void delete_if_there(const std::string& name) {
    if (file_exists(name)) file_delete(name);
}

}  // namespace

std::string quco_command(std::string_view imdir, int ixovfile) {
    const std::string_view dirname = trimr(imdir);
    // "--" ends the options: a picture named "-k.fits" is a file to the
    // compressor, not an option.
    if (dirname.empty()) return ixovfile == 1 ? "gzip -- *.fits" : "compress -- *.fits";
    // The directory is quoted; the wildcard stays outside the quotes so that
    // the shell still expands it.
    return std::string(ixovfile == 0 ? "compress -- " : "gzip -- ") + shquote(dirname) + "*.fits";
}

void exitseq(MainState& m, bool quco) {
    // 0. A hard copy still open is closed, so that its file is written
    // whole under its name.
    close_hardcopy(plotdev.ipinit);
    // 1. Temporary pictures of the viewers.
    for (int n = 1; n <= 14; ++n) delete_if_there("xovtemp" + std::to_string(n) + ".fits");
    // 2. Region files with their moved-aside copies, coordinate and aperture files.
    for (int n = 1; n <= 6; ++n) {
        std::string reg = "saoimage" + std::to_string(n) + ".reg";
        delete_if_there(reg);
        std::string suffix = ".";
        for (int b = 1; b <= 6; ++b) {
            suffix += 'B';
            delete_if_there(reg + suffix);
        }
        const std::string tmp = "xovtemp" + std::to_string(n);
        delete_if_there(tmp + ".coo");
        delete_if_there(tmp + ".COO");
        delete_if_there(tmp + ".ap");
    }
    // 3. The display level's last object cut-out.
    std::string cutout;
    chfitsname(cutout, m.iisp, "xovobj");
    // 4. Compression of the pictures, not waited for.
    if (quco) shell_background(quco_command(imagedir.imdir, xovarm.ixovfile));
    // 5. The picture directory.
    rwdir(0);
    // 6. Exit line.
    outln("  ...Exit xov: " + datestr());
    flush_output();
    std::fflush(nullptr);
    std::exit(0);
}

}  // namespace xov
