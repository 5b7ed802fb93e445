/*
 * Turns the text of a board file into a Board and finds nodes that would get in each other's way.
 * parse_board_file collects the lines into sections, the board's own first and then one per [node
 * N], and builds the nodes once the whole text is read. There is no way back to the board's
 * section, so board-wide settings must stand before the first [node N]. Shared COM ports and lines
 * are not noticed while parsing; check_board looks for them in a finished board.
 */
#include "board/board_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "node/config_lines.h"
#include "serial/line_setting.h"

namespace zq::board {
namespace {

constexpr std::size_t kMaxBoardFileLine = 1024;
constexpr std::string_view kPortSuffix = "+port";

// from_chars stops at the first character that does not fit, so the test of end is what refuses
// "8x". It takes no leading blank or plus sign either. Empty text, overflow and numbers outside
// low to high give nullopt.
std::optional<int> small_number(std::string_view text, int low, int high) {
    int number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (number < low || number > high) return std::nullopt;
    return number;
}

// The result is a view into the text given. A carriage return goes only at the end, which lets CR
// LF files through.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

BoardError error_at(int line, std::string text) { return BoardError{line, std::move(text)}; }

// "telnet:0.0.0.0:2322+port" for COM 3 is "telnet:0.0.0.0:2325"; other lines stand as written.
std::optional<std::string> line_for_port(std::string_view line, int port) {
    if (line.size() <= kPortSuffix.size() || line.substr(line.size() - kPortSuffix.size()) != kPortSuffix)
        return std::string(line);
    line.remove_suffix(kPortSuffix.size());
    std::size_t digits = line.size();
    while (digits > 0 && line[digits - 1] >= '0' && line[digits - 1] <= '9') --digits;
    // The base may be at most 65535 - 8 = 65527, so adding the highest COM number still gives a
    // port that fits in 16 bits. Without digits before the suffix small_number gets empty text and
    // the line is refused.
    auto base = small_number(line.substr(digits), 0, 65535 - kMaxPort);
    if (!base) return std::nullopt;
    return std::string(line.substr(0, digits)) + std::to_string(*base + port);
}

// port and line stay unset when the section does not name them, so the defaults can be filled in
// after the whole file is read. The board's section leaves line unset too: its line goes to
// board_line.
struct Section {
    bool is_node = false;
    int node_number = 0;
    std::optional<int> port;
    std::optional<std::string> line;
    std::vector<Setting> settings;
};

}  // namespace

std::string node_config_name(int node_number) {
    char name[16];
    std::snprintf(name, sizeof name, "NODE%02d.CFG", node_number);
    return name;
}

std::string effective_line(const BoardNode& node) {
    return node.line.empty() ? serial::default_line_setting(node.port) : node.line;
}

Result<Board, BoardError> parse_board_file(std::string_view text, const std::filesystem::path& folder) {
    Board board;
    board.folder = folder;
    int node_count = 0;
    std::optional<std::string> board_line;
    std::vector<Section> sections(1);
    int number = 0;
    while (!text.empty()) {
        ++number;
        std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // Without a final newline end is npos, and end + 1 would wrap to 0: nothing would be
        // removed and the loop would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (raw.size() > kMaxBoardFileLine) return fail(error_at(number, "the line is too long"));
        std::string_view item = trimmed(raw);
        if (item.empty() || item.front() == '#') continue;
        if (item.front() == '[') {
            if (item.back() != ']') return fail(error_at(number, "a section is written [node N]"));
            // A lone "[" has already failed the test for "]", so the item has at least two
            // characters and size() - 2 cannot wrap.
            std::string_view head = trimmed(item.substr(1, item.size() - 2));
            if (head.substr(0, 5) != "node ") return fail(error_at(number, "a section is written [node N]"));
            auto node = small_number(trimmed(head.substr(5)), 1, kMaxNodeNumber);
            if (!node) return fail(error_at(number, "a node number is 1 to 99"));
            for (const Section& seen : sections)
                if (seen.is_node && seen.node_number == *node)
                    return fail(error_at(number, "node " + std::to_string(*node) + " has a second section"));
            sections.push_back(Section{true, *node, {}, {}, {}});
            continue;
        }
        std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) return fail(error_at(number, "expected NAME = VALUE"));
        std::string_view name = trimmed(item.substr(0, eq));
        std::string_view value = trimmed(item.substr(eq + 1));
        Section& section = sections.back();
        if (name == "config" && !section.is_node) {
            if (value.empty()) return fail(error_at(number, "config names the base configuration file"));
            board.base_config = std::string(value);
        } else if (name == "nodes" && !section.is_node) {
            auto count = small_number(value, 1, kMaxPort);
            if (!count) return fail(error_at(number, "nodes is 1 to 8"));
            node_count = *count;
        } else if (name == "port" && section.is_node) {
            section.port = small_number(value, 1, kMaxPort);
            if (!section.port) return fail(error_at(number, "port is 1 to 8"));
        } else if (name == "line") {
            if (value.empty()) return fail(error_at(number, "line names the line, as ZQBBS_COM<n> does"));
            (section.is_node ? section.line : board_line) = std::string(value);
        } else if (auto line = core::config_setting_line(name)) {
            // derive_node_config fills in these two from the node itself. Comparing line numbers
            // instead of names also catches a setting given by its line number.
            if (*line == core::config_line_of("node_number") || *line == core::config_line_of("modem_port"))
                return fail(error_at(number, std::string(name) + " is set by the node's section"));
            section.settings.emplace_back(*line, std::string(value));
        } else {
            return fail(error_at(number, "no setting \"" + std::string(name) + "\""));
        }
    }
    if (board.base_config.empty()) return fail(error_at(0, "the board file names no base configuration (config = FILE)"));
    // nodes = 3 with just [node 2] adds bare sections for 1 and 3. Sections above the count are
    // kept: nodes = 3 with [node 5] gives four nodes.
    for (int n = 1; n <= node_count; ++n)
        if (std::none_of(sections.begin(), sections.end(), [n](const Section& s) { return s.is_node && s.node_number == n; }))
            sections.push_back(Section{true, n, {}, {}, {}});
    board.settings = sections.front().settings;
    for (const Section& section : sections) {
        if (!section.is_node) continue;
        BoardNode node;
        node.node_number = section.node_number;
        // Node 3 without a port goes on COM3; node 12 without one gets 12 here and is refused
        // below, as ports end at 8.
        node.port = section.port.value_or(section.node_number);
        if (node.port > kMaxPort)
            return fail(error_at(0, "node " + std::to_string(node.node_number) + " needs a port (1-8)"));
        // The node's line wins over the board's. The +port suffix has to wait until here because
        // it needs the node's port. With neither line set the text stays empty, which stands for
        // the host's default.
        auto line = line_for_port(section.line.value_or(board_line.value_or("")), node.port);
        if (!line) return fail(error_at(0, "the line of node " + std::to_string(node.node_number) + " has a bad port"));
        node.line = *line;
        if (!node.line.empty()) {
            // The parsed form is dropped; parsing here serves to report a bad line while the node
            // is known.
            auto parsed = serial::parse_line_setting(node.line);
            if (!parsed) return fail(error_at(0, "node " + std::to_string(node.node_number) + ": " + parsed.error()));
        }
        node.settings = section.settings;
        board.nodes.push_back(std::move(node));
    }
    std::sort(board.nodes.begin(), board.nodes.end(),
              [](const BoardNode& a, const BoardNode& b) { return a.node_number < b.node_number; });
    if (board.nodes.empty()) return fail(error_at(0, "the board has no nodes"));
    return board;
}

