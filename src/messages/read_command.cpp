/*
 * Runs the read dialogue: it takes a section, a pause choice and a mode, puts the message base on
 * a starting message and hands over to read_loop or the subject search. The position travels in
 * the shared MessageBase, so choose_start leaves its message current and the read modes only test
 * whether the returned number is above zero. ReadState carries the pause, the search name and the
 * multi-section flag to the loop. read_messages sets these up before the dialogue and drops the
 * flags on its way out.
 */
#include "messages/read_command.h"

#include "io/colour.h"
#include "io/text_format.h"
#include "messages/mail_date.h"
#include "messages/message_display.h"
#include "messages/subject_search.h"
#include "platform/text.h"

namespace zq::messages {
namespace {

constexpr std::size_t kStartAnswerLength = 10;
constexpr std::size_t kDateAnswerLength = 6;
constexpr std::size_t kModeAnswerLength = 5;

void show_read_menu(io::CallerDialogue& dialogue) {
    dialogue.put_line("\r\nRead Options:");
    dialogue.put_line("[A]ll  Messages, Starting From a Number");
    dialogue.put_line("[N]ew  Messages  Only");
    dialogue.put_line("[F]rom a Certain User");
    dialogue.put_line("[T]o   a Certain User");
    dialogue.put_line("by [S]ubject");
}

// Strictly later: a message whose date value equals the last scan does not count as new.
bool newer(const formats::MessageHeader& header, std::int64_t since) {
    return date_value(header.posted.text()) > since;
}

}  // namespace

// The limit is tested after each digit, so the 64-bit value cannot overflow. "12ab" gives 12, "N"
// gives 0 and "9999999999" gives 0.
std::int32_t leading_number(std::string_view text) {
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > 0x7fffffff) return 0;
    }
    return static_cast<std::int32_t>(value);
}

bool load_first_message(MessageBase& base, ReadText read_text) {
    // The result is ignored, since message 1 may be gone; what counts is whether a live message is
    // current afterwards.
    base.find_message(1, read_text);
    return base.current().number != 0 && !base.current().is_deleted();
}

std::string searching_section_line(const MailReader& reader) {
    const std::string title(reader.section_title());
    return io::format_text("Searching Section %02d: %-26s", reader.section(), title.c_str());
}

std::int64_t ask_new_date(MailReader& reader, DateQuestion question) {
    io::CallerDialogue& dialogue = reader.dialogue;
    const std::string& last = reader.state.last_scan_text;
    std::string text = last;
    if (question == DateQuestion::Ask) {
        // Fixed positions in the stored text: month name at 4, day at 8, last two year digits at
        // 22. The length checks keep substr from throwing on a short or empty text.
        const int month = month_number(std::string_view(last).substr(std::min<std::size_t>(4, last.size()), 3));
        const std::string day = last.size() >= 10 ? last.substr(8, 2) : "";
        const std::string year = last.size() >= 24 ? last.substr(22, 2) : "";
        dialogue.put_line("Search for New Messages. Enter Date to Start Search From (MMDDYY),");
        const std::string prompt = io::format_text("(or Depress [Enter] to start search from %2.2d%2.2s%2.2s): ",
                                                   month, day.c_str(), year.c_str());
        // Anything but an empty answer or a real date asks again.
        for (;;) {
            const std::string answer = dialogue.ask(prompt, kDateAnswerLength, io::Echo::Text);
            // An empty answer keeps the last scan as the date; a lost connection must leave too,
            // or the loop could go on asking nobody.
            if (answer.empty() || !dialogue.connected()) break;
            if (auto date = date_of_answer(answer)) {
                text = *date;
                break;
            }
        }
    }
    dialogue.put_line("Searching for Messages Newer than " + (text.size() > 4 ? text.substr(4) : std::string()));
    dialogue.put_line("Depress [CTRL-C] to Abort");
    return date_value(text);
}

std::int32_t choose_start(MailReader& reader) {
    io::CallerDialogue& dialogue = reader.dialogue;
    MessageBase& base = reader.base;
    // Steps onto a message first, because its number is quoted below as the lowest.
    if (base.is_open()) base.next_message(ReadText::No);
    if (base.message_count() == 0) {
        dialogue.put_line("No Messages Found");
        return 0;
    }
    const std::int32_t lowest = base.current().number;
    std::string answer;
    std::int64_t start = 0;
    for (;;) {
        if (!dialogue.connected()) return 0;
        dialogue.put_line(io::format_text("Section has %ld Messages", static_cast<long>(base.message_count())));
        dialogue.put_line(io::format_text("The Lowest Message Number is %ld, and The Highest is %ld",
                                          static_cast<long>(lowest), static_cast<long>(base.highest_number())));
        answer = platform::upper_case(dialogue.ask("Start at Which Number ('N' for New)? ", kStartAnswerLength, io::Echo::Text));
        start = leading_number(answer);
        if (start > base.highest_number()) {
            dialogue.put_line("Number too Large.");
            continue;
        }
        if (start == 0) start = 1;
        break;
    }

    if (!answer.empty() && answer.front() == 'N') {
        // Skip takes the last scan as the limit without asking. The walk reads headers only and
        // fetches the text just for the message it stops at.
        const std::int64_t since = ask_new_date(reader, DateQuestion::Skip);
        dialogue.put_line(searching_section_line(reader));
        base.reread_highest_number();
        bool more = load_first_message(base, ReadText::No);
        while (more && !dialogue.output_stopped()) {
            if (newer(base.current(), since)) {
                base.read_message_text();
                return base.current().number;
            }
            more = base.next_message(ReadText::No);
        }
        return 0;
    }
    const auto number = static_cast<std::int32_t>(start);
    if (base.find_message(number, ReadText::Yes)) return number;
    // When the number is missing, any message that find_message left current is taken instead; the
    // read modes treat -1 like 0.
    return base.current().number != 0 ? base.current().number : -1;
}

