#include "messages/section_repack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "formats/message_header.h"
#include "messages/section_chain.h"
#include "platform/dos_error.h"
#include "platform/open_waiting.h"

namespace zq::messages {
namespace {

using formats::MessageHeader;
using formats::SectionFileHeader;

constexpr auto kHeaderSize = static_cast<std::int64_t>(MessageHeader::kSize);
constexpr std::int64_t kRetryMs = 250;

// The same lock a node takes, so that repacking and reading exclude each other.
Result<platform::ShareFile, int> open_section(const std::filesystem::path& file, std::int64_t wait_ms,
                                              platform::Clock& clock) {
    return platform::open_waiting(
        file, {platform::Access::ReadWrite, platform::Share::DenyWrite, platform::Create::No},
        {.clock = &clock, .step_ms = kRetryMs, .deadline_ms = clock.monotonic_ms() + std::max<std::int64_t>(wait_ms, 0)});
}

Result<MessageHeader, int> read_header(platform::ShareFile& file, std::int64_t offset) {
    std::array<std::uint8_t, MessageHeader::kSize> bytes{};
    auto got = read_at(file, offset, bytes);
    if (!got) return fail(got.error());
    if (*got < bytes.size()) return fail(platform::kDosGeneralFailure);
    return MessageHeader::decode(bytes);
}

// The file is already in its repacked form: contiguous messages, true back links, nothing after
// the last message and the counters right.
bool already_sound(platform::ShareFile& file, const ChainIndex& index, const SectionFileHeader& counters,
                   const SectionFileHeader& wanted) {
    if (!(counters == wanted) || index.end != ChainEnd::EndOfFile) return false;
    std::int64_t expected = formats::kFirstMessageOffset;
    std::int64_t previous = 0;
    for (const ChainEntry& entry : index.entries) {
        if (entry.offset != expected) return false;
        auto header = read_header(file, entry.offset);
        if (!header) return false;
        expected = entry.offset + kHeaderSize + entry.text_length;
        if (header->previous_offset != previous || header->next_offset != expected) return false;
        previous = entry.offset;
    }
    return expected == index.file_length;
}

constexpr std::size_t kTagDigits = 16;

// ".SEC01." + 16 hex digits + ".tmp": the name temporary_beside gives.
bool is_temporary_of(const std::string& name, const std::string& section) {
    const std::string head = "." + section + ".";
    const std::string tail = ".tmp";
    if (name.size() != head.size() + kTagDigits + tail.size()) return false;
    if (name.compare(0, head.size(), head) != 0 || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(head.size()),
                       name.end() - static_cast<std::ptrdiff_t>(tail.size()),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A repack that was killed leaves its partial copy behind. Only the holder of the section's lock
// writes such a copy, so while this run holds it every one there is is stale.
void remove_stale_temporaries(const std::filesystem::path& file) {
    std::error_code error;
    const std::string section = file.filename().string();
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator it(file.parent_path(), error), end; !error && it != end;
         it.increment(error)) {
        if (is_temporary_of(it->path().filename().string(), section)) stale.push_back(it->path());
    }
    for (const auto& path : stale) std::filesystem::remove(path, error);
}

// The new file takes the old one's owner, group and mode, so a repack never widens who may read
// a section. Whatever cannot be copied stays as created: this process's owner and mode 0600.
void take_attributes_of(const platform::ShareFile& source, const platform::ShareFile& target) {
    struct stat old {};
    if (fstat(source.fd(), &old) != 0) return;
    // An owner this process may not give away stays its own; the group alone is then tried.
    if (fchown(target.fd(), old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] int group_only = fchown(target.fd(), static_cast<uid_t>(-1), old.st_gid);
    }
    // After fchown, which may clear the set-group bit.
    [[maybe_unused]] int moded = fchmod(target.fd(), old.st_mode & 07777);
}

std::filesystem::path temporary_beside(const std::filesystem::path& file) {
    std::random_device random;
    const std::uint64_t tag = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%0*llx.tmp", static_cast<int>(kTagDigits),
                  static_cast<unsigned long long>(tag));
    return file.parent_path() / ("." + file.filename().string() + suffix);
}

// Collects output into large writes.
class BufferedWriter {
public:
    explicit BufferedWriter(platform::ShareFile& file) : file_(file) { buffer_.reserve(kChunk); }
    int put(std::span<const std::uint8_t> bytes) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return buffer_.size() >= kChunk ? flush() : 0;
    }
    int flush() {
        if (buffer_.empty()) return 0;
        auto written = file_.write(buffer_);
        buffer_.clear();
        if (!written) return written.error();
        return 0;
    }

private:
    static constexpr std::size_t kChunk = 1 << 20;
    platform::ShareFile& file_;
    std::vector<std::uint8_t> buffer_;
};

// Writes the kept messages, with a rebuilt chain, to target. 0 or a DOS error.
int write_repacked(platform::ShareFile& source, const ChainIndex& index, const std::vector<std::size_t>& kept,
                   const SectionFileHeader& counters, platform::ShareFile& target, std::int64_t& length) {
    BufferedWriter out(target);
    if (int error = out.put(counters.encode())) return error;
    std::int64_t offset = formats::kFirstMessageOffset;
    std::int64_t previous = 0;
    std::vector<std::uint8_t> text;
    for (std::size_t i : kept) {
        auto header = read_header(source, index.entries[i].offset);
        if (!header) return header.error();
        text.resize(index.readable_text(i));
        auto got = read_at(source, index.entries[i].offset + kHeaderSize, text);
        if (!got) return got.error();
        text.resize(*got);
        header->previous_offset = static_cast<std::int32_t>(previous);
        header->text_length = static_cast<std::uint16_t>(text.size());
        header->next_offset = static_cast<std::int32_t>(offset + kHeaderSize + static_cast<std::int64_t>(text.size()));
        if (int error = out.put(header->encode())) return error;
        if (int error = out.put(text)) return error;
        previous = offset;
        offset = header->next_offset;
    }
    if (int error = out.flush()) return error;
    length = offset;
    return target.sync();
}

}  // namespace

