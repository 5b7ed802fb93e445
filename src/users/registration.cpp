/*
 * Takes a caller through a form of personal details and copies the answers into the caller's
 * record in memory once they pass the tests and the caller confirms them. In each round ask_round
 * fills a local Answers, answers_check holds the phone numbers and zip code against the two
 * tables, and store runs last, so an abandoned form leaves the record as it was. State and country
 * decide which tests apply, so both are upper-cased on input to match the tables. The helpers
 * report a dropped line and used-up tries alike as failure; register_caller tells them apart by
 * asking whether the caller is still connected.
 */
#include "users/registration.h"

#include <array>
#include <cctype>
#include <functional>
#include <optional>

#include "bulletins/comments.h"
#include "io/ask.h"
#include "io/caller_output.h"
#include "io/disconnect.h"
#include "io/text_format.h"
#include "node/node.h"
#include "platform/text.h"
#include "users/caller_names.h"

namespace zq::users {
namespace {

// Counted afresh for each question, while kRounds limits how often the whole form is repeated.
constexpr int kTries = 5;
constexpr int kRounds = 5;

// The fifth digit is left off: MA's 100 to 279 stands for 01000 to 02799, since zip_is_valid
// compares against 10 * low and 10 * high + 9.
struct ZipRange {
    std::string_view state;
    int low;    // first four digits of the state's lowest zip code
    int high;   // and of its highest
};

// The order of the rows matters, because zip_is_valid widens a state's range with the rows before
// and after it. The array size must match the rows: a blank slot at the end would give the last
// state a neighbour whose high is 0, and no zip code would pass for it.
constexpr std::array<ZipRange, 49> kZipRanges{{
    {"MA", 100, 279},   {"RI", 280, 299},   {"NH", 300, 399},   {"VT", 500, 599},   {"CT", 600, 699},
    {"NJ", 700, 899},   {"NY", 1000, 1499}, {"PA", 1500, 1969}, {"DE", 1970, 1999}, {"DC", 2000, 2099},
    {"VA", 2200, 2469}, {"WV", 2470, 2699}, {"NC", 2700, 2899}, {"SC", 2900, 2999}, {"GA", 3000, 3199},
    {"FL", 3200, 3499}, {"AL", 3500, 3699}, {"TN", 3700, 3859}, {"MS", 3860, 3999}, {"KY", 4000, 4299},
    {"OH", 4300, 4599}, {"IN", 4600, 4799}, {"MI", 4800, 4999}, {"IA", 5000, 5299}, {"WI", 5300, 5499},
    {"MN", 5500, 5699}, {"SD", 5700, 5799}, {"ND", 5800, 5899}, {"MT", 5900, 5999}, {"IL", 6000, 6299},
    {"MO", 6300, 6599}, {"KS", 6600, 6799}, {"NE", 6800, 6999}, {"LA", 7000, 7159}, {"AR", 7160, 7599},
    {"OK", 7300, 7496}, {"TX", 7500, 7999}, {"CO", 8000, 8199}, {"WY", 8200, 8319}, {"ID", 8320, 8399},
    {"UT", 8400, 8499}, {"AZ", 8500, 8699}, {"NM", 8700, 8899}, {"NV", 8900, 8999}, {"CA", 9000, 9669},
    {"HI", 9670, 9699}, {"OR", 9700, 9799}, {"WA", 9800, 9949}, {"AK", 9950, 9995},
}};

struct AreaCode {
    int code;
    std::string_view state;   // empty: the code is accepted with any state
};

// Searched from front to back by code, so the rows need no sorting; if a code stood twice, the
// first row would decide. A state may have several rows, and phone_is_valid also uses the table to
// learn which states exist.
constexpr std::array<AreaCode, 131> kAreaCodes{{
    {201, "NJ"}, {202, "DC"}, {203, "CT"}, {204, ""},   {205, "AL"}, {206, "WA"}, {207, "ME"}, {208, "ID"},
    {209, "CA"}, {212, "NY"}, {213, "CA"}, {214, "TX"}, {215, "PA"}, {216, "OH"}, {217, "IL"}, {218, "MN"},
    {219, "IN"}, {301, "MD"}, {302, "DE"}, {303, "CO"}, {304, "WV"}, {305, "FL"}, {306, ""},   {307, "WY"},
    {308, "NE"}, {309, "IL"}, {312, "IL"}, {313, "MI"}, {314, "MO"}, {315, "NY"}, {316, "KS"}, {317, "IN"},
    {318, "LA"}, {319, "IA"}, {401, "RI"}, {402, "NE"}, {403, ""},   {404, "GA"}, {405, "OK"}, {406, "MT"},
    {407, "FL"}, {408, "CA"}, {409, "TX"}, {412, "PA"}, {413, "MA"}, {414, "WI"}, {415, "CA"}, {416, ""},
    {417, "MO"}, {418, ""},   {419, "OH"}, {501, "AR"}, {503, "OR"}, {502, "KY"}, {504, "LA"}, {505, "NM"},
    {506, ""},   {507, "MN"}, {508, "MA"}, {509, "WA"}, {512, "TX"}, {513, "OH"}, {514, ""},   {515, "IA"},
    {516, "NY"}, {517, "MI"}, {518, "NY"}, {519, ""},   {601, "MS"}, {602, "AZ"}, {603, "NH"}, {604, ""},
    {605, "SD"}, {606, "KY"}, {607, "NY"}, {608, "WI"}, {609, "NJ"}, {612, "MN"}, {613, ""},   {614, "OH"},
    {615, "TN"}, {616, "MI"}, {617, "MA"}, {618, "IL"}, {619, "CA"}, {701, "ND"}, {702, "NV"}, {703, "VA"},
    {704, "NC"}, {705, ""},   {707, "CA"}, {709, ""},   {712, "IA"}, {713, "TX"}, {714, "CA"}, {715, "WI"},
    {716, "NY"}, {717, "PA"}, {718, "NY"}, {719, "CO"}, {801, "UT"}, {802, "VT"}, {803, "SC"}, {804, "VA"},
    {805, "CA"}, {806, "TX"}, {807, ""},   {808, "HI"}, {809, ""},   {812, "IN"}, {813, "FL"}, {814, "PA"},
    {815, "IL"}, {816, "MO"}, {817, "TX"}, {818, "CA"}, {819, ""},   {901, "TN"}, {902, ""},   {903, "TX"},
    {904, "FL"}, {906, "MI"}, {907, "AK"}, {908, "NJ"}, {912, "GA"}, {913, "KS"}, {914, "NY"}, {915, "TX"},
    {916, "CA"}, {918, "OK"}, {919, "NC"},
}};

// The cast to unsigned char matters here and in the digit tests below: the cctype functions are
// undefined for negative values, which a plain char above 127 can have.
bool has_letter_or_digit(std::string_view text) {
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c))) return true;
    return false;
}

