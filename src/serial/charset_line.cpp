#include "serial/charset_line.h"

#include <algorithm>

namespace zq::serial {

void CharsetLine::set_utf8(bool on) {
    if (on == utf8_) return;
    utf8_ = on;
    out_ = Cp437ToUtf8();
    in_ = Utf8ToCp437();
}

std::size_t CharsetLine::read(std::span<std::uint8_t> out) {
    std::size_t taken = 0;
    // Input already decoded comes first, even once a raw hold began.
    if (decoded_read_ < decoded_.size()) {
        taken = std::min(out.size(), decoded_.size() - decoded_read_);
        std::copy_n(decoded_.begin() + static_cast<std::ptrdiff_t>(decoded_read_), taken, out.begin());
        decoded_read_ += taken;
        if (decoded_read_ == decoded_.size()) {
            decoded_.clear();
            decoded_read_ = 0;
        }
        if (taken == out.size()) return taken;
    }
    if (!translating()) return taken + line_->read(out.subspan(taken));
    // UTF-8 is never shorter than its CP437: reading as many bytes as there is room for can
    // only decode to fewer.
    const std::size_t n = line_->read(out.subspan(taken));
    if (n == 0) return taken;
    decoded_.clear();
    decoded_read_ = 0;
    in_.convert(out.subspan(taken, n), decoded_);
    const std::size_t now = std::min(decoded_.size(), out.size() - taken);
    std::copy_n(decoded_.begin(), now, out.begin() + static_cast<std::ptrdiff_t>(taken));
    decoded_read_ = now;
    return taken + now;
}

void CharsetLine::write(std::span<const std::uint8_t> data) {
    if (!translating()) return line_->write(data);
    encoded_.clear();
    out_.convert(data, encoded_);
    line_->write(std::span(reinterpret_cast<const std::uint8_t*>(encoded_.data()), encoded_.size()));
}

}  // namespace zq::serial
