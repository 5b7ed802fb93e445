#pragma once
// File access shared between nodes: the wrappers that report disk errors to the caller and the
// caller log, and the waiting rule for files another node holds.
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/result.h"
#include "platform/open_waiting.h"
#include "platform/share_file.h"

namespace zq {
struct Node;
}

namespace zq::io {

inline constexpr std::string_view kOpenErrorText = "The error was detected while attempting to open a file.";
inline constexpr std::string_view kSeekErrorText = "The error was detected while attempting to seek in a file.";
inline constexpr std::string_view kReadErrorText = "the error was detected while attempting to read from a file.";
inline constexpr std::string_view kWriteErrorText = "The error was detected while attempting to write to a file.";
inline constexpr std::string_view kCloseErrorText = "The error was detected while attempting to close a file.";
inline constexpr std::string_view kWaitingText = "Waiting for File Access...";

// One attempt: opens directory + name ("%s%s", a DOS path mapped to the host); a critical error is
// shown to the caller and logged with code '2'. The error is the DOS error number.
Result<platform::ShareFile, int> open_shared(Node& node, std::string_view directory, std::string_view name,
                                             platform::OpenMode mode, mode_t permissions = 0660);

// open_shared under a waiting rule of the caller's choosing (platform/open_waiting.h).
Result<platform::ShareFile, int> open_shared(Node& node, std::string_view directory, std::string_view name,
                                             platform::OpenMode mode, const platform::WaitPolicy& policy,
                                             mode_t permissions = 0660);

// The usual waiting rule: while the open fails with a sharing conflict (DOS error 5), shows
// "Waiting for File Access..." once and tries again every 100 ms for as long as the caller is
// connected (or, with nobody connected, for at most idle_limit_ms). Any other error returns at once.
Result<platform::ShareFile, int> open_shared_waiting(Node& node, std::string_view directory,
                                                     std::string_view name, platform::OpenMode mode,
                                                     mode_t permissions = 0660,
                                                     std::int64_t idle_limit_ms = 10'000);

// A critical error (a disk fault, not a missing file or a sharing conflict) is shown to the caller
// with text and logged with code '2'; other errors pass silently.
void report_if_critical(Node& node, int dos_error, std::string_view text);

// Each returns what the host gave (a short count on failure), reporting critical errors as above.
std::size_t read_shared(Node& node, platform::ShareFile& file, std::span<std::uint8_t> buffer);
std::size_t write_shared(Node& node, platform::ShareFile& file, std::span<const std::uint8_t> data);
std::int64_t seek_shared(Node& node, platform::ShareFile& file, std::int64_t offset, platform::Origin origin);
int close_shared(Node& node, platform::ShareFile& file);

}  // namespace zq::io
