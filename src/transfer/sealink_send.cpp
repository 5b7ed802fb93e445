#include "transfer/sealink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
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
constexpr std::int64_t kSendTimeoutMs = 30000;
constexpr int kMaxNaks = 10;
constexpr int kNumberedNakLimit = 4;
constexpr std::int64_t kWideWindow = 6;

std::uint16_t dos_time_of(std::time_t modified) {
    std::tm local{};
    if (::localtime_r(&modified, &local) == nullptr) return 0;
    return static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}


// One file (or, with no path, the end of the batch), block by block. Blocks go out while the
// window has room; the receiver's answer bytes are read between them. run() moves between the
// steps in one switch; take_answer() follows the answers' own grammar.
// numbered_answers is set when the receiver numbered any of its answers, as SeaLink receivers do
// and plain Xmodem receivers do not. The line is shared by the files of a batch: bytes it has
// taken in belong to the next file.
class SealinkSender {
public:
    enum class Step {
        Check,    // the file acknowledged, the line, the sysop's key, the time-out
        Send,     // the next block (or the EOT) when the window has room for it
        Answers,  // the receiver's answer bytes; a wait for them when nothing went out
        Sent,     // every block and the EOT acknowledged
        Failed,
    };

    SealinkSender(TransferContext& context, TransferRun& run, LineChannel& line, bool& numbered_answers)
        : context_(context), run_(run), line_(line), numbered_answers_(numbered_answers) {}
    ~SealinkSender() {
        if (fd_ >= 0) ::close(fd_);
    }
    SealinkSender(const SealinkSender&) = delete;
    SealinkSender& operator=(const SealinkSender&) = delete;

    bool open(const std::filesystem::path& path) {
        StatusDisplay& display = context_.display;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0 || info.st_size > 0xFFFFFFFFll) {
            display.message("  Can't read " + path.string() + "\n");
            return false;
        }
        // A block 0 with length 0 is the end of the batch to every receiver: an empty file
        // cannot be sent, and sending it would end the receiver's batch while ours goes on.
        if (info.st_size == 0) {
            display.message("  Empty file not sent: " + path.string() + "\n");
            return false;
        }
        header_.length = static_cast<std::uint32_t>(info.st_size);
        header_.dos_time = dos_time_of(info.st_mtime);
        header_.name = path.filename().string().substr(0, SealinkFileHeader::kNameWidth - 1);
        header_.program = std::string(kSealinkProgramName);
        block_count_ = (static_cast<std::int64_t>(header_.length) + 127) / 128 + 1;
        feed_.emplace(fd_);
        context_.window().xfer_filename = header_.name;
        context_.window().xfer_blocks_total = static_cast<std::uint32_t>(block_count_ - 1);
        return true;
    }

    bool run() {
        deadline_ = line_.now_ms() + kSendTimeoutMs;
        context_.display.show("Waiting", false, kBlockSize, 0);
        for (;;) {
            switch (step_) {
                case Step::Check:
                    if (acknowledged_ >= block_count_) {
                        context_.display.show("End", false, kBlockSize, static_cast<std::uint32_t>(block_count_));
                        step_ = Step::Sent;
                    } else if (!line_.on_line()) {
                        step_ = Step::Failed;
                    } else if (context_.abort_requested()) {
                        fail("Aborted by Sysop\n");
                    } else if (line_.now_ms() >= deadline_) {
                        fail("Fatal timeout");
                    } else {
                        step_ = Step::Send;
                    }
                    break;
                case Step::Send:
                    sent_ = next_ <= acknowledged_ + (numbered_ ? kWideWindow : 1) && next_ <= block_count_;
                    if (sent_ && !send_next()) break;
                    answered_ = false;
                    step_ = Step::Answers;
                    break;
                case Step::Answers:
                    read_answers();
                    break;
                case Step::Sent:
                    return true;
                case Step::Failed:
                    return false;
            }
        }
    }

