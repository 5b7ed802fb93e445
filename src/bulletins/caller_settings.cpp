/*
 * Prepares the per-call state and carries out a few small caller commands. reset_call_state puts
 * the terminal, call and limit fields of the node back to their starting values, and
 * toggle_graphics and ask_screen_length change single terminal fields after that. help_screens
 * compares keys with the Enter character that the reset sets, and shows a file chosen by the key.
 * The two rate functions share one table, with 0 as the mark for an index that has no rate.
 */
#include "bulletins/caller_settings.h"

#include <array>
#include <cctype>
#include <string>

#include "io/ask.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/display_file.h"
#include "io/terminal_status.h"
#include "io/text_format.h"
#include "node/access.h"
#include "node/com_port.h"
#include "node/node.h"
#include "platform/dos_path.h"

namespace zq::bulletins {

namespace {
// The position in the table is the rate index, so reordering entries changes what an index means.
// No entry may be 0, because set_port_rate takes 0 as a refusal.
constexpr std::array<std::uint32_t, 7> kRates{300, 1200, 2400, 4800, 9600, 19200, 38400};
}

void show_version(Node& node, WaitForEnter wait) {
    io::set_colour(node, io::kColourListing2);
    io::put_line(node, io::format_text("ZQ-BBS Version: %s [%s]", io::kVersionText, io::kVersionDate));
    if (wait == WaitForEnter::Yes) io::wait_for_enter(node);
}

void help_screens(Node& node) {
    io::clear_screen(node);
    for (;;) {
        io::set_colour(node, io::kColourBulletin);
        io::put_text(node, "Depress Key You Need Help On, or [Enter] to Quit: ");
        auto key = static_cast<std::uint8_t>(std::toupper(io::get_key(node, io::KeyMode::Wait)));
        // The connection is tested as well as the key, so the loop also ends when the caller is
        // gone and no Enter will come.
        if (key == node.term.enter_char || !io::caller_connected(node)) {
            io::put_text(node, "\r\n");
            return;
        }
        io::clear_screen(node);
        io::set_colour(node, io::kColourMail);
        // The key becomes part of a file name: only keys that make a plain DOS name are looked up.
        std::string name = "HELP";
        // The key is already in upper case here: "a" gives HELPA, looked up under help_path.
        name += static_cast<char>(key);
        if (!platform::is_safe_name(name, platform::NameRule::Dos83)) {
            // A key outside 32 to 126 is left out of the message, so control codes are not echoed
            // to the caller's terminal.
            io::put_line(node, io::format_text("\r\nCant find %s!", key >= 32 && key < 127 ? name.c_str() : "HELP"));
            continue;
        }
        io::display_file(node, node.config.help_path + name);
    }
}

void toggle_graphics(Node& node) {
    node.term.ansi_on = !node.term.ansi_on;
    io::put_line(node, node.term.ansi_on ? "Graphics On" : "Graphics Off");
}

void ask_screen_length(Node& node) {
    // An answer of 0 keeps the present length, as does a lost connection. Another number outside
    // 12 to 100, such as 5, brings the question back.
    while (io::caller_connected(node)) {
        std::int32_t lines = io::ask_number(node, "Enter Number of Lines on Your Display (12-100): ", 100);
        if (lines == 0) return;
        if (lines >= 12 && lines <= 100) {
            node.term.screen_length = static_cast<std::int16_t>(lines);
            return;
        }
    }
}

void reset_call_state(Node& node) {
    io::TerminalState& term = node.term;
    term.prompt_bell = 0;
    term.backspace_char = 8;
    term.line_feeds = 10;
    term.enter_char = 13;
    term.output_aborted = false;
    term.output_suppressed = false;
    term.output_abortable = true;
    term.no_abort = false;
    term.page_line_count = 0;
    term.stacked_input.clear();
    term.wrapped = false;
    term.key_sequence = io::KeySequence::None;
    node.chat_screen.recent_keys.fill(0);
    term.screen_length = 24;
    term.force_upper = false;
    term.plain_characters = false;

    core::CallState& call = node.call;
    call.caller_level = kNewCallerLevel;
    call.record_number = 0;
    // A resumed call keeps the name it has. Otherwise the name becomes one blank, which
    // write_stats trims to an empty name and so does not count as a call.
    if (!call.resumed_call) call.caller_name = " ";
    // The last caller's password must not let this call's record be written (a time-out at a
    // wrong password would otherwise save the emptied record over the caller's own).
    node.user.password_length = 0;
    node.limits.seconds_used_earlier = 0;
    node.limits.time_check_on = false;
}

std::uint32_t rate_of_index(int rate_index) {
    if (rate_index < 0 || rate_index >= static_cast<int>(kRates.size())) return 0;
    return kRates[static_cast<std::size_t>(rate_index)];
}

bool set_port_rate(Node& node, int rate_index) {
    std::uint32_t rate = rate_of_index(rate_index);
    if (rate == 0) return false;
    serial::com_set_line(node, rate, 'N', 8, 1);
    return true;
}

}  // namespace zq::bulletins
