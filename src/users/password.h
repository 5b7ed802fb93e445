#pragma once
// Caller passwords. They are kept only as a salted Argon2id hash in the record's bytes 215-255:
//   215      1  form: 1 = hashed at 64 MiB (the first form), 2 = hashed at 19 MiB, 2 passes
//   216-231 16  salt
//   232-255 24  hash
// and the record's 14-byte password field is kept zero. Every new hash is made in form 2, the
// widely recommended minimum: a log-on then costs a node about 19 MiB, not 64. Records in form 1
// still verify and are rehashed in form 2 when their caller next gets in. Records from older
// files carry the password in that field in the clear; such a password is checked once and then
// replaced by its hash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/user_record.h"
#include "node/user_state.h"

namespace zq::users {

enum class PasswordForm : std::uint8_t {
    None = 0,          // no hash: no password, or an old plain one
    Interactive = 1,   // 64 MiB, 2 passes; verified, never written
    Standard = 2,      // 19 MiB, 2 passes, 1 lane; every new hash
};
// The longest password a record can hold: the width of the old plain field.
inline constexpr std::size_t kMaxPasswordLength = 14;

// The form byte as stored; an unknown value reads as None, so such a record has no hash to verify.
PasswordForm password_form(const formats::UserRecord& record);
bool has_hashed_password(const formats::UserRecord& record);
// A hashed password, or an old plain one.
bool has_password(const formats::UserRecord& record);

// Stores password (as typed, 1 to 14 characters) hashed in the standard form under a fresh salt
// and clears the plain field. False, with the record unchanged, for a length out of range or when
// hashing fails.
bool set_password(formats::UserRecord& record, std::string_view password);

// True when typed is the record's password; compares in constant time. An old plain password
// or a hash in an older form that matches is rewritten in the standard form in the record, to
// reach the file with the next save.
bool verify_password(formats::UserRecord& record, std::string_view typed);

// The two ways a call gets its password; each notes the length in the call, so its record may be
// saved. check_caller_password checks the answer against the record the search found and, when
// it is right, takes that record over as the caller's. set_caller_password gives the caller's
// record a new password (4 to 13 characters is the dialogue's rule, not this one's).
bool check_caller_password(UserState& user, std::string_view typed);
bool set_caller_password(UserState& user, std::string_view chosen);

// Overwrites a plain password held in memory, in a way the compiler may not leave out.
void wipe_password(std::string& text);

}  // namespace zq::users
