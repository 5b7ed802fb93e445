/*
 * Checks that a LAN chat line survives encoding and decoding, and that decoding rejects damaged or
 * foreign datagrams and names the reason. line_of builds a datagram whose first line byte is the
 * area's tag and whose text follows; text_of reads that text back. With an empty key the datagram
 * is an envelope and a line, while a key adds a MAC that decoding must verify.
 */
#include "chat/lan_datagram.h"

#include <gtest/gtest.h>

#include <string>

#include "chat/lan_chat.h"

namespace zq::chat {
namespace {

LanDatagram line_of(int area, const std::string& text) {
    LanDatagram datagram{.area = area, .machine = 7, .sequence = 42};
    datagram.line[0] = lan_area_tag(area);
    // i + 1 skips the tag in byte 0, and the bound cuts longer text at the end of the line.
    for (std::size_t i = 0; i < text.size() && i + 1 < kLanLineBytes; ++i)
        datagram.line[i + 1] = static_cast<std::uint8_t>(text[i]);
    return datagram;
}

std::string text_of(const LanDatagram& datagram) {
    // Needs a NUL inside the line; decoding sets the last byte to 0, which guarantees one.
    return std::string(reinterpret_cast<const char*>(datagram.line.data() + 1));
}

TEST(LanDatagram, RoundTripsWithAndWithoutAKey) {
    const LanKey key(20, 0x33);
    for (const LanKey& k : {LanKey{}, key}) {
        auto bytes = encode_lan_datagram(line_of(2, "ANN> hello"), k);
        EXPECT_EQ(bytes.size(), kLanEnvelopeBytes + kLanLineBytes + (k.empty() ? 0 : kLanMacBytes));
        auto decoded = decode_lan_datagram(bytes, k);
        ASSERT_TRUE(decoded.datagram);
        EXPECT_EQ(decoded.datagram->area, 2);
        EXPECT_EQ(decoded.datagram->machine, 7u);
        EXPECT_EQ(decoded.datagram->sequence, 42u);
        EXPECT_EQ(text_of(*decoded.datagram), "ANN> hello");
    }
}

TEST(LanDatagram, DropsWhatIsNotOursOrNotSigned) {
    const LanKey key(20, 0x33);
    const LanKey other(20, 0x34);
    auto good = encode_lan_datagram(line_of(6, "SYSOP>  hi"), {});
    auto signed_good = encode_lan_datagram(line_of(6, "SYSOP>  hi"), key);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // Being a reference, it relies on the {} keys below living as long as `cases`, so a Case
        // copied out must not outlive that array.
        const LanKey& key;
        LanDrop drop;
    };
    auto changed = [](std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    // An unsigned datagram fails on its length, since the MAC bytes are absent, while one signed
    // with another key has the right length and fails on the MAC.
    const Case cases[] = {
        {"short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), {}, LanDrop::Size},
        {"unsigned where a key is set", good, key, LanDrop::Size},
        {"signed with another key", encode_lan_datagram(line_of(6, "x"), other), key, LanDrop::Mac},
        {"text changed after signing", changed(signed_good, 20, 'X'), key, LanDrop::Mac},
        {"magic", changed(good, 0, 'X'), {}, LanDrop::Magic},
        {"version", changed(good, 4, 2), {}, LanDrop::Version},
        {"area", changed(changed(good, 5, 7), 14, 8), {}, LanDrop::Area},
        {"tag of another area", changed(good, 14, lan_area_tag(1)), {}, LanDrop::Tag},
    };
    for (const Case& c : cases) {
        auto decoded = decode_lan_datagram(c.bytes, c.key);
        EXPECT_FALSE(decoded.datagram) << c.what;
        EXPECT_EQ(decoded.drop, c.drop) << c.what;
    }
}

TEST(LanDatagram, TextIsMadeSafeToShow) {
    // Escape, carriage return and delete are dropped; bell and line feed stay.
    auto bytes = encode_lan_datagram(line_of(6, "EVE> \x1b[2Jgone\x07\r\nok\x7f"), {});
    // A sender that fills byte 80 too.
    bytes[kLanEnvelopeBytes + kLanLineBytes - 1] = 'Z';
    auto decoded = decode_lan_datagram(bytes, {});
    ASSERT_TRUE(decoded.datagram);
    EXPECT_EQ(text_of(*decoded.datagram), "EVE> [2Jgone\x07\nok");
    EXPECT_EQ(decoded.datagram->line[kLanLineBytes - 1], 0);
}

TEST(LanChat, CallerPrefixIsTheFirstWordCutToSeven) {
    EXPECT_EQ(lan_caller_prefix("JOHN SMITH"), "JOHN> ");
    // MARGARET has eight letters and loses the last; ALEXANDERSON has no space, so the whole name
    // is its first word.
    EXPECT_EQ(lan_caller_prefix("MARGARET HILL"), "MARGARE> ");
    EXPECT_EQ(lan_caller_prefix("ALEXANDERSON"), "ALEXAND> ");
}

}  // namespace
}  // namespace zq::chat
