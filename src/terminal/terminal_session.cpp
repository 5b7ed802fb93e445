/*
 * Turns a phone book entry into line settings by checking one field at a time, and sets the port
 * to them.
 */
#include "terminal/terminal_session.h"

#include <array>
#include <charconv>

#include "node/com_port.h"

namespace zq::terminal {

bool is_line_rate(std::uint32_t rate) {
    constexpr std::array<std::uint32_t, 7> kRates{300, 1200, 2400, 4800, 9600, 19200, 38400};
    for (std::uint32_t known : kRates) {
        if (known == rate) return true;
    }
    return false;
}

// Digits must fill the whole text: an empty field, trailing blanks or a number too large for 32
// bits gives 0, which is_line_rate refuses.
std::uint32_t rate_of(std::string_view text) {
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

// Starts from 38400 N-8-1 and replaces a value only when it passes: 2400, E, 7 and stop bits 0
// give 2400 E-7-1.
LineSettings settings_of(const formats::PhoneEntry& entry) {
    LineSettings settings;
    if (std::uint32_t rate = rate_of(entry.rate.text()); is_line_rate(rate)) settings.rate = rate;
    if (entry.parity == 'N' || entry.parity == 'O' || entry.parity == 'E') settings.parity = entry.parity;
    if (entry.data_bits == 7 || entry.data_bits == 8) settings.data_bits = entry.data_bits;
    if (entry.stop_bits == 1 || entry.stop_bits == 2) settings.stop_bits = entry.stop_bits;
    return settings;
}

void apply_line(TerminalSession& session, const LineSettings& settings) {
    session.line = settings;
    serial::com_set_line(session.node, settings.rate, settings.parity, settings.data_bits, settings.stop_bits);
}

}  // namespace zq::terminal
