#pragma once
// The exit codes of zq-bbs: what a restart script sees and acts on. 0, 98 and 99 are the
// planned ends; a door run in exit mode ends the program with its own code from 101 up; every
// other code is a fault, shown as "Abnormal Shutdown - Code %d".
namespace zq {

enum class ExitCode : int {
    Normal = 0,                 // the sysop's terminate commands, front-end mode after a call, delayed exit
    SerialFailure = 1,          // the line cannot be set up or refuses to send
    ConfigurationEnded = 2,     // the configuration file ends early, names a bad node number or one in use
    ConfigurationMissing = 3,   // the configuration file is not there
    UserFileError = 6,          // the user file cannot be opened or searched
    BufferNotReclaimed = 7,     // the message buffer cannot be had back after running a program
    PortTooHigh = 8,            // the port is above what the line driver serves, or another node has it
    ZqcommNotLoaded = 22,       // the resident line driver is asked for but absent
    NoMessageBuffer = 23,       // no memory for the message buffer
    NoDataMemory = 32,          // the board's data block cannot be allocated (30 to 35: memory faults)
    ReceiveRingCorrupted = 97,  // the serial driver's receive ring is not to be trusted
    CriticalErrorHalt = 97,     // a disk fault stopped the node; SIGTERM ended the halt
    AutoExit = 98,              // the daily automatic exit time was reached
    Shutdown = 99,              // the sysop's ALT-X (or SIGTERM): a restart loop stops here
    FirstDoor = 101,            // a door in exit mode: 101 and up
};

constexpr int exit_status(ExitCode code) { return static_cast<int>(code); }

}  // namespace zq
