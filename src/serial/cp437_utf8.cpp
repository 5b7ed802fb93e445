#include "serial/cp437_utf8.h"

#include "platform/cp437.h"

namespace zq::serial {
namespace {

constexpr std::uint8_t kEscape = 0x1B;

bool acted_on(std::uint8_t byte) {
    switch (byte) {
    case 0x00:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0C:
    case 0x0D:
    case kEscape: return true;
    default: return false;
    }
}

}  // namespace

void Cp437ToUtf8::convert(std::span<const std::uint8_t> cp437, std::string& out) {
    for (std::uint8_t byte : cp437) {
        switch (state_) {
        case State::Text:
            if (byte == kEscape) state_ = State::Escape;
            if ((byte >= 0x20 && byte < 0x7F) || acted_on(byte)) out += static_cast<char>(byte);
            else platform::append_utf8(out, platform::cp437_to_unicode(byte));
            break;
        case State::Escape:
            out += static_cast<char>(byte);
            state_ = byte == '[' ? State::Sequence : State::Text;
            sequence_length_ = 0;
            break;
        case State::Sequence:
            out += static_cast<char>(byte);
            // A final byte ends it; so does anything no sequence holds, or a sequence too long
            // to be one (the text after it is then shown as text again).
            if ((byte >= 0x40 && byte <= 0x7E) || byte < 0x20 || byte >= 0x80 || ++sequence_length_ > kLongestSequence)
                state_ = State::Text;
            break;
        }
    }
}

void Utf8ToCp437::convert(std::span<const std::uint8_t> utf8, std::string& out) {
    for (std::uint8_t byte : utf8) {
        if (continuation_left_ > 0) {
            if ((byte & 0xC0) == 0x80) {
                code_point_ = (code_point_ << 6) | (byte & 0x3F);
                if (--continuation_left_ == 0) {
                    if (code_point_ >= least_ && code_point_ <= 0x10FFFF && (code_point_ < 0xD800 || code_point_ > 0xDFFF))
                        if (auto mapped = platform::cp437_from_unicode(code_point_); mapped && *mapped >= 0x20 && *mapped != 0x7F)
                            out += static_cast<char>(*mapped);   // a typed glyph never becomes a control key
                }
                continue;
            }
            continuation_left_ = 0;   // a sequence cut short: dropped, and this byte starts afresh
        }
        if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else if ((byte & 0xE0) == 0xC0) {
            code_point_ = byte & 0x1F;
            continuation_left_ = 1;
            least_ = 0x80;
        } else if ((byte & 0xF0) == 0xE0) {
            code_point_ = byte & 0x0F;
            continuation_left_ = 2;
            least_ = 0x800;
        } else if ((byte & 0xF8) == 0xF0) {
            code_point_ = byte & 0x07;
            continuation_left_ = 3;
            least_ = 0x10000;
        }
        // Stray continuation bytes and bytes no UTF-8 has are dropped.
    }
}

}  // namespace zq::serial
