#include "transfer/ascii.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "transfer/file_blocks.h"
#include "transfer/line_channel.h"
#include "transfer/transfer_run.h"

namespace zq::transfer {

namespace {

using namespace ascii;

constexpr std::int64_t kShortTimeoutMs = 500;
constexpr std::int64_t kKeyCheckMs = 1000;   // how often a silent line looks at the console
constexpr std::size_t kSlots = 17;           // XOFF goes out once slot 15 is reached
constexpr std::size_t kXoffSlot = 14;
constexpr std::size_t kSendPiece = 128;      // XOFF is looked for between pieces
constexpr std::int64_t kXoffHoldMs = 10000;  // a lost XON must not hang the download

void close_transfer_file(TransferState& state) {
    if (state.transfer_file >= 0) ::close(state.transfer_file);
    state.transfer_file = -1;
}

}  // namespace

std::uint16_t ascii_receive(TransferContext& context, const AsciiReceiveOptions& options) {
    TransferState& state = context.state;
    LineChannel line(context.link);
    TransferRun run(context, TransferRun::Start::Now);

    std::array<std::uint8_t, kSlots * kSlot> slots{};
    std::size_t slot = 0;
    std::size_t position = 0;
    bool xoff_sent = false;
    bool ended = false;
    bool aborted = false;
    bool write_failed = false;
    auto write_slots = [&](std::size_t count) {
        if (count == 0 || write_failed) return;
        if (state.transfer_file < 0 ||
            !write_all(state.transfer_file, std::span<const std::uint8_t>(slots.data(), count * kSlot))) {
            context.display.message("Disk write error");
            write_failed = true;
        }
    };
    // Full slots go to the file; the one being filled moves to the front.
    auto flush_full_slots = [&]() {
        write_slots(slot);
        std::copy_n(slots.begin() + static_cast<std::ptrdiff_t>(slot * kSlot), kSlot, slots.begin());
        slot = 0;
    };
    auto key_says = [&](int key) {
        if (key == CTRL_C) aborted = true;
        else if (key == ESC || key == CTRL_Z) ended = true;
    };

    while (!ended && !aborted && !write_failed) {
        if (xoff_sent) {
            int status = 0;
            line.available(kShortTimeoutMs, status);
            if (status == kTimedOut) {
                // The sender has paused: a good moment to store what has come so far.
                flush_full_slots();
                do {
                    line.send_byte(XON);
                    line.available(kShortTimeoutMs, status);
                } while (status == kTimedOut);
            }
            xoff_sent = false;
        }
        int byte = line.read_byte(kKeyCheckMs);
        while (byte == kTimedOut) {
            if (options.local_key) key_says(options.local_key());
            if (ended || aborted) break;
            byte = line.read_byte(kKeyCheckMs);
        }
        if (aborted || byte == kNoCarrier || byte == CTRL_C) {
            aborted = true;
            break;
        }
        if (byte < 0) break;  // ended from the console while the line was quiet
        if (byte == CTRL_Z) ended = true;
        if (options.local_key) key_says(options.local_key());
        if (aborted) break;
        if (options.echo) line.send_byte(static_cast<std::uint8_t>(byte));
        slots[slot * kSlot + position] = static_cast<std::uint8_t>(byte);
        if (++position == kSlot) {
            position = 0;
            ++slot;
        }
        if (slot > kXoffSlot) {
            line.send_byte(XOFF);
            xoff_sent = true;
        }
        // A sender that ignores XOFF fills the buffer: writing to the file loses nothing here (the
        // line keeps its input meanwhile), so store the slots instead of giving up the upload.
        if (slot == kSlots - 1) {
            flush_full_slots();
            if (xoff_sent) line.send_byte(XON);
            xoff_sent = false;
        }
    }

    // The CTRL-Z itself is stored; the rest of its slot is padding.
    bool success = ended && !aborted && !write_failed;
    if (success) {
        std::fill(slots.begin() + static_cast<std::ptrdiff_t>(slot * kSlot + position),
                  slots.begin() + static_cast<std::ptrdiff_t>((slot + 1) * kSlot), CTRL_Z);
        write_slots(position > 0 ? slot + 1 : slot);
        success = !write_failed;
    }
    if (state.transfer_file >= 0 && ::close(state.transfer_file) != 0) success = false;
    state.transfer_file = -1;
    run.set_ok(success);
    if (success) return 0;
    context.display.message("\r\nCancelled");
    if (!context.receive_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove(context.receive_path, ignored);
    }
    return 1;
}

std::uint16_t ascii_send(TransferContext& context, const AsciiSendOptions& options) {
    TransferState& state = context.state;
    LineChannel line(context.link);
    TransferRun run(context, TransferRun::Start::Now);

    bool aborted = false;
    bool read_failed = state.transfer_file < 0;
    std::array<std::uint8_t, 16384> buffer{};
    // Looks at what the receiver said: CTRL-C aborts, XOFF holds the text until XON.
    auto answer = [&]() {
        while (!aborted && line.input_waiting()) {
            int byte = line.read_byte(0);
            if (byte == CTRL_C) aborted = true;
            if (byte != XOFF) continue;
            std::int64_t until = line.now_ms() + kXoffHoldMs;
            for (;;) {
                int next = line.read_byte(std::max<std::int64_t>(until - line.now_ms(), 0));
                if (next == CTRL_C || next == kNoCarrier) aborted = true;
                if (next < 0 || next == XON || aborted) break;
            }
        }
        if (context.abort_requested() || !line.on_line()) aborted = true;
    };
    if (state.transfer_file >= 0) ::lseek(state.transfer_file, 0, SEEK_SET);
    while (!aborted && !read_failed) {
        auto got = read_full(state.transfer_file, buffer);
        if (!got) {
            context.display.message("Error reading file");
            read_failed = true;
            break;
        }
        if (*got == 0) break;
        for (std::size_t at = 0; at < *got && !aborted; at += kSendPiece) {
            answer();
            if (!aborted) line.send(std::span<const std::uint8_t>(buffer.data() + at, std::min(kSendPiece, *got - at)));
        }
    }
    if (!aborted && !read_failed && options.end_with_ctrl_z) line.send_byte(CTRL_Z);
    line.drain();
    close_transfer_file(state);
    bool success = !aborted && !read_failed;
    run.set_ok(success);
    return success ? 0 : 1;
}

}  // namespace zq::transfer
