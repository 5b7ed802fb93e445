/*
 * Takes a typed comment from a caller and puts it in front of the sysop's older comments.
 * leave_comment checks permission, opens the temporary file, lets take_lines append the header and
 * the lines, and then has replace_newest_first copy the old file behind them and rename the
 * result. The temporary stays open from before the first line until after the rename, since its
 * deny-all open is the lock between nodes. The old file is opened after the typing, so a slow
 * typist does not hold it.
 */
#include "bulletins/comments.h"

#include <array>
#include <system_error>

#include "bulletins/newest_first.h"
#include "io/node_dialogue.h"
#include "io/shared_access.h"
#include "io/text_format.h"
#include "node/access.h"
#include "node/node.h"
#include "platform/clock.h"
#include "platform/dos_error.h"

namespace zq::bulletins {
namespace {

constexpr std::size_t kLineLength = 80;
// The copy tests the cap after whole blocks, so the block size should divide kCommentsCap: two
// blocks make exactly 40,000 bytes. From an old file of 45,000 bytes, the first 40,000 are kept
// and the last 5,000 give way to the truncation notice.
constexpr std::size_t kCopyBlock = 20'000;
// Tries at the old comments before the new one is left in COMMENTS.TMP for the next comment.
constexpr int kOldFileTries = 10;

struct ReasonEntry {
    CommentReason reason;
    std::string_view text;
    int lines;
};

// The text opens the comment's header and the number limits its lines. The last entry also serves
// as the fallback in entry_of, so appending a reason changes that fallback.
constexpr std::array kReasons{
    ReasonEntry{CommentReason::Goodbye, "Goodbye ", 50},
    ReasonEntry{CommentReason::MainMenu, "Mainmenu ", 50},
    ReasonEntry{CommentReason::Chat, "Chat ", 50},
    ReasonEntry{CommentReason::Conference, "Conference ", 5},
    ReasonEntry{CommentReason::IllegalLogon, "Illegal Logon ", 5},
    ReasonEntry{CommentReason::CallerData, "Caller Data ", 5},
    ReasonEntry{CommentReason::Password, "Logon-Passwrd ", 5},
};

const ReasonEntry& entry_of(CommentReason reason) {
    for (const ReasonEntry& entry : kReasons) {
        if (entry.reason == reason) return entry;
    }
    return kReasons.back();
}

// Conference, IllegalLogon and CallerData pass whatever the configuration says. Password does not
// look at allow_comments and depends on the level alone. The other reasons pass when
// allow_comments is set, or else when the caller has the new-caller level.
bool comment_allowed(Node& node, CommentReason reason) {
    switch (reason) {
        case CommentReason::Conference:
        case CommentReason::IllegalLogon:
        case CommentReason::CallerData:
            return true;
        case CommentReason::Password:
            break;
        default:
            if (node.config.allow_comments) return true;
            break;
    }
    return node.call.caller_level == kNewCallerLevel;
}

// The span points into the text without copying it, so the text must outlive the write that uses
// it.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The lines typed, written to the temporary as they come. True when anything was written.
bool take_lines(Node& node, io::CallerDialogue& dialogue, CommentReason reason, platform::ShareFile& temporary) {
    const int lines = comment_lines(reason);
    dialogue.put_line(io::format_text("Enter comment to %d lines-Enter empty line to quit", lines));
    dialogue.new_line();
    // A comment is free text: ";" separates no answers here.
    bool was_no_stacking = node.term.no_stacking;
    // The setting belongs to the terminal and not to this function, so the earlier value is saved
    // and put back after the loop for the prompts that follow.
    node.term.no_stacking = true;
    bool written = false;
    for (int number = 1; number <= lines; ++number) {
        std::string line = dialogue.ask(io::format_text("%2d: ", number), kLineLength, io::Echo::Text);
        if (line.empty()) break;
        // The header waits for the first line that is not empty. A caller who presses Enter at
        // once therefore adds nothing to the file, and the time in the header is when the first
        // line was entered.
        if (!written) {
            std::string header = comment_header(reason, node.call.caller_name, node.clock.local_seconds());
            io::write_shared(node, temporary, bytes_of(header));
            written = true;
        }
        line += "\r\n";
        io::write_shared(node, temporary, bytes_of(line));
    }
    node.term.no_stacking = was_no_stacking;
    return written;
}

Result<platform::ShareFile, int> open_old_comments(Node& node, io::CallerDialogue& dialogue) {
    // keep_waiting counts its own calls: it answers true nine times and false on the tenth, which
    // ends the wait. The old file may be held by a reader, and the caller should not be kept
    // waiting without limit.
    int tries = 0;
    platform::WaitPolicy policy{
        .clock = &node.clock,
        .keep_waiting = [&tries] { return ++tries < kOldFileTries; },
        .notice = [&dialogue] { dialogue.put_line(io::kWaitingText); },
    };
    return io::open_shared(node, node.config.bbs_path, kCommentsName,
                           {platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::IfMissing},
                           policy);
}

}  // namespace

std::string_view comment_reason_text(CommentReason reason) { return entry_of(reason).text; }
int comment_lines(CommentReason reason) { return entry_of(reason).lines; }

std::string comment_header(CommentReason reason, std::string_view caller_name, std::int64_t local_seconds) {
    std::string header(comment_reason_text(reason));
    header += " -- Comment from ";
    header += caller_name;
    header += ", Time: ";
    header += platform::date_text(local_seconds);
    header += "\n\r";
    return header;
}

void leave_comment(Node& node, io::CallerDialogue& dialogue, CommentReason reason) {
    if (!dialogue.connected() || !comment_allowed(node, reason)) return;

    const std::string& home = node.config.bbs_path;
    // Opened before anything is asked, so a caller who cannot have the file is told so before
    // typing a comment.
    auto temporary = io::open_shared(node, home, kCommentsTemporaryName,
                                     {platform::Access::ReadWrite, platform::Share::DenyAll,
                                      platform::Create::IfMissing});
    if (!temporary) {
        if (temporary.error() == platform::kDosAccessDenied) {
            dialogue.put_line("The required file is in use by another caller");
            dialogue.put_line("Please wait a bit and try again");
        } else {
            dialogue.put_line("Error opening comment file-Abort");
        }
        return;
    }
    // A comment left over from a merge that failed stays in front of this one.
    (void)io::seek_shared(node, *temporary, 0, platform::Origin::End);
    if (take_lines(node, dialogue, reason, *temporary)) {
        // Marks the comment in this node's copy of the statistics; write_stats merges the mark
        // into the shared file at the end of the call.
        node.stats.new_comments = true;
        node.console.redraw_status = true;
    }

    const std::filesystem::path temporary_path = node.paths.to_host(home, kCommentsTemporaryName);
    // The size decides, not the result of take_lines: when the caller typed nothing but an earlier
    // comment is still waiting in the temporary, the merge is tried again.
    auto size = temporary->size();
    if (size && *size == 0) {
        // Nothing to merge: the old comments stay as they are.
        std::error_code ignored;
        std::filesystem::remove(temporary_path, ignored);
        return;
    }

    auto old = open_old_comments(node, dialogue);
    if (!old) {
        dialogue.put_line("Unable to Access File-Abort");
        // The temporary is left in place with the comment in it, so the next call of leave_comment
        // appends behind it and merges both.
        return;
    }
    dialogue.put_line("Saving Comment...");
    // Both files must still be open here, because the copy runs through these handles and their
    // locks must last until the rename. If the copy or rename fails, the temporary is cut back to
    // the length it had before the old comments were added, so a later merge does not repeat them.
    int error = replace_newest_first(node, {.temporary = *temporary,
                                            .old = *old,
                                            .temporary_path = temporary_path,
                                            .old_path = node.paths.to_host(home, kCommentsName),
                                            .block_size = kCopyBlock,
                                            .cap = kCommentsCap});
    if (error != 0) dialogue.put_line("Unable to Access File-Abort");
}

void leave_comment(Node& node, CommentReason reason) {
    io::NodeDialogue dialogue(node);
    leave_comment(node, dialogue, reason);
}

}  // namespace zq::bulletins
