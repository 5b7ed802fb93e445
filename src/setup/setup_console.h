#pragma once
// The sysop's console as the setup program uses it: an 80 x 25 screen buffer that the dialogue
// text flows into like a teletype, keys, and the bell. The program's logic sees only this
// interface; the terminal (or a headless pipe) is behind it, and tests script it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen_buffer.h"

namespace zq::setup {

class SetupConsole {
public:
    virtual ~SetupConsole() = default;

    platform::ScreenBuffer& screen() { return screen_; }

    // Text at the cursor in light grey: "\n" starts a new line, the screen scrolls at the bottom,
    // "\b" steps back.
    void print(std::string_view text);
    void clear();

    // The next key (BIOS key code), the screen shown up to date first; nothing once no key can come.
    virtual std::optional<std::uint16_t> read_key() = 0;
    virtual void bell() = 0;

protected:
    // Everything print() showed, for a console without a screen to look at.
    virtual void transcript(std::string_view /*text*/) {}

private:
    platform::ScreenBuffer screen_;
};

// A line typed at the cursor with echo, Backspace erasing; Enter ends it. Longer input rings the
// bell. Nothing when the keys ran out.
std::optional<std::string> read_line(SetupConsole& console, std::size_t max_length);

// A key upper-cased (letters only), or 0 for an extended key.
char key_character(std::uint16_t key);

}  // namespace zq::setup
