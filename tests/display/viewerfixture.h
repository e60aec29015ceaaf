// The records the viewer exchange reads, set to the parameter file's
// defaults for one test and put back after it, with the test working in a
// fresh temporary directory (the exchange files are named without a path).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/devices.h"
#include "common/objcat.h"
#include "common/textfield.h"
#include "common/xovarm.h"
#include "support/lists.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace xovtest {

class ViewerRecords {
public:
    ViewerRecords() {
        xov::objcat.nposfil = 2;
        xov::objcat.nobmax = 150000;
        for (int l = 1; l <= xov::kListStore; ++l) {
            xov::objcat.nob(l) = 0;
            xov::objcat.pcomment(l) = xov::padto("", xov::kPcommentLen);
        }
        xov::objcat.ireadsaoreg = 0;
        xov::xovarm.iir = 11;
        xov::xovarm.adusat = 29000.0f;
        xov::xovarm.ideld = 2;
        xov::xovarm.iorient = 1;
        xov::tvparm.saoregname = xov::padto("saoimage.reg", 20);
    }
    ~ViewerRecords() { xov::tvparm = tvparm_; }
    ViewerRecords(const ViewerRecords&) = delete;
    ViewerRecords& operator=(const ViewerRecords&) = delete;
    const TempDir& dir() const { return here_.dir(); }

private:
    SavedRecords saved_;
    const xov::tvparm_t tvparm_ = xov::tvparm;
    InTempDir here_;
};

// A test with the viewer records of its own, in its directory.
class ViewerTest : public ::testing::Test {
protected:
    ViewerRecords rec;
    const TempDir& dir() const { return rec.dir(); }
};

// The lines of a text file (empty when it does not exist).
inline std::vector<std::string> file_lines(const TempDir& dir, const std::string& name) {
    return dir.exists(name) ? split_lines(dir.read(name)) : std::vector<std::string>{};
}

}  // namespace xovtest
