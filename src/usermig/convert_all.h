#pragma once
// Converts many callers at once. Hashing a password is what a conversion costs (19 MiB and a few
// tens of milliseconds each), so the callers are shared out among worker processes, one per core.
// Processes, not threads: the hash maps and unmaps its 19 MiB on every call, and threads of one
// process wait for each other on that address space (15 threads ran only 2.4 times as fast as one).
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "formats/user_record.h"
#include "usermig/old_user_record.h"

namespace zq::usermig {

// The result of convert_record for each old record, in the same order; nullopt where it failed.
// workers 0 means one per core; a worker that cannot be started leaves its share to this process.
std::vector<std::optional<formats::UserRecord>> convert_all(std::span<const OldUserRecord> old,
                                                            unsigned workers = 0);

}  // namespace zq::usermig
