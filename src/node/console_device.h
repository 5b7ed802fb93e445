#pragma once
// The sysop's console on the host: the screen buffer drawn on the terminal (when stdout is one),
// keys read from stdin (a terminal or a pipe), and the ZQBBS_SCREEN copy of the screen.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/key_decoder.h"
#include "platform/screen_file.h"
#include "platform/terminal_renderer.h"

namespace zq {
struct Node;
}

namespace zq::console {

struct ConsoleDevice {
    std::unique_ptr<platform::TerminalRenderer> renderer;
    std::unique_ptr<platform::KeyboardInput> keyboard;
    std::optional<platform::ScreenFile> screen_file;
};

// Sets the console up from the host settings; never fails (a node runs headless without one).
void console_open(Node& node);
// Brings the terminal and the screen file up to date with the screen buffer.
void console_refresh(Node& node);
// Sounds the bell of the sysop's terminal (nothing when headless): the PC speaker's stand-in.
void console_bell(Node& node);
// Hands the terminal to a child program and takes it back afterwards.
void console_suspend(Node& node);
void console_resume(Node& node);

}  // namespace zq::console
