/*
 * Checks the questions a caller answers to register, from the single-field rules up to the whole
 * form. The phone, zip and country rules are plain functions and are tested with tables of values.
 * The form tests queue all answers on the line, call register_caller() and then look at its
 * result, the text sent and the caller's record in memory. The answers must come in the order of
 * the questions, since one too many or too few shifts everything after it into the wrong field.
 */
#include <gtest/gtest.h>

#include "board.h"
#include "text_matchers.h"
#include "users/registration.h"

namespace zq::users {
namespace {

// A number must have the right shape, an area code in range and, where that code is tied to a
// state, the matching state. The country matters too: 210 fails for ZZ in the USA but passes for
// ON in Canada.
TEST(Registration, PhoneNumbers) {
    struct Case {
        const char* phone;
        const char* state;
        const char* country;
        bool valid;
    };
    for (const Case& c : {
             Case{"(617) 555-1212", "MA", "USA", true},
             Case{"617-555-1212", "MA", "USA", true},
             Case{"(212) 555-1212", "MA", "USA", false},    // a New York code in Massachusetts
             Case{"(416) 555-1212", "MA", "USA", true},     // a code good for any state
             Case{"(207) 555-1212", "ME", "USA", true},
             Case{"(617) 000-1212", "MA", "USA", false},    // no prefix
             Case{"(617) 555-0000", "MA", "USA", false},    // no line number
             Case{"(199) 555-1212", "MA", "USA", false},    // below the lowest area code
             Case{"(920) 555-1212", "WI", "USA", false},    // above the highest
             Case{"(210) 555-1212", "ZZ", "USA", false},    // a state no area code has
             Case{"(210) 555-1212", "ON", "CANADA", true},  // abroad: only listed codes are tied to a state
         })
        EXPECT_EQ(phone_is_valid(c.phone, c.state, c.country), c.valid) << c.phone << " " << c.state;
}

// The table holds bounds without the last digit, so a high bound of 299 reaches up to 02999. A
// state's range runs from the low bound of the entry before it to the high bound of the entry
// after it; the first and last entries use their own bound on the open side.
TEST(Registration, ZipCodes) {
    struct Case {
        const char* state;
        const char* country;
        const char* zip;
        bool valid;
    };
    for (const Case& c : {
             Case{"MA", "USA", "01000", true},    // 10 x the first entry's own low bound
             Case{"MA", "USA", "02999", true},    // 10 x Rhode Island's high bound + 9
             Case{"MA", "USA", "03000", false},
             Case{"MA", "USA", "00999", false},
             Case{"RI", "USA", "01000", true},    // from Massachusetts' low bound
             Case{"AK", "USA", "99959", true},    // the last entry's own high bound
             Case{"AK", "USA", "99960", false},
             Case{"ME", "USA", "04101", true},    // not in the table: no test
             Case{"NY", "USA", "ABCDE", false},   // no number
             Case{"ON", "CANADA", "K1A 0B1", true},
         })
        EXPECT_EQ(zip_is_valid(c.state, c.country, c.zip), c.valid) << c.state << " " << c.zip;
    // The country USA is enough with any state, even XX. With another country text the state
    // decides, and it counts only if it is in the zip table.
    EXPECT_TRUE(is_us_address("XX", "USA"));
    EXPECT_TRUE(is_us_address("TX", "TEXAS"));
    EXPECT_FALSE(is_us_address("ME", "MAINE"));   // Maine has no zip range
}

// A whole form's answers, from the date of birth to the second phone.
std::string form(const std::string& birth, const std::string& street = "12 main st") {
    // The birth date goes in twice because the form asks for it again to confirm. A street
    // containing a return supplies several answers to that one question. The final yes or no is
    // left to the test.
    return birth + "\r" + birth + "\r" + street + "\rboston\rma\r02134\rusa\r(617) 555-1212\rn\r(617) 555-1313\r";
}

TEST(Registration, AcceptedFormIsStored) {
    testing::Board b;
    b.line->type(form("01 02 70") + "y\r");   // blanks in place of slashes
    EXPECT_TRUE(register_caller(*b, RegistrationMode::Full));
    const formats::UserRecord& r = b->user.record;
    EXPECT_EQ(r.birth_month, 1);
    EXPECT_EQ(r.birth_day, 2);
    EXPECT_EQ(r.birth_year, 70);
    EXPECT_EQ(r.street.text(), "12 MAIN ST");
    EXPECT_EQ(r.city.text(), "BOSTON");
    EXPECT_EQ(r.state.text(), "MA");
    EXPECT_EQ(r.zip.text(), "02134");
    EXPECT_EQ(r.country.text(), "USA");
    EXPECT_EQ(r.home_phone.text(), "(617) 555-1212");
    EXPECT_EQ(r.work_phone.text(), "(617) 555-1313");
    EXPECT_EQ(r.is_sysop, 0);
    EXPECT_THAT(b.line->output(), ::testing::HasSubstr("Please Enter Your Work Telephone Number"));
}

// 1/2/70 has six characters and is refused before any confirmation, 70 against 71 does not match,
// and 90 is confirmed but out of range. The fourth round, 12/31/11, is the one stored.
TEST(Registration, BirthDateErrorsAskAgain) {
    testing::Board b;
    // Too short, mismatched, a year out of range, then right.
    b.line->type("1/2/70\r01/02/70\r01/02/71\r01/02/90\r01/02/90\r" + form("12/31/11") + "y\r");
    EXPECT_TRUE(register_caller(*b, RegistrationMode::Full));
    const std::string& out = b.line->output();
    EXPECT_THAT(out, ::testing::HasSubstr("Please Enter an Eight Character Value for Your Date of Birth, with Blanks"));
    EXPECT_THAT(out, ::testing::HasSubstr("Inputs Did Not Match-Please Try Again"));
    EXPECT_THAT(out, ::testing::HasSubstr("Your Date of Birth Seems to be in Error"));
    EXPECT_EQ(b->user.record.birth_year, 11);
}

TEST(Registration, UpdateModeKeepsTheBirthDate) {
    testing::Board b;
    b->user.record.birth_year = 55;
    std::string answers = form("ignored");
    // Cuts off both birth date lines. Update mode does not ask for them, so they would otherwise
    // be taken as the street.
    answers = answers.substr(answers.find("12 main"));
    b.line->type(answers + "y\r");
    EXPECT_TRUE(register_caller(*b, RegistrationMode::Update));
    EXPECT_THAT(b.line->output(), ::testing::Not(::testing::HasSubstr("Date of Birth")));
    EXPECT_EQ(b->user.record.birth_year, 55);
    EXPECT_EQ(b->user.record.city.text(), "BOSTON");
}

TEST(Registration, PunctuationIsNoStreetAddress) {
    testing::Board b;
    b.line->type(form("01/02/70", "......\r12 main st") + "y\r");
    EXPECT_TRUE(register_caller(*b, RegistrationMode::Full));
    EXPECT_THAT(b.line->output(), ::testing::HasSubstr("That Doesn't Appear to be a Valid Street Address"));
    EXPECT_EQ(b->user.record.street.text(), "12 MAIN ST");
}

TEST(Registration, WrongAnswersAreNotStoredAndDecliningEndsTheCall) {
    testing::Board b;
    // A New York phone in Massachusetts fails the checks; the caller will not re-enter.
    std::string answers = form("01/02/70");
    // Only the home number is hit, as the work number ends in 1313. The new one has the right
    // format, so the question accepts it and it fails only when the whole form is checked against
    // the state.
    answers.replace(answers.find("(617) 555-1212"), 14, "(212) 555-1212");
    b.line->type(answers + "n\r");
    EXPECT_FALSE(register_caller(*b, RegistrationMode::Full));
    const std::string& out = b.line->output();
    EXPECT_THAT(out, ::testing::HasSubstr("(212) 555-1212 Doesn't Seem to be a Valid Phone Number"));
    EXPECT_THAT(out, ::testing::HasSubstr("Some Portion of the Information Entered Appears to be in Error"));
    EXPECT_THAT(out, ::testing::HasSubstr("Bye"));
    EXPECT_FALSE(b->call.connected());
    // The answers are held apart from the record until the form passes, so a refused form leaves
    // even its good fields unstored.
    EXPECT_TRUE(b->user.record.street.empty());
}

// One letter is too short for a city, and repeating it uses up the attempts. The comment is filed
// under Caller Data, which tells it apart from those left over a password or a refused name.
TEST(Registration, AFieldThatRunsOutOffersACommentAndDisconnects) {
    testing::Board b;
    b.line->type("01/02/70\r01/02/70\r12 main st\rx\rx\rx\rx\rx\r\rno city of two letters?\r\r");
    EXPECT_FALSE(register_caller(*b, RegistrationMode::Full));
    std::string comments = b.read(b.path("COMMENTS.BBS"));
    EXPECT_THAT(comments, ::testing::StartsWith("Caller Data  -- Comment from "));
    EXPECT_THAT(comments, ::testing::HasSubstr("\n\rno city of two letters?\r\n"));
    EXPECT_THAT(b.line->output(),
                ::testing::HasSubstr("You Seem to be Having Difficulty Entering What the System Expects."));
    EXPECT_FALSE(b->call.connected());
}

// Ten bare digits are refused for a home number in the USA, while a number for a BBS in England is
// taken as typed.
TEST(Registration, PhoneNeedsTheUsFormatOnlyAtHome) {
    testing::Board b;
    b.line->type("6175551212\r(617) 555-1212\r");
    EXPECT_EQ(ask_phone(*b, PhoneKind::Home, "USA"), "(617) 555-1212");
    EXPECT_THAT(b.line->output(), ::testing::HasSubstr("Please Enter the Number in the Format of (AAA) PPP-NNNN"));
    b.line->type("+44 20 7946\r");
    EXPECT_EQ(ask_phone(*b, PhoneKind::Bbs, "ENGLAND"), "+44 20 7946");
}

}  // namespace
}  // namespace zq::users
