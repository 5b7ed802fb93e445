// zqcfg: writes a configuration file with the default values, with chosen lines replaced.
//   zqcfg FILE [SETTING=VALUE]...
//   zqcfg --line SETTING...        prints the line number of each setting
// A SETTING is a field name (board_name), an element of a field counted from 1 (section_name[3]),
// or a bare line number (65). Used by the demo and the tests to lay out a board; the sysop's
// editor is zqbsetup.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "node/config.h"
#include "node/config_defaults.h"
#include "node/config_lines.h"

namespace {

std::optional<std::size_t> number_of(std::string_view text) {
    std::size_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return number;
}

// The line a setting names, or nothing.
std::optional<std::size_t> line_of(std::string_view setting) {
    if (auto line = number_of(setting)) {
        if (*line >= 1 && *line <= zq::core::kConfigLineCount) return line;
        return std::nullopt;
    }
    std::size_t element = 1;
    if (auto open = setting.find('['); open != std::string_view::npos) {
        if (setting.back() != ']') return std::nullopt;
        auto number = number_of(setting.substr(open + 1, setting.size() - open - 2));
        if (!number) return std::nullopt;
        element = *number;
        setting = setting.substr(0, open);
    }
    return zq::core::config_line_of(setting, element);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zqcfg FILE [SETTING=VALUE]...   or   zqcfg --line SETTING...\n"
                             "Writes a configuration file of default values; each SETTING=VALUE replaces one\n"
                             "line: SETTING is a field name (board_name), a field's element counted from 1\n"
                             "(section_name[3]) or a line number from 1 to 1123. --line prints the line\n"
                             "number of each SETTING.\n");
        return 2;
    }
    if (std::string_view(argv[1]) == "--line") {
        for (int i = 2; i < argc; ++i) {
            auto line = line_of(argv[i]);
            if (!line) {
                std::fprintf(stderr, "zqcfg: no setting \"%s\"\n", argv[i]);
                return 2;
            }
            std::printf("%zu\n", *line);
        }
        return 0;
    }
    auto lines = zq::core::default_configuration_lines();
    for (int i = 2; i < argc; ++i) {
        std::string_view item = argv[i];
        auto eq = item.find('=');
        auto line = eq == std::string_view::npos ? std::nullopt : line_of(item.substr(0, eq));
        if (!line) {
            std::fprintf(stderr, "zqcfg: bad setting \"%s\"\n", argv[i]);
            return 2;
        }
        lines[*line - 1] = std::string(item.substr(eq + 1));
    }
    std::string text = zq::core::join_configuration_lines(lines);
    int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok) std::perror(argv[1]);
    return ok ? 0 : 1;
}
