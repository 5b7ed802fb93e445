/*
 * Connects the mail dialogues to a live node. Each command builds a fresh dialogue, service object
 * and read state, runs one mail function on them and closes the section afterwards. The message
 * base is the exception: it belongs to the node and is used again by later commands. The service
 * object carries out what the mail code asks for through the node's terminal, clock, files and
 * user data, so the mail code itself needs no Node. What must outlast a command is written back to
 * the node.
 */
#include "messages/node_mail.h"

#include <unordered_map>

#include "editor/full_screen_editor.h"
#include "io/ask.h"
#include "io/caller_input.h"
#include "io/caller_output.h"
#include "io/display_file.h"
#include "io/node_dialogue.h"
#include "io/caller_log.h"
#include "io/shared_access.h"
#include "io/time_limit.h"
#include "messages/caller_access.h"
#include "messages/caller_names.h"
#include "messages/mail_check.h"
#include "messages/line_editor.h"
#include "messages/mail_date.h"
#include "messages/message_entry.h"
#include "messages/message_kill.h"
#include "messages/read_command.h"
#include "messages/scan_listing.h"
#include "node/communications_area.h"
#include "node/console_poll.h"
#include "node/node.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "users/caller_names.h"
#include "users/user_file.h"

namespace zq::messages {
namespace {

// A line count this far below zero keeps the page pauses away through a long text, until
// reset_page_count sets it to 0 again.
constexpr int kNoPaging = -30000;
constexpr std::int64_t kAccessRetryMs = 100;

// Lives for one mail dialogue, and so do the caller names it remembers and the terminal state it
// saves during an entry.
class NodeMailServices final : public MailServices {
public:
    explicit NodeMailServices(Node& node) : node_(node) {}

    void show_text(std::span<const std::uint8_t> text) override {
        io::display_text(node_, text, io::TextSource::Message);
    }
    void pages_off() override { node_.term.page_line_count = kNoPaging; }
    void reset_page_count() override { node_.term.page_line_count = 0; }
    char page_key() override {
        io::put_text(node_, io::kContinuePrompt);
        const char key = platform::upper_case(static_cast<char>(io::get_key(node_, io::KeyMode::Wait)));
        io::erase_prompt(node_, io::kContinuePrompt.size());
        return key;
    }
    // Looks in the remembered names first, so a listing with many messages from one caller reads
    // the user file once for him. A number without a caller is remembered as well, as an empty
    // entry.
    std::optional<std::string> caller_name(std::uint16_t number) override {
        if (auto known = names_.find(number); known != names_.end()) return known->second;
        bool told = false;
        // Called while the user file can't be had. It tells the caller once that he is waiting,
        // pauses 100 ms, and returns false when he has hung up, which ends the waiting.
        auto wait = [this, &told] {
            if (!told) io::put_line(node_, io::kWaitingText);
            told = true;
            node_.clock.wait({}, node_.clock.monotonic_ms() + kAccessRetryMs);
            return io::caller_connected(node_);
        };
        const auto path = node_.paths.to_host(node_.config.bbs_path + node_.config.user_file_name);
        auto name = name_of_caller(path, number, wait);
        if (!name && name.error() == CallerNameError::FileUnavailable) io::put_line(node_, kCallerFileErrorText);
        std::optional<std::string> found;
        if (name) found = *name;
        // A caller who gave up waiting is not remembered: the file is asked again next time.
        if (name || name.error() == CallerNameError::NoSuchCaller) names_.emplace(number, found);
        return found;
    }
    std::string ask_user_name(std::string_view prompt) override {
        // The answer comes back through this field. Clearing it first keeps a name from an earlier
        // question from being returned when this one yields none.
        node_.user.looked_up_name.clear();
        users::ask_user_name(node_, prompt);
        return node_.user.looked_up_name;
    }
    void between_messages() override {
        console::console_poll(node_);
        io::check_time_limit(node_);
    }
    std::uint8_t backspace() override { return node_.term.backspace_char; }
    void sysop_read_mail() override {
        // Takes back the notice that NodeNewMail::raise sets; the redraw makes the status display
        // follow.
        node_.stats.new_mail = false;
        node_.stats.read_mail = true;
        node_.console.redraw_status = true;
    }

