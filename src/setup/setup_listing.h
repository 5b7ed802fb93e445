#pragma once
// LIST: every setup screen printed as the screen shows it, 25 rows of 78 characters, each row
// ended by CR LF, three line feeds after a screen and a form feed after every second one.
// Passwords are printed as stars.
#include <string>

#include "platform/screen_buffer.h"
#include "setup/setup_slots.h"

namespace zq::setup {

inline constexpr int kListingColumns = 78;

// The printout; each screen is drawn in buffer on the way, so the sysop sees it go by.
std::string listing_text(const SetupSlots& slots, platform::ScreenBuffer& buffer);

}  // namespace zq::setup
