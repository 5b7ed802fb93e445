/*
 * Turns a DOS error number into the full record a critical error carries, and turns the numbers in
 * such a record into English text. describe_critical asks is_critical_dos_error whether the number
 * qualifies, looks for a ready-made entry and otherwise derives the record from the number itself.
 * The text functions are separate table lookups that accept any int and answer with a fallback
 * phrase when there is no text. All tables are constant, so calls need no order and the returned
 * views stay valid for the whole run.
 */
#include "platform/critical_error.h"

#include <array>

#include "platform/dos_error.h"

namespace zq::platform {
namespace {

// Indexed directly by device code, counting from 0. The empty slots 13 and 14 keep "Invalid Disk
// Change" at 15.
constexpr std::array<std::string_view, 16> kDeviceErrors{
    "Write Protect Error", "Unknown Unit", "Drive not Ready", "Invalid Command", "Data Error (Bad CRC)",
    "Bad Request Structure Length", "Seek Error", "Unknown Media Type", "Sector Not Found",
    "Printer Out of Paper", "Write Fault", "Read Fault", "General Failure", "", "", "Invalid Disk Change",
};

// Codes without a text are empty here.
constexpr std::array<std::string_view, 89> kExtendedErrors{
    "No Error Encountered", "Invalid Function Number", "File Not Found", "Path Not Found",
    "Too Many Files Open", "Access Denied", "Invalid Handle", "Memory Control Blocks Destroyed",
    "Insufficient Memory", "Invalid Memory Block Address", "Invalid Environment", "Invalid Format",
    "Invalid Access Code", "Invalid Data", "Unknown Error (DOS Reserved)", "Invalid Disk Drive",
    "Attempt to Remove Current Directory", "Device not the Same", "No More Files", "Write Protected Disk",
    "Unknown Unit", "Drive not Ready", "Invalid Command", "CRC (Data) Error", "Invalid Request Structure",
    "Seek Error", "Non-MSDOS Disk", "Sector not Found", "Printer Out of Paper", "Write Fault", "Read Fault",
    "General Failure", "Sharing Violation", "Lock Violation", "Invalid Disk Change", "FCB Unavailable",
    "Sharing Buffer Exceeded", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "Unsupported Netwrk Request", "Remote Machine Not Listening", "Duplicate Device Name on Network",
    "Network Name Not Found", "Network Busy", "Device No Longer Exists on Network",
    "Netbios Command Limit Exceeded", "Error in Network Adapter Hardware", "Incorrect Response From Network",
    "Unexpected Network Error", "Remote Adapter Incompatible", "Print Queue Full", "Queue Not Full",
    "Not Enough Room for Print File", "Network Name Deleted", "Access Denied", "Incorrect Network Device Type",
    "Network Name Not Found", "Network Name Limit Exceeded", "Netbios Session Limit Exceeded",
    "Temporary Pause", "Network Request Not Accepted", "Print or Disk Redirection Paused", "", "", "", "", "",
    "", "", "File Already Exists", "", "Cannot Make Directory", "Failure on Interrupt 24", "Out of Structures",
    "Already Assigned", "Invalid Password", "Invalid Parameter", "Net Write Fault",
};

// The class number is the position plus one, so the order of entries carries meaning: Media (11)
// has to land on the wrong-disk text.
constexpr std::array<std::string_view, 12> kClasses{
    "Out of Resource (Such as Storage)",
    "Temporary Situation - Expected to End",
    "Authorization Problem",
    "Internal Error in System Software",
    "Hardware Failure",
    "System Software Failure",
    "Application Program Error",
    "File or Item not Found",
    "File or Item of Invalid Format or Type",
    "File or Item Interlocked",
    "Drive Contains Wrong Disk, Disk has Bad Spot, or Similar Problem",
    "Already Exists",
};

// Numbered from 1 as well. Actions 1 and 2 share one text, and both entries are needed to keep 3
// to 7 in place.
constexpr std::array<std::string_view, 7> kActions{
    "Retry Action Reasonable Number of Times",
    "Retry Action Reasonable Number of Times",
    "Ask Caller to Corrected Information Before Retry",
    "Clean up and Exit Program",
    "Exit Immediately Without Cleanup",
    "Ignore - Informational Message",
    "Ask Sysop to Correct Problem Before Retry",
};

constexpr std::array<std::string_view, 5> kLoci{"Unknown", "Block Device", "Network", "Serial Device",
                                                "Memory Related"};

// These values are stored as plain ints and later index kClasses, so each must equal its one-based
// place there.
enum Class { OutOfResource = 1, Temporary = 2, Hardware = 5, Media = 11 };
// Abort has the same value as kActionCleanUpAndExit in the header; the two must stay equal for the
// report to recognise it.
enum Action { Retry = 1, DelayedRetry = 2, Abort = 4, AskSysop = 7 };
enum Locus { BlockDevice = 2, Network = 3 };

struct Description {
    int dos_error;
    // Filled by position in kDescriptions. The first five fields of CriticalError are all int, so
    // reordering them would misplace the numbers without a compile error.
    CriticalError error;
};

// Our critical errors in DOS's terms. A device fault of unknown kind (EIO) may have left data half
// written, so it asks for the drastic clean-up-and-exit; a full disk, a missing medium or a network
// that went away is for the sysop to mend while the node carries on.
constexpr std::array kDescriptions{
    Description{kDosWriteProtected, {0x00, kDosWriteProtected, Media, AskSysop, BlockDevice, false}},
    Description{kDosUnknownUnit, {0x01, kDosUnknownUnit, Hardware, AskSysop, BlockDevice, false}},
    Description{kDosDriveNotReady, {0x02, kDosDriveNotReady, Temporary, AskSysop, BlockDevice, false}},
    Description{kDosGeneralFailure, {0x0C, kDosGeneralFailure, Hardware, Abort, BlockDevice, false}},
    Description{kDosHandleDiskFull, {0x0A, kDosHandleDiskFull, OutOfResource, AskSysop, BlockDevice, false}},
    Description{kDosUnexpectedNetworkError, {0x0C, kDosUnexpectedNetworkError, Temporary, DelayedRetry, Network, true}},
    Description{kDosNetworkNameDeleted, {0x0C, kDosNetworkNameDeleted, Temporary, Retry, Network, true}},
};

// Looks up a table whose numbering starts at 1. Zero, negative values and values above N give
// other: with the five loci, 5 is "Memory Related" and 6 gets the fallback.
template <std::size_t N>
std::string_view from_one(const std::array<std::string_view, N>& table, int value, std::string_view other) {
    if (value < 1 || value > static_cast<int>(N)) return other;
    return table[static_cast<std::size_t>(value - 1)];
}

}  // namespace

// A number with its own entry returns that entry; the others in the device range are computed. For
// example 23 has no entry, so it becomes device code 23 - 19 = 4, "Data Error (Bad CRC)", and
// keeps 23 as its extended code.
std::optional<CriticalError> describe_critical(int dos_error) {
    if (!is_critical_dos_error(dos_error)) return std::nullopt;
    // The table is searched first because 19, 20, 21 and 31 also lie in the range handled below.
    // It must hold 39, 59 and 64, which lie outside that range: the subtraction would make device
    // code 45 out of 64.
    for (const Description& d : kDescriptions) {
        if (d.dos_error == dos_error) return d.error;
    }
    // The rest of DOS's device range (19-31): its device code is the error less 19.
    return CriticalError{dos_error - kDosWriteProtected, dos_error, Hardware, AskSysop, BlockDevice, false};
}

std::string_view device_error_text(int code) {
    // The bounds tests stand before the empty test because || stops at the first true operand, so
    // the array is indexed only with 0 to 15.
    if (code < 0 || code >= static_cast<int>(kDeviceErrors.size()) || kDeviceErrors[code].empty()) return "Unknown";
    return kDeviceErrors[static_cast<std::size_t>(code)];
}

std::string_view extended_error_text(int code) {
    // Code 0 is a real entry here, unlike in the tables read through from_one.
    if (code < 0 || code >= static_cast<int>(kExtendedErrors.size()) || kExtendedErrors[code].empty())
        return "Invalid Error Report??";
    return kExtendedErrors[static_cast<std::size_t>(code)];
}

std::string_view error_class_text(int error_class) { return from_one(kClasses, error_class, "Unknown"); }

std::string_view action_text(int action) {
    return from_one(kActions, action, "No Proper Suggestion Made. Hmmm...");
}

std::string_view locus_text(int locus) { return from_one(kLoci, locus, "Invalid Report - Go figure..."); }

}  // namespace zq::platform
