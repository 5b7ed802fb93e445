#pragma once
// A setup screen being edited: the fields walked one after another with the cursor, each checked
// when it is left. The model draws into a screen buffer and knows nothing of terminals.
#include <cstdint>

#include "platform/screen_buffer.h"
#include "setup/field_editor.h"
#include "setup/setup_screens.h"
#include "setup/setup_slots.h"

namespace zq::setup {

// Local screen colours kept on lines 80-82: help area (the title), status area (the labels) and
// recent callers (the key help line).
struct ScreenColours {
    std::uint8_t title = 0x0E;
    std::uint8_t labels = 0x0E;
    std::uint8_t help = 0x0E;
};
ScreenColours screen_colours(const SetupSlots& slots);

inline constexpr std::uint8_t kValueAttribute = 0x70;

enum class Passwords { Shown, Starred };

// Clears the buffer and draws the labels and every field's stored value.
void draw_setup_screen(platform::ScreenBuffer& buffer, const SetupScreen& screen, const SetupSlots& slots,
                       Passwords passwords = Passwords::Shown);

class ScreenForm {
public:
    enum class Outcome {
        Continue,  // still on this screen
        Bell,      // a refused key or a value that fails its field's test: ring, stay
        Menu,      // left with Escape
    };

    ScreenForm(const SetupScreen& screen, SetupSlots& slots);

    Outcome press(std::uint16_t key);
    // The screen with the field being edited and the cursor in it.
    void draw(platform::ScreenBuffer& buffer) const;

    std::size_t field_index() const { return index_; }
    const FieldEditor& editor() const { return editor_; }
    // Some field was stored with a value other than it had.
    bool changed() const { return changed_; }

private:
    void open_field(std::size_t index);

    const SetupScreen* screen_;
    SetupSlots* slots_;
    std::size_t index_ = 0;
    FieldEditor editor_;
    bool changed_ = false;
};

}  // namespace zq::setup
