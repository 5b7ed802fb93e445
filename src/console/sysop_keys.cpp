/*
 * Turns the scan code of an extended console key into an action and carries it out on the node.
 * sysop_key is the way in: it marks the console as inside a hot key, looks the code up in a sorted
 * table and then among the macro ranges, and passes the action to act. The cases of act flip
 * console switches, change the caller's time or level, or hand over to other modules, and several
 * choose between a call and an idle line. Afterwards the caller's typing is dropped for some
 * actions and the status area is redrawn outside terminal mode.
 */
#include "console/sysop_keys.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "bulletins/call_stats.h"
#include "console/exit_box.h"
#include "console/status_area.h"
#include "console/sysop_chat.h"
#include "console/waiting_screen.h"
#include "core/modem_control.h"
#include "io/caller_output.h"
#include "io/capture_prompt.h"
#include "io/console_input.h"
#include "io/sysop_shell.h"
#include "node/access.h"
#include "node/capture_log.h"
#include "node/com_port.h"
#include "node/config_loader.h"
#include "node/console_poll.h"
#include "node/console_text.h"
#include "node/exit.h"
#include "node/key_macros.h"
#include "node/node.h"
#include "platform/key_decoder.h"
#include "terminal/terminal_mode.h"
#include "users/user_file.h"

