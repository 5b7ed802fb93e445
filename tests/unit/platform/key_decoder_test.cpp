/*
 * Checks how terminal bytes become 16-bit PC key codes, first in KeyDecoder alone and then in
 * KeyboardInput reading a pipe. An ordinary key is its code page 437 byte; function, cursor and
 * Alt keys carry a scan code in the high byte and zero below. ESC may be a key or the start of a
 * sequence, so the decoder holds it until more bytes or a timeout settle it. Time is passed in as
 * a number, so no test has to sleep.
 */
#include "platform/key_decoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq::platform {
namespace {

// Takes keys off the queue in typing order until pop returns nothing, leaving the decoder ready
// for more input.
std::vector<std::uint16_t> drain(KeyDecoder& decoder) {
    std::vector<std::uint16_t> keys;
    while (auto key = decoder.pop()) keys.push_back(*key);
    return keys;
}

// Feeds the bytes, lets the ESC wait run out, and returns the keys.
std::vector<std::uint16_t> decode(const std::string& bytes) {
    // A fresh decoder for each call keeps a half-read sequence from leaking into the next case.
    KeyDecoder decoder;
    // The cast matters where char is signed: 0xC3 would otherwise be negative before it is
    // converted.
    for (char byte : bytes) decoder.feed(static_cast<std::uint8_t>(byte));
    decoder.timeout();
    return drain(decoder);
}

// One input and the keys it must give; the name is printed when they differ.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::uint16_t> keys;
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

using Keys = std::vector<std::uint16_t>;

TEST(KeyDecoder, OrdinaryKeys) {
    // U+263A is the glyph of byte 0x01, so it is dropped and not turned into Ctrl-A. Some literals
    // are split before a letter or digit because a hex escape would swallow it.
    check({
        {"letter", "a", {'a'}},
        {"CR is Enter", "\r", {0x0D}},
        {"LF from a pipe is Enter", "x\n", {'x', 0x0D}},
        {"CR LF is one Enter", "\r\n\r\n", {0x0D, 0x0D}},
        {"DEL is Backspace", "\x7f", {0x08}},
        {"Ctrl-C", "\x03", {0x03}},
        {"NUL is dropped", std::string("\0b", 2), {'b'}},
        {"UTF-8 e acute", "\xc3\xa9", {0x82}},
        {"UTF-8 box corner", "\xe2\x95\x94", {0xC9}},
        {"UTF-8 outside the code page", "\xe2\x82\xac" "a", {'a'}},
        {"UTF-8 glyph of a control", "\xe2\x98\xba", {}},
        {"overlong UTF-8", "\xe0\x80\xaf" "a", {'a'}},
    });
}

TEST(KeyDecoder, FunctionKeysInEveryForm) {
    // The number after the semicolon is one plus the modifier bits: Shift 1, Alt 2, Ctrl 4. So 2
    // is Shift, 3 is Alt, 5 is Ctrl, and 7 is Ctrl with Alt, which is treated as Alt. From F1 to
    // F10 the scan codes run on without gaps: Alt-F1 is 0x68 and Alt-F10, nine further, is 0x71.
    check({
        {"F1 SS3", "\x1bOP", {0x3B00}},
        {"F4 SS3", "\x1bOS", {0x3E00}},
        {"F1 rxvt", "\x1b[11~", {0x3B00}},
        {"F5", "\x1b[15~", {0x3F00}},
        {"F6", "\x1b[17~", {0x4000}},
        {"F10", "\x1b[21~", {0x4400}},
        {"F12", "\x1b[24~", {0x8600}},
        {"F1 Linux console", "\x1b[[A", {0x3B00}},
        {"F5 Linux console", "\x1b[[E", {0x3F00}},
        {"Shift-F1 modifier in SS3", "\x1bO2P", {0x5400}},
        {"Shift-F3", "\x1b[1;2R", {0x5600}},
        {"Shift-F3 as F13", "\x1b[25~", {0x5600}},
        {"Shift-F10 as F20", "\x1b[34~", {0x5D00}},
        {"Shift-F5", "\x1b[15;2~", {0x5800}},
        {"Shift-F10", "\x1b[21;2~", {0x5D00}},
        {"Ctrl-F3", "\x1b[13;5~", {0x6000}},
        {"Ctrl-F10", "\x1b[21;5~", {0x6700}},
        {"Alt-F1", "\x1b[1;3P", {0x6800}},
        {"Alt-F3", "\x1b[13;3~", {0x6A00}},
        {"Alt-F10", "\x1b[21;3~", {0x7100}},
        {"Alt-F3 by ESC prefix", "\x1b\x1b[13~", {0x6A00}},
        {"Alt-F2 by ESC prefix SS3", "\x1b\x1bOQ", {0x6900}},
        {"Ctrl-Alt counts as Alt", "\x1b[15;7~", {0x6C00}},
    });
}

TEST(KeyDecoder, CursorAndEditingKeys) {
    // Shift has no code of its own on the cursor keys and falls back to the plain key, while Alt
    // and Ctrl do change it.
    check({
        {"Up", "\x1b[A", {0x4800}},
        {"Down application mode", "\x1bOB", {0x5000}},
        {"Right", "\x1b[C", {0x4D00}},
        {"Left", "\x1b[D", {0x4B00}},
        {"Home", "\x1b[H", {0x4700}},
        {"End", "\x1bOF", {0x4F00}},
        {"Home VT220", "\x1b[1~", {0x4700}},
        {"Insert", "\x1b[2~", {0x5200}},
        {"Delete", "\x1b[3~", {0x5300}},
        {"End VT220", "\x1b[4~", {0x4F00}},
        {"Page Up", "\x1b[5~", {0x4900}},
        {"Page Down", "\x1b[6~", {0x5100}},
        {"Home rxvt", "\x1b[7~", {0x4700}},
        {"Shift-Up is Up", "\x1b[1;2A", {0x4800}},
        {"Alt-Up", "\x1b[1;3A", {0x9800}},
        {"Ctrl-Left", "\x1b[1;5D", {0x7300}},
        {"Ctrl-Page Up", "\x1b[5;5~", {0x8400}},
        {"Shift-Tab", "\x1b[Z", {0x0F00}},
        {"keypad digit", "\x1bOq", {'1'}},
        {"keypad Enter", "\x1bOM", {0x0D}},
    });
}

TEST(KeyDecoder, AltKeysAndTheLoneEscape) {
    // "ESC O" and "ESC [" also begin longer sequences, so they become Alt-O and Alt-[ only when
    // the timeout or an unfitting byte ends the wait. A byte such as 0xE3 is both 'c' with the top
    // bit set and the first byte of a UTF-8 character; it counts as Alt-C when no continuation
    // byte follows.
    check({
        {"lone ESC", "\x1b", {0x1B}},
        {"two ESCs", "\x1b\x1b", {0x1B, 0x1B}},
        {"three ESCs", "\x1b\x1b\x1b", {0x1B, 0x1B, 0x1B}},
        {"ESC then a control", "\x1b\x03", {0x1B, 0x03}},
        {"ESC then a CP437 key", "\x1b\xc3\xa9", {0x1B, 0x82}},
        {"Alt-S", "\x1bs", {0x1F00}},
        {"Alt-X upper case", "\x1bX", {0x2D00}},
        {"Alt-C meta bit", "\xe3", {0x2E00}},
        {"Alt-A meta bit then a key", "\xe1x", {0x1E00, 'x'}},
        {"Alt-Z meta bit", "\xfa", {0x2C00}},
        {"Alt-1", "\x1b" "1", {0x7800}},
        {"Alt-0", "\x1b" "0", {0x8100}},
        {"Alt-O typed alone", "\x1bO", {0x1800}},
        {"Alt-O then a letter", "\x1bOz", {0x1800, 'z'}},
        {"Alt-[ typed alone", "\x1b[", {0x1A00}},
        {"ESC then Alt-O", "\x1b\x1bO", {0x1B, 0x1800}},
        {"Alt-Backspace", "\x1b\x7f", {0x0E00}},
    });
    // The letters carry the PC scan codes the sysop keys are known by.
    const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
    // Scan codes follow the rows of the keyboard, starting at 0x10 for Q, 0x1E for A and 0x2C for
    // Z. The order has to match the letters above index by index.
    const std::vector<std::uint8_t> scans{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
                                          0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        EXPECT_EQ(key::alt_key(letters[i]), scans[i] << 8) << letters[i];
    }
    // Zero means that the character has no Alt code.
    EXPECT_EQ(key::alt_key('!'), 0);
}

TEST(KeyDecoder, TheDecoderHoldsAnEscapeUntilTold) {
    KeyDecoder decoder;
    decoder.feed(0x1B);
    // Nothing is queued yet, so pending is how a caller learns that a timeout is still owed.
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.queued(), 0u);
    decoder.feed('l');   // still within the wait: ALT-L
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(drain(decoder), Keys{0x2600});

