/*
 * Hashes and checks caller passwords inside a user record. derive turns a password, a salt and the
 * cost of a form into a hash; set_password stores a new one, and verify_password repeats the
 * derivation from the stored salt to compare. On a match, verify_password also moves older records
 * to the standard form. check_caller_password and set_caller_password apply this to a call's
 * UserState, where found becomes record only once the password is right.
 */
#include "users/password.h"

#include <sodium.h>

#include <array>
#include <cstdint>

namespace zq::users {
namespace {

constexpr std::size_t kFormAt = 0;
constexpr std::size_t kSaltAt = 1;
constexpr std::size_t kSaltSize = 16;
// The three parts lie end to end: form at 0, salt at 1 to 16, hash at 17 to 40, 41 bytes in all.
// Stored records use these offsets, so they cannot move.
constexpr std::size_t kHashAt = kSaltAt + kSaltSize;
constexpr std::size_t kHashSize = 24;
static_assert(kSaltSize == crypto_pwhash_SALTBYTES);
static_assert(kHashSize >= crypto_pwhash_BYTES_MIN);
static_assert(kHashAt + kHashSize == sizeof(formats::UserRecord::password_hash));

using Hash = std::array<std::uint8_t, kHashSize>;

struct Cost {
    unsigned long long passes;
    std::size_t memory;
};

// libsodium's Argon2id always runs one lane.
constexpr Cost cost_of(PasswordForm form) {
    // The costs are part of what a stored hash means: with other values the same password gives
    // another hash, and existing records stop verifying.
    if (form == PasswordForm::Interactive) return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
    return {2, std::size_t{19} * 1024 * 1024};
}
// Stops the build if the library's constant ever differs, since stored hashes of this form could
// then not be checked.
static_assert(cost_of(PasswordForm::Interactive).memory == std::size_t{64} * 1024 * 1024);

bool derive(PasswordForm form, std::string_view password, const std::uint8_t* salt, Hash& out) {
    // sodium_init may be called repeatedly: it returns 1 when already done, and only a negative
    // value is a failure.
    if (sodium_init() < 0) return false;
    const Cost cost = cost_of(form);
    return crypto_pwhash(out.data(), out.size(), password.data(), password.size(), salt, cost.passes,
                         cost.memory, crypto_pwhash_ALG_ARGON2ID13) == 0;
}

}  // namespace

PasswordForm password_form(const formats::UserRecord& record) {
    switch (record.password_hash[kFormAt]) {
        case static_cast<std::uint8_t>(PasswordForm::Interactive): return PasswordForm::Interactive;
        case static_cast<std::uint8_t>(PasswordForm::Standard): return PasswordForm::Standard;
        default: return PasswordForm::None;
    }
}

bool has_hashed_password(const formats::UserRecord& record) {
    return password_form(record) != PasswordForm::None;
}

bool has_password(const formats::UserRecord& record) {
    return has_hashed_password(record) || !record.password.empty();
}

bool set_password(formats::UserRecord& record, std::string_view password) {
    if (password.empty() || password.size() > kMaxPasswordLength) return false;
    if (sodium_init() < 0) return false;
    std::array<std::uint8_t, kSaltSize> salt;
    randombytes_buf(salt.data(), salt.size());
    Hash hash;
    if (!derive(PasswordForm::Standard, password, salt.data(), hash)) return false;
    // Nothing below can fail, so the record is changed either wholly or not at all.
    auto& area = record.password_hash;
    area.fill(0);
    area[kFormAt] = static_cast<std::uint8_t>(PasswordForm::Standard);
    std::copy(salt.begin(), salt.end(), area.begin() + kSaltAt);
    std::copy(hash.begin(), hash.end(), area.begin() + kHashAt);
    sodium_memzero(record.password.bytes.data(), record.password.bytes.size());
    sodium_memzero(hash.data(), hash.size());
    return true;
}

bool verify_password(formats::UserRecord& record, std::string_view typed) {
    if (const PasswordForm form = password_form(record); form != PasswordForm::None) {
        Hash hash;
        // A failed derivation, for lack of memory for instance, looks like a wrong password to the
        // calling code.
        if (!derive(form, typed, record.password_hash.data() + kSaltAt, hash)) return false;
        bool same = sodium_memcmp(hash.data(), record.password_hash.data() + kHashAt, kHashSize) == 0;
        sodium_memzero(hash.data(), hash.size());
        // A record that cannot be rehashed keeps its older form and still lets its caller in.
        if (same && form != PasswordForm::Standard) set_password(record, typed);
        return same;
    }
    // The length test also keeps the copy of typed below inside its 14-byte array.
    if (record.password.empty() || typed.empty() || typed.size() > kMaxPasswordLength) return false;
    // The old field as stored: the text, then zeros; the typed answer laid out the same way.
    std::array<std::uint8_t, kMaxPasswordLength> stored{};
    std::array<std::uint8_t, kMaxPasswordLength> given{};
    std::string stored_text = record.password.text();
    std::copy(stored_text.begin(), stored_text.end(), stored.begin());
    std::copy(typed.begin(), typed.end(), given.begin());
    bool same = sodium_memcmp(stored.data(), given.data(), stored.size()) == 0;
    sodium_memzero(stored_text.data(), stored_text.size());
    sodium_memzero(stored.data(), stored.size());
    sodium_memzero(given.data(), given.size());
    // A record that cannot be rewritten keeps its plain password and still lets its caller in.
    if (same) set_password(record, typed);
    return same;
}

bool check_caller_password(UserState& user, std::string_view typed) {
    if (!verify_password(user.found, typed)) return false;
    // Copied after the check, as verify_password may have rewritten found with a new hash; copied
    // earlier, record would keep the old one.
    user.record = user.found;
    user.password_length = typed.size();
    return true;
}

bool set_caller_password(UserState& user, std::string_view chosen) {
    if (!set_password(user.record, chosen)) return false;
    user.password_length = chosen.size();
    return true;
}

// The text keeps its length and holds zeros afterwards.
void wipe_password(std::string& text) { sodium_memzero(text.data(), text.size()); }

}  // namespace zq::users
