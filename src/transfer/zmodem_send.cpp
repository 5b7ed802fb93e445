/*
 * Offers files to a Zmodem receiver, streams their bytes in ZDATA frames and reports which were
 * sent, skipped or failed. zmodem_send_files opens a file, waits for the receiver's ZRINIT and
 * calls offer; a ZRPOS in answer leads to data_phase, a loop in which send_frame, synchronise and
 * end_of_file each return the next step. tx_position and the read position of the FileFeed must
 * move together: a ZRPOS sets both, and each piece read advances both. Block size, ramp and
 * gathering are set afresh by start_data and cut back by reposition when the receiver asks for
 * data again.
 */
#include "transfer/zmodem_send.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "transfer/crc.h"
#include "transfer/file_blocks.h"
#include "transfer/transfer_run.h"
#include "transfer/zmodem_link.h"

namespace zq::transfer {

using namespace zmodem;

namespace {

constexpr int kSetupHeaders = 10;
constexpr std::size_t kFileInfoSize = 1024;
// The floor for every block length; being above zero, it also keeps the divisions by block_len
// valid.
constexpr std::uint16_t kSmallestBlock = 32;
constexpr std::uint16_t kLongestRamp = 16;
// Time-outs in a row taken as a receiver's answer lost on the line (asked again) before the file
// fails: a receiver that waits for our data stays silent when its header was hit.
constexpr int kLostAnswers = 3;

enum class FileOutcome { Sent, Skipped, Failed, NotStarted };

// The sender's steps within one file's data, from the receiver's first ZRPOS to its answer to ZEOF.
enum class DataStep {
    Frame,      // sending a ZDATA frame of subpackets
    Sync,       // the frame ended with ZCRCW or the receiver broke in: reading its header
    EndOfFile,  // all sent: ZEOF, then reading the answer
    Done,       // the file's outcome is known
};

// What the steps of one file's data pass to each other. The outcome is read once a step has
// returned Done, which the steps do through finish.
struct DataPhase {
    FileFeed& feed;
    int lost_answers = 0;  // time-outs in a row while synchronising
    FileOutcome outcome = FileOutcome::Failed;

    DataStep finish(FileOutcome result) {
        outcome = result;
        return DataStep::Done;
    }
};

struct Sender {
    TransferContext& context;
    // Must stay declared before link, which is constructed from a reference to it.
    LineChannel line;
    ZmodemLink link;
    // From the receiver's ZRINIT; 0 means it sets no limit, and the data is then streamed without
    // waiting for acknowledgements.
    std::uint16_t rx_buffer_len = 0;
    std::uint64_t tx_position = 0;
    std::uint16_t block_max = 1024;
    std::uint16_t block_len = 1024;
    std::uint16_t ramp_interval = 1;
    std::uint16_t ramp_count = 0;

    explicit Sender(TransferContext& c) : context(c), line(c.link), link(c, line) {
        std::uint32_t rate = c.link.line_rate ? c.link.line_rate : 38400;
        // Slow lines get longer to answer: at 2400 the formula gives 256 * 100 = 25600 ms, while
        // at 38400 it gives 1600 and the floor of 10 seconds holds. An unknown rate counts as
        // 38400, which also avoids dividing by zero.
        link.rx_timeout_ms = std::max<std::int64_t>(10'000, 614'400 / rate * 100);
    }

