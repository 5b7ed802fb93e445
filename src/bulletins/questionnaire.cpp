/*
 * Takes a caller through one questionnaire: the menu, the letter, the questions, the confirmation
 * and the save. The text is read whole before the first question, so a repeat after "No" does not
 * open the file again. Answers stay in memory until the caller confirms them, and an abort or a
 * lost connection before that writes nothing. Saving puts the new entry into a temporary file
 * first and then merges the older answers behind it. Output and input go through the dialogue
 * object, while paths, clock and status flags come from the node.
 */
#include "bulletins/questionnaire.h"

#include <algorithm>
#include <system_error>

#include "bulletins/newest_first.h"
#include "io/display_file.h"
#include "io/node_dialogue.h"
#include "io/shared_access.h"
#include "io/text_format.h"
#include "node/node.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/text.h"

namespace zq::bulletins {
namespace {

// An answer ends before this column, so it stays on the line of its question.
constexpr int kAnswerEndColumn = 70;
constexpr std::size_t kCopyBlock = 32'000;
constexpr std::string_view kCannotOpenText = "Cannot Open File - Abort";

// The span borrows the text's memory, so the string has to outlive the write that uses it.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The questionnaire's text, up to its first NUL; nullopt when it could not be opened.
std::optional<std::string> read_questionnaire(Node& node, io::CallerDialogue& dialogue, char letter) {
    platform::WaitPolicy policy{
        .clock = &node.clock,
        .keep_waiting = [&dialogue] { return dialogue.connected(); },
        .notice =
            [&dialogue] {
                dialogue.put_line("File currently locked by another caller");
                dialogue.put_line(io::kWaitingText);
            },
    };
    std::string name = "QUEST";
    name += letter;
    auto file = io::open_shared(node, node.config.text_path, name,
                                {platform::Access::Read, platform::Share::DenyWrite, platform::Create::No}, policy);
    if (!file) {
        // Access denied returns without this message; other errors are reported as a list that
        // can't be found.
        if (file.error() != platform::kDosAccessDenied)
            dialogue.put_line(io::format_text("Can't Find List %c", letter));
        return std::nullopt;
    }
    // Sized to the limit first because the read fills the string in place; what the read did not
    // fill is cut off right after.
    std::string text(kQuestionnaireLimit, '\0');
    std::size_t got = io::read_shared(node, *file, {reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
    text.resize(got);
    // Without a NUL, find gives npos, the largest size, so min keeps the whole text.
    text.resize(std::min(text.size(), text.find('\0')));
    return text;
}

// Shows the text and asks a question at each "~": the answers in order.
std::vector<std::string> ask_questions(io::CallerDialogue& dialogue, std::string_view text) {
    std::vector<std::string> answers;
    std::size_t at = 0;
    while (at < text.size() && dialogue.connected()) {
        std::size_t mark = text.find('~', at);
        // Text behind the last "~" is shown but asks nothing, so a text without any "~" gives an
        // empty answer list.
        if (mark == std::string_view::npos) {
            dialogue.put_text(text.substr(at));
            break;
        }
        std::string_view question = text.substr(at, mark - at);
        // The question's last line is the prompt, so the answer knows the column it starts at.
        std::size_t line_start = question.find_last_of("\r\n");
        // For "Hello", CR LF, "Name: " the last break is at 6, so line_start is 7 and the prompt
        // is "Name: ". A question on a single line is prompt from its first character.
        line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
        dialogue.put_text(question.substr(0, line_start));
        std::string_view prompt = question.substr(line_start);
        // A prompt of 6 characters leaves room for 64; one of 70 or more would leave none, so at
        // least 1 is kept.
        int room = std::max(1, kAnswerEndColumn - static_cast<int>(prompt.size()));
        answers.push_back(dialogue.ask(prompt, static_cast<std::size_t>(room), io::Echo::Text));
        // Control characters after the mark are skipped. Otherwise the line break that follows a
        // "~" would open the next question with an empty line.
        at = mark + 1;
        while (at < text.size() && static_cast<unsigned char>(text[at]) < ' ') ++at;
    }
    return answers;
}

// The callbacks hold a reference to the dialogue and the policy points at the node's clock, so the
// policy must not outlive either of them.
platform::WaitPolicy waiting_while_connected(Node& node, io::CallerDialogue& dialogue) {
    return {
        .clock = &node.clock,
        .keep_waiting = [&dialogue] { return dialogue.connected(); },
        .notice = [&dialogue] { dialogue.put_line(io::kWaitingText); },
    };
}

// Returns 0 after a save and also when the name is too short to save under, 1 when a file step
// failed. The answers file is opened only once the temporary holds the complete new entry, so a
// failure before that leaves the older answers untouched.
int save_answers(Node& node, io::CallerDialogue& dialogue, char letter, const std::vector<std::string>& answers) {
    if (node.call.caller_name.size() <= 4) {
        dialogue.put_line("Abort - Application Data Not Saved");
        return 0;
    }
    const std::string& home = node.config.bbs_path;
    const std::string temporary_name = io::format_text("ANSWERS%c.TMP", letter);
    const std::string old_name = io::format_text("ANSWERS%c.BBS", letter);
    // DenyAll keeps two nodes from saving the same letter at once, and IfMissing lets the first
    // entry for a letter create its file.
    const platform::OpenMode update{platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::IfMissing};

    auto temporary = io::open_shared(node, home, temporary_name, update, waiting_while_connected(node, dialogue));
    if (!temporary) {
        dialogue.put_line(kCannotOpenText);
        return 1;
    }
    const std::filesystem::path temporary_path = node.paths.to_host(home, temporary_name);
    // Shared way out for the failures after the temporary is open. A failed removal can be
    // ignored, because the next save cuts the file to zero length before using it.
    auto discard = [&] {
        std::error_code ignored;
        std::filesystem::remove(temporary_path, ignored);
        dialogue.put_line(kCannotOpenText);
        return 1;
    };
    // A temporary left by a save that died holds nothing that belongs in front of these answers.
    if (temporary->truncate(0) != 0) return discard();
    std::string entry = answers_entry(node.call.caller_name, node.clock.local_seconds(), answers);
    // A short write, as on a full disk, counts as a failure; a broken entry must not end up in
    // front of the older answers.
    if (io::write_shared(node, *temporary, bytes_of(entry)) != entry.size()) return discard();

    auto old = io::open_shared(node, home, old_name, update, waiting_while_connected(node, dialogue));
    if (!old) return discard();
    int error = replace_newest_first(node, {.temporary = *temporary,
                                            .old = *old,
                                            .temporary_path = temporary_path,
                                            .old_path = node.paths.to_host(home, old_name),
                                            .block_size = kCopyBlock});
    if (error != 0) return discard();
    // Set only after the replacement succeeded, so a failed save does not report new answers.
    node.stats.new_answers = true;
    node.console.redraw_status = true;
    return 0;
}

}  // namespace

std::optional<char> questionnaire_letter(char key) {
    char letter = platform::upper_case(key);
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    return letter;
}

std::string answers_entry(std::string_view caller_name, std::int64_t local_seconds,
                          const std::vector<std::string>& answers) {
    const std::string name(caller_name);
    // "%-30.30s" both pads and cuts: a name of 12 characters gets 18 blanks, one of 35 loses its
    // last 5. The time therefore starts in the same column in each entry.
    std::string entry = io::format_text("\r\nCaller: %-30.30s         Time: %-24.24s\r\n", name.c_str(),
                                        platform::date_text(local_seconds).c_str());
    for (std::size_t k = 0; k < answers.size(); ++k) {
        entry += io::format_text("Qstn %zu: ", k + 1);
        entry += answers[k];
        entry += "\r\n";
    }
    return entry;
}

int answer_questionnaire(Node& node, io::CallerDialogue& dialogue) {
    const std::string menu = node.config.text_path + "QUESTION";
    // The menu file is optional; without it the caller still gets the prompt and can choose a
    // letter.
    if (io::text_file_exists(node, menu)) io::display_file(node, menu);
    dialogue.put_text("Select Option (Depress [Enter] for None): ");
    auto key = static_cast<char>(dialogue.get_key(io::KeyMode::WaitEcho));
    dialogue.new_line();
    auto letter = questionnaire_letter(key);
    // Enter is not a letter, so it ends here with 1, as does a connection lost while waiting for
    // the key.
    if (!letter || !dialogue.connected()) return 1;

    auto text = read_questionnaire(node, dialogue, *letter);
    if (!text) return 1;

    // Answers are free text: ";" separates nothing in them.
    bool was_no_stacking = node.term.no_stacking;
    // The earlier setting is put back after the loop. A return added between here and there would
    // leave the flag changed for the rest of the session.
    node.term.no_stacking = true;
    std::vector<std::string> answers;
    char confirmed = 0;
    // "N" asks the questions again from the start and replaces the whole answer list; "A" and a
    // lost connection leave the loop.
    while (confirmed != 'Y' && dialogue.connected()) {
        answers = ask_questions(dialogue, *text);
        // Without this reset an "N" from the previous round would satisfy the inner loop and the
        // confirmation would not be asked again.
        confirmed = 0;
        while (confirmed != 'A' && confirmed != 'N' && confirmed != 'Y' && dialogue.connected())
            confirmed = dialogue.ask_yes_no("Is this Information Correct (Yes/No/Abort)? ");
        if (confirmed == 'A') break;
    }
    node.term.no_stacking = was_no_stacking;
    // An abort or a lost connection returns 0, the same as a finished save, because 1 stands for
    // no choice or a failed open.
    if (confirmed != 'Y' || !dialogue.connected()) return 0;
    return save_answers(node, dialogue, *letter, answers);
}

int answer_questionnaire(Node& node) {
    io::NodeDialogue dialogue(node);
    return answer_questionnaire(node, dialogue);
}

}  // namespace zq::bulletins
