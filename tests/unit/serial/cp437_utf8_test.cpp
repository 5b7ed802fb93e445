#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "serial/charset_line.h"
#include "serial/cp437_utf8.h"
#include "serial/scripted_line.h"

namespace zq::serial {
namespace {

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string out_of(std::string_view cp437) {
    Cp437ToUtf8 encoder;
    std::string out;
    encoder.convert(bytes(cp437), out);
    return out;
}

std::string in_of(std::string_view utf8) {
    Utf8ToCp437 decoder;
    std::string out;
    decoder.convert(bytes(utf8), out);
    return out;
}

TEST(Cp437Utf8, TheBoardsCharactersGoOutAsGlyphsAndControlsStayControls) {
    struct Case {
        std::string cp437;
        std::string utf8;
    };
    const Case cases[] = {
        {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},                       // the menu's box: ╔═╗
        {"Hello\r\n\a\b\t\f", "Hello\r\n\a\b\t\f"},                    // what a terminal acts on
        {"\x01\x03\x7F\x1A", "\u263A\u2665\u2302\u2192"},              // shown as glyphs: ☺ ♥ ⌂ →
        {"\x1B[1;33m\xB1\x1B[0m", "\x1B[1;33m\u2592\x1B[0m"},         // colour sequences pass whole
        {"\x1B[2J\x1B" "c", "\x1B[2J\x1B" "c"},                        // ESC and one byte
        {std::string("\x1B[") + std::string(40, '1') + "\x82", std::string("\x1B[") + std::string(40, '1') + "\u00E9"},
        {std::string("\0A", 2), std::string("\0A", 2)},
    };
    for (const Case& c : cases) EXPECT_EQ(out_of(c.cp437), c.utf8) << c.cp437;

    // A sequence split across writes comes out as one.
    Cp437ToUtf8 encoder;
    std::string out;
    encoder.convert(bytes("\x1B"), out);
    encoder.convert(bytes("[31"), out);
    encoder.convert(bytes("m\xDB"), out);
    EXPECT_EQ(out, "\x1B[31m\u2588");
}

TEST(Cp437Utf8, TheCallersUtf8ComesInAsTheBoardsBytes) {
    struct Case {
        std::string utf8;
        std::string cp437;
    };
    const Case cases[] = {
        {"\u00E9t\u00E9", "\x82t\x82"},                // é
        {"abc\r\x1B[A", "abc\r\x1B[A"},                 // keys as the terminal sends them
        {"\u2554\u00DF", "\xC9\xE1"},                   // a box corner; sharp s as the beta it looks like
        {"\u4E2D!", "!"},                               // nothing to show it with: dropped
        {"\u2190\u263A", ""},                           // glyphs of control bytes never become controls
        {"\xC3\x28x", "(x"},                            // a sequence cut short
        {"\xC0\xAF\xE0\x80\xAF", ""},                   // overlong forms
        {"\xED\xA0\x80", ""},                           // a surrogate
        {"\x80\xBF\xFF", ""},                           // stray continuation bytes, a byte UTF-8 never has
    };
    for (const Case& c : cases) EXPECT_EQ(in_of(c.utf8), c.cp437) << c.utf8;

    Utf8ToCp437 decoder;
    std::string out;
    decoder.convert(bytes("\xC3"), out);
    EXPECT_EQ(out, "");
    decoder.convert(bytes("\xA9"), out);
    EXPECT_EQ(out, "\x82");
}

}  // namespace
}  // namespace zq::serial

namespace zq::serial {
namespace {

TEST(CharsetLine, TranslatesOnlyWhileUtf8IsOnAndNoRawHoldIsTaken) {
    auto scripted = std::make_unique<ScriptedLine>();
    ScriptedLine& line = *scripted;
    CharsetLine charset(std::move(scripted));
    line.set_carrier(true);
    auto send = [&](std::string_view text) { charset.write(bytes(text)); };
    auto receive = [&](std::string_view typed) {
        line.type(typed);
        std::uint8_t buffer[64];
        std::string got;
        for (std::size_t n; (n = charset.read(buffer)) > 0;) got.append(reinterpret_cast<char*>(buffer), n);
        return got;
    };

    send("\xCD");
    EXPECT_EQ(receive("\xC3\xA9"), "\xC3\xA9");   // off: CP437 both ways, as always
    charset.set_utf8(true);
    send("\xCD");
    EXPECT_EQ(receive("\xC3\xA9"), "\x82");
    charset.hold_raw();                              // a transfer: binary both ways
    send("\xCD\x18");
    EXPECT_EQ(receive("\xC3\xA9"), "\xC3\xA9");
    charset.release_raw();
    send("\xCD");
    EXPECT_EQ(line.output(), "\xCD" "\xE2\x95\x90" "\xCD\x18" "\xE2\x95\x90");
}

}  // namespace
}  // namespace zq::serial
