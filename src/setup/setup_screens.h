#pragma once
// The fifteen setup screens "A" to "O": the label lines and the fields of each, in the order the
// cursor walks them. Row 0 holds the title; row 24 the key help line.
#include <span>
#include <string>
#include <vector>

#include "setup/setup_fields.h"

namespace zq::setup {

struct ScreenLabel {
    int row = 0;
    int column = 0;
    std::string text;
};

struct SetupScreen {
    char key = 'A';
    std::string menu_line;   // "A.  Initialization Parameters"
    std::vector<ScreenLabel> labels;
    std::vector<FormField> fields;
};

inline constexpr int kTitleRow = 0;
inline constexpr int kHelpRow = 24;
inline constexpr const char* kHelpLine = "     Depress Cursor Up, Cursor Down, or Escape for Previous Screen";

// All fifteen, "A" first.
std::span<const SetupScreen> setup_screens();
// The screen of a menu key (either case), or null.
const SetupScreen* setup_screen(char key);

// Lines that hold a password: printed as stars.
bool is_password_line(std::uint16_t slot);

}  // namespace zq::setup
