/*
 * Receives and sends files as numbered 128-byte blocks, where block 0 describes the file and an
 * EOT ends it. The receiver asks for a block, feeds line bytes to a block reader, answers, and
 * stores into a temporary file that gets its real name only after a complete transfer. The sender
 * is driven by the answers: they move its acknowledged and next positions, and its loop sends what
 * the window between them allows. Both sides count blocks in 64 bits while the line carries the
 * low eight, so a number has meaning only near the current position.
 */
#include "transfer/sealink.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <system_error>

#include "transfer/file_blocks.h"
#include "transfer/line_channel.h"
#include "transfer/sealink_block.h"
#include "transfer/transfer_run.h"
#include "transfer/xmodem_block.h"

namespace zq::transfer {

namespace {

using namespace xmodem;

constexpr std::uint16_t kBlockSize = 128;
constexpr std::int64_t kAttemptMs = 3000;        // one request's wait for a block start
constexpr std::int64_t kScanByteMs = 5000;
constexpr std::int64_t kBlockByteMs = 500;       // a byte inside a block
constexpr std::int64_t kSecondEotMs = 2000;
// The count is raised before it is tested: requests at -9 to -1 ask for CRC, those at 0 to 10 ask
// for checksums, and the next one gives up.
constexpr int kFirstRetry = -10;                 // the request count starts here after a good block
constexpr int kChecksumRetry = 0;                // ten requests in a row unanswered: checksum mode
constexpr int kLastRetry = 10;
constexpr int kMaxAhead = 100;                   // blocks this far ahead are not ours to answer
constexpr std::int64_t kSendTimeoutMs = 30000;
constexpr int kMaxNaks = 10;
// The fourth NAK without an ACK between closes the window to one block, until a numbered ACK opens
// it again.
constexpr int kNumberedNakLimit = 4;
constexpr std::int64_t kWideWindow = 6;

// The number goes out modulo 256 with its complement, so the other side can tell an answer from
// noise: block 260 is sent as 4 and 251.
void send_answer(LineChannel& line, std::uint8_t kind, std::int64_t block) {
    auto number = static_cast<std::uint8_t>(block);
    std::uint8_t answer[3] = {kind, number, static_cast<std::uint8_t>(0xFF - number)};
    line.send(answer);
}

// Moves the finished file into place unless something has taken its name meanwhile.
bool rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only these two errors say that the flag or the call is not supported. Any other one, EEXIST
    // above all, is a real refusal and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails on an existing name just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// The file a receive writes into: removed on every way out (a failure, a shutdown, an exception
// from the sysop's keys) unless it was moved into place.
class TemporaryFile {
public:
    // Takes over both the descriptor and the name; fd_ at -1 and an empty path_ mark what the
    // destructor has to leave alone.
    TemporaryFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    // True when everything written is on the disk.
    bool close_synced() {
        bool synced = ::fsync(fd_) == 0;
        // close() stands first in the condition so that it runs even after a failed fsync(); the
        // other way round the descriptor would stay open.
        synced = ::close(fd_) == 0 && synced;
        fd_ = -1;
        return synced;
    }
    bool move_to(const std::filesystem::path& final_path) {
        if (!rename_without_replacing(path_, final_path)) return false;
        // The old name is gone now, and the destructor must not unlink it.
        path_.clear();
        return true;
    }

private:
    int fd_;
    std::filesystem::path path_;
};

// "-ZQnnccc.$$$": nn is the node, ccc a counter; created exclusively, so a file that is there
// already (another node's, or left by a crash) is never reused or emptied.
std::unique_ptr<TemporaryFile> create_temporary(const std::filesystem::path& folder, int node_number) {
    // Node 7 tries -ZQ07000.$$$ first. Only a name in use leads to the next counter; any other
    // error would meet the following names as well. The clamp keeps the node to two digits, so the
    // name stays at 12 characters.
    for (int counter = 0; counter < 1000; ++counter) {
        char name[16];
        std::snprintf(name, sizeof name, "-ZQ%02d%03d.$$$", std::clamp(node_number, 0, 99), counter);
        std::filesystem::path path = folder / name;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
        if (fd >= 0) return std::make_unique<TemporaryFile>(fd, path);
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

// lstat() does not follow links, so a symbolic link counts as taken even when its target does not
// exist. This is an early check only: the name can still be taken later, and move_to() has the
// final word.
bool name_taken(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Hours go in bits 11 to 15, minutes in 5 to 10 and seconds halved in 0 to 4: 13:45:30 local time
// becomes 26624 + 1440 + 15 = 28079.
std::uint16_t dos_time_of(std::time_t modified) {
    std::tm local{};
    if (::localtime_r(&modified, &local) == nullptr) return 0;
    return static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

}  // namespace

// Receives one file. A name given in the options wins over the one in block 0 and is checked
// before anything goes out on the line. The result has a path only when the file was synced and
// moved into place, and end_of_batch when an EOT came without any data.
SealinkReceiveResult sealink_receive(TransferContext& context, const SealinkReceiveOptions& options) {
    StatusDisplay& display = context.display;
    console::TransferWindow& window = context.window();
    LineChannel line(context.link);
    SealinkReceiveResult result;
    window.xfer_protocol = "SeaLink";
    window.xfer_block_size = kBlockSize;
    window.xfer_blocks_total = 0;
    window.xfer_caller_program = "Unknown";
    window.xfer_direction = 1;
    ++window.xfer_file_index;
    TransferRun run(context, TransferRun::Start::AtFirstBlock, TransferRun::FailedTimes::Cleared);

    std::optional<std::filesystem::path> final_path;
    if (options.name) {
        final_path = platform::join_outside_name(options.folder, *options.name, name_rule_of(options.names));
        if (!final_path || name_taken(*final_path)) {
            display.message(final_path ? "File exists" : "Unsafe file name");
            return result;
        }
        window.xfer_filename = *options.name;
    }
    // The temporary lives in the target folder because neither a rename nor a hard link can cross
    // file systems.
    auto temporary = create_temporary(options.folder, context.link.node_number);
    if (!temporary) {
        char first[16];
        std::snprintf(first, sizeof first, "-ZQ%02d000.$$$", std::clamp<int>(context.link.node_number, 0, 99));
        display.message("  Cannot create " + (options.folder / first).string() + "\n");
        return result;
    }

    // With a name given the sender may be plain Xmodem, which starts at block 1. A block 0 is
    // still accepted then, as the header case below allows it while expected is 0 or 1.
    std::int64_t expected = options.name ? 1 : 0;
    // Goes from true to false at most once and stays there for the rest of the file; it picks both
    // the request byte and the way blocks are checked.
    bool crc = true;
    int retries = kFirstRetry;
    std::int64_t block_count = 0;  // unknown until block 0
    // Until block 0 gives a length this is large enough that whole blocks are stored, padding
    // included.
    std::int64_t remaining = 0x7FFFFFFF;
    SealinkBlockReader reader;
    // Request asks for the expected block and counts the attempt. Wait listens without sending,
    // because a block was just answered or passed over and another request would only add a second
    // answer.
    enum class Step { Request, Wait, Complete, Fail };
    enum class Taking { Zero, Data, Repeat };
    Step step = Step::Request;
    auto fail = [&](std::string_view why) {
        display.message(why);
        step = Step::Fail;
    };
    while (step == Step::Request || step == Step::Wait) {
        if (step == Step::Request) {
            if (++retries > kLastRetry) {
                fail("Too many errors");
                break;
            }
            if (retries == kChecksumRetry) crc = false;
            send_answer(line, crc ? CRC_REQUEST : NAK, expected);
            display.show("NAK", true, kBlockSize, static_cast<std::uint32_t>(expected));
        }
        if (!line.on_line()) {
            fail("Carrier lost");
            break;
        }
        if (context.abort_requested()) {
            fail("Aborted by Sysop\n");
            break;
        }
        reader.set_crc(crc);
        reader.reset();
        step = Step::Request;  // unless a good block comes
        Taking taking = Taking::Data;
        // The deadline is looked at only between reads: steady noise is cut off after 3 seconds,
        // while a silent line is asked again when the 5 second read runs out.
        std::int64_t deadline = line.now_ms() + kAttemptMs;
        // A break inside the switch leaves only the switch, so the cases end this scan through the
        // flag.
        for (bool waiting = true; waiting;) {
            int byte = line.read_byte(reader.inside_block() ? kBlockByteMs : kScanByteMs);
            if (byte == kNoCarrier) {
                fail("Carrier lost");
                break;
            }
            if (byte == kTimedOut) {
                // A half-second gap inside a block gives the block up; step is still Request, so
                // it is asked for again.
                if (reader.inside_block() || line.now_ms() >= deadline) break;
                continue;
            }
            switch (reader.feed(static_cast<std::uint8_t>(byte))) {
                case SealinkBlockReader::Event::None:
                    if (!reader.inside_block() && line.now_ms() >= deadline) waiting = false;
                    break;
                case SealinkBlockReader::Event::Eot:
                    // With the length known, an EOT counts only after the last data block. For
                    // 1000 bytes block_count is 9, and expected reaches 9 once block 8 is stored;
                    // an earlier EOT is taken for noise.
                    if (block_count != 0 && expected != block_count) {
                        if (line.now_ms() >= deadline) waiting = false;
                        break;
                    }
                    // The first EOT is asked to be repeated: one line hit must not end the file.
                    send_answer(line, crc ? CRC_REQUEST : NAK, expected);
                    display.show("EOT", false, kBlockSize, static_cast<std::uint32_t>(expected));
                    if (line.read_byte(kSecondEotMs) == EOT) {
                        send_answer(line, ACK, expected);
                        step = Step::Complete;
                    }
                    waiting = false;
                    break;
                case SealinkBlockReader::Event::Header: {
                    std::uint8_t number = reader.number();
                    // The distance is taken modulo 256: at expected 260, number 5 is 1 ahead and
                    // number 3 is 255 ahead, which means one behind.
                    int ahead = (number - static_cast<int>(expected)) & 0xFF;
                    // A repeated block 0 arrives when our answer to it was lost, so it is accepted
                    // at expected 1 too. Later on, number 0 is an ordinary data block such as 256.
                    if (number == 0 && expected <= 1) {
                        taking = Taking::Zero;
                    } else if (ahead == 0) {
                        taking = Taking::Data;
                    } else if (ahead <= kMaxAhead) {
                        // Sent past a block we lost: our request for it will bring it again.
                        reader.pass_block();
                        step = Step::Wait;
                        waiting = false;
                        break;
                    } else {
                        taking = Taking::Repeat;
                    }
                    reader.take_block();
                    break;
                }
                case SealinkBlockReader::Event::Bad:
                    waiting = false;
                    break;
                case SealinkBlockReader::Event::Block: {
                    waiting = false;
                    step = Step::Wait;
                    retries = kFirstRetry;
                    if (taking == Taking::Repeat) {
                        // The sender missed our first ACK. It gets one with the block's own
                        // number, and the data is dropped because it is already stored.
                        send_answer(line, ACK, reader.number());
                        display.show("ACK", false, kBlockSize, static_cast<std::uint32_t>(expected - 1));
                        break;
                    }
                    if (taking == Taking::Data) {
                        send_answer(line, ACK, expected);
                        // Cuts the padding off the last block: of 1000 bytes, 896 are stored after
                        // seven blocks and the eighth writes 104. Once remaining is 0, a further
                        // block writes nothing.
                        std::size_t length = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kBlockSize));
                        if (!write_all(temporary->fd(), reader.data().first(length))) {
                            fail("Disk write error");
                            break;
                        }
                        remaining -= kBlockSize;
                        if (remaining < 0) remaining = 0;
                        ++expected;
                        display.show("ACK", false, kBlockSize, static_cast<std::uint32_t>(expected - 1));
                        break;
                    }
                    SealinkFileHeader header = SealinkFileHeader::decode(reader.data());
                    // A length of 0 brings no usable name, and with a name from the options the
                    // sender's is not looked at.
                    if (!options.name && header.length != 0) {
                        // The sender's name is a suggestion: one safe name in our folder, and
                        // never one that is taken.
                        final_path = received_file_path(options.folder, header.name, options.names);
                        if (!final_path || name_taken(*final_path)) {
                            fail(final_path ? "File exists" : "Unsafe file name");
                            break;
                        }
                        window.xfer_filename = final_path->filename().string();
                    }
                    // Sent only after the name has passed, so a refused file is never
                    // acknowledged.
                    send_answer(line, ACK, 0);
                    run.begin();
                    if (header.length != 0) {
                        // Rounds up to whole blocks and adds one for block 0, which gives the
                        // number expected at the EOT: 1000 bytes make 8 data blocks and a count of
                        // 9.
                        block_count = (static_cast<std::int64_t>(header.length) + 127) / 128 + 1;
                        remaining = header.length;
                        window.xfer_blocks_total = static_cast<std::uint32_t>(block_count - 1);
                    }
                    if (!header.program.empty()) window.xfer_caller_program = header.program;
                    // Going back to 1 loses nothing even for a repeated block 0, since it is
                    // accepted only before the first data block is stored.
                    expected = 1;
                    display.show("ACK", false, kBlockSize, 0);
                    break;
                }
            }
            if (step == Step::Fail) break;
        }
    }

    bool data_arrived = expected > 1;
    // Closed on every outcome, and before the move, so that the final name never appears on data
    // that failed to reach the disk.
    bool closed = temporary->close_synced();
    if (step == Step::Complete && data_arrived && !final_path) step = Step::Fail;  // an Xmodem sender, no name
    if (step == Step::Complete && data_arrived) {
        if (!closed) {
            display.message("Disk write error");
        } else if (!temporary->move_to(*final_path)) {
            display.message("File exists");
        } else {
            result.path = final_path;
        }
    }
    // An EOT before any data block is how a sender says that no more files follow.
    if (step == Step::Complete && !data_arrived) result.end_of_batch = true;
    run.set_ok(result.path.has_value());
    return result;
}

namespace {

// numbered_answers is set when the receiver numbered any of its answers, as SeaLink receivers do
// and plain Xmodem receivers do not.
// The line is shared by the files of a batch: bytes it has taken in belong to the next file.
bool send_one(TransferContext& context, TransferRun& run, LineChannel& line,
              const std::optional<std::filesystem::path>& path, bool& numbered_answers) {
    StatusDisplay& display = context.display;
    console::TransferWindow& window = context.window();

    int fd = -1;
    // Without a path this stays 0, so the first thing sent is the EOT, which ends the batch.
    std::int64_t block_count = 0;  // block 0, the data blocks; the EOT goes out as block_count
    SealinkFileHeader header;
    if (path) {
        fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        // The header holds the length in 32 bits, so a larger file is refused.
        if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size > 0xFFFFFFFFll) {
            if (fd >= 0) ::close(fd);
            display.message("  Can't read " + path->string() + "\n");
            return false;
        }
        // A block 0 with length 0 is the end of the batch to every receiver: an empty file
        // cannot be sent, and sending it would end the receiver's batch while ours goes on.
        if (info.st_size == 0) {
            ::close(fd);
            display.message("  Empty file not sent: " + path->string() + "\n");
            return false;
        }
        header.length = static_cast<std::uint32_t>(info.st_size);
        header.dos_time = dos_time_of(info.st_mtime);
        header.name = path->filename().string().substr(0, SealinkFileHeader::kNameWidth - 1);
        header.program = std::string(kSealinkProgramName);
        block_count = (static_cast<std::int64_t>(header.length) + 127) / 128 + 1;
        window.xfer_filename = header.name;
        window.xfer_blocks_total = static_cast<std::uint32_t>(block_count - 1);
    }
    // Every return from here on goes through this, or the descriptor would stay open.
    auto finish = [&](bool sent) {
        if (fd >= 0) ::close(fd);
        return sent;
    };

    // What the answer bytes seen so far mean.
    enum class Answer {
        Idle,
        AfterAck,   // an ACK: a block number may follow
        AfterNak,   // a NAK or "C": a block number may follow
        AckNumber,  // ACK and a number: the complement should follow
        NakNumber,
        Finished,   // a numbered answer is complete
    };
    // The first request settles this for the whole file: "C" means CRC, NAK means checksum.
    enum class Check { Undecided, Crc, Checksum };
    // The highest block answered for, -1 while not even block 0 is. With next at 1 the window test
    // is 1 <= -1 + 1 and fails; the first request sets next to 0 and opens it.
    std::int64_t acknowledged = -1;
    std::int64_t next = 1;  // nothing goes out before the receiver's first request
    Answer answer = Answer::Idle;
    std::uint8_t number = 0;
    bool numbered = false;  // the receiver numbers its answers: the window opens
    int naks = 0;
    Check check = Check::Undecided;
    bool answered = false;
    bool data_read = false;
    // The data block last read from the file. Its successor needs no seek, because the file offset
    // already stands there.
    std::int64_t block_in_buffer = -1;
    std::array<std::uint8_t, kBlockSize> data{};
    std::vector<std::uint8_t> packet;
    std::int64_t deadline = line.now_ms() + kSendTimeoutMs;
    display.show("Waiting", false, kBlockSize, 0);

    // Takes the answer stream one byte at a time. A single ACK or NAK acts at once while the
    // receiver is not known to number its answers; afterwards it acts only when its number and
    // complement have come.
    auto take_answer = [&](std::uint8_t byte) {
        if (answer == Answer::AckNumber || answer == Answer::NakNumber) {
            // A number must prove itself each time. If the complement is wrong, the receiver
            // counts as unnumbered and this same byte is tried as a plain answer below.
            numbered = false;
            std::int64_t block = sealink_answer_block(next, number);
            if (byte == static_cast<std::uint8_t>(0xFF - number) && block >= 0) {
                numbered_answers = true;
                if (answer == Answer::AckNumber) {
                    // A numbered ACK covers all blocks before it. The maximum keeps a late one
                    // from moving back, and keeps the first one from counting twice: from 4 the
                    // plain ACK gives 5, and its number 5 leaves it there.
                    acknowledged = std::max(acknowledged, block);
                    numbered = true;
                    display.show("ACK", false, kBlockSize, static_cast<std::uint32_t>(block));
                } else {
                    // Goes back to the block asked for; the blocks after it are sent again too.
                    next = block;
                    numbered = naks < kNumberedNakLimit;
                    display.show("NAK", true, kBlockSize, static_cast<std::uint32_t>(block));
                }
                answered = true;
            }
            answer = Answer::Finished;
        } else if (answer == Answer::AfterAck || answer == Answer::AfterNak) {
            number = byte;
            answer = answer == Answer::AfterAck ? Answer::AckNumber : Answer::NakNumber;
        }
        // With numbered answers, a number or complement that happens to equal ACK or NAK must not
        // start a new answer. Otherwise every byte is looked at, as plain Xmodem sends single
        // bytes.
        if (!numbered || answer == Answer::Idle) {
            if (byte == ACK) {
                if (!numbered) {
                    ++acknowledged;
                    display.show("ACK", false, kBlockSize, static_cast<std::uint32_t>(acknowledged));
                    answered = true;
                }
                answer = Answer::AfterAck;
                naks = 0;
            } else if (byte == NAK || byte == CRC_REQUEST) {
                if (check == Check::Undecided) check = byte == CRC_REQUEST ? Check::Crc : Check::Checksum;
                if (!numbered) {
                    next = acknowledged + 1;
                    answered = true;
                }
                // Before any data the request is only the start; afterwards it counts as an error.
                if (!numbered || data_read)
                    display.show("NAK", data_read, kBlockSize, static_cast<std::uint32_t>(acknowledged + 1));
                answer = Answer::AfterNak;
                ++naks;
            }
        }
        // Finished lasts only to the end of this call, so that the complement of a good numbered
        // ACK is not itself read as an answer.
        if (answer == Answer::Finished) answer = Answer::Idle;
    };

    for (;;) {
        if (acknowledged >= block_count) {
            display.show("End", false, kBlockSize, static_cast<std::uint32_t>(block_count));
            return finish(true);
        }
        if (!line.on_line()) return finish(false);
        if (context.abort_requested()) {
            display.message("Aborted by Sysop\n");
            return finish(false);
        }
        if (line.now_ms() >= deadline) {
            display.message("Fatal timeout");
            return finish(false);
        }
        std::int64_t window_size = numbered ? kWideWindow : 1;
        bool sent = false;
        // With block 4 acknowledged, blocks up to 10 may go out in the wide window but only block
        // 5 in the narrow one. The number block_count itself stands for the EOT.
        if (next <= acknowledged + window_size && next <= block_count) {
            if (next < block_count) {
                packet.clear();
                if (next == 0) {
                    run.begin();
                    auto zero = header.encode();
                    xmodem_build_block(packet, 0, zero, kBlockSize, check != Check::Checksum);
                } else {
                    // Needed for the first read and after every step back: block 9 starts at (9 -
                    // 1) * 128 = 1024.
                    if (next != block_in_buffer + 1 || block_in_buffer < 0) {
                        off_t offset = static_cast<off_t>(next - 1) * kBlockSize;
                        if (::lseek(fd, offset, SEEK_SET) != offset) {
                            display.message("Error reading file");
                            return finish(false);
                        }
                    }
                    auto got = read_full(fd, data);
                    if (!got) {
                        display.message("Error reading file");
                        return finish(false);
                    }
                    data_read = true;
                    block_in_buffer = next;
                    xmodem_build_block(packet, static_cast<std::uint8_t>(next),
                                       std::span<const std::uint8_t>(data.data(), *got), kBlockSize,
                                       check != Check::Checksum);
                }
                line.send(packet);
                // Shown only when an answer has come since the last turn, so blocks streaming
                // through an open window do not each redraw the display.
                if (answered) display.show("Sending", false, kBlockSize, static_cast<std::uint32_t>(next));
            } else {
                line.send_byte(EOT);
                if (answered) display.show("ACK EOT", false, kBlockSize, static_cast<std::uint32_t>(next));
            }
            ++next;
            // Only sending restarts the 30 seconds; answers that allow no new block do not keep
            // the transfer alive.
            deadline = line.now_ms() + kSendTimeoutMs;
            sent = true;
        }
        answered = false;
        // With the window full there is nothing to do but wait for an answer.
        if (!sent) {
            int status = 0;
            // The result is not needed: the bytes stay buffered for the loop below, and a time-out
            // or lost carrier is noticed at the top of the next turn.
            line.available(std::max<std::int64_t>(deadline - line.now_ms(), 0), status);
        }
        // Once the last answer is in, what follows belongs to the next file's exchange.
        while (acknowledged < block_count && line.input_waiting()) {
            int byte = line.read_byte(0);
            if (byte < 0) break;
            take_answer(static_cast<std::uint8_t>(byte));
        }
        // Counts requests since the last ACK, those before block 0 included, so the eleventh in a
        // row ends the file.
        if (naks > kMaxNaks) {
            display.message("Too many errors");
            return finish(false);
        }
    }
}

}  // namespace

// Sends one file, or with no path just the end of a batch. Input buffered past this exchange goes
// away with the local LineChannel, so files that follow each other belong in sealink_send_files().
bool sealink_send_file(TransferContext& context, const std::optional<std::filesystem::path>& path) {
    bool numbered_answers = false;
    LineChannel line(context.link);
    TransferRun run(context, TransferRun::Start::AtFirstBlock);
    run.set_ok(send_one(context, run, line, path, numbered_answers));
    return run.ok();
}

SealinkSendReport sealink_send_files(TransferContext& context, std::span<const std::filesystem::path> files) {
    SealinkSendReport report;
    console::TransferWindow& window = context.window();
    window.xfer_protocol = "SeaLink";
    window.xfer_block_size = kBlockSize;
    window.xfer_caller_program = "Unknown";
    window.xfer_direction = 0;
    window.xfer_files_total = static_cast<std::uint16_t>(files.size());
    TransferRun run(context, TransferRun::Start::AtFirstBlock);
    bool failed = false;
    bool numbered_answers = false;
    LineChannel line(context.link);
    for (const auto& file : files) {
        ++window.xfer_file_index;
        std::error_code error;
        // Set aside here because send_one() would refuse an empty file, and that would stop the
        // batch. If the size cannot be read, send_one() reports the problem.
        if (std::filesystem::is_regular_file(file, error) && std::filesystem::file_size(file, error) == 0 && !error) {
            report.skipped.push_back(file);
            continue;
        }
        if (!send_one(context, run, line, file, numbered_answers)) {
            failed = true;
            // The files after a failed one are not tried and appear in neither list.
            break;
        }
        report.sent.push_back(file);
    }
    // A plain Xmodem receiver takes one file and is gone: it has no batch to end.
    if (!failed && numbered_answers) failed = !send_one(context, run, line, std::nullopt, numbered_answers);
    if (!failed) context.display.show("End Send", false, kBlockSize, 0);
    // A skipped file makes the report not ok even though all the others arrived.
    report.ok = !failed && report.skipped.empty();
    run.set_ok(report.ok);
    return report;
}

}  // namespace zq::transfer