RepackReport repack_section(const std::filesystem::path& file, const RepackPolicy& policy, platform::Clock& clock) {
    RepackReport report;
    auto opened = open_section(file, policy.lock_wait_ms, clock);
    if (!opened) {
        report.dos_error = opened.error();
        report.outcome = opened.error() == platform::kDosAccessDenied ? RepackOutcome::Held
                         : opened.error() == platform::kDosFileNotFound ? RepackOutcome::Missing
                                                                        : RepackOutcome::Failed;
        return report;
    }
    platform::ShareFile& source = *opened;
    remove_stale_temporaries(file);
    auto size = source.size();
    if (!size) {
        report.dos_error = size.error();
        return report;
    }
    report.bytes_before = report.bytes_after = *size;
    if (*size < static_cast<std::int64_t>(SectionFileHeader::kSize)) {
        // Nothing in it yet; the first node to open it writes the counters.
        report.outcome = RepackOutcome::Unchanged;
        return report;
    }

    std::array<std::uint8_t, SectionFileHeader::kSize> counter_bytes{};
    auto got = read_at(source, 0, counter_bytes);
    if (!got) {
        report.dos_error = got.error();
        return report;
    }
    const SectionFileHeader counters = SectionFileHeader::decode(counter_bytes);
    const ChainIndex index = build_chain_index(source, *size);

    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < index.entries.size(); ++i) {
        if (index.entries[i].deleted) {
            ++report.deleted_removed;
        } else {
            kept.push_back(i);
        }
    }
    if (policy.purge && policy.purge_level > 0 && kept.size() > static_cast<std::size_t>(policy.purge_level)) {
        report.purged = kept.size() - static_cast<std::size_t>(policy.purge_level);
        kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(report.purged));
    }
    report.kept = kept.size();

    SectionFileHeader wanted;
    wanted.highest_number = std::max(counters.highest_number, index.highest_number);
    wanted.message_count = static_cast<std::int32_t>(kept.size());
    if (kept.size() == index.entries.size() && already_sound(source, index, counters, wanted)) {
        report.outcome = RepackOutcome::Unchanged;
        return report;
    }

    const std::filesystem::path temporary = temporary_beside(file);
    auto target = platform::share_open(
        temporary, {platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::Truncate}, 0600);
    if (!target) {
        report.dos_error = target.error();
        return report;
    }
    take_attributes_of(source, *target);
    std::int64_t length = 0;
    int error = write_repacked(source, index, kept, wanted, *target, length);
    if (int closed = target->close(); error == 0) error = closed;
    std::error_code renamed;
    if (error == 0) {
        // Renamed while the old file is still held, so no node can slip in between.
        std::filesystem::rename(temporary, file, renamed);
        if (renamed) error = platform::dos_error_of(renamed.value());
    }
    if (error != 0) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        report.dos_error = error;
        return report;
    }
    report.bytes_after = length;
    report.outcome = RepackOutcome::Repacked;
    return report;
}

}  // namespace zq::messages
