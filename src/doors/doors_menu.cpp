/*
 * Lets the caller choose a door from the DOORS text and runs it, after turning away low levels and
 * boards without doors.
 */
#include "doors/doors_menu.h"

#include "doors/drop_files.h"
#include "doors/run_door.h"
#include "io/caller_dialogue.h"
#include "io/display_file.h"
#include "node/node.h"
#include "platform/text.h"

namespace zq::doors {
namespace {
constexpr std::size_t kKeyLength = 80;
}

int doors_menu(Node& node, io::CallerDialogue& dialogue) {
    if (node.call.caller_level <= 1) {
        dialogue.put_line("You Cannot Open a Door Yet");
        dialogue.wait_for_enter();
        return kDoorsNotYet;
    }
    if (node.config.door_count == 0) {
        dialogue.put_line("All Doors are Closed");
        dialogue.wait_for_enter();
        return 0;
    }
    dialogue.start_listing();
    node.term.page_line_count = 0;
    io::display_file(node, node.config.text_path + "DOORS");
    dialogue.set_colour(io::kColourListing1);
    std::string key = platform::upper_case(dialogue.ask("Select Door to Open: ", kKeyLength, io::Echo::Text));
    // The empty answer is tested first because key[0] is read next. After the upper-casing b
    // passes as B, while 1 or ? returns 0.
    if (key.empty() || key[0] < 'A' || key[0] > 'Z') return 0;
    int result = run_door(node, dialogue, key);
    // Done whatever run_door returned, so a door that failed leaves no files either.
    delete_drop_files(node);
    return result;
}

}  // namespace zq::doors
