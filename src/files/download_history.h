#pragma once
// Updating the download history "HISTORY.DNL" after a download: each downloaded name adds one to
// its record, and a name without a record gets a new one with count 1 after the last record.
//
// Records are found by their whole name, ignoring case, so "A.Z" never counts for "A.ZIP". The
// data ends at the first record that begins with the end mark (byte 26) or at the last whole
// record; new records go there, and when they overwrite the end mark whatever followed it is cut
// off, so that bytes after the mark never turn into records. A name given several times in one
// batch adds that many downloads to one record.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/history_record.h"

namespace zq::files {

constexpr std::string_view kHistoryFileName = "HISTORY.DNL";
constexpr std::size_t kMaxHistoryBytes = 32 * 1024 * 1024;

struct HistoryWrite {
    std::size_t offset = 0;
    std::array<std::uint8_t, formats::HistoryRecord::kSize> record{};
};

struct HistoryPlan {
    std::vector<HistoryWrite> writes;   // in file order
    std::size_t length = 0;             // length of the file afterwards
    bool truncate = false;              // true when the file must be cut to length
    // Progress marks the dialogue shows: one "." for each 500 records looked at, one "*" per
    // name written.
    std::size_t dots = 0;
};

// What to write into a history file of these bytes for these downloaded names. Empty names,
// names beginning with a blank and names longer than 12 characters are never written.
HistoryPlan plan_history_update(std::span<const std::uint8_t> file, const std::vector<std::string>& names);

// Applies the plan to the history file at path (read/write, deny all, created when missing).
// Returns 0 or the DOS error; plan, when given, receives what was done.
int update_download_history(const std::filesystem::path& path, const std::vector<std::string>& names,
                            HistoryPlan* plan = nullptr);

}  // namespace zq::files
