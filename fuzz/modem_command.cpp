// Any command text and any order of line events: the modem's parser and state machine must
// never crash, keep their buffers bounded, and never report a call without carrier.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/clock.h"
#include "serial/hayes_modem.h"
#include "serial/modem_command.h"

using namespace zq::serial;

namespace {

struct Link final : ModemLink {
    void to_terminal(std::span<const std::uint8_t> b) override { terminal += b.size(); }
    void to_caller(std::span<const std::uint8_t> b) override { caller += b.size(); }
    void answer_call() override {}
    void end_call() override {}
    void dial(const DialTarget& target) override {
        if (target.host.empty() || target.port == 0) std::abort();
    }
    std::size_t terminal = 0, caller = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto commands = parse_modem_commands(text)) {
        for (const ModemCommand& c : *commands)
            if (c.kind == ModemCommand::Kind::SetRegister && (c.number > 255 || c.value > 255)) std::abort();
    }
    parse_dial_target(text);

    // Bytes 0xF8 and above are line events; the rest is what the board types.
    zq::platform::VirtualClock clock;
    Link link;
    HayesModem modem{link, clock};
    bool dtr = true;
    for (std::size_t i = 0; i < size; ++i) {
        std::uint8_t b = data[i];
        switch (b) {
            case 0xF8: modem.incoming_call(); break;
            case 0xF9: modem.caller_hung_up(); break;
            case 0xFA: modem.dial_result(DialResult::Connected); break;
            case 0xFB: modem.dial_result(DialResult::Busy); break;
            case 0xFC: modem.dial_result(DialResult::Failed); break;
            case 0xFD: dtr = !dtr; modem.set_dtr(dtr); break;
            case 0xFE: clock.advance_ms(1000); modem.tick(); break;
            case 0xFF: clock.advance_ms(7000); modem.tick(); break;
            default: modem.from_terminal({&b, 1}); break;
        }
        if (modem.connected() && !modem.carrier()) std::abort();
        if (auto deadline = modem.next_deadline_ms(); deadline && *deadline > clock.monotonic_ms() + 256'000) std::abort();
    }
    return 0;
}
