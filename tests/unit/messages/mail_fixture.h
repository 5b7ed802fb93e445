/*
 * Builds section files from plain Msg lists and runs a MailReader over them without a real caller
 * or node. A test writes sections through MailBoard::write, may set names, conferences or
 * services_setup, then calls reader() with the scripted answers and hands the result to the
 * dialogue under test. FakeServices prints through the same ScriptedDialogue as the reader, so
 * said() returns one transcript in order. Results are checked there, in the counters and flags of
 * FakeServices, or in the file through stored() and messages_in(), which close the board's own
 * MessageBase first.
 */
#pragma once
// Test support for the reading dialogues: a board with a few sections, section files built byte by
// byte, a scripted caller and the node's services faked, all wired into a MailReader.
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "messages/mail_reader.h"
#include "platform/host_settings.h"
#include "scripted_dialogue.h"
#include "section_bytes.h"
#include "text_matchers.h"

namespace zq::messages::testing {

// One message as a test states it. Fields left out make it public, not received and not deleted,
// and its default date lies four days after the board's default last scan, so it counts as new.
struct Msg {
    std::int32_t number = 0;
    std::string from;
    std::string to;
    std::string subject;
    std::string text;
    bool is_private = false;
    bool received = false;
    // The date field is 28 bytes long and such a text takes 24. A text longer than 28 would run
    // into the private mark that follows the field.
    std::string posted = "Mon Jan 05 10:00:00 2026";
    // Record number of the addressee. With an empty to, the name shown comes from the names map
    // under this number.
    std::uint16_t to_caller = 0;
    bool deleted = false;
};

// A section file holding messages, chained and counted as the board writes them.
inline Bytes section_of(const std::vector<Msg>& messages) {
    std::int32_t highest = 0;
    for (const Msg& m : messages) highest = std::max(highest, m.number);
    SectionBytes section(highest, static_cast<std::int32_t>(messages.size()));
    std::vector<std::size_t> offsets;
    // Eight bytes come before the first header, and each message takes 256 header bytes plus its
    // text. Texts of 2 and 3 bytes put the headers at 8 and 266, and a third one at 525.
    std::size_t at = 8;
    for (const Msg& m : messages) {
        section.add(RawMessage(m.number, m.text, m.deleted, m.from, m.to, m.subject));
        offsets.push_back(at);
        at += 256 + m.text.size();
    }
    Bytes bytes = section.bytes();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Msg& m = messages[i];
        const std::size_t o = offsets[i];
        // RawMessage is not given the date, the marks or the addressee's number, so they are
        // patched into the finished bytes. The whole field is zeroed first, so that nothing stands
        // behind the 24 characters copied in.
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(o + 8), 28, std::uint8_t{0});
        std::copy(m.posted.begin(), m.posted.end(), bytes.begin() + static_cast<std::ptrdiff_t>(o + 8));
        bytes[o + 36] = m.is_private ? 1 : 0;
        // Privacy is held twice, as a byte at 36 and as 16 bits at 214; the two must agree.
        put16(bytes, o + 214, m.is_private ? 1 : 0);
        bytes[o + 45] = m.received ? 1 : 0;
        put16(bytes, o + 6, m.to_caller);
    }
    return bytes;
}

// Offset of the header of the index-th message of section_of(messages).
inline std::size_t header_offset(const std::vector<Msg>& messages, std::size_t index) {
    // Must add up the same sizes as section_of, or tests would look at the wrong bytes. Index 0
    // gives 8, and an index equal to the number of messages gives the end of the file.
    std::size_t at = 8;
    for (std::size_t i = 0; i < index; ++i) at += 256 + messages[i].text.size();
    return at;
}

// Answers the reader from maps and plain fields that the test fills, and notes what was called. It
// keeps only a reference to the dialogue, which therefore has to outlive it.
class FakeServices final : public MailServices {
public:
    explicit FakeServices(zq::testing::ScriptedDialogue& dialogue) : dialogue_(dialogue) {}

