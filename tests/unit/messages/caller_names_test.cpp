/*
 * Checks how a caller's number becomes a name, first from a user file on disk and then in message
 * headers that carry no name of their own. When the file is held by another node, the function
 * passed in is called after each refused open, and its result decides between another try and
 * giving up. The header test needs no file, as a small lookup function takes its place.
 */
#include "messages/caller_names.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/share_file.h"
#include "section_bytes.h"

namespace zq::messages {
namespace {

using testing::Bytes;

// A user file of 300 records: record 1 "JOHN SMITH", record 2 free, record 300 (beyond the first
// 64 KB) "MARY JONES", whose name fills its whole 29-byte field with no terminator.
Bytes user_file() {
    // Everything starts as zero, which makes an unwritten record a free one. Record n begins at (n
    // - 1) * 256, so record 300 is at 76544, past the 65536 a 16-bit offset can reach.
    Bytes bytes(300 * 256, 0);
    std::memcpy(&bytes[0], "JOHN SMITH", 10);
    const std::string long_name = "MARY JONES-WITH-A-LONG-NAMEXX";   // 29 characters
    std::memcpy(&bytes[299 * 256], long_name.data(), 29);
    // A reader that looked only for a zero byte would run on into this byte and return 30
    // characters instead of 29.
    bytes[299 * 256 + 29] = 'P';   // the password field follows directly
    return bytes;
}

TEST(NameOfCaller, ReadsTheRecordAndFailsCleanlyOutsideTheFile) {
    zq::testing::TempFolder dir;
    zq::testing::write_bytes(dir / "USERS.BBS", user_file());
    // Gives up at the first refusal, so no case here can pass by waiting.
    const AccessWait never = [] { return false; };
    struct Case {
        std::uint32_t number;
        bool found;
        std::string name;
    };
    // Record 301 would start at 76800, exactly the file's size, so it is the first number beyond
    // the end.
    const Case cases[] = {
        {1, true, "JOHN SMITH"},
        {300, true, "MARY JONES-WITH-A-LONG-NAMEXX"},
        {0, false, ""},
        {2, false, ""},      // a free record
        {301, false, ""},    // beyond the end
        {65535, false, ""},
    };
    for (const Case& c : cases) {
        auto name = name_of_caller(dir / "USERS.BBS", c.number, never);
        ASSERT_EQ(name.ok(), c.found) << c.number;
        if (c.found) {
            EXPECT_EQ(*name, c.name);
        } else {
            EXPECT_EQ(name.error(), CallerNameError::NoSuchCaller) << c.number;
        }
    }
    auto missing = name_of_caller(dir / "NOFILE.BBS", 1, never);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), CallerNameError::FileUnavailable);
}

TEST(NameOfCaller, WaitsWhileAnotherNodeHoldsTheFile) {
    zq::testing::TempFolder dir;
    const auto path = dir / "USERS.BBS";
    zq::testing::write_bytes(path, user_file());
    auto held = platform::share_open(path, {platform::Access::ReadWrite, platform::Share::DenyAll});
    ASSERT_TRUE(held.ok());

    int waits = 0;
    // The first two calls return true and ask for another try; the third returns false, which ends
    // the attempt with GaveUp.
    auto gave_up = name_of_caller(path, 1, [&] { return ++waits < 3; });
    ASSERT_FALSE(gave_up.ok());
    EXPECT_EQ(gave_up.error(), CallerNameError::GaveUp);
    EXPECT_EQ(waits, 3);

    waits = 0;
    // The file is released inside the wait function, so the first open fails and the second
    // succeeds after exactly one wait.
    auto found = name_of_caller(path, 1, [&] {
        ++waits;
        held->close();   // the other node lets go
        return true;
    });
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(*found, "JOHN SMITH");
    EXPECT_EQ(waits, 1);
}

TEST(ShownNames, FallBackToTheUserFileAndThenToFixedTexts) {
    const CallerLookup lookup = [](std::uint16_t number) -> std::optional<std::string> {
        if (number == 7) return "LOOKED UP";
        return std::nullopt;
    };
    struct Case {
        const char* from_name;
        std::uint16_t from_caller;
        const char* to_name;
        std::uint16_t to_caller;
        const char* sender;
        const char* addressee;
    };
    // A name in the header wins even when a caller number is present. Without one, number 0 and
    // the unknown number 8 give the same sender text, but the addressee is "ALL" for 0 and empty
    // for 8.
    const Case cases[] = {
        {"JOHN SMITH", 7, "MARY JONES", 7, "JOHN SMITH", "MARY JONES"},
        {"", 7, "", 7, "LOOKED UP", "LOOKED UP"},
        {"", 0, "", 0, "No Sender Found", "ALL"},
        {"", 8, "", 8, "No Sender Found", ""},
    };
    for (const Case& c : cases) {
        formats::MessageHeader h;
        h.from_name.assign(c.from_name);
        h.from_caller = c.from_caller;
        h.to_name.assign(c.to_name);
        h.to_caller = c.to_caller;
        EXPECT_EQ(sender_name(h, lookup), c.sender);
        EXPECT_EQ(addressee_name(h, lookup), c.addressee);
    }
}

}  // namespace
}  // namespace zq::messages
