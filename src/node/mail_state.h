#pragma once
// The message base the node keeps for its mail commands: at most one section file open. The mail
// dialogues make it on first use; the node only owns it, so that the open section is let go of
// after every command and whenever the call or the program ends, however it ends.
#include <memory>

namespace zq::messages {

class MessageBase;

struct MailState {
    using Release = void (*)(MessageBase*);
    std::unique_ptr<MessageBase, Release> base{nullptr, nullptr};
    // Closes the open section of base; set together with it.
    void (*close_section)(MessageBase&) = nullptr;

    void close() {
        if (base && close_section != nullptr) close_section(*base);
    }
};

}  // namespace zq::messages