    void show_text(std::span<const std::uint8_t> text) override {
        std::string shown(text.begin(), text.end());
        // Message text ends its lines with a bare CR, while the transcript uses CR LF. Stepping by
        // 2 goes past the CR and the LF just inserted.
        for (std::size_t at = 0; (at = shown.find('\r', at)) != std::string::npos; at += 2) shown.insert(at + 1, "\n");
        dialogue_.put_text(shown);
    }
    void pages_off() override { ++pages_off_calls; }
    void reset_page_count() override {}
    char page_key() override {
        ++page_prompts;
        // Counted before the key is read, so a prompt that meets a hung-up caller counts too.
        return static_cast<char>(std::toupper(dialogue_.get_key(io::KeyMode::Wait)));
    }
    std::optional<std::string> caller_name(std::uint16_t number) override {
        auto found = names.find(number);
        if (found == names.end()) return std::nullopt;
        return found->second;
    }
    std::string ask_user_name(std::string_view prompt) override {
        std::string name = dialogue_.ask(prompt, 28, io::Echo::Text);
        // Known names are in upper case and find_caller compares exactly, so a typed name is
        // raised first.
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
    }
    void between_messages() override {}
    std::uint8_t backspace() override { return 8; }
    void sysop_read_mail() override { sysop_read = true; }
    void message_entry(bool on) override {
        in_entry = on;
        ++entry_switches;
    }
    // The caller's next answer, after the carried word; a line that reaches the maximum wraps.
    TypedLine read_text_line(std::string_view carried, std::size_t maximum) override {
        TypedLine line{std::string(carried), false};
        // A caller who has hung up gets back just the carried word, without another question.
        if (dialogue_.connected()) line.text += dialogue_.ask(carried, 200, io::Echo::Text);
        if (line.text.size() >= maximum) {
            // What goes beyond the maximum is dropped, not carried on. With a maximum of 5, "ab"
            // carried and "cdef" typed give "abcde", wrapped.
            line.text.resize(maximum);
            line.wrapped = true;
        }
        return line;
    }
    FoundCaller find_caller(std::string_view name) override {
        dialogue_.put_line("Searching User List");
        FoundCaller found;
        for (const auto& [number, known] : names) {
            // There is no break, so when two records share a name the higher number wins. Without
            // a match the record keeps its default value.
            if (known == name) found.record = number;
        }
        if (auto member = conferences.find(found.record); member != conferences.end()) found.conferences = member->second;
        return found;
    }
    std::string date_now() override { return now; }
    // Entries are joined with a blank after each, so a test can compare the whole sequence of
    // commands as one string.
    void log_command(char key, std::string_view tag) override { logged += std::string(1, key) + std::string(tag) + " "; }
    NewMailIndicator* new_mail() override { return &indicator; }
    std::optional<std::vector<std::uint8_t>> read_file(std::string_view name, std::size_t limit) override {
        auto found = files.find(std::string(name));
        if (found == files.end()) return std::nullopt;
        std::vector<std::uint8_t> bytes(found->second.begin(), found->second.end());
        // A longer file is cut at the limit, not refused; only an unknown name gives nullopt.
        if (bytes.size() > limit) bytes.resize(limit);
        return bytes;
    }
    std::optional<EditOutcome> full_screen_edit(MessageLines& lines, Quote quote, std::string_view answered) override {
        if (!screen_editor) return std::nullopt;
        // The lines are saved before they are replaced, so a test can check both what the editor
        // received and what it left.
        handed_over = lines;
        quoted = quote == Quote::Yes;
        answered_text = answered;
        lines = screen_editor->first;
        return screen_editor->second;
    }

    struct CountingIndicator final : NewMailIndicator {
        void raise() override { ++raised; }
        int raised = 0;
    };

    std::map<std::uint16_t, std::string> names;
    std::map<std::int32_t, std::bitset<core::kConferenceCount>> conferences;
    std::map<std::string, std::string> files;
    // What the full-screen editor leaves and how it ends; none: the node has no such editor.
    std::optional<std::pair<MessageLines, EditOutcome>> screen_editor;
    MessageLines handed_over;
    bool quoted = false;
    std::string answered_text;
    std::string now = "Fri Jan 09 12:00:00 2026";
    std::string logged;
    CountingIndicator indicator;
    bool in_entry = false;
    int entry_switches = 0;
    int page_prompts = 0;
    int pages_off_calls = 0;
    bool sysop_read = false;

private:
    zq::testing::ScriptedDialogue& dialogue_;
};

