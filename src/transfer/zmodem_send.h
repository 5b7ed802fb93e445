#pragma once
// The Zmodem sender: one exchange per file (each started with its own ZRQINIT, the session closed
// with ZFIN after the last), resuming wherever the receiver asks.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "transfer/transfer_context.h"

namespace zq::transfer {

struct ZmodemSendOptions {
    bool lower_case_names = true;  // board files go out under their lower-case names
};

struct ZmodemSendReport {
    bool started = false;                      // a receiver answered
    std::vector<std::filesystem::path> sent;   // files whose exchange completed
    std::vector<std::filesystem::path> skipped;
    std::vector<std::filesystem::path> failed;
    bool all_sent() const { return started && failed.empty(); }
};

ZmodemSendReport zmodem_send_files(TransferContext& context, std::span<const std::filesystem::path> files,
                                   const ZmodemSendOptions& options = {});

// Data block length for a line rate: 128 below 300 bit/s, else rate / 300 x 256 up to 1024,
// and no more than a receiver buffer that is not 0.
std::uint16_t zmodem_block_max(std::uint32_t rate, std::uint16_t receiver_buffer);

// The ZFILE subpacket: name, NUL, decimal length, space, octal modification time, NUL.
std::vector<std::uint8_t> build_file_info(std::string_view name, std::uint64_t length, std::int64_t modified);

}  // namespace zq::transfer
