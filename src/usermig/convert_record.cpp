#include "usermig/convert_record.h"

#include <algorithm>
#include <string>

#include "usermig/call_date.h"
#include "users/password.h"

namespace zq::usermig {
namespace {

// The text up to its terminator, the rest of the field zero. A text that fills its whole field
// stays whole: the board reads such a field to its end.
template <std::size_t N>
void copy_text(formats::FixedText<N>& to, const formats::FixedText<N>& from) {
    to.bytes.fill(0);
    for (std::size_t i = 0; i < N && from.bytes[i] != 0; ++i) to.bytes[i] = from.bytes[i];
}

std::uint8_t low_byte(std::uint16_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace

Result<formats::UserRecord, ConvertError> convert_record(const OldUserRecord& old) {
    formats::UserRecord r;
    copy_text(r.name, old.name);
    r.expert = old.expert;
    r.last_call = call_date_seconds(old.last_call_text.text()).value_or(0);
    r.kb_today = old.kb_today;
    r.calls_today = old.calls_today;
    r.level = old.level;
    r.keep = old.keep;
    r.expiry_month = low_byte(old.expiry_month);
    r.expiry_day = low_byte(old.expiry_day);
    r.expiry_year = low_byte(old.expiry_year);
    r.bonus_today = old.bonus_today;
    r.screen_length = low_byte(old.screen_length);
    r.line_feeds = low_byte(old.line_feeds);
    r.seconds_today = old.seconds_today;
    r.uploads = old.uploads;
    r.downloads = old.downloads;
    r.prompt_bell = old.prompt_bell;
    copy_text(r.city, old.city);
    r.conferences = old.conferences;

    // A caller without a password keeps none.
    std::string password = old.password.text();
    bool stored = password.empty() || users::set_password(r, password);
    users::wipe_password(password);
    if (!stored) return fail(ConvertError::PasswordNotHashed);
    return r;
}

}  // namespace zq::usermig
