// Reading and killing the comment and answer files.
#include "sysop/sysop_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "scripted_dialogue.h"
#include "test_files.h"
#include "test_node.h"

namespace zq::sysop {
namespace {

// The scripted caller, with something happening on another node while the sysop decides.
class DecidingSysop final : public io::CallerDialogue {
public:
    // The script is moved in, and an empty meanwhile, given as nullptr, means that nothing happens
    // while the sysop decides.
    DecidingSysop(std::deque<std::string> answers, std::function<void()> meanwhile)
        : script_(std::move(answers)), meanwhile_(std::move(meanwhile)) {}
    const std::string& transcript() const { return script_.transcript(); }

    // Everything except ask_yes_no goes straight to the script, so a test gets the same transcript
    // and answers as with a plain ScriptedDialogue.
    bool connected() override { return script_.connected(); }
    void put_text(std::string_view text) override { script_.put_text(text); }
    void put_line(std::string_view text) override { script_.put_line(text); }
    void new_line() override { script_.new_line(); }
    void put_line_paged(std::string_view text) override { script_.put_line_paged(text); }
    void start_listing() override { script_.start_listing(); }
    bool output_stopped() override { return script_.output_stopped(); }
    void set_colour(int code) override { script_.set_colour(code); }
    void clear_screen() override { script_.clear_screen(); }
    std::string ask(std::string_view prompt, std::size_t maximum, io::Echo echo) override {
        return script_.ask(prompt, maximum, echo);
    }
    // The hook runs before the answer is taken, which is the gap between showing a file and
    // killing it. It runs at every yes/no question, not just the first. The check is needed
    // because calling an empty std::function throws.
    char ask_yes_no(std::string_view prompt) override {
        if (meanwhile_) meanwhile_();
        return script_.ask_yes_no(prompt);
    }
    std::int32_t ask_number(std::string_view prompt, std::int32_t largest) override {
        return script_.ask_number(prompt, largest);
    }
    std::uint8_t get_key(io::KeyMode mode) override { return script_.get_key(mode); }
    void wait_for_enter() override { script_.wait_for_enter(); }

private:
    zq::testing::ScriptedDialogue script_;
    std::function<void()> meanwhile_;
};

class SysopFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        node->config.sysop_name = "THE SYSOP";
        node->config.sysop_name_upper = "THE SYSOP";
        node->call.caller_name = "THE SYSOP";
        node->call.caller_level = 10;
        node->call.local_session = true;
        node->stats.new_comments = true;
    }
    std::filesystem::path comments() { return node.folder / "COMMENTS.BBS"; }
    zq::testing::TestNode node;
};

// Reading and killing together must leave no file, no notice of new comments, and the flag that
// they were read.
TEST_F(SysopFilesTest, TheSysopKillsTheCommentsHeRead) {
    node.folder.write("COMMENTS.BBS", "Goodbye  -- Comment from A B\n\rhello\r\n");
    DecidingSysop sysop({"y"}, nullptr);
    read_comments(*node, sysop);
    EXPECT_FALSE(std::filesystem::exists(comments())) << sysop.transcript();
    EXPECT_FALSE(node->stats.new_comments);
    EXPECT_TRUE(node->stats.read_comments);
}

// A comment saved on another node after the showing replaces the file: the kill leaves it.
TEST_F(SysopFilesTest, ACommentThatArrivedMeanwhileIsNotKilled) {
    node.folder.write("COMMENTS.BBS", "old comment\r\n");
    const std::string newer = "new comment\r\nold comment\r\n";
    // The newer text is written under another name and renamed over COMMENTS.BBS, so that name
    // then leads to a different file. The sysop's "y" was about the old one, and the whole new
    // file must survive it.
    DecidingSysop sysop({"y"}, [&] {
        node.folder.write("COMMENTS.TMP", newer);
        std::filesystem::rename(node.folder / "COMMENTS.TMP", comments());
    });
    read_comments(*node, sysop);
    EXPECT_EQ(zq::testing::read_text(comments()), newer);
    EXPECT_NE(sysop.transcript().find("File Changed Since Shown-Not Killed"), std::string::npos);
}

TEST_F(SysopFilesTest, AnswersAreChosenByLetterOnly) {
    node.folder.write("ANSWERSB.BBS", "Qstn 1: x\r\n");
    // None of these is a letter, so the question about killing must not appear. The spare "y"
    // would confirm a kill if it came up after all.
    for (const char* typed : {"/", "1", "."}) {
        DecidingSysop sysop({typed, "y"}, nullptr);
        read_answers(*node, sysop);
        EXPECT_EQ(sysop.transcript().find("Kill"), std::string::npos) << typed;
    }
    // A valid letter without a file gives the "File Empty" notice. Below, a small "b" reaches
    // ANSWERSB.BBS, and "n" leaves it in place.
    DecidingSysop missing({"c"}, nullptr);
    read_answers(*node, missing);
    EXPECT_NE(missing.transcript().find("File Empty"), std::string::npos);
    DecidingSysop sysop({"b", "n"}, nullptr);
    read_answers(*node, sysop);
    EXPECT_NE(sysop.transcript().find("Kill (y/N)? "), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(node.folder / "ANSWERSB.BBS"));
}

}  // namespace
}  // namespace zq::sysop
