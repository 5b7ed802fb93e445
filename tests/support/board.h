#pragma once
// A test board with a caller on a scripted line, and helpers to lay out and read back its user
// file, user log and caller log.
#include <unistd.h>

#include <string>
#include <vector>

#include "caller_line.h"
#include "formats/user_record.h"
#include "io/caller_log.h"
#include "node/node.h"
#include "serial/scripted_line.h"
#include "test_files.h"
#include "test_node.h"
#include "text_matchers.h"

namespace zq::testing {

struct Board {
    TestNode t;
    serial::ScriptedLine* line = attach_scripted_line(t);

    Board() {
        t->com.current_rate = 2400;
        t->call.rate_index = 2;
    }
    Node& operator*() { return *t; }
    Node* operator->() { return t.node.get(); }

    std::string path(std::string_view name) const { return t.folder.dir() + std::string(name); }
    std::string user_file() const { return path("USERS.BBS"); }

    std::string read(const std::string& file) const { return read_text(file); }
    void write(const std::string& file, const std::string& bytes) const { write_text(file, bytes); }
    void write_users(const std::vector<formats::UserRecord>& records, std::string_view tail = {}) const {
        std::string bytes;
        for (const auto& r : records) {
            auto encoded = r.encode();
            bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
        }
        bytes += tail;
        write(user_file(), bytes);
    }
    std::vector<formats::UserRecord> users() const {
        std::string bytes = read(user_file());
        std::vector<formats::UserRecord> records;
        for (std::size_t at = 0; at + formats::UserRecord::kSize <= bytes.size(); at += formats::UserRecord::kSize) {
            auto data = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
            records.push_back(formats::UserRecord::decode(std::span<const std::uint8_t, 256>(data, 256)));
        }
        return records;
    }
    std::string caller_log() { return read(io::caller_log_path(*t)); }

    // The caller as the logon leaves him: named, with a password, on line.
    void caller(std::string_view name, std::size_t password_length = 8) {
        t->call.caller_name = std::string(name);
        t->call.caller_level = 5;
        t->user.password_length = password_length;
    }
};

inline formats::UserRecord user_named(std::string_view name, std::uint8_t level = 5) {
    formats::UserRecord r;
    r.name.assign(name);
    r.level = level;
    return r;
}


}  // namespace zq::testing

namespace zq::testing {

// Child processes that start their work at the same moment, so they really contend.
class StartGate {
public:
    StartGate() { ok_ = ::pipe(fds_) == 0; }
    ~StartGate() { open_gate(); }
    bool ok() const { return ok_; }
    // In a child: blocks until the parent opens the gate.
    void wait() {
        ::close(fds_[1]);
        char byte;
        while (::read(fds_[0], &byte, 1) > 0) {
        }
    }
    void open_gate() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        if (fds_[0] >= 0) ::close(fds_[0]);
        fds_[0] = fds_[1] = -1;
    }

private:
    int fds_[2] = {-1, -1};
    bool ok_ = false;
};

}  // namespace zq::testing
