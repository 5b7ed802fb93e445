/*
 * Lets code written against CallerDialogue talk to the caller of one node. The object keeps
 * nothing but the node reference; the paging and abort flags live in the node, so dialogues made
 * on the same node share them.
 */
#pragma once
// The caller dialogue spoken on line: CallerDialogue over the node's caller output and input.
#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::io {

class NodeDialogue final : public CallerDialogue {
public:
    explicit NodeDialogue(Node& node) : node_(node) {}

    bool connected() override;
    void put_text(std::string_view text) override;
    void put_line(std::string_view text) override;
    void new_line() override;
    void put_line_paged(std::string_view text) override;
    void start_listing() override;
    bool output_stopped() override;
    void set_colour(int code) override;
    void clear_screen() override;
    std::string ask(std::string_view prompt, std::size_t maximum, Echo echo) override;
    char ask_yes_no(std::string_view prompt) override;
    std::int32_t ask_number(std::string_view prompt, std::int32_t largest) override;
    std::uint8_t get_key(KeyMode mode) override;
    void wait_for_enter() override;

    Node& node() { return node_; }

private:
    // Not owned; the node has to outlive the dialogue.
    Node& node_;
};

}  // namespace zq::io
