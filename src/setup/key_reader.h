#pragma once
// Keys from a descriptor (the sysop's terminal or a pipe), decoded one byte at a time so that a
// long scripted input never overflows the decoder's queue, waiting in poll() only when nothing is
// buffered. The setup program has no ALT keys: an ESC that the decoder joined with the next
// character (as it must when a pipe delivers both at once) is given back as ESC and that key.
// ESC followed at once by "[" or "O" still starts a key sequence, as a terminal sends it, so a
// script opens screen O after an Escape with a lower-case "o".
#include <array>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/clock.h"
#include "platform/key_decoder.h"

namespace zq::setup {

class KeyReader {
public:
    KeyReader(int fd, platform::Clock& clock) : fd_(fd), clock_(&clock) {}

    // Blocks until a key comes; nothing once the input has ended or SIGTERM asked for a shutdown.
    std::optional<std::uint16_t> next();

private:
    void take(std::uint16_t key);
    void read_more();

    int fd_;
    platform::Clock* clock_;
    platform::KeyDecoder decoder_;
    std::array<std::uint8_t, 256> buffer_{};
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    bool closed_ = false;
    std::deque<std::uint16_t> keys_;
};

}  // namespace zq::setup
