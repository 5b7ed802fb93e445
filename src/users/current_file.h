#pragma once
// Opening the user file and the user log as the directory names them now. Both may be replaced
// by rename (a trim, a conversion) while a node waits for them; an open that reached the old file
// just before the rename would write into a file nobody reads again.
#include <string_view>

#include "platform/result.h"
#include "platform/share_file.h"

namespace zq {
struct Node;
}

namespace zq::users {

// open_shared_waiting (the "Waiting for File Access..." rule), tried again while the file held
// is no longer the one at directory + name. The error is the DOS error number.
Result<platform::ShareFile, int> open_current(Node& node, std::string_view directory, std::string_view name,
                                              platform::OpenMode mode);

}  // namespace zq::users
