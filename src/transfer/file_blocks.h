#pragma once
// Whole-block file reads and writes for the protocols, with the outcome a transfer needs to know.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zq::transfer {

// True only when every byte was stored: a full disk or any short write fails the transfer.
bool write_all(int fd, std::span<const std::uint8_t> bytes);
// Fills out as far as the file goes; the byte count, or nullopt on a read error.
std::optional<std::size_t> read_full(int fd, std::span<std::uint8_t> out);

}  // namespace zq::transfer
