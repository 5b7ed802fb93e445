// The sysop's changes to callers' records: who may set what, the write under the file's lock,
// deletion with the caller's messages, new callers and conferences.
#include "sysop/caller_editor.h"

#include <gtest/gtest.h>

#include "../messages/mail_fixture.h"
#include "messages/section_files.h"
#include "scripted_dialogue.h"
#include "test_files.h"
#include "test_node.h"

namespace zq::sysop {
namespace {

using formats::UserRecord;

// The counters, reserved bytes and hash bytes are not zero, so a test that compares whole records
// notices when an edit drops or moves one. The level is narrowed to one byte.
UserRecord caller(std::string_view name, int level) {
    UserRecord record;
    record.name.assign(name);
    record.level = static_cast<std::uint8_t>(level);
    record.city.assign("SPRINGFIELD");
    record.uploads = 4;
    // Bytes the editor has no business with, to see that they survive.
    record.reserved_87 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    record.password_hash[0] = 2;
    record.password_hash[40] = 0xEE;
    return record;
}

class CallerEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        node->config.user_file_name = "USERS.BBS";
        node->config.sysop_name = "THE SYSOP";
        node->config.sysop_name_upper = "THE SYSOP";
        node->call.caller_name = "THE SYSOP";
        node->call.caller_level = 10;
        node->call.local_session = true;
    }
    // Replaces the whole file with the encoded records end to end and no header before them, so a
    // record's number is its place in the vector counted from 1.
    void write_users(const std::vector<UserRecord>& records) {
        std::vector<std::uint8_t> bytes;
        for (const auto& record : records) {
            auto encoded = record.encode();
            bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        }
        zq::testing::write_bytes(users_path(), bytes);
    }
    std::filesystem::path users_path() { return node.folder.path() / "USERS.BBS"; }
    std::vector<std::uint8_t> users_bytes() { return zq::testing::read_bytes(users_path()); }
    // Numbers start at 1: record 2 is read from byte (2 - 1) * 256 = 256. The span is built from a
    // bare pointer, so the number must name a record that write_users put there.
    UserRecord stored(std::int32_t number) {
        auto bytes = users_bytes();
        return UserRecord::decode(std::span<const std::uint8_t, 256>(bytes.data() + (number - 1) * 256, 256));
    }
    bool said(std::string_view what) { return dialogue.transcript().find(what) != std::string::npos; }

    zq::testing::TestNode node;
    zq::testing::ScriptedDialogue dialogue;
};

// Each row makes one edit and compares the level it returns, where an empty result means that no
// change was granted. The second answer, "n", is there for the last row, where an empty level
// leads to the question about deletion.
TEST_F(CallerEditorTest, WhoMaySetWhichLevel) {
    struct Case {
        int editor_level;
        bool sysop_at_console;
        int record_level;
        std::string typed;
        std::optional<int> result;
        const char* why;
    };
    const Case cases[] = {
        {9, false, 5, "10", std::nullopt, "an assistant cannot raise a caller above 3"},
        {9, false, 5, "2", 2, "an assistant sets 1-3"},
        {9, false, 10, "1", std::nullopt, "an assistant cannot demote the sysop"},
        {9, false, 9, "3", std::nullopt, "nor another assistant"},
        {10, false, 10, "4", 4, "the sysop's level sets any"},
        {10, false, 5, "5", std::nullopt, "the same level is no change"},
        {10, true, 3, "", std::nullopt, "Enter asks for deletion, answered N"},
    };
    for (const Case& c : cases) {
        zq::testing::ScriptedDialogue editor({c.typed, "n"});
        CallerEdit edit = edit_caller(editor, caller("JOHN SMITH", c.record_level),
                                      {.level = c.editor_level, .sysop_at_console = c.sysop_at_console});
        EXPECT_EQ(edit.level, c.result) << c.why;
        EXPECT_FALSE(edit.remove) << c.why;
    }
}

TEST_F(CallerEditorTest, OnlyTheSysopAtTheConsoleDeletes) {
    UserRecord kept = caller("JOHN SMITH", 5);
    // The flag warns but does not forbid: the sysop at the console sees the warning before the
    // question, and his "y" still sets remove.
    kept.keep = 1;
    for (EditorRights editor : {EditorRights{10, false}, EditorRights{9, false}}) {
        zq::testing::ScriptedDialogue remote({"0", "y"});
        EXPECT_FALSE(edit_caller(remote, kept, editor).remove);
        EXPECT_NE(remote.transcript().find("Caller Must be SYSOP and in LOCAL Mode to Delete User. Abort."),
                  std::string::npos);
    }
    zq::testing::ScriptedDialogue local({"0", "y"});
    EXPECT_TRUE(edit_caller(local, kept, {10, true}).remove);
    EXPECT_NE(local.transcript().find("WARNING! This caller has been flagged as NOT to be deleted!\r\n"
                                      "Delete User (y/N)? "),
              std::string::npos);
}