namespace zq::console {

namespace {

struct HotKey {
    std::uint8_t scan;
    SysopAction action;
};

// Sorted by scan code; the function-key macros are ranges, looked up apart.
constexpr HotKey hot_key(std::uint16_t key, SysopAction action) { return {platform::key::scan_of(key), action}; }

// Must stay in ascending scan order because sysop_action_for searches it by halving; a new key
// goes where its code belongs, not at the end.
constexpr std::array kHotKeys{
    hot_key(platform::key::kAltR, SysopAction::ReloadConfig),
    hot_key(platform::key::kAltT, SysopAction::TerminalMode),
    hot_key(platform::key::kAltO, SysopAction::ForceOff),
    hot_key(platform::key::kAltP, SysopAction::Printer),
    hot_key(platform::key::kAltS, SysopAction::SysopAvailable),
    hot_key(platform::key::kAltD, SysopAction::DelayedExit),
    hot_key(platform::key::kAltF, SysopAction::LogFile),
    hot_key(platform::key::kAltH, SysopAction::HangUp),
    hot_key(platform::key::kAltL, SysopAction::Logging),
    hot_key(platform::key::kAltZ, SysopAction::ResetTimeUsed),
    hot_key(platform::key::kAltX, SysopAction::ImmediateExit),
    hot_key(platform::key::kAltC, SysopAction::Chat),
    hot_key(platform::key::kAltB, SysopAction::AskToFinish),
    hot_key(platform::key::kAltN, SysopAction::SysopNext),
    hot_key(platform::key::kF1, SysopAction::Help),
    hot_key(platform::key::kF2, SysopAction::Help),
    hot_key(platform::key::kHome, SysopAction::Keyboard),
    hot_key(platform::key::kUp, SysopAction::IncreaseTime),
    hot_key(platform::key::kPageUp, SysopAction::IncreaseAccess),
    hot_key(platform::key::kDown, SysopAction::DecreaseTime),
    hot_key(platform::key::kPageDown, SysopAction::DecreaseAccess),
    hot_key(platform::key::kAltF1, SysopAction::Shell),
    hot_key(platform::key::kAltF2, SysopAction::UserProgram),
};
// Stops the build on a misplaced entry, which the search could otherwise miss silently. Two
// entries with equal codes still pass, and the first one is found.
static_assert(std::is_sorted(kHotKeys.begin(), kHotKeys.end(),
                             [](const HotKey& a, const HotKey& b) { return a.scan < b.scan; }));

// Marks the node as inside a hot key for as long as the action runs, also when it ends the
// program by throwing.
class HotKeyScope {
public:
    // Keeps the earlier value instead of assuming false, because hot keys can nest: sysop_chat
    // clears the mark while it runs, a key pressed there sets it and puts back false, and the chat
    // then restores true for the outer key.
    explicit HotKeyScope(ConsoleState& console) : console_(console), outer_(console.in_sysop_key) {
        console_.in_sysop_key = true;
    }
    ~HotKeyScope() { console_.in_sysop_key = outer_; }
    HotKeyScope(const HotKeyScope&) = delete;
    HotKeyScope& operator=(const HotKeyScope&) = delete;

private:
    ConsoleState& console_;
    bool outer_;
};

bool on_line(Node& node) { return io::caller_connected(node); }

// Terminal mode occupies the screen without a caller, so a missing caller alone does not mean
// idle.
bool outside_call_and_terminal(Node& node) { return !on_line(node) && !node.console.terminal_mode; }

void redraw_waiting_screen_if_idle(Node& node) {
    if (outside_call_and_terminal(node)) waiting_screen_show(node);
}

// The leading line break keeps the notice off a half-typed line, and the flush keeps it from
// waiting for later output.
void tell_caller(Node& node, std::string_view text) {
    io::put_text(node, "\r\n");
    io::put_text(node, text);
    io::flush_output(node);
}

// The level lives in the call and in the user record, and both must change together. The record
// holds it in one byte, so callers pass only levels that fit.
void set_level(Node& node, int level) {
    node.call.caller_level = level;
    node.user.record.level = static_cast<std::uint8_t>(level);
}

void reset_time_used(Node& node) {
    tell_caller(node, "Your total time used today has been reset");
    // Read once, so the call's start and its new limit count from the same moment.
    std::int64_t now = node.clock.local_seconds();
    node.limits.seconds_used_earlier = 0;
    node.user.record.seconds_today = 0;
    node.call.call_start = now;
    int level = node.call.caller_level;
    std::int64_t minutes = 0;
    // Levels count from 1 and the table from 0, so level 3 reads entry 2. A level outside the
    // table, 0 included, gets zero minutes.
    if (level >= 1 && level <= static_cast<int>(core::kLevelCount))
        minutes = node.config.level_time_limit[static_cast<std::size_t>(level - 1)];
    // A point on the clock, not a length: 60 minutes and a bonus of 300 seconds give now + 3900.
    node.call.time_allowance = now + minutes * 60 + node.user.record.bonus_today;
    if (on_line(node) || node.console.terminal_mode) {
        users::update_user(node, false);
    } else {
        waiting_screen_show(node);
    }
}

void reload_configuration(Node& node) {
    node.screen.clear(0x07);
    node.screen.write_text(10, 26, "Reloading Configuration File", 0x07);
    core::LoadOptions options;
    // Both values come from the running node, so they must be gathered before its configuration is
    // replaced.
    options.command_line_rate = node.run.command_line_rate;
    options.multitasker_present = node.config.multitasker;
    // The load banner is drawn as at start-up, for the sysop to see what was loaded.
    auto loaded = core::load_configuration(node.paths.to_host(node.run.config_file_name), node.run.config_file_name,
                                           options, &node.screen);
    if (loaded) {
        // Has to come before the move, while the configuration in use and the new one both still
        // exist.
        core::keep_start_up_buffers(*loaded, node.config);
        node.config = std::move(*loaded);
        bulletins::read_stats(node);
        console_refresh(node);
    } else {
        // The board keeps running on the configuration it has; the sysop reads why before going on.
        std::string reason = loaded.error().message;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
        node.screen.write_text(10, 0, std::string_view(reason).substr(0, platform::ScreenBuffer::kColumns), 0x07);
        node.screen.write_text(12, 0, "Hit a Key...", 0x07);
        io::wait_console_key(node);
    }
    console_clear_caller_area(node);
    // Set before the redraw, which clears it again when it draws with no caller. During a call it
    // stays set, so the screen is still known to be out of date.
    node.console.waiting_screen_stale = true;
    redraw_waiting_screen_if_idle(node);
}

// Leaves the line up and tells the caller nothing. With 600 seconds used earlier the allowance
// becomes now + 599.
void force_off(Node& node) {
    // One second short of the allowance, so the session's next time check ends the call.
    node.call.time_allowance = node.clock.local_seconds() + node.limits.seconds_used_earlier - 1;
}

void hang_up(Node& node) {
    if (!node.console.node_idle && on_line(node)) {
        // The record is saved while the call is still up; the line is dropped after that.
        users::update_user(node, true);
        core::hang_up(node);
    }
    redraw_waiting_screen_if_idle(node);
}

std::string shell_command() {
    const char* shell = std::getenv("SHELL");
    return shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
}

void act(Node& node, SysopAction action, std::uint8_t scan) {
    ConsoleState& console = node.console;
    switch (action) {
    case SysopAction::Help:
        if (!console.terminal_mode) {
            status_area_draw(node);
            waiting_screen_show(node);
        }
        break;
    case SysopAction::Shell:
    case SysopAction::UserProgram: {
        // Asked before the shell runs, because the state of the line may differ by the time it
        // returns.
        bool idle = outside_call_and_terminal(node);
        io::sysop_shell(node, action == SysopAction::Shell ? shell_command() : node.config.shell_program);
        // The modem was taken off hook for the shell: on hook again and initialised for callers.
        if (idle) core::reset_modem(node);
        redraw_waiting_screen_if_idle(node);
        break;
    }
    case SysopAction::SysopAvailable:
        console.sysop_available = !console.sysop_available;
        break;
    case SysopAction::Printer:
        if (node.config.printer_number > 0) console.printer_on = !console.printer_on;
        break;
    case SysopAction::Logging:
        console.logging_on = !console.logging_on;
        break;
    case SysopAction::Chat:
        sysop_chat(node);
        break;
    case SysopAction::DelayedExit:
        // During a call the key toggles, so a second press cancels the exit; without a caller the
        // program ends at once.
        if (on_line(node)) {
            console.delayed_exit = !console.delayed_exit;
        } else {
            core::exit_normal(node);
        }
        break;
    case SysopAction::ImmediateExit:
        confirm_exit(node);
        break;
    case SysopAction::LogFile:
        if (node.term.capture.active()) {
            io::close_capture_log(node);
        } else {
            io::open_capture_log(node, console.terminal_mode);
        }
        redraw_waiting_screen_if_idle(node);
        break;
    case SysopAction::TerminalMode:
        if (on_line(node) || console.terminal_mode) break;
        if (terminal::terminal_mode(node) == terminal::TerminalEnd::EndProgram) core::exit_shutdown(node);
        break;
    case SysopAction::Keyboard:
        console.keyboard_on = !console.keyboard_on;
        break;
    case SysopAction::IncreaseTime:
        if (on_line(node) && !console.terminal_mode) {
            // The message below names the 5 minutes in words, so it must change together with
            // kTimeStepSeconds (300).
            node.call.time_allowance += kTimeStepSeconds;
            tell_caller(node, "Your time limit has been increased by 5 minutes-continue");
        } else {
            waiting_screen_show(node);
        }
        break;
    case SysopAction::DecreaseTime:
        node.call.time_allowance -= kTimeStepSeconds;
        break;
    case SysopAction::IncreaseAccess:
        if (on_line(node) && node.call.caller_level < kSysopLevel) {
            set_level(node, node.call.caller_level + 1);
            tell_caller(node, "Your access level has been increased-continue");
        } else {
            // Outside a call the key pages the list: -1 goes back to lower numbers, for example
            // from callers 19-36 to 1-18.
            page_recent_callers(node, -1);
        }
        break;
    case SysopAction::DecreaseAccess:
        if (on_line(node) && !console.terminal_mode) {
            // Stops at level 0, and unlike a raise it is not announced to the caller.
            if (node.call.caller_level > 0) set_level(node, node.call.caller_level - 1);
        } else {
            page_recent_callers(node, +1);
        }
        break;
    case SysopAction::AskToFinish:
        tell_caller(node, "System Needed: Please try and finish soon-continue");
        if (!on_line(node)) waiting_screen_show(node);
        break;
    case SysopAction::ResetTimeUsed:
        reset_time_used(node);
        break;
    case SysopAction::SysopNext:
        console.sysop_next = true;
        break;
    case SysopAction::ReloadConfig:
        reload_configuration(node);
        break;
    case SysopAction::ForceOff:
        force_off(node);
        break;
    case SysopAction::HangUp:
        hang_up(node);
        break;
    case SysopAction::Macro:
        // Macro is the one action that needs the scan code, because many keys share it and the
        // code picks the text.
        if (auto index = macro_index_for_scan(scan)) start_macro(console, node.config.function_key_text[*index]);
        break;
    }
}

// What the caller typed while being told something or kept waiting is dropped; keys that only
// change the sysop's screen or switches leave the caller's typing alone.
bool talks_to_caller(SysopAction action) {
    switch (action) {
    case SysopAction::Shell:
    case SysopAction::UserProgram:
    case SysopAction::Chat:
    case SysopAction::IncreaseTime:
    case SysopAction::IncreaseAccess:
    case SysopAction::AskToFinish:
    case SysopAction::ResetTimeUsed:
        return true;
    // DecreaseTime and DecreaseAccess fall here because they send the caller nothing.
    default:
        return false;
    }
}

}  // namespace

std::optional<SysopAction> sysop_action_for(std::uint8_t scan) {
    auto found = std::lower_bound(kHotKeys.begin(), kHotKeys.end(), scan,
                                  [](const HotKey& key, std::uint8_t wanted) { return key.scan < wanted; });
    // lower_bound gives the first entry not below the code, so a code missing from the table lands
    // on its neighbour; the equality test rejects that.
    if (found != kHotKeys.end() && found->scan == scan) return found->action;
    if (macro_index_for_scan(scan)) return SysopAction::Macro;
    return std::nullopt;
}

void sysop_key(Node& node, std::uint8_t scan) {
    HotKeyScope scope(node.console);
    auto action = sysop_action_for(scan);
    if (action) act(node, *action, scan);

    ConsoleState& console = node.console;
    // A macro text of exactly NONE counts as no macro. The test follows act, since that is where a
    // macro is started.
    if (console.key_macro_text == "NONE") console.key_macro_text.clear();
    if (action && talks_to_caller(*action)) serial::com_purge_input(node);
    // Unlike status_area_draw, this also checks the timed exit, so it may end the program. A key
    // without an action gets here too, as an empty optional differs from TerminalMode.
    if (action != SysopAction::TerminalMode && !console.terminal_mode) status_area_show(node);
}

}  // namespace zq::console
