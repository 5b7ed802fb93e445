#pragma once
// The current caller's record and what the call knows beside it. A search leaves the record it
// found in `found` (the logon, the message name search and the sysop's functions all search);
// the logon takes it over into `record` once the password is right, the dialogues change `record`
// during the call, and update_user merges `record` back into the file. So looking another caller
// up during a call never changes what is saved for this one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/user_record.h"

namespace zq::users {

struct UserState {
    formats::UserRecord record;       // this call's caller; zeros for a new caller
    formats::UserRecord found;        // the record the last search found; zeros when none
    std::string looked_up_name;       // its name, "" when none
    std::int64_t previous_call = 0;   // last_call taken over at logon (call_start when the record had none)
    // Length of the password this call holds (verified or chosen); 0 until then. The record is
    // written back only for a caller who has one, so a caller who never got past the password
    // question cannot change the record.
    std::size_t password_length = 0;
    // The access level the caller's record held when this call last read or wrote it; empty
    // while the caller has no record. A level on file that differs from it was set by the sysop
    // on another node during the call.
    std::optional<std::uint8_t> level_on_file;
    bool read_messages = false;       // read or scanned messages during the call
    bool searched_new_files = false;  // searched for new files during the call
};

}  // namespace zq::users
