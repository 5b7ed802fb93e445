/*
 * Turns single bytes into editor key codes, keeping its place between calls. Plain bytes come out
 * at once, while ESC, ^K and ^Q hold back their result until later bytes complete or spoil it. A
 * spoiled sequence or pair yields nothing and the decoder returns to plain keys.
 */
#include "editor/editor_keys.h"

#include <cctype>

namespace zq::editor {

std::optional<Key> KeyDecoder::feed(std::uint8_t character) {
    switch (state_) {
    case State::Ground:
        if (character == keys::kEscape) {
            state_ = State::Sequence;
            collected_ = 0;
            bracket_ = false;
            digits_only_ = true;
            return std::nullopt;
        }
        if (character == kPrefixK || character == kPrefixQ) {
            state_ = State::Pair;
            prefix_ = character;
            return std::nullopt;
        }
        if (character == keys::kDel) return keys::kDelete;
        return character;
    case State::Sequence:
        // The closing letter is counted too, so ESC [ A ends with collected_ at 2.
        ++collected_;
        if (std::isalpha(character)) {
            state_ = State::Ground;
            return finish_sequence(character);
        }
        if (collected_ == 1) {
            bracket_ = character == '[';
        } else if (!std::isdigit(character)) {
            digits_only_ = false;
        }
        // ESC [ 1 5 ~ has its four bytes at the "~" and is dropped there without a key.
        if (collected_ >= kMaxSequence) state_ = State::Ground;
        return std::nullopt;
    case State::Pair:
        state_ = State::Ground;
        // Any other byte is swallowed together with the prefix: ^K then "7" gives nothing.
        if (std::isalpha(character) || (character >= 1 && character <= 26)) return pair_key(prefix_, character);
        return std::nullopt;
    }
    return std::nullopt;
}

Key KeyDecoder::feed_extended(std::uint8_t scan) {
    state_ = State::Ground;
    return extended_key(scan);
}

std::optional<Key> KeyDecoder::finish_sequence(std::uint8_t letter) {
    // ESC [ A and ESC [ 1 A alike: a count before the letter is allowed, nothing else.
    if (!bracket_ || collected_ < 2 || !digits_only_) return std::nullopt;
    switch (letter) {
    case 'A': return keys::kUp;
    case 'B': return keys::kDown;
    case 'C': return keys::kRight;
    case 'D': return keys::kLeft;
    case 'K': return keys::kDelete;
    default: return std::nullopt;
    }
}

}  // namespace zq::editor
