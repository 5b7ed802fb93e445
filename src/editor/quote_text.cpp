#include "editor/quote_text.h"

namespace zq::editor {

namespace {

// Echo-mail routing (SEEN-BY, AREA) and kludge lines (0x01) mean nothing to the reader.
bool control_line(std::string_view line) {
    return line.find("SEEN-BY:") != std::string_view::npos || line.find('\x01') != std::string_view::npos ||
           line.starts_with("AREA:");
}

}  // namespace

std::vector<std::string> quote_text(std::string_view text, std::size_t max_lines) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> quoted;
    std::size_t lines_read = 0;
    for (;;) {
        // Text from other systems may carry line feeds after the carriage returns.
        while (text.starts_with('\n')) text.remove_prefix(1);
        if (text.empty() || lines_read >= max_lines) break;
        std::size_t end = text.find('\r');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lines_read;
        if (control_line(line)) continue;
        if (line.empty()) {
            quoted.emplace_back(" ");
        } else {
            quoted.push_back(">" + std::string(line.substr(0, kQuotedLength)));
        }
    }
    std::size_t blank = 0;
    while (blank < quoted.size() && (quoted[blank].empty() || quoted[blank] == " ")) ++blank;
    quoted.erase(quoted.begin(), quoted.begin() + static_cast<std::ptrdiff_t>(blank));
    return quoted;
}

}  // namespace zq::editor
