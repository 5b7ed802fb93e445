/*
 * Runs questionnaires through a scripted caller and checks the saved answers byte for byte.
 * QuestionBoard writes QUESTA, in which a "~" ends a question, and run() hands the caller to
 * answer_questionnaire. The first reply picks the questionnaire's letter, one reply follows for
 * each question, and the last one confirms, repeats or aborts. Only a confirmed set is put at the
 * front of ANSWERSA.BBS and raises new_answers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "bulletins/questionnaire.h"
#include "platform/clock.h"
#include "scripted_dialogue.h"
#include "test_files.h"
#include "test_node.h"

namespace zq::bulletins {
namespace {

using testing::ScriptedDialogue;
using testing::TestNode;

struct QuestionBoard {
    TestNode t;
    std::filesystem::path answers = t.folder.path() / "ANSWERSA.BBS";

    QuestionBoard() {
        t->call.caller_name = "JOHN DOE";
        // Three lines ask something; the last has no "~" and is only shown. The semicolon checks
        // that it splits neither a question nor an answer.
        testing::write_text(t.folder.path() / "QUESTA", "Your age?~\r\nYour city?~\r\nSay: one; two~\r\nThanks!\r\n");
    }
    int run(ScriptedDialogue& caller) { return answer_questionnaire(*t, caller); }
    // The padding is written out for JOHN DOE, so this matches only that name.
    std::string caller_line() const {
        return "\r\nCaller: JOHN DOE                               Time: " + platform::date_text(t.clock.local_seconds()) +
               "\r\n";
    }
};

TEST(Questionnaire, AnswersSavedNewestFirstByteForByte) {
    QuestionBoard b;
    testing::write_text(b.answers, "earlier answers\r\n");
    // A temporary left by a save that died must not leak its bytes (or its looser mode) into the new file.
    testing::write_text(b.t.folder.path() / "ANSWERSA.TMP", std::string(500, 'z'));
    std::filesystem::permissions(b.t.folder.path() / "ANSWERSA.TMP", std::filesystem::perms(0666));
    // "N" asks every question again; the second answers are the ones kept.
    ScriptedDialogue caller({"a", "40", "Paris", "x", "N", "41", "Rome", "one; two", "y"});
    EXPECT_EQ(b.run(caller), 0);

    EXPECT_EQ(testing::read_text(b.answers),
              b.caller_line() + "Qstn 1: 41\r\nQstn 2: Rome\r\nQstn 3: one; two\r\nearlier answers\r\n");
    EXPECT_FALSE(std::filesystem::exists(b.t.folder.path() / "ANSWERSA.TMP"));
    EXPECT_TRUE(b.t->stats.new_answers);
    const std::string& said = caller.transcript();
    EXPECT_NE(said.find("Select Option (Depress [Enter] for None): \r\nYour age?40\r\nYour city?Paris\r\n"
                        "Say: one; twox\r\nThanks!\r\nIs this Information Correct (Yes/No/Abort)? N\r\nYour age?41\r\n"),
              std::string::npos);

    struct stat info {};
    ASSERT_EQ(::stat(b.answers.c_str(), &info), 0);
    // The stale temporary was set to 0666, so passing here means that its mode was not carried
    // over.
    EXPECT_EQ(info.st_mode & 0777 & ~0660, 0u);
}

TEST(Questionnaire, NothingSaved) {
    struct Case {
        const char* what;
        std::deque<std::string> answers;
        std::string caller_name;
        // 0 means a questionnaire was run, even if nothing was kept; 1 means that none was chosen
        // or found.
        int result;
        std::string said;
    };
    const Case cases[] = {
        {"abort", {"A", "1", "2", "3", "x", "a"}, "JOHN DOE", 0, ""},
        {"short name", {"A", "1", "2", "3", "y"}, "BOB ", 0, "Abort - Application Data Not Saved"},
        {"no choice", {"\r"}, "JOHN DOE", 1, ""},
        {"not a letter", {"/"}, "JOHN DOE", 1, ""},
        {"missing questionnaire", {"b"}, "JOHN DOE", 1, "Can't Find List B"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QuestionBoard b;
        b.t->call.caller_name = k.caller_name;
        ScriptedDialogue caller(k.answers);
        EXPECT_EQ(b.run(caller), k.result);
        EXPECT_FALSE(std::filesystem::exists(b.answers));
        // An empty `said` is found at position 0, so it places no demand on the transcript.
        EXPECT_NE(caller.transcript().find(k.said), std::string::npos);
        EXPECT_FALSE(b.t->stats.new_answers);
    }
}

TEST(Questionnaire, AsManyQuestionsAsTheTextHolds) {
    QuestionBoard b;
    std::string text;
    // The replies end up as the choice, 40 answers and the final "Y", 42 in all.
    std::deque<std::string> replies{"A"};
    std::string expected = b.caller_line();
    for (int k = 1; k <= 40; ++k) {
        text += "Q" + std::to_string(k) + "?~\r\n";
        replies.push_back("answer " + std::to_string(k));
        expected += "Qstn " + std::to_string(k) + ": answer " + std::to_string(k) + "\r\n";
    }
    replies.push_back("Y");
    testing::write_text(b.t.folder.path() / "QUESTA", text);
    ScriptedDialogue caller(replies);
    EXPECT_EQ(b.run(caller), 0);
    EXPECT_EQ(testing::read_text(b.answers), expected);

    // Without any "~" nothing is asked, and "Y" saves the caller line alone.
    QuestionBoard plain;
    testing::write_text(plain.t.folder.path() / "QUESTA", "Just a notice.\r\n");
    ScriptedDialogue reader({"A", "Y"});
    EXPECT_EQ(plain.run(reader), 0);
    EXPECT_EQ(testing::read_text(plain.answers), plain.caller_line());
}

TEST(Questionnaire, AnswerRoomEndsAtColumnSeventy) {
    QuestionBoard b;
    // The intro shows that only the question's own line counts towards the column, and the missing
    // line end that a "~" at the very end of the file still asks.
    testing::write_text(b.t.folder.path() / "QUESTA", "Intro line\r\nName, as it should appear on the list of members: ~");
    ScriptedDialogue caller({"A", std::string(80, 'n'), "Y"});
    EXPECT_EQ(b.run(caller), 0);
    // The prompt is 50 characters: 20 are left on the line.
    EXPECT_EQ(testing::read_text(b.answers), b.caller_line() + "Qstn 1: " + std::string(20, 'n') + "\r\n");
}

TEST(Questionnaire, OnlyLettersNameAQuestionnaire) {
    // 0 stands for no letter. '[' directly follows 'Z', and '\xC1' is 'A' with its high bit set,
    // so a loose range test or a 7-bit mask would let them in.
    const std::pair<char, char> cases[] = {
        {'A', 'A'}, {'z', 'Z'}, {'/', 0}, {'.', 0}, {'1', 0}, {'[', 0}, {'\0', 0}, {'\xC1', 0},
    };
    for (const auto& [key, letter] : cases) {
        SCOPED_TRACE(static_cast<int>(key));
        EXPECT_EQ(questionnaire_letter(key), letter != 0 ? std::optional<char>(letter) : std::nullopt);
    }
}

}  // namespace
}  // namespace zq::bulletins
