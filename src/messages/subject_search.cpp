/*
 * Asks the caller for phrases, keeps them in the reader's SubjectTable and runs the read loop with
 * the Subject filter. subject_test tries those phrases in order on the current message and stops
 * at the first hit, which is shown at once. The answer is put in upper case before it is split, so
 * a comparison has at most the message side to convert.
 */
#include "messages/subject_search.h"

#include "io/text_format.h"
#include "messages/read_command.h"
#include "messages/read_loop.h"
#include "platform/text.h"

namespace zq::messages {
namespace {

constexpr std::size_t kAnswerLength = 60;
constexpr std::size_t kLongestLine = 99;

void show_hit(MailReader& reader, std::string_view phrase, const char* where) {
    reader.dialogue.new_line();
    reader.dialogue.put_line(io::format_text("Subject %.*s Found in %s", static_cast<int>(phrase.size()),
                                             phrase.data(), where));
}

// The first line of the text that holds phrase (lines cut at 99 characters), as stored.
std::optional<std::string_view> line_with(std::string_view text, std::string_view phrase) {
    std::string upper_line;
    while (!text.empty()) {
        std::size_t end = text.find('\r');
        std::string_view line = text.substr(0, end);
        // The last line may lack a '\r'. Then end is npos, and end + 1 would wrap to 0 and hand
        // back the whole text again, so the text is emptied to end the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // The cut comes before the search: a 5-letter phrase at index 95 would need index 99, but
        // 98 is the last one kept, so it is not found.
        line = line.substr(0, kLongestLine);
        if (line.size() < phrase.size()) continue;
        upper_line = platform::upper_case(line);
        // The result points into text, not into upper_line, so it keeps its own case and outlives
        // this function.
        if (upper_line.find(phrase) != std::string::npos) return line;
    }
    return std::nullopt;
}

bool phrase_hits(MailReader& reader, std::string_view phrase) {
    const formats::MessageHeader& header = reader.base.current();
    if (header.from_name.text().find(phrase) != std::string::npos) {
        show_hit(reader, phrase, "Sender's Name");
    } else if (header.to_name.text().find(phrase) != std::string::npos) {
        show_hit(reader, phrase, "Receiver's Name");
    } else if (platform::upper_case(header.subject.text()).find(phrase) != std::string::npos) {
        show_hit(reader, phrase, "Subject Line");
    } else if (!reader.state.subjects.detailed) {
        return false;
    } else if (auto line = line_with(reader.base.text().text_view(), phrase)) {
        show_hit(reader, phrase, "Line:");
        reader.dialogue.put_line(*line);
    } else {
        return false;
    }
    reader.dialogue.wait_for_enter();
    return true;
}

}  // namespace

void split_subjects(SubjectTable& table, std::string_view answer) {
    table.answer.assign(answer);
    table.count = 0;
    std::size_t start = 0;
    while (table.count < SubjectTable::kMaxPhrases) {
        const std::size_t bar = table.answer.find('|', start);
        const std::size_t end = bar == std::string::npos ? table.answer.size() : bar;
        // Phrases are offsets into table.answer: "AB||C" gives {0, 2}, {3, 0} and {4, 1}. Once the
        // table is full, the rest of the answer is left out.
        table.phrases[table.count++] = {start, end - start};
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
}

void subject_search(MailReader& reader) {
    io::CallerDialogue& dialogue = reader.dialogue;
    SubjectTable& table = reader.state.subjects;
    table = SubjectTable{};
    dialogue.put_line("Search for Messages About a Particular Subject");
    dialogue.put_line("This Function Searches for an Exact Match for the Phrase You Enter");
    dialogue.put_line("Without Regard to Upper or Lower Case. Blanks are Significant.");
    dialogue.put_line("You May Enter Multiple Subjects to be Searched for by Separating");
    dialogue.put_line("Each Subject With the Pipe Character ('|')");
    const std::string answer = platform::upper_case(dialogue.ask("Enter Subject(s): ", kAnswerLength, io::Echo::Text));
    if (answer.empty()) return;
    split_subjects(table, answer);
    table.detailed = dialogue.ask_yes_no("Select Search Message [H]eaders Only, or [D]etailed Search? ") == 'D';
    if (choose_start(reader) > 0) {
        read_loop(reader, ReadFilter::Subject);
    } else {
        dialogue.put_line("End Search");
    }
}

bool subject_test(MailReader& reader) {
    if (reader.dialogue.output_stopped()) return false;
    // The bare '\r' lets the next number overwrite this one; show_hit starts with a new line to
    // get clear of it.
    reader.dialogue.put_text(io::format_text("Scanning Msg %ld\r", static_cast<long>(reader.base.current().number)));
    const SubjectTable& table = reader.state.subjects;
    for (std::size_t i = 0; i < table.count; ++i) {
        const std::string_view phrase = table.phrase(i);
        // find reports an empty phrase at position 0 of any text, so without the first test a
        // doubled '|' would match every message.
        if (!phrase.empty() && phrase_hits(reader, phrase)) return true;
    }
    return false;
}

}  // namespace zq::messages