private:
    // What the answer bytes seen so far mean.
    enum class Answer {
        Idle,
        AfterAck,   // an ACK: a block number may follow
        AfterNak,   // a NAK or "C": a block number may follow
        AckNumber,  // ACK and a number: the complement should follow
        NakNumber,
        Finished,   // a numbered answer is complete
    };
    enum class Check { Undecided, Crc, Checksum };

    void fail(std::string_view why) {
        context_.display.message(why);
        step_ = Step::Failed;
    }

    // Block next (block 0 the header, block_count the EOT); false when the file cannot be read.
    bool send_next() {
        if (next_ < block_count_) {
            packet_.clear();
            if (next_ == 0) {
                run_.begin();
                auto zero = header_.encode();
                xmodem_build_block(packet_, 0, zero, kBlockSize, check_ != Check::Checksum);
            } else {
                auto got = feed_ ? feed_->at(static_cast<std::uint64_t>(next_ - 1) * kBlockSize, kBlockSize)
                                 : std::nullopt;
                if (!got) {
                    fail("Error reading file");
                    return false;
                }
                data_read_ = true;
                xmodem_build_block(packet_, static_cast<std::uint8_t>(next_), *got, kBlockSize,
                                   check_ != Check::Checksum);
            }
            line_.send(packet_);
            if (answered_) context_.display.show("Sending", false, kBlockSize, static_cast<std::uint32_t>(next_));
        } else {
            line_.send_byte(EOT);
            if (answered_) context_.display.show("ACK EOT", false, kBlockSize, static_cast<std::uint32_t>(next_));
        }
        ++next_;
        deadline_ = line_.now_ms() + kSendTimeoutMs;
        return true;
    }

    void read_answers() {
        // With the window full there is nothing to do but wait for an answer.
        if (!sent_) {
            int status = 0;
            line_.available(std::max<std::int64_t>(deadline_ - line_.now_ms(), 0), status);
        }
        // Once the last answer is in, what follows belongs to the next file's exchange.
        while (acknowledged_ < block_count_ && line_.input_waiting()) {
            int byte = line_.read_byte(0);
            if (byte < 0) break;
            take_answer(static_cast<std::uint8_t>(byte));
        }
        if (naks_ > kMaxNaks) return fail("Too many errors");
        step_ = Step::Check;
    }

    void take_answer(std::uint8_t byte) {
        StatusDisplay& display = context_.display;
        if (answer_ == Answer::AckNumber || answer_ == Answer::NakNumber) {
            numbered_ = false;
            std::int64_t block = sealink_answer_block(next_, number_);
            if (byte == static_cast<std::uint8_t>(0xFF - number_) && block >= 0) {
                numbered_answers_ = true;
                if (answer_ == Answer::AckNumber) {
                    acknowledged_ = std::max(acknowledged_, block);
                    numbered_ = true;
                    display.show("ACK", false, kBlockSize, static_cast<std::uint32_t>(block));
                } else {
                    next_ = block;
                    numbered_ = naks_ < kNumberedNakLimit;
                    display.show("NAK", true, kBlockSize, static_cast<std::uint32_t>(block));
                }
                answered_ = true;
            }
            answer_ = Answer::Finished;
        } else if (answer_ == Answer::AfterAck || answer_ == Answer::AfterNak) {
            number_ = byte;
            answer_ = answer_ == Answer::AfterAck ? Answer::AckNumber : Answer::NakNumber;
        }
        if (!numbered_ || answer_ == Answer::Idle) {
            if (byte == ACK) {
                if (!numbered_) {
                    ++acknowledged_;
                    display.show("ACK", false, kBlockSize, static_cast<std::uint32_t>(acknowledged_));
                    answered_ = true;
                }
                answer_ = Answer::AfterAck;
                naks_ = 0;
            } else if (byte == NAK || byte == CRC_REQUEST) {
                if (check_ == Check::Undecided) check_ = byte == CRC_REQUEST ? Check::Crc : Check::Checksum;
                if (!numbered_) {
                    next_ = acknowledged_ + 1;
                    answered_ = true;
                }
                // Before any data the request is only the start; afterwards it counts as an error.
                if (!numbered_ || data_read_)
                    display.show("NAK", data_read_, kBlockSize, static_cast<std::uint32_t>(acknowledged_ + 1));
                answer_ = Answer::AfterNak;
                ++naks_;
            }
        }
        if (answer_ == Answer::Finished) answer_ = Answer::Idle;
    }

    TransferContext& context_;
    TransferRun& run_;
    LineChannel& line_;
    bool& numbered_answers_;
    Step step_ = Step::Check;
    int fd_ = -1;
    std::optional<FileFeed> feed_;
    SealinkFileHeader header_;
    std::int64_t block_count_ = 0;  // block 0, the data blocks; the EOT goes out as block_count
    std::int64_t acknowledged_ = -1;
    std::int64_t next_ = 1;         // nothing goes out before the receiver's first request
    Answer answer_ = Answer::Idle;
    std::uint8_t number_ = 0;
    bool numbered_ = false;         // the receiver numbers its answers: the window opens
    int naks_ = 0;
    Check check_ = Check::Undecided;
    bool answered_ = false;
    bool sent_ = false;
    bool data_read_ = false;
    std::vector<std::uint8_t> packet_;
    std::int64_t deadline_ = 0;
};

bool send_one(TransferContext& context, TransferRun& run, LineChannel& line,
              const std::optional<std::filesystem::path>& path, bool& numbered_answers) {
    SealinkSender sender(context, run, line, numbered_answers);
    if (path && !sender.open(*path)) return false;
    return sender.run();
}

}  // namespace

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
        if (std::filesystem::is_regular_file(file, error) && std::filesystem::file_size(file, error) == 0 && !error) {
            report.skipped.push_back(file);
            continue;
        }
        if (!send_one(context, run, line, file, numbered_answers)) {
            failed = true;
            break;
        }
        report.sent.push_back(file);
    }
    // A plain Xmodem receiver takes one file and is gone: it has no batch to end.
    if (!failed && numbered_answers) failed = !send_one(context, run, line, std::nullopt, numbered_answers);
    if (!failed) context.display.show("End Send", false, kBlockSize, 0);
    report.ok = !failed && report.skipped.empty();
    run.set_ok(report.ok);
    return report;
}

}  // namespace zq::transfer
