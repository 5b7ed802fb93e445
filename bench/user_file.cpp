// The logon's name search in a user file of 100 000 callers: the last record, a name not on
// file, and the save at logoff (search, exclusive re-read, write). Target: the search well under
// 50 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "formats/user_record.h"
#include "node/config_defaults.h"
#include "node/config_loader.h"
#include "node/node.h"
#include "platform/clock.h"
#include "users/user_file.h"

namespace {

constexpr int kCallers = 100'000;

// Writes the names into the file and also makes the names searched for, so both sides always
// agree.
std::string caller_name(int n) { return "CALLER NUMBER " + std::to_string(n); }

// A complete board on disk with a node ready to use it. The node is built with a reference to the
// clock member, so the clock is declared before it and outlives it.
struct Board {
    Board() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zq-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        std::string bytes;
        // Reserves the final size at once, so the string is not copied repeatedly while 100 000
        // records are appended.
        bytes.reserve(static_cast<std::size_t>(kCallers) * zq::formats::UserRecord::kSize);
        // Records are written in order from 1, so caller n is record n. The checks against
        // kCallers below rely on it.
        for (int n = 1; n <= kCallers; ++n) {
            zq::formats::UserRecord record;
            record.name.assign(caller_name(n));
            record.level = 5;
            auto encoded = record.encode();
            bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
        }
        std::ofstream(folder / "USERS.BBS", std::ios::binary) << bytes;

        auto settings = zq::platform::HostSettings::read(folder, [](const std::string&) { return std::nullopt; });
        node = std::make_unique<zq::Node>(std::move(settings), clock);
        auto config = zq::core::parse_configuration(zq::core::default_configuration_text(), "ZQ-BBS.CFG", {}, nullptr);
        if (!config) std::abort();
        node->config = std::move(*config);
        // Set after the move, which replaces the whole configuration and would overwrite it. It
        // points the node at the folder where USERS.BBS was just written.
        node->config.bbs_path = folder.string() + "/";
        node->call.local_session = true;
    }
    ~Board() {
        // The node goes first, while its folder still exists.
        node.reset();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    zq::platform::SystemClock clock;
    std::unique_ptr<zq::Node> node;
};

void find_last_caller(benchmark::State& state) {
    Board board;
    std::string name = caller_name(kCallers);
    for (auto _ : state) benchmark::DoNotOptimize(zq::users::find_user(*board.node, name));
    // Checked once outside the timed loop, so that a search that fails quickly is not reported as
    // a fast one.
    if (zq::users::find_user(*board.node, name) != kCallers) state.SkipWithError("not found");
}
BENCHMARK(find_last_caller)->Unit(benchmark::kMillisecond);

void find_new_caller(benchmark::State& state) {
    Board board;
    // Every name on file starts with CALLER NUMBER, so this one cannot match any record.
    for (auto _ : state) benchmark::DoNotOptimize(zq::users::find_user(*board.node, "NOT ON FILE"));
}
BENCHMARK(find_new_caller)->Unit(benchmark::kMillisecond);

void save_last_caller(benchmark::State& state) {
    Board board;
    zq::Node& node = *board.node;
    node.call.caller_name = caller_name(kCallers);
    node.user.password_length = 8;
    // The search has to come before the next line, which takes the record it found as the caller's
    // own. Without it the save would start from an empty record.
    zq::users::find_user(node, node.call.caller_name);
    node.user.record = node.user.found;
    for (auto _ : state) zq::users::update_user(node, false);
    // Confirms after the timing that the node ended on the last record, 100 000, and not on one
    // nearer the start.
    if (node.call.record_number != kCallers) state.SkipWithError("wrong record");
}
BENCHMARK(save_last_caller)->Unit(benchmark::kMillisecond);

}  // namespace
