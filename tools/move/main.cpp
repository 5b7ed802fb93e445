// move: moves one file into a directory, as the upload install step runs it:
// move SOURCE DESTINATION ND
//
// Both paths are DOS paths on the board's drives (8.3 components only), so an argument can never
// name a place outside the drive folders. The file keeps its name; an existing file of that name
// in the destination is never replaced. Within one file system the file is renamed; across file
// systems it is copied under a temporary name, synced, given its old mode and times, renamed to
// its name, and only then removed from the source.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "files/area_paths.h"
#include "platform/dos_path.h"
#include "platform/host_settings.h"
#include "platform/text.h"

namespace {

constexpr const char* kUsage =
    "Usage: move SOURCE DESTINATION ND\n"
    "\n"
    "Moves the file SOURCE (a DOS path such as D:\\FILES\\UPLOADS\\GAME.ZIP) into the directory\n"
    "DESTINATION (such as D:\\FILES\\DIR5), keeping its name, mode and times. Both are DOS paths\n"
    "with a drive letter and 8.3 names; drive letters map to host folders through\n"
    "ZQBBS_DRIVE_<X> (default ./drive_x/). A file of the same name in DESTINATION is never\n"
    "replaced.\n"
    "\n"
    "Exit status: 0 when the file was moved, 1 otherwise (nothing changed).\n";

int refuse(const std::string& text) {
    std::fprintf(stderr, "move: %s\n", text.c_str());
    return 1;
}

bool sync_directory(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Renames without replacing anything at to; errno tells why not.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the no-replace flag: a hard link refuses an existing name just as well.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

bool copy_contents(int in, int out) {
    std::array<char, 65536> buffer{};
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            done += put;
        }
    }
}

// Across file systems: a synced copy with the old mode and times under a temporary name, renamed
// to its name, then the source removed.
bool copy_across(const std::filesystem::path& source, const std::filesystem::path& target) {
    int in = ::open(source.c_str(), O_RDONLY);
    if (in < 0) return false;
    struct stat facts {};
    if (::fstat(in, &facts) != 0) {
        ::close(in);
        return false;
    }
    std::filesystem::path temporary = target.parent_path() / ("MOVE" + std::to_string(::getpid()) + ".$$$");
    int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::array<struct timespec, 2> times{facts.st_atim, facts.st_mtim};
    bool ok = copy_contents(in, out) && ::fchmod(out, facts.st_mode & 07777) == 0 &&
              ::futimens(out, times.data()) == 0 && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (ok) ok = rename_no_replace(temporary, target);
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    sync_directory(target.parent_path());
    return ::unlink(source.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 3 || argc > 4 || (argc == 4 && zq::platform::upper_case(argv[3]) != "ND")) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    std::string source_text = zq::platform::upper_case(argv[1]);
    std::string destination_text = zq::platform::upper_case(argv[2]);
    for (char& c : source_text) c = c == '/' ? '\\' : c;
    std::size_t cut = source_text.rfind('\\');
    if (cut == std::string::npos) return refuse("the source has no directory: " + source_text);
    std::string name = source_text.substr(cut + 1);
    auto source_directory = zq::files::checked_dos_directory(source_text.substr(0, cut + 1));
    auto destination_directory = zq::files::checked_dos_directory(destination_text);
    if (!source_directory || !zq::platform::is_safe_name(name, zq::platform::NameRule::Dos83))
        return refuse("not a DOS path with 8.3 names on a drive: " + source_text);
    if (!destination_directory) return refuse("not a DOS path with 8.3 names on a drive: " + destination_text);

    std::error_code error;
    std::filesystem::path start = std::filesystem::current_path(error);
    if (error) start = ".";
    const auto settings = zq::platform::HostSettings::from_environment(start);
    const zq::platform::DosPaths paths(settings);
    auto source = zq::files::host_file(paths, *source_directory, name);
    auto destination = zq::files::host_directory(paths, *destination_directory);
    if (!source || !destination) return refuse("not a path on the board's drives");

    struct stat facts {};
    if (::lstat(source->c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
        return refuse("no such file: " + source_text);
    if (!std::filesystem::is_directory(*destination, error))
        return refuse("not a directory: " + destination_text);
    // The name as DOS would see it: an entry of another case already there is the same file name.
    if (zq::platform::find_case_insensitive(*destination, name))
        return refuse("already exists: " + *destination_directory + name);
    std::filesystem::path target = *destination / name;

    if (rename_no_replace(*source, target)) {
        sync_directory(*destination);
        sync_directory(source->parent_path());
        return 0;
    }
    if (errno == EEXIST) return refuse("already exists: " + *destination_directory + name);
    if (errno != EXDEV && errno != EPERM && errno != ENOTSUP) return refuse(std::strerror(errno));
    if (!copy_across(*source, target)) return refuse(std::string("copy failed: ") + std::strerror(errno));
    return 0;
}
