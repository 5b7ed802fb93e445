#pragma once
// errno to DOS error numbers, as the system reports and logs them.
namespace zq::platform {

constexpr int kDosInvalidFunction = 1;
constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosTooManyOpenFiles = 4;
constexpr int kDosAccessDenied = 5;   // only a sharing conflict is reported as 5
constexpr int kDosInvalidHandle = 6;
constexpr int kDosNotEnoughMemory = 8;
constexpr int kDosInvalidFormat = 11;
constexpr int kDosInvalidAccessCode = 12;
constexpr int kDosRemoveCurrentDirectory = 16;
constexpr int kDosNotSameDevice = 17;
constexpr int kDosWriteProtected = 19;
constexpr int kDosUnknownUnit = 20;
constexpr int kDosDriveNotReady = 21;
constexpr int kDosGeneralFailure = 31;
constexpr int kDosSharingViolation = 32;
constexpr int kDosLockViolation = 33;
constexpr int kDosSharingBufferExceeded = 36;
constexpr int kDosHandleDiskFull = 39;
constexpr int kDosUnexpectedNetworkError = 59;
constexpr int kDosNetworkNameDeleted = 64;
constexpr int kDosNetworkAccessDenied = 65;
constexpr int kDosFileExists = 80;
constexpr int kDosInvalidParameter = 87;

// The DOS error number for an errno value (EACCES/EPERM are not 5: they map to 65, network access denied).
// 0 stays 0; an errno without a closer match is 31, general failure.
int dos_error_of(int errno_value);
// True for errors that a DOS critical-error handler would have seen (EIO, ENOSPC, EROFS, ...).
bool is_critical_error(int errno_value);
// The same judgement on a DOS error number from dos_error_of, for callers that kept only that.
bool is_critical_dos_error(int dos_error);

}  // namespace zq::platform
