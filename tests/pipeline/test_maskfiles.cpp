// Chip mask files: the pipeline's per-chip writer (single compressed files
// and the multi-extension file), the pixel-list lines and the endings of
// the mask command.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/frames.h"
#include "common/objcat.h"
#include "common/pipeparm.h"
#include "common/xovarm.h"
#include "objects/posfile.h"
#include "pipeline/maskfiles.h"
#include "support/blankframe.h"
#include "support/fitsfixture.h"
#include "support/mosaicfixture.h"
#include "support/picture.h"
#include "support/records.h"
#include "support/testsupport.h"

namespace {

using xov::objcat;
using xov::pic;
using xov::pipeparm;
using xovtest::ConsoleCapture;
using xovtest::Picture;

constexpr int kSide = 40;

class MaskFiles : public ::testing::Test {
protected:
    xovtest::InTempDir tmp;
    xovtest::SavedRecords saved;
    Picture pc{kSide, kSide, 4};

    void SetUp() override {
        xovtest::Mosaic m;
        m.pointing = "D3";
        m.nchips = 12;
        m.ni = m.nj = kSide;
        m.filters[0].name = "g";
        objcat.nposfil = 2;
        objcat.nobmax = xov::kNobStore;
        ASSERT_EQ(xovtest::write_mosaic(".", m), 0);
    }
    // The saturated-star position file of chip 12 with stars at the given places.
    void sat_file(const std::vector<std::pair<int, int>>& stars) {
        objcat.nob(1) = static_cast<int>(stars.size());
        objcat.ilpos(1) = objcat.jlpos(1) = 1;
        objcat.iupos(1) = objcat.jupos(1) = kSide;
        for (std::size_t k = 0; k < stars.size(); ++k) {
            objcat.ijoi(static_cast<int>(k) + 1, 1) = stars[k].first;
            objcat.ijoj(static_cast<int>(k) + 1, 1) = stars[k].second;
        }
        std::ofstream out("D3^12gsat.pos");
        xov::write_pos(out, 1, pc.p(), false);
    }
    // Mask frame 3 of the chip's size, every pixel v.
    void mask_frame(int v) {
        pc.fill(v, 3);
        pic.nii(3) = kSide;
        pic.njj(3) = kSide;
    }
    void run(const char* chip) {
        ConsoleCapture cap("");
        xov::wrtmask(1, 3, "D3_g", chip, 1.0e6f, pc.p());
    }
};

bool wait_for(const std::string& gz, const std::string& plain) {
    for (int k = 0; k < 400; ++k) {
        if (std::filesystem::exists(gz) && !std::filesystem::exists(plain)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST_F(MaskFiles, SingleChipMaskCompressedWithCentresReleased) {
    pipeparm.imaskout = 1;
    sat_file({{30, 30}, {3, 3}});
    tmp.dir().write("D3g_12mk.fits.gz", "old");
    tmp.dir().write("D3g_12mk.fits", "older");
    // Layers added up and a second-ghost mark: the file holds 0 and 1.
    mask_frame(1);
    pc.at(12, 20, 3) = 2;
    pc.at(14, 20, 3) = 7;
    pc.at(16, 20, 3) = -1;
    run("12");
    ASSERT_TRUE(wait_for("D3g_12mk.fits.gz", "D3g_12mk.fits"));
    EXPECT_EQ(tmp.dir().read("D3g_12mk.fits.gz.B"), "old");
    EXPECT_EQ(tmp.dir().read("D3g_12mk.fits.B"), "older");
    const xovtest::FitsRead r = xovtest::read_fits("D3g_12mk.fits.gz");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.bitpix, 16);
    EXPECT_EQ(r.keys.at("OBJECT"), "'D3 chip 12 g mask by xov'");
    ASSERT_EQ(r.pix.size(), static_cast<std::size_t>(kSide * kSide));
    for (int j = 1; j <= kSide; ++j)
        for (int i = 1; i <= kSide; ++i) {
            const bool freed = (i >= 25 && i <= 35 && j >= 25 && j <= 35) || (i <= 8 && j <= 8) || (i == 16 && j == 20);
            ASSERT_EQ(r.pix[static_cast<std::size_t>((j - 1) * kSide + i - 1)], freed ? 0 : 1) << i << "," << j;
        }
    EXPECT_TRUE(xovtest::verified("D3g_12mk.fits.gz"));
}

TEST_F(MaskFiles, MultiExtensionChipNInExtensionN) {
    pipeparm.imaskout = 2;
    for (const int chip : {2, 1}) {
        mask_frame(0);
        pc.at(chip, 7, 3) = 1;
        run(chip == 1 ? "1" : "2");
    }
    const xovtest::FitsRead prim = xovtest::read_fits("D3_mk.fits[0]");
    ASSERT_EQ(prim.status, 0);
    EXPECT_EQ(prim.keys.at("OBJECT"), "'D3 xov mask'");
    for (const int chip : {1, 2}) {
        const xovtest::FitsRead r = xovtest::read_fits("D3_mk.fits[" + std::to_string(chip) + "]");
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.pix.size(), static_cast<std::size_t>(kSide * kSide));
        int n = 0;
        for (const int v : r.pix) n += v;
        EXPECT_EQ(n, 1) << chip;
        EXPECT_EQ(r.pix[static_cast<std::size_t>(6 * kSide + chip - 1)], 1) << chip;
    }
    EXPECT_TRUE(xovtest::verified("D3_mk.fits"));
}

// Chips whose headers carry a BLANK card (here BLANK = 0, as some
// cameras mark the no-data edges): the mask file made from them as a
// template keeps no BLANK card, so that its 0 (usable) pixels, written or
// left as the template's zero data, read as 0 and not as pixels without a
// value in a reader that honours BLANK.
TEST_F(MaskFiles, TemplateBlankCardDoesNotBlankTheMask) {
    {
        fitsfile* f = nullptr;
        int st = 0;
        fits_open_file(&f, "D3_g.fits", READWRITE, &st);
        for (int hdu = 2; hdu <= 13 && st == 0; ++hdu) {
            fits_movabs_hdu(f, hdu, nullptr, &st);
            fits_update_key_lng(f, "BLANK", 0, "no data", &st);
        }
        fits_close_file(f, &st);
        ASSERT_EQ(st, 0);
    }
    pipeparm.imaskout = 2;
    mask_frame(0);
    pc.at(5, 7, 3) = 1;
    run("1");
    for (const int chip : {1, 2}) {
        SCOPED_TRACE(chip);
        const std::string unit = "D3_mk.fits[" + std::to_string(chip) + "]";
        const xovtest::FitsRead r = xovtest::read_fits(unit);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.keys.count("BLANK"), 0u);
        const xovtest::RealPicture got = xovtest::read_fits_real(unit);
        ASSERT_EQ(got.v.size(), static_cast<std::size_t>(kSide * kSide));
        for (int j = 1; j <= kSide; ++j)
            for (int i = 1; i <= kSide; ++i)
                ASSERT_EQ(got.at(i, j), chip == 1 && i == 5 && j == 7 ? 1.0 : 0.0) << i << "," << j;
    }
    EXPECT_TRUE(xovtest::verified("D3_mk.fits"));
}

// True when a line of the output begins " *** cannot write NAME: " and
// ends ", NO file written ***".
bool says_not_written(const std::vector<std::string>& lines, const std::string& name) {
    for (const std::string& l : lines)
        if (l.starts_with(" *** cannot write " + name + ": ") && l.ends_with(", NO file written ***")) return true;
    return false;
}

// The single-chip mask and its six backups on a disk that fills: every
// older mask keeps its name and bytes and a line says the mask was not
// written; with room the new mask takes the name and only then does the
// sixth backup give way.
TEST_F(MaskFiles, SixBackupsOfASingleChipMaskStayOnAFullDisk) {
    pipeparm.imaskout = 1;
    sat_file({});
    mask_frame(0);
    std::string name = "D3g_12mk.fits";
    for (int k = 0; k <= 6; ++k, name += k == 1 ? ".B" : "B") tmp.dir().write(name, "older mask " + std::to_string(k));
    const auto before = xovtest::folder_contents(tmp.dir(), "D3g_12mk");
    std::vector<std::string> lines;
    {
        const xovtest::FileSizeLimit full(4000);
        ConsoleCapture cap("");
        xov::wrtmask(1, 3, "D3_g", "12", 1.0e6f, pc.p());
        lines = cap.lines();
    }
    EXPECT_TRUE(says_not_written(lines, "D3g_12mk.fits")) << xovtest::joined(lines);
    EXPECT_EQ(xovtest::folder_contents(tmp.dir(), "D3g_12mk"), before);

    run("12");
    ASSERT_TRUE(wait_for("D3g_12mk.fits.gz", "D3g_12mk.fits"));
    EXPECT_TRUE(xovtest::verified("D3g_12mk.fits.gz"));
    EXPECT_EQ(tmp.dir().read("D3g_12mk.fits.BBBBBB"), "older mask 0");
    EXPECT_EQ(tmp.dir().read("D3g_12mk.fits.BBBBB"), "older mask 5");
    EXPECT_EQ(tmp.dir().read("D3g_12mk.fits.B"), "older mask 1");
}

// The multi-extension mask on a disk that fills while it is made: no cut
// file under its name, a line saying so; the next chip with room finds no
// file and makes it whole.
TEST_F(MaskFiles, MultiExtensionMaskNeverCutUnderItsName) {
    pipeparm.imaskout = 2;
    mask_frame(0);
    pc.at(5, 7, 3) = 1;
    std::vector<std::string> lines;
    {
        const xovtest::FileSizeLimit full(30000);
        ConsoleCapture cap("");
        xov::wrtmask(1, 3, "D3_g", "1", 1.0e6f, pc.p());
        lines = cap.lines();
    }
    EXPECT_TRUE(says_not_written(lines, "D3_mk.fits")) << xovtest::joined(lines);
    EXPECT_TRUE(xovtest::folder_contents(tmp.dir(), "D3_mk").empty());

    run("1");
    ASSERT_TRUE(xovtest::verified("D3_mk.fits"));
    const xovtest::FitsRead r = xovtest::read_fits("D3_mk.fits[1]");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.pix[static_cast<std::size_t>(6 * kSide + 4)], 1);
}

