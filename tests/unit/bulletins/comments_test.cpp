/*
 * Tests how comments reach COMMENTS.BBS, newest first, by way of COMMENTS.TMP. CommentBoard holds
 * a node with both paths, and leave() plays a scripted caller through leave_comment and returns
 * what that caller saw. The new comment comes first, the old ones follow it up to a cap, and the
 * temporary file is gone after a successful save. That file also keeps callers apart: one who
 * finds it held is turned away, while a comment that cannot be merged waits in it for the next
 * attempt.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <regex>
#include <thread>

#include "bulletins/comments.h"
#include "platform/share_file.h"
#include "scripted_dialogue.h"
#include "test_files.h"
#include "test_node.h"

namespace zq::bulletins {
namespace {

using testing::ScriptedDialogue;
using testing::TestNode;

struct CommentBoard {
    // t comes first because members are initialised in order and both paths are built from its
    // folder.
    TestNode t;
    std::filesystem::path comments = t.folder.path() / "COMMENTS.BBS";
    std::filesystem::path temporary = t.folder.path() / "COMMENTS.TMP";

    CommentBoard() {
        t->call.caller_name = "JOHN DOE";
        t->call.caller_level = 2;
    }
    // The transcript of a comment typed as `lines` (an empty string ends it early).
    std::string leave(CommentReason reason, std::deque<std::string> lines) {
        ScriptedDialogue caller(std::move(lines));
        leave_comment(*t, caller, reason);
        return caller.transcript();
    }
    // Uses the clock's present time, so take the header before advancing the clock if it belongs
    // to an earlier comment.
    std::string header(CommentReason reason) const {
        return comment_header(reason, "JOHN DOE", t.clock.local_seconds());
    }
};

TEST(Comments, NewestFirstWithTheHeaderByteForByte) {
    CommentBoard b;
    testing::write_text(b.comments, "older comment\r\n");
    std::string said = b.leave(CommentReason::Goodbye, {"Nice board", "see you", ""});

    EXPECT_EQ(b.header(CommentReason::Goodbye), "Goodbye  -- Comment from JOHN DOE, Time: Wed Dec 23 13:51:59 2026\n\r");
    // The header ends in \n\r while the typed lines end in \r\n, and both orders are part of the
    // expected bytes.
    EXPECT_EQ(testing::read_text(b.comments), b.header(CommentReason::Goodbye) + "Nice board\r\nsee you\r\nolder comment\r\n");
    EXPECT_FALSE(std::filesystem::exists(b.temporary));
    EXPECT_NE(said.find("Enter comment to 50 lines-Enter empty line to quit\r\n\r\n 1: Nice board\r\n 2: see you\r\n 3: "),
              std::string::npos);
    EXPECT_NE(said.find("Saving Comment..."), std::string::npos);
    EXPECT_TRUE(b.t->stats.new_comments);
}

TEST(Comments, LineCountsAndAnEmptyComment) {
    CommentBoard b;
    // A 5-line reason stops after line 5 even when it is not empty; the sixth answer is never asked.
    std::string said = b.leave(CommentReason::Conference, {"1", "2", "3", "4", "5", "6"});
    EXPECT_EQ(said.find(" 6: "), std::string::npos);
    EXPECT_EQ(testing::read_text(b.comments), b.header(CommentReason::Conference) + "1\r\n2\r\n3\r\n4\r\n5\r\n");

    // An empty first line writes nothing, not even a header, and leaves the file as it was.
    CommentBoard empty;
    testing::write_text(empty.comments, "kept\r\n");
    empty.leave(CommentReason::MainMenu, {""});
    EXPECT_EQ(testing::read_text(empty.comments), "kept\r\n");
    EXPECT_FALSE(std::filesystem::exists(empty.temporary));
    EXPECT_FALSE(empty.t->stats.new_comments);
}

TEST(Comments, WhoMayLeaveOne) {
    struct Case {
        CommentReason reason;
        bool allowed_setting;
        int level;
        bool asked;
    };
    // With the setting off, the menu, goodbye and chat reasons are refused at higher levels, while
    // conference, illegal logon and caller data still pass. Level 1 passes even for a reason
    // outside both groups.
    const Case cases[] = {
        {CommentReason::MainMenu, true, 2, true},
        {CommentReason::MainMenu, false, 2, false},
        {CommentReason::MainMenu, false, 1, true},   // a new caller may always leave one
        {CommentReason::Goodbye, false, 5, false},
        {CommentReason::Chat, false, 5, false},
        {CommentReason::Conference, false, 5, true},
        {CommentReason::IllegalLogon, false, 5, true},
        {CommentReason::CallerData, false, 5, true},
        {CommentReason::Password, true, 5, false},   // outside the listed reasons: new callers only
        {CommentReason::Password, false, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(comment_reason_text(k.reason)) + " level " + std::to_string(k.level));
        CommentBoard b;
        b.t->config.allow_comments = k.allowed_setting;
        b.t->call.caller_level = k.level;
        std::string said = b.leave(k.reason, {"text", ""});
        EXPECT_EQ(said.find("Enter comment to") != std::string::npos, k.asked);
        EXPECT_EQ(std::filesystem::exists(b.comments), k.asked);
        if (k.asked) {
            // rfind with position 0 can match only at the start, so this checks that the file
            // begins with the reason.
            EXPECT_EQ(testing::read_text(b.comments).rfind(comment_reason_text(k.reason), 0), 0u);
        }
    }
    CommentBoard gone;
    ScriptedDialogue caller({"text", ""});
    caller.hang_up();
    leave_comment(*gone.t, caller, CommentReason::MainMenu);
    EXPECT_EQ(caller.transcript(), "");
}

TEST(Comments, OlderCommentsAreCutAtTheCap) {
    CommentBoard b;
    std::string old(45'000, 'x');
    testing::write_text(b.comments, old);
    b.leave(CommentReason::MainMenu, {"new", ""});
    // The cap applies to the old text alone: of 45,000 bytes the first 40,000 stay and the last
    // 5,000, which are the oldest, go. The new comment comes on top of that.
    const std::string kept = b.header(CommentReason::MainMenu) + "new\r\n" + old.substr(0, 40'000);
    EXPECT_EQ(testing::read_text(b.comments), kept + "\r\nFILE TRUNCATED HERE\r\n");

    // A file of exactly the cap has nothing cut, so no notice.
    CommentBoard whole;
    testing::write_text(whole.comments, std::string(40'000, 'y'));
    whole.leave(CommentReason::MainMenu, {"new", ""});
    EXPECT_EQ(testing::read_text(whole.comments),
              whole.header(CommentReason::MainMenu) + "new\r\n" + std::string(40'000, 'y'));
}

TEST(Comments, FilesHeldByAnotherNode) {
    CommentBoard b;
    std::string first;
    // DenyAll plays the part of another node's lock; closing the handle at the end of each block
    // releases it.
    const platform::OpenMode held{platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::IfMissing};
    {
        // Another caller is writing a comment: this one is turned away and nothing changes.
        auto other = platform::share_open(b.temporary, held);
        ASSERT_TRUE(other.ok());
        std::string said = b.leave(CommentReason::MainMenu, {"lost?", ""});
        EXPECT_NE(said.find("The required file is in use by another caller\r\nPlease wait a bit and try again\r\n"),
                  std::string::npos);
        EXPECT_EQ(said.find("Enter comment"), std::string::npos);
    }
    {
        // The sysop holds the comments: the new one waits in COMMENTS.TMP ...
        testing::write_text(b.comments, "old\r\n");
        auto sysop = platform::share_open(b.comments, held);
        ASSERT_TRUE(sysop.ok());
        // Saved now because the clock moves on before the merge, and the waiting comment must keep
        // its original time.
        first = b.header(CommentReason::MainMenu);
        std::string said = b.leave(CommentReason::MainMenu, {"first", ""});
        EXPECT_NE(said.find("Waiting for File Access...\r\nUnable to Access File-Abort\r\n"), std::string::npos);
        EXPECT_EQ(testing::read_text(b.temporary), first + "first\r\n");
    }
    // ... and goes in front of the next one, which finds the file free. Nothing is lost.
    b.t.clock.advance_ms(60'000);
    b.leave(CommentReason::MainMenu, {"second", ""});
    EXPECT_EQ(testing::read_text(b.comments), first + "first\r\n" + b.header(CommentReason::MainMenu) + "second\r\nold\r\n");
    EXPECT_FALSE(std::filesystem::exists(b.temporary));
}

TEST(Comments, TwoNodesAtOnceLoseNone) {
    constexpr int kEach = 150;
    CommentBoard first;
    CommentBoard second;
    // The boards keep separate nodes and clocks, so the two threads meet only in the files of this
    // folder.
    second.t->config.bbs_path = first.t->config.bbs_path;
    second.t->call.caller_name = "MARY ROE";
    auto write_all = [](CommentBoard& b, const char* tag) {
        // i advances only after a comment was taken, so a caller who is turned away retries the
        // same number.
        for (int i = 0; i < kEach;) {
            std::string text = tag + std::to_string(i);
            // A caller turned away because the other is writing tries again.
            if (b.leave(CommentReason::MainMenu, {text, ""}).find("in use by another caller") == std::string::npos) ++i;
        }
    };
    // std::thread copies its arguments, so std::ref is needed to hand over the boards themselves.
    // Both joins must come before the final merge and read.
    std::thread one(write_all, std::ref(first), "A");
    std::thread two(write_all, std::ref(second), "B");
    one.join();
    two.join();
    // A comment left in COMMENTS.TMP (the old file was held too long) is merged by the next attempt.
    first.leave(CommentReason::MainMenu, {""});

    const std::string all = testing::read_text(first.comments);
    for (const char* tag : {"A", "B"}) {
        for (int i = 0; i < kEach; ++i) {
            // The header's closing \n\r and the line's own \r\n enclose the text, so "A1" cannot
            // match inside "A10".
            const std::string line = "\n\r" + std::string(tag) + std::to_string(i) + "\r\n";
            std::size_t at = all.find(line);
            EXPECT_NE(at, std::string::npos) << line;
            // Searching from one past the first hit finds a duplicate. If the line was missing,
            // npos + 1 wraps to 0 and the search fails again, so only the check above reports it.
            EXPECT_EQ(all.find(line, at + 1), std::string::npos) << line;
        }
    }
    // .{24} covers a time such as "Wed Dec 23 13:51:59 2026". The count of 300 also catches a
    // comment saved without its header.
    std::regex header("Mainmenu  -- Comment from (JOHN DOE|MARY ROE), Time: .{24}\n\r");
    EXPECT_EQ(std::distance(std::sregex_iterator(all.begin(), all.end(), header), std::sregex_iterator()), 2 * kEach);
}

TEST(Comments, TheFileKeepsCallersAddressesFromOthers) {
    CommentBoard b;
    b.leave(CommentReason::MainMenu, {"private", ""});
    struct stat info {};
    ASSERT_EQ(::stat(b.comments.c_str(), &info), 0);
    // The mask removes read and write for owner and group, so mode 0660 gives 0 while 0664 leaves
    // 04 and fails.
    EXPECT_EQ(info.st_mode & 0777 & ~0660, 0u);
}

}  // namespace
}  // namespace zq::bulletins
