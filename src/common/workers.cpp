#include "common/workers.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/console.h"

namespace xov {

namespace {

constexpr int kMaxWorkers = 8;

int& chosen() {
    static int n = 0;
    return n;
}

}  // namespace

int worker_count() {
    if (chosen() > 0) return chosen();
    const unsigned hw = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(hw), 1, kMaxWorkers);
}

void set_worker_count(int n) { chosen() = std::max(n, 0); }

void parallel_for(int n, int chunk, const std::function<void(int k, int w)>& fn) {
    if (n <= 0) return;
    chunk = std::max(chunk, 1);
    const int chunks = (n + chunk - 1) / chunk;
    const int nthreads = std::min(worker_count(), chunks);
    if (nthreads <= 1) {
        for (int k = 0; k < n; ++k) fn(k, 0);
        return;
    }
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first;
    std::mutex guard;
    const auto work = [&](int w) {
        for (;;) {
            const int c = next.fetch_add(1);
            if (c >= chunks || failed.load()) return;
            try {
                const int end = std::min(n, (c + 1) * chunk);
                for (int k = c * chunk; k < end; ++k) fn(k, w);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(guard);
                if (!first) first = std::current_exception();
                failed.store(true);
                return;
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(nthreads - 1));
    for (int t = 1; t < nthreads; ++t) {
        // Without another thread the ones started do the work.
        try {
            threads.emplace_back(work, t);
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0);
    for (std::thread& t : threads) t.join();
    if (first) std::rethrow_exception(first);
}

std::vector<std::string> parallel_held(int n, int chunk, const std::function<void(int k, int w)>& fn) {
    std::vector<std::string> text(static_cast<std::size_t>(std::max(n, 0)));
    parallel_for(n, chunk, [&](int k, int w) {
        OutputHold hold;
        fn(k, w);
        text[static_cast<std::size_t>(k)] = std::move(hold.text);
    });
    return text;
}

}  // namespace xov
