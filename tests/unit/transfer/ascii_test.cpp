/*
 * Runs plain text uploads and downloads over a PeerLine and checks the stored file, the bytes
 * sent, the result and the transfer state. For an upload the bytes wait on the line and
 * ascii_receive stores them through state.transfer_file. For a download ascii_send reads that
 * file, and the peer's replies pace or stop it. The benches open the file but do not close it, and
 * since transfer_file is -1 after a transfer, a bench serves just one.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "peer_line.h"
#include "transfer/ascii.h"

namespace zq::transfer {
namespace {

using testing::TransferBench;
using namespace ascii;

// A missing file reads as an empty string, so a test that cares about the difference has to ask
// access as well.
std::string file_text(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// The letters repeat every 26 bytes, so one lost or doubled byte shifts all that follow and shows
// in a comparison.
std::string text_of(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

struct UploadBench : TransferBench {
    std::string path;
    UploadBench() {
        path = node.folder.dir() + "UP.TXT";
        state.transfer_file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        // The path goes along with the open file because an upload that fails has to be removed by
        // name.
        context.receive_path = path;
    }
};

TEST(AsciiReceive, StoresWholeSlotsEndedByCtrlZ) {
    const std::string upload = text_of(3000);
    // One sender ignores XOFF and sends everything at once; the other stops at the first XOFF and
    // sends the rest only after XON.
    for (bool honours_xoff : {false, true}) {
        SCOPED_TRACE(honours_xoff ? "honours XOFF" : "ignores XOFF");
        UploadBench bench;
        std::string rest = upload.substr(2000) + '\x1a';
        bench.line->give(honours_xoff ? upload.substr(0, 2000) : upload + '\x1a');
        // The peer runs on each block written. Swapping with the empty reply sends the rest once,
        // at the first XON, and a later XON gets nothing.
        bench.line->peer = [&](std::string_view written) {
            std::string reply;
            if (honours_xoff && written.find(static_cast<char>(XON)) != std::string_view::npos) reply.swap(rest);
            return reply;
        };
        EXPECT_EQ(ascii_receive(bench.context), 0);
        std::string stored = file_text(bench.path);
        // Storage is in slots of 128 bytes: 3000 bytes need 24 slots, 24 * 128 = 3072, and the
        // last 72 bytes are filled with CTRL-Z.
        ASSERT_EQ(stored.size(), 3072u);
        EXPECT_EQ(stored.substr(0, 3000), upload);
        EXPECT_EQ(stored.substr(3000), std::string(72, '\x1a'));
        EXPECT_NE(bench.line->sent.find(static_cast<char>(XOFF)), std::string::npos);
        EXPECT_TRUE(bench.state.transfer_ok);
        EXPECT_GE(bench.state.transfer_seconds, 1u);
        EXPECT_EQ(bench.state.transfer_file, -1);
    }
}

TEST(AsciiReceive, EndsAndAbortsFromTable) {
    struct Case {
        const char* name;
        std::string input;
        bool carrier_after;     // carrier once the input is used up
        int local_key;          // a console key waiting from the start, or -1
        bool echo;
        std::uint16_t result;
        std::string stored;     // after a success
        std::string echoed;
    } cases[] = {
        {"CTRL-Z alone", "\x1a", true, -1, false, 0, std::string(128, '\x1a'), ""},
        {"echo returns every byte", "hi\r\x1a", true, -1, true, 0, "hi\r" + std::string(125, '\x1a'), "hi\r\x1a"},
        {"CTRL-C aborts", "abc\x03", true, -1, false, 1, "", ""},
        {"lost line aborts", "abc", false, -1, false, 1, "", ""},
        {"console ESC ends", "x", true, ESC, false, 0, "x" + std::string(127, '\x1a'), ""},
        {"console CTRL-C aborts", "x", true, CTRL_C, false, 1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UploadBench bench;
        bench.line->give(c.input);
        bench.line->peer = [&](std::string_view) { return std::string(); };
        AsciiReceiveOptions options;
        options.echo = c.echo;
        int key = c.local_key;
        // The console key is handed out once and then reads as -1. The same function drops the
        // carrier when the input is used up, so the line is lost only after its last byte was
        // read.
        options.local_key = [&]() {
            if (bench.line->input.empty()) bench.line->carrier_on = c.carrier_after;
            int given = key;
            key = -1;
            return given;
        };
        EXPECT_EQ(ascii_receive(bench.context, options), c.result);
        // Without echo nothing at all may go out, so these short uploads must not send XOFF
        // either.
        EXPECT_EQ(bench.line->sent, c.echoed);
        if (c.result == 0) EXPECT_EQ(file_text(bench.path), c.stored);
        else EXPECT_NE(::access(bench.path.c_str(), F_OK), 0) << "a failed upload is removed";
    }
}

TEST(AsciiReceive, FullDiskFails) {
    TransferBench bench;
    // On Linux a write to /dev/full fails for want of space, and that error must come back as
    // result 1.
    bench.state.transfer_file = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(bench.state.transfer_file, 0);
    bench.line->give(text_of(200) + '\x1a');
    EXPECT_EQ(ascii_receive(bench.context), 1);
    EXPECT_FALSE(bench.state.transfer_ok);
}

struct DownloadBench : TransferBench {
    explicit DownloadBench(const std::string& contents) {
        std::string path = node.folder.dir() + "DOWN.TXT";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(contents.data(), 1, contents.size(), f);
            std::fclose(f);
        }
        state.transfer_file = ::open(path.c_str(), O_RDONLY);
    }
};

TEST(AsciiSend, ReceiverPacesAndAborts) {
    const std::string text = text_of(1000);
    struct Case {
        const char* name;
        std::string first_answer;  // the receiver's reply to the first piece
        std::uint16_t result;
        std::string sent;
        std::int64_t paused_ms;    // at least this much time passes
    } cases[] = {
        {"no answers", "", 0, text + '\x1a', 0},
        {"XOFF then XON", "\x13\x11", 0, text + '\x1a', 0},
        {"XOFF without XON resumes later", "\x13", 0, text + '\x1a', 10000},
        {"CTRL-C aborts", "\x03", 1, text.substr(0, 128), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadBench bench(text);
        bool first = true;
        // Only the first piece gets the row's answer. With CTRL-C that means 128 bytes went out
        // and no closing CTRL-Z follows.
        bench.line->peer = [&](std::string_view) {
            std::string reply = first ? c.first_answer : std::string();
            first = false;
            return reply;
        };
        // Time is taken from the node's own clock, on which the row with XOFF and no XON must show
        // a pause of at least 10000 ms.
        std::int64_t start = bench.node->clock.monotonic_ms();
        AsciiSendOptions options;
        options.end_with_ctrl_z = true;
        EXPECT_EQ(ascii_send(bench.context, options), c.result);
        EXPECT_EQ(bench.line->sent, c.sent);
        EXPECT_GE(bench.node->clock.monotonic_ms() - start, c.paused_ms);
        EXPECT_EQ(bench.state.transfer_file, -1);
        EXPECT_EQ(bench.state.transfer_ok, c.result == 0);
    }
}

}  // namespace
}  // namespace zq::transfer
