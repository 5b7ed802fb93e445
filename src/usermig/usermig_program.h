#pragma once
// usermig: converts a user file of the old 128-byte layout into the current 256-byte one.
//
// Progress goes to out, failures to err. The new file is written whole (temporary, then renamed
// over), so it holds exactly the converted callers, or is left as it was when anything fails.
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host_settings.h"

namespace zq::usermig {

inline constexpr std::size_t kMaxCallers = 65535;   // record numbers are 16 bits wide elsewhere

// arguments as main got them (the program's name first); the file names are DOS or host paths,
// as the board's own settings give them. Returns the exit code: 0 when the new file was written,
// 1 otherwise.
int run_usermig(const std::vector<std::string>& arguments, const platform::HostSettings& host,
                std::ostream& out, std::ostream& err);

}  // namespace zq::usermig
