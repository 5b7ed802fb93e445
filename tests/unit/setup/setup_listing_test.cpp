#include "setup/setup_listing.h"

#include <gtest/gtest.h>

#include <string>

#include "setup/setup_screens.h"
#include "text_matchers.h"

namespace zq::setup {
namespace {

TEST(SetupListing, FifteenScreensOf25RowsWithFormFeeds) {
    SetupSlots slots = new_configuration_slots();
    slots.at(53) = "USERS.BBS";
    slots.at(67) = "HUSH";
    slots.at(115) = "DOORPASS";
    slots.at(597) = "LATERPW";
    platform::ScreenBuffer buffer;
    const std::string text = listing_text(slots, buffer);

    // Screen by screen: 25 rows of 78 characters and CR LF, three line feeds, and a form feed after
    // every second screen.
    std::size_t at = 0;
    for (std::size_t screen = 0; screen < 15; ++screen) {
        SCOPED_TRACE(screen);
        for (int row = 0; row < 25; ++row) {
            ASSERT_LE(at + 80, text.size());
            const std::string line = text.substr(at, 78);
            EXPECT_EQ(line.find_first_of("\r\n\f"), std::string::npos);
            EXPECT_EQ(text.substr(at + 78, 2), "\r\n");
            if (row == 0) {
                EXPECT_THAT(line, ::testing::HasSubstr(setup_screens()[screen].menu_line.substr(4)));
            }
            at += 80;
        }
        EXPECT_EQ(text.substr(at, 3), "\n\n\n");
        at += 3;
        if (screen % 2 == 1) {
            EXPECT_EQ(text[at], '\f');
            ++at;
        }
    }
    EXPECT_EQ(at, text.size());

    // Passwords are stars the width of their field; "NONE" means no password and is shown.
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("HUSH")));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("DOORPASS")));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("LATERPW")));
    EXPECT_THAT(text, ::testing::HasSubstr(std::string(14, '*')));
    EXPECT_THAT(text, ::testing::HasSubstr("NONE    "));
    EXPECT_THAT(text, ::testing::HasSubstr("USERS.BBS"));
}

}  // namespace
}  // namespace zq::setup
