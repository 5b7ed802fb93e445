#pragma once
// A console for the setup dialogues: keys from a script, bells counted, printed text kept.
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_decoder.h"
#include "setup/setup_console.h"

namespace zq::setup::testing {

class ScriptedConsole final : public SetupConsole {
public:
    // Plain characters of text as keys ("\r" is Enter, "\x1b" Escape).
    void type(std::string_view text) {
        for (char character : text) keys_.push_back(static_cast<std::uint8_t>(character));
    }
    void press(std::initializer_list<std::uint16_t> keys) { keys_.insert(keys_.end(), keys); }

    std::optional<std::uint16_t> read_key() override {
        if (keys_.empty()) return std::nullopt;
        const std::uint16_t key = keys_.front();
        keys_.pop_front();
        return key;
    }
    void bell() override { ++bells; }

    std::size_t keys_left() const { return keys_.size(); }

    int bells = 0;
    std::string printed;

protected:
    void transcript(std::string_view text) override { printed += text; }

private:
    std::deque<std::uint16_t> keys_;
};

// Row r of the screen as text.
inline std::string screen_row(const platform::ScreenBuffer& screen, int row) {
    std::string text;
    for (int column = 0; column < platform::ScreenBuffer::kColumns; ++column) {
        text += static_cast<char>(screen.cell(row, column) & 0xFF);
    }
    return text;
}

}  // namespace zq::setup::testing
