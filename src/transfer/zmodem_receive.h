#pragma once
// The Zmodem receiver: announces itself with ZRINIT, takes the sender's files into one folder
// (resuming a partial file when the sender asks and this side allows it), and closes the session.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/received_name.h"
#include "transfer/transfer_context.h"

namespace zq::transfer {

struct ZmodemReceiveOptions {
    std::filesystem::path folder;
    // A sender's resume request may continue a shorter existing file; otherwise an existing file
    // is never touched.
    bool allow_resume = false;
    // How a sender's name becomes the stored one.
    ReceivedNames names = ReceivedNames::Dos83;
    // Files taken in one call, 0 for no limit; at the limit the session is closed.
    int max_files = 1;
};

struct ZmodemReceiveReport {
    // The session ended properly and no offered file was refused.
    bool ok = false;
    std::vector<std::filesystem::path> received;  // complete files, in order
    std::vector<std::string> skipped;              // offered names we have complete already
    std::vector<std::string> refused;              // offered names no safe file could be made for
};

ZmodemReceiveReport zmodem_receive_files(TransferContext& context, const ZmodemReceiveOptions& options);

// What the ZFILE subpacket says about the file: name, NUL, decimal length, space, octal time.
struct ZmodemFileInfo {
    std::string name;             // the part after the last "/", "\" or ":"
    std::optional<std::uint64_t> length;
    std::optional<std::int64_t> modified;
};
ZmodemFileInfo parse_file_info(std::span<const std::uint8_t> subpacket);

}  // namespace zq::transfer