    decoder.feed(0x1B);
    decoder.timeout();
    decoder.feed('l');   // after the wait: ESC, then an ordinary l
    EXPECT_EQ(drain(decoder), (Keys{0x1B, 'l'}));
}

TEST(KeyDecoder, UnknownAndBrokenSequencesLoseNoKeysAfterThem) {
    // A sequence that is not understood is swallowed up to its final byte and gives no key. A
    // control byte or a new ESC inside it ends it early and is then handled itself, so Enter and
    // Up still arrive. The huge parameter must not overflow or spoil the Up key.
    check({
        {"device attributes answer", "\x1b[?1;2cA", {'A'}},
        {"unknown tilde number", "\x1b[200~b", {'b'}},
        {"bracketed paste markers", "\x1b[200~hi\x1b[201~", {'h', 'i'}},
        {"cut short by a control", "\x1b[1\r", {0x0D}},
        {"cut short by ESC", "\x1b[1;\x1b[A", {0x4800}},
        {"overlong sequence", "\x1b[" + std::string(40, '1') + "~b", {'b'}},
        {"too many parameters", "\x1b[1;2;3;4;5;6~b", {'b'}},
        {"huge parameter", "\x1b[99999999999A", {0x4800}},
    });
}

TEST(KeyDecoder, TheQueueIsBounded) {
    KeyDecoder decoder;
    // More than the queue holds: the surplus keys are dropped, and once it is drained new ones are
    // accepted again.
    for (int i = 0; i < 200; ++i) decoder.feed('x');
    EXPECT_EQ(decoder.queued(), KeyDecoder::kMaxQueued);
    EXPECT_EQ(drain(decoder).size(), KeyDecoder::kMaxQueued);
    decoder.feed('y');
    EXPECT_EQ(decoder.pop(), 'y');
}

