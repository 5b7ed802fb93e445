/*
 * Connects the setup dialogue to the host's terminal or, without one, to plain standard output.
 * Whether renderer_ is set selects the mode: with it the screen buffer is drawn, without it
 * transcript text is written instead.
 */
#include "setup/terminal_console.h"

#include <unistd.h>

#include <cstdio>

namespace zq::setup {

TerminalConsole::TerminalConsole(const platform::HostSettings& host, platform::Clock& clock)
    : keys_(STDIN_FILENO, clock) {
    if (!host.screen_file.empty()) {
        auto file = platform::ScreenFile::open(host.screen_file);
        if (file) screen_file_.emplace(std::move(*file));
    }
    if (platform::TerminalRenderer::stdout_is_terminal()) {
        auto renderer = std::make_unique<platform::TerminalRenderer>();
        // Kept only once started; if the start fails, the console carries on in plain text mode.
        if (renderer->start()) renderer_ = std::move(renderer);
    }
}

TerminalConsole::~TerminalConsole() { close(); }

void TerminalConsole::close() {
    refresh();
    if (renderer_) renderer_->stop();
    // Dropping the renderer makes a second close harmless, as when the destructor follows an
    // explicit call.
    renderer_.reset();
    std::fflush(stdout);
}

void TerminalConsole::refresh() {
    if (renderer_ && renderer_->active()) renderer_->draw(screen());
    if (screen_file_) screen_file_->sync(screen());
    if (!renderer_) std::fflush(stdout);
}

std::optional<std::uint16_t> TerminalConsole::read_key() {
    // Draws first, so the screen is up to date while the program waits.
    refresh();
    return keys_.next();
}

void TerminalConsole::bell() {
    // A BEL between the renderer's updates rings the terminal without moving anything on it.
    std::fputc('\a', stdout);
    std::fflush(stdout);
}

void TerminalConsole::transcript(std::string_view text) {
    if (renderer_) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace zq::setup
