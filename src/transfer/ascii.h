#pragma once
// Plain-text transfers: the caller types (or pastes) a text upload ended by CTRL-Z, or receives a
// text file as it stands. The caller opens the file into state.transfer_file; the protocol closes
// it. Both return 0 on success and 1 on failure or abort.
#include <cstdint>
#include <functional>

#include "transfer/transfer_context.h"

namespace zq::transfer {

namespace ascii {
inline constexpr std::uint8_t CTRL_C = 0x03;  // aborts
inline constexpr std::uint8_t XON = 0x11;
inline constexpr std::uint8_t XOFF = 0x13;
inline constexpr std::uint8_t CTRL_Z = 0x1A;  // ends an upload
inline constexpr std::uint8_t ESC = 0x1B;
inline constexpr std::size_t kSlot = 128;     // an upload is stored in whole slots of this size
}  // namespace ascii

struct AsciiReceiveOptions {
    bool echo = false;                // each byte goes back to the sender
    std::function<int()> local_key;   // the next console key, or -1; ESC or CTRL-Z ends, CTRL-C aborts
};

// The file holds whole 128-byte slots: the text, the CTRL-Z, then 1Ah to the end of the slot.
std::uint16_t ascii_receive(TransferContext& context, const AsciiReceiveOptions& options = {});

struct AsciiSendOptions {
    // A CTRL-Z after the text tells a receiving program that the text is complete.
    bool end_with_ctrl_z = false;
};

// Sends the file's bytes unchanged, pausing on XOFF until XON; CTRL-C from the receiver aborts.
std::uint16_t ascii_send(TransferContext& context, const AsciiSendOptions& options = {});

}  // namespace zq::transfer
