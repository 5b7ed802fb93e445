/*
 * Receives files over Zmodem: it invites the sender, answers its offers by asking for data or
 * skipping, and appends good subpackets to a file in the given folder. zmodem_receive_files
 * alternates handshake, which returns once an offer or an end arrives, with receive_file, whose
 * take_data runs a small state machine over headers and subpackets. rx_bytes ties these together:
 * it is the count of bytes taken into the file, the position sent in ZRPOS and ZACK, and the
 * position a ZDATA or ZEOF must carry to be accepted. A skipped offer is answered by the next
 * handshake, through header_type.
 */
#include "transfer/zmodem_receive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "transfer/file_blocks.h"
#include "transfer/transfer_run.h"
#include "transfer/zmodem_link.h"

namespace zq::transfer {

using namespace zmodem;

namespace {

constexpr int kTries = 10;
// ZF0 of our ZRINIT: full duplex, overlapped I/O, break, CRC-32.
constexpr std::uint8_t kReceiverFlags = CANFDX | CANOVIO | CANBRK | CANFC32;
constexpr std::size_t kFileInfoMax = 1024;

// Skipped and Refused both answer the offer with ZSKIP and let the session go on; they differ in
// the report, where one refused name makes the whole result not ok. Failed ends the session with a
// cancel.
enum class FileOutcome { Complete, Skipped, Refused, Failed };

// The receiver's steps within one file's data, from our first ZRPOS to the sender's ZEOF.
enum class RxStep {
    Header,     // asked for the data from rx_bytes on: waiting for ZDATA (or ZEOF at the end)
    Subpacket,  // in a ZDATA frame: reading subpackets until one that ends it
    Done,       // the file's outcome is known
};

struct DataIntake {
    FileWriter& file;
    // Errors in a row left before the file fails; a frame received whole starts them afresh.
    int tries = kTries;
    FileOutcome outcome = FileOutcome::Failed;

    // Counts the error before testing, so with kTries at 10 the first nine errors in a row are
    // retried and the tenth fails the file.
    bool count_try() { return --tries > 0; }
    RxStep finish(FileOutcome result) {
        outcome = result;
        return RxStep::Done;
    }
};

struct Receiver {
    TransferContext& context;
    const ZmodemReceiveOptions& options;
    // Must stay declared before link, which takes a reference to it: members are initialised in
    // declaration order.
    LineChannel line;
    ZmodemLink link;
    int header_type = ZRINIT;  // what the handshake sends: ZSKIP once after a refused file
    std::uint8_t zfile_option = 0;
    // A copy of the offer's subpacket, because link.data() shows only the latest one and the name
    // is parsed again for the report after the data has passed through.
    std::vector<std::uint8_t> file_info;
    std::vector<std::uint8_t> attention;
    // Starts at the existing length when resuming, else at 0. Headers carry only its low 32 bits,
    // so a received position is compared after the same cast.
    std::uint64_t rx_bytes = 0;
    std::filesystem::path current_path;  // the file being received

    Receiver(TransferContext& c, const ZmodemReceiveOptions& o) : context(c), options(o), line(c.link), link(c, line) {}

