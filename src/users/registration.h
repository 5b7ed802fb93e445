#pragma once
// The personal-information form: date of birth, address, country and two telephone numbers,
// tested against tables of zip-code ranges and area codes before they reach the caller's record.
#include <string>
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::users {

enum class RegistrationMode {
    Full,     // a new caller, or a record without an address: the date of birth is asked too
    Update,   // the caller's own choice: the stored date of birth stays
};
enum class PhoneKind { Work, Bbs, Home };

// Runs the form (at most five rounds) and stores the answers in node.user.record when the
// caller accepts them. In full mode a caller who cannot complete it is offered a comment and
// disconnected. True when the answers were stored.
bool register_caller(Node& node, RegistrationMode mode);

// Reads one telephone number until it is in the "(AAA) PPP-NNNN" form or the caller is abroad.
std::string ask_phone(Node& node, PhoneKind kind, std::string_view country);

// A United States address: the country begins with "US" or the state is one of the zip table.
bool is_us_address(std::string_view state, std::string_view country);
// The area code, prefix and line number are plausible for the caller's state.
bool phone_is_valid(std::string_view phone, std::string_view state, std::string_view country);
// The zip code lies in the range of the state's neighbours in the zip table.
bool zip_is_valid(std::string_view state, std::string_view country, std::string_view zip);

}  // namespace zq::users
