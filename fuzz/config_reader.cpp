// Feeds arbitrary bytes to the configuration reader, all in memory, and checks that whatever loads
// keeps the counts and numbers the rest of the system indexes with in range. The input's last byte
// (past the 1123 lines the reader takes, or part of them) chooses how the node starts: banner or
// none, a front end's rate, a multitasker, expanded memory. Each input is parsed once, since a
// parse of all 1123 lines is what an input costs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "node/config.h"
#include "node/config_loader.h"
#include "platform/screen_buffer.h"

namespace {

void check(const zq::core::BbsConfig& config) {
    using namespace zq::core;
    const bool sound = config.lines.size() == kConfigLineCount && config.modem_port >= 1 &&
                       config.modem_port <= 8 && config.node_number >= 1 && config.node_number <= 99 &&
                       config.mail_section_count >= 0 && config.mail_section_count <= 80 &&
                       config.conference_count >= 0 && config.conference_count <= 20 &&
                       config.door_count >= 0 && config.door_count <= 40 &&
                       config.external_protocol_count >= 0 && config.external_protocol_count <= 6 &&
                       config.directory_file_count >= 0 && config.directory_file_count <= 98 &&
                       config.baud_index >= 0 && config.baud_index <= 6 && config.max_message_lines >= 0 &&
                       static_cast<std::uint32_t>(config.max_message_lines) * kMessageLineBytes <=
                           std::max<std::uint32_t>(config.message_buffer_size, 798 * kMessageLineBytes);
    if (!sound) __builtin_trap();
    for (const auto& line : config.lines) {
        if (line.empty() || line.size() > kConfigValueLength) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t how = size > 0 ? data[size - 1] : 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    zq::core::LoadOptions options;
    if ((how & 0x02) != 0) options.command_line_rate = 9600;
    if ((how & 0x04) != 0) options.multitasker_present = zq::core::Multitasker::DesqView;
    options.expanded_memory_present = (how & 0x08) == 0;
    if ((how & 0x01) == 0) {
        const auto plain = zq::core::parse_configuration(bytes, "FUZZ.CFG", options, nullptr);
        if (plain.ok()) check(plain.value());
        return 0;
    }
    zq::platform::ScreenBuffer screen;
    const auto drawn = zq::core::parse_configuration(bytes, "FUZZ.CFG", options, &screen);
    if (drawn.ok()) check(drawn.value());
    return 0;
}
