#pragma once
// The sysop's hot keys: extended keys typed at the console, acted on wherever the program
// waits for input.
#include <cstdint>
#include <optional>

namespace zq {
struct Node;
}

namespace zq::console {

enum class SysopAction {
    Help,              // F1, F2: the status area and the waiting screen again
    Shell,             // ALT-F1
    UserProgram,       // ALT-F2
    SysopAvailable,    // ALT-S
    Printer,           // ALT-P
    Logging,           // ALT-L
    Chat,              // ALT-C
    DelayedExit,       // ALT-D
    ImmediateExit,     // ALT-X
    LogFile,           // ALT-F
    TerminalMode,      // ALT-T
    Keyboard,          // Home
    IncreaseTime,      // Cursor-Up
    DecreaseTime,      // Cursor-Down
    IncreaseAccess,    // Page-Up
    DecreaseAccess,    // Page-Down
    AskToFinish,       // ALT-B
    ResetTimeUsed,     // ALT-Z
    SysopNext,         // ALT-N
    ReloadConfig,      // ALT-R
    ForceOff,          // ALT-O
    HangUp,            // ALT-H
    Macro,             // F3-F10 with or without Shift, Ctrl or ALT
};

// The action of a scan code; nothing for a key without one.
std::optional<SysopAction> sysop_action_for(std::uint8_t scan);

// Acts on one hot key (some actions end the program), then purges the caller's input and
// redraws the status area. Keys without an action only purge and redraw.
void sysop_key(Node& node, std::uint8_t scan);

inline constexpr int kTimeStepSeconds = 300;

}  // namespace zq::console
