/*
 * Sends files through zmodem_send_files to a scripted receiver that plays the far end of the line,
 * then compares what it recorded with what was sent. A test sets the receiver's behaviour (buffer
 * size, interruption, resume position, skipping) and adds its files before run(), and reads the
 * recorded headers, subpackets and data afterwards. The block length and file information helpers
 * are called directly, without a line.
 */
#include "transfer/zmodem_send.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "peer_line.h"
#include "zmodem_peers.h"

namespace zq::transfer {
namespace {

using testing::ScriptedZmodemReceiver;
using testing::TransferBench;
using namespace zmodem;

// A receiver buffer of 0 sets no limit, so the rate alone decides: 300 gives 256, 1200 already the
// full 1024. A nonzero buffer caps that: 38400 with 512 gives 512.
TEST(ZmodemSend, BlockLengthFollowsRateAndReceiver) {
    struct Case {
        std::uint32_t rate;
        std::uint16_t buffer;
        std::uint16_t expected;
    } cases[] = {{110, 0, 128}, {300, 0, 256}, {1200, 0, 1024}, {2400, 0, 1024}, {38400, 0, 1024}, {38400, 512, 512}};
    for (const auto& c : cases) EXPECT_EQ(zmodem_block_max(c.rate, c.buffer), c.expected) << c.rate << " " << c.buffer;
}

TEST(ZmodemSend, FileInfoLayout) {
    auto info = build_file_info("a.zip", 1234, 8);
    ASSERT_EQ(info.size(), 1024u);
    // The length goes out in decimal, the time in octal, so 8 becomes "10". The literal is split
    // because "\01234" would be read as the escape \012 followed by "34", and the explicit 14
    // keeps the embedded NULs.
    EXPECT_EQ(std::string(info.begin(), info.begin() + 15), std::string("a.zip\0" "1234 10\0", 14) + '\0');
}

std::string pattern(std::size_t length, int seed) {
    std::string data;
    // 13 is odd, so any 256 consecutive bytes take every value once, including the control bytes
    // ZMODEM must escape.
    for (std::size_t i = 0; i < length; ++i) data.push_back(static_cast<char>(i * 13 + static_cast<std::size_t>(seed)));
    return data;
}

struct SendBench : TransferBench {
    ScriptedZmodemReceiver receiver;
    std::vector<std::filesystem::path> files;
    std::vector<std::string> contents;
    SendBench() {
        // By reference, so that the records end up in this member and not in a copy the tests
        // cannot see.
        line->peer = std::ref(receiver);
        context.link.line_rate = 38400;
    }
    void add(const std::string& name, std::string data) {
        // The file is written before the move, which leaves data unspecified; files[i] and
        // contents[i] stay a pair.
        files.push_back(node.folder.write(name, data));
        contents.push_back(std::move(data));
    }
    ZmodemSendReport run() { return zmodem_send_files(context, files); }
};

TEST(ZmodemSend, BatchEachFileItsOwnStartOneFinish) {
    SendBench bench;
    bench.add("ONE.BIN", pattern(3000, 1));
    bench.add("TWO.BIN", pattern(2048, 2));  // a multiple of the block: ends with an empty ZCRCE
    auto report = bench.run();
    EXPECT_TRUE(report.all_sent());
    EXPECT_EQ(report.sent.size(), 2u);
    EXPECT_EQ(bench.receiver.received, bench.contents);
    EXPECT_EQ(bench.receiver.names, (std::vector<std::string>{"one.bin", "two.bin"}));
    EXPECT_EQ(bench.receiver.raw_zrqinit, 2u);
    EXPECT_EQ(std::count(bench.receiver.headers.begin(), bench.receiver.headers.end(), ZFIN), 1);
    EXPECT_EQ(bench.receiver.headers.back(), ZFIN);
    EXPECT_FALSE(bench.receiver.cancelled) << "no cancel between files";
    EXPECT_EQ(bench.receiver.subpacket_sizes.back(), 0u);
    EXPECT_EQ(bench.receiver.subpacket_ends.back(), ZCRCE);
    EXPECT_TRUE(bench.state.transfer_ok);
    EXPECT_EQ(bench.line->sent.substr(0, 3), "rz\r");
}

TEST(ZmodemSend, StreamedSubpacketsGoOutInFewWrites) {
    for (std::uint32_t rate : {0u, 38400u}) {
        SCOPED_TRACE(rate);
        SendBench bench;
        bench.context.link.line_rate = rate;  // 0: a socket, gathered up to 32 KiB
        bench.add("BULK.BIN", pattern(200 * 1024, 8));
        ASSERT_TRUE(bench.run().all_sent());
        EXPECT_EQ(bench.receiver.received, bench.contents);
        // 200 full blocks of 1024 and the empty one that ends the file.
        EXPECT_EQ(bench.receiver.subpacket_sizes.size(), 201u);
        // Fewer writes than the 201 subpackets, so several must share a write even at 38400.
        EXPECT_LT(bench.line->writes, rate == 0 ? 40u : 130u);
    }
}

TEST(ZmodemSend, ReceiverBufferLimitsBlocksAndWaitsEachOne) {
    SendBench bench;
    bench.receiver.buffer_length = 512;
    bench.add("WIN.BIN", pattern(2000, 3));
    EXPECT_TRUE(bench.run().all_sent());
    EXPECT_EQ(bench.receiver.received, bench.contents);
    // 2000 = 3 * 512 + 464; each full block asks for an answer with ZCRCW, and the short last one
    // ends the frame, so no empty subpacket follows.
    EXPECT_EQ(bench.receiver.subpacket_sizes, (std::vector<std::size_t>{512, 512, 512, 464}));
    EXPECT_EQ(bench.receiver.subpacket_ends, (std::vector<std::uint8_t>{ZCRCW, ZCRCW, ZCRCW, ZCRCE}));
}

TEST(ZmodemSend, PositionRequestMidStreamResendsFromThereWithShorterBlocks) {
    SendBench bench;
    bench.receiver.interrupt_at = 4096;
    bench.add("RPOS.BIN", pattern(10000, 4));
    EXPECT_TRUE(bench.run().all_sent());
    EXPECT_EQ(bench.receiver.received, bench.contents);
    // After the request the block length is a quarter, and grows back by doubling.
    auto& sizes = bench.receiver.subpacket_sizes;
    auto first_short = std::find(sizes.begin(), sizes.end(), 256u);
    ASSERT_NE(first_short, sizes.end());
    // The search starts at the first 256, so the 512 found here was sent after the drop.
    EXPECT_NE(std::find(first_short, sizes.end(), 512u), sizes.end());
}

TEST(ZmodemSend, PositionRequestHitOrLostOnTheLineIsAskedForAgain) {
    using Interruption = ScriptedZmodemReceiver::Interruption;
    for (auto interruption : {Interruption::Hit, Interruption::Lost}) {
        SCOPED_TRACE(interruption == Interruption::Hit ? "hit" : "lost");
        SendBench bench;
        // With a window the sender waits for the receiver after each one, so a lost answer is a
        // time-out there.
        bench.receiver.buffer_length = 1024;
        bench.receiver.interrupt_at = 4096;
        bench.receiver.interruption = interruption;
        bench.add("HIT.BIN", pattern(10000, 7));
        EXPECT_TRUE(bench.run().all_sent());
        EXPECT_EQ(bench.receiver.received, bench.contents);
        // One ZNAK from the sender is enough to get the position again, whether the request was
        // damaged or never came.
        EXPECT_EQ(std::count(bench.receiver.headers.begin(), bench.receiver.headers.end(), ZNAK), 1);
        EXPECT_FALSE(bench.receiver.cancelled);
    }
}

TEST(ZmodemSend, ResumeAtTheReceiversPosition) {
    SendBench bench;
    bench.receiver.resume_at = 1500;
    bench.add("PART.BIN", pattern(4000, 5));
    EXPECT_TRUE(bench.run().all_sent());
    ASSERT_EQ(bench.receiver.received.size(), 1u);
    // Sending starts at 1500, so only the remaining 2500 bytes are the sender's to deliver.
    EXPECT_EQ(bench.receiver.received[0].substr(1500), bench.contents[0].substr(1500));
}

TEST(ZmodemSend, SkippedFileThenTheNext) {
    SendBench bench;
    bench.receiver.skip_first = true;
    bench.add("HAVE.BIN", "x");
    bench.add("NEW.BIN", pattern(100, 6));
    auto report = bench.run();
    // A file the receiver declines does not count as a failure.
    EXPECT_TRUE(report.all_sent());
    EXPECT_EQ(report.skipped.size(), 1u);
    EXPECT_EQ(report.sent, std::vector<std::filesystem::path>{bench.files[1]});
    EXPECT_EQ(bench.receiver.received, std::vector<std::string>{bench.contents[1]});
}

TEST(ZmodemSend, NoReceiverFails) {
    SendBench bench;
    bench.line->peer = nullptr;
    bench.add("LOST.BIN", "x");
    auto report = bench.run();
    EXPECT_FALSE(report.all_sent());
    EXPECT_FALSE(report.started);
    EXPECT_FALSE(bench.state.transfer_ok);
}

}  // namespace
}  // namespace zq::transfer
