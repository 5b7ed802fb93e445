/*
 * Forks and executes a tool with its output and error streams sent to files in the start
 * directory, then waits for it, reads both files back and deletes them.
 */
#pragma once
// Runs one of the board's companion programs as the sysop menu runs it: in the start directory,
// with drive C: on a chosen folder, its output collected.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace zq::files::testing {

struct ProgramRun {
    int exit_code = -1;
    std::string out, err;
};

inline ProgramRun run_tool(const std::string& tool, const std::filesystem::path& start,
                           const std::filesystem::path& drive_c, const std::vector<std::string>& arguments) {
    std::filesystem::path out = start / (tool + ".out"), err = start / (tool + ".err");
    std::string program = std::string(ZQ_BIN_DIR) + "/" + tool;
    pid_t child = ::fork();
    if (child == 0) {
        // Exit code 126 means the start directory could not be entered and 127 that the program
        // could not be executed. _exit ends the child without running the exit handlers it
        // inherited from the test process.
        if (::chdir(start.c_str()) != 0) ::_exit(126);
        int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        ::setenv("ZQBBS_DRIVE_C", drive_c.c_str(), 1);
        std::vector<char*> argv{program.data()};
        // execv takes writable char pointers, so they point into copies that live until the call.
        std::vector<std::string> copies = arguments;
        for (auto& each : copies) argv.push_back(each.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ProgramRun run;
    // A tool ended by a signal has no exit code and reports -1.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = zq::testing::read_text(out);
    run.err = zq::testing::read_text(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

}  // namespace zq::files::testing
