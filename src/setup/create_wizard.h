#pragma once
// The questions CREATE asks before the setup screens: user file, node number, serial port and
// modem speed, the sysop's and the board's names. Repeated until the sysop confirms the summary.
#include <string_view>

#include "setup/setup_console.h"
#include "setup/setup_slots.h"

namespace zq::setup {

enum class Dialogue { Done, KeysEnded };

// Writes the answers into lines 53, 376, 36, 488, 369, 114, 78, 38, 200 and 65.
Dialogue run_create_wizard(SetupConsole& console, SetupSlots& slots, std::string_view file_name);

}  // namespace zq::setup
