#include "usermig/convert_all.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "usermig/convert_record.h"

namespace zq::usermig {

std::vector<std::optional<formats::UserRecord>> convert_all(std::span<const OldUserRecord> old,
                                                            unsigned threads) {
    std::vector<std::optional<formats::UserRecord>> converted(old.size());
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, old.size()));
    // Each worker takes the next record still to do; every slot is written by one worker only.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < old.size(); i = next++) {
            if (auto record = convert_record(old[i])) converted[i] = *record;
        }
    };
    std::vector<std::jthread> workers;
    workers.reserve(threads);
    try {
        for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than cores: the ones running (and this one) share the rest.
    }
    work();
    workers.clear();   // joins them
    return converted;
}

}  // namespace zq::usermig