    void send_position(int type) { link.send_hex_header(type, position_header(static_cast<std::uint32_t>(rx_bytes))); }
    void show(int type) { link.show_frame(type, rx_bytes, 128); }
    int handshake();
    FileOutcome receive_file();
    FileOutcome take_data(FileWriter& file);
    RxStep take_header(DataIntake& intake);
    RxStep take_subpacket(DataIntake& intake);
    // One more error counted; while tries are left the sender is asked for the data from rx_bytes.
    RxStep ask_again(DataIntake& intake);
    void finish_exchange();
};

std::uint32_t free_space(const std::filesystem::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return 0;
    std::uint64_t bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    // Clipped rather than cast alone: exactly 4 GiB free would otherwise wrap to 0 and read as a
    // full disk.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu));
}

// Sends our header and acts on the answer until an offer, the end of the session or a failure
// comes up. ZFILE is returned with the offer still unanswered: receive_file either asks for the
// data or sets header_type to ZSKIP for the next call.
int Receiver::handshake() {
    for (int tries = 0; tries < kTries;) {
        if (!line.on_line()) return ZNOCARRIER;
        link.send_hex_header(header_type, flags_header(kReceiverFlags));
        // A ZSKIP answers one offer only, so whatever is sent after it is the normal invitation
        // again.
        header_type = ZRINIT;
        Header header{};
        int type = link.get_header(header);
        show(type);
        switch (type) {
            case ZSINIT: {
                if (link.get_data(kMaxAttention) == GOTCRCW) {
                    auto data = link.data();
                    // The attention string ends at its first NUL, or fills the subpacket if there
                    // is none. It is kept for the data phase, which sends it ahead of a ZRPOS to
                    // break into a running stream.
                    auto text_end = std::find(data.begin(), data.end(), 0);
                    attention.assign(data.begin(), text_end);
                    link.send_hex_header(ZACK, Header{});
                } else {
                    link.send_hex_header(ZNAK, Header{});
                }
                break;
            }
            case ZFILE: {
                zfile_option = header[ZF0];
                // Anything but a good subpacket ending in ZCRCW gets a ZNAK and costs a try; the
                // sender is expected to offer the file again.
                if (link.get_data(kFileInfoMax) == GOTCRCW) {
                    file_info.assign(link.data().begin(), link.data().end());
                    return ZFILE;
                }
                link.send_hex_header(ZNAK, Header{});
                ++tries;
                break;
            }
            case ZFIN:
            case ZCOMPL:
                return ZCOMPL;
            case ZCAN:
            case ZNOCARRIER:
                return type;
            case ZFREECNT:
                link.send_hex_header(ZACK, position_header(free_space(options.folder)));
                break;
            case ZCOMMAND: {
                // Commands from the other side are never run.
                if (link.get_data(kFileInfoMax) == GOTCRCW) {
                    // ZCOMPL is repeated, at most ten times, until the sender closes, cancels or
                    // is gone, so one lost header does not leave it waiting for the result.
                    for (int sent = 0; sent < kTries; ++sent) {
                        link.send_hex_header(ZCOMPL, Header{});
                        Header reply{};
                        int answer = link.get_header(reply);
                        if (answer == ZFIN || answer == ZCAN || answer == ZNOCARRIER) break;
                    }
                    finish_exchange();
                    return ZCOMPL;
                }
                link.send_hex_header(ZNAK, Header{});
                ++tries;
                break;
            }
            default:
                ++tries;
                break;
        }
    }
    context.display.message("Timeout");
    return ZTIMEOUT;
}

// Old input is dropped first so that a stale byte is not taken for the answer. A silent sender
// ends the exchange after one ZFIN; another byte than "O" brings the next, up to four. The second
// read takes the other "O" of the closing pair.
void Receiver::finish_exchange() {
    line.discard_input();
    for (int sent = 0; sent < 4; ++sent) {
        send_position(ZFIN);
        int byte = line.read_byte(2000);
        if (byte < 0) return;
        if (byte == 'O') {
            line.read_byte(1000);
            return;
        }
    }
}

FileOutcome Receiver::take_data(FileWriter& file) {
    DataIntake intake{file};
    // This ZRPOS both accepts the offer and names the starting point: 0 for a new file, the
    // existing size for a resumed one.
    send_position(ZRPOS);
    RxStep step = RxStep::Header;
    for (;;) {
        switch (step) {
            case RxStep::Header: step = take_header(intake); break;
            case RxStep::Subpacket: step = take_subpacket(intake); break;
            case RxStep::Done: return intake.outcome;
        }
    }
}

RxStep Receiver::ask_again(DataIntake& intake) {
    if (!intake.count_try()) return intake.finish(FileOutcome::Failed);
    send_position(ZRPOS);
    return RxStep::Header;
}

RxStep Receiver::take_header(DataIntake& intake) {
    Header header{};
    int type = link.get_header(header);
    switch (type) {
        case ZFILE:
            // The sender missed our ZRPOS and offers the file again.
            link.get_data(kFileInfoMax);
            // The repeated file info is read only to get it off the line; file_info still holds
            // the first copy, and no try is spent.
            send_position(ZRPOS);
            return RxStep::Header;
        case ZNAK:
        case ZTIMEOUT:
            show(type);
            return ask_again(intake);
        case ZEOF:
            // The end counts only at the position we have reached. With rx_bytes at 4096, a ZEOF
            // for 5120 means data is missing, so it is passed over and the wait for a header goes
            // on.
            if (link.rx_position == static_cast<std::uint32_t>(rx_bytes)) return intake.finish(FileOutcome::Complete);
            return RxStep::Header;
        case ZERROR:
            show(type);
            if (!intake.count_try()) return intake.finish(FileOutcome::Failed);
            // The attention string has to precede the ZRPOS, so that a sender still streaming
            // stops and listens for it. That order is why ask_again is not used here: it counts
            // and sends in one step.
            link.send_attention(attention);
            send_position(ZRPOS);
            return RxStep::Header;
        case ZDATA:
            // Data is appended without seeking, so a frame starting anywhere else would leave a
            // gap or a repeat in the file.
            if (link.rx_position == static_cast<std::uint32_t>(rx_bytes)) return RxStep::Subpacket;
            ++link.errors;
            context.display.message("Bad position");
            link.send_attention(attention);
            return ask_again(intake);
        default:
            show(type);
            return intake.finish(FileOutcome::Failed);
    }
}

RxStep Receiver::take_subpacket(DataIntake& intake) {
    int result = link.get_data(kMaxSubpacket);
    // The four end letters are consecutive, so this range holds exactly the results that come with
    // good data.
    if (result >= GOTCRCE && result <= GOTCRCW) {
        if (context.abort_requested()) {
            context.display.message("Aborted from keyboard");
            link.cancel();
            return intake.finish(FileOutcome::Failed);
        }
        if (!intake.file.append(link.data())) {
            context.display.message("Disk write error");
            return intake.finish(FileOutcome::Failed);
        }
        // Counted before the switch, so that a ZACK names the position after this subpacket: 2048
        // plus 1024 bytes is acknowledged as 3072.
        rx_bytes += link.data().size();
        link.show_frame(ZDATA, rx_bytes, 128);
    }
    switch (result) {
        case GOTCRCG:
            return RxStep::Subpacket;
        case GOTCRCQ:
            send_position(ZACK);
            return RxStep::Subpacket;
        case GOTCRCW:
            // Only the end of a frame restores the tries; good subpackets inside a frame that
            // later breaks do not, so a line that fails in every frame still runs out.
            intake.tries = kTries;
            send_position(ZACK);
            return RxStep::Header;
        case GOTCRCE:
            intake.tries = kTries;
            return RxStep::Header;
        case ZTIMEOUT:
            return ask_again(intake);
        case ZERROR:
            show(ZERROR);
            link.send_attention(attention);
            return ask_again(intake);
        default:  // ZCAN, carrier lost
            return intake.finish(FileOutcome::Failed);
    }
}

// Turns the stored offer into an open file, runs the data phase and settles the outcome. It
// returns without sending a header when the file is skipped; the next handshake then sends the
// ZSKIP.
FileOutcome Receiver::receive_file() {
    ZmodemFileInfo info = parse_file_info(file_info);
    auto skip = [&](std::string_view why, FileOutcome outcome = FileOutcome::Skipped) {
        context.display.message(why);
        header_type = ZSKIP;
        return outcome;
    };
    // The sender's name is only a suggestion: what is stored is one safe name inside our folder.
    auto path = received_file_path(options.folder, info.name, options.names);
    if (!path) return skip("Unsafe file name", FileOutcome::Refused);
    std::string name = path->filename().string();
    context.window().xfer_filename = name;
    current_path = *path;

    rx_bytes = 0;
    int fd = -1;
    struct stat existing {};
    if (::stat(path->c_str(), &existing) == 0) {
        // Resuming needs the sender's request, our permission and a regular file. If one is
        // missing, the existing file is left as it is and the offer skipped.
        bool resume = zfile_option == ZCRESUM && options.allow_resume && S_ISREG(existing.st_mode);
        if (!resume) return skip("File is already complete");
        std::uint64_t have = static_cast<std::uint64_t>(existing.st_size);
        // With 600 bytes here and 1000 offered, the transfer resumes at 600; with 1000 or more
        // here nothing is left to fetch. An offer without a length is still resumed.
        if (info.length && have >= *info.length) return skip("File is already complete");
        // Positions on the line are 32-bit.
        if (have > 0xFFFFFFFFu) return skip("File is already complete");
        fd = ::open(path->c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        // The end must be where stat found it. If the file changed in between, rx_bytes would no
        // longer match the place where data is appended.
        if (fd < 0 || ::lseek(fd, 0, SEEK_END) != static_cast<off_t>(have)) {
            if (fd >= 0) ::close(fd);
            context.display.message("Error positioning file");
            return FileOutcome::Failed;
        }
        context.display.message("Recovering");
        rx_bytes = have;
    } else {
        // O_EXCL makes creation fail if something took the name since the stat, so an existing
        // file is never overwritten.
        fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
        if (fd < 0) {
            context.display.message("Unable to create " + name);
            return FileOutcome::Failed;
        }
    }
    if (info.length) {
        // Rounded up to whole 128-byte blocks: 1000 bytes count as 8.
        context.window().xfer_blocks_total = static_cast<std::uint32_t>((*info.length + 127) / 128);
    }
    FileWriter writer(fd);
    // Complete is provisional until flush and close have both succeeded. Each is called on the
    // left of its && so that it runs after a failure too; with the operands swapped, a failed
    // transfer would lose its buffered tail and keep the descriptor open.
    FileOutcome outcome = take_data(writer);
    // What did arrive is kept even after a failure: a later resume continues from it.
    if (!writer.flush() && outcome == FileOutcome::Complete) {
        context.display.message("Disk write error");
        outcome = FileOutcome::Failed;
    }
    // A failed close is a failed write on some file systems.
    if (::close(fd) != 0 && outcome == FileOutcome::Complete) {
        context.display.message("Disk write error");
        outcome = FileOutcome::Failed;
    }
    if (outcome == FileOutcome::Complete) show(ZEOF);
    return outcome;
}

}  // namespace

ZmodemFileInfo parse_file_info(std::span<const std::uint8_t> subpacket) {
    ZmodemFileInfo info;
    auto name_end = std::find(subpacket.begin(), subpacket.end(), 0);
    std::string full(subpacket.begin(), name_end);
    // Both path styles and a drive letter are cut: "C:\DIR\A.TXT" gives "A.TXT". A name ending in
    // a separator comes out empty.
    std::size_t cut = full.find_last_of("/\\:");
    info.name = cut == std::string::npos ? full : full.substr(cut + 1);
    if (name_end == subpacket.end()) return info;
    std::string rest(name_end + 1, std::find(name_end + 1, subpacket.end(), 0));
    std::size_t at = 0;
    // Reads the next number from rest and leaves at behind it, so the calls must follow the order
    // of the fields. "1000 10" gives 1000 in decimal, then octal 10, which is 8. No digit, or a
    // value over the limit, gives nullopt.
    auto number = [&](int base, std::uint64_t limit) -> std::optional<std::uint64_t> {
        while (at < rest.size() && rest[at] == ' ') ++at;
        std::uint64_t value = 0;
        std::size_t start = at;
        for (; at < rest.size(); ++at) {
            int digit = rest[at] - '0';
            if (digit < 0 || digit >= base) break;
            // Tested before multiplying, so the value cannot overflow. With limit 99 and base 10,
            // 9 followed by 9 passes, while 10 followed by 0 is rejected because 10 exceeds 99 /
            // 10 = 9.
            if (value > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) return std::nullopt;
            value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        }
        if (at == start) return std::nullopt;
        return value;
    };
    info.length = number(10, 1ull << 62);
    // The fields are known only by their order, so without a length the time is not looked for.
    if (!info.length) return info;
    if (auto modified = number(8, 1ull << 62)) info.modified = static_cast<std::int64_t>(*modified);
    return info;
}

// Alternates handshake and receive_file until the sender finishes, the limit is reached or
// something fails. Files completed before a failure stay in the report, though ok is then false.
ZmodemReceiveReport zmodem_receive_files(TransferContext& context, const ZmodemReceiveOptions& options) {
    ZmodemReceiveReport report;
    Receiver receiver(context, options);
    TransferRun run(context, TransferRun::Start::Now);
    context.window().xfer_protocol = "Zmodem";
    context.window().xfer_block_size = 128;
    context.window().xfer_blocks_total = 0;

    int files = 0;
    int type = receiver.handshake();
    for (;;) {
        if (type == ZCOMPL) {
            receiver.finish_exchange();
            report.ok = true;
            break;
        }
        // What remains here is a failed handshake: time-out, cancel or lost carrier.
        if (type != ZFILE) {
            context.link.line->discard_output();
            context.display.message("Sending CAN");
            receiver.link.cancel();
            break;
        }
        // Only complete files are counted, so skipped and refused offers do not use up the limit.
        if (options.max_files > 0 && files >= options.max_files) {
            // One more file than asked for: it is not taken, the session ends.
            receiver.finish_exchange();
            report.ok = true;
            break;
        }
        ++context.window().xfer_file_index;
        FileOutcome outcome = receiver.receive_file();
        if (outcome == FileOutcome::Failed) {
            context.link.line->discard_output();
            receiver.link.cancel();
            break;
        }
        if (outcome == FileOutcome::Complete) {
            ++files;
            report.received.push_back(receiver.current_path);
        } else if (outcome == FileOutcome::Refused) {
            report.refused.push_back(parse_file_info(receiver.file_info).name);
        } else {
            report.skipped.push_back(parse_file_info(receiver.file_info).name);
        }
        type = receiver.handshake();
    }
    if (!report.refused.empty()) report.ok = false;
    run.set_ok(report.ok);
    return report;
}

}  // namespace zq::transfer
