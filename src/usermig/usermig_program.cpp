#include "usermig/usermig_program.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/dos_path.h"
#include "platform/record_file.h"
#include "platform/share_file.h"
#include "usermig/convert_all.h"
#include "usermig/old_user_record.h"

namespace zq::usermig {
namespace {

constexpr const char* kUsage =
    "Convert existing user file from old format to new format\n"
    "Syntax: USERMIG old_file_name new_file_name\n";
constexpr const char* kWriteError = "Error writing to new file...  Abort\n";

std::string record_heading(std::size_t count) {
    char text[40];
    std::snprintf(text, sizeof text, "\nProcessing Record %04zu ", count);
    return text;
}

// Names come from the old file: control bytes would reach the sysop's terminal as commands.
std::string printable(const std::string& name) {
    std::string shown = name;
    for (char& c : shown) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return shown;
}

// Removes a new file this run created, unless the run got as far as writing it.
class CreatedFile {
public:
    CreatedFile(std::filesystem::path path, bool created) : path_(std::move(path)), created_(created) {}
    CreatedFile(const CreatedFile&) = delete;
    CreatedFile& operator=(const CreatedFile&) = delete;
    ~CreatedFile() {
        std::error_code ignored;
        if (created_) std::filesystem::remove(path_, ignored);
    }
    void keep() { created_ = false; }

private:
    std::filesystem::path path_;
    bool created_;
};

}  // namespace

int run_usermig(const std::vector<std::string>& arguments, const platform::HostSettings& host,
                std::ostream& out, std::ostream& err) {
    if (arguments.size() < 3) {
        out << kUsage;
        return 1;
    }
    const std::string& old_name = arguments[1];
    const std::string& new_name = arguments[2];
    const platform::DosPaths paths(host);
    const std::filesystem::path old_path = paths.to_host(old_name);
    const std::filesystem::path new_path = paths.to_host(new_name);

    auto old_file = platform::RecordFile<OldUserRecord>::open(
        old_path, {platform::Access::Read, platform::Share::DenyWrite, platform::Create::No});
    if (!old_file) {
        err << "Unable to open old file " << old_name << " (DOS error " << old_file.error() << ")\n";
        return 1;
    }
    // Writing over the file being read would destroy the callers not yet converted.
    std::error_code status;
    if (std::filesystem::equivalent(old_path, new_path, status)) {
        err << "Old and new file are the same file: " << new_name << "\n";
        return 1;
    }
    const bool existed = std::filesystem::exists(new_path, status);
    // Held deny-all while it is replaced, so no node reads a user file that is being converted.
    auto new_file = platform::share_open(new_path, {platform::Access::ReadWrite, platform::Share::DenyAll,
                                                    platform::Create::IfMissing});
    if (!new_file) {
        err << "Unable to open new file " << new_name << " (DOS error " << new_file.error() << ")\n";
        return 1;
    }
    CreatedFile created(new_path, !existed);

    // Read first, then hash every password at once on all cores; the progress is printed in
    // record order as before.
    std::vector<OldUserRecord> records;
    for (std::int64_t number = 1;; ++number) {
        auto got = old_file->read(number);
        if (!got) {
            err << "\nError reading old file " << old_name << " (DOS error " << got.error() << ")...  Abort\n";
            return 1;
        }
        if (!*got) break;   // the end, or a last record cut short
        records.push_back(**got);
    }
    // The callers that fit the new file are hashed; one too many stops the run below.
    std::vector<OldUserRecord> callers;
    for (const OldUserRecord& old : records) {
        if (old.is_empty()) continue;
        if (callers.size() == kMaxCallers) break;
        callers.push_back(old);
    }
    const auto results = convert_all(callers);

    std::vector<std::uint8_t> converted;
    std::size_t done = 0;
    for (std::size_t count = 0; count < records.size(); ++count) {
        const OldUserRecord& old = records[count];
        out << record_heading(count);
        if (old.is_empty()) {
            out << "                       Empty Record Bypassed";
            continue;
        }
        out << "(Caller " << printable(old.name.text()) << ")";
        if (done == kMaxCallers) {
            err << "\nThe new file cannot hold more than " << kMaxCallers << " callers...  Abort\n";
            return 1;
        }
        const auto& record = results[done++];
        if (!record) {
            err << "\nThe password of record " << count << " could not be hashed...  Abort\n";
            return 1;
        }
        const auto bytes = record->encode();
        converted.insert(converted.end(), bytes.begin(), bytes.end());
    }
    out.flush();

    if (platform::replace_file(new_path, converted) != 0) {
        err << "\n" << kWriteError;
        return 1;
    }
    created.keep();
    new_file->close();
    old_file->close();
    out << "\nNew File " << new_name << " has been Written\n";
    return 0;
}

}  // namespace zq::usermig
