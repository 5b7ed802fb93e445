// Any text through the display, as a sysop's file and as message text from other callers. The
// display must never crash or hang, and message text must never hand the caller's terminal a
// keyboard-reassignment sequence.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/caller_output.h"
#include "io/display_file.h"
#include "node/node.h"
#include "platform/clock.h"
#include "serial/scripted_line.h"

namespace {

using namespace zq;

// Reads the output as the caller's terminal would: ESC "[", parameters and quoted strings, a
// final byte. True when some sequence ends in "p".
bool has_keyboard_reassignment(const std::string& out) {
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] != '\x1b' || out[i + 1] != '[') continue;
        std::size_t j = i + 2;
        char quote = 0;
        for (; j < out.size(); ++j) {
            char c = out[j];
            if (quote != 0) {
                if (c == quote) quote = 0;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
                continue;
            }
            if (c >= 0x20 && c <= 0x3F) continue;
            break;
        }
        if (j < out.size() && out[j] == 'p') return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    platform::VirtualClock clock(1798033919);
    auto settings = platform::HostSettings::read("/nonexistent", [](const std::string&) { return std::nullopt; });
    Node node(std::move(settings), clock);
    node.config.max_idle_seconds = 5;
    auto line = std::make_unique<serial::ScriptedLine>(&clock);
    serial::ScriptedLine* scripted = line.get();
    node.com.device = std::move(line);
    node.com.port_open = true;
    node.call.carrier = true;

    // The first byte chooses the caller's settings and the kind of text.
    std::uint8_t choice = data[0];
    node.term.ansi_on = choice & 1;
    node.term.plain_characters = choice & 2;
    node.term.force_upper = choice & 4;
    node.term.listing_colour = choice & 8;
    node.term.line_feeds = (choice & 16) ? 10 : 0;
    node.run.show_echo_lines = choice & 32;
    io::TextSource source = (choice & 64) ? io::TextSource::Message : io::TextSource::SysopFile;
    scripted->type(std::string(64, 'Y'));

    io::display_text(node, std::span(data + 1, size - 1), source);
    io::flush_output(node);
    if (source == io::TextSource::Message && has_keyboard_reassignment(scripted->output())) std::abort();
    return 0;
}
