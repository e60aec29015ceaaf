/*
 * Turns the clock's second or the processor time into negative seeds and fills spans with ran1 or
 * gasdev deviates. The "rand" prompt keeps its last answer in rand_count and draws through
 * rangenu, which prints the clock line and then one line per deviate.
 */
#include "numeric/randfront.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/console.h"
#include "common/textfmt.h"
#include "common/inputs.h"
#include "common/platform.h"
#include "numeric/numlib.h"

namespace xov {

namespace {

constexpr int kRandTable = 100;  // "rand" keeps at most 100 numbers
int rand_count = 0;              // the count answered last to "rand"

}  // namespace

ClockValues clock_values() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tmv{};
    // tm_gmtoff holds seconds east of UTC, so dividing it by 60 gives minutes.
    localtime_r(&t, &tmv);
    return {tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, static_cast<int>(tmv.tm_gmtoff / 60),
            tmv.tm_hour, tmv.tm_min, tmv.tm_sec, static_cast<int>(ms)};
}

int timeseed_of_second(int second) {
    // Single-precision product, as the seed has always been computed.
    const float v = -5.0f - 165.4f * static_cast<float>(second);
    // Second 1: -5 - 165.4 is about -170.4 in float, truncated to -170.
    return trunc_int(v);
}

int seed_second(int clock_second) {
    const char* env = std::getenv("XOV_SEED_SECOND");
    if (env == nullptr) return clock_second;
    const char* end = env + std::strlen(env);
    int second = -1;
    const auto r = std::from_chars(env, end, second);
    // A trailing character, an empty value or a second outside 0..59 falls back to the clock's
    // second.
    if (r.ec != std::errc() || r.ptr != end || second < 0 || second > 59) return clock_second;
    return second;
}

int itimeseed() {
    const ClockValues c = clock_values();
    outln(ff(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]));
    return timeseed_of_second(seed_second(c[6]));
}

int clockseed() { return timeseed_of_second(seed_second(clock_values()[6])); }

void rangenu(int nn, std::span<float> rnum) {
    // The seed is taken before the count check, so the clock line prints even when nothing is
    // drawn.
    int seed = itimeseed();
    if (nn < 1) return;
    detail::need("rangenu", nn, rnum.size());
    for (std::size_t k = 0; k < static_cast<std::size_t>(nn); ++k) {
        rnum[k] = ran1(seed);
        outln(ff(rnum[k], seed));
    }
}

int rangeng_seed(float t) {
    // For t = 123.456: 100t rounds to 12346, one whole span comes off, s = 2346, and the seed is
    // -23459999.
    const long long hundredths = intlimr(t * 100.0f);
    const long long spans = trunc_int(static_cast<double>(t / 100.0f));
    const long long s = hundredths - 10000LL * spans;
    const long long seed = 1 - 10000LL * s;
    return trunc_int(static_cast<double>(seed));
}

void rangeng(int nn, std::span<float> rnum, float sigma) {
    int seed = rangeng_seed(cputime());
    if (nn < 1) return;
    detail::need("rangeng", nn, rnum.size());
    for (std::size_t k = 0; k < static_cast<std::size_t>(nn); ++k) rnum[k] = gasdev(seed) * sigma;
}

bool randomcheck() {
    int n = rand_count;
    for (;;) {
        out("  Enter the number of random numbers wanted:" + fmt::I(n, 4) + ": ");
        const int st = read1i(n);
        if (st == kReadEof) return true;
        // Any other status asks again, with n as it stands.
        if (st == kReadDone) break;
    }
    // The answer is kept uncapped, so the next prompt offers it, but at most 100 are drawn into
    // the table.
    rand_count = n;
    if (n > kRandTable) n = kRandTable;
    std::array<float, kRandTable> rnum{};
    rangenu(n, rnum);
    return true;
}

}  // namespace xov
