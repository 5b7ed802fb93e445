/*
 * Turns bytes from a descriptor into key codes. next() takes from the nearest source first:
 * finished keys, then the decoder, then one buffered byte, and only then does it wait for more.
 * take() splits joined ESC keys on their way into the queue, and read_more() refills the buffer or
 * marks the input closed.
 */
#include "setup/key_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace zq::setup {
namespace {

// When this wait runs out no key is made up: next() goes round, looks for a shutdown request and
// waits again.
constexpr std::int64_t kIdleWaitMs = 60'000;

// The character whose ALT code this is, or 0.
char alt_character(std::uint16_t key) {
    for (int character = '!'; character <= '~'; ++character) {
        if (character >= 'A' && character <= 'Z') continue;   // the lower-case letter has the code
        if (platform::key::alt_key(static_cast<char>(character)) == key) {
            // Letters come back as capitals: ESC and "o" delivered together end up as ESC and "O".
            return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A')
                                                        : static_cast<char>(character);
        }
    }
    return 0;
}

}  // namespace

void KeyReader::take(std::uint16_t key) {
    namespace key_code = platform::key;
    // Stays 0 for a key that is not a joined pair; such a key is queued unchanged.
    std::uint16_t after_escape = 0;
    if (key == key_code::extended(0x1C)) {
        after_escape = key_code::kEnter;
    } else if (key == key_code::extended(0x0E)) {
        after_escape = key_code::kBackspace;
    } else if (key == key_code::extended(0xA5)) {
        after_escape = key_code::kTab;
    } else if (key > 0xFF) {
        after_escape = static_cast<std::uint8_t>(alt_character(key));
    }
    if (after_escape != 0) {
        keys_.push_back(key_code::kEscape);
        keys_.push_back(after_escape);
    } else {
        keys_.push_back(key);
    }
}

void KeyReader::read_more() {
    const std::int64_t now = clock_->monotonic_ms();
    // A pending ESC may be a key by itself or the start of a sequence, so the wait is short; if
    // nothing follows, timeout() settles it.
    const std::int64_t deadline = decoder_.pending() ? now + platform::KeyDecoder::kEscapeWaitMs : now + kIdleWaitMs;
    pollfd watch{fd_, POLLIN, 0};
    const int ready = clock_->wait(std::span<pollfd>(&watch, 1), deadline);
    if (ready <= 0 || (watch.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        if (decoder_.pending()) decoder_.timeout();
        return;
    }
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
        at_ = 0;
        end_ = static_cast<std::size_t>(got);
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of input or a lasting error. An interrupted or empty read leaves closed_ alone and
        // is tried again.
        closed_ = true;
    }
}

std::optional<std::uint16_t> KeyReader::next() {
    for (;;) {
        if (!keys_.empty()) {
            const std::uint16_t key = keys_.front();
            keys_.pop_front();
            return key;
        }
        if (auto key = decoder_.pop()) {
            take(*key);
            continue;
        }
        if (at_ < end_) {
            decoder_.feed(buffer_[at_++]);
            continue;
        }
        // A shutdown request ends the input as if the keyboard had gone.
        if (platform::shutdown_signalled()) return std::nullopt;
        if (closed_) {
            // An ESC that is the last byte of a script is still pending here and must come out as
            // a key before the input ends.
            if (!decoder_.pending()) return std::nullopt;
            decoder_.timeout();
            continue;
        }
        read_more();
    }
}

}  // namespace zq::setup
