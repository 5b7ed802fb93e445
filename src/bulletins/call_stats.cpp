#include "bulletins/call_stats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "formats/stats_file.h"
#include "io/text_format.h"
#include "node/console_poll.h"
#include "node/node.h"
#include "platform/open_waiting.h"
#include "platform/share_file.h"
#include "platform/text.h"

namespace zq::bulletins {

namespace {

// A file much longer than either layout is not ours to read whole.
constexpr std::size_t kMaxFileBytes = 65536;
constexpr int kStatusRow = 22;
constexpr int kStatusColumn = 30;

using formats::StatsLayout;
using formats::StatsRecord;

// A note in the local status area, where the waiting screen shows its statistics notes (the
// caller is not told about the statistics file).
void status_note(Node& node, std::string_view text) {
    node.screen.write_text(kStatusRow, kStatusColumn, text.substr(0, 26),
                           static_cast<std::uint8_t>(node.config.local_status_colour >> 8));
}

// Opens STATS.BBS for update, holding it against every other open until closed. Sharing
// conflicts are waited out; any other error is returned.
Result<platform::ShareFile, int> open_exclusive(Node& node) {
    platform::WaitPolicy policy{
        .clock = &node.clock,
        // Nodes retrying in step would meet again and again: each keeps its own rhythm.
        .step_ms = platform::kWaitStepMs + (node.config.node_number % 16) * 3,
        .notice = [&] { status_note(node, "Waiting for File Access..."); },
        .before_wait = [&] { console::console_poll(node); },
    };
    return platform::open_waiting(node.paths.to_host(node.config.bbs_path, "STATS.BBS"),
                                  {platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::IfMissing},
                                  policy);
}

struct FileContents {
    StatsRecord record;
    StatsLayout layout = StatsLayout::Current;
    std::size_t size = 0;
};

FileContents read_contents(platform::ShareFile& file) {
    FileContents contents;
    std::vector<std::uint8_t> bytes(kMaxFileBytes);
    auto got = file.read(bytes);
    std::size_t size = got ? *got : 0;
    bytes.resize(size);
    contents.size = size;
    contents.layout = formats::stats_layout_of(size);
    contents.record = formats::decode_stats(bytes);
    return contents;
}

// Merges the file into the node's copy: indicators or-combined, then this node's
// acknowledgements applied. True when the acknowledgement byte had bits to clear.
bool merge(Node& node, FileContents& contents) {
    StatsState& stats = node.stats;
    StatsRecord& record = contents.record;
    stats.new_mail = stats.new_mail || record.new_mail != 0;
    stats.new_comments = stats.new_comments || record.new_comments != 0;
    stats.new_answers = stats.new_answers || record.new_answers != 0;
    stats.new_files = stats.new_files || record.new_files != 0;

    int node_number = node.config.node_number;
    if (node_number < 1 || node_number > static_cast<int>(StatsRecord::kNodes)) return false;
    std::uint8_t& mine = record.acknowledgements[static_cast<std::size_t>(node_number - 1)];
    if (mine & formats::kForgetComments) stats.new_comments = false;
    if (mine & formats::kForgetAnswers) stats.new_answers = false;
    if (mine & formats::kForgetMail) stats.new_mail = false;
    if (mine & formats::kForgetFiles) stats.new_files = false;
    bool had_bits = mine != 0;
    mine = 0;
    return had_bits;
}

// Writes the acknowledgement bytes back where the layout that was read keeps them (never past
// the end of an earlier-layout file, whose bytes there may be recent callers of the setup program).
void write_acknowledgements(platform::ShareFile& file, const FileContents& contents) {
    std::size_t offset = formats::acknowledgement_offset(contents.layout);
    if (offset >= contents.size) return;
    std::size_t count = std::min(StatsRecord::kNodes, contents.size - offset);
    if (!file.seek(static_cast<std::int64_t>(offset), platform::Origin::Begin)) return;
    (void)file.write(std::span(contents.record.acknowledgements.data(), count));
}

void keep_copy(Node& node, const StatsRecord& record) {
    node.stats.record = record;
    node.stats.record.new_mail = node.stats.new_mail;
    node.stats.record.new_comments = node.stats.new_comments;
    node.stats.record.new_answers = node.stats.new_answers;
    node.stats.record.new_files = node.stats.new_files;
}

std::string trimmed_upper(std::string_view name) { return platform::upper_case(platform::trim_blanks(name)); }

void count_call(Node& node, StatsRecord& record, const std::string& name) {
    if (!node.config.sysop_name_upper.empty() && name == trimmed_upper(node.config.sysop_name_upper)) {
        record.calls_today = 0;
        return;
    }
    ++record.total_calls;
    ++record.calls_today;
    switch (node.call.rate_index) {
    case 0: ++record.calls_300; break;
    case 1: ++record.calls_1200; break;
    case 2: ++record.calls_2400; break;
    case 3: ++record.calls_4800; break;
    default: ++record.calls_9600; break;
    }
}

// The indicators the sysop saw on this call are cleared here and, through their
// acknowledgement bits, at every other node's next read.
void acknowledge(Node& node, StatsRecord& record) {
    StatsState& stats = node.stats;
    std::uint8_t bits = 0;
    if (stats.read_comments && stats.new_comments) {
        stats.new_comments = false;
        bits |= formats::kForgetComments;
    }
    if (stats.read_answers && stats.new_answers) {
        stats.new_answers = false;
        bits |= formats::kForgetAnswers;
    }
    if (stats.read_mail && stats.new_mail) {
        stats.new_mail = false;
        bits |= formats::kForgetMail;
    }
    if (stats.listed_uploads && stats.new_files) {
        stats.new_files = false;
        bits |= formats::kForgetFiles;
    }
    if (bits != 0) {
        for (std::size_t i = 0; i < StatsRecord::kNodes; ++i) {
            if (static_cast<int>(i) + 1 != node.config.node_number) record.acknowledgements[i] |= bits;
        }
    }
    stats.read_comments = stats.read_answers = stats.read_mail = stats.listed_uploads = false;
}

}  // namespace

bool read_stats(Node& node) {
    auto file = open_exclusive(node);
    if (!file) {
        status_note(node, "Statistics file not found");
        return false;
    }
    FileContents contents = read_contents(*file);
    if (merge(node, contents)) write_acknowledgements(*file, contents);
    file->close();
    keep_copy(node, contents.record);
    return true;
}

bool write_stats(Node& node) {
    std::string name = trimmed_upper(node.call.caller_name);
    if (name.empty() || name == "SYSTEM AVAILABLE") return false;

    auto file = open_exclusive(node);
    if (!file) {
        status_note(node, io::format_text("Fatal Error %d - Abort", file.error()));
        return false;
    }
    FileContents contents = read_contents(*file);
    merge(node, contents);
    StatsRecord& record = contents.record;

    auto& callers = record.recent_callers;
    std::move_backward(callers.begin(), callers.end() - 1, callers.end());
    callers[0] = formats::recent_caller_entry(node.config.modem_port, name);
    count_call(node, record, name);
    acknowledge(node, record);

    record.new_mail = node.stats.new_mail;
    record.new_comments = node.stats.new_comments;
    record.new_answers = node.stats.new_answers;
    record.new_files = node.stats.new_files;
    record.reserved.fill(0);

    auto bytes = formats::encode_stats(record);
    bool written = file->seek(0, platform::Origin::Begin) && file->write(bytes) &&
                   file->truncate(static_cast<std::int64_t>(bytes.size())) == 0;
    file->close();
    keep_copy(node, record);
    return written;
}

}  // namespace zq::bulletins
