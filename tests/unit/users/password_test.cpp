#include <gtest/gtest.h>

#include <string>

#include "users/password.h"

namespace zq::users {
namespace {

using formats::UserRecord;

TEST(Password, IsKeptOnlyAsASaltedHash) {
    UserState caller;
    caller.record.password.assign("JUNK");   // whatever was there goes
    ASSERT_TRUE(set_caller_password(caller, "SWORDFISH"));
    EXPECT_EQ(caller.password_length, 9u);
    const UserRecord& first = caller.record;
    UserRecord second;
    ASSERT_TRUE(set_password(second, "SWORDFISH"));

    EXPECT_EQ(first.password.bytes, (std::array<std::uint8_t, 14>{}));
    EXPECT_EQ(first.password_hash[0], kHashedPasswordForm);
    EXPECT_TRUE(has_hashed_password(first));
    EXPECT_TRUE(has_password(first));
    auto bytes = first.encode();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("SWORDFISH"), std::string::npos);
    // A fresh salt each time: the same password never looks the same twice.
    EXPECT_NE(first.password_hash, second.password_hash);

    // The next call: the search finds what was saved; only the right answer takes it over.
    UserState next;
    next.found = caller.record;
    EXPECT_FALSE(check_caller_password(next, "SWORDFIS"));
    EXPECT_FALSE(check_caller_password(next, ""));
    EXPECT_EQ(next.password_length, 0u);
    EXPECT_EQ(next.record, UserRecord{});
    EXPECT_TRUE(check_caller_password(next, "SWORDFISH"));
    EXPECT_EQ(next.password_length, 9u);
    EXPECT_EQ(next.record, caller.record);
}

TEST(Password, LengthsTheRecordCannotHoldAreRefused) {
    for (std::string_view password : {std::string_view{}, std::string_view{"123456789012345"}}) {
        UserRecord r;
        EXPECT_FALSE(set_password(r, password)) << password;
        EXPECT_EQ(r, UserRecord{});
    }
}

TEST(Password, AnOldPlainPasswordIsCheckedThenReplacedByItsHash) {
    UserRecord r;
    r.password.assign("OPEN");
    EXPECT_TRUE(has_password(r));
    EXPECT_FALSE(has_hashed_password(r));
    for (std::string_view wrong : {"OPE", "OPEN2", "", "OPEN "}) EXPECT_FALSE(verify_password(r, wrong)) << wrong;
    EXPECT_EQ(r.password.text(), "OPEN");   // a wrong answer changes nothing

    EXPECT_TRUE(verify_password(r, "OPEN"));
    EXPECT_TRUE(has_hashed_password(r));
    EXPECT_EQ(r.password.bytes, (std::array<std::uint8_t, 14>{}));
    EXPECT_TRUE(verify_password(r, "OPEN"));

    UserRecord none;
    EXPECT_FALSE(has_password(none));
    EXPECT_FALSE(verify_password(none, ""));
}

}  // namespace
}  // namespace zq::users
