#pragma once
// The mail-section dialogues spoken to the caller on line: the section prompter over the caller's
// output and input, and the caller's access as the logon set it.
#include "messages/section_access.h"
#include "messages/section_selection.h"

namespace zq {
struct Node;
}

namespace zq::messages {

class CallerPrompter final : public SectionPrompter {
public:
    explicit CallerPrompter(Node& node) : node_(node) {}
    bool connected() override;
    void use_mail_colour() override;
    void reset_page_count() override;
    void put_text(std::string_view text) override;
    void put_line(std::string_view text) override;
    void put_line_paged(std::string_view text) override;
    std::int32_t ask_number(std::string_view prompt, std::int32_t largest) override;

private:
    Node& node_;
};

// The caller's level and conference memberships from the call and the caller's record.
CallerAccess caller_access(const Node& node);

}  // namespace zq::messages
