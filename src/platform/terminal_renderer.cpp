/*
 * Shows a ScreenBuffer on the terminal through curses. start opens the curses screen and sets up
 * colours, and draw then turns cells that differ from the drawn_ copy into styled wide characters.
 * drawn_version_ lets draw return early when nothing changed, while repaint_ overrides both
 * shortcuts after a start, a resume or a size change. suspend hands the terminal to another
 * program and keeps the curses screen for resume; stop frees it. Methods select terminal_ with
 * set_term before they use curses, since curses works on one current screen.
 */
#include "platform/terminal_renderer.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

#define NCURSES_NOMACROS
#ifndef NCURSES_WIDECHAR
// Must be set before the curses header is read, because it exposes the wide-character calls that
// draw uses.
#define NCURSES_WIDECHAR 1
#endif
#include <ncursesw/curses.h>

namespace zq::platform {

namespace {

// PC colour bits are blue-green-red; curses numbers them red-green-blue.
constexpr int kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Reports on the locale now in force, so setlocale has to run before it.
bool codeset_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

// Bits 0-2 are the foreground, bit 3 bright, bits 4-6 the background and bit 7 blink. 0x1E gives
// bright COLOR_YELLOW on COLOR_BLUE without blink.
CellStyle cell_style(std::uint8_t attribute) {
    return CellStyle{kPcToCurses[attribute & 0x07], kPcToCurses[(attribute >> 4) & 0x07],
                     (attribute & 0x08) != 0, (attribute & 0x80) != 0};
}

// Curses reserves pair 0 for the default colours, so white on black (7 * 8 + 0 = 56) maps to 0 and
// black on black takes 56. The two swap places, which keeps the numbering one to one.
int colour_pair_index(int foreground, int background) {
    int index = foreground * 8 + background;
    constexpr int kNormal = COLOR_WHITE * 8 + COLOR_BLACK;
    if (index == kNormal) return 0;
    if (index == 0) return kNormal;   // black on black takes the place pair 0 left free
    return index;
}

bool TerminalRenderer::stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool TerminalRenderer::start() {
    if (terminal_ != nullptr) return true;
    if (!stdout_is_terminal()) return false;
    // CP437 glyphs need a UTF-8 locale; a terminal whose environment names none is taken to
    // speak UTF-8 anyway, as practically all do.
    std::setlocale(LC_CTYPE, "");
    if (!codeset_is_utf8()) std::setlocale(LC_CTYPE, "C.UTF-8");

    FILE* input = ::isatty(STDIN_FILENO) == 1 ? stdin : nullptr;
    // With a null type newterm takes the terminal type from TERM. It returns null on failure,
    // where initscr would end the process.
    terminal_ = newterm(nullptr, stdout, input != nullptr ? input : stdout);
    if (terminal_ == nullptr) return false;
    set_term(terminal_);
    // In raw mode keys such as Ctrl-C arrive as input instead of raising signals.
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    meta(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);

    colours_ = has_colors() == TRUE && start_color() == OK;
    // Sixteen foregrounds on eight backgrounds need 128 pairs; the highest index is 15 * 8 + 7 =
    // 127.
    sixteen_colours_ = colours_ && COLORS >= 16 && COLOR_PAIRS >= 128;
    // Pair 0 is painted too, so a terminal set to dark on light still shows the PC's colours.
    if (colours_) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    if (colours_) {
        int foregrounds = sixteen_colours_ ? 16 : 8;
        for (int foreground = 0; foreground < foregrounds; ++foreground) {
            for (int background = 0; background < 8; ++background) {
                int pair = colour_pair_index(foreground, background);
                if (pair > 0 && pair < COLOR_PAIRS) init_pair(static_cast<short>(pair), static_cast<short>(foreground),
                                                              static_cast<short>(background));
            }
        }
    }
    suspended_ = false;
    // drawn_ says nothing about a newly opened terminal, so the first draw must paint all visible
    // cells.
    repaint_ = true;
    getmaxyx(stdscr, rows_, columns_);
    return true;
}

void TerminalRenderer::stop() {
    if (terminal_ == nullptr) return;
    set_term(terminal_);
    // suspend has already called endwin for a suspended screen.
    if (!suspended_) endwin();
    delscreen(terminal_);
    terminal_ = nullptr;
    suspended_ = false;
}

void TerminalRenderer::suspend() {
    if (terminal_ == nullptr || suspended_) return;
    set_term(terminal_);
    endwin();
    suspended_ = true;
}

void TerminalRenderer::bell() {
    if (!active()) return;
    set_term(terminal_);
    beep();
}

void TerminalRenderer::resume() {
    if (terminal_ == nullptr || !suspended_) return;
    set_term(terminal_);
    // Nothing is drawn here; the refresh in the next draw brings curses back from endwin.
    suspended_ = false;
    // The child may have left anything on the terminal: repaint every cell.
    clearok(curscr, TRUE);
    repaint_ = true;
}

void TerminalRenderer::check_size() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
    // rows_ and columns_ hold the size curses last reported, so an unchanged terminal costs only
    // the ioctl.
    if (size.ws_row == rows_ && size.ws_col == columns_) return;
    resize_term(size.ws_row, size.ws_col);
    getmaxyx(stdscr, rows_, columns_);
    clearok(curscr, TRUE);
    repaint_ = true;
}

void TerminalRenderer::draw(const ScreenBuffer& screen) {
    if (!active()) return;
    set_term(terminal_);
    check_size();
    if (!repaint_ && screen.version() == drawn_version_) return;

    auto bytes = screen.bytes();
    int rows = std::min(rows_, ScreenBuffer::kRows);
    int columns = std::min(columns_, ScreenBuffer::kColumns);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            std::size_t at = static_cast<std::size_t>(row * ScreenBuffer::kColumns + column) * 2;
            if (!repaint_ && bytes[at] == drawn_[at] && bytes[at + 1] == drawn_[at + 1]) continue;
            std::uint8_t character = bytes[at];
            CellStyle style = cell_style(bytes[at + 1]);
            attr_t attributes = A_NORMAL;
            int pair = 0;
            if (colours_) {
                int foreground = style.foreground;
                if (style.bright && sixteen_colours_) {
                    foreground += 8;
                } else if (style.bright) {
                    // With eight colours, bold stands in for brightness and the pair keeps the
                    // base colour.
                    attributes |= A_BOLD;
                }
                pair = colour_pair_index(foreground, style.background);
            } else {
                if (style.bright) attributes |= A_BOLD;
                // Without colours any background other than black becomes reverse video, so 0x70
                // and 0x17 both show reversed.
                if (style.background != COLOR_BLACK) attributes |= A_REVERSE;
            }
            if (style.blink) attributes |= A_BLINK;
            char32_t code_point = cp437_to_unicode(character);
            // NUL and the non-breaking space show as blanks.
            wchar_t text[2] = {code_point == 0 || code_point == 0xA0 ? L' ' : static_cast<wchar_t>(code_point), 0};
            cchar_t cell;
            setcchar(&cell, text, attributes, static_cast<short>(pair), nullptr);
            mvwadd_wch(stdscr, row, column, &cell);
        }
    }
    // Cells cropped by a small terminal are copied as well. That is harmless because a later size
    // change sets repaint_, which ignores this copy.
    std::memcpy(drawn_.data(), bytes.data(), bytes.size());
    drawn_version_ = screen.version();
    repaint_ = false;
    // On a terminal smaller than the buffer the cursor may lie outside it, and then no move is
    // requested.
    if (screen.cursor_row() < rows_ && screen.cursor_column() < columns_) {
        wmove(stdscr, screen.cursor_row(), screen.cursor_column());
    }
    wrefresh(stdscr);
}

}  // namespace zq::platform
