/*
 * Parses the text after "AT" into a list of commands, and a dial string into a host and port.
 * parse_modem_commands() walks the line with one index that its helpers move forward, and gives up
 * on the whole line at the first syntax error. It carries out nothing and checks only form and
 * register ranges; the modem judges the other numbers when it executes them. The text after D is
 * merely tidied here and is checked when the modem passes it to parse_dial_target().
 */
#include "serial/modem_command.h"

#include <cctype>

#include "platform/text.h"

namespace zq::serial {
namespace {

using platform::upper_case;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at `at`; values are capped so that long digit runs cannot overflow.
int read_number(std::string_view text, std::size_t& at) {
    // -1 tells "no digits" apart from a typed 0, and the index then stays where it was.
    int value = -1;
    while (at < text.size() && is_digit(text[at])) {
        int digit = text[at] - '0';
        // Once the value passes 99999 further digits are consumed but not added, so the result is
        // at most 999999. "1234567" gives 123456, still far above the 255 a register allows.
        value = value < 0 ? digit : (value > 99999 ? value : value * 10 + digit);
        ++at;
    }
    return value;
}

void skip_spaces(std::string_view text, std::size_t& at) {
    while (at < text.size() && text[at] == ' ') ++at;
}

std::string dial_string(std::string_view rest) {
    std::size_t at = 0;
    skip_spaces(rest, at);
    // T and P choose tone or pulse dialling; they are modifiers only before a digit or a blank,
    // so that host names beginning with those letters survive.
    if (at + 1 < rest.size() && (upper_case(rest[at]) == 'T' || upper_case(rest[at]) == 'P') &&
        (is_digit(rest[at + 1]) || rest[at + 1] == ' ' || rest[at + 1] == '['))
        ++at;
    // Blanks and commas are dropped and a semicolon ends the string, so "T 555,12;" becomes
    // "55512".
    std::string out;
    for (; at < rest.size(); ++at) {
        char c = rest[at];
        if (c == ';') break;
        if (c == ' ' || c == ',') continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::optional<std::vector<ModemCommand>> parse_modem_commands(std::string_view text) {
    if (text.size() > kModemLineLimit) return std::nullopt;
    std::vector<ModemCommand> commands;
    // The selection lasts for one line and starts at S0. In "S7?=30" the query selects S7, and the
    // bare "=" then sets it.
    int selected_register = 0;
    std::size_t at = 0;
    while (true) {
        skip_spaces(text, at);
        if (at >= text.size()) break;
        char c = upper_case(text[at++]);
        ModemCommand command;
        // D takes the rest of the line, so no command can follow it.
        if (c == 'D') {
            command.kind = ModemCommand::Kind::Dial;
            command.letter = 'D';
            command.dial = dial_string(text.substr(at));
            commands.push_back(std::move(command));
            break;
        }
        if (c == 'S') {
            int number = read_number(text, at);
            // An S without a number reuses the selected register, so "S=5" works like a bare "=5".
            if (number < 0) number = selected_register;
            if (number > 255) return std::nullopt;
            selected_register = number;
            command.letter = 'S';
            command.number = number;
            if (at < text.size() && text[at] == '=') {
                ++at;
                int value = read_number(text, at);
                if (value > 255) return std::nullopt;
                command.kind = ModemCommand::Kind::SetRegister;
                // A missing value means 0: "S0=" turns auto-answer off.
                command.value = value < 0 ? 0 : value;
            } else if (at < text.size() && text[at] == '?') {
                ++at;
                command.kind = ModemCommand::Kind::QueryRegister;
            } else {
                // A blank before the sign still works: "S7 =30" selects S7 here, and the next
                // round sets it through the bare "=".
                command.kind = ModemCommand::Kind::SelectRegister;
            }
            commands.push_back(command);
            continue;
        }
        if (c == '=' || c == '?') {
            // "=" and "?" alone act on the register last selected.
            command.letter = 'S';
            command.number = selected_register;
            if (c == '=') {
                int value = read_number(text, at);
                if (value > 255) return std::nullopt;
                command.kind = ModemCommand::Kind::SetRegister;
                command.value = value < 0 ? 0 : value;
            } else {
                command.kind = ModemCommand::Kind::QueryRegister;
            }
            commands.push_back(command);
            continue;
        }
        if (c == '&') {
            // "&" needs a letter straight after it; otherwise the whole line is refused. The cast
            // matters because isalpha() is undefined for negative char values.
            if (at >= text.size() || !std::isalpha(static_cast<unsigned char>(text[at]))) return std::nullopt;
            command.kind = ModemCommand::Kind::Ampersand;
            command.letter = upper_case(text[at++]);
            command.number = read_number(text, at);
            commands.push_back(command);
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c))) {
            command.kind = ModemCommand::Kind::Basic;
            command.letter = c;
            command.number = read_number(text, at);
            commands.push_back(command);
            continue;
        }
        // Punctuation and control characters between commands are ignored, as modems do.
        if (is_digit(c)) read_number(text, --at);
    }
    return commands;
}

// Accepts HOST, HOST:PORT, [HOST] and [HOST]:PORT. Without a port, target.port keeps the default
// from DialTarget; a colon with nothing after it is refused.
std::optional<DialTarget> parse_dial_target(std::string_view dial) {
    constexpr std::size_t kHostLimit = 253;
    DialTarget target;
    std::string_view host = dial;
    std::string_view port;
    bool bracketed = false;
    if (!dial.empty() && dial.front() == '[') {
        auto close = dial.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = dial.substr(1, close - 1);
        bracketed = true;
        std::string_view rest = dial.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
            if (port.empty()) return std::nullopt;
        }
    } else if (auto colon = dial.rfind(':'); colon != std::string_view::npos) {
        host = dial.substr(0, colon);
        port = dial.substr(colon + 1);
        if (port.empty()) return std::nullopt;
    }
    if (host.empty() || host.size() > kHostLimit) return std::nullopt;
    for (char c : host) {
        bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || (bracketed && c == ':');
        if (!allowed) return std::nullopt;
    }
    if (!port.empty()) {
        // Five digits are at most 99999, which fits in unsigned before the range check. Port 0 is
        // refused.
        if (port.size() > 5) return std::nullopt;
        unsigned value = 0;
        for (char c : port) {
            if (!is_digit(c)) return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535) return std::nullopt;
        target.port = static_cast<std::uint16_t>(value);
    }
    target.host = std::string(host);
    return target;
}

}  // namespace zq::serial
