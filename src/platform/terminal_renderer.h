#pragma once
// Draws the screen buffer on the terminal the node runs in (only when stdout is one), with
// ncursesw: CP437 cells as Unicode, attributes as colour pairs, bright and blink. Only the
// cells that changed since the last draw are sent. suspend() gives the terminal back in its
// ordinary mode while a child program (a shell, an editor) uses it; resume() takes it again
// and repaints everything.
#include <array>
#include <cstdint>

#include "platform/screen_buffer.h"

struct screen;   // ncurses' SCREEN

namespace zq::platform {

// How one attribute byte looks on a terminal. Colours are curses colour numbers (0-7);
// bright is the attribute's bit 3, blink its bit 7.
struct CellStyle {
    int foreground = 7;
    int background = 0;
    bool bright = false;
    bool blink = false;

    bool operator==(const CellStyle&) const = default;
};
CellStyle cell_style(std::uint8_t attribute);

// The colour pair for a foreground (0-15 with sixteen colours, else 0-7) and background (0-7).
// Light grey on black, the normal text, is pair 0, the terminal's own pair, so that the
// 64 combinations of eight colours fit in the 64 pairs an eight-colour terminal offers.
int colour_pair_index(int foreground, int background);

class TerminalRenderer {
public:
    TerminalRenderer() = default;
    TerminalRenderer(const TerminalRenderer&) = delete;
    TerminalRenderer& operator=(const TerminalRenderer&) = delete;
    ~TerminalRenderer() { stop(); }

    static bool stdout_is_terminal();

    // Takes the terminal (stdout for output, stdin's terminal modes set raw); false when stdout
    // is not a terminal or curses could not start, and the node then runs headless.
    bool start();
    void stop();
    void suspend();
    void resume();
    bool active() const { return terminal_ != nullptr && !suspended_; }

    // The terminal's bell (the console has no speaker of its own).
    void bell();

    // Sends what changed since the last draw; nothing when the buffer's version is the same.
    void draw(const ScreenBuffer& screen);

private:
    void check_size();

    ::screen* terminal_ = nullptr;
    bool suspended_ = false;
    bool repaint_ = true;
    bool sixteen_colours_ = false;
    bool colours_ = false;
    int rows_ = 0;
    int columns_ = 0;
    std::uint64_t drawn_version_ = 0;
    std::array<std::uint8_t, ScreenBuffer::kBytes> drawn_{};
};

}  // namespace zq::platform
