/*
 * Turns the text of a configuration file into a filled BbsConfig, or into a ConfigError with the
 * banner screen cleared. load_configuration reads the bytes and passes them to
 * parse_configuration, which applies the lines in order, checks the port and node number, derives
 * further values, clamps the counts and draws the banner last. On a reload, keep_start_up_buffers
 * has to run on the result, because parsing sizes the buffers afresh from the new file.
 */
#include "node/config_loader.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>

#include "node/config_line_splitter.h"
#include "node/config_lines.h"
#include "node/system_services.h"
#include "platform/text.h"
#include "serial/uart_transmit_ring.h"

namespace zq::core {
namespace {

constexpr std::uint8_t kBannerAttribute = 0x0E;
constexpr int kMaxMessageLines = 798;
constexpr int kMaxExpandedMemoryLines = 599;
constexpr std::uint32_t kMinMessageBuffer = 8500;
constexpr std::uint32_t kExpandedMemoryPage = 0xC000;
constexpr std::array<std::uint16_t, 7> kBaudRates{300, 1200, 2400, 4800, 9600, 19200, 38400};

ConfigError premature_end() { return {"Premature End of File or Empty Line Found -- Abort\n", ExitCode::ConfigurationEnded}; }

int centred(std::size_t length) {
    return length >= platform::ScreenBuffer::kColumns
               ? 0
               : static_cast<int>((platform::ScreenBuffer::kColumns - length) / 2);
}

// max_baud_as_read is passed separately because derive_values may already have replaced
// max_baud_rate with the front end's connect rate.
void draw_banner(platform::ScreenBuffer& screen, const BbsConfig& config, std::uint16_t max_baud_as_read) {
    screen.clear();
    screen.fill(15, 0, 15, platform::ScreenBuffer::kColumns - 1, 205, kBannerAttribute);
    const std::string loaded =
        ("Configuration File Loaded:   " + config.config_file_name).substr(0, platform::ScreenBuffer::kColumns);
    screen.write_text(19, centred(loaded.size()), loaded, kBannerAttribute);
    int column = 0;
    const char* multitasker = console::multitasker_banner(config.multitasker, column);
    screen.write_text(22, column, multitasker, kBannerAttribute);
    screen.write_text(21, 33, "    comm port:   " + std::to_string(config.modem_port), kBannerAttribute);
    screen.write_text(20, 29, "Maximum Baud Rate:   " + std::to_string(max_baud_as_read), kBannerAttribute);
    screen.write_text(18, centred(config.board_name.size()), config.board_name, kBannerAttribute);
}

// Sizes the message buffer from the line limit, with a floor of 8500 bytes even at 0 lines. A
// segment value of 1 asks for expanded memory, which lowers the limit to 599 lines and caps the
// size at 0xC000 (49152) bytes.
void derive_message_buffer(BbsConfig& config, const LoadOptions& options) {
    config.max_message_lines = std::clamp<std::int16_t>(config.max_message_lines, 0, kMaxMessageLines);
    const bool wants_expanded_memory = config.message_buffer_segment == 1;
    config.message_buffer_in_expanded_memory = wants_expanded_memory && options.expanded_memory_present;
    if (wants_expanded_memory && !options.expanded_memory_present) {
        // Left unplaced; the session start reports the missing message buffer.
        config.message_buffer_size = 0;
        config.message_buffer_lines = 0;
        return;
    }
    if (wants_expanded_memory) {
        config.max_message_lines = std::min<std::int16_t>(config.max_message_lines, kMaxExpandedMemoryLines);
    }
    std::uint32_t size =
        std::max<std::uint32_t>(static_cast<std::uint32_t>(config.max_message_lines) * kMessageLineBytes,
                                kMinMessageBuffer);
    if (wants_expanded_memory) size = std::min(size, kExpandedMemoryPage);
    config.message_buffer_size = size;
    // Division drops a partial line, so the count never claims more than the buffer holds. When
    // the floor sets the size, this count can exceed max_message_lines.
    config.message_buffer_lines = size / kMessageLineBytes;
}

int baud_index_of(std::uint16_t rate) {
    // A rate between the standard ones takes the highest standard rate it reaches.
    int index = 0;
    // The last entry not above the rate wins, which relies on the table's ascending order: 14400
    // passes 9600 but not 19200 and gives 4. A rate under 300 matches nothing and keeps 0.
    for (std::size_t at = 0; at < kBaudRates.size(); ++at) {
        if (rate >= kBaudRates[at]) index = static_cast<int>(at);
    }
    return index;
}

void derive_values(BbsConfig& config, const LoadOptions& options) {
    config.modem_init_working = config.modem_init_string;

    config.origin_line = " * Origin: ";
    // clean_config_value has already turned any casing of NONE into capitals, so an exact
    // comparison is enough. Halves "Night" and "NONE" with address numbers 1, 2 and 3 give " *
    // Origin: Night (1:2/3)" and a carriage return.
    if (config.origin_half1 != "NONE") config.origin_line += config.origin_half1;
    if (config.origin_half2 != "NONE") config.origin_line += config.origin_half2;
    config.origin_line += " (" + std::to_string(config.own_zone) + ":" + std::to_string(config.own_net) + "/" +
                          std::to_string(config.own_node) + ")\r";
    config.command_prompt = config.command_line_part1 + config.command_line_part2;

    derive_message_buffer(config, options);

    const bool standard_rate = std::find(kBaudRates.begin(), kBaudRates.end(), options.command_line_rate) !=
                               kBaudRates.end();
    // A connect rate of 0 is not in the table, so without a front end's rate the configured
    // maximum stays. This has to precede baud_index_of, which must see the final rate.
    if (!config.lock_baud_rate && config.front_end_mode && standard_rate) {
        config.max_baud_rate = options.command_line_rate;
    }
    config.baud_index = baud_index_of(config.max_baud_rate);
    config.sysop_name_upper = platform::upper_case(config.sysop_name);
    config.transmit_buffer_size = static_cast<std::uint16_t>(serial::transmit_ring_size(config.comm_optimisation));
    config.tear_line = "\r--- ZQ-BBS V3.0Dr\r";
    config.multitasker =
        config.multitasker_optimisation != 0 ? options.multitasker_present : Multitasker::None;

    // Line 79 is a divisor of 100; 0 (or a value that leaves nothing) means no upload bonus.
    const std::int16_t bonus = config.upload_bonus_divisor;
    // The field changes meaning here, from divisor to quotient: 4 becomes 25, 3 becomes 33, and 0,
    // negatives or 101 become 0. A second pass would turn 25 back into 4, so this must run once
    // per parse.
    config.upload_bonus_divisor = bonus >= 1 && bonus <= 100 ? static_cast<std::int16_t>(100 / bonus) : 0;
}

// Counts and numbers that other parts use as table indexes are brought inside their tables.
void clamp_counts(BbsConfig& config) {
    const auto clamp_count = [](std::int16_t& count, std::size_t table_size) {
        count = std::clamp<std::int16_t>(count, 0, static_cast<std::int16_t>(table_size));
    };
    clamp_count(config.mail_section_count, kMailSectionCount);
    clamp_count(config.conference_count, kConferenceCount);
    clamp_count(config.door_count, kDoorCount);
    clamp_count(config.external_protocol_count, kProtocolCount);
    clamp_count(config.directory_file_count, kMaxDirectoryFiles);
    for (std::int16_t& directory : config.conference_directory) {
        // Unlike the counts, a number outside the range falls to 0 instead of to the nearest
        // limit; the upper limit itself is kept.
        if (directory < 0 || directory > kMaxDirectoryFiles) directory = 0;
    }
    for (std::int16_t& section : config.conference_mail_section) {
        if (section < 0 || section > static_cast<std::int16_t>(kMailSectionCount)) section = 0;
    }
}

std::optional<ConfigError> check_line_identity(const BbsConfig& config) {
    if (config.modem_port < 1 || config.modem_port > 8) {
        return ConfigError{"Com Port Number Specified is Too High - Abort", ExitCode::PortTooHigh};
    }
    if (config.node_number < 1 || config.node_number > 99) {
        return ConfigError{"BBS System Number Must be 1 to 99 - Abort", ExitCode::ConfigurationEnded};
    }
    return std::nullopt;
}

Result<BbsConfig, ConfigError> fail_cleared(ConfigError error, platform::ScreenBuffer* banner) {
    if (banner != nullptr) banner->clear();
    return fail(std::move(error));
}

}  // namespace

Result<BbsConfig, ConfigError> parse_configuration(std::string_view file_bytes, std::string file_name,
                                                   const LoadOptions& options, platform::ScreenBuffer* banner) {
    BbsConfig config;
    config.lines.reserve(kConfigLineCount);
    config.config_file_name = std::move(file_name);
    NumberMemory numbers;
    ConfigLineSplitter splitter(file_bytes);

    // line counts values, not physical lines: a line that cleans to nothing is skipped and the
    // next one takes its number. A file with too few values therefore fails at its end, and text
    // after the last value is never read.
    for (std::size_t line = 1; line <= kConfigLineCount; ++line) {
        std::string value;
        while (value.empty()) {
            const auto text = splitter.next();
            if (!text) return fail_cleared(premature_end(), banner);
            value = clean_config_value(*text);
        }
        // This comes before the move below, after which value can no longer be relied on to hold
        // the text.
        apply_config_value(config, line, value, numbers);
        config.lines.push_back(std::move(value));
        if (line == 4 && config.array_buffer_segment == 1 && !options.expanded_memory_present) {
            return fail_cleared({"Unable to Allocate Memory for BBS Data - Abort\n", ExitCode::NoDataMemory}, banner);
        }
    }

    if (auto error = check_line_identity(config)) return fail_cleared(std::move(*error), banner);
    const std::uint16_t max_baud_as_read = config.max_baud_rate;
    derive_values(config, options);
    clamp_counts(config);
    if (banner != nullptr) draw_banner(*banner, config, max_baud_as_read);
    return config;
}

Result<BbsConfig, ConfigError> load_configuration(const std::filesystem::path& host_path,
                                                  std::string file_name_as_given, const LoadOptions& options,
                                                  platform::ScreenBuffer* banner) {
    std::error_code status;
    std::ifstream file;
    // Opening a directory can succeed on some systems, so one is left unopened and reported as not
    // found. The error_code overload keeps a failed status check from throwing.
    if (!std::filesystem::is_directory(host_path, status)) file.open(host_path, std::ios::binary);
    if (!file.is_open()) {
        return fail_cleared({"Configuration File " + file_name_as_given + " Not Found -- abort\n", ExitCode::ConfigurationMissing}, banner);
    }
    std::string bytes;
    std::array<char, 16384> chunk;
    // A short read at the end of the file puts the stream in a failed state and stops the loop,
    // but gcount still reports its bytes, so the last partial chunk is appended.
    while (bytes.size() < kMaxConfigFileBytes && file) {
        const std::size_t wanted = std::min(chunk.size(), kMaxConfigFileBytes - bytes.size());
        file.read(chunk.data(), static_cast<std::streamsize>(wanted));
        bytes.append(chunk.data(), static_cast<std::size_t>(file.gcount()));
    }
    return parse_configuration(bytes, std::move(file_name_as_given), options, banner);
}

void keep_start_up_buffers(BbsConfig& reloaded, const BbsConfig& running) {
    reloaded.message_buffer_size = running.message_buffer_size;
    reloaded.message_buffer_lines = running.message_buffer_lines;
    reloaded.message_buffer_in_expanded_memory = running.message_buffer_in_expanded_memory;
    reloaded.transmit_buffer_size = running.transmit_buffer_size;
    // More lines than the kept buffer holds would let the editor write past it.
    const auto fits = static_cast<std::int16_t>(std::min<std::uint32_t>(running.message_buffer_lines, kMaxMessageLines));
    // With room for 100 lines, a new limit of 200 becomes 100 and one of 50 stays. A running
    // buffer with no lines forces 0.
    reloaded.max_message_lines = std::min(reloaded.max_message_lines, fits);
}

}  // namespace zq::core
