// zqcfg: writes a configuration file with the default values, with chosen lines replaced.
//   zqcfg FILE [SETTING=VALUE]...
//   zqcfg --line SETTING...        prints the line number of each setting
// A SETTING is a field name (board_name), an element of a field counted from 1 (section_name[3]),
// or a bare line number (65). Used by the demo and the tests to lay out a board; the sysop's
// editor is zqbsetup.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "node/config.h"
#include "node/config_defaults.h"
#include "node/config_lines.h"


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
