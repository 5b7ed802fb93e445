/*
 * Walks the mail sections in number order and marks the messages of one name as deleted, asking
 * first when a question is given. One MessageBase serves the whole walk, so a section is closed
 * before the next is opened and before an early return. The result counts messages really marked
 * and sections that would not open.
 */
#include "messages/caller_purge.h"

#include <filesystem>
#include <string>

#include "io/text_format.h"
#include "messages/message_base.h"
#include "messages/section_files.h"
#include "node/node.h"
#include "platform/text.h"

namespace zq::messages {
namespace {

// Only the stored name is normalised here; wanted must arrive in upper case without trailing
// blanks, or nothing matches.
bool same_name(const std::string& stored, std::string_view wanted) {
    return platform::upper_case(platform::trim_trailing_blanks(stored)) == wanted;
}

// sides is a bit mask: 1 tests the writer, 2 the addressee, and 3 accepts a match on either.
bool matches(const formats::MessageHeader& header, std::string_view wanted, unsigned sides) {
    return ((sides & kPurgeFrom) && same_name(header.from_name.text(), wanted)) ||
           ((sides & kPurgeTo) && same_name(header.to_name.text(), wanted));
}

}  // namespace

PurgeNotice tell_locked_sections(io::CallerDialogue& dialogue) {
    // The notice keeps a reference to the dialogue, which must outlive it.
    return [&dialogue](int section, int) {
        dialogue.put_line(io::format_text("Section %d is Currently Locked by Another Caller", section));
    };
}

PurgeResult purge_caller_messages(Node& node, std::string_view name, unsigned sides, const PurgeQuestion& question,
                                  const PurgeNotice& notice) {
    PurgeResult result;
    std::string wanted = platform::upper_case(platform::trim_trailing_blanks(name));
    // A blank name would match every header whose chosen name is blank.
    if (wanted.empty()) return result;
    // This flag lives outside the section loop, so one DeleteAll also silences the question in
    // later sections.
    bool ask = static_cast<bool>(question);
    MessageBase base;
    for (int section = 1; section <= kMaxSections; ++section) {
        std::filesystem::path file = section_file_path(node.paths, node.config.message_path, section);
        std::error_code error;
        // Opening would create a section file that is not there.
        if (!std::filesystem::is_regular_file(file, error)) continue;
        if (int failed = base.open_section(file, section); failed != 0) {
            ++result.sections_skipped;
            if (notice) notice(section, failed);
            continue;
        }
        while (base.next_message(ReadText::No)) {
            const formats::MessageHeader& header = base.current();
            if (!matches(header, wanted, sides)) continue;
            PurgeDecision decision = ask ? question(header, section) : PurgeDecision::Delete;
            if (decision == PurgeDecision::Quit) {
                base.close_section();
                return result;
            }
            if (decision == PurgeDecision::DeleteAll) ask = false;
            // Delete and DeleteAll both reach the marking; the count rises only when mark_deleted
            // reports success.
            if (decision != PurgeDecision::Keep && base.mark_deleted(header.number)) ++result.deleted;
        }
        base.close_section();
    }
    return result;
}

}  // namespace zq::messages
