/*
 * Carries out CREATE, UPDATE and LIST from the command line to the exit code. parse_command_line()
 * comes first, open_setup_files() then claims or tests the file, and run_setup_session() does the
 * work. CREATE and UPDATE go in rounds: fill the slots, run the menu, write the configuration,
 * verify the directories, write the counters, and go round again if the sysop asks. LIST fills the
 * slots, prints and ends. A SetupStop carries the closing text and the exit code.
 */
#include "setup/setup_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <span>

#include "node/printer_output.h"
#include "platform/dos_path.h"
#include "platform/share_file.h"
#include "platform/text.h"
#include "setup/create_wizard.h"
#include "setup/directory_check.h"
#include "setup/setup_listing.h"
#include "setup/setup_menu.h"
#include "setup/stats_counters.h"

namespace zq::setup {
namespace {

// A configuration file is well under this; a larger one is read only this far.
constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string bytes;
    std::array<char, 16384> chunk;
    while (bytes.size() < kMaxFileBytes && file) {
        // The request shrinks near the limit, so the total never exceeds kMaxFileBytes.
        file.read(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), kMaxFileBytes - bytes.size())));
        // The last read usually comes up short and sets the stream's fail state; gcount() still
        // tells how many bytes it brought, and those are kept.
        bytes.append(chunk.data(), static_cast<std::size_t>(file.gcount()));
    }
    return bytes;
}

void load_counters(SetupSlots& slots, const std::filesystem::path& stats) {
    const StatsCounters counters = read_stats_counters(stats);
    // The layout found in the stats file is noted with the slots, beside the values it was read
    // with.
    slots.wide_counters = counters.layout == formats::StatsLayout::Current;
    for (std::size_t counter = 0; counter < kCounterCount; ++counter) {
        slots.counters[counter] = std::to_string(counters.values[counter]);
    }
}

// Any key will do and is thrown away; false means the keys have ended and the session must stop.
bool wait_key(SetupConsole& console) { return console.read_key().has_value(); }

enum class ListingEnd { Printed, NoPrinter, KeysEnded };
struct Listing {
    ListingEnd end;
    // "1" or "2" once chosen, 0 when the keys ended before a choice.
    char printer = 0;
};

std::string no_printer_text(char printer) {
    return std::string("No printer ") + printer + ": ZQBBS_LPT" + printer +
           " is not set (a file, or |command). Nothing was listed.\n";
}

// Asks for the printer and prints every screen.
Listing run_listing(SetupConsole& console, const SetupSlots& slots, const platform::HostSettings& host) {
    console.clear();
    console.print("Enter Printer 1 or 2:");
    char printer = 0;
    while (printer == 0) {
        const auto key = console.read_key();
        if (!key) return {ListingEnd::KeysEnded};
        if (*key == '1' || *key == '2') {
            printer = static_cast<char>(*key);
        } else {
            console.bell();
        }
    }
    // The digit itself is the index: "1" takes lpt[1] and "2" takes lpt[2].
    const std::string& target = host.lpt[static_cast<std::size_t>(printer - '0')];
    // Without a printer the listing would go nowhere while the run looked successful.
    if (target.empty()) {
        console.print(std::string(1, printer) + "\n" + no_printer_text(printer));
        return {ListingEnd::NoPrinter, printer};
    }
    console.print(std::string(1, printer) + "\nReady Printer. Hit a Key When Ready");
    // Nothing has gone to the printer yet, so ending here prints no partial listing.
    if (!wait_key(console)) return {ListingEnd::KeysEnded, printer};
    // The whole text is built before the first byte is sent.
    const std::string text = listing_text(slots, console.screen());
    io::PrinterOutput output;
    for (char byte : text) output.print(target, static_cast<std::uint8_t>(byte));
    output.close();
    return {ListingEnd::Printed, printer};
}

int write_configuration(const SetupFiles& files, const SetupSlots& slots) {
    const std::string text = configuration_text(slots);
    // Returns 0 on success, otherwise the error number that the session reports. The mode goes
    // along so that an updated file is written with the permissions it was opened with.
    return platform::replace_file(files.configuration,
                                  std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                                text.size()),
                                  files.mode);
}

