#include "node/key_macros.h"

#include <gtest/gtest.h>

#include "console_board.h"
#include "io/caller_input.h"
#include "node/console_poll.h"
#include "node/console_state.h"

namespace zq::console {
namespace {

std::string typed(std::string_view text) {
    ConsoleState console;
    start_macro(console, text);
    std::string keys;
    while (auto key = next_macro_key(console)) keys += static_cast<char>(*key);
    EXPECT_FALSE(macro_pending(console));
    EXPECT_TRUE(console.key_macro_text.empty() || console.key_macro_text == "NONE");
    return keys;
}

TEST(KeyMacros, TextsAsKeys) {
    struct Case {
        std::string_view text;
        std::string keys;
    };
    const Case cases[] = {
        {"AT^M", "AT\r"},
        {"^27", "\x1b"},
        {"^[", "\x1b"},
        {"^m", "\r"},                   // a lower-case letter names the same control code
        {"^0655", "A5"},                // at most three digits make the code
        {"x^", "x^"},                   // a caret with nothing after it is itself
        {"NONE", ""},                   // the unused macro
        {"", ""},
        {"1234567890123456789012345678", "1234567890123456789012345"},   // 25 characters kept
    };
    for (const Case& c : cases) EXPECT_EQ(typed(c.text), c.keys) << c.text;
}

TEST(KeyMacros, ScanCodesSelectTheirMacro) {
    struct Case {
        std::uint8_t scan;
        std::optional<std::size_t> index;
    };
    const Case cases[] = {
        {61, 0},  {68, 7},  {106, 8},  {113, 15}, {86, 16},           {93, 23},
        {96, 24}, {103, 31}, {59, std::nullopt}, {69, std::nullopt}, {114, std::nullopt}, {94, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(macro_index_for_scan(c.scan), c.index) << int(c.scan);
}

TEST(KeyMacros, AFunctionKeyTypesItsTextIntoTheCallersInput) {
    testing::ConsoleBoard b;
    b->config.function_key_text[0] = "AT^M";
    b->config.function_key_text[9] = "^27";        // ALT-F4
    b.sysop_presses(61);                            // F3
    b.line->type("z");
    EXPECT_EQ(io::get_key(*b, io::KeyMode::Wait), 'A');
    EXPECT_EQ(io::get_key(*b, io::KeyMode::Wait), 'T');
    EXPECT_EQ(io::get_key(*b, io::KeyMode::Wait), '\r');
    // The caller's typing is still there after the macro.
    EXPECT_EQ(io::get_key(*b, io::KeyMode::Wait), 'z');

    b.sysop_presses(107);
    b.line->type("q");
    console_poll(*b);
    EXPECT_EQ(console_take_key(*b), 0x1B);
}

TEST(KeyMacros, TheLocalKeyWaitsForAKeyAndGivesEnterWithoutAKeyboard) {
    testing::ConsoleBoard b;
    b.waiting();
    b.sysop_types("k");
    EXPECT_EQ(console_get_key(*b), 'k');
    // Between calls extended keys come back as they are, for the waiting loop.
    b.sysop_presses(45);
    EXPECT_EQ(console_get_key(*b), 45 << 8);
    EXPECT_EQ(console_get_key(*b), '\r');
}

}  // namespace
}  // namespace zq::console
