/*
 * Formats one event as a single UTF-8 line and writes it to standard error without waiting for a
 * reader. log_event first asks whether standard error can take output, and drops the event if not.
 */
#include "node/event_log.h"

#include <poll.h>
#include <unistd.h>

#include "node/node.h"
#include "platform/cp437.h"

namespace zq::core {
namespace {

constexpr std::size_t kMaxEventText = 200;

bool stderr_takes_line() {
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (terminal) return false;
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & POLLOUT) != 0;
}

}  // namespace

std::string event_line(int node_number, std::string_view text) {
    std::string line = "node " + std::to_string(node_number) + ": ";
    // The limit counts CP437 bytes before conversion. Each becomes at most three UTF-8 bytes, so
    // 200 give at most 600 plus the prefix, which keeps the line below PIPE_BUF.
    for (char c : text.substr(0, kMaxEventText)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) line += '?';
        else if (byte < 0x80) line += c;
        else platform::append_utf8(line, platform::cp437_to_unicode(byte));
    }
    line += '\n';
    return line;
}

void log_event(const Node& node, std::string_view text) {
    if (!stderr_takes_line()) return;
    const std::string line = event_line(node.config.node_number, text);
    // One write of less than PIPE_BUF bytes: whole, and never mixed with another writer's line.
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace zq::core