void search_by_name(MailReader& reader, ReadFilter filter) {
    const std::string name = reader.services.ask_user_name("Name to Search For: ");
    // A name already in the state wins over the typed one. read_messages clears it beforehand, so
    // there the typed one counts.
    if (reader.state.search_name.empty()) reader.state.search_name = name;
    if (choose_start(reader) > 0) {
        read_loop(reader, filter);
    } else {
        reader.dialogue.put_line("End Search");
    }
    reader.state.mail_scanned = true;
}

void new_in_section(MailReader& reader) {
    io::CallerDialogue& dialogue = reader.dialogue;
    MessageBase& base = reader.base;
    ReadState& state = reader.state;
    const std::int64_t since = ask_new_date(reader, DateQuestion::Ask);
    // read_loop runs once per message here, so its own end line would come after each one; the
    // ending is printed below instead.
    state.suppress_end_line = true;
    state.found = false;
    dialogue.start_listing();
    dialogue.put_line(searching_section_line(reader));
    base.reread_highest_number();
    bool more = load_first_message(base, ReadText::Yes);
    while (more) {
        substitute_sysop(reader);
        // Makes read_loop show this one message and return with the section open, so the walk can
        // continue from it.
        state.multi_section = true;
        // A quit has already closed the section in read_loop, so nothing may walk on;
        // read_messages resets suppress_end_line.
        if (newer(base.current(), since) && !dialogue.output_stopped() && read_loop(reader, ReadFilter::None) == 'Q') {
            state.pause = false;
            state.multi_section = false;
            return;
        }
        if (dialogue.output_stopped() || !dialogue.connected()) break;
        more = base.next_message(ReadText::Yes);
    }
    // read_loop sets found when it shows a message, so a section whose new messages are all hidden
    // from the caller still ends in the not-found line.
    if (state.found || dialogue.output_stopped()) {
        state.mail_scanned = true;
    } else {
        dialogue.put_line("No Messages Found");
    }
    dialogue.set_colour(io::kColourMail);
    dialogue.wait_for_enter();
    state.suppress_end_line = false;
    state.pause = false;
    state.multi_section = false;
}

void read_messages(MailReader& reader) {
    io::CallerDialogue& dialogue = reader.dialogue;
    MessageBase& base = reader.base;
    ReadState& state = reader.state;
    base.set_section_number(0);
    base.text().clear();
    state.search_name.clear();
    state.multi_section = false;
    dialogue.start_listing();
    state.pause = true;
    state.suppress_end_line = true;
    if (reader.caller_is_sysop()) reader.services.sysop_read_mail();

    if (dialogue.connected() && reader.choose_section(SelectionForm::Interactive)) {
        state.pause = dialogue.ask_yes_no("Pause Between Messages (Y/n)? ") != 'N';
        if (!reader.expert) show_read_menu(dialogue);
        char mode = 0;
        while (dialogue.connected()) {
            const std::string answer = dialogue.ask("Read Mode: (A,F,T,N,S or ? for Menu)? ", kModeAnswerLength,
                                                    io::Echo::Text);
            // '?' sorts below 'A' and so must be tested first. An empty answer becomes 0 and
            // leaves with no mode, as digits do; a letter without a case below also does nothing.
            const char key = answer.empty() ? 0 : platform::upper_case(answer[0]);
            if (key == '?') {
                show_read_menu(dialogue);
            } else if (key >= 'A' && key <= 'Z') {
                mode = key;
                break;
            } else if (key < 'A') {
                break;
            }
        }
        switch (mode) {
        case 'A':
            if (choose_start(reader) > 0) {
                read_loop(reader, ReadFilter::None);
            } else {
                dialogue.put_line("End Search");
            }
            state.mail_scanned = true;
            break;
        case 'F': search_by_name(reader, ReadFilter::From); break;
        case 'T': search_by_name(reader, ReadFilter::To); break;
        case 'N': new_in_section(reader); break;
        case 'S': subject_search(reader); break;
        default: break;
        }
    }
    // Later users of the same state must not inherit these settings, and the section is still open
    // when no read mode ran.
    state.pause = false;
    state.suppress_end_line = false;
    base.close_section();
}

}  // namespace zq::messages
