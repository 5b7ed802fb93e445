#pragma once
// The lines of a configuration file as the board's reader sees them: CR LF, LF or CR end a line,
// a last line without an end still counts, and Ctrl-Z ends the file as it did on DOS.
#include <cstddef>
#include <optional>
#include <string_view>

namespace zq::core {

class ConfigLineSplitter {
public:
    explicit ConfigLineSplitter(std::string_view bytes) : bytes_(bytes) {}

    std::optional<std::string_view> next() {
        if (at_ >= bytes_.size() || bytes_[at_] == '\x1a') return std::nullopt;
        std::size_t end = at_;
        while (end < bytes_.size() && bytes_[end] != '\r' && bytes_[end] != '\n' && bytes_[end] != '\x1a') ++end;
        const std::string_view text = bytes_.substr(at_, end - at_);
        at_ = end;
        if (at_ < bytes_.size() && bytes_[at_] == '\r') {
            ++at_;
            if (at_ < bytes_.size() && bytes_[at_] == '\n') ++at_;
        } else if (at_ < bytes_.size() && bytes_[at_] == '\n') {
            ++at_;
        }
        return text;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

}  // namespace zq::core
