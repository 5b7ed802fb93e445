/*
 * Edits a message held as a vector of lines, which callers number from 1. enter_lines appends
 * typed lines, moving the unfinished word of a wrapped line to the next one, and the other
 * commands work on a line chosen by number. Each editing command checks that number itself, so the
 * 0 that ask_line_number returns for no choice can be passed on and changes nothing.
 */
#include "messages/line_editor.h"

#include "io/text_format.h"
#include "platform/text.h"

namespace zq::messages {
namespace {

constexpr std::size_t kTypedLineLength = 79;

// Testing for 1 first keeps number - 1 from wrapping around in the unsigned index.
bool names_line(const MessageLines& lines, std::size_t number) { return number >= 1 && number <= lines.size(); }

}  // namespace

CarriedWord carry_last_word(std::string_view line) {
    // "see you tomor" is cut into "see you " and "tomor": the blank stays on the first line, so
    // the word starts the next one cleanly. A line ending in a blank carries an empty word.
    const std::size_t blank = line.find_last_of(' ');
    // A line without a blank is one long word: it stays as it is.
    if (blank == std::string_view::npos) return {std::string(line), {}};
    return {std::string(line.substr(0, blank + 1)), std::string(line.substr(blank + 1))};
}

void enter_lines(MailReader& reader, MessageLines& lines, std::size_t largest) {
    io::CallerDialogue& dialogue = reader.dialogue;
    dialogue.put_line(io::format_text("\r\nEnter message text: %d lines of 80 characters max",
                                      static_cast<int>(reader.config.max_message_lines)));
    dialogue.put_line("An empty line ends entry");
    dialogue.new_line();
    std::string carried;
    // largest bounds the total, counting lines already present, so entry can continue an existing
    // text.
    while (lines.size() < largest && dialogue.connected()) {
        dialogue.put_text(io::format_text("%2d: ", static_cast<int>(lines.size() + 1)));
        // The carried word is handed over as the start of this line, then cleared so that it is
        // not used twice.
        MailServices::TypedLine typed = reader.services.read_text_line(carried, kTypedLineLength);
        carried.clear();
        if (typed.text.empty()) break;
        // The last permitted line keeps its unfinished word, since there is no line to carry it
        // to. With largest 20 and 19 lines held, 19 + 1 < 20 fails and the text stays whole.
        if (typed.wrapped && lines.size() + 1 < largest) {
            CarriedWord cut = carry_last_word(typed.text);
            typed.text = std::move(cut.line);
            carried = std::move(cut.word);
        }
        lines.push_back(std::move(typed.text));
    }
}

std::size_t ask_line_number(MailReader& reader, std::size_t count) {
    const std::int32_t answer = reader.dialogue.ask_number(
        io::format_text("Which line (1 - %d)?  ", static_cast<int>(count)), static_cast<std::int32_t>(count));
    // A negative answer, an answer of 0 and a lost caller all become 0, the value the line
    // commands ignore.
    if (answer <= 0 || !reader.dialogue.connected()) return 0;
    return static_cast<std::size_t>(answer);
}

void list_lines(MailReader& reader, const MessageLines& lines, std::size_t from, std::size_t to) {
    io::CallerDialogue& dialogue = reader.dialogue;
    if (from < 1 || from > to) return;
    dialogue.start_listing();
    // to may lie past the end; the listing stops at the last line, or as soon as the caller stops
    // the output.
    for (std::size_t number = from; number <= to && number <= lines.size() && !dialogue.output_stopped(); ++number) {
        dialogue.put_line_paged(io::format_text("%2d: %s", static_cast<int>(number), lines[number - 1].c_str()));
    }
    dialogue.new_line();
}

void delete_line(MailReader& reader, MessageLines& lines, std::size_t number) {
    if (!names_line(lines, number)) return;
    if (reader.dialogue.ask_yes_no("Delete: are you sure (y/N)? ") != 'Y') return;
    // The lines after it move up by one, so numbers taken before the deletion no longer fit them.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(number - 1));
    reader.dialogue.put_line("Deleted");
}

std::optional<std::string> replace_first(std::string_view line, std::string_view search, std::string_view replacement) {
    // An empty search would match at position 0 and merely insert the replacement.
    if (search.empty() || search.size() > line.size()) return std::nullopt;
    for (std::size_t at = 0; at + search.size() <= line.size(); ++at) {
        // Only the comparison ignores case. Searching "CAT" in "The cat sat" matches at 4; the
        // text before and after it is kept as typed.
        if (platform::equal_ignoring_case(line.substr(at, search.size()), search)) {
            std::string replaced(line.substr(0, at));
            replaced += replacement;
            replaced += line.substr(at + search.size());
            return replaced;
        }
    }
    return std::nullopt;
}

void replace_string(MailReader& reader, MessageLines& lines, std::size_t number) {
    io::CallerDialogue& dialogue = reader.dialogue;
    if (!names_line(lines, number)) return;
    list_lines(reader, lines, number, number);
    const std::string search = dialogue.ask("Enter string to replace: ", kMessageLineLength, io::Echo::Text);
    const std::string replacement = dialogue.ask("Enter replacement: ", kMessageLineLength, io::Echo::Text);
    std::string& line = lines[number - 1];
    // This is line - search + replacement > limit, rearranged so that the unsigned sum cannot fall
    // below zero. Swapping 3 characters for 5 needs 2 free places. The test comes before the
    // search, so it does not depend on a match.
    if (line.size() + replacement.size() > kMessageLineLength + search.size()) {
        dialogue.put_line("That won't fit on an 80 character line");
        return;
    }
    if (auto replaced = replace_first(line, search, replacement)) {
        line = std::move(*replaced);
        dialogue.put_line("String Replaced");
    } else {
        dialogue.put_line("String Not Found");
    }
}

void retype_line(MailReader& reader, MessageLines& lines, std::size_t number) {
    io::CallerDialogue& dialogue = reader.dialogue;
    if (!names_line(lines, number)) return;
    dialogue.put_text("Old line: ");
    dialogue.put_line(lines[number - 1]);
    dialogue.put_line("Enter new line: ");
    // The answer replaces the line whatever it is; an empty answer leaves an empty line in place,
    // not a deletion.
    lines[number - 1] = dialogue.ask("? ", kMessageLineLength, io::Echo::Text);
}

}  // namespace zq::messages
