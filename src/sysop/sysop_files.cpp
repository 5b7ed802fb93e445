#include "sysop/sysop_files.h"

#include <unistd.h>

#include "io/caller_log.h"
#include "io/display_file.h"
#include "node/access.h"
#include "node/node.h"
#include "platform/dos_error.h"
#include "platform/share_file.h"
#include "platform/text.h"

namespace zq::sysop {
namespace {

constexpr std::string_view kInUse = "File Presently in Use-Try Later";

// Deleted while this node holds it alone, so a comment being saved on another node is either
// in the file that goes or written after it has gone.
void kill_file(io::CallerDialogue& dialogue, const std::filesystem::path& host) {
    auto file = platform::share_open(host, {platform::Access::ReadWrite, platform::Share::DenyAll});
    if (!file) {
        dialogue.put_line(file.error() == platform::kDosAccessDenied ? kInUse : "File Empty");
        return;
    }
    if (::unlink(host.c_str()) != 0) dialogue.put_line("Unable to Delete File");
}

}  // namespace

void show_sysop_file(Node& node, io::CallerDialogue& dialogue, const std::string& path) {
    if (node.call.caller_level < kAssistantSysopLevel || !dialogue.connected()) return;
    std::filesystem::path host = node.paths.to_host(path);
    {
        auto file = platform::share_open(host, {platform::Access::ReadWrite, platform::Share::DenyNone});
        if (!file) {
            dialogue.put_line(file.error() == platform::kDosAccessDenied ? kInUse : "File Empty");
            return;
        }
    }
    (void)io::display_file(node, path);
    dialogue.new_line();
    if (caller_is_sysop(node) && dialogue.ask_yes_no("Kill (y/N)? ") == 'Y') kill_file(dialogue, host);
}

void read_comments(Node& node, io::CallerDialogue& dialogue) {
    show_sysop_file(node, dialogue, node.config.bbs_path + "COMMENTS.BBS");
    node.stats.new_comments = false;
    node.stats.read_comments = true;
}

void read_answers(Node& node, io::CallerDialogue& dialogue) {
    std::string answer = platform::upper_case(dialogue.ask("Which One ('A'...'Z')? ", 1, io::Echo::Text));
    // Only a letter: anything else would make another file name.
    if (answer.size() != 1 || answer[0] < 'A' || answer[0] > 'Z') return;
    show_sysop_file(node, dialogue, node.config.bbs_path + "ANSWERS" + answer + ".BBS");
    node.stats.new_answers = false;
    node.stats.read_answers = true;
}

void list_caller_log(Node& node, io::CallerDialogue& dialogue) { show_sysop_file(node, dialogue, io::caller_log_path(node)); }

}  // namespace zq::sysop