    // Calls must come in pairs, on and then off. A second on would save the busy state as the one
    // to go back to, and the node would stay busy after the entry.
    void message_entry(bool on) override {
        io::TerminalState& term = node_.term;
        chat::CommunicationsArea* area = node_.comm_area.get();
        // Ports count from 1 and slots from 0, so port 1 has slot 0. A port setting of 0 or beyond
        // the last slot gives no slot, and then only the stacking setting is changed.
        const int slot = node_.config.modem_port - 1;
        const bool has_slot = area != nullptr && slot >= 0 && slot < chat::CommunicationsArea::kSlots;
        if (on) {
            saved_no_stacking_ = term.no_stacking;
            term.no_stacking = true;
            if (has_slot) {
                saved_activity_ = area->activity(slot);
                area->set_activity(slot, chat::Activity::Busy);
            }
            return;
        }
        term.no_stacking = saved_no_stacking_;
        // The activity is put back only if one was saved, so a node without a slot leaves the
        // shared area untouched.
        if (has_slot && saved_activity_) area->set_activity(slot, *saved_activity_);
        saved_activity_.reset();
    }
    TypedLine read_text_line(std::string_view carried, std::size_t maximum) override {
        // The word carried over from the line before is shown first and then handed to the input
        // as the start of this line, so the caller can edit it like typed text.
        io::echo_text(node_, carried);
        // The braces fix the order: the line is read first, and only then is the wrapped flag
        // taken, which by that time belongs to this line.
        TypedLine line{io::read_text_line(node_, maximum, std::string(carried)), node_.term.wrapped};
        if (line.wrapped) {
            // The last word moves to the next line, so it is wiped from this one on the screen.
            // The text returned still contains it; removing it there is left to whoever asked for
            // the line.
            io::rub_out(node_, carry_last_word(line.text).word.size());
            io::echo_text(node_, "\r\n");
        }
        return line;
    }
    FoundCaller find_caller(std::string_view name) override {
        io::put_line(node_, "Searching User List");
        FoundCaller found;
        found.record = users::find_user(node_, name);
        // Record 0 means no such caller, and the conferences are then left as they start out.
        if (found.record == 0) return found;
        const auto& bytes = node_.user.found.conferences;
        for (std::size_t k = 0; k < core::kConferenceCount && k / 8 < bytes.size(); ++k) {
            // Eight conferences share a byte, lowest bit first: conference 10 is bit 2 of byte 1.
            // The loop also stops at the end of the bytes, so a short field leaves the remaining
            // conferences unset.
            found.conferences[k] = (bytes[k / 8] >> (k % 8)) & 1;
        }
        return found;
    }
    std::string date_now() override { return message_date_text(node_.clock.local_seconds()); }
    void log_command(char key, std::string_view tag) override { io::comlog_write(node_, key, tag); }
    NewMailIndicator* new_mail() override { return &new_mail_; }
    std::optional<std::vector<std::uint8_t>> read_file(std::string_view name, std::size_t limit) override {
        auto file = platform::share_open(node_.paths.to_host(name), {platform::Access::Read, platform::Share::DenyNone});
        if (!file) return std::nullopt;
        // The buffer is made as large as the limit and then shrunk to what was read. A longer file
        // comes back cut at the limit without an error, which import_message relies on to notice
        // it.
        std::vector<std::uint8_t> bytes(limit);
        auto got = file->read(bytes);
        if (!got) return std::nullopt;
        bytes.resize(*got);
        return bytes;
    }
    std::optional<EditOutcome> full_screen_edit(MessageLines& lines, Quote quote, std::string_view answered) override {
        // The limit is at least one line here, even when the setting is 0 or negative; the line
        // editor takes such a setting as 0.
        const editor::EditorContext context{
            .max_lines = static_cast<std::size_t>(std::max<int>(1, node_.config.max_message_lines)),
            .quote = quote == Quote::Yes,
            .answered_text = answered,
        };
        switch (editor::full_screen_edit(node_, lines, context)) {
        case editor::EditorOutcome::Save: return EditOutcome::Save;
        case editor::EditorOutcome::Abandon: return EditOutcome::Abandon;
        case editor::EditorOutcome::TimedOut: return EditOutcome::TimedOut;
        case editor::EditorOutcome::Disconnected: return EditOutcome::Disconnected;
        }
        return EditOutcome::Abandon;
    }

private:
    Node& node_;
    std::unordered_map<std::uint16_t, std::optional<std::string>> names_;
    NodeNewMail new_mail_{node_};
    bool saved_no_stacking_ = false;
    std::optional<chat::Activity> saved_activity_;
};

// Makes the base on first use and keeps it in the node's mail state, which owns it. Its buffer
// size is therefore the setting at that moment, and a later change has no effect on it.
MessageBase& message_base(Node& node) {
    messages::MailState& mail = node.mail;
    if (!mail.base) {
        mail.base = {new MessageBase(node.config.message_buffer_size), [](MessageBase* base) { delete base; }};
        mail.close_section = [](MessageBase& base) { base.close_section(); };
    }
    return *mail.base;
}

// Runs one mail dialogue for the node's caller and keeps what it leaves for the call.
template <typename Dialogue>
void run(Node& node, Dialogue dialogue_of) {
    io::NodeDialogue dialogue(node);
    NodeMailServices services(node);
    MessageBase& base = message_base(node);
    ReadState state;
    // A caller with no scan on record has 0 here, and the start of this call is used as the date
    // instead.
    const std::int64_t last_scan =
        node.user.record.last_message_scan != 0 ? node.user.record.last_message_scan : node.call.call_start;
    state.last_scan_text = message_date_text(last_scan);

    // Blanks at the end are cut because the name is compared whole with the names in message
    // headers, as show_body does for the received mark.
    CallerIdentity caller{node.call.record_number, std::string(platform::trim_trailing_blanks(node.call.caller_name)), node.call.caller_level};
    MailReader reader{node.config, node.paths, base, dialogue, services, state, std::move(caller),
                      caller_access(node)};
    reader.local = node.call.local_session;
    reader.expert = node.user.record.expert != 0;
    reader.screen_length = node.term.screen_length;

    dialogue_of(reader);
    // The flag is only ever set here, so a later command that scans nothing doesn't take it back.
    if (state.mail_scanned) node.user.read_messages = true;
    // Closes whatever section the dialogue left open, so the node holds none between commands
    // although the base lives on.
    base.close_section();
}

}  // namespace

void read_command(Node& node) {
    run(node, [](MailReader& reader) { read_messages(reader); });
}
void read_your_mail(Node& node) {
    run(node, [](MailReader& reader) { mail_check(reader, true, MailScope::ToCaller); });
}
void read_new_mail(Node& node) {
    run(node, [](MailReader& reader) { mail_check(reader, true, MailScope::AllNew); });
}
void logon_mail_check(Node& node) {
    run(node, [](MailReader& reader) { mail_check(reader, false, MailScope::ToCaller); });
}
void scan_command(Node& node) {
    run(node, [](MailReader& reader) { scan_messages(reader, ScanForm::Headers); });
}
void zippy_command(Node& node) {
    run(node, [](MailReader& reader) { scan_messages(reader, ScanForm::Zippy); });
}

void enter_command(Node& node) {
    // Answered 0 makes this a new message. The result is dropped, as a given-up header needs
    // nothing more done here.
    run(node, [](MailReader& reader) { enter_message(reader, 0); });
}
void kill_command(Node& node) {
    run(node, [](MailReader& reader) { kill_message(reader); });
}

void close_mail(Node& node) { node.mail.close(); }

void NodeNewMail::raise() {
    node_.stats.new_mail = true;
    node_.console.redraw_status = true;
}

}  // namespace zq::messages
