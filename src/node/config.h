#pragma once
// BbsConfig: the board's configuration in memory, filled from the 1123-line configuration file by
// node/config_loader. Arrays are indexed from 0 (index 0 holds item 1). Text fields are bytes as
// read (CP437), already cut to the capacity noted beside them; "NONE" marks a text that is not in use.
// Numbers keep the width the file format gives them, so out-of-range values wrap as they always did.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "node/run_state.h"

namespace zq::core {

inline constexpr std::size_t kConfigLineCount = 1123;
inline constexpr std::size_t kConfigValueLength = 36;   // characters of a line that are kept
inline constexpr std::size_t kMailSectionCount = 80;
inline constexpr std::size_t kConferenceCount = 20;
inline constexpr std::size_t kDoorCount = 40;
inline constexpr std::size_t kProtocolCount = 6;
inline constexpr std::size_t kDownloadPathCount = 6;
inline constexpr std::size_t kLevelCount = 10;
inline constexpr std::size_t kFunctionKeyCount = 32;
inline constexpr std::size_t kIllegalExtensionCount = 20;
inline constexpr std::size_t kIllegalNameFragmentCount = 40;
inline constexpr std::size_t kDirectoryColourCount = 3;
inline constexpr int kMaxDirectoryFiles = 98;
inline constexpr std::size_t kMessageLineBytes = 82;

struct BbsConfig {
    // Memory and multitasking.
    std::uint16_t array_buffer_segment = 0;      // 0 heap, 1 expanded memory, else a segment
    std::uint16_t receive_buffer_segment = 0;    // above 0xB000: used as the segment
    std::uint16_t transmit_buffer_segment = 0;   // above 0xB000: used as the segment
    std::uint16_t message_buffer_segment = 0;    // 0 heap, 1 expanded memory, else a segment
    std::int16_t multitasker_optimisation = 0;   // 0 none, 1 or 2 look for a multitasker

    // Modem and serial line.
    std::uint8_t modem_port = 2;                 // COM port 1..8 (checked by the loader)
    std::uint16_t uart_base_address = 0x02f8;
    std::uint16_t interrupt_vector = 0x0b;
    std::uint16_t interrupt_mask = 0xf7;
    std::uint16_t irq_number = 3;                // read as hex: "10" is 16
    bool use_resident_driver = false;            // true when line 490 is not "Y"
    std::string modem_init_string;               // 36
    std::string modem_init_working;              // working copy of modem_init_string, changed at run time
    std::string modem_off_hook_string;           // 36
    std::string modem_on_hook_string;            // 36
    std::int16_t min_baud_rate = 300;
    std::uint16_t max_baud_rate = 2400;          // replaced by a front end's rate, see the loader
    bool auto_baud_detect = true;
    std::int16_t max_idle_seconds = 180;
    bool printer_on_default = false;
    bool sysop_in_default = false;
    bool log_file_on_default = true;
    std::int16_t comm_optimisation = 0;          // 3..6 enlarge the transmit ring
    bool lock_baud_rate = false;
    bool front_end_mode = false;

    // Access levels, index 0 = level 1.
    std::array<std::int16_t, kLevelCount> level_time_limit{};      // minutes per day
    std::array<std::int16_t, kLevelCount> level_transfer_ratio{};
    std::array<std::int16_t, kLevelCount> level_daily_kb{};
    std::array<std::int16_t, kLevelCount> level_calls_per_day{};
    std::int16_t time_limit_300_baud = 0;        // 0 = no special limit
    std::int16_t new_caller_level = 1;
    bool closed_board = false;
    bool subscription_board = false;
    std::int16_t subscription_drop_level = 1;
    std::int16_t node_min_level = 1;

    // Paths: directory names ending in a backslash (or "NONE"). "34+" marks the lines on which a
    // missing backslash is added, which may make the text 35 characters long.
    std::string bbs_path;                        // 34+
    std::string message_path;                    // 34, as written
    std::string text_path;                       // 34, as written
    std::string help_path;                       // 34+
    std::string upload_path;                     // 34+
    std::array<std::string, kDownloadPathCount> download_path;       // 34; 34+ for paths 3 to 6
    std::array<std::uint8_t, kDownloadPathCount> download_path_level{};
    std::uint8_t upload_path_level = 0;
    bool new_uploads_public = true;
    std::int16_t directory_file_count = 18;      // clamped to 0..98

    // Mail, index 0 = section 1.
    std::int16_t mail_section_count = 1;         // clamped to 0..80
    std::array<std::string, kMailSectionCount> section_name;         // 26
    std::array<std::uint8_t, kMailSectionCount> section_min_level{};
    std::array<char, kMailSectionCount> section_kind{};              // 'L', 'E' or 'N', case kept
    bool sysop_only_delete = false;
    std::int16_t max_message_lines = 99;         // cut to 0..798 (599 in expanded memory)
    std::array<std::uint16_t, kMailSectionCount> section_echo_net{};
    std::array<std::uint16_t, kMailSectionCount> section_echo_node{};
    char repack_option = 'N';
    std::int32_t auto_repack_time = 0;           // hhmm, 0 = none
    std::int32_t repack_purge_level = 1000;
    std::int16_t own_zone = 0;
    std::int16_t own_net = 0;
    std::int16_t own_node = 0;
    std::uint16_t host_net = 0;
    std::uint16_t host_node = 0;
    std::string origin_half1;                    // 36, part of origin_line
    std::string origin_half2;                    // 36, part of origin_line

