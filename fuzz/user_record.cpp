// Any bytes as a user file and as a user log: every record decodes, encodes to the same bytes,
// and its name stays inside its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/user_record.h"

using zq::formats::UserLogRecord;
using zq::formats::UserRecord;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at + UserRecord::kSize <= size; at += UserRecord::kSize) {
        std::span<const std::uint8_t, UserRecord::kSize> bytes(data + at, UserRecord::kSize);
        UserRecord record = UserRecord::decode(bytes);
        auto encoded = record.encode();
        if (std::memcmp(encoded.data(), bytes.data(), UserRecord::kSize) != 0) std::abort();
        auto name = zq::formats::record_name(bytes);
        if (name.size() > UserRecord::kNameSize || name != record.name.text()) std::abort();
        for (int k = -1; k <= 22; ++k) (void)record.member_of(k);
    }
    for (std::size_t at = 0; at + UserLogRecord::kSize <= size; at += UserLogRecord::kSize) {
        std::span<const std::uint8_t, UserLogRecord::kSize> bytes(data + at, UserLogRecord::kSize);
        auto encoded = UserLogRecord::decode(bytes).encode();
        if (std::memcmp(encoded.data(), bytes.data(), UserLogRecord::kSize) != 0) std::abort();
    }
    return 0;
}
