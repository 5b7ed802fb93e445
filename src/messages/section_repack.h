#pragma once
// Repacking one section file: deleted messages are dropped, and with a purge level only the newest
// messages are kept. Numbers stay as they were and the highest number never goes down, so a number
// is never given out twice. The new file is written beside the old one and renamed over it while
// the old one is still held, so a node sees either the old section or the new one, never a mix.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/clock.h"

namespace zq::messages {

struct RepackPolicy {
    bool purge = false;                  // also keep only the newest purge_level messages
    std::int32_t purge_level = 0;        // 0 or less: no limit
    std::int64_t lock_wait_ms = 30'000;  // how long to wait for a node to let go of the section
};

enum class RepackOutcome {
    Repacked,    // a new file replaced the old one
    Unchanged,   // nothing to remove and the file already sound: left as it was
    Missing,     // no such file
    Held,        // a node kept the section open for the whole wait: not touched
    Failed,      // an error; the old file is left as it was (dos_error tells why)
};

struct RepackReport {
    RepackOutcome outcome = RepackOutcome::Failed;
    std::size_t kept = 0;
    std::size_t deleted_removed = 0;
    std::size_t purged = 0;
    std::int64_t bytes_before = 0;
    std::int64_t bytes_after = 0;
    int dos_error = 0;
};

RepackReport repack_section(const std::filesystem::path& file, const RepackPolicy& policy, platform::Clock& clock);

}  // namespace zq::messages