    // Conferences, index 0 = conference 1.
    std::int16_t conference_count = 0;           // clamped to 0..20
    std::array<std::string, kConferenceCount> conference_path;       // 34; 34+ for conferences 1 to 6
    std::array<bool, kConferenceCount> conference_private{};
    std::array<std::int16_t, kConferenceCount> conference_directory{};     // 0..98, else 0
    std::array<std::int16_t, kConferenceCount> conference_mail_section{};  // 0..80, else 0
    std::array<std::uint8_t, kConferenceCount> conference_min_level{};

    // Doors, index 0 = door 1.
    std::int16_t door_count = 0;                 // clamped to 0..40
    std::array<std::string, kDoorCount> door_key;                    // 3
    std::array<std::string, kDoorCount> door_program;                // 12
    std::array<std::string, kDoorCount> door_password;               // 8
    std::array<bool, kDoorCount> door_exit_flag{};
    std::array<std::uint8_t, kDoorCount> door_min_level{};

    // External protocols, index 0 = protocol 1.
    std::int16_t external_protocol_count = 0;    // clamped to 0..6
    std::array<std::string, kProtocolCount> protocol_name;              // 30
    std::array<std::string, kProtocolCount> protocol_download_command;  // 30
    std::array<std::string, kProtocolCount> protocol_upload_command;    // 30
    std::array<bool, kProtocolCount> protocol_batch{};

    // Colours. The local ones are attributes kept in the high byte, ready to be or-ed with a
    // character; the ANSI ones are parameter strings with every "-" turned into ";".
    std::uint16_t local_help_colour = 0x0E00;
    std::uint16_t local_status_colour = 0x0E00;
    std::uint16_t local_callers_colour = 0x0E00;
    std::string ansi_bulletin_colour;            // 16
    std::string ansi_menu_colour;                // 16
    std::string ansi_file_colour;                // 16
    std::string ansi_mail_colour;                // 16
    std::array<std::string, kDirectoryColourCount> ansi_dir_colour;  // 16

    // Callers' inputs.
    std::array<std::string, kIllegalExtensionCount> illegal_extension;        // 3; "NONE" left empty
    std::array<std::string, kIllegalNameFragmentCount> illegal_name_fragment; // 8

    // Miscellaneous.
    std::string user_file_name;                  // 12
    std::string shell_program;                   // 36
    std::string shell_password;                  // 14
    std::string board_name;                      // 36
    char screen_write_type = 'Y';                // 'S' direct, 'O' other, else BIOS
    bool check_snow = false;
    // 100 divided by line 79 (1..99): an upload's duration is divided by it to give the bonus.
    // 0 means no upload bonus (line 79 of 0, negative or above 100).
    std::int16_t upload_bonus_divisor = 2;
    std::int16_t printer_number = 1;
    std::int32_t auto_exit_hour = 0;             // 0 = none
    std::int16_t transfer_start_wait = 90;       // seconds
    std::int32_t screen_blank_delay = 0;         // seconds, 0 = never
    std::string command_line_part1;              // 36, part of command_prompt
    std::string command_line_part2;              // 36, part of command_prompt
    std::string logoff_prompt;                   // 36
    bool allow_lan_chat = false;
    std::int16_t node_number = 1;                // 1..99 (checked by the loader)
    std::string sysop_name;                      // 34
    std::int32_t sysop_available_start = 1800;   // hhmm
    std::int32_t sysop_available_stop = 2200;    // hhmm
    bool allow_comments = true;
    std::array<std::string, kFunctionKeyCount> function_key_text;    // 25: F3-F10, ALT, SHF, CTL

    // Derived after loading.
    std::string origin_line;                     // " * Origin: ... (zone:net/node)\r"
    std::string command_prompt;                  // part 1 followed by part 2
    int baud_index = 2;                          // 0..6 for 300 .. 38400
    std::string sysop_name_upper;
    std::uint32_t message_buffer_size = 8500;    // bytes; 0 when it could not be placed
    std::uint32_t message_buffer_lines = 103;    // 82-byte lines that fit the buffer
    bool message_buffer_in_expanded_memory = false;
    std::uint16_t transmit_buffer_size = 512;    // bytes of the transmit ring
    std::string tear_line;                       // "\r--- ZQ-BBS V3.0Dr\r"
    Multitasker multitasker = Multitasker::None; // found while loading (line 5 not 0)
    std::string config_file_name;                // as given, passed on to ZQREPACK, doors, FILEINDX

    // The 1123 values as read (trimmed, before conversion); lines[0] is line 1.
    std::vector<std::string> lines;

    // Value of line n (1..1123), empty when out of range.
    const std::string& line(std::size_t number) const {
        static const std::string empty;
        return number >= 1 && number <= lines.size() ? lines[number - 1] : empty;
    }
};

}  // namespace zq::core
