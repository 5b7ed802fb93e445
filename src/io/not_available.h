#pragma once
// What a caller meets where a feature is not built yet.
#include <string_view>

namespace zq {
struct Node;
}

namespace zq::io {

inline constexpr std::string_view kNotAvailableText = "That Function is Not Available on this System Yet";

// The answer of a command whose feature is not built yet.
void not_available(Node& node);

}  // namespace zq::io
