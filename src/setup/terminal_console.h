#pragma once
// The setup program's console on the host: the screen buffer drawn on the terminal when stdout is
// one, keys from stdin (a terminal or a pipe). Without a terminal the dialogue text and the bells
// go to stdout as plain text, so a script can follow it. ZQBBS_SCREEN keeps a copy of the screen.
#include <memory>
#include <optional>

#include "platform/clock.h"
#include "platform/host_settings.h"
#include "platform/screen_file.h"
#include "platform/terminal_renderer.h"
#include "setup/key_reader.h"
#include "setup/setup_console.h"

namespace zq::setup {

class TerminalConsole final : public SetupConsole {
public:
    TerminalConsole(const platform::HostSettings& host, platform::Clock& clock);
    ~TerminalConsole() override;

    std::optional<std::uint16_t> read_key() override;
    void bell() override;
    // Shows the screen as it is now.
    void refresh();
    // Gives the terminal back.
    void close();

protected:
    void transcript(std::string_view text) override;

private:
    std::unique_ptr<platform::TerminalRenderer> renderer_;
    std::optional<platform::ScreenFile> screen_file_;
    KeyReader keys_;
};

}  // namespace zq::setup
