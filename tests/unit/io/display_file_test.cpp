/*
 * Follows text from a file, a built-in screen, the message buffer or memory through display_file
 * and display_text to the caller. On the way the text is filtered by its source: message text
 * loses echo mail control lines and keyboard reassignments, while a sysop's file keeps them. The
 * caller's settings in term then decide on line feeds, plain characters, upper case, colours and
 * paging. The tests compare the bytes on the scripted line and sometimes the local screen. Output
 * must be flushed before it is read, and pager replies have to be scripted before the display
 * starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "caller_line.h"
#include "io/caller_output.h"
#include "io/display_file.h"
#include "test_files.h"
#include "text_matchers.h"

namespace zq::io {
namespace {

using testing::CallerLine;
using testing::count_of;

// What the caller receives for a text shown with display_text.
std::string shown(CallerLine& c, std::string_view text, TextSource source) {
    // take_output empties the record as well, so a further call returns new output alone. Anything
    // the test put out before the first call is still included, as the clear screen test expects.
    display_text(*c, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), source);
    flush_output(*c);
    return c.line->take_output();
}

// Both ends are included: lines(1, 50) gives 50 lines, which pass the pager's limit of 22 twice.
std::string lines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

TEST(DisplayFile, TheAnsiVariantIsChosenForAnsiCallers) {
    struct Case {
        bool ansi_on;
        const char* name;
        bool ans_exists;
        const char* seen;
    };
    const Case cases[] = {
        {true, "MENU", true, "ansi"},
        {true, "MENU", false, "plain"},
        {false, "MENU", true, "plain"},
        {true, "MENU.TXT", true, "text"},       // a name with an extension is shown as named
        {true, "DIR.X/MENU", true, "ansi"},     // a dot in a directory does not count
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CallerLine c;
        std::string folder = c.t.folder.dir();
        std::string name = k.name;
        // Keeps the slash: "DIR.X/MENU" gives "DIR.X/", and a name without a directory gives an
        // empty string, so the plain joining below works for both.
        std::string directory = name.find('/') == std::string::npos ? "" : name.substr(0, name.find('/') + 1);
        zq::testing::write_text(folder + directory + "MENU", "plain");
        zq::testing::write_text(folder + "MENU.TXT", "text");
        // A trap: this text would appear if ".ANS" were added to a name that already has an
        // extension.
        zq::testing::write_text(folder + "MENU.TXT.ANS", "wrong");
        if (k.ans_exists) zq::testing::write_text(folder + directory + "MENU.ANS", "ansi");
        c->term.ansi_on = k.ansi_on;
        EXPECT_EQ(display_file(*c, folder + name), 0);
        flush_output(*c);
        EXPECT_EQ(c.line->output(), k.seen);
    }
}

// A caller who answered "C" gets "!" for characters above 127, from the built-in screens as
// from a file; everyone else gets the line drawing.
TEST(DisplayFile, BuiltInScreensFollowThePlainCharacterAnswer) {
    // No such files are written to the folder, so both names fall back to the built-in screens.
    for (const char* name : {"WELCOME", "MAINMENU"}) {
        for (bool plain : {true, false}) {
            SCOPED_TRACE(std::string(name) + (plain ? " plain" : " graphics"));
            CallerLine c;
            c->term.plain_characters = plain;
            display_file(*c, c.t.folder.dir() + name);
            flush_output(*c);
            const std::string& out = c.line->output();
            // char may be signed, and then bytes above 127 would be negative and never pass the
            // comparison. The cast makes the check work either way.
            bool high = std::any_of(out.begin(), out.end(), [](char ch) { return static_cast<unsigned char>(ch) > 127; });
            EXPECT_EQ(high, !plain);
            EXPECT_EQ(out.find("!!!!") != std::string::npos, plain);
        }
    }
}

// WELCOME, MAINMENU and SYSOP have a built-in screen to fall back on and return 0, SYSOP with the
// main menu. Other names return 1 and the caller sees a message with the file's name but without
// its directory.
TEST(DisplayFile, MissingFiles) {
    struct Case {
        const char* name;
        int result;
        const char* seen;
        int debug_mode;
    };
    const Case cases[] = {
        {"WELCOME", 0, "Welcome to", 0},
        {"MAINMENU", 0, "Main Menu", 0},
        {"SYSOP", 0, "Main Menu", 0},
        {"BULL001", 1, "\r\nCant find BULL001!\r\n", 0},
        {"MENUS/BULL001", 1, "\r\nCant find BULL001!\r\n", 0},   // the directory's name is not the file's
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CallerLine c;
        c->config.board_name = "THE TEST BOARD";
        EXPECT_EQ(display_file(*c, c.t.folder.dir() + k.name), k.result);
        flush_output(*c);
        if (k.result == 1) {
            EXPECT_EQ(c.line->output(), k.seen);
        } else {
            EXPECT_THAT(c.line->output(), ::testing::HasSubstr(k.seen));
        }
    }

    // In debug mode (a local session: the port is off) the whole name is shown.
    CallerLine debug;
    debug->run.debug_mode = 1;
    debug->call.local_session = true;
    display_file(*debug, "C:\\TEXT\\BULL002");
    // The message begins with a line break, which leaves row 0 empty and puts the text on row 1. A
    // backslash path has to come through whole.
    EXPECT_EQ(debug.screen_row(1), "Cant find C:\\TEXT\\BULL002!");

    CallerLine gone;
    gone.line->set_carrier(false);
    // Without a carrier even a name with a built-in screen returns 1.
    EXPECT_EQ(display_file(*gone, gone.t.folder.dir() + "WELCOME"), 1);
}

TEST(DisplayFile, ThePagerPausesAfterAScreenful) {
    CallerLine c;
    zq::testing::write_text(c.t.folder.dir() + "BULL001", lines(1, 50));
    c.line->reply_to(kContinuePrompt, "Y");
    c.line->reply_to(kContinuePrompt, "N");
    display_file(*c, c.t.folder.dir() + "BULL001");
    flush_output(*c);
    const std::string& out = c.line->output();
    // 24 lines: the prompt comes once 22 lines were shown, just before the 23rd.
    EXPECT_THAT(out, ::testing::HasSubstr("line 22\r\n\b" + std::string(kContinuePrompt)));
    EXPECT_EQ(count_of(out, kContinuePrompt), 2u);
    EXPECT_THAT(out, ::testing::HasSubstr("line 44\r\n"));
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("line 45")));
    EXPECT_TRUE(c->term.output_suppressed);
    // Without ANSI the prompt is erased with four triples more than it has characters.
    EXPECT_EQ(count_of(out, "\b \b"), 2 * (kContinuePrompt.size() + 4));
}

TEST(DisplayFile, ContinuousAndCannotAbort) {
    CallerLine c;
    zq::testing::write_text(c.t.folder.dir() + "BULL001", lines(1, 100));
    c.line->reply_to(kContinuePrompt, "C");
    display_file(*c, c.t.folder.dir() + "BULL001");
    flush_output(*c);
    EXPECT_EQ(count_of(c.line->output(), kContinuePrompt), 1u);
    EXPECT_THAT(c.line->output(), ::testing::HasSubstr("line 100\r\n"));

    CallerLine d;
    // With no_abort the pager shows kEnterPrompt in place of the usual question, and an "N" does
    // not stop the text. 30 lines are enough to get past the first pause at 22.
    d->term.no_abort = true;
    d->term.ansi_on = true;
    zq::testing::write_text(d.t.folder.dir() + "BULL001", lines(1, 30));
    d.line->reply_to(kEnterPrompt, "N");
    display_file(*d, d.t.folder.dir() + "BULL001");
    flush_output(*d);
    // With ANSI on, the prompt is erased by a carriage return and the erase-to-end-of-line
    // sequence, not by backspaces.
    EXPECT_THAT(d.line->output(), ::testing::HasSubstr("\b" + std::string(kEnterPrompt) + "\r\x1b[K"));
    EXPECT_THAT(d.line->output(), ::testing::HasSubstr("line 30\r\n"));
    EXPECT_FALSE(d->term.output_suppressed);
}

// The command is recognised in lower case here and in upper case in the next test. It breaks the
// line before the prompt, and the text behind it goes on with its leading space.
TEST(DisplayFile, PauseCommandForcesThePrompt) {
    CallerLine c;
    zq::testing::write_text(c.t.folder.dir() + "BULL001", "one\r\ntwo//pause three\r\n");
    c.line->reply_to(kContinuePrompt, "Y");
    display_file(*c, c.t.folder.dir() + "BULL001");
    flush_output(*c);
    // These ten bytes are "one" and "two" with their line breaks; the second break comes from the
    // command, since the file has none at that point.
    EXPECT_EQ(c.line->output().substr(0, 10), "one\r\ntwo\r\n");
    EXPECT_THAT(c.line->output(), ::testing::HasSubstr(" three\r\n"));
    EXPECT_EQ(count_of(c.line->output(), kContinuePrompt), 1u);
    EXPECT_THAT(c.line->output(), ::testing::Not(::testing::HasSubstr("//")));
}

TEST(DisplayFile, PauseCommandAcrossTheReadBuffer) {
    CallerLine c;
    // The read buffer holds 4112 bytes: the command straddles its end.
    std::string text(4110, 'x');
    // The 4110 characters leave room for the two slashes alone, so "PAUSE" comes with the next
    // read. A search confined to one buffer would miss the command and print its letters.
    text += "//PAUSEend";
    zq::testing::write_text(c.t.folder.dir() + "BULL001", text);
    c->term.page_line_count = 0;
    c.line->reply_to(kContinuePrompt, "Y");
    display_file(*c, c.t.folder.dir() + "BULL001");
    flush_output(*c);
    EXPECT_EQ(count_of(c.line->output(), kContinuePrompt), 1u);
    EXPECT_THAT(c.line->output(), ::testing::HasSubstr("end"));
    EXPECT_THAT(c.line->output(), ::testing::Not(::testing::HasSubstr("PAUSE")));
}

// Hidden lines go together with their line ends and leave no blank rows. The match ignores case,
// as "seen-by:" shows, and a leading 0x01 byte marks a control line whatever follows it.
TEST(DisplayFile, EchoMailControlLinesShowOnlyWithDetails) {
    const std::string message = "AREA:ZQ_CHAT\rHello there\rseen-by: 1/2 3/4\r\x01MSGID: 1:2/3 abc\rBye\r";
    for (bool details : {false, true}) {
        CallerLine c;
        c->run.show_echo_lines = details;
        std::string out = shown(c, message, TextSource::Message);
        if (details) {
            EXPECT_EQ(out, "AREA:ZQ_CHAT\r\nHello there\r\nseen-by: 1/2 3/4\r\n\x01MSGID: 1:2/3 abc\r\nBye\r\n");
        } else {
            EXPECT_EQ(out, "Hello there\r\nBye\r\n");
        }
    }
    // Only message text is filtered: a sysop's file shows everything.
    CallerLine c;
    EXPECT_EQ(shown(c, "SEEN-BY: 1/2\r\n", TextSource::SysopFile), "SEEN-BY: 1/2\r\n");
}

TEST(DisplayFile, ClearScreenIsSentOnceAndNotPassedOn) {
    CallerLine c;
    c->term.ansi_on = true;
    put_line(*c, "old text");
    std::string out = shown(c, "before\x1b[2Jafter\x1b[1;33mcolour", TextSource::SysopFile);
    EXPECT_EQ(out, "old text\r\nbefore\x1b[2Jafter\x1b[1;33mcolour");
    EXPECT_EQ(count_of(out, "\x1b[2J"), 1u);
    // The local screen was cleared too, which removed the old text. The colour sequence took
    // effect without leaving characters on the row.
    EXPECT_EQ(c.screen_row(0), "aftercolour");
}

// A sequence that ends in "p" redefines a key on the reader's terminal, so message text must lose
// it whole, including quoted strings. Sequences with another final letter, such as the "m" of
// colours, have to pass unchanged.
TEST(DisplayFile, KeyboardReassignmentIsRemovedFromMessagesOnly) {
    struct Case {
        const char* text;
        const char* message_shows;
    };
    const Case cases[] = {
        {"a\x1b[0;68;\"del *.*\";13pb", "ab"},
        {"a\x1b[65;\"Hello\"pb", "ab"},           // a final letter inside the string ends nothing
        {"a\x1b[65;66pb", "ab"},
        {"a\x1b[1;6\"@Hel\x1b[0;68;\"dir\";13pb", "ab"},   // an ESC inside a string starts over
        {"a\x1b[1;31mb", "a\x1b[1;31mb"},           // colours stay
        {"a\x1b[65;\rp", "a\r\np"},                 // a broken sequence goes, with its ESC
        {"a\x1b[\"", "a"},                          // cut off at the end of the text
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // A new caller for each case keeps a half-read sequence, like the one cut off in the last
        // case, from reaching into the next.
        CallerLine c;
        c->term.ansi_on = true;
        EXPECT_EQ(shown(c, k.text, TextSource::Message), k.message_shows);
    }
    CallerLine sysop;
    sysop->term.ansi_on = true;
    EXPECT_EQ(shown(sysop, "a\x1b[0;68;\"dir\";13pb", TextSource::SysopFile), "a\x1b[0;68;\"dir\";13pb");
}

TEST(DisplayFile, Characters) {
    struct Case {
        const char* text;
        TextSource source;
        bool plain;
        bool upper;
        const char* seen;
    };
    // The first literal is split because the compiler would otherwise read the "b" as a further
    // hex digit. Tabs go to the next multiple of eight: "a" gets seven blanks, while "12345678"
    // already stands on a stop and gets eight. 0x1A ends the text, and 0xFF comes out as a blank.
    const Case cases[] = {
        {"a\xff" "b", TextSource::SysopFile, false, false, "a b"},
        {"one\x8dtwo", TextSource::Message, false, false, "one\r\ntwo"},   // soft line break
        {"one\rtwo\r\n", TextSource::Message, false, false, "one\r\ntwo\r\n"},
        {"box \xc9\xcd\xbb", TextSource::SysopFile, true, false, "box !!!"},
        {"Mixed Case", TextSource::SysopFile, false, true, "MIXED CASE"},
        {"a\tb\tc", TextSource::SysopFile, false, false, "a       b       c"},
        {"12345678\tx", TextSource::SysopFile, false, false, "12345678        x"},
        {"shown\x1ahidden", TextSource::SysopFile, false, false, "shown"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        CallerLine c;
        c->term.plain_characters = k.plain;
        c->term.force_upper = k.upper;
        EXPECT_EQ(shown(c, k.text, k.source), k.seen);
    }
    CallerLine no_line_feeds;
    no_line_feeds->term.line_feeds = 0;
    // Bare carriage returns in a message become the caller's own line end, which without line
    // feeds is the carriage return alone.
    EXPECT_EQ(shown(no_line_feeds, "one\rtwo\r", TextSource::Message), "one\rtwo\r");
}

// A leading colon marks a listing line and goes out as a blank. The three colours are then set
// before columns 0, 16 and 23 of this line, where the name, the size and the description begin.
// The header has no colon and stays uncoloured.
TEST(DisplayFile, ListingsGetTheirColumnColours) {
    CallerLine c;
    c->term.ansi_on = true;
    c->term.listing_colour = true;
    c->config.ansi_dir_colour = {"1", "2", "3"};
    std::string out = shown(c, "Header\r\n:FILE.ZIP       12345  A file\r\n", TextSource::SysopFile);
    EXPECT_EQ(out,
              "Header\r\n"
              "\x1b[1m FILE.ZIP       \x1b[2m12345  \x1b[3mA file\r\n");
}

TEST(DisplayFile, TheMessageBufferIsNotScratchSpace) {
    CallerLine c;
    c->message_buffer.allocate(8500);
    std::string message = "A message being written\r";
    std::copy(message.begin(), message.end(), c->message_buffer.bytes.begin());
    auto before = c->message_buffer.bytes;
    // 20 000 bytes are more than twice the size of the message buffer, so a display that borrowed
    // it for reading would overwrite the message.
    zq::testing::write_text(c.t.folder.dir() + "HELPE", std::string(20000, 'h'));
    c->term.page_line_count = -30000;
    display_file(*c, c.t.folder.dir() + "HELPE");
    EXPECT_EQ(c->message_buffer.bytes, before);

    flush_output(*c);
    c.line->take_output();
    // This name shows the buffer in place of a file, treated as message text: the lone carriage
    // return becomes CR LF. The unused rest of the 8500 bytes adds nothing to the output.
    display_file(*c, kMessageBufferName);
    flush_output(*c);
    EXPECT_EQ(c.line->output(), "A message being written\r\n");
}

TEST(DisplayFile, ALockedFileIsWaitedForWhileTheCallerStays) {
    CallerLine c;
    std::string path = c.t.folder.dir() + "BULL001";
    zq::testing::write_text(path, "text");
    auto holder = platform::share_open(path, {platform::Access::ReadWrite, platform::Share::DenyAll});
    ASSERT_TRUE(holder);
    // The other node lets go after a while: here, when the caller has been told to wait.
    c.line->drop_carrier_after_output(1);
    // The holder stays open to the end of the test, so the lost carrier is what ends the wait.
    // Without that check in the waiting loop this call would not return.
    EXPECT_EQ(display_file(*c, path), 1);
    EXPECT_THAT(c.line->output(), ::testing::HasSubstr("File currently locked by another caller\r\n"));
}

}  // namespace
}  // namespace zq::io
