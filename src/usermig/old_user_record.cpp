/*
 * Decodes one fixed-size record by copying byte fields and assembling integers at fixed offsets,
 * without judging whether the contents make sense.
 */
#include "usermig/old_user_record.h"

#include <algorithm>

#include "formats/byte_order.h"

namespace zq::usermig {
namespace {

// The destination's size sets how many bytes are copied, so a field's declared width must match
// the layout. Offset plus N must stay within the record, as nothing checks it here.
template <std::size_t N>
void get(std::span<const std::uint8_t> from, std::size_t offset, std::array<std::uint8_t, N>& out) {
    std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(offset), N, out.begin());
}

}  // namespace

OldUserRecord OldUserRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
    using formats::get_u16;
    using formats::get_u32;
    std::span<const std::uint8_t> b = bytes;
    OldUserRecord r;
    get(b, 0, r.name.bytes);
    r.expert = b[29];
    get(b, 30, r.last_call_text.bytes);
    r.kb_today = get_u16(b, 57);
    r.calls_today = b[59];
    get(b, 62, r.password.bytes);
    r.level = b[76];
    r.keep = b[77];
    r.expiry_month = get_u16(b, 78);
    r.expiry_day = get_u16(b, 80);
    r.expiry_year = get_u16(b, 82);
    r.bonus_today = get_u32(b, 84);
    r.screen_length = get_u16(b, 88);
    r.line_feeds = get_u16(b, 90);
    // This number starts at an odd offset, so a struct with ordinary alignment could not simply be
    // laid over the bytes.
    r.seconds_today = get_u32(b, 93);
    r.uploads = get_u16(b, 97);
    r.downloads = get_u16(b, 99);
    r.prompt_bell = b[101];
    get(b, 102, r.city.bytes);
    get(b, 122, r.conferences);
    return r;
}

}  // namespace zq::usermig
