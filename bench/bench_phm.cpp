// Writing a photometry file of 100,000 objects with 30 apertures in the
// xovh layout, against writing the same bytes through one buffered stream.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framebench.h"
#include "photometry/phmfile.h"

namespace {

using namespace xov;

// Fixed header values whose aperture fields agree with each other: 30 apertures starting at 3 in
// steps of 2 end at 3 + 29 * 2 = 61, and ni and nj match the 2150 x 4650 frame that the positions
// are folded into.
PhmHeader header() {
    PhmHeader h;
    h.comment = "benchmark field, V filter";
    h.date = "Mon Dec 14 12:00:00 2026";
    h.refs = {12, 345, 6789, 2, 45, 678, 9, 1011, 1213, 1415};
    h.npsfsec = -1;
    h.clsc = {0.3f, 0.2f, -0.35f};
    h.iap2 = 70;
    h.first = 3;
    h.step = 2;
    h.nap = 30;
    h.last = 3 + 29 * 2;
    h.ni = 2150;
    h.nj = 4650;
    h.ise = 3;
    h.iexap = 30;
    h.fwhm = 3.25f;
    return h;
}

// Every value comes from the index alone, so each run writes the same bytes, and fmod keeps x
// below 2150 and y below 4650. For example, k = 200 gives x = fmod(3462, 2150) = 1312.
std::vector<PhmObject> objects() {
    std::vector<PhmObject> v(100000);
    for (std::size_t k = 0; k < v.size(); ++k) {
        PhmObject& o = v[k];
        const float f = static_cast<float>(k);
        o.num = static_cast<int>(k + 1);
        o.x = std::fmod(f * 17.31f, 2150.0f);
        o.y = std::fmod(f * 0.0463f, 4650.0f);
        o.magids = -8.0f - std::fmod(f, 7.0f) * 0.731f;
        o.exmag = o.magids - 0.12f;
        o.snids = std::fmod(f * 3.7f, 1200.0f);
        o.snerr = o.snids * 0.8f;
        o.peak = 1234.5f + f;
        o.nnei = static_cast<int>(k % 5);
        o.sky = 1000.123f + std::fmod(f, 13.0f);
        o.sig = 15.25f;
        o.delmag = 0.123f;
        o.iclp = static_cast<int>(k % 4);
        o.c2 = 1.234f;
        o.icls = static_cast<int>(k % 3);
        o.ids = 7;
        o.ii = static_cast<int>(o.x);
        o.jj = static_cast<int>(o.y);
        o.mags.resize(30);
        // Each of the 30 aperture values is magids less 0.01 per index, so a = 29 gives magids -
        // 0.29.
        for (int a = 0; a < 30; ++a) o.mags[static_cast<std::size_t>(a)] = o.magids - 0.01f * static_cast<float>(a);
        // Only every hundredth object sets bgdiam, which makes 1,000 objects in all.
        if (k % 100 == 0) o.bgdiam = 41.0f;
    }
    return v;
}

void BM_WriteXovh(benchmark::State& state) {
    const PhmHeader h = header();
    const std::vector<PhmObject> objs = objects();
    std::ostringstream text;
    // Formatting once into memory gives the reference exactly the bytes that write_xovh produces,
    // so both sides write the same amount.
    write_xovh(text, h, objs, 0);
    const std::string bytes = text.str();
    const std::string path = "/tmp/xov_bench_phm.phm";
    xovbench::versus(
        state,
        [&] {
            // Truncating makes each run, on both sides, start from an empty file.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        },
        [&] {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            write_xovh(out, h, objs, 0);
        });
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_WriteXovh)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

namespace {

void BM_FormatXovhOnly(benchmark::State& state) {
    const PhmHeader h = header();
    const std::vector<PhmObject> objs = objects();
    for (auto _ : state) {
        // Writing to /dev/null leaves mostly the formatting in the timed work, and the stream is
        // opened anew in every iteration.
        std::ofstream out("/dev/null", std::ios::binary);
        write_xovh(out, h, objs, 0);
    }
}
BENCHMARK(BM_FormatXovhOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
