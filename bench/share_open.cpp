// The cost of an open with sharing marks against a bare open, as a node pays it on every record access.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/share_file.h"

namespace {

// A private folder with one 4096-byte file, made afresh for each run of a benchmark function and
// removed when that run returns.
struct BenchFile {
    BenchFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zq-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        path = folder / "USERS.BBS";
        // The stream is a temporary, closed at the end of this statement, so no handle of its own
        // is left on the file during the measurement.
        std::ofstream(path, std::ios::binary) << std::string(4096, 'x');
    }
    ~BenchFile() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
    std::filesystem::path path;
};

// The baseline: its time is subtracted in thought from that of share_open_close, which opens a
// file of the same size for reading and writing.
void bare_open_close(benchmark::State& state) {
    BenchFile file;
    for (auto _ : state) {
        int fd = ::open(file.path.c_str(), O_RDWR | O_CLOEXEC);
        benchmark::DoNotOptimize(fd);
        ::close(fd);
    }
}
BENCHMARK(bare_open_close);

void share_open_close(benchmark::State& state) {
    BenchFile file;
    // Benchmark arguments are integers, so the sharing mode travels as its enum value and is cast
    // back here.
    const auto share = static_cast<zq::platform::Share>(state.range(0));
    for (auto _ : state) {
        auto opened = zq::platform::share_open(file.path, {zq::platform::Access::ReadWrite, share});
        if (!opened) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(opened->fd());
    }
}
BENCHMARK(share_open_close)
    ->Arg(static_cast<int>(zq::platform::Share::DenyNone))
    ->Arg(static_cast<int>(zq::platform::Share::DenyWrite))
    ->Arg(static_cast<int>(zq::platform::Share::DenyAll));

// An open that loses to a holder: what each turn of the waiting loop costs.
void share_open_refused(benchmark::State& state) {
    BenchFile file;
    // Declared after the file and outside the loop, so the holder keeps the file through every
    // pass and lets go before the folder is removed.
    auto holder = zq::platform::share_open(file.path, {zq::platform::Access::ReadWrite, zq::platform::Share::DenyAll});
    for (auto _ : state) {
        // Asks for read access and denies nothing to others, so a refusal comes from the DenyAll
        // of the holder.
        auto opened = zq::platform::share_open(file.path, {zq::platform::Access::Read, zq::platform::Share::DenyNone});
        benchmark::DoNotOptimize(opened.ok());
    }
}
BENCHMARK(share_open_refused);

}  // namespace
