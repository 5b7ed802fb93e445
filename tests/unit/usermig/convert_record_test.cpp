#include <gtest/gtest.h>

#include <string>
#include <set>
#include <vector>

#include "old_records.h"
#include "platform/clock.h"
#include "text_matchers.h"
#include "usermig/convert_all.h"
#include "usermig/convert_record.h"
#include "users/password.h"

namespace zq::usermig {
namespace {

using formats::UserRecord;
using testing::old_caller;

UserRecord converted(const testing::OldBytes& bytes) {
    auto result = convert_record(OldUserRecord::decode(bytes));
    EXPECT_TRUE(result.ok());
    return result.ok() ? *result : UserRecord{};
}

TEST(ConvertRecord, CopiesEveryFieldBothLayoutsHaveAndZeroesTheRest) {
    UserRecord r = converted(old_caller("JOHN DOE", "Fri Mar 29 21:15:07 1991", "SECRET"));

    EXPECT_EQ(r.name.text(), "JOHN DOE");
    EXPECT_EQ(r.expert, 1);
    EXPECT_EQ(platform::date_text(r.last_call), "Fri Mar 29 21:15:07 1991");
    EXPECT_EQ(r.kb_today, 0x0123);
    EXPECT_EQ(r.calls_today, 4);
    EXPECT_EQ(r.level, 9);
    EXPECT_EQ(r.keep, 1);
    EXPECT_EQ(r.expiry_month, 12);
    EXPECT_EQ(r.expiry_day, 31);
    EXPECT_EQ(r.expiry_year, 93);
    EXPECT_EQ(r.bonus_today, 0x12345u);
    EXPECT_EQ(r.screen_length, 23);
    EXPECT_EQ(r.line_feeds, 1);
    EXPECT_EQ(r.seconds_today, 0x4321u);
    EXPECT_EQ(r.uploads, 0x0201);
    EXPECT_EQ(r.downloads, 0x0403);
    EXPECT_EQ(r.prompt_bell, 7);
    EXPECT_EQ(r.city.text(), "BERLIN");
    for (int k = 1; k <= UserRecord::kConferences; ++k)
        EXPECT_EQ(r.member_of(k), k == 1 || k == 8 || k == 20) << k;

    // The password only as its hash; it checks against what the caller typed before.
    EXPECT_TRUE(users::has_hashed_password(r));
    EXPECT_EQ(r.password.bytes, (std::array<std::uint8_t, 14>{}));
    const auto bytes = r.encode();
    EXPECT_THAT(std::string(bytes.begin(), bytes.end()), ::testing::Not(::testing::HasSubstr("SECRET")));
    EXPECT_TRUE(users::verify_password(r, "SECRET"));
    EXPECT_FALSE(users::verify_password(r, "SECRE"));

    // Everything else is zero: no junk from the old record, nothing the caller must still give.
    UserRecord expected_rest = r;
    expected_rest.name = {};
    expected_rest.expert = 0;
    expected_rest.last_call = 0;
    expected_rest.kb_today = 0;
    expected_rest.calls_today = 0;
    expected_rest.level = 0;
    expected_rest.keep = 0;
    expected_rest.expiry_month = expected_rest.expiry_day = expected_rest.expiry_year = 0;
    expected_rest.bonus_today = 0;
    expected_rest.screen_length = expected_rest.line_feeds = 0;
    expected_rest.seconds_today = 0;
    expected_rest.uploads = expected_rest.downloads = 0;
    expected_rest.prompt_bell = 0;
    expected_rest.city = {};
    expected_rest.conferences = {};
    expected_rest.password_hash = {};
    EXPECT_EQ(expected_rest, UserRecord{});
    EXPECT_TRUE(r.street.empty());
}

TEST(ConvertRecord, EdgesOfTheTextFields) {
    // A name that fills its field has no terminator; the board reads it to the field's end.
    const std::string full_name(29, 'N');
    UserRecord full = converted(old_caller(full_name, "Fri Mar 29 21:15:07 1991", "PW"));
    EXPECT_EQ(full.name.text(), full_name);

    // No password: none is made up. A date that is no date: 0, an old call on the next logon.
    UserRecord bare = converted(old_caller("NO PASSWORD", "garbage", ""));
    EXPECT_FALSE(users::has_password(bare));
    EXPECT_EQ(bare.password_hash, (std::array<std::uint8_t, 41>{}));
    EXPECT_EQ(bare.last_call, 0u);

    // A password that fills the old 14 bytes is kept whole.
    UserRecord longest = converted(old_caller("LONG PASSWORD", "Fri Mar 29 21:15:07 1991", "ABCDEFGHIJKLMN"));
    EXPECT_TRUE(users::verify_password(longest, "ABCDEFGHIJKLMN"));
}

}  // namespace
}  // namespace zq::usermig

namespace zq::usermig {
namespace {

TEST(ConvertAll, WorkersKeepEachCallerInItsPlaceEachWithItsOwnSalt) {
    std::vector<OldUserRecord> old;
    for (int i = 0; i < 9; ++i) {
        std::string n = std::to_string(i);
        old.push_back(OldUserRecord::decode(
            testing::old_caller("CALLER " + n, "Fri Mar 29 21:15:07 1991", i % 3 == 0 ? "" : "PW" + n)));
    }
    const auto results = convert_all(old, 4);
    ASSERT_EQ(results.size(), old.size());
    std::set<std::array<std::uint8_t, 41>> salted;
    for (int i = 0; i < 9; ++i) {
        std::string n = std::to_string(i);
        ASSERT_TRUE(results[i].has_value()) << i;
        UserRecord r = *results[i];
        EXPECT_EQ(r.name.text(), "CALLER " + n);
        if (i % 3 == 0) {
            EXPECT_FALSE(users::has_password(r)) << i;
        } else {
            EXPECT_TRUE(users::has_hashed_password(r)) << i;
            salted.insert(r.password_hash);
            EXPECT_TRUE(users::verify_password(r, "PW" + n)) << i;
        }
    }
    // Worker processes must not share their random state: no two hashes alike.
    EXPECT_EQ(salted.size(), 6u);
    EXPECT_TRUE(convert_all({}, 4).empty());
    EXPECT_EQ(convert_all(std::span(old).first(1), 4)[0]->name.text(), "CALLER 0");
}

}  // namespace
}  // namespace zq::usermig
