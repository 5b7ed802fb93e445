#include "platform/dos_error.h"

#include <array>
#include <cerrno>

namespace zq::platform {
namespace {

struct ErrnoMapping {
    int errno_value;
    int dos_error;
};

// Nothing here maps to 5: callers retry on 5 for as long as the caller stays on line, so a
// permanent refusal reported as 5 would wait forever.
constexpr std::array kErrnoMappings{
    ErrnoMapping{EPERM, kDosNetworkAccessDenied},
    ErrnoMapping{ENOENT, kDosFileNotFound},
    ErrnoMapping{EINTR, kDosGeneralFailure},
    ErrnoMapping{EIO, kDosGeneralFailure},
    ErrnoMapping{ENXIO, kDosDriveNotReady},
    ErrnoMapping{E2BIG, kDosInvalidParameter},
    ErrnoMapping{ENOEXEC, kDosInvalidFormat},
    ErrnoMapping{EBADF, kDosInvalidHandle},
    ErrnoMapping{EAGAIN, kDosLockViolation},
    ErrnoMapping{ENOMEM, kDosNotEnoughMemory},
    ErrnoMapping{EACCES, kDosNetworkAccessDenied},
    ErrnoMapping{EFAULT, kDosInvalidParameter},
    ErrnoMapping{EBUSY, kDosSharingViolation},
    ErrnoMapping{EEXIST, kDosFileExists},
    ErrnoMapping{EXDEV, kDosNotSameDevice},
    ErrnoMapping{ENODEV, kDosUnknownUnit},
    ErrnoMapping{ENOTDIR, kDosPathNotFound},
    // DOS refused to open a directory with 5; a permission-style refusal keeps it out of the retry loop.
    ErrnoMapping{EISDIR, kDosNetworkAccessDenied},
    ErrnoMapping{EINVAL, kDosInvalidParameter},
    ErrnoMapping{ENFILE, kDosTooManyOpenFiles},
    ErrnoMapping{EMFILE, kDosTooManyOpenFiles},
    ErrnoMapping{ENOTTY, kDosInvalidFunction},
    ErrnoMapping{ETXTBSY, kDosSharingViolation},
    ErrnoMapping{EFBIG, kDosHandleDiskFull},
    ErrnoMapping{ENOSPC, kDosHandleDiskFull},
    ErrnoMapping{ESPIPE, kDosInvalidFunction},
    ErrnoMapping{EROFS, kDosWriteProtected},
    ErrnoMapping{EMLINK, kDosInvalidParameter},
    ErrnoMapping{EDEADLK, kDosLockViolation},
    ErrnoMapping{ENAMETOOLONG, kDosPathNotFound},
    ErrnoMapping{ENOLCK, kDosSharingBufferExceeded},
    ErrnoMapping{ENOSYS, kDosInvalidFunction},
    // DOS answered 5 for a directory that is not empty; see above.
    ErrnoMapping{ENOTEMPTY, kDosRemoveCurrentDirectory},
    ErrnoMapping{ELOOP, kDosPathNotFound},
    ErrnoMapping{ENOLINK, kDosUnexpectedNetworkError},
    ErrnoMapping{ECOMM, kDosUnexpectedNetworkError},
    ErrnoMapping{EOVERFLOW, kDosInvalidParameter},
    ErrnoMapping{EOPNOTSUPP, kDosInvalidFunction},
    ErrnoMapping{ENETDOWN, kDosUnexpectedNetworkError},
    ErrnoMapping{ENETUNREACH, kDosUnexpectedNetworkError},
    ErrnoMapping{ECONNABORTED, kDosUnexpectedNetworkError},
    ErrnoMapping{ECONNRESET, kDosUnexpectedNetworkError},
    ErrnoMapping{ETIMEDOUT, kDosUnexpectedNetworkError},
    ErrnoMapping{ECONNREFUSED, kDosUnexpectedNetworkError},
    ErrnoMapping{EHOSTDOWN, kDosUnexpectedNetworkError},
    ErrnoMapping{EHOSTUNREACH, kDosUnexpectedNetworkError},
    ErrnoMapping{ESTALE, kDosNetworkNameDeleted},
    ErrnoMapping{EREMOTEIO, kDosUnexpectedNetworkError},
    ErrnoMapping{EDQUOT, kDosHandleDiskFull},
    ErrnoMapping{ENOMEDIUM, kDosDriveNotReady},
    ErrnoMapping{EMEDIUMTYPE, kDosDriveNotReady},
};

}  // namespace

int dos_error_of(int errno_value) {
    if (errno_value == 0) return 0;
    for (const ErrnoMapping& m : kErrnoMappings) {
        if (m.errno_value == errno_value) return m.dos_error;
    }
    return kDosGeneralFailure;
}

bool is_critical_dos_error(int dos_error) {
    // 19-31 are the errors DOS raised through its critical-error interrupt (write protect, drive not
    // ready ... general failure); disk full and a network gone away are treated the same way here.
    return (dos_error >= kDosWriteProtected && dos_error <= kDosGeneralFailure) ||
           dos_error == kDosHandleDiskFull || dos_error == kDosUnexpectedNetworkError ||
           dos_error == kDosNetworkNameDeleted;
}

bool is_critical_error(int errno_value) { return is_critical_dos_error(dos_error_of(errno_value)); }

}  // namespace zq::platform
