#include "bulletins/newest_first.h"

#include <system_error>
#include <vector>

#include "io/shared_access.h"
#include "platform/dos_error.h"

namespace zq::bulletins {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// 0 or the DOS error of the first read or write that failed.
int copy_old(Node& node, const NewestFirst& files) {
    std::vector<std::uint8_t> block(files.block_size);
    std::size_t copied = 0;
    for (;;) {
        auto got = files.old.read(block);
        if (!got) {
            io::report_if_critical(node, got.error(), io::kReadErrorText);
            return got.error();
        }
        auto written = files.temporary.write(std::span(block).first(*got));
        if (!written) {
            io::report_if_critical(node, written.error(), io::kWriteErrorText);
            return written.error();
        }
        copied += *got;
        if (*got < block.size()) return 0;
        if (files.cap != 0 && copied >= files.cap) break;
    }
    // The notice only when something was really left behind: a file of exactly the cap is whole.
    auto size = files.old.size();
    if (size && static_cast<std::size_t>(*size) <= copied) return 0;
    auto written = files.temporary.write(bytes_of(kTruncatedText));
    if (!written) {
        io::report_if_critical(node, written.error(), io::kWriteErrorText);
        return written.error();
    }
    return 0;
}

}  // namespace

int replace_newest_first(Node& node, const NewestFirst& files) {
    auto entry_end = files.temporary.seek(0, platform::Origin::End);
    if (!entry_end) return entry_end.error();
    auto start = files.old.seek(0, platform::Origin::Begin);
    int error = start ? copy_old(node, files) : start.error();
    // The new file is as private as the old one, and never open to all: it holds callers' words
    // and addresses. A temporary left by an earlier run may have been made with other permissions.
    if (error == 0) {
        std::error_code status;
        auto old_permissions = std::filesystem::status(files.old_path, status).permissions();
        if (!status)
            std::filesystem::permissions(files.temporary_path, old_permissions & std::filesystem::perms(0660), status);
    }
    // Renamed only once the data is on disk: a crash must leave the old file or the whole new one.
    if (error == 0) error = files.temporary.sync();
    if (error == 0) {
        std::error_code renamed;
        std::filesystem::rename(files.temporary_path, files.old_path, renamed);
        if (!renamed) return 0;
        error = platform::dos_error_of(renamed.value());
    }
    // A partial copy must not stay behind the entry: the next writer merges the temporary again.
    (void)files.temporary.truncate(*entry_end);
    return error;
}

}  // namespace zq::bulletins
