#pragma once
// A node for tests: a temporary board folder, a virtual clock and the default configuration with
// its paths pointed into the folder.
#include <filesystem>
#include <memory>
#include <string>

#include "node/config_defaults.h"
#include "node/config_loader.h"
#include "node/node.h"
#include "platform/clock.h"
#include "temp_folder.h"

namespace zq::testing {

struct TestNode {
    // 2026-12-23 13:51:59 local time.
    static constexpr std::int64_t kStart = 1798033919;

    TempFolder folder;
    platform::VirtualClock clock{kStart};
    std::unique_ptr<Node> node;

    TestNode() {
        auto settings = platform::HostSettings::read(folder.path(), [](const std::string&) { return std::nullopt; });
        node = std::make_unique<Node>(std::move(settings), clock);
        auto config = core::parse_configuration(core::default_configuration_text(), "ZQ-BBS.CFG", {}, nullptr);
        if (config) node->config = std::move(*config);
        node->config.bbs_path = folder.dir();
        node->config.text_path = folder.dir();
        node->config.help_path = folder.dir();
        node->config.message_path = folder.dir();
    }
    Node& operator*() { return *node; }
    Node* operator->() { return node.get(); }
};

}  // namespace zq::testing