TEST(KeyboardInput, ReadsAPipeAndResolvesTheEscapeByTime) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    KeyboardInput input(pipe_fds[0]);
    // F1, the letter a and a lone ESC at the end, which has to wait for its deadline.
    ASSERT_EQ(::write(pipe_fds[1], "\x1bOPa\x1b", 5), 5);
    input.pump(1000);
    EXPECT_EQ(input.next_key(), 0x3B00);
    EXPECT_EQ(input.next_key(), 'a');
    EXPECT_FALSE(input.next_key().has_value());
    ASSERT_TRUE(input.escape_deadline_ms().has_value());
    EXPECT_EQ(*input.escape_deadline_ms(), 1000 + KeyDecoder::kEscapeWaitMs);
    // The pipe is empty but its writer is still open, so pump must come back without blocking. The
    // deadline is 1000 plus 50: at 1049 the ESC is still held, and at 1050 it is a key.
    input.pump(1049);
    EXPECT_FALSE(input.key_waiting());
    input.pump(1050);
    EXPECT_EQ(input.next_key(), 0x1B);
    EXPECT_FALSE(input.escape_deadline_ms().has_value());

    // At end of input the descriptor is no longer offered for polling.
    EXPECT_EQ(input.fd(), pipe_fds[0]);
    ::close(pipe_fds[1]);
    // With the write end closed and nothing left to read, this pump meets the end of input.
    input.pump(2000);
    EXPECT_TRUE(input.closed());
    EXPECT_EQ(input.fd(), -1);
    ::close(pipe_fds[0]);
}

}  // namespace
}  // namespace zq::platform

namespace zq::platform {
namespace {

TEST(KeyboardInputTest, ALongPipedScriptLosesNoKeys) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string script;
    // 500 keys are more than the decoder's queue can take, so pump has to leave the rest in the
    // pipe until there is room.
    for (int i = 0; i < 500; ++i) script += static_cast<char>('a' + i % 26);
    ASSERT_EQ(::write(fds[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
    ::close(fds[1]);
    KeyboardInput input(fds[0]);
    std::string got;
    // The limit on turns makes the test fail and not hang if the end of input is never reported.
    for (int turn = 0; turn < 100 && !input.closed(); ++turn) {
        input.pump(turn);
        while (auto key = input.next_key()) got += static_cast<char>(*key);
    }
    EXPECT_EQ(got, script);
    ::close(fds[0]);
}

TEST(KeyDecoder, NamedHotKeysAreTheAltLettersAndFunctionKeys) {
    using namespace key;
    // The letters are upper case here and lower case in the scan code test, so alt_key has to
    // accept both.
    for (auto [letter, code] : {std::pair{'B', kAltB}, {'C', kAltC}, {'D', kAltD}, {'F', kAltF}, {'H', kAltH},
                                {'L', kAltL}, {'N', kAltN}, {'O', kAltO}, {'P', kAltP}, {'R', kAltR},
                                {'S', kAltS}, {'T', kAltT}, {'X', kAltX}, {'Z', kAltZ}})
        EXPECT_EQ(alt_key(letter), code) << letter;
    EXPECT_EQ(function_key(2), kF2);
    EXPECT_EQ(function_key(2, Modifier::Alt), kAltF2);
}

}  // namespace
}  // namespace zq::platform
