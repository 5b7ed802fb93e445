/*
 * Searches the sections in order for mail newer than a date and hands what it finds to the read
 * loop. mail_check sets the reading state and the date, filters the sections and opens them one by
 * one; search_section scans headers for the first match, then reads on from there. The pause,
 * end-line and multi-section flags are shared with the read loop through the reader's state, and
 * stop_all resets them and closes the section on every way out.
 */
#include "messages/mail_check.h"

#include "io/colour.h"
#include "io/text_format.h"
#include "messages/mail_date.h"
#include "messages/message_display.h"
#include "messages/new_mail_probe.h"
#include "messages/read_command.h"
#include "messages/read_loop.h"

namespace zq::messages {
namespace {

// The progress mark drawn while a section is searched: a turning bar, one step per three messages.
class Spinner {
public:
    explicit Spinner(MailReader& reader) : reader_(reader) {}
    void examined() {
        // The third message draws '|', the sixth backs over it and draws '/', and the fifteenth
        // starts again with '|'. The first mark has nothing to back over, hence the test of
        // drawn_.
        if (++examined_ % 3 != 0) return;
        static constexpr char kMarks[] = {'|', '/', '\\', '-'};
        std::string mark;
        if (drawn_ > 0) mark += static_cast<char>(reader_.services.backspace());
        mark += kMarks[drawn_ % 4];
        ++drawn_;
        reader_.dialogue.put_text(mark);
    }
    void finish() {
        std::string end(1, static_cast<char>(reader_.services.backspace()));
        end += '-';
        reader_.dialogue.put_line(end);
    }

private:
    MailReader& reader_;
    int examined_ = 0;
    int drawn_ = 0;
};

bool for_caller(const MailReader& reader, const formats::MessageHeader& header, bool ask_date, MailScope scope) {
    // The all-new scope skips both the name and the received test.
    if (scope == MailScope::AllNew) return true;
    const std::string to = header.to_name.text();
    // The comparison is exact, including case; an empty addressee counts as everyone.
    if (to != reader.caller.name && to != "ALL" && !to.empty()) return false;
    // The log-on check leaves out what the caller has already received.
    return ask_date || !header.is_received();
}

// Sections worth opening: in use, not denied, within the caller's level. Looked at before the
// file is touched, so a search creates nothing and says nothing about sections he may not use.
bool worth_searching(const MailReader& reader, int section) {
    const core::BbsConfig& config = reader.config;
    if (!section_in_use(section_name(config, section))) return false;
    if (section_denied(config, reader.access, section)) return false;
    if (reader.access.level < section_min_level(config, section)) return false;
    // The probe comes last because the tests above need only the configuration and the caller's
    // access.
    return probe_section(config, reader.paths, section) == Probe::Free;
}

enum class SectionEnd { Done, StopAll };

// found is only ever set, never cleared, so it gathers the outcome of all sections. StopAll means
// that the caller quit from the read loop; a stopped output returns Done and is noticed by
// mail_check before the next section.
SectionEnd search_section(MailReader& reader, std::int64_t since, bool ask_date, MailScope scope, bool& found) {
    io::CallerDialogue& dialogue = reader.dialogue;
    MessageBase& base = reader.base;
    const std::string title(reader.section_title());
    reader.services.reset_page_count();
    dialogue.put_text(io::format_text("Searching Section %02d: %s  ", reader.section(), title.c_str()));
    base.reread_highest_number();

    Spinner spinner(reader);
    bool more = load_first_message(base, ReadText::No);
    bool qualified = false;
    while (more && !dialogue.output_stopped()) {
        substitute_sysop(reader);
        // The date must be strictly later than since. A date text that cannot be read has the
        // value 0, so it is not newer than any real date. The sysop substitution runs first, so
        // the name test sees its result.
        if (date_value(base.current().posted.text()) > since && for_caller(reader, base.current(), ask_date, scope)) {
            qualified = true;
            break;
        }
        spinner.examined();
        more = base.next_message(ReadText::No);
    }
    if (qualified) {
        spinner.finish();
        found = true;
        // The scan loaded headers only, to be quick, so the text of the found message is fetched
        // here; later messages are loaded with their text.
        base.read_message_text();
        // From the first new message on, every later one counts as new.
        while (!dialogue.output_stopped() && dialogue.connected()) {
            substitute_sysop(reader);
            // The date is not tested again, but the addressee is, since mail for others may lie
            // between.
            if (for_caller(reader, base.current(), ask_date, scope)) {
                reader.state.multi_section = true;
                if (read_loop(reader, ReadFilter::None) == 'Q') return SectionEnd::StopAll;
            }
            if (!base.next_message(ReadText::Yes)) break;
        }
    }
    spinner.finish();
    return SectionEnd::Done;
}

void stop_all(MailReader& reader) {
    reader.state.pause = false;
    reader.state.suppress_end_line = false;
    reader.state.multi_section = false;
    reader.base.close_section();
}

}  // namespace

void mail_check(MailReader& reader, bool ask_date, MailScope scope) {
    io::CallerDialogue& dialogue = reader.dialogue;
    ReadState& state = reader.state;
    dialogue.start_listing();
    state.pause = true;
    state.suppress_end_line = true;
    const std::int64_t since = ask_new_date(reader, ask_date ? DateQuestion::Ask : DateQuestion::Skip);
    state.search_name.clear();
    if (reader.caller_is_sysop()) reader.services.sysop_read_mail();

    bool found = false;
    for (int section = 1; section <= kMaxSections; ++section) {
        // Leaving here skips the closing message and the wait for Enter, as the caller is gone or
        // has stopped the listing.
        if (!dialogue.connected() || dialogue.output_stopped()) return stop_all(reader);
        if (!worth_searching(reader, section)) continue;
        // choose_section takes its number from the base, so it must be set before the call.
        reader.base.set_section_number(section);
        // A section another node holds is reported by the selection and skipped.
        if (!reader.choose_section(SelectionForm::Direct)) continue;
        if (search_section(reader, since, ask_date, scope, found) == SectionEnd::StopAll) return stop_all(reader);
    }

    // Read before anything more is written, so that the closing steps cannot affect the answer.
    const bool stopped = dialogue.output_stopped();
    stop_all(reader);
    dialogue.new_line();
    if (found || stopped) {
        // Finding mail or stopping the output marks the mail as scanned; a full search without a
        // match only says so.
        state.mail_scanned = true;
    } else {
        dialogue.put_line("No Messages Found");
    }
    dialogue.set_colour(io::kColourMail);
    dialogue.wait_for_enter();
}

}  // namespace zq::messages
