/*
 * Runs the menu and the editing of the screens opened from it. run_menu() redraws the menu for
 * each key, since a screen that was open has overwritten it, and passes the chosen screen to
 * run_screen(), which feeds keys to a ScreenForm until Escape. Both report whether the keys ran
 * out and whether a stored value changed, and run_menu() adds up the changes over all its screens.
 */
#include "setup/setup_menu.h"

#include "platform/key_decoder.h"
#include "setup/screen_form.h"
#include "setup/setup_screens.h"

namespace zq::setup {
namespace {

constexpr std::uint8_t kMenuAttribute = 0x07;
constexpr std::uint8_t kHeadingAttribute = 0x0F;
constexpr int kMenuColumn = 20;

void centred(platform::ScreenBuffer& buffer, int row, std::string_view text, std::uint8_t attribute) {
    // Text of 32 characters starts at column (80 - 32) / 2 = 24. The test comes first because
    // size() is unsigned and 80 minus a longer size would wrap.
    const int column = text.size() >= 80 ? 0 : static_cast<int>((80 - text.size()) / 2);
    buffer.write_text(row, column, text, attribute);
}

}  // namespace

void draw_menu(platform::ScreenBuffer& buffer) {
    buffer.clear();
    centred(buffer, 1, "ZQBSETUP:  ZQ-BBS Configuration Program", kHeadingAttribute);
    centred(buffer, 2, "Version 3.2A  05/21/91", kMenuAttribute);
    centred(buffer, 4, "ZQ-BBS Configuration File Editor", kHeadingAttribute);
    int row = 6;
    // One row for each screen from row 6 down; the prompt on row 22 is written afterwards and
    // would cover a line that reached it.
    for (const SetupScreen& screen : setup_screens()) buffer.write_text(row++, kMenuColumn, screen.menu_line, kMenuAttribute);
    const std::string_view prompt = "Enter Number of Screen to View:   ";
    buffer.write_text(22, kMenuColumn, prompt, kMenuAttribute);
    buffer.write_text(23, kMenuColumn, "<Escape> to Terminate", kMenuAttribute);
    // The prompt's trailing blanks count, so the cursor stands after them: 20 + 34 = column 54.
    buffer.set_cursor(22, kMenuColumn + static_cast<int>(prompt.size()));
}

MenuResult run_screen(SetupConsole& console, const SetupScreen& screen, SetupSlots& slots) {
    ScreenForm form(screen, slots);
    for (;;) {
        form.draw(console.screen());
        const auto key = console.read_key();
        // Fields already left have been stored in the slots, so the change is reported even though
        // the keys ended.
        if (!key) return {Dialogue::KeysEnded, form.changed()};
        switch (form.press(*key)) {
        case ScreenForm::Outcome::Continue: break;
        case ScreenForm::Outcome::Bell: console.bell(); break;
        case ScreenForm::Outcome::Menu: return {Dialogue::Done, form.changed()};
        }
    }
}

MenuResult run_menu(SetupConsole& console, SetupSlots& slots) {
    MenuResult result;
    for (;;) {
        draw_menu(console.screen());
        const auto key = console.read_key();
        if (!key) {
            result.end = Dialogue::KeysEnded;
            return result;
        }
        if (*key == platform::key::kEscape) return result;
        const char letter = key_character(*key);
        // The range is tested before the lookup. Lower-case letters arrive as capitals, and an
        // extended key arrives as 0 and rings the bell.
        const SetupScreen* screen = letter >= 'A' && letter <= 'O' ? setup_screen(letter) : nullptr;
        if (screen == nullptr) {
            console.bell();
            continue;
        }
        const MenuResult edited = run_screen(console, *screen, slots);
        // A later screen left untouched must not clear the change made on an earlier one.
        result.changed = result.changed || edited.changed;
        if (edited.end == Dialogue::KeysEnded) {
            result.end = Dialogue::KeysEnded;
            return result;
        }
    }
}

}  // namespace zq::setup
