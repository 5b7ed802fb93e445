#pragma once
// A file of fixed-length records, numbered from 1, over a shared open.
//
// T is a record codec: T::kSize, T::decode(span of kSize bytes) and encode() giving kSize bytes.
// Record n starts at (n - 1) * kSize. A partial record at the end of the file (a node that stopped
// mid-write, a file cut short) is no record: it is not counted, not read, and the next append
// writes over it. Errors are DOS error numbers, as ShareFile gives them; the sharing mode is the
// open's, taken once for as long as the RecordFile lives.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

#include "platform/dos_error.h"
#include "platform/open_waiting.h"
#include "platform/result.h"
#include "platform/share_file.h"

namespace zq::platform {

template <typename T>
class RecordFile {
public:
    static constexpr std::size_t kSize = T::kSize;
    using Bytes = std::array<std::uint8_t, kSize>;

    explicit RecordFile(ShareFile file) : file_(std::move(file)) {}

    static Result<RecordFile, int> open(const std::filesystem::path& path, OpenMode mode, mode_t perms = 0660) {
        auto file = share_open(path, mode, perms);
        if (!file) return fail(file.error());
        return RecordFile(std::move(*file));
    }
    static Result<RecordFile, int> open(const std::filesystem::path& path, OpenMode mode, const WaitPolicy& policy,
                                        mode_t perms = 0660) {
        auto file = open_waiting(path, mode, policy, perms);
        if (!file) return fail(file.error());
        return RecordFile(std::move(*file));
    }

    // The whole records in the file.
    Result<std::int64_t, int> count() const {
        auto size = file_.size();
        if (!size) return fail(size.error());
        return *size / static_cast<std::int64_t>(kSize);
    }

    // Record n as stored; nullopt when n is 0 or past the last whole record.
    Result<std::optional<Bytes>, int> read_bytes(std::int64_t n) {
        Bytes bytes{};
        auto got = read_block(n, bytes);
        if (!got) return fail(got.error());
        if (*got == 0) return std::optional<Bytes>{};
        return std::optional<Bytes>{bytes};
    }
    Result<std::optional<T>, int> read(std::int64_t n) {
        auto bytes = read_bytes(n);
        if (!bytes) return fail(bytes.error());
        if (!*bytes) return std::optional<T>{};
        return std::optional<T>{T::decode(**bytes)};
    }

    // Reads records first, first + 1, ... into out (a whole number of records long); the number of
    // whole records read, fewer than fit at the end of the file.
    Result<std::size_t, int> read_block(std::int64_t first, std::span<std::uint8_t> out) {
        if (first < 1) return std::size_t{0};
        if (auto at = file_.seek(offset_of(first), Origin::Begin); !at) return fail(at.error());
        auto got = file_.read(out.first(out.size() / kSize * kSize));
        if (!got) return fail(got.error());
        return *got / kSize;
    }

    // Writes record n (from 1; one past the last whole record adds it). 0 or a DOS error.
    int write_bytes(std::int64_t n, std::span<const std::uint8_t, kSize> bytes) {
        if (n < 1) return kDosGeneralFailure;
        if (auto at = file_.seek(offset_of(n), Origin::Begin); !at) return at.error();
        auto written = file_.write(bytes);
        if (!written) return written.error();
        return *written == kSize ? 0 : kDosHandleDiskFull;
    }
    int write(std::int64_t n, const T& record) {
        const Bytes bytes = record.encode();
        return write_bytes(n, bytes);
    }

    // Writes record after the last whole one; its number.
    Result<std::int64_t, int> append(const T& record) {
        auto records = count();
        if (!records) return fail(records.error());
        if (int error = write(*records + 1, record); error != 0) return fail(error);
        return *records + 1;
    }

    ShareFile& file() { return file_; }
    int close() { return file_.close(); }

private:
    static std::int64_t offset_of(std::int64_t n) { return (n - 1) * static_cast<std::int64_t>(kSize); }

    ShareFile file_;
};

}  // namespace zq::platform
