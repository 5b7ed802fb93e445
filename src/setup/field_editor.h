#pragma once
// Editing one field of a setup screen: the keys that type into it, move in it and end it. No
// screen here; the form draws text() at the field and puts the cursor at cursor().
#include <cstdint>
#include <string>

#include "setup/setup_fields.h"

namespace zq::setup {

class FieldEditor {
public:
    enum class KeyResult {
        Handled,    // the text or the cursor moved
        Refused,    // a key that does nothing here: ring the bell
        LeaveUp,    // cursor up: to the previous field
        LeaveDown,  // cursor down or Enter: to the next field
        LeaveMenu,  // Escape: back to the menu
    };

    FieldEditor() = default;
    FieldEditor(const FormField& field, std::string text);

    KeyResult press(std::uint16_t key);

    const FormField& field() const { return field_; }
    const std::string& text() const { return text_; }
    // Where the next character goes, 0..width (width: the field is full).
    int cursor() const { return cursor_; }
    bool insert_mode() const { return insert_; }
    // The text as stored when the field is left: trailing blanks removed.
    std::string finished_text() const;

private:
    FormField field_{};
    std::string text_;
    int cursor_ = 0;
    bool insert_ = false;
};

}  // namespace zq::setup
