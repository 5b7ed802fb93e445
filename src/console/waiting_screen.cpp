/*
 * Paints the local screen shown between calls: board, sysop and key help on the left, version rows
 * below them, and one page of recent callers on the right. waiting_screen_show clears the area and
 * draws it all again from the node's configuration and the statistics already in memory.
 * page_recent_callers reads the statistics file again, moves the page and then draws through the
 * same function. The page number is kept in the node's console state, so it survives redraws.
 */
#include "console/waiting_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "bulletins/call_stats.h"
#include "console/status_area.h"
#include "node/console_text.h"
#include "node/node.h"

namespace zq::console {

namespace {
constexpr std::uint8_t kDoubleLine = 0xCD;
constexpr std::uint8_t kDoubleBar = 0xBA;
constexpr int kFrameColumn = 50;
constexpr std::string_view kVersion = "3.2A";
constexpr std::string_view kVersionDate = "05/21/91";

// The help table: the keys of the left column with their texts, then the right column's.
struct HelpLine {
    // Labels carry their own blanks up to nine characters, as they are written unpadded; the texts
    // are padded when drawn.
    std::string_view left_label;
    std::string_view left_text;
    std::string_view right_label;
    std::string_view right_text;
};
// Eleven lines fill rows 5-15. A twelfth would land on row 16 and be painted over by the version
// block. The keys are repeated here by hand, so a change in the hot-key table needs one here as
// well.
constexpr HelpLine kHelp[] = {
    {" F1/F2:  ", "This Screen", "Home:    ", "Keyboard On/Off"},
    {" ALT-F1: ", "ZQ-Shell", "Crsr-Up: ", "Increase Time"},
    {" ALT-F2: ", "User Program", "Crsr-Dn: ", "Decrease Time"},
    {" ALT-S:  ", "Sysop Avail/Not", "Page-Up: ", "Increase Access"},
    {" ALT-P:  ", "Printer On/Off", "Page-Dn: ", "Decrease Access"},
    {" ALT-L:  ", "Logging On/Off", "ALT-B:   ", "Ask to Finish"},
    {" ALT-C:  ", "Force Chat Mode", "ALT-Z:   ", "Reset Time Used"},
    {" ALT-D:  ", "Delayed Exit", "ALT-N:   ", "Sysop Next On"},
    {" ALT-X:  ", "Immediate Exit", "ALT-R:   ", "Reload Cfg File"},
    {" ALT-F:  ", "Open Log File", "ALT-O:   ", "Force User Off"},
    {" ALT-T:  ", "Terminal Mode", "ALT-H:   ", "Hangup NOW"},
};
constexpr int kHelpTop = 4;

// Where the line of this node's port listens or leads, as ZQBBS_COM<n> says: "COM2 telnet
// 127.0.0.1:2323", so a sysop knows where callers reach the node.
std::string line_text(const Node& node) {
    const int port = node.config.modem_port;
    // Debug mode is tested first and hides the port's setting. Entry n belongs to port n, so port
    // 0 and numbers past the table show "none".
    std::string setting = node.run.debug_mode != 0 ? std::string("none (debug)")
                          : port >= 1 && port < static_cast<int>(node.host.com.size())
                              ? node.host.com[static_cast<std::size_t>(port)]
                              : std::string("none");
    // Replaces just the first colon, the one after the kind of line; the colon before a port
    // number stays.
    if (auto colon = setting.find(':'); colon != std::string::npos) setting[colon] = ' ';
    return "COM" + std::to_string(port) + " " + setting;
}

// Text beyond 127 characters is cut off. The values pass through C varargs, so strings must come
// as NUL-terminated pointers, which is why string views are copied into std::string first.
std::string printed(const char* format, auto... values) {
    char text[128];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// A recent-callers entry as its text: up to the first NUL of its 30 bytes.
std::string entry_text(const std::array<std::uint8_t, formats::StatsRecord::kCallerEntryBytes>& entry) {
    // Without a NUL the search ends at the array's end and all 30 bytes are taken.
    auto end = std::find(entry.begin(), entry.end(), 0);
    return std::string(entry.begin(), end);
}
}  // namespace

void waiting_screen_show(Node& node) {
    auto& screen = node.screen;
    const core::BbsConfig& config = node.config;
    console_clear_caller_area(node);
    const std::uint8_t help_label = local_attribute(node, config.local_help_colour, Shade::Label);
    const std::uint8_t help_value = local_attribute(node, config.local_help_colour, Shade::Value);
    const std::uint8_t callers_label = local_attribute(node, config.local_callers_colour, Shade::Label);
    const std::uint8_t callers_value = local_attribute(node, config.local_callers_colour, Shade::Value);

    screen.write_text(0, 0, " BBS Name:   ", help_label);
    // Padding and cutting to 38 fills columns 12-49, just short of the bar in column 50.
    screen.write_text(0, 12, printed("%-38.38s", config.board_name.c_str()), help_value);
    screen.write_text(0, 51, "    Recent Callers:        ", callers_label);
    screen.write_text(1, 0, " Sysop:      ", help_label);
    screen.write_text(1, 12, config.sysop_name.substr(0, 38), help_value);
    if (node.call.caller_name == "System Available") {
        screen.write_text(2, 0, " Status:     ", help_label);
        screen.write_text(2, 12, "Waiting for Call                      ", help_value);
    }
    screen.fill(3, 0, 3, kFrameColumn - 1, kDoubleLine, help_label);

    screen.write_text(kHelpTop, 0, " Keyboard Inputs:        ", help_label);
    screen.write_text(kHelpTop, 25, "Space:   ", help_label);
    screen.write_text(kHelpTop, 34, "Local Logon      ", help_value);
    for (int i = 0; i < static_cast<int>(std::size(kHelp)); ++i) {
        const HelpLine& line = kHelp[i];
        int row = kHelpTop + 1 + i;
        screen.write_text(row, 0, line.left_label, help_label);
        screen.write_text(row, 9, printed("%-16.16s", std::string(line.left_text).c_str()), help_value);
        screen.write_text(row, 25, line.right_label, help_label);
        screen.write_text(row, 34, printed("%-17.17s", std::string(line.right_text).c_str()), help_value);
    }

    // The version rows take the recent callers' background, grey when that is black.
    std::uint8_t background = callers_value & 0x70;
    // The mask keeps the background bits: 0x1E leaves 0x10 and gives 0x1F, while 0x0E leaves 0 and
    // gives 0x70.
    std::uint8_t version_attribute = background != 0 ? static_cast<std::uint8_t>(background | 0x0F) : 0x70;
    screen.fill(16, 0, 18, kFrameColumn - 1, ' ', version_attribute);
    screen.write_text(16, 0,
                      printed("       ZQ-BBS Version %5.5s Dated: %-9.9s      ", std::string(kVersion).c_str(),
                              std::string(kVersionDate).c_str()),
                      version_attribute);
    screen.write_text(18, 0, printed(" Line:  %-42.42s", line_text(node).c_str()), version_attribute);

    const auto& callers = node.stats.record.recent_callers;
    // Clamped again because the page is used below to index the callers.
    int page = std::clamp(node.console.stats_page, 0, kRecentCallerPages - 1);
    for (int row = 1; row <= kRecentCallersPerPage; ++row) {
        // Drawn after the help table, whose 17-character right texts run from column 34 through 50
        // and would otherwise cover the bar.
        screen.put_cell(row, kFrameColumn, kDoubleBar, callers_label);
        // Row 1 of page 2 is number 37, at index 36. The last page ends at 18 + 72 = 90, so the
        // record must hold at least 90 entries.
        int number = row + page * kRecentCallersPerPage;
        std::string name = entry_text(callers[static_cast<std::size_t>(number - 1)]);
        screen.write_text(row, 51, printed(" %2d ", number), callers_label);
        screen.write_text(row, 55, printed("%-23.23s ", name.c_str()), callers_value);
    }

    if (node.call.connected()) {
        screen.set_cursor(kStatusTop, 0);
    } else {
        // Cleared only without a caller; a drawing made during a call leaves the flag as it was.
        node.console.waiting_screen_stale = false;
    }
}

void page_recent_callers(Node& node, int step) {
    int page = std::clamp(node.console.stats_page + step, 0, kRecentCallerPages - 1);
    // The statistics file holds the pages; reading it also keeps the indicators current.
    if (!bulletins::read_stats(node)) return;
    node.console.stats_page = page;
    waiting_screen_show(node);
}

}  // namespace zq::console
