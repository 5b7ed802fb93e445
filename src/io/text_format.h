#pragma once
// printf-style formatting into a string, for the board's texts that carry numbers and names
// ("Time Out-No Activity for %d seconds-Disconnect"). Widths and precisions bound what a
// format prints; the result is as long as it needs to be.
#include <string>

namespace zq::io {

std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zq::io
