// The old user-file records USERMIG reads: decoding, the date text and the conversion must take
// any bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "usermig/call_date.h"
#include "usermig/convert_record.h"
#include "usermig/old_user_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zq::usermig::OldUserRecord;
    (void)zq::usermig::call_date_seconds(std::string_view(reinterpret_cast<const char*>(data), size));
    if (size < OldUserRecord::kSize) return 0;
    auto record = OldUserRecord::decode(std::span<const std::uint8_t, OldUserRecord::kSize>(data, OldUserRecord::kSize));
    // Conversion hashes a password (tens of milliseconds); the fuzzer converts records without one.
    record.password = {};
    (void)zq::usermig::convert_record(record);
    return 0;
}
