#pragma once
// The text that chooses a COM port's line (the ZQBBS_COM<n> setting) and the factory that
// opens it:
//   telnet:[HOST:]PORT   raw:[HOST:]PORT   (HOST defaults to 127.0.0.1; [v6] in brackets)
//   fd:N                 tty:DEVICE        none
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "serial/line_device.h"

namespace zq::platform {
class Clock;
}

namespace zq::serial {

struct LineSetting {
    enum class Kind { None, Telnet, Raw, Fd, Tty };
    Kind kind = Kind::None;
    std::string host;            // Telnet, Raw
    std::uint16_t port = 0;      // Telnet, Raw
    int fd = -1;                 // Fd
    std::string device;          // Tty
};

Result<LineSetting, std::string> parse_line_setting(std::string_view text);

// The line a COM port uses when ZQBBS_COM<n> is not set: telnet on loopback, port 2321 + n.
std::string default_line_setting(int modem_port);

// Opens the line the text names; the error says what was wrong with it.
Result<std::unique_ptr<LineDevice>, std::string> make_line_device(std::string_view text, const platform::Clock& clock);

}  // namespace zq::serial
