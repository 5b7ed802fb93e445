#pragma once
// Text and ANSI files shown to the caller: welcome and logoff screens, menus, bulletins, help,
// and message text. The display pages, handles ANSI clearing and pause commands, and hides
// echo-mail control lines of messages.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::io {

// The name that means "the message text already in the message buffer".
inline constexpr std::string_view kMessageBufferName = "MBUFF.9999";

// What the text is: the sysop's own file, shown as written, or message text that other callers
// or echo-mail wrote, from which keyboard-reassignment sequences are removed and (unless the
// program was started with DETAILS) the echo-mail control lines.
enum class TextSource { SysopFile, Message };

// Shows a file (a DOS path; an ANSI caller gets NAME.ANS when the name has no extension and
// that file exists). 0 when shown or a built-in screen stood in for it, 1 when not found.
int display_file(Node& node, std::string_view dos_name);

// The text directory of the call: the text path (a joined conference's directory later).
std::string current_text_directory(Node& node);
// The file (a DOS path) is there to be shown: it, or for an ANSI caller its ".ANS" variant.
// Files shown only when present are tested first, as display_file reports a missing one.
bool text_file_exists(Node& node, std::string_view dos_name);
// Shows text from memory the way display_file shows a file.
void display_text(Node& node, std::span<const std::uint8_t> text, TextSource source);

}  // namespace zq::io
