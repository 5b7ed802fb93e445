#pragma once
// The screen menu: a letter "A" to "O" opens that setup screen, Escape leaves.
#include "platform/screen_buffer.h"
#include "setup/create_wizard.h"
#include "setup/setup_console.h"
#include "setup/setup_screens.h"
#include "setup/setup_slots.h"

namespace zq::setup {

void draw_menu(platform::ScreenBuffer& buffer);

struct MenuResult {
    Dialogue end = Dialogue::Done;
    bool changed = false;   // some field was stored with another value
};

MenuResult run_menu(SetupConsole& console, SetupSlots& slots);

// One screen edited until Escape leaves it.
MenuResult run_screen(SetupConsole& console, const SetupScreen& screen, SetupSlots& slots);

}  // namespace zq::setup
