#pragma once
// The configuration a new board starts from: the 1123 values the configuration editor writes into a
// new file. The demo and the tests build their files from it too.
#include <string>
#include <string_view>
#include <vector>

namespace zq::core {

// Values of lines 1..1123 (element 0 is line 1); line 53 holds user_file_name ("USERS.BBS" when empty).
std::vector<std::string> default_configuration_lines(std::string_view user_file_name = "USERS.BBS");

// The lines joined as the editor writes them: every line followed by CR LF.
std::string join_configuration_lines(const std::vector<std::string>& lines);
std::string default_configuration_text(std::string_view user_file_name = "USERS.BBS");

}  // namespace zq::core
