/*
 * Checks how a serial port is programmed, first on a UART model alone and then through the node's
 * com port functions. program_line takes the settings, the state left by the previous call, a rate
 * and a line control byte; it goes through the BIOS or writes the registers directly, and returns
 * the path taken and the state for the next call. The tests pin down which settings lead to which
 * path, the exact register writes, the FIFO probe and the latched rate. The com port tests put a
 * fake line device behind the port and compare what it was told with what the UART holds.
 */
#include "serial/uart_programming.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "node/com_port.h"
#include "node/exit.h"
#include "serial/uart_line.h"
#include "test_node.h"
#include "text_matchers.h"

namespace zq::serial {
namespace {

namespace r = uart_register;

// The model, with every register write logged in order.
class RecordingUart : public UartModel {
public:
    using UartModel::UartModel;
    // The write is logged and then passed on, so the model still acts on it and its rate and modes
    // can be checked too.
    void write(int offset, std::uint8_t value) override {
        writes.emplace_back(offset, value);
        UartModel::write(offset, value);
    }
    std::vector<std::pair<int, std::uint8_t>> writes;
};

// The default settings already describe COM2 at its usual address and vector, the starting point
// that the cases below alter.
UartSettings standard_com2() { return UartSettings{}; }

// Takes the settings by value, so each case changes its own copy. The plain function pointer
// accepts only lambdas that capture nothing.
UartSettings with(UartSettings settings, void (*change)(UartSettings&)) {
    change(settings);
    return settings;
}

TEST(UartProgramming, StandardPortAtBiosRatesGoesThroughTheBios) {
    struct Case {
        UartSettings settings;
        std::uint32_t rate;
        std::uint8_t line_control;
        BiosInit init;
    };
    UartSettings com1{1, 0x03f8, 0x0c, 0xef};
    // The first BIOS value joins the rate code and the line control byte: 0xa0 for 2400 with 0x03
    // gives 0xa3, and 0xe0 for 9600 with 0x1e gives 0xfe. The second is the port counted from
    // zero, so COM2 is 1.
    const Case cases[] = {
        {standard_com2(), 2400, 0x03, {0xa3, 1}},
        {standard_com2(), 300, 0x03, {0x43, 1}},
        {com1, 9600, 0x1e, {0xfe, 0}},
    };
    for (const Case& c : cases) {
        RecordingUart uart;
        LineProgram done = program_line(uart, c.settings, {}, c.rate, c.line_control);
        EXPECT_EQ(done.path, LinePath::Bios) << c.rate;
        EXPECT_EQ(done.bios, c.init) << c.rate;
        // What the BIOS leaves in the UART.
        EXPECT_EQ(uart.rate(), c.rate);
        EXPECT_EQ(uart.line_control(), c.line_control);
        EXPECT_FALSE(done.fifo_present);
        EXPECT_FALSE(uart.fifo_enabled());
    }
}

TEST(UartProgramming, EverythingElseIsProgrammedDirectly) {
    struct Case {
        const char* why;
        UartSettings settings;
        std::uint32_t rate;
    };
    // Apart from the two rate cases, each entry changes a port that would qualify for the BIOS at
    // 2400. The front end case also sets max_rate to 2400, because behind a front end the divisor
    // is written only when the requested rate equals max_rate; otherwise the rate check below
    // would fail.
    const Case cases[] = {
        {"above 9600", standard_com2(), 19200},
        {"transmit ring", with(standard_com2(), [](UartSettings& s) { s.optimisation = 1; }), 2400},
        {"front end", with(standard_com2(), [](UartSettings& s) { s.front_end = true; s.max_rate = 2400; }), 2400},
        {"other base", with(standard_com2(), [](UartSettings& s) { s.base_address = 0x03e8; }), 2400},
        {"COM2 on COM1's vector", with(standard_com2(), [](UartSettings& s) { s.interrupt_vector = 0x0c; }), 2400},
        {"COM3", with(standard_com2(), [](UartSettings& s) { s.port = 3; }), 2400},
        // The BIOS has no code for it among the board's rates; it would run at 110.
        {"no BIOS code", standard_com2(), 600},
    };
    for (const Case& c : cases) {
        RecordingUart uart;
        LineProgram done = program_line(uart, c.settings, {}, c.rate, 0x03);
        EXPECT_EQ(done.path, LinePath::Direct) << c.why;
        EXPECT_EQ(uart.rate(), c.rate) << c.why;
        // 0x0b raises DTR (0x01) and RTS (0x02) and sets OUT2 (0x08), which on a PC lets the
        // UART's interrupts through.
        EXPECT_EQ(uart.modem_control(), 0x0b) << c.why;
    }
}

TEST(UartProgramming, DirectSequenceAt19200) {
    RecordingUart uart;
    LineProgram done = program_line(uart, standard_com2(), {}, 19200, 0x03);
    ASSERT_EQ(done.path, LinePath::Direct);
    EXPECT_TRUE(done.divisor_written);
    EXPECT_EQ(uart.divisor(), 6);
    // Writing 0x80 to line control turns the first two registers into the divisor latch, so the
    // next writes there are the divisor's high byte 0x00 and low byte 0x06, from 115200 / 19200.
    // Writing 0x03 sets the framing and turns them back into the data and interrupt enable
    // registers. Without that step the port could not carry data. In the last FIFO writes 0x07
    // enables and clears both FIFOs, and 0x81 keeps them on with a trigger level of 8.
    const std::vector<std::pair<int, std::uint8_t>> expected{
        {r::kLineControl, 0x80}, {r::kModemControl, 0x0b}, {r::kInterruptEnable, 0x00}, {r::kData, 0x06},
        {r::kLineControl, 0x03}, {r::kModemControl, 0x0b},
        // The FIFO probe.
        {r::kScratch, 0x5a}, {r::kScratch, 0x51}, {r::kFifoControl, 0x01}, {r::kFifoControl, 0x07},
        {r::kFifoControl, 0x81},
    };
    EXPECT_EQ(uart.writes, expected);
}

TEST(UartProgramming, FifoProbeOnEachChip) {
    struct Case {
        UartModel::Chip chip;
        bool probe, fifo_on;
    };
    // A 16450 answers the scratch test, so it is taken for a FIFO chip; the FIFO writes do nothing there.
    for (Case c : {Case{UartModel::Chip::Uart8250, false, false}, Case{UartModel::Chip::Uart16450, true, false},
                   Case{UartModel::Chip::Uart16550A, true, true}}) {
        UartModel uart(c.chip);
        LineProgram done = program_line(uart, standard_com2(), {}, 38400, 0x03);
        EXPECT_EQ(done.fifo_present, c.probe);
        EXPECT_EQ(uart.fifo_enabled(), c.fifo_on);
        if (c.fifo_on) {
            EXPECT_EQ(uart.fifo_trigger(), 8);
            // Only the 0x07 write carries the clear bits; 0x01 and 0x81 leave the FIFO contents
            // alone.
            EXPECT_EQ(uart.fifo_clears(), 1);
        }
    }
}

// Each step asks for a rate and line-control byte; the port then runs at port_rate.
struct Step {
    std::uint32_t rate;
    std::uint8_t line_control;
    // False means that the divisor was left alone and the port still runs at its earlier rate, or
    // at 0 if none was ever set.
    bool divisor_written;
    std::uint32_t port_rate;
};

// Runs all the steps on one UART and hands the state returned by each call to the next. With a
// fresh state every time, a latched rate would be forgotten and the later steps would prove
// nothing.
void run_steps(const char* why, const UartSettings& settings, std::initializer_list<Step> steps) {
    UartModel uart;
    LineState state;
    int n = 0;
    for (const Step& step : steps) {
        LineProgram done = program_line(uart, settings, state, step.rate, step.line_control);
        state = done.after;
        EXPECT_EQ(done.divisor_written, step.divisor_written) << why << " step " << n;
        EXPECT_EQ(uart.rate(), step.port_rate) << why << " step " << n;
        // The remembered rate must match what the UART really holds, not what the caller asked
        // for.
        EXPECT_EQ(state.port_rate, step.port_rate) << why << " step " << n;
        EXPECT_EQ(uart.line_control(), step.line_control) << why << " step " << n;
        EXPECT_EQ(state.rate_latched, settings.lock_rate) << why << " step " << n;
        ++n;
    }
}

TEST(UartProgramming, LatchedRateChangesOnlyTheLineControlByte) {
    // Port 3 keeps these steps off the BIOS path, so a rate change shows up as a divisor write or
    // the lack of one.
    UartSettings locked{3, 0x03e8, 0x0c, 0xef, 9600, true};
    run_steps("locked", locked, {{9600, 0x03, true, 9600}, {1200, 0x1a, false, 9600}, {9600, 0x03, true, 9600}});
    UartSettings unlocked = locked;
    unlocked.lock_rate = false;
    run_steps("unlocked", unlocked, {{9600, 0x03, true, 9600}, {1200, 0x1a, true, 1200}});
    UartSettings front_end = unlocked;
    front_end.front_end = true;
    front_end.max_rate = 19200;
    // Asking for 2400 first writes no divisor, since it is not the front end's 19200, and the rate
    // stays 0. The 19200 step matches and is written; the second 2400 then leaves the port at
    // 19200.
    run_steps("front end", front_end, {{2400, 0x03, false, 0}, {19200, 0x03, true, 19200}, {2400, 0x03, false, 19200}});
}

// The BIOS call sets the rate as well, so a latched rate must be repeated in it.
TEST(UartProgramming, LatchedRateHoldsOnTheBiosPath) {
    UartSettings locked = standard_com2();
    locked.lock_rate = true;
    locked.max_rate = 9600;
    UartModel uart;
    LineProgram first = program_line(uart, locked, {}, 9600, 0x03);
    EXPECT_EQ(first.bios.al, 0xe3);
    LineProgram second = program_line(uart, locked, first.after, 1200, 0x1a);
    EXPECT_EQ(second.path, LinePath::Bios);
    // 0xfa is 0xe0, the code for the latched 9600, with the new line control 0x1a. The code for
    // the requested 1200 would have given 0x9a and moved the port off its rate.
    EXPECT_EQ(second.bios.al, 0xfa);
    EXPECT_EQ(uart.rate(), 9600u);
    // Latched above the BIOS rates: the port stays at 19200, only the line control changes.
    locked.max_rate = 19200;
    UartModel fast;
    LineProgram high = program_line(fast, locked, {}, 19200, 0x03);
    LineProgram low = program_line(fast, locked, high.after, 2400, 0x03);
    // 2400 alone would qualify for the BIOS, but that call has to name a rate and has no code for
    // the latched 19200, so the direct path is kept.
    EXPECT_EQ(low.path, LinePath::Direct);
    EXPECT_FALSE(low.divisor_written);
    EXPECT_EQ(fast.rate(), 19200u);
}

// A line that remembers what the driver set on it.
class SettingsLine final : public LineDevice {
public:
    int poll_fd() const override { return -1; }
    std::size_t read(std::span<std::uint8_t>) override { ++calls; return 0; }
    void write(std::span<const std::uint8_t> data) override { ++calls; written.append(data.begin(), data.end()); }
    bool carrier() const override { ++calls; return true; }
    void set_dtr(bool) override { ++calls; }
    void set_rate(std::uint32_t bits_per_second) override { ++calls; rate = bits_per_second; }
    void set_framing(char parity_letter, int data, int stop) override {
        ++calls;
        framing = {parity_letter, data, stop};
    }
    // Mutable because carrier() is const and must still be counted. poll_fd() is the one method
    // that leaves the count alone.
    mutable int calls = 0;
    std::uint32_t rate = 0;
    // The '?' matches no framing the port can produce, so a line that was never set cannot pass a
    // framing check.
    Framing framing{'?', 0, 0};
    std::string written;
};

// A node whose port is a standard COM2, so that 2400 goes through the BIOS unless a test changes
// the configuration. The node's com.device owns the line; the raw pointer is for looking at it and
// is good only while that device stays in place.
struct PortFixture {
    testing::TestNode t;
    SettingsLine* line;
    PortFixture() {
        auto device = std::make_unique<SettingsLine>();
        line = device.get();
        t->com.device = std::move(device);
        t->config.modem_port = 2;
        t->config.uart_base_address = 0x02f8;
        t->config.interrupt_vector = 0x0b;
        t->config.interrupt_mask = 0xf7;
        t->config.comm_optimisation = 0;
        t->config.front_end_mode = false;
        t->config.lock_baud_rate = false;
        t->config.max_baud_rate = 9600;
    }
};

TEST(ComPortLine, TheLineRunsAtWhatWasProgrammed) {
    PortFixture p;
    com_open(*p.t, 2400, 'N', 8, 1);
    EXPECT_EQ(p.t->com.last_line.path, LinePath::Bios);
    EXPECT_EQ(p.t->com.last_line.bios, (BiosInit{0xa3, 1}));
    EXPECT_EQ(p.line->rate, 2400u);
    // Each argument but the stop bits is adjusted: 57600 is held at 38400, 'e' becomes 'E' and 4
    // data bits become 8. The rate is above the BIOS codes, so the port is now programmed
    // directly, and the probe finds the FIFO.
    com_set_line(*p.t, 57600, 'e', 4, 2);
    EXPECT_EQ(p.t->com.current_rate, 38400);
    EXPECT_EQ(p.t->com.uart.divisor(), 3);
    EXPECT_EQ(p.line->rate, 38400u);
    EXPECT_EQ(p.line->framing, (Framing{'E', 8, 2}));
    EXPECT_TRUE(p.t->com.fifo_present);
}

TEST(ComPortLine, LockedRateStaysOnTheLineWhileTheCurrentRateFollowsTheCall) {
    PortFixture p;
    p.t->config.lock_baud_rate = true;
    // A transmit ring level above 0 rules out the BIOS, so this checks the lock on the direct
    // path.
    p.t->config.comm_optimisation = 2;
    com_open(*p.t, 9600, 'N', 8, 1);
    com_set_line(*p.t, 1200, 'E', 7, 1);
    EXPECT_TRUE(p.t->com.rate_latched);
    // The node's idea of the rate follows the caller, while the line stays at the locked rate. The
    // two differ on purpose and neither can stand in for the other.
    EXPECT_EQ(p.t->com.current_rate, 1200);
    EXPECT_EQ(p.line->rate, 9600u);
    EXPECT_EQ(p.line->framing, (Framing{'E', 7, 1}));
}

// A door may leave the FIFOs off; they come back only on a port that has them.
TEST(ComPortLine, FifoRestoredAfterAProgramHadThePort) {
    for (bool direct : {true, false}) {
        PortFixture p;
        // At 19200 the direct path probes and records the FIFO; at 2400 the BIOS path records
        // none, so the restore must leave it off even though the chip is the same.
        com_open(*p.t, direct ? 19200 : 2400, 'N', 8, 1);
        p.t->com.uart.write(r::kFifoControl, 0x00);
        com_restore_fifo(*p.t);
        EXPECT_EQ(p.t->com.uart.fifo_enabled(), direct) << direct;
    }
}

TEST(ComPortLine, DebugModeHasNoLine) {
    PortFixture p;
    p.t->run.debug_mode = 1;
    com_open(*p.t, 2400, 'N', 8, 1);
    std::uint8_t byte = 0;
    EXPECT_FALSE(com_receive_byte(*p.t, byte));
    EXPECT_FALSE(com_carrier(*p.t));
    EXPECT_FALSE(com_input_waiting(*p.t));
    com_send_byte(*p.t, 'x');
    com_set_dtr(*p.t, true);
    com_purge_input(*p.t);
    // In debug mode each call has to return before it touches the device, even though one is
    // attached. A single counted call here means a missing check.
    EXPECT_EQ(p.line->calls, 0);
    EXPECT_FALSE(p.t->com.port_open);
}

TEST(ComPortLine, CorruptedReceiveRingStopsTheNode) {
    // Valid indexes end at kSize - 1, so kSize itself is the smallest corrupt value.
    for (std::size_t bad : {ReceiveRing::kSize, ReceiveRing::kSize + 1, std::size_t{60000}}) {
        PortFixture p;
        p.t->com.ring.write = bad;
        std::uint8_t byte = 0;
        try {
            com_receive_byte(*p.t, byte);
            ADD_FAILURE() << "no exit at " << bad;
        } catch (const core::ProgramExit& exit) {
            // The node ends by throwing ProgramExit, which lets the test catch it and read the
            // exit code.
            EXPECT_EQ(exit.code, ExitCode::ReceiveRingCorrupted);
        }
        EXPECT_THAT(p.line->written, ::testing::HasSubstr("Fatal Error. BBS Shutdown. Please Hangup.")) << bad;
        // The ring is usable again by the time the exit is thrown, so code that runs during
        // shutdown does not meet the same corruption.
        EXPECT_FALSE(p.t->com.ring.corrupted());
    }
}

}  // namespace
}  // namespace zq::serial
