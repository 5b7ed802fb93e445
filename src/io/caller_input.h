#pragma once
// Keys and lines from the caller and the sysop's keyboard, whichever comes first, with the
// inactivity time-out. When the caller is gone every read returns Enter, so every dialogue runs
// out by itself.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zq {
struct Node;
}

namespace zq::io {

enum class KeyMode { Wait, WaitEcho, NoWait };
// 0: nothing shown, 1: the text, 4: a "." per character (passwords).
enum class Echo { None = 0, Text = 1, Dots = 4 };

inline constexpr int kWordWrapColumn = 71;   // a blank typed from here on ends the line
inline constexpr int kLineEndColumn = 79;    // the line ends here in any case (wrap flag)

// One key: the sysop's keyboard first, then the line. NoWait returns 0 when none is waiting.
std::uint8_t get_key(Node& node, KeyMode mode);

// A key for a full-screen view: every byte from the line as it came (no cursor-key decoding, DEL
// kept), and the sysop's extended keys as the console gives them (0 low, scan code high), which
// the view hands on to the hot keys when it has no use for them. Idle bell and time-out as in
// get_key, the idle limit raised to minimum_idle_seconds when it is shorter; once the caller is
// gone no key is read.
enum class ScreenKeyStatus { None, Key, TimedOut, Gone };
struct ScreenKey {
    ScreenKeyStatus status = ScreenKeyStatus::None;   // None: no-wait mode and nothing waiting
    std::uint16_t code = 0;
};
ScreenKey get_screen_key(Node& node, KeyMode mode, int minimum_idle_seconds = 0);

// The line editor. The buffer starts empty; the line ends with Enter, with a blank typed from
// column 71 on, or at column 79 (TerminalState::wrapped is then set).
std::string read_line(Node& node, Echo echo, std::size_t maximum);

// The editor as `ask` uses it: starting at `column` (the prompt's length), where a blank at
// column 71 is an ordinary character and a wrapped line sends no line break.
std::string read_answer_line(Node& node, Echo echo, std::size_t maximum, int column);

// The editor for a line of message text: the buffer starts with start (already on the screen)
// and the line ends as read_line's does, except that a wrapped line sends no line break: the
// caller takes its unfinished last word off the screen first.
std::string read_text_line(Node& node, std::size_t maximum, std::string start);

// True when a byte from the caller is waiting; with transfer pacing on, waits up to half a
// second for one. False at once when the caller is gone.
bool wait_modem_char(Node& node);

// Shifts key (upper-cased) into the window of the last six keys typed; true when they now
// spell the chat's quit word "//QUIT".
bool quit_word_typed(std::array<std::uint8_t, 6>& recent_keys, std::uint8_t key);

// Blocks until the line or the sysop's keyboard has input, or until deadline_ms (monotonic).
void wait_for_input(Node& node, std::int64_t deadline_ms);

// A short pause that stands for a count of idle loop turns (about 500 per millisecond).
void busy_wait(Node& node, int turns);

}  // namespace zq::io
