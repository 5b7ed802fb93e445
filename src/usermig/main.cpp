// usermig: converts a user file of the old layout into the current one.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/host_settings.h"
#include "usermig/usermig_program.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    std::error_code status;
    const auto host = zq::platform::HostSettings::from_environment(std::filesystem::current_path(status));
    return zq::usermig::run_usermig(arguments, host, std::cout, std::cerr);
}
