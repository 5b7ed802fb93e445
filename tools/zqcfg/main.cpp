// zqcfg: writes a configuration file with the default values, with chosen lines replaced.
//   zqcfg FILE [LINE=VALUE]...
// Used by the demo and the tests to lay out a board; the sysop's editor is zqbsetup.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "node/config_defaults.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zqcfg FILE [LINE=VALUE]...\n"
                             "Writes a configuration file of default values; each LINE=VALUE (LINE 1 to 1123)\n"
                             "replaces one line.\n");
        return 2;
    }
    auto lines = zq::core::default_configuration_lines();
    for (int i = 2; i < argc; ++i) {
        std::string item = argv[i];
        auto eq = item.find('=');
        char* end = nullptr;
        long number = eq == std::string::npos ? 0 : std::strtol(item.c_str(), &end, 10);
        if (eq == std::string::npos || end != item.c_str() + eq || number < 1 ||
            number > static_cast<long>(lines.size())) {
            std::fprintf(stderr, "zqcfg: bad line setting \"%s\"\n", item.c_str());
            return 2;
        }
        lines[static_cast<std::size_t>(number - 1)] = item.substr(eq + 1);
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
