#include "messages/message_touch.h"

#include "messages/message_display.h"
#include "messages/message_writer.h"

namespace zq::messages {

void touch_message(MailReader& reader) {
    io::CallerDialogue& dialogue = reader.dialogue;
    MessageBase& base = reader.base;
    formats::MessageHeader& current = base.current();
    dialogue.put_line("Touching Message...");
    if (network_section(reader)) {
        // Only a message written on this very system is ours to send again.
        const bool from_here = current.origin_net == static_cast<std::uint16_t>(reader.config.own_net) &&
                               current.origin_node == static_cast<std::uint16_t>(reader.config.own_node);
        if (from_here) {
            current.attributes = 0;
        } else {
            dialogue.put_line("Message Didn't Come From Here - Won't Be Sent Out.");
        }
    } else {
        dialogue.put_line("Not an Echo or Net Message");
    }
    current.posted.assign(reader.services.date_now());
    base.work() = current;
    // The sysop's name stood in for "SYSOP" only on the screen; the file keeps its name.
    const std::int32_t number = current.number;
    if (reader.state.substituted_number == number) base.work().to_name = reader.state.stored_to_name;
    base.rewrite_header(number);
    if (reader.state.substituted_number == number) substitute_sysop(reader);
}

}  // namespace zq::messages
