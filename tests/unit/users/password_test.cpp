#include <gtest/gtest.h>

#include <string>

#include "text_matchers.h"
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
    EXPECT_EQ(password_form(first), PasswordForm::Standard);
    EXPECT_EQ(first.password_hash[0], 2);
    EXPECT_TRUE(has_hashed_password(first));
    EXPECT_TRUE(has_password(first));
    auto bytes = first.encode();
    EXPECT_THAT(std::string(bytes.begin(), bytes.end()), ::testing::Not(::testing::HasSubstr("SWORDFISH")));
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

// Records as the two hashed forms store SWORDFISH under the salt 10 11 ... 1F: files written by
// earlier versions must keep verifying, so the cost of each form is fixed by these bytes.
UserRecord stored_record(std::uint8_t form, std::array<std::uint8_t, 24> hash) {
    UserRecord r;
    r.password_hash[0] = form;
    for (std::uint8_t i = 0; i < 16; ++i) r.password_hash[1 + i] = static_cast<std::uint8_t>(0x10 + i);
    std::copy(hash.begin(), hash.end(), r.password_hash.begin() + 17);
    return r;
}
const UserRecord kInteractiveForm =
    stored_record(1, {0x84, 0x90, 0x5f, 0x08, 0x16, 0xc1, 0x58, 0x73, 0x13, 0x57, 0x93, 0xa4,
                      0xf2, 0x2d, 0x33, 0x3e, 0x6a, 0xcb, 0x90, 0x89, 0x59, 0x16, 0xd2, 0xc8});
const UserRecord kStandardForm =
    stored_record(2, {0x53, 0x74, 0x08, 0x6a, 0x29, 0x89, 0xa8, 0x11, 0xfc, 0xd1, 0xe1, 0xe3,
                      0x1c, 0x23, 0x13, 0xf2, 0x0d, 0x9d, 0x48, 0x2d, 0xb3, 0xad, 0x23, 0x60});

TEST(Password, StoredFormsVerifyAndTheOldOneIsRehashedWhenRight) {
    struct Case {
        const char* what;
        const UserRecord& stored;
        bool rehashed;
    };
    for (const Case& c : {Case{"64 MiB form", kInteractiveForm, true}, Case{"19 MiB form", kStandardForm, false}}) {
        UserRecord r = c.stored;
        EXPECT_TRUE(has_hashed_password(r)) << c.what;
        EXPECT_FALSE(verify_password(r, "SWORDFIS")) << c.what;
        EXPECT_EQ(r, c.stored) << c.what;   // a wrong answer changes nothing

        EXPECT_TRUE(verify_password(r, "SWORDFISH")) << c.what;
        EXPECT_EQ(password_form(r), PasswordForm::Standard) << c.what;
        EXPECT_EQ(r != c.stored, c.rehashed) << c.what;
        EXPECT_TRUE(verify_password(r, "SWORDFISH")) << c.what;
        EXPECT_FALSE(verify_password(r, "SWORDFIS")) << c.what;
    }
    // A form byte this version does not know is no hash: nothing verifies against it.
    UserRecord unknown = kStandardForm;
    unknown.password_hash[0] = 3;
    EXPECT_FALSE(has_password(unknown));
    EXPECT_FALSE(verify_password(unknown, "SWORDFISH"));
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
