/*
 * Draws a welcome banner and a main menu from text built into the program, with the board's and
 * the sysop's names taken from the configuration. centred, rule and boxed build fixed-width
 * strings, and show_line passes each one through the terminal's character conversion before
 * sending it. Both screens clear the caller's screen first and then go out line by line from top
 * to bottom.
 */
#include "io/builtin_screens.h"

#include <array>
#include <string>
#include <string_view>

#include "io/caller_output.h"
#include "io/text_format.h"
#include "node/node.h"

namespace zq::io {

namespace {

// Code page 437 line drawing.
constexpr char kDouble = '\xCD';
constexpr char kVertical = '\xBA';
constexpr char kTopLeft = '\xC9';
constexpr char kTopRight = '\xBB';
constexpr char kBottomLeft = '\xC8';
constexpr char kBottomRight = '\xBC';
constexpr char kLeftTee = '\xCC';
constexpr char kRightTee = '\xB9';

constexpr int kBoxWidth = 78;
constexpr int kColumnWidth = 25;

// The labels of the main-menu commands, in the order of the command table.
constexpr std::array<std::string_view, 30> kColumnLabels{
    "[E]nter Message", "[K]ill  Message", "[R]ead  Messages", "Read [N]ew Mail", "Read [Y]our Mail",
    "[S]can Messages", "[Z]ippy Msg Scan", "[$] Enter Comment", "[D]ownload File", "[F]iles List",
    "[U]pload File", "[W]heris", "[^] List Archive", "[L]ist New File Names", "[&] Search for Key Word",
    "[A]nswer Qstnaire", "e[X]pert", "[B]ulletin", "Change [P]assword", "[C]hat",
    "[@] Who'se Online", "[G]oodbye", "[#] List Status", "[I]nstall", "[%] BBS Stats",
    "[O]pen a Door", "BBS [V]ersion", "[T]ime", "[!] Read BBS News", "[Q]uit Conference",
};
// Labels too long for a column get a line of their own.
constexpr std::array<std::string_view, 3> kWideLabels{
    "[M]ode - Toggle Graphics on/off",
    "[J]oin Conference, Until You Quit",
    "[H]elp:  Depress the 'H' key followed by the key you need help on.",
};

// An odd blank goes to the right: 5 characters in a width of 10 get 2 blanks before and 3 after.
// Text that already fills the width comes back uncut, so a caller with a hard limit must cut it.
std::string centred(std::string_view text, std::size_t width) {
    if (text.size() >= width) return std::string(text);
    std::size_t left = (width - text.size()) / 2;
    std::string line(left, ' ');
    line += text;
    line.append(width - text.size() - left, ' ');
    return line;
}

std::string rule(char left, char right) {
    std::string line(1, left);
    line.append(kBoxWidth - 2, kDouble);
    line += right;
    return line;
}

// Border, blank, 74 characters, blank, border make 78, the same width as rule. Longer text is cut
// to 74, and the min keeps the unsigned padding count from going below zero.
std::string boxed(std::string_view inside) {
    std::string line(1, kVertical);
    line += ' ';
    line += inside.substr(0, kBoxWidth - 4);
    line.append(kBoxWidth - 4 - std::min<std::size_t>(inside.size(), kBoxWidth - 4), ' ');
    line += ' ';
    line += kVertical;
    return line;
}

// The built-in screens reach the caller as a display file would, plain for a "C" caller.
void show_line(Node& node, std::string text) {
    // One byte replaces one byte, so the widths worked out before still hold. text is the
    // function's own copy, which lets welcome_banner send the same line twice.
    for (char& c : text) c = static_cast<char>(displayable(node.term, static_cast<std::uint8_t>(c)));
    put_line(node, text);
}

}  // namespace

void welcome_banner(Node& node) {
    clear_screen(node);
    std::string line(80, kDouble);
    // Cut to 36, the name and the 11 characters of "Welcome to " take at most 47 of the 78
    // columns.
    std::string board(node.config.board_name.substr(0, 36));
    std::string sysop(node.config.sysop_name.substr(0, 34));
    show_line(node, line);
    show_line(node, centred(format_text("Welcome to %s", board.c_str()), 78));
    show_line(node, centred(format_text("Sysop:  %s", sysop.c_str()), 78));
    show_line(node, line);
}

void builtin_menu(Node& node) {
    clear_screen(node);
    std::string board(node.config.board_name.substr(0, 36));
    std::string sysop(node.config.sysop_name.substr(0, 34));
    // A 36-character name makes a title of 46, which centred returns whole; the "%-35.35s" below
    // cuts it to its half of the box.
    std::string title = centred(format_text("%s Main Menu", board.c_str()), 35);
    std::string sysop_text = centred(format_text("Sysop: %s", sysop.c_str()), 35);

    show_line(node, rule(kTopLeft, kTopRight));
    // 1 + 1 + 35 + 2 + 1 + 1 + 35 + 1 + 1 = 78, level with the rules above and below.
    show_line(node, format_text("%c %-35.35s  %c %-35.35s %c", kVertical, title.c_str(), kVertical,
                                     sysop_text.c_str(), kVertical));
    show_line(node, rule(kLeftTee, kRightTee));
    for (std::size_t row = 0; row < kColumnLabels.size(); row += 3) {
        std::string inside;
        for (std::size_t column = 0; column < 3 && row + column < kColumnLabels.size(); ++column) {
            std::string_view label = kColumnLabels[row + column];
            inside += label;
            // A label in the first two columns must not exceed kColumnWidth, or this unsigned
            // difference wraps to a huge count. The third column gets no padding here because
            // boxed fills the line; it has 74 - 50 = 24 characters.
            if (column < 2) inside.append(kColumnWidth - label.size(), ' ');
        }
        show_line(node, boxed(inside));
    }
    show_line(node, rule(kLeftTee, kRightTee));
    for (std::string_view label : kWideLabels) show_line(node, boxed(label));
    show_line(node, rule(kBottomLeft, kBottomRight));
}

}  // namespace zq::io
