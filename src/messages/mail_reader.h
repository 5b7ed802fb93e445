#pragma once
// What the reading, scanning and searching dialogues work with: the caller's dialogue, the node's
// services beyond it, the open section, who the caller is, and what one read command keeps
// between messages.
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "node/config.h"
#include "formats/message_header.h"
#include "io/caller_dialogue.h"
#include "messages/message_base.h"
#include "messages/message_text.h"
#include "messages/ownership.h"
#include "messages/section_access.h"
#include "messages/section_files.h"
#include "messages/section_selection.h"
#include "node/access.h"
#include "platform/dos_path.h"

namespace zq::messages {

// What the dialogues need from the node besides the caller's dialogue.
class MailServices {
public:
    virtual ~MailServices() = default;
    // Shows message text: the pager, colours and ANSI of the text display, echo-mail control
    // lines hidden, Ctrl-C and Ctrl-K cutting it short.
    virtual void show_text(std::span<const std::uint8_t> text) = 0;
    // No page prompt until the next listing starts.
    virtual void pages_off() = 0;
    // The pager counts lines from zero again (a stopped listing stays stopped).
    virtual void reset_page_count() = 0;
    // The pager's "Continue" question for listings that count pages themselves: the key typed,
    // upper-cased; the question is erased again.
    virtual char page_key() = 0;
    // The name in the user file of a caller number; nullopt when there is none.
    virtual std::optional<std::string> caller_name(std::uint16_t number) = 0;
    // Asks prompt for a caller's name and looks it up ("Searching User List"): the name as the
    // user file holds it, else the name typed (upper case); empty for an empty answer.
    virtual std::string ask_user_name(std::string_view prompt) = 0;
    // Between messages: the sysop's keys at the console and the caller's time limit.
    virtual void between_messages() = 0;
    // The caller's backspace character, for the progress mark.
    virtual std::uint8_t backspace() = 0;
    // The sysop has read mail: the new-mail indicator is acknowledged for every node.
    virtual void sysop_read_mail() = 0;

    // What writing messages needs.

    // While on, the node shows the other nodes that it is busy and ";" is an ordinary character
    // in answers; off puts both back as they were.
    virtual void message_entry(bool on) = 0;
    // One line of message text after its prompt. It starts with carried (a word carried over from
    // the line before, shown here first); wrapped: it ended at its last column, not with Enter or
    // with a blank typed near the end, and its unfinished last word has left the screen.
    struct TypedLine {
        std::string text;
        bool wrapped = false;
    };
    virtual TypedLine read_text_line(std::string_view carried, std::size_t maximum) = 0;
    // Looks a caller's name up in the user file ("Searching User List"): record 0 when none.
    struct FoundCaller {
        std::int32_t record = 0;
        std::bitset<core::kConferenceCount> conferences;   // bit k - 1: member of conference k
    };
    virtual FoundCaller find_caller(std::string_view name) = 0;
    // Now, as the 24-character calendar text of message headers.
    virtual std::string date_now() = 0;
    // A command letter for the caller log.
    virtual void log_command(char key, std::string_view tag) = 0;
    // Raised whenever a message is added.
    virtual NewMailIndicator* new_mail() = 0;
    // The first limit bytes of a file the sysop names (a DOS path or a host path); nullopt when
    // it cannot be opened.
    virtual std::optional<std::vector<std::uint8_t>> read_file(std::string_view name, std::size_t limit) = 0;
    // The full-screen editor on lines; with Quote::Yes it starts instead from answered (the
    // answered message's text as stored, lines ended by CR) quoted. nullopt when the node has
    // none: the line editor is used.
    virtual std::optional<EditOutcome> full_screen_edit(MessageLines& lines, Quote quote, std::string_view answered) = 0;
};

// The caller's phrases of the subject search: slices of the upper-cased answer.
struct SubjectTable {
    static constexpr std::size_t kMaxPhrases = 10;
    struct Phrase {
        std::size_t start = 0;
        std::size_t length = 0;
    };
    std::string answer;
    std::array<Phrase, kMaxPhrases> phrases{};
    std::size_t count = 0;
    std::string_view phrase(std::size_t i) const {
        return std::string_view(answer).substr(phrases[i].start, phrases[i].length);
    }
    bool detailed = false;   // the message texts are searched as well as the headers
};

// What a read command keeps between messages.
struct ReadState {
    bool pause = true;                 // the command prompt after each message
    std::string search_name;           // From / To searches: upper case, else empty
    bool multi_section = false;        // the mail check hands the read loop one message at a time
    bool suppress_end_line = false;    // the command, not the read loop, says how the walk ended
    bool found = false;                // the read loop showed a message
    bool mail_scanned = false;         // the caller read or searched for new mail
    std::string last_scan_text;        // the caller's last mail scan, as a calendar text
    // The to name as stored of the message in whose current header the sysop's name stands in
    // for "SYSOP" (0: none), so that rewriting the header keeps what the file holds.
    std::int32_t substituted_number = 0;
    formats::FixedText<36> stored_to_name;
    SubjectTable subjects;
};

struct MailReader {
    const core::BbsConfig& config;
    const platform::DosPaths& paths;
    MessageBase& base;
    io::CallerDialogue& dialogue;
    MailServices& services;
    ReadState& state;
    CallerIdentity caller;           // record number, name (upper case) and level
    CallerAccess access;
    bool local = false;              // a local session (the console's caller)
    bool expert = false;             // the caller does without menus
    int screen_length = 24;

    // The caller's name is the configured sysop's name.
    bool caller_is_sysop() const;
    // The open (or last chosen) section's number, name and kind letter (upper case).
    int section() const { return base.section_number(); }
    std::string_view section_title() const;
    char kind() const;
    // The header's writer and addressee as shown (names looked up for caller numbers).
    std::string sender(const formats::MessageHeader& header);
    std::string addressee(const formats::MessageHeader& header);
    // Chooses a section, asking the caller (Interactive) or the one already set (Direct).
    bool choose_section(SelectionForm form);
};


}  // namespace zq::messages
