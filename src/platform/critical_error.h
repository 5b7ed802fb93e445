#pragma once
// Disk and network faults as DOS's critical-error interrupt and its extended-error call described
// them: the device code the handler saw, and the extended code, class, recommended action and
// locus. The texts are the ones the critical-error report shows the caller and writes to the log.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zq::platform {

// Recommended actions that matter to the report: the two that stop the node.
constexpr int kActionCleanUpAndExit = 4;
constexpr int kActionExitImmediately = 5;

struct CriticalError {
    int device_code = 0;     // the handler's device error code (0 write protect ... 0Fh disk change)
    int extended = 0;        // the extended error code
    int error_class = 0;
    int action = 0;
    int locus = 0;
    bool not_disk = false;   // the fault is not on a disk (a network resource)
};

// What a critical DOS error number (is_critical_dos_error) stands for; nothing for other errors.
std::optional<CriticalError> describe_critical(int dos_error);

std::string_view device_error_text(int code);
std::string_view extended_error_text(int code);
std::string_view error_class_text(int error_class);
std::string_view action_text(int action);
std::string_view locus_text(int locus);

}  // namespace zq::platform
