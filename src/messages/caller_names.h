#pragma once
// Names of callers looked up by record number in the user file, for headers that carry a caller
// number without a name.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "formats/message_header.h"
#include "platform/result.h"

namespace zq::messages {

inline constexpr std::string_view kCallerFileErrorText = "Could not Open Caller Name File-Abort";
inline constexpr std::string_view kNoSenderText = "No Sender Found";

enum class CallerNameError {
    NoSuchCaller,      // number 0, a record beyond the end of the file, or a free record
    FileUnavailable,   // the user file could not be opened: "Could not Open Caller Name File-Abort"
    GaveUp,            // another node held the file and the wait was given up
};

// Called each time the user file is found held by another node. It shows "Waiting for File
// Access..." (once), waits a moment, and returns false to stop trying (the caller has gone).
using AccessWait = std::function<bool()>;

// The name in record caller_number (counted from 1) of the user file.
Result<std::string, CallerNameError> name_of_caller(const std::filesystem::path& user_file,
                                                    std::uint32_t caller_number, const AccessWait& wait);

// Looks a caller number up; nullopt when there is no name for it.
using CallerLookup = std::function<std::optional<std::string>(std::uint16_t caller_number)>;

// How a header's writer is shown: its from name, else the looked-up name, else "No Sender Found".
std::string sender_name(const formats::MessageHeader& header, const CallerLookup& lookup);
// How its addressee is shown: its to name, else "ALL" for caller number 0, else the looked-up name
// (empty when the lookup fails).
std::string addressee_name(const formats::MessageHeader& header, const CallerLookup& lookup);

}  // namespace zq::messages
