// zqrepack: repacks the mail sections of a board. The node runs it on its way out as
// "ZQREPACK config -D|-A -Pn"; a sysop may run it by hand at any time, since it takes the same
// section locks as the nodes and leaves alone a section a node keeps open.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "messages/section_files.h"
#include "messages/section_repack.h"
#include "node/config_loader.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/host_settings.h"

namespace {

using zq::messages::RepackOutcome;
using zq::messages::RepackReport;

void print_report(int section, const RepackReport& report) {
    switch (report.outcome) {
        case RepackOutcome::Repacked:
            std::printf("Section %02d: %zu kept, %zu deleted removed, %zu purged (%lld -> %lld bytes)\n", section,
                        report.kept, report.deleted_removed, report.purged,
                        static_cast<long long>(report.bytes_before), static_cast<long long>(report.bytes_after));
            break;
        case RepackOutcome::Unchanged:
            std::printf("Section %02d: %zu kept, nothing to remove\n", section, report.kept);
            break;
        case RepackOutcome::Held:
            std::printf("Section %02d: in use by a node, not repacked\n", section);
            break;
        case RepackOutcome::Failed:
            std::printf("Section %02d: not repacked, DOS error %d\n", section, report.dos_error);
            break;
        case RepackOutcome::Missing:
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto command = zq::repack::parse_command_line(arguments);
    if (!command) {
        std::fprintf(stderr, "zqrepack: %s\n", command.error().c_str());
        std::fputs(zq::repack::kUsageText.data(), stderr);
        return 2;
    }

    std::error_code error;
    std::filesystem::path start = std::filesystem::current_path(error);
    const auto settings = zq::platform::HostSettings::from_environment(start);
    const zq::platform::DosPaths paths(settings);
    auto config = zq::core::load_configuration(paths.to_host(command->config_file), command->config_file,
                                               zq::core::LoadOptions{}, nullptr);
    if (!config) {
        std::fputs(config.error().message.c_str(), stderr);
        if (!config.error().message.empty() && config.error().message.back() != '\n') std::fputc('\n', stderr);
        return 2;
    }

    zq::messages::RepackPolicy policy;
    policy.purge = command->mode == zq::repack::Mode::PurgeToLevel;
    policy.purge_level = command->purge_level;
    policy.lock_wait_ms = command->wait_seconds * 1000;

    zq::platform::SystemClock clock;
    int exit_code = 0;
    int found = 0;
    // Conference sections lie above the ordinary ones, so every section file there is is repacked.
    for (int section = 1; section <= zq::messages::kMaxSections; ++section) {
        const auto file = zq::messages::section_file_path(paths, config->message_path, section);
        if (!std::filesystem::is_regular_file(file, error)) continue;
        ++found;
        const RepackReport report = zq::messages::repack_section(file, policy, clock);
        print_report(section, report);
        if (report.outcome == RepackOutcome::Held || report.outcome == RepackOutcome::Failed) exit_code = 1;
        std::fflush(stdout);
    }
    if (found == 0) {
        // Said, so that a wrong message path is not taken for a board with nothing to do.
        const auto folder = paths.to_host(config->message_path);
        const bool exists = std::filesystem::is_directory(folder, error);
        std::printf("No sections found in %s (%s%s)\n", config->message_path.c_str(), folder.c_str(),
                    exists ? "" : ": no such folder");
        if (!exists) exit_code = 1;
    }
    return exit_code;
}
