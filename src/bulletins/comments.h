#pragma once
// Comments to the sysop, kept newest first in COMMENTS.BBS of the board's folder, which the
// sysop reads from the sysop menu. Each comment is a header line,
//     "<reason text> -- Comment from <name>, Time: <24-character date>" LF CR
// (the date as the C library's calendar text, line feed included, then the carriage return),
// followed by the lines typed, each ending CR LF. When the older comments copied behind a new
// one reach 40 000 bytes, the rest is cut and "FILE TRUNCATED HERE" stands in its place.
//
// The comment is written to COMMENTS.TMP as it is typed; that file is held (deny-all) until the
// old comments are behind it and it has been renamed over COMMENTS.BBS (bulletins/newest_first.h).
// A second caller meanwhile is told the file is in use. A COMMENTS.TMP that could not be merged
// stays and goes in front of the next comment.
#include <cstddef>
#include <string>
#include <string_view>

#include "io/caller_dialogue.h"

namespace zq {
struct Node;
}

namespace zq::bulletins {

inline constexpr std::string_view kCommentsName = "COMMENTS.BBS";
inline constexpr std::string_view kCommentsTemporaryName = "COMMENTS.TMP";
inline constexpr std::size_t kCommentsCap = 40'000;

// Why the comment is taken: the text that starts its header and the lines it may have.
enum class CommentReason {
    Goodbye = 1,        // "Y" to the log-off question
    MainMenu = 2,       // the main menu's $
    Chat = 3,           // the sysop was not available for chat
    Conference = 4,     // a request to join a private conference
    IllegalLogon = 5,   // a new caller's name was refused
    CallerData = 6,     // the registration could not be completed
    Password = 7,       // four wrong passwords
};

std::string_view comment_reason_text(CommentReason reason);
int comment_lines(CommentReason reason);

// The header line of a comment (see above); local_seconds is the time it is written.
std::string comment_header(CommentReason reason, std::string_view caller_name, std::int64_t local_seconds);

// Takes a comment from the caller. Nothing is asked when the caller has gone, or when comments
// are not allowed (allow_comments) and the reason is neither a conference request nor a log-on
// or registration problem, unless the caller is a new caller (level 1). A comment whose first
// line is empty writes nothing.
void leave_comment(Node& node, io::CallerDialogue& dialogue, CommentReason reason);
// The same on the caller's line.
void leave_comment(Node& node, CommentReason reason);

}  // namespace zq::bulletins
