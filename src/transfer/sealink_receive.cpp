#include "transfer/sealink.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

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
constexpr int kFirstRetry = -10;                 // the request count starts here after a good block
constexpr int kChecksumRetry = 0;                // ten requests in a row unanswered: checksum mode
constexpr int kLastRetry = 10;
constexpr int kMaxAhead = 100;                   // blocks this far ahead are not ours to answer

void send_answer(LineChannel& line, std::uint8_t kind, std::int64_t block) {
    auto number = static_cast<std::uint8_t>(block);
    std::uint8_t answer[3] = {kind, number, static_cast<std::uint8_t>(0xFF - number)};
    line.send(answer);
}

// Moves the finished file into place unless something has taken its name meanwhile.
bool rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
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
        synced = ::close(fd_) == 0 && synced;
        fd_ = -1;
        return synced;
    }
    bool move_to(const std::filesystem::path& final_path) {
        if (!rename_without_replacing(path_, final_path)) return false;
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

bool name_taken(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}



// One file's exchange, block by block. The steps and what each waits for are in Step; run()
// moves between them in one switch, and the reader's events decide the next step.
class SealinkReceiver {
public:
    enum class Step {
        Request,   // ask for the expected block ("C" or NAK with its number), counting the request
        Listen,    // a new wait for a block start: carrier and the sysop's key checked first
        Read,      // the sender's bytes, one at a time, until a block, an EOT or the wait's end
        Complete,  // the sender's EOT was acknowledged
        Failed,
    };

    SealinkReceiver(TransferContext& context, const SealinkReceiveOptions& options, LineChannel& line,
                    TransferRun& run, TemporaryFile& temporary, std::optional<std::filesystem::path>& final_path)
        : context_(context), options_(options), line_(line), run_(run), temporary_(temporary),
          final_path_(final_path), expected_(options.name ? 1 : 0) {}

    Step run() {
        for (;;) {
            switch (step_) {
                case Step::Request:
                    if (++retries_ > kLastRetry) {
                        fail("Too many errors");
                        break;
                    }
                    if (retries_ == kChecksumRetry) crc_ = false;
                    send_answer(line_, crc_ ? CRC_REQUEST : NAK, expected_);
                    context_.display.show("NAK", true, kBlockSize, static_cast<std::uint32_t>(expected_));
                    step_ = Step::Listen;
                    break;
                case Step::Listen:
                    if (!line_.on_line()) {
                        fail("Carrier lost");
                    } else if (context_.abort_requested()) {
                        fail("Aborted by Sysop\n");
                    } else {
                        reader_.set_crc(crc_);
                        reader_.reset();
                        taking_ = Taking::Data;
                        deadline_ = line_.now_ms() + kAttemptMs;
                        step_ = Step::Read;
                    }
                    break;
                case Step::Read:
                    read();
                    break;
                case Step::Complete:
                case Step::Failed:
                    return step_;
            }
        }
    }

    bool data_arrived() const { return expected_ > 1; }

private:
    enum class Taking { Zero, Data, Repeat };  // what the block being read will be

    void fail(std::string_view why) {
        context_.display.message(why);
        step_ = Step::Failed;
    }

    void read() {
        int byte = line_.read_byte(reader_.inside_block() ? kBlockByteMs : kScanByteMs);
        if (byte == kNoCarrier) return fail("Carrier lost");
        if (byte == kTimedOut) {
            if (reader_.inside_block() || line_.now_ms() >= deadline_) step_ = Step::Request;
            return;
        }
        using Event = SealinkBlockReader::Event;
        switch (reader_.feed(static_cast<std::uint8_t>(byte))) {
            case Event::None:
                if (!reader_.inside_block() && line_.now_ms() >= deadline_) step_ = Step::Request;
                break;
            case Event::Eot: take_eot(); break;
            case Event::Header: take_header(); break;
            case Event::Bad: step_ = Step::Request; break;
            case Event::Block: take_block(); break;
        }
    }

    void take_eot() {
        if (block_count_ != 0 && expected_ != block_count_) {
            if (line_.now_ms() >= deadline_) step_ = Step::Request;
            return;
        }
        // The first EOT is asked to be repeated: one line hit must not end the file.
        send_answer(line_, crc_ ? CRC_REQUEST : NAK, expected_);
        context_.display.show("EOT", false, kBlockSize, static_cast<std::uint32_t>(expected_));
        if (line_.read_byte(kSecondEotMs) == EOT) {
            send_answer(line_, ACK, expected_);
            step_ = Step::Complete;
        } else {
            step_ = Step::Request;
        }
    }

    void take_header() {
        std::uint8_t number = reader_.number();
        int ahead = (number - static_cast<int>(expected_)) & 0xFF;
        if (number == 0 && expected_ <= 1) {
            taking_ = Taking::Zero;
        } else if (ahead == 0) {
            taking_ = Taking::Data;
        } else if (ahead <= kMaxAhead) {
            // Sent past a block we lost: our request for it will bring it again.
            reader_.pass_block();
            step_ = Step::Listen;
            return;
        } else {
            taking_ = Taking::Repeat;
        }
        reader_.take_block();
    }

    void take_block() {
        step_ = Step::Listen;
        retries_ = kFirstRetry;
        switch (taking_) {
            case Taking::Repeat:
                send_answer(line_, ACK, reader_.number());
                context_.display.show("ACK", false, kBlockSize, static_cast<std::uint32_t>(expected_ - 1));
                return;
            case Taking::Data: {
                send_answer(line_, ACK, expected_);
                std::size_t length = static_cast<std::size_t>(std::min<std::int64_t>(remaining_, kBlockSize));
                if (!write_all(temporary_.fd(), reader_.data().first(length))) return fail("Disk write error");
                remaining_ = std::max<std::int64_t>(remaining_ - kBlockSize, 0);
                ++expected_;
                context_.display.show("ACK", false, kBlockSize, static_cast<std::uint32_t>(expected_ - 1));
                return;
            }
            case Taking::Zero:
                take_file_header(SealinkFileHeader::decode(reader_.data()));
                return;
        }
    }

    void take_file_header(const SealinkFileHeader& header) {
        console::TransferWindow& window = context_.window();
        if (!options_.name && header.length != 0) {
            // The sender's name is a suggestion: one safe name in our folder, and never one
            // that is taken.
            final_path_ = received_file_path(options_.folder, header.name, options_.names);
            if (!final_path_ || name_taken(*final_path_)) return fail(final_path_ ? "File exists" : "Unsafe file name");
            window.xfer_filename = final_path_->filename().string();
        }
        send_answer(line_, ACK, 0);
        run_.begin();
        if (header.length != 0) {
            block_count_ = (static_cast<std::int64_t>(header.length) + 127) / 128 + 1;
            remaining_ = header.length;
            window.xfer_blocks_total = static_cast<std::uint32_t>(block_count_ - 1);
        }
        if (!header.program.empty()) window.xfer_caller_program = header.program;
        expected_ = 1;
        context_.display.show("ACK", false, kBlockSize, 0);
    }

    TransferContext& context_;
    const SealinkReceiveOptions& options_;
    LineChannel& line_;
    TransferRun& run_;
    TemporaryFile& temporary_;
    std::optional<std::filesystem::path>& final_path_;
    Step step_ = Step::Request;
    Taking taking_ = Taking::Data;
    SealinkBlockReader reader_;
    std::int64_t expected_;
    bool crc_ = true;
    int retries_ = kFirstRetry;
    std::int64_t deadline_ = 0;
    std::int64_t block_count_ = 0;       // block 0 and the data blocks; unknown until block 0
    std::int64_t remaining_ = 0x7FFFFFFF;  // file bytes still to come
};

}  // namespace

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
    auto temporary = create_temporary(options.folder, context.link.node_number);
    if (!temporary) {
        char first[16];
        std::snprintf(first, sizeof first, "-ZQ%02d000.$$$", std::clamp<int>(context.link.node_number, 0, 99));
        display.message("  Cannot create " + (options.folder / first).string() + "\n");
        return result;
    }

    SealinkReceiver receiver(context, options, line, run, *temporary, final_path);
    SealinkReceiver::Step end = receiver.run();
    bool closed = temporary->close_synced();
    bool complete = end == SealinkReceiver::Step::Complete;
    if (complete && receiver.data_arrived()) {
        if (!final_path) {
            // An Xmodem sender: data, but no name for it.
        } else if (!closed) {
            display.message("Disk write error");
        } else if (!temporary->move_to(*final_path)) {
            display.message("File exists");
        } else {
            result.path = final_path;
        }
    }
    result.end_of_batch = complete && !receiver.data_arrived();
    run.set_ok(result.path.has_value());
    return result;
}

}  // namespace zq::transfer