namespace {

// Two listeners clash on one port number when either takes every address or both take the same.
bool lines_clash(const serial::LineSetting& a, const serial::LineSetting& b) {
    using Kind = serial::LineSetting::Kind;
    const bool a_listens = a.kind == Kind::Telnet || a.kind == Kind::Raw;
    const bool b_listens = b.kind == Kind::Telnet || b.kind == Kind::Raw;
    if (a_listens && b_listens) {
        auto any = [](const std::string& host) { return host == "0.0.0.0" || host == "::" || host.empty(); };
        return a.port == b.port && (any(a.host) || any(b.host) || a.host == b.host);
    }
    if (a.kind == Kind::Tty && b.kind == Kind::Tty) return a.device == b.device;
    if (a.kind == Kind::Fd && b.kind == Kind::Fd) return a.fd == b.fd;
    return false;
}

}  // namespace

Result<bool, BoardError> check_board(const Board& board) {
    for (std::size_t i = 0; i < board.nodes.size(); ++i) {
        for (std::size_t j = i + 1; j < board.nodes.size(); ++j) {
            const BoardNode& a = board.nodes[i];
            const BoardNode& b = board.nodes[j];
            const std::string both = "nodes " + std::to_string(a.node_number) + " and " + std::to_string(b.node_number);
            if (a.node_number == b.node_number) return fail(error_at(0, "two nodes are number " + std::to_string(a.node_number)));
            if (a.port == b.port) return fail(error_at(0, both + " are both on COM" + std::to_string(a.port)));
            // effective_line brings in the defaults, so a node without a line of its own can clash
            // with one that names the same line. A line that does not parse is passed over here.
            auto line_a = serial::parse_line_setting(effective_line(a));
            auto line_b = serial::parse_line_setting(effective_line(b));
            if (line_a && line_b && lines_clash(*line_a, *line_b))
                return fail(error_at(0, both + " share the line " + effective_line(a)));
        }
    }
    return true;
}

}  // namespace zq::board
