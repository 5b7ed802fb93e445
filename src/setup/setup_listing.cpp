/*
 * Draws each setup screen with its passwords starred and copies the characters out of the buffer
 * as printer text.
 */
#include "setup/setup_listing.h"

#include "setup/screen_form.h"
#include "setup/setup_screens.h"

namespace zq::setup {

std::string listing_text(const SetupSlots& slots, platform::ScreenBuffer& buffer) {
    std::string text;
    std::size_t printed = 0;
    for (const SetupScreen& screen : setup_screens()) {
        draw_setup_screen(buffer, screen, slots, Passwords::Starred);
        for (int row = 0; row < platform::ScreenBuffer::kRows; ++row) {
            for (int column = 0; column < kListingColumns; ++column) {
                // The low byte of a cell is its character; the colour is left out.
                text += static_cast<char>(buffer.cell(row, column) & 0xFF);
            }
            text += "\r\n";
        }
        text += "\n\n\n";
        // Counted before the test, so the form feed follows screens 2, 4, 6 and so on.
        if (++printed % 2 == 0) text += '\f';
    }
    return text;
}

}  // namespace zq::setup
