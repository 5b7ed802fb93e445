/*
 * Checks Zmodem framing in both directions: FrameWriter appends encoded headers and subpackets to
 * a byte vector, and FrameReader turns such bytes back into events. Some tests compare the
 * writer's output with literal bytes, others feed it, intact or damaged, to a reader. The reader
 * reports at most one event per feed call and returns how many bytes it used, so callers feed the
 * rest again. It has to be told after an event whether a subpacket or a header comes next, and
 * read_all does that here.
 */
#include "transfer/zmodem_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq::transfer::zmodem {
namespace {

std::string wire(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
// The span refers to the caller's text without copying it. A temporary string works as an argument
// because it lives until the end of the full expression.
std::span<const std::uint8_t> span_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Every event the reader reports for the input, with the data of data events.
struct Seen {
    std::vector<FrameEvent> events;
    // Runs parallel to events, with an empty entry for anything but data, so data[1] belongs to
    // events[1].
    std::vector<std::string> data;
};

// A chunk of 0 offers the reader everything that is left; any other value limits each feed to that
// many bytes, to test input cut at awkward places.
Seen read_all(FrameReader& reader, std::string_view input, std::size_t data_max = kMaxSubpacket,
              std::size_t chunk = 0) {
    Seen seen;
    auto bytes = span_of(input);
    while (!bytes.empty()) {
        FrameEvent event;
        auto piece = chunk ? bytes.first(std::min(chunk, bytes.size())) : bytes;
        // The loop ends when feed has used up the input, so it depends on the reader making
        // progress.
        std::size_t used = reader.feed(piece, event);
        bytes = bytes.subspan(used);
        // No event yet: the reader keeps its partial frame and continues with the next piece.
        if (event.kind == FrameEvent::Kind::None) continue;
        seen.events.push_back(event);
        // Copied here, before the expect call or the next feed can touch the reader's buffer.
        seen.data.emplace_back(reinterpret_cast<const char*>(reader.data().data()),
                               event.kind == FrameEvent::Kind::Data ? reader.data().size() : 0);
        // Headers that carry data are followed by a subpacket.
        if (event.kind == FrameEvent::Kind::Header &&
            (event.type == ZDATA || event.type == ZFILE || event.type == ZSINIT || event.type == ZCOMMAND))
            reader.expect_data(data_max);
        else if (event.kind == FrameEvent::Kind::Data && (event.end == ZCRCG || event.end == ZCRCQ))
            reader.expect_data(data_max);
        else
            reader.expect_header();
    }
    return seen;
}

TEST(ZmodemEscaping, TableOfBytes) {
    // An escaped byte goes out as 18h and the byte with bit 6 flipped: 10h becomes 18 50, 90h
    // becomes 18 D0, and CR becomes 18 4D.
    struct Case {
        std::string input;
        std::string expected;
    } cases[] = {
        {"\x41\x0d", "\x41\x0d"},                    // CR after "A" is plain
        {"\x40\x0d", "\x40\x18\x4d"},                // CR after "@" is escaped
        {"\xc0\x0d", "\xc0\x18\x4d"},                // the low 7 bits decide
        {"\x40\x8d", "\x40\x8d"},                    // 8Dh stays plain
        {"\x98\x8a", "\x98\x8a"},
        {"\x10\x11\x13\x18", "\x18\x50\x18\x51\x18\x53\x18\x58"},
        {"\x90\x91\x93", "\x18\xd0\x18\xd1\x18\xd3"},
        {std::string("\x00\x7f\xff", 3), std::string("\x00\x7f\xff", 3)},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out;
        // A new writer for each row, because the writer remembers the last byte sent and the CR
        // rule depends on it.
        FrameWriter writer(out);
        writer.escaped(span_of(c.input));
        EXPECT_EQ(wire(out), c.expected) << testing::PrintToString(c.input);
    }
}

TEST(ZmodemEscaping, CarriageReturnAfterEscapedAtSign) {
    // The "@" rule looks at the byte that went on the line: an escaped 0x18 goes out as 58h.
    std::vector<std::uint8_t> out;
    FrameWriter writer(out);
    // 58h is not "@", so the CR follows unescaped and three bytes go out.
    writer.escaped(span_of("\x18\x0d"));
    EXPECT_EQ(wire(out), "\x18\x58\x0d");
}

TEST(ZmodemHeaders, HexZrinitOnTheWire) {
    std::vector<std::uint8_t> out;
    FrameWriter(out).hex_header(ZRINIT, Header{});
    // After the two pads, ZDLE and "B" come 14 hex digits: type 01, four zero header bytes and the
    // CRC aa51. CR, LF and XON close the line. The literal is split because "B" would otherwise be
    // read as part of the hex escape.
    EXPECT_EQ(wire(out), "**\x18" "B0100000000aa51\r\n\x11");
    out.clear();
    FrameWriter(out).hex_header(ZFIN, Header{});
    // Offset 4 is where the two type digits start, after "**", ZDLE and "B".
    EXPECT_EQ(wire(out).substr(4, 2), "08");
    EXPECT_EQ(wire(out).back(), '\n') << "no XON after ZFIN";
}

TEST(ZmodemHeaders, RoundTripInEveryForm) {
    const Header flags = flags_header(CANFDX | CANOVIO | CANFC32, 0x18);
    const Header position = position_header(0x87654321u);
    EXPECT_EQ(header_position(position), 0x87654321u);
    EXPECT_EQ(flags[ZF0], 0x23);
    for (std::uint8_t format : {ZHEX, ZBIN, ZBIN32}) {
        // The last header holds 18h and 11h, which the binary forms must escape and the reader
        // must restore.
        for (const Header& header : {flags, position, Header{0x18, 0x11, 0x0d, 0xff}}) {
            std::vector<std::uint8_t> out;
            FrameWriter writer(out);
            if (format == ZHEX) writer.hex_header(ZRPOS, header);
            else writer.binary_header(ZRPOS, header, format == ZBIN32);
            FrameReader reader;
            // The leading noise must be passed over without an event, and so must the line ending
            // of the hex form, since exactly one event is expected.
            Seen seen = read_all(reader, "noise" + wire(out));
            ASSERT_EQ(seen.events.size(), 1u);
            EXPECT_EQ(seen.events[0].kind, FrameEvent::Kind::Header);
            EXPECT_EQ(seen.events[0].type, ZRPOS);
            EXPECT_EQ(seen.events[0].header, header);
            EXPECT_EQ(seen.events[0].format, format);
        }
    }
}

TEST(ZmodemHeaders, ReaderTable) {
    using Kind = FrameEvent::Kind;
    std::vector<std::uint8_t> good;
    FrameWriter(good).hex_header(ZRINIT, Header{});
    std::string bad_crc = wire(good);
    // Index 14 is the first CRC digit: 4 bytes of prefix, 2 type digits and 8 header digits come
    // before it. Here "a" turns into "0".
    bad_crc[14] = bad_crc[14] == '0' ? '1' : '0';
    std::string upper = wire(good);
    // Index 6 is the first digit of the header bytes. The reader rejects the digit itself, so the
    // row expects BadHeader and not BadCrc.
    upper[6] = 'A';  // an upper-case digit
    struct Case {
        const char* name;
        std::string input;
        // The complete list of events for the input; an empty list means the reader must stay
        // silent.
        std::vector<Kind> kinds;
    } cases[] = {
        {"upper-case hex digit", upper, {Kind::BadHeader}},
        {"hex CRC mismatch", bad_crc, {Kind::BadCrc}},
        {"five CANs cancel", "\x18\x18\x18\x18\x18", {Kind::Cancelled}},
        {"CANs apart are noise", "\x18x\x18x\x18x\x18x\x18x\x18", {}},
        {"flow control skipped", "\x11\x13" + wire(good), {Kind::Header}},
        {"pad without ZDLE restarts", "**x" + wire(good), {Kind::Header}},
        {"binary ZDLE then CANs", "*\x18" "A\x18\x18\x18\x18\x18", {Kind::Cancelled}},
    };
    for (const auto& c : cases) {
        FrameReader reader;
        Seen seen = read_all(reader, c.input);
        std::vector<Kind> kinds;
        for (const auto& e : seen.events) kinds.push_back(e.kind);
        EXPECT_EQ(kinds, c.kinds) << c.name;
    }
}

TEST(ZmodemHeaders, HexDigitZeroADecodes) {
    // "0a" in the type and in a header byte.
    std::vector<std::uint8_t> out;
    // ZDATA is 0Ah, so the letter digit occurs in the type, and in both the low and the high place
    // of a header byte.
    FrameWriter(out).hex_header(ZDATA, Header{0x0a, 0xa0, 0, 0});
    EXPECT_EQ(wire(out).substr(4, 10), "0a0aa00000");
    FrameReader reader;
    FrameEvent event;
    reader.feed(out, event);
    EXPECT_EQ(event.type, ZDATA);
    EXPECT_EQ(event.header, (Header{0x0a, 0xa0, 0, 0}));
}

TEST(ZmodemHeaders, GarbageLimitGivesBadHeader) {
    // With a limit of 100, 250 bytes of garbage cause two reports, and what is left is too short
    // for a third. The count starts afresh after each report.
    FrameReader reader(100);
    Seen seen = read_all(reader, std::string(250, 'g'));
    ASSERT_EQ(seen.events.size(), 2u);
    EXPECT_EQ(seen.events[0].kind, FrameEvent::Kind::BadHeader);
}

// Covers each byte value once, then adds CR after "@" twice, because in the plain sequence 0Dh
// follows 0Ch and would never need its escape.
std::string all_bytes() {
    std::string text;
    for (int i = 0; i < 256; ++i) text.push_back(static_cast<char>(i));
    return text + "@\r\x40\x0d";
}

TEST(ZmodemData, SubpacketsRoundTripBothChecks) {
    for (bool crc32 : {false, true}) {
        std::vector<std::uint8_t> out;
        FrameWriter writer(out);
        writer.binary_header(ZDATA, position_header(0), crc32);
        writer.data(span_of(all_bytes()), ZCRCG, crc32);
        writer.data(span_of("second"), ZCRCQ, crc32);
        // An empty subpacket still has to arrive as a data event of its own, because its ZCRCE is
        // what ends the frame.
        writer.data({}, ZCRCE, crc32);
        // Chunks of 1 split escape pairs, end markers and check bytes across calls; chunks of 7
        // put the cuts in other places.
        for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
            FrameReader reader;
            Seen seen = read_all(reader, wire(out), kMaxSubpacket, chunk);
            ASSERT_EQ(seen.events.size(), 4u) << crc32 << " chunk " << chunk;
            EXPECT_EQ(seen.events[0].format, crc32 ? ZBIN32 : ZBIN);
            EXPECT_EQ(seen.events[1].kind, FrameEvent::Kind::Data);
            EXPECT_EQ(seen.data[1], all_bytes());
            EXPECT_EQ(seen.events[1].end, ZCRCG);
            EXPECT_EQ(seen.data[2], "second");
            EXPECT_EQ(seen.events[2].end, ZCRCQ);
            EXPECT_EQ(seen.data[3], "");
            EXPECT_EQ(seen.events[3].end, ZCRCE);
        }
    }
}

TEST(ZmodemData, ReaderTable) {
    using Kind = FrameEvent::Kind;
    // Builds a subpacket with no header before it. It uses the 16-bit check, which a fresh reader
    // applies when expect_data is called directly.
    auto packet = [](std::string_view data, std::uint8_t end) {
        std::vector<std::uint8_t> out;
        FrameWriter(out).data(span_of(data), end, false);
        return wire(out);
    };
    std::string corrupted = packet("hello", ZCRCW);
    // "hello" becomes "hEllo", still plain bytes, so the mismatch shows up in the CRC alone.
    corrupted[1] = 'E';
    // In the first row the bytes 7Fh and FFh, which the writer sends plain, are replaced by their
    // escape forms. The CRC covers the decoded data and so still matches.
    struct Case {
        const char* name;
        std::string input;
        std::size_t max;
        Kind kind;
        std::string data;
    } cases[] = {
        {"ZDLE l and m", packet("\x7f\xff", ZCRCE).replace(0, 2, "\x18l\x18m"), 100, Kind::Data, "\x7f\xff"},
        {"ZDLE and four CANs", "ab\x18\x18\x18\x18\x18", 100, Kind::Cancelled, ""},
        {"bad CRC", corrupted, 100, Kind::BadCrc, ""},
        {"meaningless escape", "ab\x18\x01", 100, Kind::BadData, ""},
        {"plain XON dropped", "\x11" + packet("x", ZCRCW), 100, Kind::Data, "x"},
        {"8K taken", packet(std::string(8192, 'z'), ZCRCW), kMaxSubpacket, Kind::Data, std::string(8192, 'z')},
        {"longer than room", packet(std::string(1025, 'z'), ZCRCW), 1024, Kind::LongPacket, ""},
    };
    for (const auto& c : cases) {
        FrameReader reader;
        // The room is set before feeding: 1025 bytes against a limit of 1024 must give LongPacket.
        reader.expect_data(c.max);
        FrameEvent event;
        reader.feed(span_of(c.input), event);
        EXPECT_EQ(event.kind, c.kind) << c.name;
        if (c.kind == Kind::Data) {
            EXPECT_EQ(std::string(reader.data().begin(), reader.data().end()), c.data) << c.name;
        }
    }
}

TEST(ZmodemFrames, HexHeaderLineEndsBeforeData) {
    // A hex ZFILE: its CR LF XON must not become file-information bytes.
    std::vector<std::uint8_t> out;
    FrameWriter writer(out);
    writer.hex_header(ZFILE, Header{});
    // The data itself starts with CR LF, so the reader must drop the header's own line ending and
    // not one byte more.
    writer.data(span_of("\r\nname"), ZCRCW, false);
    FrameReader reader;
    Seen seen = read_all(reader, wire(out));
    ASSERT_EQ(seen.events.size(), 2u);
    EXPECT_EQ(seen.data[1], "\r\nname");
}

// Names are padded to ten characters, also for the unknown type 20. The text for -5 is the
// exception and is longer.
TEST(ZmodemFrames, NamesPadded) {
    EXPECT_EQ(frame_name(ZRQINIT), "ZRQINIT   ");
    EXPECT_EQ(frame_name(ZCHALLENGE), "ZCHALLENGE");
    EXPECT_EQ(frame_name(20), "ZUNKNOWN  ");
    EXPECT_EQ(frame_name(ZTIMEOUT), "ZTIMEOUT  ");
    EXPECT_EQ(frame_name(ZNOCARRIER), "ZNOCARRIER");
    EXPECT_EQ(frame_name(-5), "PROGRAM ERROR");
}

}  // namespace
}  // namespace zq::transfer::zmodem
