// The process-wide records the object and photometry routines read and
// change, saved when a test fixture starts and put back when it ends, with
// the picture records reset, so that no test sees another's settings.
#pragma once

#include <memory>

#include "common/apert.h"
#include "common/devices.h"
#include "common/marks.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/refobj.h"
#include "common/transf.h"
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

// The pipeline's records and those its stages change besides, saved when
// made and put back when it goes.
class SavedPipeRecords {
public:
    SavedPipeRecords() = default;
    ~SavedPipeRecords() {
        xov::matchinfo = *match_;
        xov::filinfo = *fil_;
        xov::imagestats = *stats_;
        xov::satstars = *sat_;
        xov::refobj = ref_;
        xov::transf = transf_;
        xov::plotdev = plot_;
        xov::bstarxy = bs_;
        xov::piperun = run_;
    }
    SavedPipeRecords(const SavedPipeRecords&) = delete;
    SavedPipeRecords& operator=(const SavedPipeRecords&) = delete;

private:
    const std::unique_ptr<xov::matchinfo_t> match_ = std::make_unique<xov::matchinfo_t>(xov::matchinfo);
    const std::unique_ptr<xov::filinfo_t> fil_ = std::make_unique<xov::filinfo_t>(xov::filinfo);
    const std::unique_ptr<xov::imagestats_t> stats_ = std::make_unique<xov::imagestats_t>(xov::imagestats);
    const std::unique_ptr<xov::satstars_t> sat_ = std::make_unique<xov::satstars_t>(xov::satstars);
    const xov::refobj_t ref_ = xov::refobj;
    const xov::transf_t transf_ = xov::transf;
    const xov::plotdev_t plot_ = xov::plotdev;
    const xov::bstarxy_t bs_ = xov::bstarxy;
    const xov::piperun_t run_ = xov::piperun;
};

}  // namespace xovtest