// The exit code is 1 even after a successful write, because the session did not reach its end;
// only the message tells the two cases apart.
SetupStop keys_ended(bool written) {
    return {written ? "zqbsetup: stopped (no more keys, or a shutdown request).\n"
                    : "zqbsetup: stopped (no more keys, or a shutdown request); the file was not written.\n",
            1};
}

}  // namespace

std::string usage_text() {
    return "ZQBSETUP is a program intended for editing or creating\n"
           "a configuration file for use by ZQ-BBS.\n\n"
           "The command line syntax is:\n\n"
           "ZQBSETUP option file_name [ND]\n\n"
           "Where option    is \"CREATE\" to create a new file,\n"
           "                   \"UPDATE\" to edit an existing file,\n"
           "                   \"LIST\"   to list an existing file,\n"
           "      file_name is the complete name and path of the file, including\n"
           "                   extention, to be created/updated/listed, and\n\n"
           "      \"ND\"    is optional. If specified, direct screen writes will\n"
           "                   not be performed. Otherwise they will be.\n";
}

Result<CommandLine, SetupStop> parse_command_line(const std::vector<std::string>& args) {
    // args[0] is the program's name, so three entries mean that an option and a file name are both
    // there.
    if (args.size() < 3) return fail(SetupStop{usage_text(), 1});
    // Options match in either case, while the file name is passed on as typed.
    const std::string option = platform::upper_case(args[1]);
    CommandLine command;
    if (option == "CREATE") {
        command.option = SetupOption::Create;
    } else if (option == "UPDATE") {
        command.option = SetupOption::Update;
    } else if (option == "LIST") {
        command.option = SetupOption::List;
    } else {
        return fail(SetupStop{"Invalid Option -- Program Abort.\n" + usage_text(), 1});
    }
    command.file_name = args[2];
    return command;
}

