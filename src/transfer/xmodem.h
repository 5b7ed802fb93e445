#pragma once
// Xmodem in its three forms (checksum, CRC-16, 1K) in both directions. The caller opens the file
// into state.transfer_file and sets crc_mode / one_k_mode; the protocol closes it. Both return 0
// on success and 1 on failure or abort.
#include <cstdint>
#include <string_view>

#include "transfer/transfer_context.h"

namespace zq::transfer {

std::uint16_t xmodem_receive(TransferContext& context, std::string_view name);
std::uint16_t xmodem_send(TransferContext& context, std::string_view name);

}  // namespace zq::transfer
