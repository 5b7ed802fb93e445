/*
 * Runs the Zmodem receive engine against ScriptedZmodemSender and checks both the files on disk
 * and the headers the engine sent. A test sets up a ReceiveBench, adds offers or faults to its
 * sender, adjusts the options and then calls run(). The report says which files were received,
 * skipped or refused, while the sender's records show how the engine got there. File information
 * parsing is tested apart, without a session.
 */
#include "test_files.h"
#include "transfer/zmodem_receive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "peer_line.h"
#include "zmodem_peers.h"

namespace zq::transfer {
namespace {

using testing::file_info;
using testing::ScriptedZmodemSender;
using testing::TransferBench;

TEST(ZmodemFileInfo, ParsedBounded) {
    struct Case {
        // Built with explicit lengths because of the embedded NUL. The literals are split after
        // \0, since digits right behind it would be read as part of an octal escape.
        std::string subpacket;
        std::string name;
        // No value when the number is missing or does not fit in 64 bits. In the "big" row the
        // date is given up as well, although its own digit is valid.
        std::optional<std::uint64_t> length;
        // Read as octal, so "17" means 15 seconds. A bad date does not cost the length, as the
        // last row shows.
        std::optional<std::int64_t> modified;
    } cases[] = {
        {std::string("report.txt\0" "1234 17", 18), "report.txt", 1234, 017},
        {std::string("C:\\dir/sub:x.zip\0" "5", 18), "x.zip", 5, std::nullopt},
        {"no-terminator", "no-terminator", std::nullopt, std::nullopt},
        {std::string("big\0" "99999999999999999999999 1", 29), "big", std::nullopt, std::nullopt},
        {std::string("\0" "12 9", 5), "", 12, std::nullopt},  // 9 is not an octal digit
    };
    for (const auto& c : cases) {
        auto info = parse_file_info(testing::bytes_span(c.subpacket));
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.length, c.length) << c.name;
        EXPECT_EQ(info.modified, c.modified) << c.name;
    }
}

struct ReceiveBench : TransferBench {
    ScriptedZmodemSender sender;
    ZmodemReceiveOptions options;
    std::filesystem::path folder;
    ReceiveBench() {
        folder = node.folder.path() / "UPLOADS";
        std::filesystem::create_directory(folder);
        options.folder = folder;
        // Zero sets no limit that the batch test would meet: it takes both its files.
        options.max_files = 0;
        // The line refers to the sender inside this bench, so a bench must stay where it was
        // built.
        line->peer = std::ref(sender);
    }
    void offer(std::string name, std::string data) {
        // Braced members are initialised from left to right, so the length is taken before the
        // data is moved away.
        sender.files.push_back({file_info(name, data.size()), std::move(data)});
    }
    ZmodemReceiveReport run() { return zmodem_receive_files(context, options); }
};

std::string pattern(std::size_t length) {
    std::string data;
    // i * 7 alone would repeat every 256 bytes. Mixing in i >> 8 makes neighbouring stretches
    // differ, so data written 1024 bytes off shows up: offset 0 gives 0, offset 256 gives 1.
    for (std::size_t i = 0; i < length; ++i) data.push_back(static_cast<char>((i * 7) ^ (i >> 8)));
    return data;
}

TEST(ZmodemReceive, BatchIntoFolder) {
    ReceiveBench bench;
    // 5000 bytes arrive as four subpackets of 1024 and one of 904. The empty file checks that a
    // session goes through with no data at all.
    bench.offer("one.bin", pattern(5000));
    bench.offer("EMPTY", "");
    auto report = bench.run();
    EXPECT_TRUE(report.ok);
    ASSERT_EQ(report.received.size(), 2u);
    EXPECT_EQ(zq::testing::read_text(bench.folder / "ONE.BIN"), pattern(5000));
    EXPECT_EQ(zq::testing::read_text(bench.folder / "EMPTY"), "");
    EXPECT_TRUE(bench.state.transfer_ok);
    EXPECT_GE(bench.state.transfer_seconds, 1u);
    // The session closes with our ZFIN after the sender's.
    EXPECT_EQ(bench.sender.headers.back(), zmodem::ZFIN);
}

TEST(ZmodemReceive, SenderNamesStoredInDosFormOrRefused) {
    struct Case {
        std::string offered;
        std::optional<std::string> stored;  // nullopt: refused, and the session fails
    };
    // Stored names are in upper case with at most eight characters before the dot. Folders,
    // spaces, a leading dot and a leading dash fall away. CON and NUL are DOS device names and are
    // refused even with an extension, and "***" leaves nothing usable.
    const Case cases[] = {
        {"long file name.txt", "LONGFILE.TXT"}, {"../x", "X"},   {".zq-hidden", "ZQ-HIDDE"},
        {"-rf", "RF"},                           {"CON", std::nullopt}, {"nul.txt", std::nullopt},
        {"***", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        ReceiveBench bench;
        bench.offer(c.offered, "data");
        auto report = bench.run();
        EXPECT_EQ(report.ok, c.stored.has_value());
        EXPECT_EQ(bench.state.transfer_ok, c.stored.has_value());
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(bench.folder))
            names.push_back(entry.path().filename().string());
        // Compares the whole folder listing, so a leftover from a refused file would fail the test
        // too.
        EXPECT_EQ(names, c.stored ? std::vector<std::string>{*c.stored} : std::vector<std::string>{});
        if (c.stored) {
            EXPECT_EQ(zq::testing::read_text(bench.folder / *c.stored), "data");
        } else {
            EXPECT_EQ(report.refused, std::vector<std::string>{c.offered});
            EXPECT_EQ(bench.sender.headers.back(), zmodem::ZFIN) << "a refused file is skipped, the session closes";
        }
    }
}

TEST(ZmodemReceive, ExistingFilesAndCaseTwinsAreSkipped) {
    ReceiveBench bench;
    zq::testing::write_text(bench.folder / "HAVE.TXT", "mine");
    // Longer than the file on disk, yet skipped: greater length alone must not lead to a resume or
    // an overwrite.
    bench.offer("have.txt", "theirs, longer than mine");
    bench.offer("readme.txt", "first");
    bench.offer("README.TXT", "second");
    auto report = bench.run();
    EXPECT_TRUE(report.ok);
    // Reported under the names as offered. The second README collides because both are stored as
    // README.TXT. A skip does not count as a failure, so ok stays true.
    EXPECT_EQ(report.skipped, (std::vector<std::string>{"have.txt", "README.TXT"}));
    EXPECT_EQ(zq::testing::read_text(bench.folder / "HAVE.TXT"), "mine");
    EXPECT_EQ(zq::testing::read_text(bench.folder / "README.TXT"), "first");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(bench.folder), {}), 2);
    EXPECT_EQ(std::count(bench.sender.headers.begin(), bench.sender.headers.end(), zmodem::ZSKIP), 2);
}

