#pragma once
// The name a received file is stored under. A sender's name is only a suggestion: it may be long,
// carry a path, spaces or characters a DOS program cannot open, or try to hide (".name") or to
// pass for an option ("-name"). The board stores what DOS would have made of it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_path.h"

namespace zq::transfer {

enum class ReceivedNames {
    Dos83,   // DOS form: name cut to 8 and extension to 3, upper case, refused characters dropped
    AsSent,  // the sender's name as one safe component (stand-alone use on the host)
};

// nullopt when nothing safe is left (an empty name, a device name such as CON or LPT1). The
// result is never a dot-file, never begins with "-", and passes the platform's safe-name check.
std::optional<std::string> received_file_name(std::string_view offered, ReceivedNames rule);

// The check a name given for a received file (not offered by the sender) must pass.
inline platform::NameRule name_rule_of(ReceivedNames rule) {
    return rule == ReceivedNames::Dos83 ? platform::NameRule::Dos83 : platform::NameRule::Plain;
}

// folder / the stored name, or the existing entry of that name in another case; nullopt when the
// offered name is refused.
std::optional<std::filesystem::path> received_file_path(const std::filesystem::path& folder,
                                                        std::string_view offered, ReceivedNames rule);

}  // namespace zq::transfer
