#pragma once
// The answered message as the editor's starting text: each line behind ">", network control
// lines left out, empty lines kept as a single blank (so they survive saving), and no blank
// lines at the top.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zq::editor {

// Characters of the answered line kept behind the ">".
inline constexpr std::size_t kQuotedLength = 76;

// text: the message text, lines ended by CR, up to its first zero byte. At most max_lines lines
// of it are quoted.
std::vector<std::string> quote_text(std::string_view text, std::size_t max_lines);

}  // namespace zq::editor
