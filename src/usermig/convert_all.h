#pragma once
// Converts many callers at once. Hashing a password is what a conversion costs (about 19 MiB and
// a few tens of milliseconds each), so the callers are shared out among threads, one per core.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "formats/user_record.h"
#include "usermig/old_user_record.h"

namespace zq::usermig {

// The result of convert_record for each old record, in the same order; nullopt where it failed.
// threads 0 means one per core.
std::vector<std::optional<formats::UserRecord>> convert_all(std::span<const OldUserRecord> old,
                                                            unsigned threads = 0);

}  // namespace zq::usermig
