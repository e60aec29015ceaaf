// Saving and reading a position list of 150,000 objects as a .pos file,
// each against a plain buffered write or read of the same bytes.
#include <fstream>
#include <sstream>
#include <string>

#include "common/objcat.h"
#include "framebench.h"
#include "objects/posfile.h"

namespace {

using namespace xov;
using namespace xovbench;

// Fills list 1 up to the store's capacity. The positions are spread by multiplying k by a prime
// modulo the frame size, which keeps i in 1..kNu and j in 1..kNv. Frame 1 gets values from 1000 to
// 1976, as 1000 + k % 977.
void fill_list(const Pics& p) {
    objcat.nposfil = 2;
    objcat.nobmax = kNobStore;
    objcat.nob(1) = kNobStore;
    objcat.pcomment(1) = "a list of 150000 objects";
    for (int k = 1; k <= kNobStore; ++k) {
        objcat.ijoi(k, 1) = 1 + (k * 7919) % kNu;
        objcat.ijoj(k, 1) = 1 + (k * 31) % kNv;
        objcat.idob(k, 1) = k % 3;
    }
    std::int32_t* w = p.frame(1).data();
    for (std::size_t k = 0; k < p.frame_words(); ++k) w[k] = static_cast<std::int32_t>(1000 + k % 977);
}

void BM_SavePos(benchmark::State& state) {
    const Pics p = full_store();
    fill_list(p);
    std::ostringstream text;
    // Writing once into memory gives the reference the same bytes that the timed writer produces.
    write_pos(text, 1, p, false);
    const std::string bytes = text.str();
    const std::string path = "/tmp/xov_bench_list.pos";
    versus(
        state,
        [&] {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        },
        [&] {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            write_pos(out, 1, p, false);
        });
}
BENCHMARK(BM_SavePos)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadPos(benchmark::State& state) {
    const Pics p = full_store();
    fill_list(p);
    const std::string path = "/tmp/xov_bench_list.pos";
    {
        // The file is written once before timing, in its own scope, so the stream is flushed and
        // closed before it is read.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        write_pos(out, 1, p, false);
    }
    auto slurp = [&] {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // Both sides read the whole file, so the difference between them is the cost of
    // read_pos_text's parsing. DoNotOptimize keeps the reference's read from being dropped.
    versus(
        state, [&] { benchmark::DoNotOptimize(slurp()); }, [&] { read_pos_text(slurp(), 1); });
}
BENCHMARK(BM_ReadPos)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
