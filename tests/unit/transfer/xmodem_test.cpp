/*
 * Exercises the XMODEM block builder and the receive and send engines against a scripted far end.
 * The bench line hands what an engine writes to its peer callback, takes the returned bytes as the
 * answer, and keeps the written bytes in sent for comparison. Mode flags and an open file
 * descriptor go in through bench.state, and the outcome is read back from the same state, so a
 * test must fill it before calling the engine. The expected bytes come from the real block
 * builder, whose layout the first test pins down with literal values.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "peer_line.h"
#include "transfer/crc.h"
#include "transfer/xmodem.h"
#include "transfer/xmodem_block.h"

namespace zq::transfer {
namespace {

using testing::bytes_of;
using testing::TransferBench;
using namespace xmodem;

// Pads short data up to size through the builder, so callers can pass just the tail of a file. The
// exchange tests below therefore check the conversation and the file, and leave the block layout
// to XmodemBlock.
std::string block(std::uint8_t number, std::string_view data, std::size_t size, bool crc) {
    std::vector<std::uint8_t> out;
    xmodem_build_block(out, number,
                       std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                       size, crc);
    return bytes_of(out);
}

// A file that cannot be opened reads as empty text, the same as an empty file, so a test for
// absence has to use access() instead.
std::string file_text(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

TEST(XmodemBlock, CrcAndLayout) {
    // "123456789" is the customary check input for CRC algorithms, and 31C3h is the known result
    // for the XMODEM variant.
    const std::string digits = "123456789";
    EXPECT_EQ(crc16(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(digits.data()), 9)), 0x31C3);

    // Number 255 puts FFh and its complement 00h in the header. The size is 3 header bytes, 128 of
    // data and 2 of CRC, which makes 133.
    std::string crc_block = block(255, "AB", 128, true);
    ASSERT_EQ(crc_block.size(), 133u);
    // The literal is split so that the hex escape does not swallow "AB" as more digits, and the
    // explicit length 5 keeps the zero byte from ending the string.
    EXPECT_EQ(crc_block.substr(0, 5), std::string("\x01\xff\x00" "AB", 5));
    EXPECT_EQ(crc_block.substr(5, 126), std::string(126, '\x1a'));

    std::string sum_block = block(1, std::string(128, '\x02'), 128, false);
    ASSERT_EQ(sum_block.size(), 132u);
    EXPECT_EQ(static_cast<std::uint8_t>(sum_block.back()), 0x00);  // 128 x 2 wraps to 0

    // A 1K block differs in its first byte, 02h instead of 01h. Its size is 3 + 1024 + 2 = 1029.
    std::string one_k = block(2, "x", 1024, true);
    ASSERT_EQ(one_k.size(), 1029u);
    EXPECT_EQ(one_k[0], '\x02');
}

// A sender that answers each of the receiver's control bytes with the next step of its script.
struct ScriptedSender {
    std::vector<std::string> steps;
    std::size_t next = 0;
    // Takes one step per call whatever the receiver wrote, and returns nothing once the script is
    // used up.
    std::string operator()(std::string_view) { return next < steps.size() ? steps[next++] : std::string(); }
};

struct ReceiveCase {
    const char* name;
    bool crc;
    std::vector<std::string> steps;
    // Zero for success, 1 for failure; transfer_ok is expected to agree with it.
    std::uint16_t result;
    std::string file;      // expected contents after a success
    std::string replies;   // the receiver's bytes, in order
};

TEST(XmodemReceive, ExchangesFromTable) {
    const std::string a(128, 'a'), b(128, 'b'), k(1024, 'k');
    std::string corrupt = block(1, a, 128, true);
    // Offset 10 is data byte 7, after the three header bytes. The block number stays valid, so the
    // CRC is what has to catch the change.
    corrupt[10] ^= 0x01;
    const std::string ack(1, ACK), nak(1, NAK), eot(1, EOT), can(1, CAN);
    // Each reply string starts with the opening request, "C" for CRC or NAK for checksum, followed
    // by one answer per step. Two good blocks and an EOT thus give "C" and three ACKs. A fatal
    // step is answered with two CANs.
    std::vector<ReceiveCase> cases = {
        {"two CRC blocks", true, {block(1, a, 128, true), block(2, b, 128, true), eot}, 0, a + b, "C" + ack + ack + ack},
        {"checksum mode starts with NAK", false, {block(1, a, 128, false), eot}, 0, a, nak + ack + ack},
        {"1K block in a 128 receive", true, {block(1, k, 1024, true), eot}, 0, k, "C" + ack + ack},
        {"repeat acknowledged, not written", true, {block(1, a, 128, true), block(1, a, 128, true), eot}, 0, a,
         "C" + ack + ack + ack},
        {"bad CRC refused, then taken", true, {corrupt, block(1, a, 128, true), eot}, 0, a, "C" + nak + ack + ack},
        {"skipped block is fatal", true, {block(1, a, 128, true), block(3, b, 128, true)}, 1, "",
         "C" + ack + can + can},
        {"sender cancels", true, {block(1, a, 128, true), can}, 1, "", "C" + ack + can + can},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferBench bench;
        ScriptedSender sender{c.steps};
        // std::ref makes the line call this very object and not a copy, so the sender must live
        // until xmodem_receive returns.
        bench.line->peer = std::ref(sender);
        std::string path = bench.node.folder.dir() + "UP.BIN";
        bench.state.crc_mode = c.crc;
        // The engine takes over an already open descriptor and resets the field to -1 when it is
        // done with it. O_EXCL makes sure the file is new.
        bench.state.transfer_file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        bench.context.receive_path = path;
        EXPECT_EQ(xmodem_receive(bench.context, "UP.BIN"), c.result);
        EXPECT_EQ(bench.line->sent, c.replies);
        EXPECT_EQ(bench.state.transfer_file, -1);
        EXPECT_EQ(bench.state.transfer_ok, c.result == 0);
        EXPECT_FALSE(bench.state.transfer_active);
        if (c.result == 0) {
            EXPECT_EQ(file_text(path), c.file);
            // The scripted exchange may take no measurable time, yet a success counts at least one
            // second.
            EXPECT_GE(bench.state.transfer_seconds, 1u);
        } else {
            EXPECT_NE(::access(path.c_str(), F_OK), 0) << "a failed upload is removed";
        }
    }
}

TEST(XmodemReceive, BlockNumbersWrapPastZero) {
    TransferBench bench;
    ScriptedSender sender;
    std::string expected;
    // 258 blocks carry the one-byte number through 255, 0, 1 and 2. Each block is filled with its
    // own number, so a lost, repeated or misplaced neighbour changes the file text.
    for (int n = 1; n <= 258; ++n) {
        std::string data(128, static_cast<char>(n));
        expected += data;
        sender.steps.push_back(block(static_cast<std::uint8_t>(n), data, 128, true));
    }
    sender.steps.push_back(std::string(1, EOT));
    bench.line->peer = std::ref(sender);
    std::string path = bench.node.folder.dir() + "WRAP.BIN";
    bench.state.crc_mode = true;
    bench.state.transfer_file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    EXPECT_EQ(xmodem_receive(bench.context, "WRAP.BIN"), 0);
    EXPECT_EQ(file_text(path), expected);
    // The progress counter keeps the full count of 258, where the number byte on the wire has
    // wrapped to 2.
    EXPECT_EQ(bench.node->console.transfer.xfer_block, 258u);
}

TEST(XmodemReceive, FullDiskFailsTheTransfer) {
    TransferBench bench;
    ScriptedSender sender{{block(1, std::string(128, 'a'), 128, true), std::string(1, EOT)}};
    bench.line->peer = std::ref(sender);
    bench.state.crc_mode = true;
    // On Linux, writes to /dev/full fail with "no space left", which imitates a full disk without
    // filling one.
    bench.state.transfer_file = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(bench.state.transfer_file, 0);
    EXPECT_EQ(xmodem_receive(bench.context, "FULL.BIN"), 1);
    EXPECT_FALSE(bench.state.transfer_ok);
    EXPECT_EQ(bench.line->sent.substr(0, 1), "C");
    EXPECT_NE(bench.line->sent.find(static_cast<char>(CAN)), std::string::npos);
}

// A receiver that answers every block it gets with the same byte.
struct SendBench : TransferBench {
    std::string path;
    explicit SendBench(const std::string& contents) {
        path = node.folder.dir() + "DOWN.BIN";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(contents.data(), 1, contents.size(), f);
            // Closing flushes the buffered bytes to the file before it is opened again for the
            // engine.
            std::fclose(f);
        }
        state.transfer_file = ::open(path.c_str(), O_RDONLY);
    }
};

TEST(XmodemSend, BlocksPaddedThenEndOfFile) {
    // 1028 bytes make eight full 128-byte blocks and a ninth that holds "tail" and padding. In 1K
    // mode they make two blocks, the second still 1024 bytes long.
    const std::string contents = std::string(1024, 'x') + "tail";
    struct Case {
        const char* name;
        bool one_k;
        char request;
        std::string expected;
    } cases[] = {
        {"CRC 128", false, 'C', ""},
        {"checksum 128", false, static_cast<char>(NAK), ""},
        {"1K CRC", true, 'C', block(1, contents.substr(0, 1024), 1024, true) + block(2, "tail", 1024, true)},
    };
    cases[0].expected.clear();
    // For n = 8, substr returns just the four bytes that are left, and block() pads them.
    for (int n = 0; n < 9; ++n)
        cases[0].expected += block(static_cast<std::uint8_t>(n + 1), contents.substr(n * 128, 128), 128, true);
    for (int n = 0; n < 9; ++n)
        cases[1].expected += block(static_cast<std::uint8_t>(n + 1), contents.substr(n * 128, 128), 128, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SendBench bench(contents);
        bench.state.one_k_mode = c.one_k;
        // The receiver's opening byte is queued before the engine starts. It selects the check:
        // "C" asks for CRC, NAK for a checksum.
        bench.line->give(std::string(1, c.request));
        bench.line->peer = [](std::string_view) { return std::string(1, ACK); };
        EXPECT_EQ(xmodem_send(bench.context, "DOWN.BIN"), 0);
        EXPECT_EQ(bench.line->sent, c.expected + std::string(1, EOT));
        EXPECT_TRUE(bench.state.transfer_ok);
        EXPECT_EQ(bench.state.transfer_file, -1);
    }
}

TEST(XmodemSend, UnacknowledgedEndOfFileStillSucceeds) {
    SendBench bench("abc");
    bench.line->give("C");
    bench.line->peer = [](std::string_view written) {
        // A lone byte is the EOT and is refused; anything longer is a block and is accepted.
        return written.size() > 1 ? std::string(1, ACK) : std::string(1, NAK);
    };
    EXPECT_EQ(xmodem_send(bench.context, "DOWN.BIN"), 0);
    // Ten refused EOTs end the attempt, and the result is still success because the data block was
    // acknowledged.
    EXPECT_EQ(bench.line->sent, block(1, "abc", 128, true) + std::string(10, EOT));
}

TEST(XmodemSend, RefusingReceiverTogglesChecksThenGivesUp) {
    SendBench bench(std::string(2000, 'y'));
    bench.state.one_k_mode = true;
    bench.line->give("C");
    bench.line->peer = [](std::string_view written) {
        // Blocks are refused and single bytes get no answer, so the closing CAN ends the exchange.
        return written.size() > 1 ? std::string(1, NAK) : std::string();
    };
    EXPECT_EQ(xmodem_send(bench.context, "DOWN.BIN"), 1);
    // Five CRC 1K blocks, then checksum 128-byte blocks after the fifth refusal, then one CAN.
    std::string expected;
    for (int n = 0; n < 5; ++n) expected += block(1, std::string(1024, 'y'), 1024, true);
    // The switch restarts nothing: block 1 was never accepted, so it is sent again from offset 0
    // with the first 128 bytes. Eleven refusals in all, 5 + 6, end the transfer.
    for (int n = 0; n < 6; ++n) expected += block(1, std::string(128, 'y'), 128, false);
    EXPECT_EQ(bench.line->sent, expected + std::string(1, CAN));
    EXPECT_FALSE(bench.state.transfer_ok);
}

// An empty file produces no padded block, so the EOT is the whole transmission.
TEST(XmodemSend, EmptyFileSendsOnlyTheEnd) {
    SendBench bench("");
    bench.line->give("C");
    bench.line->peer = [](std::string_view) { return std::string(1, ACK); };
    EXPECT_EQ(xmodem_send(bench.context, "DOWN.BIN"), 0);
    EXPECT_EQ(bench.line->sent, std::string(1, EOT));
}

TEST(TransferTimes, SuccessWithinOneSecondCountsOne) {
    TransferState state;
    state.transfer_start_time = 1000;
    finish_transfer_times(state, 1000, true);
    EXPECT_EQ(state.transfer_seconds, 1u);
    // The same state is used again on purpose: each call must replace the seconds, not add to
    // them. The failed transfer gets 0 where the successful one got 1, and 1042 - 1000 gives 42.
    finish_transfer_times(state, 1000, false);
    EXPECT_EQ(state.transfer_seconds, 0u);
    finish_transfer_times(state, 1042, true);
    EXPECT_EQ(state.transfer_seconds, 42u);
}

}  // namespace
}  // namespace zq::transfer
