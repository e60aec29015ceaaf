// The process-wide records the object and photometry routines read and
// change, saved when a test fixture starts and put back when it ends, with
// the picture records reset, so that no test sees another's settings.
#pragma once

#include <memory>

#include "common/apert.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "support/testsupport.h"

namespace xovtest {

class SavedRecords {
public:
    SavedRecords() { reset_picture_records(); }
    ~SavedRecords() {
        xov::xovarm = xovarm_;
        xov::pipeparm = pipeparm_;
        xov::apert = *apert_;
        xov::objcat = *objcat_;
        reset_picture_records();
    }
    SavedRecords(const SavedRecords&) = delete;
    SavedRecords& operator=(const SavedRecords&) = delete;

private:
    const xov::xovarm_t xovarm_ = xov::xovarm;
    const xov::pipeparm_t pipeparm_ = xov::pipeparm;
    const std::unique_ptr<xov::apert_t> apert_ = std::make_unique<xov::apert_t>(xov::apert);
    const std::unique_ptr<xov::objcat_t> objcat_ = std::make_unique<xov::objcat_t>(xov::objcat);
};

}  // namespace xovtest
