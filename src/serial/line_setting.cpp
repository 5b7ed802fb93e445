/*
 * Turns the text of a line setting into an open LineDevice. parse_line_setting() trims the text,
 * splits the kind from the rest at the first colon and fills a LineSetting; make_line_device()
 * then opens the device for that kind. Parsing opens nothing, so a malformed setting fails before
 * any socket or descriptor is touched. Errors travel back as text, and those from parsing quote
 * the whole trimmed setting.
 */
#include "serial/line_setting.h"

#include "serial/descriptor_line.h"
#include "serial/socket_line.h"

namespace zq::serial {
namespace {

// Returns a view into the caller's text, so that text must outlive the result. Line ends are
// removed at the back only, and text made of blanks becomes empty.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A decimal number no larger than `highest`, nothing else.
std::optional<long> number(std::string_view text, long highest) {
    // Empty text is refused, which is how "telnet:" without a port fails. Leading zeros count
    // towards the ten characters; signs and inner blanks are refused by the digit check.
    if (text.empty() || text.size() > 10) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > highest) return std::nullopt;
    return value;
}

// Fills in host and port and keeps the kind the caller has already set; whole is there for the
// error text.
Result<LineSetting, std::string> parse_address(LineSetting setting, std::string_view text, std::string_view whole) {
    std::string_view host = "127.0.0.1";
    std::string_view port = text;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        // A bracketed host must be followed by a colon and port. In "[::1]:2323" the bracket
        // closes at index 4, so the host is "::1" and the port starts at index 6.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return fail("bad address in line \"" + std::string(whole) + "\"");
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (auto colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    auto value = number(port, 65535);
    if (!value || host.empty()) return fail("bad port in line \"" + std::string(whole) + "\"");
    setting.host = std::string(host);
    setting.port = static_cast<std::uint16_t>(*value);
    return setting;
}

}  // namespace

Result<LineSetting, std::string> parse_line_setting(std::string_view text) {
    std::string_view whole = trim(text);
    LineSetting setting;
    if (whole == "none") return setting;
    // Only the first colon separates the kind, so an address or a device name can hold more of
    // them. Kinds are matched exactly, in lower case.
    auto colon = whole.find(':');
    if (colon == std::string_view::npos) return fail("unknown line \"" + std::string(whole) + "\"");
    std::string_view kind = whole.substr(0, colon);
    std::string_view rest = whole.substr(colon + 1);
    if (kind == "telnet" || kind == "raw") {
        setting.kind = kind == "telnet" ? LineSetting::Kind::Telnet : LineSetting::Kind::Raw;
        return parse_address(setting, rest, whole);
    }
    if (kind == "fd") {
        // The limit keeps the value well inside an int for the cast below.
        auto value = number(rest, 1'000'000);
        if (!value) return fail("bad descriptor in line \"" + std::string(whole) + "\"");
        setting.kind = LineSetting::Kind::Fd;
        setting.fd = static_cast<int>(*value);
        return setting;
    }
    if (kind == "tty") {
        if (rest.empty()) return fail("no device in line \"" + std::string(whole) + "\"");
        setting.kind = LineSetting::Kind::Tty;
        setting.device = std::string(rest);
        return setting;
    }
    return fail("unknown line \"" + std::string(whole) + "\"");
}

std::string default_line_setting(int modem_port) { return "telnet:127.0.0.1:" + std::to_string(2321 + modem_port); }

// The caller owns the returned device. Opening errors are passed on unchanged, and clock is handed
// to the socket lines alone.
Result<std::unique_ptr<LineDevice>, std::string> make_line_device(std::string_view text, const platform::Clock& clock) {
    auto setting = parse_line_setting(text);
    if (!setting) return fail(setting.error());
    switch (setting->kind) {
        case LineSetting::Kind::None:
            // "none" still yields a device, so the user of the line needs no null check.
            return std::unique_ptr<LineDevice>(std::make_unique<NoLine>());
        case LineSetting::Kind::Telnet:
        case LineSetting::Kind::Raw: {
            auto protocol = setting->kind == LineSetting::Kind::Telnet ? LineProtocol::Telnet : LineProtocol::Raw;
            auto line = SocketLine::listen(protocol, setting->host, setting->port, clock);
            if (!line) return fail(line.error());
            return std::unique_ptr<LineDevice>(std::move(*line));
        }
        case LineSetting::Kind::Fd: {
            auto line = DescriptorLine::inherit(setting->fd);
            if (!line) return fail(line.error());
            return std::unique_ptr<LineDevice>(std::move(*line));
        }
        case LineSetting::Kind::Tty: {
            auto line = DescriptorLine::open_tty(setting->device);
            if (!line) return fail(line.error());
            return std::unique_ptr<LineDevice>(std::move(*line));
        }
    }
    return fail(std::string("unknown line"));
}

}  // namespace zq::serial
