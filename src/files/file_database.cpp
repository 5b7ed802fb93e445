/*
 * Turns database bytes into checked entries and back. DatabaseReader cuts its block into whole
 * records, and fill feeds that block from a file or from memory; DatabaseScan sits on top,
 * remembers the current directory and joins it to each file that passes its checks. Records have
 * to be taken in file order, since a file record does not say which directory it is in.
 * encode_database and append_to_database produce the same layout for writing.
 */
#include "files/file_database.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/area_paths.h"
#include "platform/dos_error.h"

namespace zq::files {

// from_file_ stays false, which makes fill copy from memory_ instead of reading file_.
DatabaseReader DatabaseReader::over(std::span<const std::uint8_t> bytes) {
    DatabaseReader reader;
    reader.memory_ = bytes;
    reader.block_.resize(kBlockSize);
    return reader;
}

Result<DatabaseReader, int> DatabaseReader::open(const std::filesystem::path& path) {
    auto file = platform::share_open(path, {platform::Access::Read, platform::Share::DenyNone, platform::Create::No});
    if (!file) return fail(file.error());
    DatabaseReader reader;
    reader.file_ = std::move(file.value());
    reader.from_file_ = true;
    reader.block_.resize(kBlockSize);
    return reader;
}

// Moves the unread bytes to the start of the block and fills the rest; false when nothing new came.
bool DatabaseReader::fill() {
    if (at_end_) return false;
    std::size_t unread = length_ - start_;
    // Source and target can overlap, hence memmove. With start_ 8160 and length_ 8192, 32 bytes
    // move to the front and 8160 become free.
    std::memmove(block_.data(), block_.data() + start_, unread);
    start_ = 0;
    length_ = unread;
    std::size_t added = 0;
    while (length_ < kBlockSize) {
        std::span<std::uint8_t> room(block_.data() + length_, kBlockSize - length_);
        std::size_t got = 0;
        if (from_file_) {
            auto result = file_.read(room);
            if (!result) {
                // Bytes that arrived before the error stay in the block, and next still hands out
                // the whole records among them.
                error_ = result.error();
                at_end_ = true;
                break;
            }
            got = *result;
        } else {
            got = std::min(room.size(), memory_.size());
            std::memcpy(room.data(), memory_.data(), got);
            memory_ = memory_.subspan(got);
        }
        if (got == 0) {
            at_end_ = true;
            break;
        }
        length_ += got;
        added += got;
    }
    return added > 0;
}

std::optional<DatabaseRecord> DatabaseReader::next() {
    // The kind of the next record is not known yet, so the larger size is asked for. At the end of
    // the data less will do: 72 bytes left can give two file records and 8 trailing bytes.
    if (length_ - start_ < formats::DirectoryRecord::kSize) fill();
    std::size_t unread = length_ - start_;
    std::span<const std::uint8_t> here(block_.data() + start_, unread);
    DatabaseRecord record;
    record.is_directory = formats::DirectoryRecord::starts_here(here);
    std::size_t need = record.is_directory ? formats::DirectoryRecord::kSize : formats::FileRecord::kSize;
    if (unread == 0 || unread < need) {
        trailing_ = unread;
        return std::nullopt;
    }
    if (record.is_directory) {
        record.directory = formats::DirectoryRecord::decode(here.first<formats::DirectoryRecord::kSize>());
    } else {
        record.file = formats::FileRecord::decode(here.first<formats::FileRecord::kSize>());
    }
    start_ += need;
    return record;
}

std::optional<DatabaseItem> DatabaseScan::next() {
    while (auto record = reader_.next()) {
        if (record->is_directory) {
            // A failed check empties directory_, so the file records that follow count as damaged
            // until a good directory record comes.
            directory_ = checked_dos_directory(record->directory.path.text());
            have_directory_ = true;
            if (!directory_) {
                ++damaged_;
                continue;
            }
            DatabaseItem item;
            item.is_directory = true;
            item.directory = *directory_;
            return item;
        }
        DatabaseItem item;
        item.name = record->file.display_name();
        // directory_ is empty at the start too, so file records ahead of the first directory
        // record are skipped.
        if (!directory_ || !platform::is_safe_name(item.name, platform::NameRule::Dos83) || record->file.size < 0) {
            ++damaged_;
            continue;
        }
        item.directory = *directory_;
        item.file = record->file;
        return item;
    }
    return std::nullopt;
}

// Entries are not merged: the same path twice gives two directory records.
std::vector<std::uint8_t> encode_database(const std::vector<DatabaseDirectory>& directories) {
    std::vector<std::uint8_t> bytes;
    for (const auto& directory : directories) {
        if (directory.files.empty()) continue;
        formats::DirectoryRecord record;
        record.path.set(directory.path);
        auto encoded = record.encode();
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        for (const auto& file : directory.files) {
            auto file_bytes = file.encode();
            bytes.insert(bytes.end(), file_bytes.begin(), file_bytes.end());
        }
    }
    return bytes;
}

int append_to_database(const std::filesystem::path& database, std::string_view directory,
                       const formats::FileRecord& file) {
    // Tested before the open, so a directory that does not fit the record leaves the database
    // untouched.
    if (!formats::DirectoryRecord::fits(directory)) return platform::kDosPathNotFound;
    auto opened = platform::share_open(
        database, {platform::Access::ReadWrite, platform::Share::Compatibility, platform::Create::No});
    if (!opened) return opened.error();
    formats::DirectoryRecord record;
    record.path.set(directory);
    // Both records go out in one write of 96 + 32 = 128 bytes. The directory record is added even
    // if the database already ends in that directory, which saves reading it.
    std::array<std::uint8_t, formats::DirectoryRecord::kSize + formats::FileRecord::kSize> bytes{};
    auto directory_bytes = record.encode();
    auto file_bytes = file.encode();
    std::copy(directory_bytes.begin(), directory_bytes.end(), bytes.begin());
    std::copy(file_bytes.begin(), file_bytes.end(), bytes.begin() + formats::DirectoryRecord::kSize);
    auto end = opened->seek(0, platform::Origin::End);
    if (!end) return end.error();
    auto written = opened->write(bytes);
    if (!written) return written.error();
    // A write can fall short without an error; that is reported as a full disk.
    if (*written != bytes.size()) return platform::dos_error_of(ENOSPC);
    return opened->close();
}

}  // namespace zq::files
