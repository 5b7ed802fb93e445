#pragma once
// The local printer: while the sysop's printer switch is on, the caller's text is printed too.
// Printer n is the host's ZQBBS_LPT<n>: a file the text is appended to, or "|command" whose
// standard input receives it. Without one nothing is printed.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zq::io {

class PrinterOutput {
public:
    PrinterOutput() = default;
    PrinterOutput(const PrinterOutput&) = delete;
    PrinterOutput& operator=(const PrinterOutput&) = delete;
    ~PrinterOutput() { close(); }

    // Queues one byte for the printer described by target ("" prints nothing).
    void print(const std::string& target, std::uint8_t byte);
    // Sends what is queued; the printer is opened on first use and kept open.
    void flush();
    // Flushes and lets go of the printer (a command's input is closed, so it can finish).
    void close();

private:
    bool open(const std::string& target);
    void reap();

    std::string target_;
    std::string pending_;
    int fd_ = -1;
    pid_t child_ = -1;
    pid_t finished_child_ = -1;   // a command whose input was closed, not yet reaped
    bool failed_ = false;   // the target could not be opened: do not try on every byte
};

}  // namespace zq::io