// Caller 300 sits at byte 76 544; the change takes the record as the file holds it then, and
// only its level byte changes.
TEST_F(CallerEditorTest, ALevelChangeWritesOnlyTheLevelByte) {
    std::vector<UserRecord> records;
    for (int i = 1; i < 300; ++i) records.push_back(caller("CALLER " + std::to_string(i), 2));
    records.push_back(caller("JOHN SMITH", 2));
    write_users(records);
    auto before = users_bytes();
    // The name is typed in small letters while the record holds capitals, so the lookup has to
    // ignore case. The empty line at the end finishes the round of names.
    for (const char* answer : {"john smith", "7", ""}) dialogue.answer(answer);
    change_access_levels(*node, dialogue);
    EXPECT_TRUE(said("City:           SPRINGFIELD, State: , Zip: ")) << dialogue.transcript();
    auto after = users_bytes();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[76544 + 71], 7);
    // The level is byte 71 of a record. Once its old value is put back the two files must match in
    // full, which shows that no other byte of the 300 records moved.
    after[76544 + 71] = before[76544 + 71];
    EXPECT_EQ(after, before);
}

TEST_F(CallerEditorTest, AChangeNeverUndoesAnotherNodesWrite) {
    write_users({caller("ANN LEE", 5), caller("JOHN SMITH", 2)});
    // The copy the editor decided on. It is passed along with the record number, so that the edit
    // can be held against what the file contains by then.
    UserRecord seen = stored(2);
    // Another node logs the caller off meanwhile.
    UserRecord later = seen;
    later.uploads = 9;
    later.seconds_today = 1234;
    write_users({caller("ANN LEE", 5), later});
    // The new uploads and seconds do not stop the edit, and only the level changes in the record
    // now in the file. Writing back the older copy would return uploads to 4.
    EXPECT_TRUE(apply_caller_edit(*node, dialogue, 2, seen, {.level = 6, .remove = false}));
    EXPECT_EQ(stored(2).uploads, 9);
    EXPECT_EQ(stored(2).seconds_today, 1234u);
    EXPECT_EQ(stored(2).level, 6);

    // The record went to somebody else: nothing is written.
    write_users({caller("ANN LEE", 5), caller("NEW CALLER", 1)});
    auto before = users_bytes();
    EXPECT_FALSE(apply_caller_edit(*node, dialogue, 2, seen, {.level = 6, .remove = false}));
    EXPECT_EQ(users_bytes(), before);
    EXPECT_TRUE(said("Caller Record Changed by Another Node-Abort"));
}

TEST_F(CallerEditorTest, DeletingACallerClearsTheRecordAndHisMessages) {
    write_users({caller("ANN LEE", 5), caller("JOHN SMITH", 2)});
    std::vector<messages::testing::Msg> mail{{1, "JOHN SMITH", "ALL", "hi", "a\r"},
                                             {2, "ANN LEE", "JOHN SMITH", "re", "b\r"},
                                             {3, "ANN LEE", "ALL", "other", "c\r"}};
    zq::testing::write_bytes(node.folder / "SEC01", messages::testing::section_of(mail));
    for (const char* answer : {"JOHN SMITH", "0", "y", ""}) dialogue.answer(answer);
    change_access_levels(*node, dialogue);

    EXPECT_TRUE(said("Deleting User's Messages")) << dialogue.transcript();
    // The slot is overwritten with a blank record and not cut out of the file, so the other
    // records keep their numbers.
    EXPECT_EQ(stored(2).encode(), UserRecord{}.encode());
    EXPECT_EQ(stored(1).name.text(), "ANN LEE");
    auto section = zq::testing::read_bytes(node.folder / "SEC01");
    // Byte 55 of a message header is the deletion mark: 1 for the message he wrote and the one he
    // received, 0 for the one that has nothing to do with him.
    for (std::size_t i = 0; i < mail.size(); ++i)
        EXPECT_EQ(section[messages::testing::header_offset(mail, i) + 55], i < 2 ? 1 : 0) << i;
}

TEST_F(CallerEditorTest, UpdateWalksTheNewCallers) {
    write_users({caller("NEW ONE", 1), caller("OLD HAND", 5), caller("NEW TWO", 1)});
    // The answers go to the two callers of level 1 in file order: NEW ONE is raised to 3, and the
    // empty answer leaves NEW TWO at 1.
    for (const char* answer : {"3", ""}) dialogue.answer(answer);
    update_new_callers(*node, dialogue);
    const std::string& said_text = dialogue.transcript();
    EXPECT_NE(said_text.find("Caller Name:    NEW ONE"), std::string::npos) << said_text;
    EXPECT_NE(said_text.find("Caller Name:    NEW TWO"), std::string::npos);
    EXPECT_EQ(said_text.find("OLD HAND"), std::string::npos);
    EXPECT_TRUE(said("No More Callers Found"));
    EXPECT_EQ(stored(1).level, 3);
    EXPECT_EQ(stored(3).level, 1);
}

TEST_F(CallerEditorTest, JoinSetsAndClearsOneMembership) {
    node->config.conference_count = 12;
    write_users({caller("JOHN SMITH", 5)});
    for (const char* answer : {"JOHN SMITH", "10", "1", "JOHN SMITH", "0", "1", ""}) dialogue.answer(answer);
    join_conference_for_caller(*node, dialogue);
    UserRecord record = stored(1);
    EXPECT_TRUE(record.member_of(10));
    // Conference 10 is bit (10 - 1) % 8 = 1 of byte (10 - 1) / 8 = 1, which gives 0x02 in the
    // middle byte.
    EXPECT_EQ(record.conferences, (std::array<std::uint8_t, 3>{0, 0x02, 0}));
    // With that bit taken out in memory the record must equal the one first written, so nothing
    // else in it was touched.
    record.set_member(10, false);
    EXPECT_EQ(record.encode(), caller("JOHN SMITH", 5).encode());
}

}  // namespace
}  // namespace zq::sysop
