#pragma once
// One caller of the old user file as a record of the current one.
#include "formats/user_record.h"
#include "platform/result.h"
#include "usermig/old_user_record.h"

namespace zq::usermig {

enum class ConvertError {
    PasswordNotHashed,   // the password could not be hashed; it is never written in the clear
};

// The fields both layouts have are copied; a last-call text that is not a date gives 0. Every
// field the old layout lacks stays zero, so the board asks the caller for his address and phones
// at the next logon. The old plain password is stored only as its hash.
Result<formats::UserRecord, ConvertError> convert_record(const OldUserRecord& old);

}  // namespace zq::usermig