Result<SetupFiles, SetupStop> open_setup_files(const CommandLine& command, const platform::HostSettings& host) {
    const platform::DosPaths paths(host);
    SetupFiles files;
    // The name may be a DOS path; from here on only the host path is used to reach the file.
    files.configuration = paths.to_host(command.file_name);
    std::error_code status;
    if (command.option == SetupOption::Create) {
        // O_EXCL: an existing name, a dangling link included, is refused untouched.
        const int fd = ::open(files.configuration.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // A name already in use gets its own message; the other failures, such as a missing
            // directory, share one.
            if (errno == EEXIST) return fail(SetupStop{"The Specified Filename is Already in Use. CREATE Aborted.\n", 1});
            return fail(SetupStop{"Unable to Create the Specified File. Abort.\n", 1});
        }
        ::close(fd);
        // Marks the empty file as this run's own, which lets the session remove it if it never
        // writes.
        files.created = true;
        return files;
    }
    // A directory can be opened for reading, so LIST would accept one without this test.
    const bool directory = std::filesystem::is_directory(files.configuration, status);
    const int fd = directory ? -1
                             : ::open(files.configuration.c_str(),
                                      (command.option == SetupOption::List ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) return fail(SetupStop{"The Filename Specified cannot be Opened. Abort.\n", 1});
    struct stat info {};
    // Keeps the permission bits for the later write; if fstat() fails, the default mode stays.
    if (::fstat(fd, &info) == 0) files.mode = info.st_mode & 07777;
    ::close(fd);
    return files;
}

std::filesystem::path stats_file_path(const SetupSlots& slots, const platform::HostSettings& host) {
    std::string directory = slots.at(52);
    if (directory.empty() || directory == "NONE") return host.start_directory / kStatsFileName;
    // The board adds the closing backslash to this line when it is missing.
    if (directory.back() != '\\' && directory.back() != '/') directory += '\\';
    return platform::DosPaths(host).to_host(directory, kStatsFileName);
}

SetupStop run_setup_session(const CommandLine& command, const SetupFiles& files, const platform::HostSettings& host,
                            SetupConsole& console) {
    // The slots outlive a round: a second CREATE round runs the wizard on the slots of the first,
    // while UPDATE reads the file again.
    SetupSlots slots = new_configuration_slots();
    bool written = false;
    std::string trouble;   // of the last round: directories not made, counters not written
    const auto remove_unwritten = [&] {
        // A CREATE that never wrote leaves no empty file behind for the board to trip over.
        if (files.created && !written) {
            std::error_code status;
            std::filesystem::remove(files.configuration, status);
        }
        console.clear();
    };
    const auto stopped = [&] {
        // The removal looks at written and clears the screen before the closing message is put
        // together.
        remove_unwritten();
        return keys_ended(written);
    };

    if (command.option == SetupOption::Create) {
        // Only where the operating path exists already; the board makes the file itself otherwise.
        create_stats_file_if_missing(stats_file_path(slots, host));
        load_counters(slots, stats_file_path(slots, host));
    }
    for (;;) {
        if (command.option == SetupOption::Create) {
            if (run_create_wizard(console, slots, command.file_name) == Dialogue::KeysEnded) return stopped();
        } else {
            auto bytes = read_file(files.configuration);
            if (!bytes) return {"The Filename Specified cannot be Opened. Abort.\n", 1};
            read_configuration_text(*bytes, slots);
            load_counters(slots, stats_file_path(slots, host));
        }
        if (command.option == SetupOption::List) {
            const Listing listed = run_listing(console, slots, host);
            console.clear();
            if (listed.end == ListingEnd::KeysEnded) return keys_ended(false);
            if (listed.end == ListingEnd::NoPrinter) return {"zqbsetup: " + no_printer_text(listed.printer), 1};
            return {"", 0};
        }
        // Taken after the wizard and before the menu, so write_stats_counters() gets both the
        // edited values and those the menu started from.
        const std::array<std::string, kCounterCount> counters_as_read = slots.counters;
        const MenuResult menu = run_menu(console, slots);
        if (menu.end == Dialogue::KeysEnded) return stopped();
        // UPDATE without a change writes nothing. CREATE goes on regardless, since its file is
        // still empty. In a second round this also leaves trouble as the first round set it, so
        // that is still reported.
        if (!menu.changed && command.option != SetupOption::Create) break;

        console.clear();
        if (const int error = write_configuration(files, slots); error != 0) {
            // Removes the file only if no earlier round wrote it; a configuration from a previous
            // round stays.
            remove_unwritten();
            return {"zqbsetup: the configuration file could not be written (DOS error " + std::to_string(error) +
                        ").\n",
                    1};
        }
        // From here on remove_unwritten() keeps the file, and a stop no longer says that it was
        // not written.
        written = true;
        // A new board's operating path may exist only once the verification has made it: the
        // counters are then written after it.
        const auto stats = stats_file_path(slots, host);
        const auto write_counters = [&] {
            // Only CREATE makes a missing stats file; UPDATE goes straight to writing the
            // counters.
            if (command.option == SetupOption::Create && create_stats_file_if_missing(stats) != 0) return false;
            return write_stats_counters(stats, slots.counters, counters_as_read) == 0;
        };
        std::error_code status;
        const bool counters_later = !std::filesystem::is_directory(stats.parent_path(), status);
        // When the directory is missing this is true for the moment, so no failure is shown before
        // the later attempt.
        bool counters_written = counters_later || write_counters();
        if (!counters_written) {
            console.print("Couldn't open stats file");
            if (!wait_key(console)) return stopped();
        }
        const VerifyResult verified = run_verification(console, slots, host);
        if (verified.end == Dialogue::KeysEnded) return stopped();
        // The verification may have made the directory by now. If it could not, this attempt fails
        // and is reported.
        if (counters_later) {
            counters_written = write_counters();
            if (!counters_written) {
                console.clear();
                console.print("Couldn't open stats file");
                if (!wait_key(console)) return stopped();
            }
        }
        // Only the latest round counts: a directory that was missing in the first round and made
        // in the second is not reported at the end.
        trouble.clear();
        for (const std::string& line : verified.unmade) trouble += line + "\n";
        if (!counters_written) trouble += "Couldn't open stats file " + stats.string() + "\n";
        // Otherwise the next round begins: the wizard again for CREATE, the file just written for
        // UPDATE.
        if (verified.next == AfterWriting::Finish) break;
    }
    console.clear();
    // What went wrong is said again after the screen is cleared, and the exit code tells a script.
    if (!trouble.empty()) return {"zqbsetup: the board is not complete:\n" + trouble, 1};
    return {"", 0};
}

}  // namespace zq::setup
