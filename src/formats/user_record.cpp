/*
 * Translates user-file and user-log records between fixed byte layouts and structs, and answers
 * small questions about them. Text and reserved fields move as whole byte arrays through get and
 * put, and numbers go through the byte-order helpers, so values are carried without being checked.
 * Conference membership is a bitmap that member_of and set_member index in the same way.
 * record_name reads a name straight from the raw bytes, without a decode.
 */
#include "formats/user_record.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/byte_order.h"

namespace zq::formats {
namespace {

// The array's size decides how many bytes are copied, so changing a field's width in the struct
// changes what is read here. The range at to at + N must lie inside b; nothing checks it.
template <std::size_t N>
void get(std::span<const std::uint8_t> b, std::size_t at, std::array<std::uint8_t, N>& out) {
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
}

// The mirror of get, with the same precondition. The whole array is written, including any bytes
// after a text's terminator.
template <std::size_t N>
void put(std::span<std::uint8_t> b, std::size_t at, const std::array<std::uint8_t, N>& in) {
    std::copy(in.begin(), in.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

// Offsets are written out by hand because the record is packed: uploads, for example, is a 16-bit
// number at odd offset 79. Flags and dates are taken as the bytes found, and encode must use the
// same offsets.
UserRecord UserRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
    std::span<const std::uint8_t> b = bytes;
    UserRecord r;
    get(b, 0, r.name.bytes);
    get(b, 29, r.password.bytes);
    r.expert = b[43];
    r.last_call = get_u32(b, 44);
    r.seconds_today = get_u32(b, 48);
    r.bonus_today = get_u32(b, 52);
    r.last_message_scan = get_u32(b, 56);
    r.last_file_scan = get_u32(b, 60);
    get(b, 64, r.reserved_64);
    r.kb_today = get_u16(b, 68);
    r.calls_today = b[70];
    r.level = b[71];
    r.keep = b[72];
    r.expiry_month = b[73];
    r.expiry_day = b[74];
    r.expiry_year = b[75];
    r.screen_length = b[76];
    r.line_feeds = b[77];
    r.reserved_78 = b[78];
    r.uploads = get_u16(b, 79);
    r.downloads = get_u16(b, 81);
    r.prompt_bell = b[83];
    get(b, 84, r.conferences);
    get(b, 87, r.reserved_87);
    r.birth_month = b[97];
    r.birth_day = b[98];
    r.birth_year = b[99];
    get(b, 100, r.street.bytes);
    get(b, 130, r.city.bytes);
    get(b, 150, r.state.bytes);
    get(b, 153, r.zip.bytes);
    get(b, 164, r.country.bytes);
    get(b, 184, r.home_phone.bytes);
    get(b, 199, r.work_phone.bytes);
    r.is_sysop = b[214];
    get(b, 215, r.password_hash);
    return r;
}

// The buffer starts zeroed, so a byte that no line below fills would be written as zero. A new
// field therefore needs a line both here and in decode.
std::array<std::uint8_t, UserRecord::kSize> UserRecord::encode() const {
    std::array<std::uint8_t, kSize> out{};
    std::span<std::uint8_t> b = out;
    put(b, 0, name.bytes);
    put(b, 29, password.bytes);
    b[43] = expert;
    put_u32(b, 44, last_call);
    put_u32(b, 48, seconds_today);
    put_u32(b, 52, bonus_today);
    put_u32(b, 56, last_message_scan);
    put_u32(b, 60, last_file_scan);
    put(b, 64, reserved_64);
    put_u16(b, 68, kb_today);
    b[70] = calls_today;
    b[71] = level;
    b[72] = keep;
    b[73] = expiry_month;
    b[74] = expiry_day;
    b[75] = expiry_year;
    b[76] = screen_length;
    b[77] = line_feeds;
    b[78] = reserved_78;
    put_u16(b, 79, uploads);
    put_u16(b, 81, downloads);
    b[83] = prompt_bell;
    put(b, 84, conferences);
    put(b, 87, reserved_87);
    b[97] = birth_month;
    b[98] = birth_day;
    b[99] = birth_year;
    put(b, 100, street.bytes);
    put(b, 130, city.bytes);
    put(b, 150, state.bytes);
    put(b, 153, zip.bytes);
    put(b, 164, country.bytes);
    put(b, 184, home_phone.bytes);
    put(b, 199, work_phone.bytes);
    b[214] = is_sysop;
    put(b, 215, password_hash);
    return out;
}

// Conferences count from 1 and bits from 0, lowest bit first. Conference 10 is bit 9, found in
// byte 1 under mask 2. A number out of range, 0 included, is no membership.
bool UserRecord::member_of(int conference) const {
    if (conference < 1 || conference > kConferences) return false;
    int bit = conference - 1;
    return (conferences[static_cast<std::size_t>(bit / 8)] >> (bit % 8)) & 1;
}

// Changes one bit and leaves the other conferences alone. A number out of range is ignored without
// notice, which also keeps the index inside the array. The casts are needed because | and ~ work
// on int.
void UserRecord::set_member(int conference, bool member) {
    if (conference < 1 || conference > kConferences) return;
    int bit = conference - 1;
    auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    auto& byte = conferences[static_cast<std::size_t>(bit / 8)];
    byte = member ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

// Stops at the first zero, or takes all kNameSize bytes when there is none. The result points into
// the caller's bytes, so it must not outlive them.
std::string_view record_name(std::span<const std::uint8_t, UserRecord::kSize> bytes) {
    const void* end = std::memchr(bytes.data(), 0, UserRecord::kNameSize);
    std::size_t length = end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - bytes.data())
                             : UserRecord::kNameSize;
    return {reinterpret_cast<const char*>(bytes.data()), length};
}

UserLogRecord UserLogRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
    std::span<const std::uint8_t> b = bytes;
    UserLogRecord r;
    get(b, 0, r.name.bytes);
    get(b, 30, r.began.bytes);
    get(b, 60, r.time_online.bytes);
    get(b, 90, r.rate.bytes);
    get(b, 100, r.city.bytes);
    return r;
}

std::array<std::uint8_t, UserLogRecord::kSize> UserLogRecord::encode() const {
    std::array<std::uint8_t, kSize> out{};
    std::span<std::uint8_t> b = out;
    put(b, 0, name.bytes);
    put(b, 30, began.bytes);
    put(b, 60, time_online.bytes);
    put(b, 90, rate.bytes);
    put(b, 100, city.bytes);
    return out;
}

// Clamps the index at both ends: -1 gives " 300" and 7 gives "9600". Each text is four characters
// wide, hence the leading space in the first. The limit 4 is the table's last index and must
// follow its size.
std::string_view user_log_rate_text(int rate_index) {
    static constexpr std::array<std::string_view, 5> kRates{" 300", "1200", "2400", "4800", "9600"};
    if (rate_index < 0) rate_index = 0;
    return kRates[static_cast<std::size_t>(std::min(rate_index, 4))];
}

}  // namespace zq::formats
