#pragma once
// Run-time state of the program, set at start-up and by the exit paths.
#include <cstdint>
#include <string>

#include "node/exit_code.h"
#include "platform/liveness_lock.h"

namespace zq::core {

enum class Multitasker : std::uint16_t { None = 0, DesqView = 1, DoubleDos = 2 };

struct RunState {
    std::string start_directory;        // host directory at start-up
    std::string config_file_name = "ZQ-BBS.CFG";
    int debug_mode = 0;                 // number of DEBUG words
    bool show_echo_lines = false;       // DETAILS
    std::uint16_t command_line_rate = 0;  // a front end's connect rate; 9999 = local session
    bool local_mode = false;            // LOCAL
    bool local_session = false;
    int zqcomm_kind = 0;                // 0, 4 or 8
    ExitCode exit_code = ExitCode::Normal;  // set before exit_program
    bool port_opened = false;           // the serial port was opened (the exit resets the modem)
    // Held while the node runs: its slot of the communications area (machine-wide) and its node
    // number (board-wide). A node refused its slot leaves that slot's shared status alone.
    platform::LivenessLock slot_lock;
    platform::LivenessLock node_number_lock;
    bool slot_taken_elsewhere = false;

    // System services.
    Multitasker multitasker = Multitasker::None;
    std::uint16_t video_segment = 0xB800;
    std::uint16_t video_offset = 0;
    bool direct_video = false;
    bool check_snow = false;
    bool ems_present = true;            // expanded memory is emulated in the heap
};

}  // namespace zq::core
