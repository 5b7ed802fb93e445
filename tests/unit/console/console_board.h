#pragma once
// A board with a caller on a scripted line, as the console tests use it: the local screen read
// back by rows and cells, the sysop's keys queued as the keyboard would give them.
#include <cstdint>
#include <string>
#include <string_view>

#include "board.h"
#include "bulletins/call_stats.h"
#include "console/node_hooks.h"
#include "formats/stats_file.h"

namespace zq::testing {

struct ConsoleBoard : Board {
    ConsoleBoard() {
        console::install_node_hooks(*t);
        t->config.board_name = "THE TEST BOARD";
        t->config.sysop_name = "SAM SYSOP";
        t->config.local_status_colour = 0x0E00;
        t->config.local_help_colour = 0x0B00;
        t->config.local_callers_colour = 0x1F00;
        t->config.upload_path = t.folder.dir();
    }

    // Cells [column, column + length) of a row as text.
    std::string text_at(int row, int column, std::size_t length) const {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char>(t.node->screen.cell(row, column + static_cast<int>(i)) & 0xFF);
        return text;
    }
    std::uint8_t attribute_at(int row, int column) const {
        return static_cast<std::uint8_t>(t.node->screen.cell(row, column) >> 8);
    }
    void sysop_types(std::string_view keys) {
        for (char c : keys) t->console.local_keys.push_back(static_cast<std::uint8_t>(c));
    }
    void sysop_presses(std::uint8_t scan) { t->console.local_keys.push_back(static_cast<std::uint16_t>(scan << 8)); }

    // The node between calls: no carrier, nobody named.
    void waiting() {
        line->set_carrier(false);
        t->call.carrier = false;
        t->call.caller_name = "System Available";
        t->call.caller_level = 0;
    }

    // STATS.BBS with `count` recent callers "2-CALLER n", newest first, and read by the node.
    void write_recent_callers(int count) {
        write_recent_callers_file_only(count);
        bulletins::read_stats(*t);
    }
    // The same file, as another node leaves it, not yet read by this one.
    void write_recent_callers_file_only(int count) {
        formats::StatsRecord record;
        for (int i = 0; i < count && i < static_cast<int>(record.recent_callers.size()); ++i)
            record.recent_callers[static_cast<std::size_t>(i)] =
                formats::recent_caller_entry(2, "CALLER " + std::to_string(i + 1));
        auto bytes = formats::encode_stats(record);
        write(path("STATS.BBS"), std::string(bytes.begin(), bytes.end()));
    }
};

}  // namespace zq::testing
