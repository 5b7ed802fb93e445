#include "users/password.h"

#include <sodium.h>

#include <array>
#include <cstdint>

namespace zq::users {
namespace {

constexpr std::size_t kFormAt = 0;
constexpr std::size_t kSaltAt = 1;
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kHashAt = kSaltAt + kSaltSize;
constexpr std::size_t kHashSize = 24;
static_assert(kSaltSize == crypto_pwhash_SALTBYTES);
static_assert(kHashSize >= crypto_pwhash_BYTES_MIN);
static_assert(kHashAt + kHashSize == sizeof(formats::UserRecord::password_hash));

using Hash = std::array<std::uint8_t, kHashSize>;

bool derive(std::string_view password, const std::uint8_t* salt, Hash& out) {
    if (sodium_init() < 0) return false;
    return crypto_pwhash(out.data(), out.size(), password.data(), password.size(), salt,
                         crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                         crypto_pwhash_ALG_ARGON2ID13) == 0;
}

}  // namespace

bool has_hashed_password(const formats::UserRecord& record) {
    return record.password_hash[kFormAt] == kHashedPasswordForm;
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
    if (!derive(password, salt.data(), hash)) return false;
    auto& area = record.password_hash;
    area.fill(0);
    area[kFormAt] = kHashedPasswordForm;
    std::copy(salt.begin(), salt.end(), area.begin() + kSaltAt);
    std::copy(hash.begin(), hash.end(), area.begin() + kHashAt);
    sodium_memzero(record.password.bytes.data(), record.password.bytes.size());
    sodium_memzero(hash.data(), hash.size());
    return true;
}

bool verify_password(formats::UserRecord& record, std::string_view typed) {
    if (has_hashed_password(record)) {
        Hash hash;
        if (!derive(typed, record.password_hash.data() + kSaltAt, hash)) return false;
        bool same = sodium_memcmp(hash.data(), record.password_hash.data() + kHashAt, kHashSize) == 0;
        sodium_memzero(hash.data(), hash.size());
        return same;
    }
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
    user.record = user.found;
    user.password_length = typed.size();
    return true;
}

bool set_caller_password(UserState& user, std::string_view chosen) {
    if (!set_password(user.record, chosen)) return false;
    user.password_length = chosen.size();
    return true;
}

void wipe_password(std::string& text) { sodium_memzero(text.data(), text.size()); }

}  // namespace zq::users
