/*
 * Reads, walks, appends to and rewrites the messages of one section file by way of a chain index
 * that opening builds in memory. The cursor picks an index entry, and loading fetches that entry's
 * header, and on request its text, from the file. Messages to be written are prepared in the work
 * header: an append runs through append_message, append_text and finish_append in that order,
 * while a rewrite finds its message first. Both update the index together with the file, so later
 * walks go on without rebuilding it.
 */
#include "messages/message_base.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/dos_error.h"

namespace zq::messages {
namespace {

using formats::MessageHeader;
using formats::SectionFileHeader;

constexpr auto kHeaderSize = static_cast<std::int64_t>(MessageHeader::kSize);
// The header stores the text length in 16 bits, so 65,535 bytes is the most one message can hold.
constexpr std::size_t kMaxTextLength = std::numeric_limits<std::uint16_t>::max();

Result<SectionFileHeader, int> read_file_header(platform::ShareFile& file) {
    std::array<std::uint8_t, SectionFileHeader::kSize> bytes{};
    auto got = read_at(file, 0, bytes);
    if (!got) return fail(got.error());
    return SectionFileHeader::decode(bytes);
}

Result<MessageHeader, int> read_header(platform::ShareFile& file, std::int64_t offset) {
    std::array<std::uint8_t, MessageHeader::kSize> bytes{};
    auto got = read_at(file, offset, bytes);
    if (!got) return fail(got.error());
    // A header cut short by the end of the file counts as an error; decoding it would turn the
    // missing bytes into zeros that look like real fields.
    if (*got < bytes.size()) return fail(platform::kDosGeneralFailure);
    return MessageHeader::decode(bytes);
}

}  // namespace

MessageBase::MessageBase(std::size_t text_buffer_size)
    : text_(std::max(text_buffer_size, kMinimumTextBuffer)) {}

void MessageBase::set_text_size(std::size_t text_buffer_size) {
    const std::size_t size = std::max(text_buffer_size, kMinimumTextBuffer);
    // Making the buffer again discards the text in it, so an unchanged size leaves the loaded text
    // alone.
    if (size != text_.size()) text_ = TextBuffer(size);
}

int MessageBase::open_section(const std::filesystem::path& file, int number) {
    close_section();
    // Set before the open is tried, so the chosen number stands even when the file cannot be
    // opened.
    section_number_ = number;
    auto opened = platform::share_open(
        file, {platform::Access::ReadWrite, platform::Share::DenyWrite, platform::Create::IfMissing}, 0660);
    if (!opened) return dos_error_ = opened.error();
    file_ = std::move(*opened);

    auto length = file_.size();
    if (!length) {
        dos_error_ = length.error();
        close_section();
        return dos_error_;
    }
    std::int64_t file_length = *length;
    // A new file gets its counters; so does a file too short to hold them, which can only be
    // the remains of that very first write.
    if (file_length < static_cast<std::int64_t>(SectionFileHeader::kSize)) {
        if (int error = write_at(file_, 0, SectionFileHeader{}.encode())) {
            dos_error_ = error;
            close_section();
            return error;
        }
        // The index is built from this length, so it has to include the counters just written.
        file_length = static_cast<std::int64_t>(SectionFileHeader::kSize);
    }
    auto counters = read_file_header(file_);
    if (!counters) {
        dos_error_ = counters.error();
        close_section();
        return dos_error_;
    }
    highest_ = counters->highest_number;
    message_count_ = counters->message_count;
    index_ = build_chain_index(file_, file_length);
    cursor_ = kNone;
    dos_error_ = 0;
    return 0;
}

// Drops everything tied to the file, an unfinished append included. The section number, the
// current and work headers and the text buffer stay as they are.
void MessageBase::close_section() {
    if (file_.is_open()) file_.close();
    index_ = ChainIndex{};
    cursor_ = kNone;
    highest_ = 0;
    message_count_ = 0;
    appending_ = false;
    pending_text_.clear();
}

std::int32_t MessageBase::highest_number() const {
    // The counter may lag behind the chain when an append ended before raising it, so the larger
    // of the two counts.
    return std::max(highest_, index_.highest_number);
}

std::int32_t MessageBase::reread_highest_number() {
    if (is_open()) {
        // A failed read keeps the counter already known.
        if (auto counters = read_file_header(file_)) highest_ = counters->highest_number;
    }
    return highest_number();
}

std::int64_t MessageBase::position() const {
    return cursor_ == kNone ? 0 : index_.entries[cursor_].offset;
}

void MessageBase::rewind() { cursor_ = kNone; }

void MessageBase::unload() { current_ = MessageHeader{}; }

// The cursor moves only after the header has been read. On failure it stays on the old entry while
// the current header is emptied.
bool MessageBase::load(std::size_t entry, ReadText read_text) {
    auto header = read_header(file_, index_.entries[entry].offset);
    if (!header) {
        dos_error_ = header.error();
        unload();
        return false;
    }
    cursor_ = entry;
    current_ = *header;
    if (read_text == ReadText::Yes) read_message_text();
    return true;
}

bool MessageBase::next_message(ReadText read_text) {
    text_.clear();
    if (!is_open()) {
        unload();
        return false;
    }
    const auto& entries = index_.entries;
    // At the end of the chain the cursor is left where it was, so calling again gives false again
    // until rewind or a find moves it.
    std::size_t next = cursor_ == kNone ? 0 : cursor_ + 1;
    while (next < entries.size() && entries[next].deleted) ++next;
    if (next >= entries.size()) {
        unload();
        return false;
    }
    return load(next, read_text);
}

// With messages 3, 5 (deleted) and 8, asking for 5 skips the deleted entry, loads 8 and returns
// false; asking for 9 runs off the end and also leaves 8 loaded, without its text.
bool MessageBase::find_message(std::int32_t number, ReadText read_text) {
    text_.clear();
    unload();
    if (!is_open() || index_.entries.empty()) return false;
    const auto& entries = index_.entries;
    std::size_t found = index_.first_at_or_above(number);
    while (found < entries.size() && (entries[found].deleted || entries[found].number < number)) ++found;
    if (found == entries.size()) {
        // Nothing qualifies: the walk ended on the last message, and that is what stays loaded.
        load(entries.size() - 1, ReadText::No);
        return false;
    }
    return load(found, read_text) && current_.number == number;
}

bool MessageBase::previous_message(std::int32_t number) {
    text_.clear();
    unload();
    if (!is_open() || index_.entries.empty()) return false;
    const std::size_t at_or_above = index_.first_at_or_above(number);
    // With messages 3, 5 and 8, number 8 is at index 2, so 5 is loaded and the result is true.
    // Number 3 is at index 0, which has nothing before it: 3 itself is loaded and the result is
    // false.
    const std::size_t previous = at_or_above == 0 ? 0 : at_or_above - 1;
    return load(previous, ReadText::Yes) && current_.number < number;
}

void MessageBase::read_message_text() {
    text_.clear();
    if (!is_open() || cursor_ == kNone) return;
    // The index decides how much text can be read for this entry, and the length set below is what
    // the read really delivered.
    auto area = text_.fill_area(index_.readable_text(cursor_));
    auto got = read_at(file_, index_.entries[cursor_].offset + kHeaderSize, area);
    if (!got) {
        dos_error_ = got.error();
        return;
    }
    text_.set_length(*got);
}

Result<bool, MessageBaseError> MessageBase::append_message() {
    if (!is_open()) return fail(MessageBaseError::NoSection);
    appending_ = true;
    // Text left from an append that was never finished must not run into the new message.
    pending_text_.clear();
    return true;
}

std::size_t MessageBase::append_text(std::span<const std::uint8_t> bytes) {
    if (!appending_) return 0;
    // With 65,000 bytes pending, a piece of 1,000 finds room for 535; the caller can tell the cut
    // from the count returned.
    const std::size_t room = kMaxTextLength - pending_text_.size();
    const std::size_t taken = std::min(room, bytes.size());
    pending_text_.insert(pending_text_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
    return taken;
}

Result<std::int32_t, MessageBaseError> MessageBase::finish_append(NewMailIndicator* indicator) {
    if (!is_open()) return fail(MessageBaseError::NoSection);
    if (!appending_) return fail(MessageBaseError::NotStarted);
    // Cleared before anything can fail, so after an error the message has to be started again with
    // append_message.
    appending_ = false;

    auto counters = read_file_header(file_);
    auto length = file_.size();
    if (!counters || !length) {
        dos_error_ = !counters ? counters.error() : length.error();
        return fail(MessageBaseError::WriteFailed);
    }
    // The number is settled here, under the section's lock, from everything that could have used
    // one: the counter in the file, the last message in the chain and this node's own appends.
    const std::int32_t highest = std::max(counters->highest_number, highest_number());
    // Checked before adding one, which would overflow. With 12 in the file's counter and 14 as the
    // last number in the chain the new message gets 15; an empty section starts at 1.
    if (highest == std::numeric_limits<std::int32_t>::max()) return fail(MessageBaseError::NumbersUsedUp);
    const std::int32_t number = std::max(highest, 0) + 1;

    // The remains of an append that never finished are cut off and the message takes their place;
    // anything else beyond the chain (past a damaged link) is kept, and the message goes after it.
    const bool replaces_torn_append = index_.ends_in_torn_append();
    const std::int64_t offset = replaces_torn_append ? index_.append_offset() : *length;
    const std::int64_t end = offset + kHeaderSize + static_cast<std::int64_t>(pending_text_.size());
    // The chain's offsets are 32-bit, and this check is what makes the narrowing casts below
    // lossless.
    if (end > std::numeric_limits<std::int32_t>::max()) return fail(MessageBaseError::FileTooLarge);

    MessageHeader header = work_;
    header.number = number;
    header.previous_offset = index_.entries.empty() ? 0 : static_cast<std::int32_t>(index_.entries.back().offset);
    // Points just past this message, where the following one will normally begin, so that append
    // need not touch this header again.
    header.next_offset = static_cast<std::int32_t>(end);
    header.text_length = static_cast<std::uint16_t>(pending_text_.size());

    std::vector<std::uint8_t> record;
    record.reserve(MessageHeader::kSize + pending_text_.size());
    const auto encoded = header.encode();
    record.insert(record.end(), encoded.begin(), encoded.end());
    record.insert(record.end(), pending_text_.begin(), pending_text_.end());
    pending_text_.clear();

    if (replaces_torn_append) {
        // The remains may be longer than the new record, so they are cut off first; otherwise
        // their tail would follow the message.
        if (int error = file_.truncate(offset)) {
            dos_error_ = error;
            return fail(MessageBaseError::WriteFailed);
        }
    }
    if (int error = write_at(file_, offset, record)) {
        // What did get written is this message's own torn tail; take it back off.
        file_.truncate(offset);
        dos_error_ = error;
        return fail(MessageBaseError::WriteFailed);
    }
    // The message must be on disk before any header or counter refers to it.
    if (int error = file_.sync()) {
        dos_error_ = error;
        return fail(MessageBaseError::WriteFailed);
    }

    // The previous last header normally points here already (its next offset is the old file
    // length); it needs writing only when a torn tail or a damaged link lies in between.
    if (!index_.entries.empty()) {
        const std::int64_t previous_offset = index_.entries.back().offset;
        auto previous = read_header(file_, previous_offset);
        if (!previous) {
            dos_error_ = previous.error();
            return fail(MessageBaseError::WriteFailed);
        }
        if (previous->next_offset != offset) {
            previous->next_offset = static_cast<std::int32_t>(offset);
            if (int error = write_at(file_, previous_offset, previous->encode())) {
                dos_error_ = error;
                return fail(MessageBaseError::WriteFailed);
            }
        }
    }

    SectionFileHeader raised = *counters;
    raised.highest_number = number;
    // The count stops at its maximum instead of overflowing.
    if (raised.message_count < std::numeric_limits<std::int32_t>::max()) ++raised.message_count;
    // The message is in the chain already; counters that fail to update are recovered from it.
    if (int error = write_at(file_, 0, raised.encode())) dos_error_ = error;

    // Reached only once the message is written and linked. The record was put at the end of the
    // file, so end is also the file's new length.
    index_.entries.push_back(ChainEntry{offset, number, header.text_length, header.is_deleted()});
    index_.highest_number = number;
    index_.file_length = end;
    index_.end = ChainEnd::EndOfFile;
    index_.torn_at = 0;
    highest_ = number;
    message_count_ = raised.message_count;
    work_ = header;
    if (indicator != nullptr) indicator->raise();
    return number;
}

Rewrite MessageBase::rewrite_header(std::int32_t number) {
    if (!is_open()) return Rewrite::NoSection;
    // Finding reloads the current header and the text buffer but leaves the work header alone. A
    // deleted message is passed over and gives NotFound.
    if (!find_message(number, ReadText::Yes)) return Rewrite::NotFound;
    MessageHeader header = work_;
    header.number = current_.number;
    header.next_offset = current_.next_offset;
    header.previous_offset = current_.previous_offset;
    header.text_length = current_.text_length;
    if (int error = write_at(file_, index_.entries[cursor_].offset, header.encode())) {
        dos_error_ = error;
        return Rewrite::WriteFailed;
    }
    // next_message and find_message skip deleted messages by this mark, without reading the
    // header.
    index_.entries[cursor_].deleted = header.is_deleted();
    current_ = header;
    return Rewrite::Rewritten;
}

bool MessageBase::set_flag(std::int32_t number, std::uint8_t MessageHeader::*flag) {
    if (!is_open() || cursor_ == kNone || current_.number != number) return false;
    current_.*flag = 1;
    // The flag travels in the work header, because rewrite_header loads the current header afresh
    // from the file. Whatever the work header held before is lost.
    work_ = current_;
    return rewrite_header(number) == Rewrite::Rewritten;
}

bool MessageBase::mark_deleted(std::int32_t number) { return set_flag(number, &MessageHeader::deleted); }

bool MessageBase::flag_for_deletion(std::int32_t number) {
    return set_flag(number, &MessageHeader::flagged_for_deletion);
}

}  // namespace zq::messages
