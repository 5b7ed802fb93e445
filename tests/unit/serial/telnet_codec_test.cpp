/*
 * Drives the telnet codec with byte strings and compares what reaches the board with what goes out
 * on the wire. A Recorder stands on the codec's output side and collects the two streams
 * separately. Most tests start the codec, feed it a client's answer to the opening offers, clear
 * the recorded replies and only then feed or send the bytes under test. Which answer is fed
 * decides between binary mode and text mode, and so which CR rules apply.
 */
#include "serial/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq::serial {
namespace {

using namespace std::string_literals;

const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe", SB = "\xfa", SE = "\xf0";
// BINARY is a zero byte and needs the s suffix: built from a plain literal, the string would end
// at that byte and be empty.
const std::string BINARY = "\x00"s, ECHO = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1f";

std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Both handlers append, so output spread over several calls is compared as one stream. Clearing
// sent after the negotiation leaves only the replies a case provokes.
struct Recorder final : TelnetSink {
    void on_data(std::span<const std::uint8_t> b) override { data.append(b.begin(), b.end()); }
    void on_send(std::span<const std::uint8_t> b) override { sent.append(b.begin(), b.end()); }
    std::string data, sent;
};

// The comparison is exact, so the order of the offers counts as well as their content.
const std::string kOffers = IAC + WILL + BINARY + IAC + DO + BINARY + IAC + WILL + SGA + IAC + WILL + ECHO;
// DO accepts a WILL and WILL accepts a DO, so this string agrees to each of the four offers, with
// binary on in both directions.
const std::string kAgree = IAC + DO + BINARY + IAC + WILL + BINARY + IAC + DO + SGA + IAC + DO + ECHO;
// Refuses binary both ways but accepts the other two options, which leaves the codec in text mode,
// where CR NUL and CR LF each stand for one CR.
const std::string kRefuseBinary = IAC + DONT + BINARY + IAC + WONT + BINARY + IAC + DO + SGA + IAC + DO + ECHO;

TEST(TelnetCodec, OpensWithItsOffers) {
    Recorder sink;
    TelnetCodec codec{sink};
    codec.start();
    EXPECT_EQ(sink.sent, kOffers);
    sink.sent.clear();
    codec.feed(bytes(kAgree));
    EXPECT_EQ(sink.sent, "");   // acknowledgements need no answer
    EXPECT_TRUE(codec.binary_from_client());
    EXPECT_TRUE(codec.binary_to_client());
}

// Each case: the client's answer to the offers, then the bytes fed (one string per read),
// then what the board receives and what goes back on the wire after the negotiation.
struct Transcript {
    const char* name;
    std::string negotiation;
    // Each string is a separate feed call, so an unfinished command or a CR at the end of one must
    // be remembered until the next.
    std::vector<std::string> reads;
    std::string data;
    std::string replies;
};

TEST(TelnetCodec, InputTranscripts) {
    // In "command split across reads" the first read ends after IAC WILL; the next supplies NAWS,
    // which draws IAC DONT NAWS, and the x after it is data. In the oversized case the 30000 bytes
    // of 0xff form 15000 escaped pairs, so the IAC that follows them starts a fresh command and
    // its SE ends the subnegotiation. The literal "a\xff" "b" is in two pieces because b would
    // otherwise be read as another hex digit.
    const std::vector<Transcript> cases{
        {"IAC doubled", kAgree, {"a" + IAC + IAC + "b"}, "a\xff" "b", ""},
        {"IAC split across reads", kAgree, {"a" + IAC, IAC + "b"}, "a\xff" "b", ""},
        {"command split across reads", kAgree, {IAC + WILL, NAWS + "x"}, "x", IAC + DONT + NAWS},
        {"binary keeps CR NUL", kAgree, {"\r"s + '\0' + "\r\n"}, "\r"s + '\0' + "\r\n", ""},
        {"CR NUL is CR", kRefuseBinary, {"a\r"s + '\0' + "b"}, "a\rb", ""},
        {"CR LF is CR", kRefuseBinary, {"a\r\nb"}, "a\rb", ""},
        {"CR then NUL in the next read", kRefuseBinary, {"a\r", "\0b"s}, "a\rb", ""},
        {"lone LF and NUL kept", kRefuseBinary, {"\n"s + '\0'}, "\n"s + '\0', ""},
        {"other options refused", kAgree, {IAC + WILL + TTYPE + IAC + DO + NAWS}, "", IAC + DONT + TTYPE + IAC + WONT + NAWS},
        {"subnegotiation swallowed", kAgree, {"a" + IAC + SB + TTYPE + "\x00xterm"s + IAC + SE + "b"}, "ab", ""},
        {"IAC doubled inside a subnegotiation", kAgree, {"a" + IAC + SB + TTYPE + "x" + IAC + IAC + "y" + IAC + SE + "b"},
         "ab", ""},
        {"oversized subnegotiation skipped", kAgree,
         {"a" + IAC + SB + NAWS, std::string(40000, 'z'), std::string(30000, '\xff'), IAC + SE + "b"}, "ab", ""},
        {"IAC commands dropped", kAgree, {"a" + IAC + "\xf1" + IAC + "\xf3" + "b"}, "ab", ""},
    };
    for (const Transcript& c : cases) {
        Recorder sink;
        TelnetCodec codec{sink};
        codec.start();
        codec.feed(bytes(c.negotiation));
        sink.sent.clear();
        for (const std::string& read : c.reads) codec.feed(bytes(read));
        EXPECT_TRUE(sink.data == c.data) << c.name << ": " << sink.data.size() << " bytes";
        EXPECT_EQ(sink.sent, c.replies) << c.name;
    }
}

TEST(TelnetCodec, OutputEscaping) {
    struct Case {
        const char* name;
        std::string negotiation;
        std::string board;
        std::string wire;
    };
    // A CR at the end of a send gets its NUL at once and is not held back to see whether LF
    // follows. With no answer from the client the codec escapes as in text mode, so binary output
    // has to wait for the client's agreement.
    const std::vector<Case> cases{
        {"binary doubles IAC only", kAgree, "\r\xff\n", "\r\xff\xff\n"},
        {"text mode: lone CR gets NUL", kRefuseBinary, "a\rb\r", "a\r"s + '\0' + "b\r" + '\0'},
        {"text mode: CR LF kept", kRefuseBinary, "a\r\n", "a\r\n"},
        {"text mode: IAC doubled", kRefuseBinary, "\xff", "\xff\xff"},
        {"before any answer: text mode", "", "\r", "\r"s + '\0'},
    };
    for (const Case& c : cases) {
        Recorder sink;
        TelnetCodec codec{sink};
        codec.start();
        codec.feed(bytes(c.negotiation));
        sink.sent.clear();
        codec.send(bytes(c.board));
        EXPECT_EQ(sink.sent, c.wire) << c.name;
    }
}

TEST(TelnetCodec, AllByteValuesSurviveBinaryMode) {
    Recorder sink;
    TelnetCodec codec{sink};
    codec.start();
    codec.feed(bytes(kAgree));
    sink.sent.clear();
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    codec.send(bytes(all));
    // The wire form fed back through a second codec gives the bytes again.
    Recorder peer_sink;
    // This codec is not started; the agreement alone puts it in the mode for reading the wire
    // form. Its own replies are cleared and play no part in the result.
    TelnetCodec peer{peer_sink};
    peer.feed(bytes(kAgree));
    peer_sink.sent.clear();
    peer.feed(bytes(sink.sent));
    EXPECT_EQ(peer_sink.data, all);
}

}  // namespace
}  // namespace zq::serial