// The form's answers until the caller accepts them.
struct Answers {
    // These stay 0 in update mode, where the date is not asked; store must not copy them then.
    int birth_month = 0, birth_day = 0, birth_year = 0;
    std::string street, city, state, zip, country, home_phone, second_phone;
    bool is_sysop = false;
};

// Asks until accept() holds, at most five times; nullopt when the tries ran out or the caller left.
std::optional<std::string> ask_until(Node& node, const std::function<std::string()>& read,
                                     const std::function<bool(const std::string&)>& accept) {
    // A refused answer uses up a try, and a dropped line ends the loop before another prompt is
    // sent.
    for (int attempt = 0; attempt < kTries && io::caller_connected(node); ++attempt) {
        std::string answer = read();
        // Checked again after the read, because what comes back from a line that dropped during
        // the question must not count as an answer.
        if (!io::caller_connected(node)) return std::nullopt;
        if (accept(answer)) return answer;
    }
    return std::nullopt;
}

// The length limit longer_than is exclusive: the city passes 1 and so needs at least two
// characters, the country passes 2 and needs three.
std::optional<std::string> ask_text(Node& node, std::string_view prompt, std::size_t maximum, std::size_t longer_than) {
    return ask_until(
        node, [&] { return platform::upper_case(io::ask(node, prompt, maximum, io::Echo::Text)); },
        [&](const std::string& answer) { return answer.size() > longer_than; });
}

