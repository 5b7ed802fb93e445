/*
 * Draws setup screens and runs the editing of one. ScreenForm passes each key to a FieldEditor
 * holding a copy of the current field's slot text; only when the field is left is that copy tested
 * and stored in the slot. open_field() then starts a new editor on the next field. draw() paints
 * all stored values first and the unsaved text of the current field over them.
 */
#include "setup/screen_form.h"

#include <algorithm>

#include "platform/key_decoder.h"

namespace zq::setup {
namespace {

// Only the low byte counts: "14" gives 0x0E, and so does "270", since 270 - 256 = 14. Text without
// digits gives 0.
std::uint8_t colour_of(const std::string& text) { return static_cast<std::uint8_t>(read_field_number(text) & 0xFF); }

void draw_value(platform::ScreenBuffer& buffer, const FormField& field, const std::string& value) {
    std::string shown = value.substr(0, field.width);
    // The blanks up to the full width wipe what a longer value left in the field.
    shown.resize(field.width, ' ');
    buffer.write_text(field.row, field.column, shown, kValueAttribute);
}

}  // namespace

ScreenColours screen_colours(const SetupSlots& slots) {
    return ScreenColours{colour_of(slots.at(80)), colour_of(slots.at(81)), colour_of(slots.at(82))};
}

void draw_setup_screen(platform::ScreenBuffer& buffer, const SetupScreen& screen, const SetupSlots& slots,
                       Passwords passwords) {
    buffer.clear();
    const ScreenColours colours = screen_colours(slots);
    for (const ScreenLabel& label : screen.labels) {
        const std::uint8_t attribute = label.row == kTitleRow  ? colours.title
                                       : label.row == kHelpRow ? colours.help
                                                               : colours.labels;
        buffer.write_text(label.row, label.column, label.text, attribute);
    }
    for (const FormField& placed : screen.fields) {
        const FormField field = field_as_edited(placed, slots);
        const std::string& value = slots.at(field.slot);
        // An empty password and "NONE" are shown as they are, so a listing still tells that no
        // password is set.
        const bool starred = passwords == Passwords::Starred && is_password_line(field.slot) && !value.empty() &&
                             value != "NONE";
        // Stars fill the field, so the listing does not tell a password's length either.
        draw_value(buffer, field, starred ? std::string(field.width, '*') : value);
    }
    buffer.set_cursor(0, 0);
}

// The form keeps pointers to both arguments, so the screen and the slots must outlive it.
ScreenForm::ScreenForm(const SetupScreen& screen, SetupSlots& slots) : screen_(&screen), slots_(&slots) {
    open_field(0);
}

void ScreenForm::open_field(std::size_t index) {
    index_ = index;
    if (screen_->fields.empty()) return;
    const FormField field = field_as_edited(screen_->fields[index_], *slots_);
    // A fresh editor starts with the cursor at 0 and insert mode off, whatever the previous field
    // was left with.
    editor_ = FieldEditor(field, slots_->at(field.slot));
}

ScreenForm::Outcome ScreenForm::press(std::uint16_t key) {
    if (screen_->fields.empty()) return key == platform::key::kEscape ? Outcome::Menu : Outcome::Bell;
    const FieldEditor::KeyResult result = editor_.press(key);
    switch (result) {
    case FieldEditor::KeyResult::Handled: return Outcome::Continue;
    case FieldEditor::KeyResult::Refused: return Outcome::Bell;
    case FieldEditor::KeyResult::LeaveUp:
    case FieldEditor::KeyResult::LeaveDown:
    case FieldEditor::KeyResult::LeaveMenu: break;
    }
    const std::string value = editor_.finished_text();
    // This holds for Escape too: a value that fails its test keeps the cursor in the field, and
    // the editor keeps the text for correction.
    if (!field_accepts(editor_.field(), value)) return Outcome::Bell;
    std::string& stored = slots_->at(editor_.field().slot);
    // Text typed and then restored by hand does not count as a change.
    if (stored != value) {
        stored = value;
        changed_ = true;
    }
    const std::size_t last = screen_->fields.size() - 1;
    switch (result) {
    // At either end the same field is opened again; the walk does not wrap round.
    case FieldEditor::KeyResult::LeaveUp: open_field(index_ == 0 ? 0 : index_ - 1); return Outcome::Continue;
    case FieldEditor::KeyResult::LeaveDown: open_field(std::min(index_ + 1, last)); return Outcome::Continue;
    default: open_field(index_); return Outcome::Menu;
    }
}

void ScreenForm::draw(platform::ScreenBuffer& buffer) const {
    draw_setup_screen(buffer, *screen_, *slots_);
    if (screen_->fields.empty()) return;
    const FormField& field = editor_.field();
    draw_value(buffer, field, editor_.text());
    // In a full field the cursor is one past the last cell, so it is drawn on that cell: cursor 8
    // in width 8 gives column + 7.
    buffer.set_cursor(field.row, field.column + std::min<int>(editor_.cursor(), field.width - 1));
}

}  // namespace zq::setup
