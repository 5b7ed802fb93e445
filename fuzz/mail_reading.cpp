// Feeds arbitrary bytes as a section file to the reading dialogues: the zippy scan, the header scan
// and the read loop with a subject search walk every message and show every header field, and the
// dates of the new-mail searches are read from every header. None may crash or loop.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "messages/mail_date.h"
#include "messages/read_command.h"
#include "messages/scan_listing.h"
#include "messages/subject_search.h"
#include "platform/host_settings.h"

namespace {

using namespace zq;
using namespace zq::messages;

// A caller who answers every question with the next of a few answers and reads everything.
class Caller final : public io::CallerDialogue {
public:
    // The call drops after 64 questions. This bounds a run: a dialogue that goes on asking without
    // looking at connected() or output_stopped() never ends, and the fuzzer reports it as a
    // timeout.
    bool connected() override { return asked_ < 64; }
    void put_text(std::string_view text) override { said_ += text.size(); }
    void put_line(std::string_view text) override { said_ += text.size() + 2; }
    void new_line() override { said_ += 2; }
    void put_line_paged(std::string_view text) override { put_line(text); }
    void start_listing() override {}
    bool output_stopped() override { return !connected(); }
    void set_colour(int) override {}
    void clear_screen() override {}
    std::string ask(std::string_view, std::size_t, io::Echo) override {
        static const char* const kAnswers[] = {"1", "", "2", "N", "P", "A", "LUNCH|A", "D", "999999"};
        // Text questions, yes/no questions, numbers, keys and Enter waits share one counter, so an
        // answer depends on how many questions of any kind came before. With asked_ at 0 the
        // answer is "1"; at 9 the list starts again.
        return kAnswers[asked_++ % 9];
    }
    // An empty answer is allowed here: index 0 of an empty std::string is the null character, so
    // the dialogue also meets a reply that is neither Y nor N.
    char ask_yes_no(std::string_view prompt) override { return ask(prompt, 1, io::Echo::Text)[0]; }
    // Answers 1 while the call lasts and 0 afterwards, so a number prompt that repeats until it
    // gets 0 can finish too.
    std::int32_t ask_number(std::string_view, std::int32_t) override { return asked_++ < 64 ? 1 : 0; }
    std::uint8_t get_key(io::KeyMode) override { return asked_++ % 2 ? 'C' : 'Y'; }
    void wait_for_enter() override { ++asked_; }

private:
    int asked_ = 0;
    std::size_t said_ = 0;
};

// The board's side of the reader with fixed replies: no user file, editor or log stands behind it,
// so a run depends on the input bytes alone.
class Services final : public MailServices {
public:
    void show_text(std::span<const std::uint8_t>) override {}
    void pages_off() override {}
    void reset_page_count() override {}
    char page_key() override { return 'C'; }
    std::optional<std::string> caller_name(std::uint16_t number) override {
        // Odd numbers have a name, even ones have none, so both paths run. The length varies with
        // the number: 39 gives 39 letters, 41 gives one. An odd number modulo 40 stays odd, so the
        // name is never empty.
        if (number % 2) return std::string(static_cast<std::size_t>(number % 40), 'N');
        return std::nullopt;
    }
    std::string ask_user_name(std::string_view) override { return "ALICE A"; }
    void between_messages() override {}
    std::uint8_t backspace() override { return 8; }
    void sysop_read_mail() override {}
    void message_entry(bool) override {}
    TypedLine read_text_line(std::string_view, std::size_t) override { return {}; }
    FoundCaller find_caller(std::string_view) override { return {}; }
    // A fixed time instead of the real clock, so that a saved input replays the same way on
    // another day.
    std::string date_now() override { return "Sat Dec 26 12:00:00 2026"; }
    void log_command(char, std::string_view) override {}
    NewMailIndicator* new_mail() override { return nullptr; }
    std::optional<std::vector<std::uint8_t>> read_file(std::string_view, std::size_t) override { return std::nullopt; }
    std::optional<EditOutcome> full_screen_edit(MessageLines&, Quote, std::string_view) override { return std::nullopt; }
};

// Made once per process, on first use. The process number in the name keeps fuzzers running side
// by side from overwriting each other's section file.
const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path path = [] {
        auto dir = std::filesystem::temp_directory_path() / ("zq-fuzz-mail-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input's first bytes also go straight to the date parsers, whatever the section reader
    // makes of them. The size tests keep the views inside the input, which has no terminating
    // null.
    if (size >= 24) (void)date_value(std::string_view(reinterpret_cast<const char*>(data), 24));
    if (size >= 6) (void)date_of_answer(std::string_view(reinterpret_cast<const char*>(data), 6));
    {
        // The inner block closes the stream, and so flushes the bytes, before the message base
        // opens the file.
        std::ofstream out(scratch_dir() / "SEC01", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    core::BbsConfig config;
    config.message_path = scratch_dir().string() + "/";
    config.mail_section_count = 1;
    config.section_name.fill("NONE");
    config.section_name[0] = "Fuzz";
    config.section_kind[0] = 'N';
    config.sysop_name_upper = "ALICE A";
    const platform::HostSettings settings;
    const platform::DosPaths paths(settings);
    MessageBase base;
    // Each round has a new caller and state, so its counter starts at 0 again with the full 64
    // answers. The file is not written afresh in between: a later round reads what the earlier
    // ones left.
    for (int round = 0; round < 4; ++round) {
        Caller caller;
        Services services;
        ReadState state;
        state.last_scan_text = "Thu Jan 01 00:00:00 2026";
        CallerAccess access;
        access.level = 10;
        MailReader reader{config, paths, base, caller, services, state, {1, "ALICE A", 10}, access};
        if (round == 0) scan_messages(reader, ScanForm::Zippy);
        if (round == 1) scan_messages(reader, ScanForm::Headers);
        if (round == 2) read_messages(reader);
        if (round == 3) {
            // The search works on a chosen section, so the choice comes first; when it is refused,
            // the search is left out.
            base.set_section_number(1);
            if (reader.choose_section(SelectionForm::Direct)) subject_search(reader);
        }
        base.close_section();
    }
    // The reading may have marked messages received: the file is the fuzzer's, not kept.
    return 0;
}
