#pragma once
// Questions: a prompt, the line editor and the type-ahead. A caller may answer several prompts
// at once, separated by ";" ("F;3;N" at the main menu answers the next two questions too).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/caller_input.h"

namespace zq {
struct Node;
}

namespace zq::io {

// The answer to `prompt`: the next stacked answer when one is waiting, else a line typed now.
// At most `maximum` characters.
std::string ask(Node& node, std::string_view prompt, std::size_t maximum, Echo echo);
// The first character of a short answer, upper-cased; 0 for an empty answer.
char ask_yes_no(Node& node, std::string_view prompt);
// A number from 0 to maximum; 0 for an empty answer or when the caller is gone; -1 for "?".
// Other answers ask again.
std::int32_t ask_number(Node& node, std::string_view prompt, std::int32_t maximum);
// "Depress [Enter]" and the wait for Enter.
void wait_for_enter(Node& node);

}  // namespace zq::io