// A mask file that a killed run left cut (not a whole number of records,
// its last unit short) or that is no FITS file at all: moved aside and
// made anew, whole.
TEST_F(MaskFiles, ACutOrUnreadableMultiExtensionMaskIsMadeAnew) {
    pipeparm.imaskout = 2;
    mask_frame(0);
    pc.at(3, 9, 3) = 1;
    run("2");
    ASSERT_TRUE(xovtest::verified("D3_mk.fits"));
    const std::string whole = tmp.dir().read("D3_mk.fits");
    for (const std::string& damaged : {whole.substr(0, whole.size() / 2 + 1000), std::string("not a FITS file\n")}) {
        tmp.dir().write("D3_mk.fits", damaged);
        std::filesystem::remove("D3_mk.fits.B");
        run("2");
        EXPECT_EQ(tmp.dir().read("D3_mk.fits.B"), damaged);
        ASSERT_TRUE(xovtest::verified("D3_mk.fits"));
        const xovtest::FitsRead r = xovtest::read_fits("D3_mk.fits[2]");
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.pix[static_cast<std::size_t>(8 * kSide + 2)], 1);
    }
}

TEST(Wrtmkp, PositivePixelsWithinTheListLimits) {
    xovtest::SavedRecords saved;
    Picture pc(5, 3, 3);
    xovtest::set_rows(pc.p(), 2, {{1, -1, 0, 2, 1}, {0, 0, 1, 0, 0}, {1, 0, 0, 0, 0}});
    objcat.ilpos(1) = 1;
    objcat.iupos(1) = 4;
    objcat.jlpos(1) = 1;
    objcat.jupos(1) = 2;
    std::ostringstream out;
    xov::wrtmkp(out, 7, 2, pc.p());
    EXPECT_EQ(out.str(), "  7     1     1\n  7     4     1\n  7     3     2\n");
}

struct EndCase {
    const char* name;
    std::string input;
};

class MaskpipeEndings : public ::testing::TestWithParam<EndCase> {};

TEST_P(MaskpipeEndings, PipelineSwitchCleared) {
    xovtest::InTempDir tmp;
    xovtest::SavedRecords saved;
    Picture pc(10, 10, 4);
    pipeparm.imaskout = 0;
    ConsoleCapture cap(GetParam().input);
    EXPECT_TRUE(xov::maskpipe(0, 0, 0, 1, pc.p()));
    EXPECT_EQ(pipeparm.itqspipe, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, MaskpipeEndings,
                         ::testing::Values(EndCase{"eof_at_name", ""}, EndCase{"eof_at_filter", "X9\n"},
                                           EndCase{"no_list_file", "X9\nr\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
