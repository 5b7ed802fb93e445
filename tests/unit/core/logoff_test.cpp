/*
 * Runs logoff against a caller on a fake modem line and checks what the caller reads, whether the
 * line drops and what is left behind. A call passes from the optional question to the goodbye and
 * the hang-up, then to the log record; an answer other than yes or no returns to the board with
 * everything untouched. CallerOnLine prepares the call, and the replies are set before logoff
 * because it asks and reads in one go.
 */
#include "core/logoff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/call_records.h"
#include "fake_modem.h"
#include "node/com_port.h"
#include "node/communications_area.h"
#include "node/exit.h"
#include "test_files.h"
#include "text_matchers.h"

namespace zq::core {
namespace {

using testing::ModemNode;

// The configured prompt has no trailing blanks; the caller sees it with two added. Replies and
// searches use this longer form, so it must stay in step with logoff_prompt below.
constexpr const char* kPrompt = "Leave a comment for the SYSOP (Y/N)?  ";

// A call already in progress: a named caller of level 5 with carrier, on the line for some
// minutes. Tests change single fields afterwards to make their case.
struct CallerOnLine : ModemNode {
    CallerOnLine() {
        modem->connect("CONNECT 2400");
        Node& node = **this;
        serial::com_purge_input(node);   // the modem's result is not the caller's typing
        node.call.carrier = true;
        node.call.caller_name = "JOHN DOE";
        node.call.caller_level = 5;
        // 754 seconds are 12 minutes and 34 seconds, which gives the "Connect Time: 00:12:34" the
        // tests look for.
        node.call.call_start = t.clock.local_seconds() - 754;
        node.config.logoff_prompt = "Leave a comment for the SYSOP (Y/N)?";
        node.config.sysop_name_upper = "SYS OP";
        node.comm_area = chat::CommunicationsArea::open_private();
    }
    bool hung_up() const { return modem->dtr_drops > 0; }
};

TEST(Logoff, YesOrNoEndsTheCallAnythingElseGoesBack) {
    struct Case {
        const char* answer;
        bool ends;
    } cases[] = {{"n\r", true}, {"Y\r", true}, {"x\r", false}, {"\r", false}};
    for (const auto& c : cases) {
        CallerOnLine m;
        // The stream below lives in its own block, so the file is closed and complete on disk
        // before logoff runs.
        std::string chat = chat_file_path(*m);
        { std::ofstream(chat) << "JOHN DOE"; }
        m->comm_area->set_byte(chat::CommunicationsArea::kRingOffset + 20, 'X');   // port 2's ring
        m->comm_area->set_activity(1, chat::Activity::Busy);                         // and its code
        m.modem->caller_reply(kPrompt, c.answer);
        // "Y" takes a comment for the sysop first.
        m.modem->caller_reply(" 1: ", "bye for now\r");
        m.modem->caller_reply(" 2: ", "\r");
        logoff(*m);
        const std::string comments = m.t.folder.dir() + "COMMENTS.BBS";
        EXPECT_EQ(std::filesystem::exists(comments), c.answer[0] == 'Y') << c.answer;
        const std::string& sent = m.modem->to_caller;
        EXPECT_THAT(sent, ::testing::HasSubstr("Answering with other than \"Y\" or \"N\" returns to BBS:"));
        EXPECT_THAT(sent, ::testing::HasSubstr(kPrompt));
        EXPECT_EQ(m.hung_up(), c.ends) << c.answer;
        EXPECT_EQ(sent.find("Thanks for calling, JOHN DOE") != std::string::npos, c.ends) << c.answer;
        EXPECT_EQ(sent.find("Connect Time: 00:12:34") != std::string::npos, c.ends) << sent;
        // Ending the call removes the chat file, zeroes the ring byte and frees the activity code.
        // Going back must leave all three as they were, since the caller is still on the node.
        EXPECT_EQ(std::filesystem::exists(chat), !c.ends);
        EXPECT_EQ(m->comm_area->byte(chat::CommunicationsArea::kRingOffset + 20), c.ends ? 0 : 'X');
        EXPECT_EQ(m->comm_area->activity(1), c.ends ? chat::Activity::Free : chat::Activity::Busy) << c.answer;
    }
}

// Level 1 is asked even with comments switched off, while the sysop is not asked even with them
// on. Being asked does not decide the hang-up: every row ends the call.
TEST(Logoff, WhoIsAskedTheQuestion) {
    struct Case {
        const char* name;
        bool allow_comments;
        int level;
        bool warned;
        bool asked;
    } cases[] = {
        {"JOHN DOE", true, 5, false, true},
        {"JOHN DOE", false, 5, false, false},
        {"JOHN DOE", false, 1, false, true},
        {"SYS OP", true, 10, false, false},
        {"JOHN DOE", true, 5, true, false},   // the timed exit is under way
    };
    for (const auto& c : cases) {
        CallerOnLine m;
        m->call.caller_name = c.name;
        m->config.allow_comments = c.allow_comments;
        m->call.caller_level = c.level;
        // A warning time other than zero marks the timed exit as under way, and that alone
        // suppresses the question.
        if (c.warned) m->session.timed_event.warning_time = m.t.clock.local_seconds();
        m.modem->caller_reply(kPrompt, "n\r");
        logoff(*m);
        EXPECT_EQ(m.modem->to_caller.find(kPrompt) != std::string::npos, c.asked) << c.name << c.level;
        EXPECT_TRUE(m.hung_up());
    }
}

TEST(Logoff, TheGoodbyeTextIsShownWhenItChangedSinceTheLastCall) {
    struct Case {
        std::int64_t last_call_offset;   // from the file's time
        bool local;
        int level;
        bool shown;
    } cases[] = {{-86400, false, 5, true}, {86400, false, 5, false}, {-86400, true, 5, false},
                 {86400, false, 1, true},   // to a new caller everything is new
                 {86400, true, 1, false}};
    for (const auto& c : cases) {
        CallerOnLine m;
        std::string path = m.t.folder.dir() + "GOODBYE";
        { std::ofstream(path) << "COME BACK SOON\r\n"; }
        // The file's time is turned into local seconds, the scale previous_call uses. An offset of
        // -86400 puts the last call a day before the file was written, so the text counts as new;
        // +86400 puts it a day after.
        auto written = std::filesystem::last_write_time(path);
        auto utc = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::file_clock::to_sys(written).time_since_epoch()).count();
        m->user.previous_call = platform::to_local_seconds(utc) + c.last_call_offset;
        m->call.local_session = c.local;
        m->call.caller_level = c.level;
        // With comments off, the level 5 rows are not asked at all; the reply below serves the
        // level 1 rows, which still get the question.
        m->config.allow_comments = false;
        m.modem->caller_reply(kPrompt, "n\r");
        logoff(*m);
        EXPECT_EQ(m.modem->to_caller.find("COME BACK SOON") != std::string::npos, c.shown)
            << c.last_call_offset << " level " << c.level;
    }
}

// The hang-up after the goodbye takes seconds; the log keeps the connect time the caller saw.
TEST(Logoff, TheUserLogKeepsTheConnectTimeShown) {
    CallerOnLine m;
    begin_call_records(*m);
    m.modem->caller_reply(kPrompt, "n\r");
    logoff(*m);
    ASSERT_THAT(m.modem->to_caller, ::testing::HasSubstr("Connect Time: 00:12:34"));
    // Counting up to now would give at least 00:12:39, so 00:12:34 in the log shows that the time
    // from the goodbye was kept.
    m.t.clock.advance_ms(5'000);
    record_call_end(*m);
    std::string log = zq::testing::read_text(m.t.folder.dir() + "ZQ-BBS.LOG");
    // One call adds one record of 120 bytes with the connect time at offset 60. The second
    // record's time is therefore at 120 + 60 = 180.
    ASSERT_EQ(log.size(), 120u);
    EXPECT_EQ(log.substr(60, 8), "00:12:34");

    // A call that ended without the goodbye is timed when it is logged.
    begin_call_records(*m);
    // There is no logoff between these two calls, so the time kept from the first goodbye must not
    // carry over into the second record.
    record_call_end(*m);
    log = zq::testing::read_text(m.t.folder.dir() + "ZQ-BBS.LOG");
    ASSERT_EQ(log.size(), 240u);
    EXPECT_NE(log.substr(180, 8), "00:12:34");
}

TEST(Logoff, AFrontEndNodeEndsAfterTheCall) {
    CallerOnLine m;
    m->config.front_end_mode = true;
    m.modem->caller_reply(kPrompt, "N\r");
    // The program ends by exception, so reaching FAIL means logoff came back. The node is declared
    // outside the block, which lets its state be checked after the throw.
    try {
        logoff(*m);
        FAIL() << "logoff returned";
    } catch (const ProgramExit& exit) {
        EXPECT_EQ(exit.code, ExitCode::Normal);
    }
    // Both must have happened before the exception, because nothing in logoff runs after it.
    EXPECT_TRUE(m.hung_up());
    EXPECT_TRUE(m->session.call_recorded);
}

}  // namespace
}  // namespace zq::core