TEST(ZmodemReceive, ResumeOnlyWhenAllowedAndShorter) {
    const std::string data = pattern(4000);
    for (bool allow : {false, true}) {
        ReceiveBench bench;
        bench.options.allow_resume = allow;
        // A true beginning of the data, so appending from byte 1500 gives the complete file. The
        // sender asks to resume in both rounds, and the option decides.
        zq::testing::write_text(bench.folder / "PART.BIN", data.substr(0, 1500));
        bench.sender.files.push_back({file_info("part.bin", data.size()), data});
        bench.sender.resume = true;
        auto report = bench.run();
        EXPECT_TRUE(report.ok);
        EXPECT_EQ(zq::testing::read_text(bench.folder / "PART.BIN"), allow ? data : data.substr(0, 1500)) << allow;
        if (allow) {
            EXPECT_EQ(bench.sender.positions_asked, std::vector<std::uint32_t>{1500});
        }
    }
}

TEST(ZmodemReceive, BadSubpacketAskedForAgainAtItsPosition) {
    ReceiveBench bench;
    bench.offer("crc.bin", pattern(6000));
    // The subpackets at 0 and 1024 are good and the one at 2048 fails its check. The sender has
    // already put the rest of the file and a ZEOF on the line, and the engine must get past those
    // to the repeat.
    bench.sender.corrupt_at = 2048;
    auto report = bench.run();
    EXPECT_TRUE(report.ok);
    EXPECT_EQ(zq::testing::read_text(bench.folder / "CRC.BIN"), pattern(6000));
    // Exactly two requests: the stale data behind the damaged subpacket must not cause a third.
    EXPECT_EQ(bench.sender.positions_asked, (std::vector<std::uint32_t>{0, 2048}));
}

TEST(ZmodemReceive, OneFileCallClosesAtTheSecondOffer) {
    ReceiveBench bench;
    // The limit is noticed when another file is offered. The engine then closes the session, which
    // still counts as a success.
    bench.options.max_files = 1;
    bench.offer("first", "1");
    bench.offer("second", "2");
    auto report = bench.run();
    EXPECT_TRUE(report.ok);
    EXPECT_TRUE(std::filesystem::exists(bench.folder / "FIRST"));
    EXPECT_FALSE(std::filesystem::exists(bench.folder / "SECOND"));
    EXPECT_EQ(bench.sender.headers.back(), zmodem::ZFIN);
}

TEST(ZmodemReceive, CommandsAreRefused) {
    ReceiveBench bench;
    // Sent as ZCOMMAND in answer to the first ZRINIT. The scripted sender replies to the engine's
    // ZCOMPL with ZFIN, so the session ends well without a file.
    bench.sender.command = "rm -rf /";
    auto report = bench.run();
    EXPECT_TRUE(report.ok);
    EXPECT_NE(std::find(bench.sender.headers.begin(), bench.sender.headers.end(), zmodem::ZCOMPL),
              bench.sender.headers.end());
}

TEST(ZmodemReceive, SilentLineFailsAfterTenTries) {
    ReceiveBench bench;
    // Takes away the sender that the constructor installed, so each wait runs out. The time of a
    // failed session is still recorded.
    bench.line->peer = nullptr;
    auto report = bench.run();
    EXPECT_FALSE(report.ok);
    EXPECT_FALSE(bench.state.transfer_ok);
    EXPECT_EQ(bench.state.transfer_seconds, 100u);  // ten tries of ten seconds
}

}  // namespace
}  // namespace zq::transfer
