/*
 * Checks the conversion between code page 437 bytes and Unicode in both directions, and its UTF-8
 * output. Going from a byte always gives a code point, while the way back returns an optional, so
 * the round trip asserts a value before it compares one.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <vector>

namespace zq::platform {
namespace {

TEST(Cp437, GlyphsOfTheCodePage) {
    struct Case {
        std::uint8_t byte;
        char32_t code_point;
    };
    const std::vector<Case> cases{
        {0x01, 0x263A}, {0x07, 0x2022}, {0x0D, 0x266A}, {0x1B, 0x2190}, {0x1F, 0x25BC},
        {'A', 'A'},     {'~', '~'},     {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9E, 0x20A7},
        {0xB0, 0x2591}, {0xBA, 0x2551}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xDB, 0x2588},
        {0xE1, 0x00DF}, {0xEC, 0x221E}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437_to_unicode(c.byte), c.code_point) << int(c.byte);
    }
}

TEST(Cp437, EveryByteComesBackFromItsCodePoint) {
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int byte = 0; byte < 256; ++byte) {
        auto back = cp437_from_unicode(cp437_to_unicode(static_cast<std::uint8_t>(byte)));
        ASSERT_TRUE(back.has_value()) << byte;
        EXPECT_EQ(*back, byte);
    }
}

TEST(Cp437, CodePointsOutsideTheCodePage) {
    EXPECT_FALSE(cp437_from_unicode(0x20AC).has_value());   // euro sign
    EXPECT_FALSE(cp437_from_unicode(0x00E3).has_value());   // a with tilde
    EXPECT_FALSE(cp437_from_unicode(0x1F600).has_value());
    // The table above turns 0xE1 into U+00DF, so two code points share this byte and beta does not
    // survive a round trip.
    EXPECT_EQ(cp437_from_unicode(0x03B2), 0xE1);            // beta typed for the sharp s glyph
    EXPECT_EQ(cp437_from_unicode(0x03BC), 0xE6);
}

TEST(Cp437, Utf8OfScreenText) {
    const std::vector<std::uint8_t> frame{0xC9, 0xCD, 'A', 0x01, 0xFF};
    EXPECT_EQ(cp437_to_utf8(frame), "\u2554\u2550A\u263A\u00A0");
    std::string out;
    append_utf8(out, 0x1F600);
    append_utf8(out, 0xD800);     // a lone surrogate has no UTF-8 form
    // One past U+10FFFF, the last code point Unicode has.
    append_utf8(out, 0x110000);
    EXPECT_EQ(out, "\U0001F600\uFFFD\uFFFD");
}

}  // namespace
}  // namespace zq::platform
