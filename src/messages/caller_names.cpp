/*
 * Finds the name to show for a caller number or for either end of a message header. name_of_caller
 * opens the user file for itself alone, reads one record and closes the file again before judging
 * what it read. sender_name and addressee_name trust a name stored in the header first and call
 * the lookup only when that name is empty.
 */
#include "messages/caller_names.h"

#include "formats/user_record.h"
#include "platform/dos_error.h"
#include "platform/record_file.h"

namespace zq::messages {
Result<std::string, CallerNameError> name_of_caller(const std::filesystem::path& user_file,
                                                    std::uint32_t caller_number, const AccessWait& wait) {
    // Records count from 1, so 0 is answered here without opening or waiting for the file.
    if (caller_number == 0) return fail(CallerNameError::NoSuchCaller);
    // The wait itself (its notice and its step) is the caller's: it runs whenever the file is held.
    auto users = platform::RecordFile<formats::UserRecord>::open(
        user_file, {platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::No},
        {.keep_waiting = [&] { return wait && wait(); }});
    // An empty wait makes keep_waiting return false, so a held file is then given up at the first
    // try.
    if (!users) {
        return fail(users.error() == platform::kDosAccessDenied ? CallerNameError::GaveUp
                                                               : CallerNameError::FileUnavailable);
    }
    auto record = users->read_bytes(caller_number);
    users->close();
    // Both layers must hold: the read itself must succeed and it must have yielded a record.
    if (!record || !*record) return fail(CallerNameError::NoSuchCaller);
    std::string_view name = formats::record_name(**record);
    if (name.empty()) return fail(CallerNameError::NoSuchCaller);
    // The view points into the local record, so the name is copied out before returning.
    return std::string(name);
}

std::string sender_name(const formats::MessageHeader& header, const CallerLookup& lookup) {
    if (!header.from_name.empty()) return header.from_name.text();
    if (lookup) {
        if (auto name = lookup(header.from_caller)) return *name;
    }
    return std::string(kNoSenderText);
}

std::string addressee_name(const formats::MessageHeader& header, const CallerLookup& lookup) {
    if (!header.to_name.empty()) return header.to_name.text();
    if (header.to_caller == 0) return "ALL";
    if (lookup) {
        if (auto name = lookup(header.to_caller)) return *name;
    }
    return {};
}

}  // namespace zq::messages
