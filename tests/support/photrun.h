// A list photometry run in the process: the records saved and put back, a
// temporary working directory, a 400 x 400 store of three frames, the
// parameters at their defaults with lists of full length, outside the
// pipeline (photometry_defaults, for other tests too) and with one PSF
// sector.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "common/apert.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "interp/setparm.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace xovtest {

// The parameters at their defaults, the largest aperture as the program
// sets it at start-up, lists of full length, outside the pipeline.
inline void photometry_defaults() {
    {
        ConsoleCapture quiet("");
        xov::parmdefaults();
    }
    xov::apert.maxap = xov::kMaxApDiam;
    xov::objcat.nposfil = 2;
    xov::objcat.nobmax = xov::kNobStore;
    xov::pipeparm.itqspipe = 0;
}

struct PhotRunFixture : ::testing::Test {
    SavedRecords saved;
    TempDir dir;
    std::filesystem::path here = std::filesystem::current_path();
    Picture st{400, 400, 3};
    PhotRunFixture() {
        std::filesystem::current_path(dir.path());
        photometry_defaults();
        xov::xovarm.npsfsec = 1;
    }
    ~PhotRunFixture() override { std::filesystem::current_path(here); }
};

}  // namespace xovtest
