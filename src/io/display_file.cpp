#include "io/display_file.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "io/builtin_screens.h"
#include "io/caller_output.h"
#include "io/shared_access.h"
#include "io/text_display.h"
#include "io/text_format.h"
#include "node/console_poll.h"
#include "node/node.h"
#include "platform/text.h"

namespace zq::io {

namespace {

constexpr std::size_t kReadBlock = 4096;

// The file name without its directory, as the caller is told it.
std::string_view base_name(std::string_view name) {
    std::size_t slash = name.find_last_of("\\/:");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool contains(std::string_view text, std::string_view word) {
    return platform::upper_case(text).find(word) != std::string::npos;
}

// The ANSI variant for an ANSI caller: NAME.ANS beside NAME when NAME has no extension. The
// extension is looked for in the file name only, so a dot in a directory name does not hide it.
std::string chosen_name(Node& node, std::string_view name) {
    std::string chosen(name);
    if (!node.term.ansi_on || base_name(name).find('.') != std::string_view::npos) return chosen;
    std::string ansi = chosen + ".ANS";
    std::error_code error;
    if (std::filesystem::is_regular_file(node.paths.to_host(ansi), error)) return ansi;
    return chosen;
}

void show_file(Node& node, platform::ShareFile& file) {
    // The display's own buffer: the message buffer may hold a message being written.
    std::array<std::uint8_t, kReadBlock + TextDisplay::kLookahead> buffer;
    std::size_t held = 0;
    bool at_end = false;
    TextDisplay display(node, TextSource::SysopFile);
    while (!display.finished()) {
        if (!at_end) {
            std::size_t got = read_shared(node, file, std::span(buffer).subspan(held));
            if (got == 0) at_end = true;
            held += got;
        }
        std::size_t used = display.show(std::span(buffer.data(), held), at_end);
        std::memmove(buffer.data(), buffer.data() + used, held - used);
        held -= used;
        if (at_end && held == 0) break;
    }
    display.finish();
}

}  // namespace

int display_file(Node& node, std::string_view dos_name) {
    if (dos_name == kMessageBufferName) {
        display_text(node, node.message_buffer.text(), TextSource::Message);
        return 0;
    }
    std::string name = chosen_name(node, dos_name);
    platform::WaitPolicy policy{
        .clock = &node.clock,
        .keep_waiting = [&] { return caller_connected(node); },
        .notice =
            [&] {
                put_line(node, "File currently locked by another caller");
                put_line(node, kWaitingText);
            },
        .before_wait =
            [&] {
                flush_output(node);
                console::console_poll(node);
            },
    };
    auto file = open_shared(node, "", name, {platform::Access::Read, platform::Share::DenyNone, platform::Create::No},
                            policy);
    if (file) {
        show_file(node, *file);
        close_shared(node, *file);
        return 0;
    }
    if (!caller_connected(node)) return 1;
    // The built-in screens stand in for a missing welcome or menu file (by the file's own
    // name: a directory called MENUS does not make every missing file a menu).
    std::string_view base = base_name(dos_name);
    if (contains(base, "WELCOME")) {
        welcome_banner(node);
        return 0;
    }
    if (contains(base, "MENU") || contains(base, "SYSOP")) {
        builtin_menu(node);
        return 0;
    }
    std::string shown(node.run.debug_mode != 0 ? dos_name : base);
    put_line(node, format_text("\r\nCant find %.80s!", shown.c_str()));
    return 1;
}

void display_text(Node& node, std::span<const std::uint8_t> text, TextSource source) {
    TextDisplay display(node, source);
    display.show(text, true);
    display.finish();
}

std::string current_text_directory(Node& node) { return node.config.text_path; }

bool text_file_exists(Node& node, std::string_view dos_name) {
    std::error_code error;
    if (std::filesystem::is_regular_file(node.paths.to_host(dos_name), error)) return true;
    std::string_view base = dos_name.substr(dos_name.find_last_of("\\/:") + 1);
    if (!node.term.ansi_on || base.find('.') != std::string_view::npos) return false;
    return std::filesystem::is_regular_file(node.paths.to_host(std::string(dos_name) + ".ANS"), error);
}

}  // namespace zq::io
