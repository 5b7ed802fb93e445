#include "messages/caller_names.h"

#include <array>

#include "messages/section_chain.h"
#include "platform/dos_error.h"
#include "platform/open_waiting.h"

namespace zq::messages {
namespace {

constexpr std::int64_t kUserRecordSize = 256;
constexpr std::size_t kUserNameField = 29;

}  // namespace

Result<std::string, CallerNameError> name_of_caller(const std::filesystem::path& user_file,
                                                    std::uint32_t caller_number, const AccessWait& wait) {
    if (caller_number == 0) return fail(CallerNameError::NoSuchCaller);
    // The wait itself (its notice and its step) is the caller's: it runs whenever the file is held.
    auto opened = platform::open_waiting(
        user_file, {platform::Access::ReadWrite, platform::Share::DenyAll, platform::Create::No},
        {.keep_waiting = [&] { return wait && wait(); }});
    if (!opened) {
        return fail(opened.error() == platform::kDosAccessDenied ? CallerNameError::GaveUp
                                                                : CallerNameError::FileUnavailable);
    }
    std::array<std::uint8_t, kUserRecordSize> record{};
    auto got = read_at(*opened, (static_cast<std::int64_t>(caller_number) - 1) * kUserRecordSize, record);
    opened->close();
    if (!got || *got < record.size()) return fail(CallerNameError::NoSuchCaller);
    std::size_t length = 0;
    while (length < kUserNameField && record[length] != 0) ++length;
    if (length == 0) return fail(CallerNameError::NoSuchCaller);
    return std::string(reinterpret_cast<const char*>(record.data()), length);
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
