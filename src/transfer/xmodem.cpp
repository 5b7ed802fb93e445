/*
 * Receives or sends one file in Xmodem, with a checksum or CRC-16 and blocks of 128 or 1024 bytes.
 * Both directions take the open descriptor from TransferState, talk through a LineChannel and let
 * a TransferRun record outcome and times. The receiver sets the pace: it asks, checks a block,
 * writes it and answers, while the sender waits for that answer before it repeats or moves on.
 * Both return 0 on success and 1 on failure, with the descriptor closed and set to -1.
 */
#include "transfer/xmodem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>
#include <vector>

#include "transfer/crc.h"
#include "transfer/file_blocks.h"
#include "transfer/line_channel.h"
#include "transfer/transfer_run.h"
#include "transfer/xmodem_block.h"

namespace zq::transfer {

namespace {

using namespace xmodem;

constexpr std::int64_t kShortTimeoutMs = 500;    // one byte inside a block
constexpr std::int64_t kAnswerTimeoutMs = 5000;  // one try of send-and-wait
// At 5 seconds a try, a silent peer holds send_and_wait for about 85 seconds.
constexpr int kAnswerTries = 17;
constexpr int kSysopCancels = 10;
constexpr int kToggleRetries = 5;
constexpr int kMaxRetries = 10;
constexpr int kMaxEots = 10;
constexpr std::int64_t kQuietAfterReceiveMs = 3000;

void send_cancels(LineChannel& line, int count) {
    std::vector<std::uint8_t> cans(static_cast<std::size_t>(count), CAN);
    line.send(cans);
}

// Sends the control byte until the other side says something: true when input is waiting.
bool send_and_wait(LineChannel& line, std::uint8_t byte) {
    for (int attempt = 0; attempt < kAnswerTries && line.on_line(); ++attempt) {
        line.send_byte(byte);
        int status = 0;
        line.available(kAnswerTimeoutMs, status);
        // Status 0 means input is waiting; it is left unread for the caller. Any other status but
        // kNoCarrier leads to another send.
        if (status == 0) return line.on_line();
        if (status == kNoCarrier) return false;
    }
    return false;
}

// The receiver's next request: ACK, NAK, CAN or "C"; CAN also when nothing came within the start
// wait. Other bytes are read past; the last byte read is returned when the wait runs out.
int wait_for_handshake(LineChannel& line, std::int64_t wait_seconds) {
    std::int64_t deadline = line.now_ms() + wait_seconds * 1000;
    int last = -1;
    while (line.on_line()) {
        int byte = line.read_byte(kShortTimeoutMs);
        if (byte == kNoCarrier) break;
        if (byte >= 0) {
            last = byte;
            if (byte == ACK || byte == NAK || byte == CAN || byte == CRC_REQUEST) return byte;
        }
        // Checked only after a read of up to 500 ms, so the wait can overrun by about that much.
        if (line.now_ms() > deadline) break;
    }
    // CAN makes the sender's loop stop, while a stray last byte lands in its refusal branch and
    // costs one retry.
    return last < 0 ? CAN : last;
}

void close_transfer_file(TransferState& state) {
    if (state.transfer_file >= 0) ::close(state.transfer_file);
    // The -1 makes a second call harmless and tells the flows that the descriptor is gone.
    state.transfer_file = -1;
}

std::string status_of_bad_header(int byte) {
    if (byte == NAK) return "NAK";
    if (byte == CAN) return "CAN";
    char text[16];
    std::snprintf(text, sizeof text, "%02x??", byte < 0 ? 0 : byte);
    return text;
}

}  // namespace

std::uint16_t xmodem_receive(TransferContext& context, std::string_view) {
    TransferState& state = context.state;
    StatusDisplay& display = context.display;
    LineChannel line(context.link);
    // Only a display value here: the header byte of each block decides its real length, so a
    // sender may mix sizes.
    std::uint16_t block_size = state.one_k_mode ? 1024 : 128;
    std::uint32_t blocks = 0;
    if (state.transfer_file >= 0) ::lseek(state.transfer_file, 0, SEEK_SET);

    TransferRun run(context, TransferRun::Start::AtFirstBlock);
    line.discard_input();

    bool failed = !line.on_line() || !send_and_wait(line, state.crc_mode ? CRC_REQUEST : NAK);
    if (!failed && state.crc_mode) display.show("CRC Mode", false, block_size, 0);

    std::uint8_t expected = 1;
    std::uint32_t high_part = 0;  // wraps of the 8-bit block number, for the display
    bool eot_seen = false;
    bool error = false;
    bool first_pass = true;
    std::array<std::uint8_t, 1024> block{};
    while (line.on_line() && !failed && !eot_seen) {
        error = false;
        int header = line.read_byte(kShortTimeoutMs);
        if (header == CAN) {
            failed = true;
            display.show("CAN", true, block_size, blocks);
            break;
        }
        if (header == EOT) {
            display.show("Finish", false, block_size, blocks);
            eot_seen = true;
        } else if (header != SOH && header != STX) {
            error = true;
            display.show(status_of_bad_header(header), true, block_size, blocks);
            line.purge(kShortTimeoutMs);
        }
        // Reached after any first header except CAN, even a bad one. A cancel before that leaves
        // the run unbegun, so its times are cleared.
        if (first_pass) {
            first_pass = false;
            display.show("Start", false, block_size, blocks);
            run.begin();
        }
        if (context.abort_requested()) {
            display.message("Aborted by Sysop\n");
            send_cancels(line, kSysopCancels);
            failed = true;
            break;
        }
        // Leaves before the reply at the loop's end; the ACK for EOT is sent after the outcome has
        // been recorded.
        if (eot_seen) break;
        std::size_t length = header == STX ? 1024 : 128;
        std::uint8_t number = 0;
        if (!error) {
            int b = line.read_byte(kShortTimeoutMs);
            int complement = line.read_byte(kShortTimeoutMs);
            // The number and its complement add up to 255, so one more wraps to 0: 5 + 250 + 1 =
            // 256. A time-out in either byte also fails the block.
            if (b < 0 || complement < 0 || ((b + complement + 1) & 0xFF) != 0) {
                display.show("Blk Error", true, block_size, blocks);
                error = true;
            }
            number = static_cast<std::uint8_t>(b);
            for (std::size_t i = 0; i < length && !error; ++i) {
                int byte = line.read_byte(kShortTimeoutMs);
                if (byte < 0) error = true;
                block[i] = static_cast<std::uint8_t>(byte);
            }
            if (!error) display.show("Receiving", false, static_cast<std::uint16_t>(length), blocks);
            else if (b >= 0 && complement >= 0) display.show("Timeout", true, block_size, blocks);
        }
        std::span<const std::uint8_t> data(block.data(), length);
        if (!error && state.crc_mode) {
            int high = line.read_byte(kShortTimeoutMs);
            int low = line.read_byte(kShortTimeoutMs);
            // The CRC comes high byte first: 0x12 then 0x34 is compared as 0x1234.
            if (high < 0 || low < 0 || ((high << 8) | low) != crc16(data)) {
                display.show("CRC Error", true, block_size, blocks);
                error = true;
            }
        } else if (!error) {
            int sum = line.read_byte(kShortTimeoutMs);
            if (sum < 0 || sum != xmodem_checksum(data)) {
                display.show("CKS Error", true, block_size, blocks);
                error = true;
            }
        }
        if (!error) {
            if (number == expected) {
                // After block 255 the expected number wraps to 0; high_part becomes 1 and the
                // display shows 1 * 256 + 0 = 256.
                if (number == 0) ++high_part;
                if (state.transfer_file < 0 || !write_all(state.transfer_file, data)) {
                    display.message("Disk write error");
                    failed = true;
                } else {
                    blocks = high_part * 256 + number;
                    display.show("ACK", false, static_cast<std::uint16_t>(length), blocks);
                    // Moves on only after the data is written, so a block is acknowledged only
                    // once write_all has succeeded.
                    ++expected;
                }
            } else {
                display.show("Wrong Blk", true, static_cast<std::uint16_t>(length), blocks);
                // Only a repeat of the last block (its ACK was lost) is harmless.
                if (number != static_cast<std::uint8_t>(expected - 1)) failed = true;
            }
        }
        // Clears the rest of a bad block first, as send_and_wait would take leftover bytes for the
        // sender's reply.
        if (error || failed) line.purge(kShortTimeoutMs);
        if (failed) break;
        if (!send_and_wait(line, error ? NAK : ACK)) failed = true;
    }

    bool success = eot_seen && !error && !failed;
    // Taken before the closing bytes and the 3-second quiet wait, so they do not count as transfer
    // time.
    run.finish(success);
    if (failed) line.send_byte(CAN);
    if (eot_seen) line.send_byte(ACK);
    line.drain();
    close_transfer_file(state);
    line.purge(kQuietAfterReceiveMs);
    if (success) return 0;
    line.send_byte(CAN);
    display.message("\r\nCancelled");
    if (!context.receive_path.empty()) {
        // The error_code overload keeps a failed removal from throwing; the descriptor is already
        // closed by now.
        std::error_code ignored;
        std::filesystem::remove(context.receive_path, ignored);
    }
    return 1;
}

std::uint16_t xmodem_send(TransferContext& context, std::string_view) {
    TransferState& state = context.state;
    StatusDisplay& display = context.display;
    LineChannel line(context.link);
    int fd = state.transfer_file;
    std::size_t block_size = state.one_k_mode ? 1024 : 128;
    struct stat info {};
    off_t file_size = fd >= 0 && ::fstat(fd, &info) == 0 ? info.st_size : 0;
    auto total_from = [&](off_t offset, std::uint32_t done) {
        // Blocks already done plus the rest of the file, rounded up: 3000 bytes in 1024-byte
        // blocks count as 3.
        return done + static_cast<std::uint32_t>((file_size - offset + static_cast<off_t>(block_size) - 1) /
                                                 static_cast<off_t>(block_size));
    };
    context.window().xfer_blocks_total = total_from(0, 0);
    // The receiver chooses the check: CRC_REQUEST turns this on, and a first NAK leaves it off.
    state.crc_mode = false;
    if (fd >= 0) ::lseek(fd, 0, SEEK_SET);

    std::array<std::uint8_t, 1024> data{};
    off_t block_offset = 0;  // file position of the block in data
    std::size_t data_length = 0;
    bool read_failed = false;
    FileFeed feed(fd);
    // Loads one block and records its offset, length and read result together; the ACK branch
    // works out the next offset from the first two. A failed read leaves length 0.
    auto read_block_at = [&](off_t offset) {
        auto got = fd >= 0 ? feed.at(static_cast<std::uint64_t>(offset), block_size) : std::nullopt;
        read_failed = !got;
        data_length = got ? got->size() : 0;
        if (got) std::copy(got->begin(), got->end(), data.begin());
        block_offset = offset;
    };
    read_block_at(0);
    TransferRun run(context, TransferRun::Start::AtFirstBlock);
    // A receiver started first has already asked: its request survives the purge, or it would be
    // seconds until it asks again.
    int early_request = line.discard_input();

    std::uint32_t number = 1;
    int retries = 0;
    int answer = 0;
    bool complete = false;
    bool aborted = false;
    std::vector<std::uint8_t> packet;
    do {
        if (context.abort_requested()) {
            display.message("Aborted by Sysop\n");
            send_cancels(line, kSysopCancels);
            aborted = true;
            break;
        }
        if (early_request == NAK || early_request == CRC_REQUEST) answer = early_request;
        else answer = wait_for_handshake(line, context.link.start_wait_seconds);
        // The early request counts for the first pass only; later passes must wait for a real
        // answer.
        early_request = -1;
        if (answer == CRC_REQUEST) {
            state.crc_mode = true;
            display.show("CRC Mode", false, static_cast<std::uint16_t>(block_size), number);
        } else if (answer == ACK) {
            display.show("ACK", false, static_cast<std::uint16_t>(block_size), number);
            // Ends when the acknowledged block reaches the file size, or was short because the
            // file gave fewer bytes than a full block.
            if (block_offset + static_cast<off_t>(data_length) >= file_size || data_length < block_size) {
                complete = true;
            } else {
                read_block_at(block_offset + static_cast<off_t>(data_length));
                ++number;
                // The retry limit applies to each block, not to the whole file.
                retries = 0;
            }
        } else if (answer == CAN) {
            display.show("CAN", true, static_cast<std::uint16_t>(block_size), number);
        } else if (answer == NAK && !run.begun()) {
            // The receiver's start request in checksum mode, not a refused block.
        } else {
            display.show("NAK", true, static_cast<std::uint16_t>(block_size), number);
            line.purge(kShortTimeoutMs);
            ++retries;
            // Equality makes the switch happen once per block, at the fifth refusal, and leaves
            // five more tries in the other mode.
            if (retries == kToggleRetries) {
                state.crc_mode = !state.crc_mode;
                // A receiver that wants checksums is an old one: it may not take 1K blocks either.
                if (!state.crc_mode && block_size == 1024) {
                    block_size = 128;
                    read_block_at(block_offset);
                    // The block number stays, but the rest is recounted in small blocks: refused
                    // at block 3 (offset 2048) of a 5000-byte file, the total becomes 2 + 24 = 26.
                    context.window().xfer_blocks_total = total_from(block_offset, number - 1);
                }
            }
        }
        // An empty file has no block: the first request is answered with the end of file.
        if (answer != CAN && answer != ACK && number == 1 && file_size == 0) complete = true;
        if (read_failed) {
            display.message("Error reading file");
            break;
        }
        if (answer != CAN && line.on_line() && !complete) {
            if (!run.begun()) {
                run.begin();
                display.show("Start", false, static_cast<std::uint16_t>(block_size), number);
            }
            packet.clear();
            // Only the low 8 bits travel, so block 256 goes out as 0, matching the receiver's
            // wrap. The last block may hold fewer bytes than block_size, hence both lengths are
            // passed.
            xmodem_build_block(packet, static_cast<std::uint8_t>(number),
                               std::span<const std::uint8_t>(data.data(), data_length), block_size, state.crc_mode);
            line.send(packet);
            display.show("Sending", false, static_cast<std::uint16_t>(block_size), number);
        }
    } while (answer != CAN && !complete && retries < kMaxRetries && line.on_line());

    bool success = complete && !aborted && line.on_line();
    // Stops the clock before the EOT exchange, whose waits would lower the measured rate.
    run.finish(success);
    if (success) {
        display.show("EOT", false, static_cast<std::uint16_t>(block_size), number);
        // EOT is repeated until an ACK comes, at most ten times; the result is 0 either way, as
        // the last data block was already acknowledged.
        for (int sent = 0; sent < kMaxEots && line.on_line(); ++sent) {
            line.send_byte(EOT);
            if (wait_for_handshake(line, context.link.start_wait_seconds) == ACK) break;
        }
        close_transfer_file(state);
        return 0;
    }
    // No CAN goes to a receiver that cancelled itself or fell silent, nor after a sysop abort,
    // which has already sent ten.
    if (line.on_line() && answer != CAN && !aborted) line.send_byte(CAN);
    close_transfer_file(state);
    return 1;
}

}  // namespace zq::transfer
