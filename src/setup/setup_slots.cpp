/*
 * Holds the setup program's text values and converts them from and to the configuration file.
 * Reading starts from a full set of default lines and overwrites them from the front with each
 * usable value. Writing goes through every line again and fills the empty ones, so that each line
 * keeps its number when the file is read back. The counters sit beside the lines and take no part
 * in either conversion.
 */
#include "setup/setup_slots.h"

#include <optional>

#include "node/config_defaults.h"
#include "node/config_line_splitter.h"
#include "node/config_lines.h"

namespace zq::setup {
namespace {

const std::vector<std::string>& default_lines() {
    static const std::vector<std::string> lines = core::default_configuration_lines();
    return lines;
}

}  // namespace

std::string& SetupSlots::at(std::uint16_t slot) {
    // A slot that is no counter is taken as a line. For 0 the subtraction wraps to the largest
    // size_t, so at() throws instead of reading a wrong element.
    if (is_counter_slot(slot)) return counters[slot - kFirstCounterSlot];
    return lines.at(static_cast<std::size_t>(slot) - 1);
}

const std::string& SetupSlots::at(std::uint16_t slot) const {
    if (is_counter_slot(slot)) return counters[slot - kFirstCounterSlot];
    return lines.at(static_cast<std::size_t>(slot) - 1);
}

FormField field_as_edited(const FormField& field, const SetupSlots& slots) {
    FormField edited = field;
    if (is_counter_slot(field.slot) && slots.wide_counters) {
        edited.width = 10;
        edited.maximum = 0xFFFFFFFFu;
    }
    return edited;
}

SetupSlots new_configuration_slots() {
    SetupSlots slots;
    slots.lines = default_lines();
    slots.lines[53 - 1].clear();
    return slots;
}

std::size_t read_configuration_text(std::string_view file_bytes, SetupSlots& slots) {
    slots.lines = default_lines();
    core::ConfigLineSplitter reader(file_bytes);
    std::size_t read = 0;
    while (read < kLineCount) {
        const auto text = reader.next();
        if (!text) break;
        std::string value = core::clean_config_value(*text);
        if (value.empty()) continue;
        slots.lines[read++] = std::move(value);
    }
    if (slots.lines[55 - 1].size() > 2) slots.lines[55 - 1] = "0";
    return read;
}

std::string empty_line_value(std::uint16_t line) {
    const core::LineRule* rule = core::config_line_rule(line);
    if (rule == nullptr) return "NONE";
    if (core::number_kind(rule->read_as) != core::NumberKind::None) return "0";
    switch (rule->read_as) {
    // For these kinds neither "0" nor "NONE" is a usable filler, so the default letter is written.
    case core::ReadAs::Letter:
    case core::ReadAs::YesNo:
    case core::ReadAs::YesNoInverted: return default_lines()[static_cast<std::size_t>(line) - 1];
    default: return "NONE";
    }
}

std::string configuration_text(const SetupSlots& slots) {
    std::string text;
    text.reserve(kLineCount * 12);
    for (std::size_t line = 1; line <= kLineCount; ++line) {
        const std::string& value = slots.lines[line - 1];
        // A value of only ";" or blanks would read as empty too.
        const bool empty = core::clean_config_value(value).empty();
        text += empty ? empty_line_value(static_cast<std::uint16_t>(line)) : value;
        text += "\r\n";
    }
    return text;
}

}  // namespace zq::setup