// Sections 1 "General" (local), 2 "Echoes" (echo mail), 3 "Hidden" (hidden), 4 "Level Five"
// (level 5 and up), 60 the mail section of conference 1; every other section is not in use.
class MailBoard {
public:
    // paths_ is built from settings_, so settings_ must stay declared before it.
    MailBoard() : paths_(settings_) {
        config.message_path = dir.path().string() + "/";
        config.mail_section_count = 10;
        config.sysop_name_upper = "SARA SYSOP";
        for (std::size_t i = 0; i < core::kMailSectionCount; ++i) {
            // Section numbers count from 1 and these arrays from 0, so section 60 is entry 59.
            // Every entry starts as NONE, and the lines below bring single sections into use.
            config.section_name[i] = "NONE";
            config.section_kind[i] = 'L';
        }
        config.section_name[0] = "General";
        config.section_name[1] = "Echoes";
        config.section_kind[1] = 'E';
        config.section_name[2] = "Hidden";
        config.section_kind[2] = 'l';
        config.section_name[3] = "Level Five";
        config.section_min_level[3] = 5;
        config.section_name[59] = "Conference";
        config.conference_mail_section[0] = 60;
    }

    std::filesystem::path file(int section) const {
        // Numbers below 10 get a leading zero: section 1 is SEC01 and section 60 is SEC60.
        return dir / (section < 10 ? "SEC0" + std::to_string(section) : "SEC" + std::to_string(section));
    }
    void write(int section, const std::vector<Msg>& messages) {
        zq::testing::write_bytes(file(section), section_of(messages));
    }

    // The reader of a caller (record number, name, level) answering answers.
    MailReader& reader(std::int32_t record, std::string name, int level, std::deque<std::string> answers) {
        // Each call replaces the dialogue, the services and the reader, so references from an
        // earlier call, including the one said() returned, must not be used afterwards. More
        // answers can be added through dialogue before the reader runs.
        dialogue = std::make_unique<zq::testing::ScriptedDialogue>(std::move(answers));
        dialogue->hang_up_when_done();
        services = std::make_unique<FakeServices>(*dialogue);
        // The maps are copied here; changing the board's maps after this call does not reach the
        // services.
        services->names = names;
        services->conferences = conferences;
        // Runs after the copies, so a test can override them for its reader.
        if (services_setup) services_setup(*services);
        // Each reader starts with a fresh state, while base, config and the section files carry
        // over from the one before.
        state = ReadState{};
        state.last_scan_text = last_scan_text;
        CallerAccess access;
        access.level = level;
        reader_ = std::make_unique<MailReader>(
            MailReader{config, paths_, base, *dialogue, *services, state, {record, std::move(name), level}, access});
        return *reader_;
    }
    const std::string& said() const { return dialogue->transcript(); }

    zq::testing::TempFolder dir;
    core::BbsConfig config;
    MessageBase base;
    ReadState state;
    std::map<std::uint16_t, std::string> names;
    std::map<std::int32_t, std::bitset<core::kConferenceCount>> conferences;
    // Applied to the services of every reader made.
    std::function<void(FakeServices&)> services_setup;
    std::string last_scan_text = "Thu Jan 01 00:00:00 2026";
    std::unique_ptr<zq::testing::ScriptedDialogue> dialogue;
    std::unique_ptr<FakeServices> services;

private:
    platform::HostSettings settings_;
    platform::DosPaths paths_;
    // Declared last and so destroyed first, before the dialogue, services and state it was built
    // on.
    std::unique_ptr<MailReader> reader_;
};

// What a section holds for one message that is not deleted, read back from the file. The
// board's own section is let go of first, as the node does after every command.
struct Stored {
    formats::MessageHeader header;
    std::string text;
};

inline std::optional<Stored> stored(MailBoard& board, int section, std::int32_t number) {
    board.base.close_section();
    // A separate MessageBase reads the file afresh, so the result shows what was written and not
    // what the board still holds in memory.
    MessageBase base(70000);
    if (base.open_section(board.file(section), section) != 0) return std::nullopt;
    if (!base.find_message(number, ReadText::Yes)) return std::nullopt;
    // The text is copied into a string because the view belongs to the local base, which ends with
    // this function.
    return Stored{base.current(), std::string(base.text().text_view())};
}

// The messages in a section's chain, deleted ones included.
inline std::size_t messages_in(MailBoard& board, int section) {
    board.base.close_section();
    MessageBase base;
    base.open_section(board.file(section), section);
    return base.messages_in_chain();
}

using zq::testing::count_of;

}  // namespace zq::messages::testing
