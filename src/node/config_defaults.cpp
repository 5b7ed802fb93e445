/*
 * Builds the text of a new board's configuration: one default per line from the line rules, an
 * optional user file name put in, and CR LF after every line.
 */
#include "node/config_defaults.h"

#include "node/config.h"
#include "node/config_lines.h"

namespace zq::core {

std::vector<std::string> default_configuration_lines(std::string_view user_file_name) {
    std::vector<std::string> lines;
    lines.reserve(kConfigLineCount);
    for (std::size_t line = 1; line <= kConfigLineCount; ++line) lines.emplace_back(config_line_default(line));
    if (!user_file_name.empty()) {
        lines[*config_line_of("user_file_name") - 1] = std::string(user_file_name.substr(0, kConfigValueLength));
    }
    return lines;
}

std::string join_configuration_lines(const std::vector<std::string>& lines) {
    std::string text;
    std::size_t size = 0;
    for (const std::string& line : lines) size += line.size() + 2;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string default_configuration_text(std::string_view user_file_name) {
    return join_configuration_lines(default_configuration_lines(user_file_name));
}

}  // namespace zq::core
