#pragma once
// What the setup program edits: the 1123 configuration lines as texts, and the six call counters
// of the statistics file as texts.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "setup/setup_fields.h"

namespace zq::setup {

struct SetupSlots {
    std::vector<std::string> lines = std::vector<std::string>(kLineCount);   // element 0 is line 1
    std::array<std::string, kCounterCount> counters{"0", "0", "0", "0", "0", "0"};
    // The statistics file has 32-bit counters: their fields take ten digits instead of five.
    bool wide_counters = false;

    // slot 1..1123 is a line, counter_slot(n) a counter; anything else is a programming error.
    std::string& at(std::uint16_t slot);
    const std::string& at(std::uint16_t slot) const;
};

// The field as it is edited: counter fields widened for 32-bit counters.
FormField field_as_edited(const FormField& field, const SetupSlots& slots);

// A new configuration: every line its default, the user file name empty (the wizard asks for it).
SetupSlots new_configuration_slots();

// Reads a configuration file into the lines, the way the board reads it: lines end with CR LF, LF
// or CR, a Ctrl-Z ends the file, each value is cut to 36 characters and loses trailing ";",
// blanks and control codes, and a line left empty is no value (the next line is read in its
// place). Lines the file does not reach keep their defaults. An overlay-page count longer than two
// characters (an old file that held a path there) becomes "0". Returns the values read.
std::size_t read_configuration_text(std::string_view file_bytes, SetupSlots& slots);

// What an emptied line is written as: the board would skip a blank line and read every later
// line one place early. Numbers become "0", one-letter settings their default, text "NONE".
std::string empty_line_value(std::uint16_t line);

// The file: every line followed by CR LF, 1123 lines.
std::string configuration_text(const SetupSlots& slots);

}  // namespace zq::setup