// Two digits at `at`; -1 when they are not digits (a blank stands for a leading zero).
int two_digits(std::string_view text, std::size_t at) {
    int value = 0;
    for (std::size_t i = at; i < at + 2; ++i) {
        char c = text[i];
        if (c == ' ') c = '0';
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Writes to answers only when the whole date has passed. A wrong length, a mismatch and a value
// out of range all draw on the same five tries.
bool ask_birth_date(Node& node, Answers& answers) {
    for (int attempt = 0; attempt < kTries && io::caller_connected(node); ++attempt) {
        std::string first = io::ask(node, "Please Enter Your Date of Birth (MM/DD/YY): ", 8, io::Echo::Text);
        if (!io::caller_connected(node)) return false;
        // The exact length is what makes the fixed positions read by two_digits valid.
        if (first.size() != 8) {
            io::put_line(node, "Please Enter an Eight Character Value for Your Date of Birth, with Blanks");
            io::put_line(node, "or Slashes Separating the Day, Month, and Year (\"MM/DD/YY\")");
            continue;
        }
        std::string second = io::ask(node, "Enter it Again, to be Sure (MM/DD/YY): ", 8, io::Echo::Text);
        if (!io::caller_connected(node)) return false;
        if (first != second) {
            io::put_line(node, "Inputs Did Not Match-Please Try Again");
            continue;
        }
        // The separators at positions 2 and 5 are not looked at, so "03/07/55", "03-07-55" and "
        // 3/ 7/55" all give month 3, day 7, year 55.
        int month = two_digits(first, 0), day = two_digits(first, 3), year = two_digits(first, 6);
        if (month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 11 && year <= 89) {
            answers.birth_month = month;
            answers.birth_day = day;
            answers.birth_year = year;
            return true;
        }
        io::put_line(node, "Your Date of Birth Seems to be in Error");
    }
    return false;
}

// One round of questions; false when a question's tries ran out or the caller left.
bool ask_round(Node& node, RegistrationMode mode, Answers& answers) {
    if (mode == RegistrationMode::Full && !ask_birth_date(node, answers)) return false;
    io::put_line(node, "Please Enter Your Address");

    // Refused answers do not all explain themselves: only the one without a letter or digit gets a
    // message, the others just bring the prompt back.
    auto street = ask_until(
        node, [&] { return platform::upper_case(io::ask(node, "    Street Address (to 29 Chars): ", 29, io::Echo::Text)); },
        [&](const std::string& answer) {
            // An answer of punctuation alone is no address, however long.
            if (!has_letter_or_digit(answer)) {
                io::put_line(node, "That Doesn't Appear to be a Valid Street Address");
                return false;
            }
            // A short answer needs a space to pass: "5 ELM" is taken for it, "BROADWAY" for its
            // length, and "MAIN" is asked again.
            return answer.size() > 5 || answer.find(' ') != std::string::npos;
        });
    if (!street) return false;
    answers.street = *street;

    auto city = ask_text(node, "    City (to 19 Chars):           ", 19, 1);
    if (!city) return false;
    answers.city = *city;
    // Exactly two characters, the form in which both tables hold the state; callers abroad must
    // give two as well.
    auto state = ask_until(
        node, [&] { return platform::upper_case(io::ask(node, "    State (2 Chars):              ", 2, io::Echo::Text)); },
        [](const std::string& answer) { return answer.size() == 2; });
    if (!state) return false;
    answers.state = *state;
    // Ten characters leave room for the "12345-6789" form, and at least five are required whatever
    // the country.
    auto zip = ask_until(
        node, [&] { return io::ask(node, "    Zip Code (to 10 Chars):       ", 10, io::Echo::Text); },
        [](const std::string& answer) { return answer.size() > 4; });
    if (!zip) return false;
    answers.zip = *zip;
    // Must come before the telephone questions, since ask_phone decides by the country whether to
    // insist on the punctuated form.
    auto country = ask_text(node, "    Country (to 19 Chars):        ", 19, 2);
    if (!country) return false;
    answers.country = *country;

    io::put_line(node, "Please Enter Phone Numbers in the Format of (AAA) PPP-NNNN");
    // Two loops are nested here: ask_phone repeats without a count until the form is right, and
    // ask_until then counts the numbers that are too short. "555-1234" passes the first but, with
    // eight characters, costs a try in the second.
    auto home = ask_until(
        node, [&] { return ask_phone(node, PhoneKind::Home, answers.country); },
        [](const std::string& answer) { return answer.size() > 9; });
    if (!home) return false;
    answers.home_phone = *home;

    // The single character is wrapped in a string only to fit ask_until.
    auto sysop = ask_until(
        node, [&] { return std::string(1, io::ask_yes_no(node, "Are you a Sysop (y/n)? ")); },
        [](const std::string& answer) { return answer == "Y" || answer == "N"; });
    if (!sysop) return false;
    answers.is_sysop = *sysop == "Y";

    // The kind changes only the wording of the prompt; either number ends in second_phone.
    PhoneKind kind = answers.is_sysop ? PhoneKind::Bbs : PhoneKind::Work;
    auto second = ask_until(
        node, [&] { return ask_phone(node, kind, answers.country); },
        [](const std::string& answer) { return answer.size() > 10; });
    if (!second) return false;
    answers.second_phone = *second;
    return true;
}

// Stops at the first failure, so the caller hears of one wrong item per round. Both numbers are
// tested against the one state given in the address.
bool answers_check(Node& node, const Answers& answers) {
    for (const std::string* phone : {&answers.home_phone, &answers.second_phone}) {
        if (!phone_is_valid(*phone, answers.state, answers.country)) {
            io::put_line(node, *phone + " Doesn't Seem to be a Valid Phone Number");
            return false;
        }
    }
    if (!zip_is_valid(answers.state, answers.country, answers.zip)) {
        io::put_line(node, answers.zip + " doesn't Seem to be a Valid Zip Code");
        return false;
    }
    return true;
}

// Changes only the record in memory; update_user later carries these fields into the user file.
void store(Node& node, RegistrationMode mode, const Answers& answers) {
    formats::UserRecord& record = node.user.record;
    // Without this test an update would overwrite the stored date of birth with zeros. The casts
    // lose nothing, since ask_birth_date lets no value above 89 through.
    if (mode == RegistrationMode::Full) {
        record.birth_month = static_cast<std::uint8_t>(answers.birth_month);
        record.birth_day = static_cast<std::uint8_t>(answers.birth_day);
        record.birth_year = static_cast<std::uint8_t>(answers.birth_year);
    }
    record.is_sysop = answers.is_sysop ? 1 : 0;
    record.street.assign(answers.street);
    record.city.assign(answers.city);
    record.state.assign(answers.state);
    record.zip.assign(answers.zip);
    record.country.assign(answers.country);
    record.home_phone.assign(answers.home_phone);
    // Holds the BBS number when is_sysop is set and the work number otherwise.
    record.work_phone.assign(answers.second_phone);
}

// Makes the ways of writing a number equal: "(212) 555-1234" and "212-555-1234" both become
// 2125551234.
std::string digits_of(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    return digits;
}

// Expects digits only and gives 0 for an empty text. The callers pass at most five digits, so the
// value cannot overflow an int.
int number_of(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

}  // namespace

// Either sign is enough: "UNITED STATES" does not begin with "US", but with the state "NY" the
// table still settles it. The comparison is case-sensitive, so callers must pass upper case.
bool is_us_address(std::string_view state, std::string_view country) {
    if (country.starts_with("US")) return true;
    for (const ZipRange& range : kZipRanges)
        if (range.state == state) return true;
    return false;
}

bool phone_is_valid(std::string_view phone, std::string_view state, std::string_view country) {
    std::string digits = digits_of(phone);
    int area = number_of(std::string_view(digits).substr(0, 3));
    int prefix = digits.size() > 3 ? number_of(std::string_view(digits).substr(3, 3)) : 0;
    int line = digits.size() > 6 ? number_of(std::string_view(digits).substr(6, 4)) : 0;
    // Parts that are missing count as 0 as well, so a number of six digits or fewer fails here.
    if (prefix == 0 || line == 0) return false;
    if (area < 201 || area > 919) return false;

    // A United States address must name a state that has an area code of its own, before the code
    // itself is compared.
    if (is_us_address(state, country)) {
        bool listed = false;
        for (const AreaCode& entry : kAreaCodes) listed = listed || entry.state == state;
        if (!listed) return false;
    }
    // A listed code must belong to the given state unless its row leaves the state empty; this
    // holds for addresses abroad too. A code that is not listed passes.
    for (const AreaCode& entry : kAreaCodes)
        if (entry.code == area) return entry.state.empty() || entry.state == state;
    return true;
}

bool zip_is_valid(std::string_view state, std::string_view country, std::string_view zip) {
    if (!is_us_address(state, country)) return true;
    std::string digits;
    // Reads up to five leading digits and stops at the first other character; with no leading
    // digit the value stays 0 and is refused.
    for (char c : zip.substr(0, 5)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        digits += c;
    }
    int value = number_of(digits);
    if (value == 0) return false;
    // Runs by index because the rows on both sides are needed.
    for (std::size_t i = 0; i < kZipRanges.size(); ++i) {
        if (kZipRanges[i].state != state) continue;
        // At either end of the table the state's own row stands in for the absent neighbour. For
        // NJ, low comes from CT (600) and high from NY (1499), so 06000 to 14999 is accepted.
        int low = kZipRanges[i == 0 ? 0 : i - 1].low;
        int high = kZipRanges[i + 1 == kZipRanges.size() ? i : i + 1].high;
        return value >= 10 * low && value <= 10 * high + 9;
    }
    // Reached when the country marks the address as United States but the state has no row; with
    // no range to compare, a value other than 0 is enough.
    return true;
}

std::string ask_phone(Node& node, PhoneKind kind, std::string_view country) {
    // Indexed by the value of PhoneKind, so the names must keep the order of that enumeration.
    static constexpr std::array<std::string_view, 3> kKinds{"Work", "BBS", "Home"};
    // Has no limit on tries; only an accepted form or a dropped line ends it.
    while (io::caller_connected(node)) {
        io::put_line(node, "Please Enter Your " + std::string(kKinds[static_cast<std::size_t>(kind)]) +
                               " Telephone Number");
        // Fourteen characters are exactly the length of "(212) 555-1234".
        std::string phone = io::ask(node, "(Include Area or Country Code, to 14 Chars): ", 14, io::Echo::Text);
        // One hyphen or opening parenthesis is enough to count as the form; length and digits are
        // tested later by ask_round and phone_is_valid.
        if (phone.find_first_of("-(") != std::string::npos || !country.starts_with("US")) return phone;
        io::put_line(node, "Please Enter the Number in the Format of (AAA) PPP-NNNN");
    }
    return {};
}

bool register_caller(Node& node, RegistrationMode mode) {
    Answers answers;
    bool accepted = false;
    bool ran_out = false;
    int round = 0;
    // The loop adds to round only after a full pass, so leaving by break keeps it below kRounds.
    for (; round < kRounds && io::caller_connected(node) && !accepted; ++round) {
        if (!ask_round(node, mode, answers)) {
            // A failed round with the caller still on line means that a question's tries were used
            // up.
            ran_out = io::caller_connected(node);
            break;
        }
        if (answers_check(node, answers))
            accepted = io::ask_yes_no(node, "Is the information Entered Correct (y/N)? ") == 'Y';
        else
            io::put_line(node, "Some Portion of the Information Entered Appears to be in Error");
        if (accepted) break;
        // Any reply but 'N' starts the form again from the first question. Giving up here
        // disconnects the caller in update mode too.
        if (io::ask_yes_no(node, "Would You Like to Re-enter the Information (Y/n)? ") == 'N') {
            io::put_line(node, "Bye");
            io::disconnect_caller(node);
            return false;
        }
        io::clear_screen(node);
    }
    // After a fifth round without acceptance round is 5, which counts as running out just like a
    // failed question.
    if (!accepted && round >= kRounds) ran_out = true;
    // In update mode running out only returns false: the caller stays on line and keeps the stored
    // data.
    if (mode == RegistrationMode::Full && ran_out && io::caller_connected(node)) {
        io::put_line(node, "You Seem to be Having Difficulty Entering What the System Expects.");
        if (io::ask_yes_no(node, "Would you Like to Leave a Comment for the Sysop About This (Y/n)? ") != 'N')
            bulletins::leave_comment(node, bulletins::CommentReason::CallerData);
        io::disconnect_caller(node);
        return false;
    }
    // Tests the line once more, so answers accepted just before a drop are not stored.
    if (!accepted || !io::caller_connected(node)) return false;
    store(node, mode, answers);
    return true;
}

}  // namespace zq::users
