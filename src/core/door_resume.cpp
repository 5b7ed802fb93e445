/*
 * Turns the text of a drop file into a DoorResume. The text is cut into lines, the rate and the
 * name are checked, and the result is filled in only when both pass. A missing or empty graphics
 * line is no reason to refuse: graphics then stays 0.
 */
#include "core/door_resume.h"

#include <array>
#include <vector>

#include "platform/text.h"

namespace zq::core {

namespace {

constexpr std::size_t kRateLine = 1;      // lines counted from 0
constexpr std::size_t kNameLine = 9;
constexpr std::size_t kGraphicsLine = 19;

// The lines are views into text, so they are valid only as long as the caller's buffer is.
std::vector<std::string_view> split_lines(std::string_view text, std::size_t wanted) {
    std::vector<std::string_view> lines;
    while (!text.empty() && lines.size() < wanted) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::uint32_t> parse_rate(std::string_view text) {
    text = platform::trim_blanks(text);
    // Six digits at most keep the sum below 1,000,000, so it cannot overflow 32 bits.
    if (text.empty() || text.size() > 6) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // 38400 passes; 115200 has six digits but is above 65535 and is refused.
    if (value == 0 || value > 0xFFFF) return std::nullopt;
    return value;
}

bool plausible_name(std::string_view name) {
    if (name.size() > kMaxResumedName || platform::trim_blanks(name).empty()) return false;
    for (char c : name) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && c != ' ' && c != '-') return false;
    }
    return true;
}

}  // namespace

int door_rate_index(std::uint32_t rate) {
    constexpr std::array<std::uint32_t, 6> kRates{300, 1200, 2400, 4800, 9600, 19200};
    for (std::size_t at = 0; at < kRates.size(); ++at) {
        if (kRates[at] == rate) return static_cast<int>(at);
    }
    // Rates must match exactly: 14400 gives 6, just as 38400 does.
    return 6;
}

std::optional<DoorResume> parse_door_file(std::string_view text) {
    auto lines = split_lines(text, kGraphicsLine + 1);
    // The name is the tenth line, so a file of nine lines or fewer is refused before any line is
    // indexed.
    if (lines.size() <= kNameLine) return std::nullopt;
    auto rate = parse_rate(lines[kRateLine]);
    if (!rate || !plausible_name(lines[kNameLine])) return std::nullopt;
    DoorResume resume;
    // The fourth character is the port digit: "COM0:" is local, "COM1:" is not. The length test
    // guards the index.
    resume.local_call = lines[0].size() >= 4 && lines[0][3] == '0';
    resume.rate = *rate;
    resume.rate_index = door_rate_index(*rate);
    resume.caller_name = std::string(lines[kNameLine]);
    if (lines.size() > kGraphicsLine && !lines[kGraphicsLine].empty()) resume.graphics = lines[kGraphicsLine][0];
    return resume;
}

}  // namespace zq::core
