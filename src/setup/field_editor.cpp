/*
 * Applies key presses to the text of one form field. press() either edits the text, moves the
 * cursor or switches insert mode, or it returns a Leave result and changes nothing, so the caller
 * decides what leaving means and fetches the value with finished_text(). The cursor stays within 0
 * and the text's length, and the text never grows past the field's width.
 */
#include "setup/field_editor.h"

#include <algorithm>

#include "platform/key_decoder.h"
#include "platform/text.h"

namespace zq::setup {
namespace {

constexpr std::uint16_t kCtrlA = 0x01;
constexpr std::uint16_t kCtrlX = 0x18;

}  // namespace

FieldEditor::FieldEditor(const FormField& field, std::string text) : field_(field), text_(std::move(text)) {
    if (text_.size() > field_.width) text_.resize(field_.width);
}

FieldEditor::KeyResult FieldEditor::press(std::uint16_t key) {
    namespace key_code = platform::key;
    const int width = field_.width;
    const int length = static_cast<int>(text_.size());
    switch (key) {
    case key_code::kUp: return KeyResult::LeaveUp;
    case key_code::kDown:
    case key_code::kEnter: return KeyResult::LeaveDown;
    case key_code::kEscape: return KeyResult::LeaveMenu;
    case key_code::kLeft:
        if (cursor_ == 0) return KeyResult::Refused;
        --cursor_;
        return KeyResult::Handled;
    case key_code::kRight:
        // Right stops at the last cell, width - 1, while typing can carry the cursor one further:
        // after the eighth character in a field of width 8 it stands at 8.
        if (cursor_ >= length || cursor_ >= width - 1) return KeyResult::Refused;
        ++cursor_;
        return KeyResult::Handled;
    case key_code::kInsert: insert_ = !insert_; return KeyResult::Handled;
    case key_code::kBackspace:
        if (cursor_ == 0) return KeyResult::Refused;
        --cursor_;
        if (cursor_ < length) text_.erase(static_cast<std::size_t>(cursor_), 1);
        return KeyResult::Handled;
    case key_code::kDelete:
        if (cursor_ >= length) return KeyResult::Refused;
        text_.erase(static_cast<std::size_t>(cursor_), 1);
        return KeyResult::Handled;
    // Cuts from the cursor to the end. The cursor then stands at the new end, so typing goes on by
    // appending.
    case kCtrlA: text_.resize(static_cast<std::size_t>(std::min(cursor_, length))); return KeyResult::Handled;
    case kCtrlX:
        text_.clear();
        cursor_ = 0;
        return KeyResult::Handled;
    default: break;
    }
    if (key < 32 || key > 127) return KeyResult::Refused;
    const char typed = typed_character(field_.type, static_cast<char>(key));
    if (cursor_ >= width) return KeyResult::Refused;
    const auto at = static_cast<std::size_t>(cursor_);
    if (insert_ && cursor_ < length) {
        // Inserting needs a free place, so a full field refuses it; overwriting in a full field
        // still works.
        if (length >= width) return KeyResult::Refused;
        text_.insert(at, 1, typed);
    } else if (cursor_ < length) {
        text_[at] = typed;
    } else {
        text_.push_back(typed);
    }
    ++cursor_;
    return KeyResult::Handled;
}

std::string FieldEditor::finished_text() const {
    return std::string(platform::trim_trailing_blanks(text_));
}

}  // namespace zq::setup
