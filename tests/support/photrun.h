// A list photometry run in the process: the records saved and put back, a
// temporary working directory, a 400 x 400 store of three frames, the
// parameters at their defaults with lists of full length, outside the
// pipeline (photometry_defaults, for other tests too) and with one PSF
// sector.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>

#include "common/apert.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "interp/setparm.h"
#include "photometry/crowdphot.h"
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

// Entry k (from 0) of a run's tables kept under its number without a
// measurement, at (x, y): no magnitude in any aperture, no S/N, peak,
// isolation aperture or class.
inline void expect_unmeasured(const xov::CrowdTables& t, std::size_t k, float x, float y) {
    EXPECT_NEAR(t.reali[k], x, 0.2f);
    EXPECT_NEAR(t.realj[k], y, 0.2f);
    ASSERT_LT(k, t.unmeasured.size());
    EXPECT_EQ(t.unmeasured[k], 1);
    EXPECT_EQ(t.exmag[k], 99.0f);
    const auto first = t.rmag.begin() + static_cast<std::ptrdiff_t>(k * 30);
    EXPECT_EQ(std::count(first, first + 30, 99.0f), 30);
    EXPECT_EQ(t.skyerr[k], 0.0f);
    EXPECT_EQ(t.pk[k], 0.0f);
    EXPECT_EQ(t.ids[k], 0);
    EXPECT_EQ(t.icls[k], 0);
    EXPECT_EQ(t.iclp[k], 0);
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
