#include "messages/mail_reader.h"

#include "io/caller_output.h"
#include "messages/caller_names.h"

namespace zq::messages {
namespace {

std::string trimmed(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

// The section selection's prompter spoken through the caller's dialogue.
class DialoguePrompter final : public SectionPrompter {
public:
    explicit DialoguePrompter(io::CallerDialogue& dialogue) : dialogue_(dialogue) {}
    bool connected() override { return dialogue_.connected(); }
    void use_mail_colour() override { dialogue_.set_colour(io::kColourMail); }
    void reset_page_count() override { dialogue_.start_listing(); }
    void put_text(std::string_view text) override { dialogue_.put_text(text); }
    void put_line(std::string_view text) override { dialogue_.put_line(text); }
    void put_line_paged(std::string_view text) override { dialogue_.put_line_paged(text); }
    std::int32_t ask_number(std::string_view prompt, std::int32_t largest) override {
        return dialogue_.ask_number(prompt, largest);
    }

private:
    io::CallerDialogue& dialogue_;
};

}  // namespace

bool MailReader::caller_is_sysop() const {
    const std::string sysop = trimmed(config.sysop_name_upper);
    return !sysop.empty() && trimmed(caller.name) == sysop;
}

std::string_view MailReader::section_title() const { return section_name(config, section()); }

char MailReader::kind() const { return section_kind(config, section()); }

std::string MailReader::sender(const formats::MessageHeader& header) {
    return sender_name(header, [this](std::uint16_t number) { return services.caller_name(number); });
}

std::string MailReader::addressee(const formats::MessageHeader& header) {
    return addressee_name(header, [this](std::uint16_t number) { return services.caller_name(number); });
}

bool MailReader::choose_section(SelectionForm form) {
    DialoguePrompter prompter(dialogue);
    SectionChooser chooser{config, paths, access, base, prompter};
    return select_section(chooser, form);
}

}  // namespace zq::messages
