/*
 * Exercises the SeaLink sender and receiver against scripted peers on a bench line, along with the
 * file header, answer numbering and block reader beneath them. Sender tests plug in a
 * ReceivingPeer, which cuts what the sender writes into blocks, records their numbers and returns
 * the answers a lambda picks. Receiver tests plug in a ScriptedSender, which hands over one
 * prepared step per write. The peer has to be attached, and a sender's first request queued,
 * before the transfer call, because that call runs the whole exchange before it returns.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "peer_line.h"
#include "test_files.h"
#include "transfer/sealink.h"
#include "transfer/sealink_block.h"
#include "transfer/xmodem_block.h"

namespace zq::transfer {
namespace {

using testing::bytes_of;
using testing::TransferBench;
using namespace xmodem;

// The block carries 128 data bytes even when data is shorter, as in block(5, "data"). With a CRC
// that makes 3 header bytes + 128 + 2 = 133 bytes, the size ReceivingPeer cuts off; with a
// checksum it is 132.
std::string block(std::uint8_t number, std::string_view data, bool crc = true) {
    std::vector<std::uint8_t> out;
    xmodem_build_block(out, number,
                       std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                       128, crc);
    return bytes_of(out);
}

// The file header travels as the data of an ordinary block numbered 0, so it gets the same check
// bytes as file data.
std::string block_zero(std::uint32_t length, const std::string& name, bool crc = true) {
    SealinkFileHeader header;
    header.length = length;
    header.name = name;
    header.program = "OTHER 1.0";
    auto encoded = header.encode();
    return block(0, bytes_of(encoded), crc);
}

// An answer is three bytes: its kind, the block number's low byte and that byte's complement.
// answer('C', 1) is 'C', 0x01, 0xFE, and the two number bytes add up to 0xFF.
std::string answer(char kind, int number) {
    return {kind, static_cast<char>(number), static_cast<char>(0xFF - (number & 0xFF))};
}

// A file that cannot be opened reads as empty text, so the tests check through folder_names that a
// file exists.
std::string file_text(const std::filesystem::path& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // A directory iterator gives entries in no fixed order; sorting lets the tests compare whole
    // lists.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SealinkBlock, FileHeaderFieldsAreBounded) {
    SealinkFileHeader header;
    header.length = 0x01020304;
    header.dos_time = 0xBEEF;
    header.name = "A-VERY-LONG-NAME.TXT";  // longer than its field
    header.program = "ZQ-BBS V3.2A";
    auto encoded = header.encode();
    // Numbers are stored low byte first: 0x01020304 puts 0x04 at offset 0 and 0x01 at offset 3,
    // and the time follows at offset 4.
    EXPECT_EQ(encoded[0], 0x04);
    EXPECT_EQ(encoded[3], 0x01);
    EXPECT_EQ(encoded[4], 0xEF);
    // The name field takes offsets 8 to 24. Sixteen characters fit before the last byte, which
    // stays 0, so the name is cut to A-VERY-LONG-NAME.
    EXPECT_EQ(encoded[8 + 16], 0) << "the name keeps its NUL";
    EXPECT_EQ(encoded[40], 0) << "fast mode is never asked for";
    SealinkFileHeader decoded = SealinkFileHeader::decode(encoded);
    EXPECT_EQ(decoded.length, header.length);
    EXPECT_EQ(decoded.name, "A-VERY-LONG-NAME");
    EXPECT_EQ(decoded.program, "ZQ-BBS V3.2A");

    // Fields without a NUL end at their width; drive and folder parts of a name are dropped.
    std::array<std::uint8_t, 128> raw{};
    // Offsets 8 to 40 are filled so that neither text field has a terminator. The path then covers
    // 16 of the name's 17 bytes and one X is left over, hence ONE.ZIPX; the program field is the
    // 15 bytes from 25 to 39.
    std::fill(raw.begin() + 8, raw.begin() + 41, 'X');
    std::copy_n("C:\\UP\\..\\ONE.ZIP", 16, raw.begin() + 8);
    decoded = SealinkFileHeader::decode(raw);
    EXPECT_EQ(decoded.name, "ONE.ZIPX");
    EXPECT_EQ(decoded.program, std::string(15, 'X'));
}

TEST(SealinkBlock, AnswerNumbersFromTable) {
    struct Case {
        // The newest block an answer may name. The one-byte number is placed by its distance
        // behind next, modulo 256: with next 300 (0x12C), 0x2B is 1 behind and means 299, and 0xAD
        // is 127 behind and means 173.
        std::int64_t next;
        std::uint8_t number;
        std::int64_t block;
    } cases[] = {
        {11, 7, 7}, {0, 0, 0}, {1, 0, 0}, {300, 0x2C, 300}, {300, 0x2B, 299}, {300, 0xAD, 173},
        {300, 0xAC, -1},  // 128 behind: too old to be an answer
        {0, 1, -1},       // a block not sent yet
        {5, 6, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(sealink_answer_block(c.next, c.number), c.block) << c.next << " " << int(c.number);
}

TEST(SealinkBlock, ReaderFindsBlocksInNoise) {
    using Event = SealinkBlockReader::Event;
    std::string good = block(5, "data");
    std::string bad = good;
    // Flips one bit in the data and leaves the three header bytes intact, so the reader still
    // reports Header and finds the damage only at the check bytes.
    bad[20] ^= 0x40;
    struct Case {
        const char* name;
        bool crc;
        std::string input;
        std::vector<Event> events;  // every event other than None, in order
    } cases[] = {
        {"noise then a block", true, "\x15zz" + good, {Event::Header, Event::Block}},
        {"broken pair goes on waiting", true, std::string("\x01\x05\x05") + good, {Event::Header, Event::Block}},
        {"bad check", true, bad, {Event::Header, Event::Bad}},
        {"checksum block", false, block(9, "x", false), {Event::Header, Event::Block}},
        {"end of file", true, "\x04", {Event::Eot}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SealinkBlockReader reader;
        reader.set_crc(c.crc);
        std::vector<Event> events;
        for (char byte : c.input) {
            Event event = reader.feed(static_cast<std::uint8_t>(byte));
            // A Header event leaves the choice to the caller, who makes it before feeding the next
            // byte. After take_block the data is collected and ends in Block or Bad.
            if (event == Event::Header) reader.take_block();
            if (event != Event::None) events.push_back(event);
        }
        EXPECT_EQ(events, c.events);
    }
    // A block let pass is skipped: its data is scanned as noise, so the next header is found.
    SealinkBlockReader reader;
    std::vector<Event> events;
    // The 128 q bytes hold no start byte, so scanning them as noise cannot produce a false header.
    // This reader never gets set_crc, and it still accepts the CRC block that follows.
    for (char byte : block(3, std::string(128, 'q')) + good) {
        Event event = reader.feed(static_cast<std::uint8_t>(byte));
        if (event == Event::Header && reader.number() == 3) reader.pass_block();
        else if (event == Event::Header) reader.take_block();
        if (event != Event::None) events.push_back(event);
    }
    EXPECT_EQ(events, (std::vector<Event>{Event::Header, Event::Header, Event::Block}));
    EXPECT_EQ(reader.number(), 5);
}

// A receiver on the other end of the line, seeing the blocks our sender writes as whole blocks.
struct ReceivingPeer {
    // Bytes written but not yet forming a whole block; they wait here for the next write.
    std::string pending;
    std::vector<int> blocks;  // numbers of the blocks received in order; -1 for EOT
    std::function<std::string(int)> answer_for;  // the answer to one block (or EOT, -1)
    // Runs once per write and consumes each complete block or EOT in the buffer, joining the
    // answers into one reply. Neither the number's complement nor the CRC is checked.
    std::string operator()(std::string_view written) {
        pending += written;
        std::string reply;
        for (;;) {
            // EOT counts only at the front of the buffer, where a block would start. The same
            // value inside a block's data is erased with its block and is not taken for the end of
            // the file.
            if (!pending.empty() && pending[0] == EOT) {
                pending.erase(0, 1);
                blocks.push_back(-1);
                reply += answer_for(-1);
            } else if (pending.size() >= 133 && pending[0] == SOH) {
                int number = static_cast<std::uint8_t>(pending[1]);
                pending.erase(0, 133);
                blocks.push_back(number);
                reply += answer_for(number);
            } else {
                return reply;
            }
        }
    }
};

struct SealinkSendBench : TransferBench {
    std::filesystem::path path;
    explicit SealinkSendBench(std::size_t length) {
        path = node.folder.path() / "DATA.BIN";
        std::string contents;
        // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, and each
        // 128-byte block differs from its neighbours.
        for (std::size_t i = 0; i < length; ++i) contents += static_cast<char>(i * 7);
        zq::testing::write_text(path, contents);
    }
};

TEST(SealinkSend, WindowOfSixAndNakResends) {
    SealinkSendBench bench(12 * 128);  // blocks 0..12, EOT as 13
    ReceivingPeer peer;
    int held = 0;
    bool nak_sent = false;
    int max_unanswered = 0;
    // Blocks 0 to 6 are acknowledged at once. Blocks 7, 8 and 9 get silence, which raises held to
    // 3; block 10 raises it to 4 and brings NAK 7. With nak_sent set, all later blocks are
    // acknowledged normally.
    peer.answer_for = [&](int number) -> std::string {
        if (number == -1) return answer(ACK, 13);
        // Blocks 7 and on go unanswered until block 10 is in, which is answered with NAK 7.
        if (number >= 7 && !nak_sent) {
            max_unanswered = std::max(max_unanswered, ++held);
            if (number < 10) return "";
            nak_sent = true;
            return answer(NAK, 7);
        }
        return answer(ACK, number);
    };
    // Passing a reference makes the line call this very object, so the block numbers it records
    // can be read after the transfer.
    bench.line->peer = std::ref(peer);
    bench.line->give(answer('C', 1));  // a receiver that asks for block 1 still gets block 0
    EXPECT_TRUE(sealink_send_file(bench.context, bench.path));
    // The NAK takes the sender back to block 7, and it repeats everything from there, 8 to 10
    // included, before it goes on to 11.
    std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 7, 8, 9, 10, 11, 12, -1};
    EXPECT_EQ(peer.blocks, expected);
    EXPECT_EQ(max_unanswered, 4);

    // With no number behind the answers the window stays one block wide: six blocks unanswered
    // would be sent by a wide window, so a receiver that waits for two blocks gets only one.
    SealinkSendBench plain(3 * 128);
    ReceivingPeer plain_peer;
    // A bare ACK also has to be enough for the EOT, since this peer gives the same one-byte answer
    // to everything.
    plain_peer.answer_for = [](int) { return std::string(1, ACK); };
    plain.line->peer = std::ref(plain_peer);
    plain.line->give("C");
    EXPECT_TRUE(sealink_send_file(plain.context, plain.path));
    EXPECT_EQ(plain_peer.blocks, (std::vector<int>{0, 1, 2, 3, -1}));
}

TEST(SealinkSend, EndOfBatchAndGivingUp) {
    {
        SCOPED_TRACE("end of batch: EOT until acknowledged, no block 0");
        TransferBench bench;
        ReceivingPeer peer;
        int eots = 0;
        // The first EOT is answered with another request for block 0, so the sender has to repeat
        // it; the second is acknowledged. That gives the two -1 entries below.
        peer.answer_for = [&](int) { return ++eots == 1 ? answer('C', 0) : answer(ACK, 0); };
        bench.line->peer = std::ref(peer);
        bench.line->give(answer('C', 0));
        EXPECT_TRUE(sealink_send_file(bench.context, std::nullopt));
        EXPECT_EQ(peer.blocks, (std::vector<int>{-1, -1}));
    }
    {
        SCOPED_TRACE("a receiver that refuses every data block");
        SealinkSendBench bench(300);
        ReceivingPeer peer;
        // Block 0 is accepted, so the refusals fall on block 1, the first of the three blocks that
        // 300 bytes need.
        peer.answer_for = [](int number) { return number == 0 ? std::string(1, ACK) : std::string(1, NAK); };
        bench.line->peer = std::ref(peer);
        bench.line->give("C");
        EXPECT_FALSE(sealink_send_file(bench.context, bench.path));
        // Twelve entries: block 0 once and block 1 eleven times. Each of the eleven refusals
        // counts as one error, and the eleventh ends the transfer.
        std::vector<int> expected(12, 1);
        expected[0] = 0;
        EXPECT_EQ(peer.blocks, expected) << "block 1 again after each NAK, until the eleventh";
        EXPECT_EQ(bench.node->console.transfer.xfer_errors, 11);
    }
    {
        SCOPED_TRACE("an empty file would read as the end of the batch");
        SealinkSendBench bench(0);
        bench.line->give("C");
        EXPECT_FALSE(sealink_send_file(bench.context, bench.path));
        // The request was waiting, yet nothing may be written: the refusal has to come before
        // block 0 goes out.
        EXPECT_EQ(bench.line->sent, "");
    }
    {
        SCOPED_TRACE("a receiver that never asks");
        SealinkSendBench bench(300);
        std::int64_t start = bench.node->clock.monotonic_ms();
        EXPECT_FALSE(sealink_send_file(bench.context, bench.path));
        EXPECT_EQ(bench.line->sent, "");
        // The wait for a first request is measured on the node's clock and lasts at least 30
        // seconds.
        EXPECT_GE(bench.node->clock.monotonic_ms() - start, 30000);
    }
}

// A sender that answers each of the receiver's writes with the next step of its script.
struct ScriptedSender {
    std::vector<std::string> steps;
    std::size_t next = 0;
    // What the receiver wrote is ignored: each write, whatever it holds, releases one step. The
    // scripts therefore depend on how many writes the receiver makes, and a change there shifts
    // every later step. Once the steps run out, the sender is silent.
    std::string operator()(std::string_view) { return next < steps.size() ? steps[next++] : std::string(); }
};

struct SealinkReceiveBench : TransferBench {
    std::filesystem::path folder;
    SealinkReceiveOptions options;
    SealinkReceiveBench() {
        folder = node.folder.path() / "UP";
        std::filesystem::create_directory(folder);
        options.folder = folder;
        // Matches the 03 in the file name that NeverReplacesOrReusesFiles puts into the folder
        // beforehand.
        node->config.node_number = 3;
    }
};

TEST(SealinkReceive, ExchangesFromTable) {
    const std::string a(128, 'a'), b(128, 'b');
    const std::string eot(1, EOT);
    struct Case {
        const char* name;
        // With a name given, the receiver first asks for block 1 and ignores the name in block 0;
        // without one it asks for block 0, whose name it needs.
        std::optional<std::string> given_name;
        // The receiver's opening request releases the first step. Scripts end in two EOTs because
        // the first is only answered with another request, and it takes the second to get an ACK.
        std::vector<std::string> steps;
        // In the first row the replies run: request 1, ACK 0, ACK 1, ACK 2, request 3 for the
        // first EOT, ACK 3 for the second. In the third row, block 3 arrives before block 2 and
        // gets no answer at all.
        std::string replies;
        std::optional<std::string> stored_as;  // the file's name after a success
        // The length in block 0 decides where the file ends: 200 bytes are block 1 plus the first
        // 72 of block 2. In the third row no block 0 came, so both blocks are kept whole.
        std::string contents;
        bool end_of_batch;
    } cases[] = {
        {"named file with block 0", "UP.BIN",
         {block_zero(200, "OTHER.BIN"), block(1, a), block(2, b), eot, eot},
         answer('C', 1) + answer(ACK, 0) + answer(ACK, 1) + answer(ACK, 2) + answer('C', 3) + answer(ACK, 3),
         "UP.BIN", a + b.substr(0, 72), false},
        {"batch call takes the name from block 0", std::nullopt,
         {block_zero(128, "c:\\dl\\file.zip"), block(1, a), eot, eot},
         answer('C', 0) + answer(ACK, 0) + answer(ACK, 1) + answer('C', 2) + answer(ACK, 2), "FILE.ZIP", a, false},
        {"repeat answered again, block ahead ignored", "UP.BIN",
         {block(1, a), block(1, a) + block(3, b) + block(2, b), eot, eot},
         answer('C', 1) + answer(ACK, 1) + answer(ACK, 1) + answer(ACK, 2) + answer('C', 3) + answer(ACK, 3), "UP.BIN",
         a + b, false},
        {"EOT where block 0 was expected ends the batch", std::nullopt, {eot, eot},
         answer('C', 0) + answer('C', 0) + answer(ACK, 0), std::nullopt, "", true},
        {"empty block 0 ends the batch", std::nullopt, {block_zero(0, ""), eot, eot},
         answer('C', 0) + answer(ACK, 0) + answer('C', 1) + answer(ACK, 1), std::nullopt, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SealinkReceiveBench bench;
        ScriptedSender sender{c.steps};
        bench.line->peer = std::ref(sender);
        bench.options.name = c.given_name;
        SealinkReceiveResult result = sealink_receive(bench.context, bench.options);
        EXPECT_EQ(bench.line->sent, c.replies);
        EXPECT_EQ(result.end_of_batch, c.end_of_batch);
        // Has to be an ASSERT, since the path is dereferenced below. A failure here ends the test,
        // and later rows do not run.
        ASSERT_EQ(result.path.has_value(), c.stored_as.has_value());
        if (c.stored_as) {
            EXPECT_EQ(*result.path, bench.folder / *c.stored_as);
            EXPECT_EQ(file_text(*result.path), c.contents);
            EXPECT_TRUE(bench.state.transfer_ok);
            EXPECT_GE(bench.state.transfer_seconds, 1u);
            // The folder must hold exactly this one name, which also shows that no temporary file
            // stayed beside it.
            EXPECT_EQ(folder_names(bench.folder), std::vector<std::string>{*c.stored_as});
        } else {
            EXPECT_EQ(folder_names(bench.folder), std::vector<std::string>{}) << "no temporary file is left";
        }
    }
}

TEST(SealinkReceive, SilentSenderGetsCrcThenChecksumRequests) {
    SealinkReceiveBench bench;
    bench.options.name = "UP.BIN";
    EXPECT_FALSE(sealink_receive(bench.context, bench.options).path);
    std::string expected;
    // Nine requests for CRC blocks, then eleven for checksum blocks, so the receiver gives up
    // after twenty unanswered requests. All name block 1 because the file name was given.
    for (int n = 0; n < 9; ++n) expected += answer('C', 1);
    for (int n = 0; n < 11; ++n) expected += answer(NAK, 1);
    EXPECT_EQ(bench.line->sent, expected);
    EXPECT_TRUE(folder_names(bench.folder).empty());
    // No block ever arrived, so the transfer has no start time.
    EXPECT_EQ(bench.state.transfer_start_time, 0u);
}

TEST(SealinkReceive, NeverReplacesOrReusesFiles) {
    const std::string a(128, 'a');
    const std::string eot(1, EOT);
    SealinkReceiveBench bench;
    // Another node's temporary file and a file of the name the sender offers.
    zq::testing::write_text(bench.folder / "-ZQ03000.$$$", "someone else's");
    zq::testing::write_text(bench.folder / "FILE.ZIP", "old");
    // No name is set in the options, so the one in block 0 counts, and it collides with the file
    // already there.
    ScriptedSender sender{{block_zero(128, "FILE.ZIP"), block(1, a), eot, eot}};
    bench.line->peer = std::ref(sender);
    EXPECT_FALSE(sealink_receive(bench.context, bench.options).path);
    EXPECT_EQ(file_text(bench.folder / "FILE.ZIP"), "old");
    EXPECT_EQ(file_text(bench.folder / "-ZQ03000.$$$"), "someone else's");
    // Exactly the two files put there beforehand remain, so the failed receive left nothing of its
    // own.
    EXPECT_EQ(folder_names(bench.folder), (std::vector<std::string>{"-ZQ03000.$$$", "FILE.ZIP"}));

    // A given name is the board's own choice: one that is not a safe 8.3 name is refused.
    SealinkReceiveBench unsafe;
    ScriptedSender offer{{block(1, a), eot, eot}};
    unsafe.line->peer = std::ref(offer);
    unsafe.options.name = "../EVIL.BIN";
    EXPECT_FALSE(sealink_receive(unsafe.context, unsafe.options).path);
    EXPECT_TRUE(folder_names(unsafe.folder).empty());
}

TEST(SealinkReceive, OfferedNamesStoredInDosFormOrRefused) {
    const std::string a(128, 'a');
    const std::string eot(1, EOT);
    struct Case {
        std::string offered;
        std::optional<std::string> stored;  // nullopt: refused, a failed transfer
    };
    // The first name has 17 characters, so block 0 itself carries only LONGER-THAN8.TEX before the
    // receiver shortens it to 8.3. Dropping the leading dash keeps a sender from choosing a name
    // shaped like a temporary file.
    const Case cases[] = {
        {"LONGER-THAN8.TEXT", "LONGER-T.TEX"}, {"long name.txt", "LONGNAME.TXT"},
        {".zq-hidden", "ZQ-HIDDE"},             {"-ZQ01000.$$$", "ZQ01000.$$$"},
        {"CON", std::nullopt},                  {"  ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        SealinkReceiveBench bench;
        ScriptedSender sender{{block_zero(128, c.offered), block(1, a), eot, eot}};
        bench.line->peer = std::ref(sender);
        SealinkReceiveResult result = sealink_receive(bench.context, bench.options);
        // A refused name must not look like the end of the batch, or a caller would take a failed
        // file for a normal finish.
        EXPECT_FALSE(result.end_of_batch);
        EXPECT_EQ(bench.state.transfer_ok, c.stored.has_value());
        EXPECT_EQ(folder_names(bench.folder), c.stored ? std::vector<std::string>{*c.stored} : std::vector<std::string>{});
        ASSERT_EQ(result.path.has_value(), c.stored.has_value());
        if (c.stored) {
            EXPECT_EQ(file_text(*result.path), a);
        }
    }
}

TEST(SealinkSend, BatchEndsAfterTheLastFile) {
    // 1000 bytes are seven full blocks and one of 104 bytes, so data takes blocks 1 to 8 and the
    // EOT counts as 9.
    SealinkSendBench bench(1000);
    // The answers our receiver gives to the EOTs of one file and of the batch end; the next
    // call's first request follows the file's last ACK.
    ReceivingPeer peer;
    std::vector<std::string> eot_answers = {answer('C', 9), answer(ACK, 9) + answer('C', 0), answer('C', 0),
                                            answer(ACK, 0)};
    std::size_t eots = 0;
    peer.answer_for = [&](int number) {
        // Four answers cover two EOTs for the file and two for the end of the batch; a fifth EOT
        // would meet silence.
        return number >= 0 ? answer(ACK, number) : eots < eot_answers.size() ? eot_answers[eots++] : std::string();
    };
    bench.line->peer = std::ref(peer);
    bench.line->give(answer('C', 0));
    std::vector<std::filesystem::path> files{bench.path};
    auto report = sealink_send_files(bench.context, files);
    EXPECT_TRUE(report.ok);
    EXPECT_EQ(report.sent, files);
    EXPECT_EQ(peer.blocks, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, -1, -1, -1, -1}));
}

}  // namespace
}  // namespace zq::transfer
