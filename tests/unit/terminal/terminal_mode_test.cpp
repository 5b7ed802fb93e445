/*
 * Works the terminal screen from queued keystrokes against a modem that records its commands, then
 * checks the phone book on disk, what was dialled and what the screen shows. Keys are put in
 * local_keys before the call that reads them. All tests but the first start from Directory, which
 * writes a phone book of two pages and opens a session on it, and the calls under test then work
 * on that session.
 */
#include "terminal/terminal_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fake_modem.h"
#include "platform/key_decoder.h"
#include "terminal/dialing_directory.h"
#include "terminal/terminal_transfer.h"
#include "terminal/terminal_view.h"

namespace zq::terminal {
namespace {

namespace key = platform::key;

void keys(Node& node, std::initializer_list<std::uint16_t> codes) {
    for (std::uint16_t code : codes) node.console.local_keys.push_back(code);
}

void typed(Node& node, std::string_view text) {
    for (char c : text) node.console.local_keys.push_back(static_cast<std::uint8_t>(c));
}

// A session on a phone book with entries 1 and 31 (the first of page 2), the modem on hook.
struct Directory {
    // The session is built on the node in c, so c is declared first and destroyed last.
    testing::ModemNode c;
    std::optional<TerminalSession> session;

    Directory() {
        enter_terminal_screen(*c);
        bool created = false;
        auto book = PhoneBookFile::open(*c, created);
        session.emplace(*c, std::move(*book));
        session->book.header.prefix.set("ATD");
        session->book.write_header(*c);
        // A page holds 30 entries, so slot 0 of the first page is entry 1 and slot 0 of the second
        // is entry 31.
        formats::PhonePage first, second;
        first.entries[0].name.set("FIRST");
        first.entries[0].number.set("10.0.0.1:23");
        first.entries[0].rate.set("2400");
        second.entries[0].name.set("SECOND");
        second.entries[0].number.set("10.0.0.2:23");
        session->book.write_page(*c, 0, first);
        session->book.write_page(*c, 1, second);
        clear_window(*c, session->status());
    }
};

TEST(TerminalMode, ANewPhoneBookIsAHeaderAndOneEmptyPage) {
    testing::ModemNode c;
    typed(*c, "ATZ\rATDT\r\r45\r");   // the parameters a new phone book asks for
    keys(*c, {key::kAltB});
    EXPECT_EQ(terminal_mode(*c), TerminalEnd::BackToBoard);
    EXPECT_FALSE(c->console.terminal_mode);

    std::ifstream in(c.t.folder.dir() + "ZQ-BBS.PHN", std::ios::binary);
    std::string book((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A header of 256 bytes and one page of 4080 make 4336. The header keeps the typed values in
    // its own order: ATDT at 0, 45 as a number with the low byte first at 100, and ATZ at 102. The
    // strings below are given a length so that their closing zeros are compared too.
    ASSERT_EQ(book.size(), 4336u);
    EXPECT_EQ(book.substr(0, 5), std::string("ATDT\0", 5));
    EXPECT_EQ(book.substr(100, 2), std::string("\x2D\0", 2));
    EXPECT_EQ(book.substr(102, 4), std::string("ATZ\0", 4));
    EXPECT_EQ(book.find_first_not_of('\0', 256), std::string::npos);
    EXPECT_NE(std::find(c.modem->commands.begin(), c.modem->commands.end(), "ATZ"), c.modem->commands.end());
}

TEST(TerminalMode, DialsOnlyEntriesOfThePageShown) {
    Directory d;
    typed(*d.c, "d31\r");           // entry 31 is on the next page: nothing happens
    typed(*d.c, "d1\r");
    dialing_directory(*d.session);
    // The single command proves that d31 dialled nothing from the first page. It is the header's
    // prefix ATD with the entry's number behind it.
    EXPECT_EQ(d.c.modem->commands, std::vector<std::string>{"ATD10.0.0.1:23"});
    ASSERT_TRUE(d.session->current_entry);
    EXPECT_EQ(d.session->line.rate, 2400u);

    // On the next page the same number is entry 31.
    keys(*d.c, {key::kPageDown});
    typed(*d.c, "d31\r");
    dialing_directory(*d.session);
    EXPECT_EQ(d.c.modem->commands.back(), "ATD10.0.0.2:23");
}

TEST(TerminalMode, EnlargingThePhoneBookAddsAnEmptyPage) {
    Directory d;
    // The first key moves to the second page, the next one goes past the end, and the "y" accepts
    // a new page.
    keys(*d.c, {key::kPageDown, key::kPageDown});
    typed(*d.c, "y");
    keys(*d.c, {key::kEscape});
    dialing_directory(*d.session);
    EXPECT_EQ(d.session->book.page_count(), 3);
    EXPECT_EQ(d.session->page_index, 2);
    EXPECT_EQ(std::filesystem::file_size(d.c.t.folder.dir() + "ZQ-BBS.PHN"), 256u + 3 * 4080u);
}

TEST(TerminalMode, AsciiSendTypesLinesWithoutLineFeeds) {
    Directory d;
    d.c.modem->connect("CONNECT 9600");
    std::ofstream(d.c.t.folder.dir() + "TEXT.TXT", std::ios::binary) << "one\r\n\r\ntwo\r\n";
    terminal_ascii_send(*d.session, d.c.t.folder.dir() + "TEXT.TXT");
    // An empty line goes out as two spaces and a return.
    EXPECT_EQ(d.c.modem->to_caller, "one\r  \rtwo\r");
}

// Whatever the remote side sends, the local screen holds only characters: escape sequences are
// acted on or dropped, never kept as text.
TEST(TerminalMode, RemoteBytesReachTheScreenOnlyThroughTheModel) {
    Directory d;
    // The last sequence aims the cursor at row 999, column 999. The "!" after it must still land
    // on the screen without pushing out the status line.
    const std::string hostile = "\x1b]0;title\x07\x1b[31mRED\x1b[?1049h\x1b" "P1;2|data\x1b\\\x1b[6n\x1b[999;999H!";
    show_remote(*d.c, d.session->status(), std::span(reinterpret_cast<const std::uint8_t*>(hostile.data()), hostile.size()));
    std::string screen;
    for (int row = 0; row < platform::ScreenBuffer::kRows; ++row) screen += d.c.screen_row(row) + "\n";
    EXPECT_EQ(screen.find('\x1b'), std::string::npos) << screen;
    EXPECT_EQ(screen.find("title"), std::string::npos) << screen;
    EXPECT_NE(screen.find("RED"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("data"), std::string::npos);
    // However far the remote moves the cursor, the status line stays.
    EXPECT_NE(d.c.screen_row(24).find("Terminal Mode"), std::string::npos);
    EXPECT_NE(screen.find('!'), std::string::npos);
    EXPECT_TRUE(d.c.modem->commands.empty());            // and nothing was answered for the sysop
}

}  // namespace
}  // namespace zq::terminal
