#pragma once
// A node's view of the message base: at most one section file open, the current header (the
// message last loaded), the work header (used to build new messages and to rewrite old ones) and
// the message text buffer.
//
// The open section holds its file with read/write access and the sharing mode deny-write, so no
// other node (nor the repack program) can change it while it is open: the chain index built at
// opening stays true, and walking, finding by number and rewriting cost one or two reads each.
//
// Appending is ordered so that a crash at any point leaves a readable section: the header and the
// text go to the end of the file in one write, already carrying their final next offset, and are
// synchronised; only then is the previous header linked to them and the 8-byte counters raised.
// Until the counters are written a new message is still found by the walk, and the next append
// numbers past it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "formats/message_header.h"
#include "messages/section_chain.h"
#include "messages/text_buffer.h"
#include "platform/result.h"
#include "platform/share_file.h"

namespace zq::messages {

enum class ReadText { No, Yes };

// Raised when a message has been added to the message base; the statistics keep it for the sysop.
class NewMailIndicator {
public:
    virtual ~NewMailIndicator() = default;
    virtual void raise() = 0;
};

enum class MessageBaseError {
    NoSection,       // "Invalid Message Section-Abort"
    NotStarted,      // finish_append without append_message
    NumbersUsedUp,   // the highest number cannot grow any more
    FileTooLarge,    // the message would end beyond the reach of a 32-bit offset
    WriteFailed,     // the message did not reach the file; dos_error() tells why
};

inline constexpr std::string_view kNoSectionText = "Invalid Message Section-Abort";

enum class Rewrite { Rewritten, NotFound, NoSection, WriteFailed };

class MessageBase {
public:
    // text_buffer_size: the configured message buffer (never less than kMinimumTextBuffer).
    explicit MessageBase(std::size_t text_buffer_size = kMinimumTextBuffer);
    // The configured size of the text buffer (never less than kMinimumTextBuffer); the buffer is
    // made again only when the size changes.
    void set_text_size(std::size_t text_buffer_size);

    // Closes any open section and opens file as section number. 0 on success, else the DOS error;
    // 5 means another node (or the repack program) has the section open.
    int open_section(const std::filesystem::path& file, int number);
    void close_section();
    bool is_open() const { return file_.is_open(); }

    // The section number in use (kept while no file is open, for the direct selection).
    int section_number() const { return section_number_; }
    void set_section_number(int number) { section_number_ = number; }

    // Highest message number known: offset 0 as read, the last message's number and the numbers
    // this node has appended, whichever is largest.
    std::int32_t highest_number() const;
    // Reads offset 0 again (another program may have changed it before this node opened the file).
    std::int32_t reread_highest_number();
    // The count at offset 4 as read at opening (plus this node's appends).
    std::int32_t message_count() const { return message_count_; }
    // The messages the walk found in the file, deleted ones included.
    std::size_t messages_in_chain() const { return index_.entries.size(); }
    const ChainIndex& chain() const { return index_; }

    // Offset of the header now loaded; 0 before the first message.
    std::int64_t position() const;
    // Back to before the first message.
    void rewind();

    formats::MessageHeader& current() { return current_; }
    const formats::MessageHeader& current() const { return current_; }
    formats::MessageHeader& work() { return work_; }
    const formats::MessageHeader& work() const { return work_; }
    TextBuffer& text() { return text_; }
    const TextBuffer& text() const { return text_; }

    // Loads the next message after the current position that is not deleted.
    bool next_message(ReadText read_text);
    // Loads the first message numbered number or higher that is not deleted; true only when its
    // number is number. When none qualifies the last message of the chain is left loaded.
    bool find_message(std::int32_t number, ReadText read_text);
    // Loads, with its text, the message before the first one numbered number or higher (deleted
    // or not); true when there is one, that is when the loaded number is below number.
    bool previous_message(std::int32_t number);
    // Reads the current message's text into the text buffer (cut to the buffer).
    void read_message_text();

    // Starts a new message from the work header. Its text is given with append_text; nothing
    // reaches the file before finish_append.
    Result<bool, MessageBaseError> append_message();
    // Adds text bytes; the text is cut where the 16-bit text length would overflow. Returns the
    // bytes taken.
    std::size_t append_text(std::span<const std::uint8_t> bytes);
    // Writes the message at the end of the file, links it and raises the counters. Gives the
    // number the message received (also left in the work header's number).
    Result<std::int32_t, MessageBaseError> finish_append(NewMailIndicator* indicator);

    // Finds message number and writes the work header over it. The fields that hold the chain
    // together (number, next and previous offsets, text length) are kept from the file, so a work
    // header copied from another message can never break the chain.
    Rewrite rewrite_header(std::int32_t number);
    // Set the deleted or flagged byte of the current header, which must be message number, and
    // rewrite it.
    bool mark_deleted(std::int32_t number);
    bool flag_for_deletion(std::int32_t number);

    // The DOS error of the last failed file operation, 0 when none.
    int dos_error() const { return dos_error_; }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    bool load(std::size_t entry, ReadText read_text);
    void unload();
    bool set_flag(std::int32_t number, std::uint8_t formats::MessageHeader::*flag);

    platform::ShareFile file_;
    int section_number_ = 0;
    ChainIndex index_;
    std::size_t cursor_ = kNone;          // index entry of the current header
    std::int32_t highest_ = 0;
    std::int32_t message_count_ = 0;
    formats::MessageHeader current_;
    formats::MessageHeader work_;
    TextBuffer text_;
    bool appending_ = false;
    std::vector<std::uint8_t> pending_text_;
    int dos_error_ = 0;
};

}  // namespace zq::messages
