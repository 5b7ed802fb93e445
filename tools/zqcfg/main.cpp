// zqcfg: writes a configuration file with the default values, with chosen lines replaced.
//   zqcfg FILE [SETTING=VALUE]...
//   zqcfg --line SETTING...        prints the line number of each setting
//   zqcfg --list                   prints every line: number, field, setup screen, default, label
// A SETTING is a field name (board_name), an element of a field counted from 1 (section_name[3]),
// or a bare line number (65). Used by the demo and the tests to lay out a board; the sysop's
// editor is zqbsetup.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "node/config.h"
#include "node/config_defaults.h"
#include "node/config_lines.h"
#include "platform/text.h"
#include "setup/setup_screens.h"


namespace {

struct LineOnScreen {
    char screen = '-';
    std::string label;
};

// Where the setup program edits each line, and the label beside its field there.
std::vector<LineOnScreen> lines_on_screens() {
    std::vector<LineOnScreen> lines(zq::core::kConfigLineCount + 1);
    for (const auto& screen : zq::setup::setup_screens()) {
        for (const auto& field : screen.fields) {
            if (field.slot < 1 || field.slot > zq::core::kConfigLineCount) continue;
            const zq::setup::ScreenLabel* nearest = nullptr;
            for (const auto& label : screen.labels)
                if (label.row == field.row && label.column < field.column && (!nearest || label.column > nearest->column))
                    nearest = &label;
            lines[field.slot].screen = screen.key;
            if (nearest) lines[field.slot].label = zq::platform::trim_blanks(nearest->text);
        }
    }
    return lines;
}

void list_lines() {
    const auto on_screens = lines_on_screens();
    for (std::size_t line = 1; line <= zq::core::kConfigLineCount; ++line) {
        const auto* rule = zq::core::config_line_rule(line);
        std::string name = rule->field_name;
        if (rule->element_count > 1) name += "[" + std::to_string(rule->first_index + (line - rule->first_line) + 1) + "]";
        std::printf("%zu\t%s\t%c\t%s\t%s\n", line, name.c_str(), on_screens[line].screen,
                    std::string(zq::core::config_line_default(line)).c_str(), on_screens[line].label.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zqcfg FILE [SETTING=VALUE]...   or   zqcfg --line SETTING...\n"
                             "Writes a configuration file of default values; each SETTING=VALUE replaces one\n"
                             "line: SETTING is a field name (board_name), a field's element counted from 1\n"
                             "(section_name[3]) or a line number from 1 to 1123. --line prints the line\n"
                             "number of each SETTING. zqcfg --list prints every line: its number, field, setup\n"
                             "screen, default and label.\n");
        return 2;
    }
    if (std::string_view(argv[1]) == "--list") {
        list_lines();
        return 0;
    }
    if (std::string_view(argv[1]) == "--line") {
        for (int i = 2; i < argc; ++i) {
            auto line = zq::core::config_setting_line(argv[i]);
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
        auto line = eq == std::string_view::npos ? std::nullopt : zq::core::config_setting_line(item.substr(0, eq));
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
