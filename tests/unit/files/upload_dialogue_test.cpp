// An upload from the name to the records it leaves, by ASCII over a scripted line.
#include "files/upload_dialogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "file_section_fixture.h"
#include "files/file_database.h"
#include "files/hidden_files.h"
#include "formats/upload_description.h"
#include "serial/scripted_line.h"
#include "test_files.h"
#include "text_matchers.h"

namespace zq::files {
namespace {

// Puts a scripted line under the node with a remote caller on it: a test feeds the bytes of an
// upload through line, while a ScriptedDialogue answers the prompts.
class UploadTest : public testing::FileSectionTest {
protected:
    void SetUp() override {
        FileSectionTest::SetUp();
        auto scripted = std::make_unique<serial::ScriptedLine>(&node.clock);
        // The pointer is taken before ownership moves to node->com.device, and is valid only while
        // the node keeps that device.
        line = scripted.get();
        node->com.device = std::move(scripted);
        node->com.port_open = true;
        // A caller on the scripted line (the DEBUG word would turn the line off).
        node->run.debug_mode = 0;
        node->call.local_session = false;
        node->call.carrier = true;
        node->config.upload_bonus_divisor = 2;
        // The caller belongs to conference 3 and the board has five, so 4 is an existing number
        // that can be refused for lack of membership.
        node->user.record.set_member(3, true);
        node->config.conference_count = 5;
    }
    std::vector<std::uint8_t> read(const std::filesystem::path& p) { return zq::testing::read_bytes(p); }
    serial::ScriptedLine* line = nullptr;
};

TEST_F(UploadTest, AStoredUploadAndItsRecords) {
    // FILES1.BBS exists (empty), so the upload is added to it.
    file("FILES1.BBS", "");
    // The whole text is queued before the dialogue starts; the Ctrl-Z (0x1A) after it marks its
    // end.
    line->type("Hello, sysop.\r\n\x1a");
    // Indexes run one below the numbers: conference 3 is entry 2, and its mail section 7 is entry
    // 6 of the names, hence PILOTS in the list.
    node->config.conference_mail_section[2] = 7;
    node->config.section_name[6] = "PILOTS";
    // After the list, 4 is refused because the caller is no member, 3 is taken, and the empty
    // answer ends the description.
    zq::testing::ScriptedDialogue caller({"A", "notes.txt", "y", "y", "?", "4", "3", "Meeting notes", ""});
    std::int64_t allowance = node->call.time_allowance;
    EXPECT_EQ(upload_file(*node, caller), 0);
    const std::string& said = caller.transcript();
    // "?" lists the conferences that have a mail section, by its name.
    EXPECT_THAT(said, ::testing::HasSubstr("Which Conference (? to List): ?\r\n"
                                           "Conference Number 3 is: PILOTS                            \r\n"
                                           "No More Conferences\r\n"));
    EXPECT_THAT(said, ::testing::HasSubstr("You aren't a member of that Conference")) << said;
    EXPECT_THAT(said, ::testing::HasSubstr("Upload Successful-Thank you")) << said;

    auto stored = path("drive_d/FILES/UPLOADS/NOTES.TXT");
    ASSERT_TRUE(std::filesystem::exists(stored));
    auto content = read(stored);
    EXPECT_EQ(std::string(content.begin(), content.begin() + 15), "Hello, sysop.\r\n");
    EXPECT_TRUE(is_hidden(path("drive_d/FILES/UPLOADS"), "NOTES.TXT"));

    auto bytes = read(path("UPLOADS.DSC"));
    // Checked first because the span below claims 1195 bytes whatever the vector holds.
    ASSERT_EQ(bytes.size(), formats::UploadDescription::kSize);
    auto record = formats::UploadDescription::decode(std::span<const std::uint8_t, 1195>(bytes.data(), 1195));
    EXPECT_EQ(record.name.text(), "NOTES.TXT");
    EXPECT_EQ(record.uploader.text(), "JANE DOE");
    EXPECT_EQ(record.conference, 3);
    EXPECT_TRUE(record.is_private());
    EXPECT_EQ(record.size, 1024);   // a short file is stored as 1024
    EXPECT_EQ(record.description(), (std::vector<std::string_view>{"Meeting notes"}));

    EXPECT_EQ(node->user.record.uploads, 1);
    EXPECT_TRUE(node->stats.new_files);
    // One second of transfer: the time back, and the bonus of a divisor of 2 (1 + 1 / 2) banked.
    EXPECT_EQ(node->call.time_allowance, allowance + 1 + 1);
    EXPECT_EQ(node->user.record.bonus_today, 1u);

    auto scan = DatabaseReader::open(path("FILES1.BBS"));
    ASSERT_TRUE(scan);
    DatabaseScan items(std::move(*scan));
    auto directory = items.next();
    auto added = items.next();
    ASSERT_TRUE(directory && added);
    EXPECT_EQ(directory->directory, "D:\\FILES\\UPLOADS\\");
    EXPECT_EQ(added->name, "NOTES.TXT");
    // The database holds the stored file's true size, unlike the description, where a short file
    // is raised to 1024.
    EXPECT_EQ(added->file.size, static_cast<std::int32_t>(content.size()));
}

TEST_F(UploadTest, AnUploadThatStoredNothingLeavesNothing) {
    // With the carrier gone no upload arrives. The command still returns 0, so the missing file,
    // record and count are what show that nothing was stored.
    line->set_carrier(false);
    zq::testing::ScriptedDialogue caller({"X", "EMPTY.TXT", "n", "n", ""});
    EXPECT_EQ(upload_file(*node, caller), 0);
    EXPECT_FALSE(std::filesystem::exists(path("drive_d/FILES/UPLOADS/EMPTY.TXT")));
    EXPECT_FALSE(std::filesystem::exists(path("UPLOADS.DSC")));
    EXPECT_EQ(node->user.record.uploads, 0);
    EXPECT_THAT(caller.transcript(), ::testing::Not(::testing::HasSubstr("Upload Successful")));
}

// UPLOADS.DSC held by another node is waited for; the record follows once it is free. Any other
// failure abandons the record.
TEST_F(UploadTest, DescriptionsWaitForAnotherNode) {
    formats::UploadDescription record;
    record.name.set("LATE.ZIP");
    // DenyAll keeps the store below from opening the file until the handle is closed, as another
    // node's use of it would.
    auto held = platform::share_open(path("UPLOADS.DSC"), {platform::Access::ReadWrite, platform::Share::DenyAll,
                                                             platform::Create::IfMissing});
    ASSERT_TRUE(held);
    // The release has to come from a second thread, since the store waits on this one. The delay
    // lets the store meet the held file first and print its waiting message.
    std::thread other_node([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held->close();
    });
    zq::testing::ScriptedDialogue caller;
    EXPECT_EQ(store_upload_description(*node, caller, record), 0);
    other_node.join();
    EXPECT_THAT(caller.transcript(), ::testing::HasSubstr("File in use by another caller-Waiting for File Access"));
    // Exactly one record's length: the wait neither lost nor doubled the write.
    EXPECT_EQ(std::filesystem::file_size(path("UPLOADS.DSC")), formats::UploadDescription::kSize);

    std::filesystem::remove(path("UPLOADS.DSC"));
    // A directory of that name makes the open fail for a reason other than sharing, so the store
    // gives up with an error instead of waiting.
    std::filesystem::create_directory(path("UPLOADS.DSC"));
    zq::testing::ScriptedDialogue second;
    EXPECT_NE(store_upload_description(*node, second, record), 0);
    EXPECT_THAT(second.transcript(), ::testing::HasSubstr("(UPLOADS.DSC)-Abort")) << second.transcript();
}

}  // namespace
}  // namespace zq::files
