#pragma once
// The text of one modem command line (what follows "AT") split into commands, as Hayes-style
// modems read it: letters with an optional number, "&" letters, S-register settings and queries,
// and a dial string that takes the rest of the line. Pure parsing; the modem executes the result.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zq::serial {

struct ModemCommand {
    enum class Kind {
        Basic,           // a letter with an optional number: E1, H, X4
        Ampersand,       // "&" and a letter: &F, &D2
        SetRegister,     // Sn=v
        QueryRegister,   // Sn?
        SelectRegister,  // Sn alone: picks the register a later "?" or "=" uses
        Dial,            // D and its dial string
    };
    Kind kind = Kind::Basic;
    char letter = 0;     // upper case
    int number = -1;     // the argument, or -1 when none was given
    int value = 0;       // the value of SetRegister
    std::string dial;    // the dial string of Dial, modifiers stripped
};

// The longest command line a modem keeps; longer lines are answered ERROR.
inline constexpr std::size_t kModemLineLimit = 255;

// Commands of one line, or nullopt when the line is malformed (the modem answers ERROR).
std::optional<std::vector<ModemCommand>> parse_modem_commands(std::string_view after_at);

// Where ATD dials: "host:port", "[v6-address]:port" or "host" (telnet's port 23).
struct DialTarget {
    std::string host;
    std::uint16_t port = 23;
};
std::optional<DialTarget> parse_dial_target(std::string_view dial);

}  // namespace zq::serial