    bool wait_for_receiver();
    // Drops line-end and flow-control bytes; true (with the byte kept) when a header is starting.
    // nullopt when the line dropped.
    std::optional<bool> receiver_talking();
    FileOutcome offer(int fd, std::span<const std::uint8_t> info, std::uint64_t length);
    FileOutcome data_phase(FileFeed& feed, std::uint64_t length);
    void start_data(std::uint64_t length);
    DataStep send_frame(DataPhase& phase);
    DataStep synchronise(DataPhase& phase);
    DataStep end_of_file(DataPhase& phase);
    // How a subpacket of size bytes ends the frame: ZCRCE at the end of the file, ZCRCW once the
    // receiver's buffer is full, ZCRCG while streaming.
    std::uint8_t subpacket_end(std::size_t size, std::uint32_t in_window) const;
    // After a reposition the blocks shrink; they grow back, doubling every ramp_interval blocks.
    void ramp_up();
    bool reposition(FileFeed& feed, bool count_error);
    void closing_exchange();
    void show(int type) { link.show_frame(type, tx_position, block_len); }
};

// Reads up to ten headers until a ZRINIT brings the receiver's buffer size and CRC choice, which
// the later steps rely on. A time-out, cancel or lost carrier gives up at once; other headers are
// answered and the wait goes on.
bool Sender::wait_for_receiver() {
    for (int headers = 0; headers < kSetupHeaders; ++headers) {
        Header header{};
        int type = link.get_header(header);
        switch (type) {
            case ZRINIT:
                // The low byte comes first: 00h 04h is a buffer of 1024 bytes.
                rx_buffer_len = static_cast<std::uint16_t>(header[0] | header[1] << 8);
                link.use_crc32_out = (header[ZF0] & CANFC32) != 0;
                return true;
            case ZCHALLENGE:
                // The challenge is met by returning the same four bytes.
                link.send_hex_header(ZACK, header);
                break;
            case ZCOMMAND:
                link.send_hex_header(ZRQINIT, Header{});
                break;
            case ZCAN:
            case ZTIMEOUT:
            case ZNOCARRIER:
                return false;
            default:
                // A ZRQINIT flagged 18h is our own request coming back on an echoing line.
                if (!(type == ZRQINIT && header[ZF0] == 0x18)) link.send_hex_header(ZNAK, Header{});
                break;
        }
    }
    return false;
}

std::optional<bool> Sender::receiver_talking() {
    while (line.input_waiting()) {
        // A time-out here is simply passed over like any unwanted byte; only a lost carrier ends
        // the check.
        int byte = line.read_byte(100);
        if (byte == kNoCarrier) return std::nullopt;
        if (byte == ZDLE || byte == ZPAD) {
            // Keep the byte: it starts the receiver's header.
            line.unread();
            return true;
        }
    }
    return false;
}

// Moves the file and tx_position to where the receiver wants to go on. With count_error it also
// makes blocks smaller, as a short block costs less to repeat on a noisy line.
bool Sender::reposition(FileFeed& feed, bool count_error) {
    tx_position = link.rx_position;
    if (!feed.seek(tx_position)) {
        context.display.message("File seek error");
        return false;
    }
    context.display.message("Repositioning...");
    if (count_error) {
        link.set_gathering(false);
        show(ZRPOS);
        // Repeated errors take 1024 to 256, 64 and then 32, where the floor stops it.
        block_len = std::max<std::uint16_t>(kSmallestBlock, block_len / 4);
        // Each error also slows the recovery: the interval goes 1, 2, 4, 8, 16 and stays there.
        ramp_interval = std::min<std::uint16_t>(kLongestRamp, ramp_interval * 2);
        ramp_count = 0;
    }
    return true;
}

// Undoes what errors in an earlier file left behind, so each file starts at the full block size
// with gathering on. The block limit is worked out again because every file has its own ZRINIT.
void Sender::start_data(std::uint64_t length) {
    context.display.message("Sending file...");
    std::uint32_t rate = context.link.line_rate ? context.link.line_rate : 38400;
    block_max = zmodem_block_max(rate, rx_buffer_len);
    block_len = block_max;
    link.set_gathering(true);
    ramp_interval = 1;
    ramp_count = 0;
    context.window().xfer_block_size = block_len;
    // Rounded up: 2500 bytes in blocks of 1024 count as 3.
    context.window().xfer_blocks_total = static_cast<std::uint32_t>((length + block_len - 1) / block_len);
}

FileOutcome Sender::data_phase(FileFeed& feed, std::uint64_t length) {
    start_data(length);
    // The receiver may already have sent another header; it is read before any data goes out, as
    // it may ask for a different position.
    auto talking = receiver_talking();
    if (!talking) return FileOutcome::Failed;
    DataPhase phase{feed};
    DataStep step = *talking ? DataStep::Sync : DataStep::Frame;
    for (;;) {
        switch (step) {
            case DataStep::Frame: step = send_frame(phase); break;
            case DataStep::Sync: step = synchronise(phase); break;
            case DataStep::EndOfFile: step = end_of_file(phase); break;
            case DataStep::Done: return phase.outcome;
        }
    }
}

DataStep Sender::synchronise(DataPhase& phase) {
    Header header{};
    int type = link.get_header(header);
    show(type);
    // Any header that arrives, even a damaged one, breaks the row of time-outs.
    phase.lost_answers = type == ZTIMEOUT ? phase.lost_answers + 1 : 0;
    switch (type) {
        // A receiver that announces itself again is ready for the next file, so this one is taken
        // as finished.
        case ZRINIT:
            return phase.finish(FileOutcome::Sent);
        case ZSKIP:
            return phase.finish(FileOutcome::Skipped);
        case ZACK: {
            // More may follow the ZACK, such as a ZRPOS overtaking it. That has to be read first,
            // or a frame would be sent from a position the receiver has already rejected.
            auto again = receiver_talking();
            if (!again) return phase.finish(FileOutcome::Failed);
            return *again ? DataStep::Sync : DataStep::Frame;
        }
        case ZRPOS:
            if (!reposition(phase.feed, true)) return phase.finish(FileOutcome::Failed);
            return DataStep::Frame;
        case ZTIMEOUT:
            // The first and second time-out in a row fall through and send a ZNAK; the third fails
            // the file.
            if (phase.lost_answers >= kLostAnswers) return phase.finish(FileOutcome::Failed);
            [[fallthrough]];
        default:
            // A header hit on the line (or one we did not expect): the receiver is asked for it
            // again, and the next one is read.
            context.display.show("Error", true, block_len, static_cast<std::uint32_t>(tx_position / block_len));
            link.send_binary_header(ZNAK, position_header(static_cast<std::uint32_t>(tx_position)));
            return DataStep::Sync;
        case ZABORT:
        case ZFIN:
        case ZCAN:
        case ZNOCARRIER:
            return phase.finish(FileOutcome::Failed);
    }
}

DataStep Sender::end_of_file(DataPhase& phase) {
    // tx_position must equal the number of bytes sent, since the receiver accepts the end only at
    // the position it has reached itself.
    link.send_binary_header(ZEOF, position_header(static_cast<std::uint32_t>(tx_position)));
    Header header{};
    int type = link.get_header(header);
    show(type);
    switch (type) {
        case ZRINIT:
            return phase.finish(FileOutcome::Sent);
        case ZACK:
        case ZERROR:
            // The answer to our ZEOF was lost or hit on the line: ZEOF again.
            return DataStep::EndOfFile;
        case ZSKIP:
            return phase.finish(FileOutcome::Skipped);
        case ZRPOS:
            if (!reposition(phase.feed, true)) return phase.finish(FileOutcome::Failed);
            // The receiver still lacks data: the feed has been moved back, and sending resumes
            // from there until the end is reached again.
            return DataStep::Frame;
        default:
            return phase.finish(FileOutcome::Failed);
    }
}

// The order of the tests matters: a short piece ends the file even when the window is full. A file
// that fills its last block exactly ends with an empty piece, which is short as well.
std::uint8_t Sender::subpacket_end(std::size_t size, std::uint32_t in_window) const {
    if (size < block_len) return ZCRCE;
    if (rx_buffer_len != 0 && in_window >= rx_buffer_len) return ZCRCW;
    return ZCRCG;
}

void Sender::ramp_up() {
    // The count has to pass the interval: with an interval of 2, the third subpacket brings the
    // doubling. From 256 that means three blocks of 256, three of 512, then 1024 if block_max
    // allows it.
    if (block_len < block_max && ++ramp_count > ramp_interval) {
        block_len = std::min<std::uint16_t>(block_max, block_len * 2);
        ramp_count = 0;
    }
}

// Sends one frame from tx_position and returns the step its ending calls for: ZCRCE leads to ZEOF,
// ZCRCW to reading the acknowledgement. Between writes it listens for the receiver and breaks the
// frame off when a header is coming in.
DataStep Sender::send_frame(DataPhase& phase) {
    if (context.abort_requested()) {
        context.display.message("Aborted by Sysop\n");
        link.cancel();
        return phase.finish(FileOutcome::Failed);
    }
    if (!line.on_line()) return phase.finish(FileOutcome::Failed);
    // One ZDATA header, then subpackets until one that ends the frame.
    Header position = position_header(static_cast<std::uint32_t>(tx_position));
    bool header_sent = false;
    // Counts the bytes of this frame only; after a ZCRCW the acknowledgement is read and the next
    // frame starts again at zero. With a buffer of 4096 and blocks of 1024, the fourth subpacket
    // carries the ZCRCW.
    std::uint32_t in_window = 0;
    for (;;) {
        auto piece = phase.feed.next(block_len);
        if (!piece) {
            context.display.message("Error reading file");
            link.cancel();
            return phase.finish(FileOutcome::Failed);
        }
        in_window += static_cast<std::uint32_t>(piece->size());
        // Has to be decided before ramp_up: the piece was read with the present block_len, and
        // against a doubled one a full block would look like the end of the file.
        std::uint8_t end = subpacket_end(piece->size(), in_window);
        if (header_sent) {
            link.send_data(*piece, end);
        } else {
            // Header and first subpacket go together; position was taken before tx_position moved,
            // so it names the first byte of the frame.
            link.send_binary_header_and_data(ZDATA, position, *piece, end);
            header_sent = true;
        }
        tx_position += piece->size();
        context.display.show("ZDATA", false, block_len, static_cast<std::uint32_t>(tx_position / block_len));
        ramp_up();
        if (end == ZCRCE) return DataStep::EndOfFile;
        if (end == ZCRCW) return DataStep::Sync;
        // The receiver talks during a stream only when it is in trouble; what it says is read as
        // a header, not purged. It is looked for once per write, not per subpacket.
        if (link.output_gathered()) continue;
        // Reached only when nothing is gathered, so all data up to tx_position has been handed to
        // the line before the receiver is heard.
        auto trouble = receiver_talking();
        if (!trouble) return phase.finish(FileOutcome::Failed);
        if (*trouble) {
            context.display.message("Trouble?");
            // An empty subpacket closes the frame properly, so that the receiver looks for a
            // header next instead of more data.
            link.send_data({}, ZCRCE);
            return DataStep::Sync;
        }
    }
}

// Repeats the ZFILE offer up to ten times until the receiver takes, skips or rejects the file. The
// inner loop reads answers to one offer; clearing reading leaves it and offers again, while a
// ZRPOS hands over to data_phase, whose outcome is returned.
FileOutcome Sender::offer(int fd, std::span<const std::uint8_t> info, std::uint64_t length) {
    FileFeed feed(fd);
    int lost_answers = 0;
    for (int offers = 0; offers < kSetupHeaders; ++offers) {
        if (context.abort_requested()) {
            link.cancel();
            context.display.message("Aborted by Sysop\n");
            return FileOutcome::Failed;
        }
        if (!line.on_line()) return FileOutcome::Failed;
        link.send_binary_header_and_data(ZFILE, flags_header(ZCRESUM), info, ZCRCW);
        for (bool reading = true; reading;) {
            Header header{};
            int type = link.get_header(header);
            show(type);
            lost_answers = type == ZTIMEOUT ? lost_answers + 1 : 0;
            switch (type) {
                // An invitation sent before our offer arrived may still be on the line. Reading
                // on, without a new offer, avoids answering each such leftover with another ZFILE.
                case ZRINIT:
                    continue;
                case ZSKIP:
                    return FileOutcome::Skipped;
                case ZCRC: {
                    // The checksum runs over the whole file in pieces of 8192 bytes. That moves
                    // the offset of fd, which feed uses too, so data may be read only after the
                    // seek made for ZRPOS.
                    std::uint32_t crc = kCrc32Start;
                    std::array<std::uint8_t, 8192> block{};
                    ::lseek(fd, 0, SEEK_SET);
                    while (auto got = read_full(fd, block)) {
                        if (*got == 0) break;
                        crc = crc32_update(crc, std::span<const std::uint8_t>(block.data(), *got));
                    }
                    ::lseek(fd, 0, SEEK_SET);
                    link.send_hex_header(ZCRC, position_header(crc));
                    reading = false;
                    break;
                }
                case ZRPOS:
                    // The position is 0 for a new file or the length the receiver already holds.
                    // reposition is not used, since this first request is no error and must not
                    // shrink the blocks.
                    if (!feed.seek(link.rx_position)) {
                        context.display.message("Seek Error");
                        link.send_hex_header(ZFERR, Header{});
                        return FileOutcome::Failed;
                    }
                    context.display.message("Setting start position");
                    tx_position = link.rx_position;
                    return data_phase(feed, length);
                case ZTIMEOUT:
                    // Two unanswered offers in a row are repeated; the third time-out gives the
                    // file up.
                    if (lost_answers >= kLostAnswers) return FileOutcome::Failed;
                    reading = false;
                    break;
                case ZABORT:
                case ZFIN:
                case ZCAN:
                case ZNOCARRIER:
                    return FileOutcome::Failed;
                default:
                    reading = false;
                    break;
            }
        }
    }
    return FileOutcome::Failed;
}

// Repeats ZFIN until the receiver returns it, then sends the "OO" that the receiving side waits
// for. A time-out, cancel or lost line ends the exchange without it; each way out passes through
// the drain and the pause.
void Sender::closing_exchange() {
    for (int tries = 0; tries < kSetupHeaders; ++tries) {
        link.send_binary_header(ZFIN, position_header(static_cast<std::uint32_t>(tx_position)));
        Header header{};
        int type = link.get_header(header);
        if (type == ZFIN) {
            link.send_raw("OO");
            break;
        }
        if (type == ZFERR || type == ZCAN || type == ZTIMEOUT || type == ZNOCARRIER) break;
    }
    line.drain();
    line.pause_ms(400);
}

}  // namespace

// Slower lines get smaller blocks, so that an error costs less time to repeat. The receiver's
// buffer lowers the result further unless it is 0, and the floor is applied last.
std::uint16_t zmodem_block_max(std::uint32_t rate, std::uint16_t receiver_buffer) {
    // The division drops the remainder: 300 and 599 both give 256, 600 gives 512, and from 1200 on
    // the cap of 1024 holds.
    std::uint32_t length = rate < 300 ? 128 : std::min<std::uint32_t>(1024, rate / 300 * 256);
    if (receiver_buffer != 0) length = std::min<std::uint32_t>(length, receiver_buffer);
    return static_cast<std::uint16_t>(std::max<std::uint32_t>(length, kSmallestBlock));
}

// Builds what parse_file_info reads back: for "a.txt", 1000 bytes and time 8 that is the name,
// NUL, "1000 10" and NUL. The buffer has room for the longest pair, 20 decimal and 22 octal
// digits. A negative time is sent as 0, as the cast to unsigned would turn it into a huge number.
std::vector<std::uint8_t> build_file_info(std::string_view name, std::uint64_t length, std::int64_t modified) {
    char numbers[64];
    int n = std::snprintf(numbers, sizeof numbers, "%llu %llo", static_cast<unsigned long long>(length),
                          static_cast<unsigned long long>(std::max<std::int64_t>(modified, 0)));
    std::vector<std::uint8_t> info(name.begin(), name.end());
    info.push_back(0);
    info.insert(info.end(), numbers, numbers + std::max(n, 0));
    info.push_back(0);
    // Zeros fill the subpacket up to 1024 bytes; a longer one is sent uncut.
    if (info.size() < kFileInfoSize) info.resize(kFileInfoSize, 0);
    return info;
}

// Each pass of the loop puts its file into exactly one of the report's lists, and the count after
// the loop depends on that. A file that cannot be opened or is not a regular one fails alone; a
// receiver that does not answer ends the batch.
ZmodemSendReport zmodem_send_files(TransferContext& context, std::span<const std::filesystem::path> files,
                                   const ZmodemSendOptions& options) {
    ZmodemSendReport report;
    Sender sender(context);
    console::TransferWindow& window = context.window();
    TransferRun run(context, TransferRun::Start::Now);
    window.xfer_caller_program = "Unknown";
    window.xfer_file_index = 0;

    for (std::size_t index = 0; index < files.size() && sender.line.on_line(); ++index) {
        const auto& path = files[index];
        bool is_last = index + 1 == files.size();
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            if (fd >= 0) ::close(fd);
            report.failed.push_back(path);
            continue;
        }
        std::string name = path.filename().string();
        if (options.lower_case_names)
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        auto length = static_cast<std::uint64_t>(info.st_size);
        window.xfer_protocol = "Zmodem";
        // The window shows the name as it is on disk, while the receiver may be given the
        // lower-case form.
        window.xfer_filename = path.filename().string();
        window.xfer_block_size = 1024;
        window.xfer_blocks_total = static_cast<std::uint32_t>((length + 1023) / 1024);
        ++window.xfer_file_index;

        sender.link.send_attention(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("rz\r"), 3));
        context.display.message("Sending ZRQINIT");
        sender.link.send_hex_header(ZRQINIT, Header{});
        if (!sender.wait_for_receiver()) {
            ::close(fd);
            context.display.message("Bailing out of Zmodem_Batch_Send\n");
            report.failed.push_back(path);
            break;
        }
        report.started = true;
        sender.tx_position = 0;
        // Positions on the line have 32 bits, so a longer file fails without being offered.
        FileOutcome outcome = length > 0xFFFFFFFFu ? FileOutcome::Failed
                                                   : sender.offer(fd, build_file_info(name, length, info.st_mtime),
                                                                  length);
        ::close(fd);
        switch (outcome) {
            case FileOutcome::Sent: report.sent.push_back(path); break;
            case FileOutcome::Skipped: report.skipped.push_back(path); break;
            default: report.failed.push_back(path); break;
        }
        if (outcome == FileOutcome::Failed) {
            // The cancel ends the receiver's session, but the loop goes on: the next file starts
            // with a new "rz" and ZRQINIT.
            sender.link.cancel();
        } else if (is_last) {
            sender.closing_exchange();
        }
    }
    // Files never tried (the line went) count as failed too.
    std::size_t tried = report.sent.size() + report.skipped.size() + report.failed.size();
    // One list entry per file tried makes tried the index of the first file left over: with five
    // files, one sent and one failed, those at 2, 3 and 4 are added.
    for (std::size_t index = tried; index < files.size(); ++index) report.failed.push_back(files[index]);
    // Assigned, not appended, so that files already listed as failed do not appear twice.
    if (!report.started) report.failed.assign(files.begin(), files.end());
    run.set_ok(report.all_sent());
    return report;
}

}  // namespace zq::transfer
