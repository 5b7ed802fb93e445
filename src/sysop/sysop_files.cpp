/*
 * Shows a sysop file and, for the sysop by name, offers to delete it. The identity, size and time
 * of the file are noted before it is displayed and compared again under an exclusive open before
 * the unlink. Text added by another node during or after the display therefore stops the deletion.
 * Comments, answers and the caller log differ just in the path they pass and the flags they set.
 */
#include "sysop/sysop_files.h"

#include <sys/stat.h>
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

// Device and inode tell whether it is the same file, size and time whether its contents are still
// those shown. A file replaced under the same name fails on the first pair, one that was appended
// to on the second.
struct Shown {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
};

bool same_file(const struct stat& facts, const Shown& shown) {
    return facts.st_dev == shown.device && facts.st_ino == shown.inode && facts.st_size == shown.size &&
           facts.st_mtim.tv_sec == shown.changed.tv_sec && facts.st_mtim.tv_nsec == shown.changed.tv_nsec;
}

// Deleted while this node holds it alone, and only when it is still the file the sysop read: a
// comment saved on another node after the showing is kept.
void kill_file(io::CallerDialogue& dialogue, const std::filesystem::path& host, const Shown& shown) {
    auto file = platform::share_open(host, {platform::Access::ReadWrite, platform::Share::DenyAll});
    if (!file) {
        dialogue.put_line(file.error() == platform::kDosAccessDenied ? kInUse : "File Empty");
        return;
    }
    struct stat facts {};
    // The facts come from the open descriptor, so they describe the file that is held and not
    // whatever the path may name by now.
    if (::fstat(file->fd(), &facts) != 0 || !same_file(facts, shown)) {
        dialogue.put_line("File Changed Since Shown-Not Killed");
        return;
    }
    // Done while the deny-all hold is still in place, since file is closed at the end of the
    // function. Closing it first would let another node write between the comparison and the
    // deletion.
    if (::unlink(host.c_str()) != 0) dialogue.put_line("Unable to Delete File");
}

}  // namespace

void show_sysop_file(Node& node, io::CallerDialogue& dialogue, const std::string& path) {
    if (node.call.caller_level < kAssistantSysopLevel || !dialogue.connected()) return;
    std::filesystem::path host = node.paths.to_host(path);
    Shown shown;
    {
        auto file = platform::share_open(host, {platform::Access::ReadWrite, platform::Share::DenyNone});
        if (!file) {
            dialogue.put_line(file.error() == platform::kDosAccessDenied ? kInUse : "File Empty");
            return;
        }
        struct stat facts {};
        // Taken before the display, so that a change made while the sysop is reading also counts.
        // The block closes the file again before it is shown.
        if (::fstat(file->fd(), &facts) == 0) shown = {facts.st_dev, facts.st_ino, facts.st_size, facts.st_mtim};
    }
    (void)io::display_file(node, path);
    dialogue.new_line();
    // Assistants may read the file but are not asked.
    if (caller_is_sysop(node) && dialogue.ask_yes_no("Kill (y/N)? ") == 'Y') kill_file(dialogue, host, shown);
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
    // An answer of "b" has been raised to "B" and gives ANSWERSB.BBS.
    show_sysop_file(node, dialogue, node.config.bbs_path + "ANSWERS" + answer + ".BBS");
    node.stats.new_answers = false;
    node.stats.read_answers = true;
}

void list_caller_log(Node& node, io::CallerDialogue& dialogue) { show_sysop_file(node, dialogue, io::caller_log_path(node)); }

}  // namespace zq::sysop
