/*
 * Spreads the conversion over forked processes, each taking every step-th record from its own
 * starting index and sending encoded results back through its own pipe. The parent drains the
 * pipes together, reaps the children and works out each result's index from its position in the
 * stream, as no index is sent. Shares that got no process, and results that did not arrive, are
 * converted in the parent.
 */
#include "usermig/convert_all.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <thread>

#include "usermig/convert_record.h"

namespace zq::usermig {
namespace {

// What a worker sends per record: 1 when converted, then the 256 bytes of the record.
constexpr std::size_t kResultBytes = 1 + formats::UserRecord::kSize;

// The parent's side of one child: fd is the read end of its pipe, set to -1 once closed, and
// received may end in the middle of a result.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::size_t first = 0;               // the worker takes first, first + step, ...
    std::vector<std::uint8_t> received;
};

// A pipe may accept fewer bytes than asked, so the loop goes on from where the last write stopped.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The worker process: converts its share and sends the results, in order, then ends.
[[noreturn]] void run_worker(std::span<const OldUserRecord> old, std::size_t first, std::size_t step, int fd) {
    std::array<std::uint8_t, kResultBytes> result{};
    for (std::size_t i = first; i < old.size(); i += step) {
        // A failed record is still sent, as 257 zero bytes; leaving it out would shift every later
        // result to the wrong index.
        result.fill(0);
        if (auto record = convert_record(old[i])) {
            result[0] = 1;
            const auto bytes = record->encode();
            std::copy(bytes.begin(), bytes.end(), result.begin() + 1);
        }
        // _exit skips the exit handlers and stream buffers inherited from the parent, so buffered
        // output is not written a second time.
        if (!write_all(fd, result.data(), result.size())) ::_exit(1);
    }
    ::_exit(0);
}

void convert_here(std::span<const OldUserRecord> old, std::size_t first, std::size_t step,
                  std::vector<std::optional<formats::UserRecord>>& converted) {
    for (std::size_t i = first; i < old.size(); i += step) {
        if (auto record = convert_record(old[i])) converted[i] = *record;
    }
}

// Reads every worker's results as they come (a pipe holds only a few hundred of them).
void collect(std::vector<Worker>& workers) {
    std::vector<pollfd> watched;
    std::array<std::uint8_t, 65536> buffer;
    for (;;) {
        watched.clear();
        for (const Worker& w : workers) {
            if (w.fd >= 0) watched.push_back({w.fd, POLLIN, 0});
        }
        if (watched.empty()) return;
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (const pollfd& p : watched) {
            if (p.revents == 0) continue;
            Worker& w = *std::find_if(workers.begin(), workers.end(), [&](const Worker& x) { return x.fd == p.fd; });
            // A closed pipe also sets revents; read then returns 0 and the pipe leaves the watched
            // set.
            const ssize_t n = ::read(w.fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(w.fd);
                w.fd = -1;
                continue;
            }
            w.received.insert(w.received.end(), buffer.begin(), buffer.begin() + n);
        }
    }
}

}  // namespace

std::vector<std::optional<formats::UserRecord>> convert_all(std::span<const OldUserRecord> old, unsigned workers) {
    std::vector<std::optional<formats::UserRecord>> converted(old.size());
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    // No more processes than records: 3 records with 8 workers give a step of 3. An empty list
    // gives 1 and is handled in this process.
    const std::size_t step = std::max<std::size_t>(1, std::min<std::size_t>(workers, old.size()));
    if (step == 1) {
        convert_here(old, 0, 1, converted);
        return converted;
    }

    std::vector<Worker> started;
    std::vector<std::size_t> left_here;
    for (std::size_t first = 0; first < step; ++first) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            left_here.push_back(first);
            continue;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            // The child inherits the read ends of earlier pipes. Left open, they would keep an
            // earlier worker's writes from failing once the parent is gone.
            for (const Worker& w : started) ::close(w.fd);
            run_worker(old, first, step, fds[1]);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            left_here.push_back(first);
            continue;
        }
        started.push_back({pid, fds[0], first, {}});
    }
    // Must come before waitpid, because a child blocked on a full pipe would never exit. It sees
    // end of file only because the parent closed its copy of each write end after the fork.
    collect(started);
    for (Worker& w : started) {
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A worker that died part way: what it did not send is converted here.
        const std::size_t sent = w.received.size() / kResultBytes;
        std::size_t i = w.first;
        for (std::size_t k = 0; k < sent && i < old.size(); ++k, i += step) {
            const std::uint8_t* result = w.received.data() + k * kResultBytes;
            // The worker tried this record and failed, so it stays nullopt and is not tried again.
            if (result[0] != 1) continue;
            converted[i] = formats::UserRecord::decode(
                std::span<const std::uint8_t, formats::UserRecord::kSize>(result + 1, formats::UserRecord::kSize));
        }
        // i is now the first index not delivered: with first 1, step 4 and two results, that is 9.
        // After a complete share it is past the end and nothing is done.
        convert_here(old, i, step, converted);
    }
    for (std::size_t first : left_here) convert_here(old, first, step, converted);
    return converted;
}

}  // namespace zq::usermig
