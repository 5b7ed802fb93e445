/*
 * Turns the board's byte stream into modem commands or call data, and call events into result
 * codes. Input that changes a call becomes an Event and goes through handle(), which moves state_,
 * calls the link and reports with result(). In command mode bytes pass through command_byte(),
 * execute_line() and execute(), which raise events of their own. The S registers and the settings
 * beside them are shared by all of this: line editing, the escape guard and the reply format read
 * them at the time of use, so a changed value applies from the next byte or reply.
 */
#include "serial/hayes_modem.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"

namespace zq::serial {
namespace {

// Looked up in numeric (V0) replies; verbose ones print the rate itself after CONNECT.
struct RateCode {
    std::uint32_t rate;
    int code;
};
// Numeric CONNECT codes as the common modems number them; other rates report plain CONNECT (1).
constexpr std::array kRateCodes{RateCode{1200, 5}, RateCode{2400, 10}, RateCode{4800, 11}, RateCode{9600, 12},
                                RateCode{14400, 25}, RateCode{19200, 14}, RateCode{38400, 28},
                                RateCode{57600, 18}};

const char* result_text(ModemResult code) {
    switch (code) {
        case ModemResult::Ok: return "OK";
        case ModemResult::Connect: return "CONNECT";
        case ModemResult::Ring: return "RING";
        case ModemResult::NoCarrier: return "NO CARRIER";
        case ModemResult::Error: return "ERROR";
        case ModemResult::Busy: return "BUSY";
        case ModemResult::NoAnswer: return "NO ANSWER";
    }
    return "ERROR";
}

// Callers turn the absent -1 into 0 themselves, with std::max(n, 0) or by testing n == 1, so ATE
// means the same as ATE0.
bool in_range(int number, int highest) { return number <= highest; }   // -1 (absent) counts as 0

}  // namespace

HayesModem::HayesModem(ModemLink& link, const platform::Clock& clock) : link_(link), clock_(clock) {
    reset_settings();
}

std::int64_t HayesModem::now() const { return clock_.monotonic_ms(); }

// Restores the command settings and leaves the call state, the DTR level, the connect rate and the
// line kept for A/ as they are. S0 becomes 0, which turns auto-answer off.
void HayesModem::reset_settings() {
    registers_.fill(0);
    registers_[2] = '+';   // escape character
    registers_[3] = '\r';  // command line end
    registers_[4] = '\n';  // line feed of results
    registers_[5] = 8;     // backspace
    registers_[6] = 2;
    registers_[7] = 50;    // seconds to wait for a dialled connection
    registers_[8] = 2;
    registers_[9] = 6;
    registers_[10] = 14;
    registers_[11] = 95;
    registers_[12] = 50;   // escape guard time, fiftieths of a second
    echo_ = true;
    verbose_ = true;
    quiet_ = false;
    result_level_ = 4;
    carrier_mode_ = 1;
    dtr_mode_ = 2;
}

bool HayesModem::carrier() const { return carrier_mode_ == 0 || connected(); }

bool HayesModem::incoming_call() {
    // Read before the event, because handle() leaves Idle. With S0=1 the call is already answered
    // and online when this returns true.
    bool answerable = can_ring();
    if (answerable) handle(Event::CallArrived);
    return answerable;
}

void HayesModem::caller_hung_up() { handle(Event::CallerGone); }

void HayesModem::dial_result(DialResult result) {
    switch (result) {
        case DialResult::Connected: handle(Event::DialConnected); break;
        case DialResult::Busy: handle(Event::DialBusy); break;
        case DialResult::NoAnswer: handle(Event::DialNoAnswer); break;
        case DialResult::Failed: handle(Event::DialFailed); break;
    }
}

void HayesModem::set_dtr(bool raised) {
    bool dropped = dtr_ && !raised;
    dtr_ = raised;
    // A DTR drop shows that the board has noticed the end of the call, so its next bytes may count
    // as commands again. Only the falling edge matters; repeating the same level raises no event.
    if (dropped) after_call_ = false;
    if (dropped) handle(Event::DtrDropped);
}

void HayesModem::enter_online() {
    state_ = ModemState::Online;
    // Counting silence from the moment of connection means that an escape sequence needs a full
    // guard time after CONNECT before its first character.
    last_data_ms_ = now();
    escape_count_ = 0;
    result(ModemResult::Connect);
}

// Every state change happens here.
void HayesModem::handle(Event event) {
    const bool dtr_hangs_up = dtr_mode_ >= 2;
    switch (state_) {
        case ModemState::Idle:
            if (event == Event::CallArrived) {
                state_ = ModemState::Ringing;
                registers_[1] = 0;
                ring();
            } else if (event == Event::Answer || event == Event::ReturnOnline) {
                result(ModemResult::NoCarrier);
            } else if (event == Event::GoOffHook) {
                state_ = ModemState::OffHook;
            } else if (event == Event::Dial) {
                // State and deadline are set before the link is called, so that a transport
                // reporting its result from within dial() finds the modem in Dialing; in Idle the
                // result would be ignored. The default S7 of 50 gives a deadline 50000 ms ahead.
                // pending_dial_ must hold a target, which execute() stores before raising Dial.
                state_ = ModemState::Dialing;
                dial_deadline_ms_ = now() + registers_[7] * 1000;
                link_.dial(*pending_dial_);
            } else if (event == Event::DtrDropped && dtr_mode_ == 3) {
                reset_settings();
            }
            break;

        case ModemState::Ringing:
            if (event == Event::RingDue) {
                ring();
            } else if (event == Event::Answer) {
                link_.answer_call();
                enter_online();
            } else if (event == Event::CallerGone) {
                state_ = ModemState::Idle;
                registers_[1] = 0;
            } else if (event == Event::GoOffHook) {
                link_.end_call();
                state_ = ModemState::OffHook;
            } else if (event == Event::ReturnOnline) {
                result(ModemResult::NoCarrier);
            }
            break;

        case ModemState::OffHook:
            if (event == Event::HangUp || event == Event::Reset || (event == Event::DtrDropped && dtr_hangs_up)) {
                // No result is sent here: for ATH and ATZ the command code reports OK.
                state_ = ModemState::Idle;
                if (event == Event::DtrDropped && dtr_mode_ == 3) reset_settings();
            } else if (event == Event::Answer || event == Event::ReturnOnline) {
                state_ = ModemState::Idle;
                result(ModemResult::NoCarrier);
            } else if (event == Event::Dial) {
                state_ = ModemState::Dialing;
                dial_deadline_ms_ = now() + registers_[7] * 1000;
                link_.dial(*pending_dial_);
            }
            break;

        case ModemState::Dialing:
            if (event == Event::DialConnected) {
                enter_online();
            } else if (event == Event::DialBusy) {
                state_ = ModemState::Idle;
                result(ModemResult::Busy);
            } else if (event == Event::DialNoAnswer) {
                link_.end_call();
                state_ = ModemState::Idle;
                result(ModemResult::NoAnswer);
            } else if (event == Event::DialFailed || event == Event::CallerGone) {
                state_ = ModemState::Idle;
                result(ModemResult::NoCarrier);
            } else if (event == Event::DialAborted || (event == Event::DtrDropped && dtr_hangs_up)) {
                link_.end_call();
                state_ = ModemState::Idle;
                result(ModemResult::NoCarrier);
            }
            break;

        case ModemState::Online:
        case ModemState::OnlineCommand:
            if (event == Event::CallerGone) {
                // The quiet period is measured from the hang-up itself, so text the board sends
                // straight afterwards falls inside it.
                state_ = ModemState::Idle;
                after_call_ = true;
                last_terminal_ms_ = now();
                result(ModemResult::NoCarrier);
            } else if (event == Event::EscapeSeen && state_ == ModemState::Online) {
                state_ = ModemState::OnlineCommand;
                // A call auto-answered in the middle of typing leaves a half-read command line
                // behind; starting again at "A" discards it.
                prefix_ = Prefix::WantA;
                result(ModemResult::Ok);
            } else if (event == Event::ReturnOnline) {
                state_ = ModemState::Online;
                last_data_ms_ = now();
                escape_count_ = 0;
                result(ModemResult::Connect);
            } else if (event == Event::HangUp || event == Event::Reset) {
                link_.end_call();
                state_ = ModemState::Idle;
            } else if (event == Event::GoOffHook) {
                link_.end_call();
                state_ = ModemState::OffHook;
            } else if (event == Event::Answer) {
                result(ModemResult::Error);
            } else if (event == Event::DtrDropped) {
                // &D1 goes to command mode and keeps the call, &D2 and &D3 end it, and &D0 ignores
                // the drop. Under &D3 the settings are reset first, so NO CARRIER goes out in the
                // default format.
                if (dtr_mode_ == 1 && state_ == ModemState::Online) {
                    state_ = ModemState::OnlineCommand;
                    prefix_ = Prefix::WantA;
                    result(ModemResult::Ok);
                } else if (dtr_hangs_up) {
                    link_.end_call();
                    state_ = ModemState::Idle;
                    if (dtr_mode_ == 3) reset_settings();
                    result(ModemResult::NoCarrier);
                }
            }
            break;
    }
}

// Counts the ring in S1, reports it, and answers once S1 reaches S0. With S0=2 the first RING
// comes on arrival, the second 6000 ms later, and CONNECT follows directly after it.
void HayesModem::ring() {
    // Stops at 255, because wrapping to 0 would put the count below S0 again.
    if (registers_[1] < 255) ++registers_[1];
    ring_due_ms_ = now() + kRingPeriodMs;
    result(ModemResult::Ring);
    bool auto_answer = registers_[0] > 0 && registers_[1] >= registers_[0] && (dtr_ || dtr_mode_ == 0);
    if (auto_answer) handle(Event::Answer);
}

// Each check reads state_ afresh, since an earlier one may have changed it: a ring that
// auto-answers goes online with escape_count_ at 0, so the escape check does not fire.
void HayesModem::tick() {
    std::int64_t t = now();
    if (state_ == ModemState::Ringing && t >= ring_due_ms_) handle(Event::RingDue);
    if (state_ == ModemState::Dialing && t >= dial_deadline_ms_) handle(Event::DialNoAnswer);
    // Three escape characters count only when silence follows them. One more byte of any kind
    // before the guard time ends sets escape_count_ back to 0.
    if (state_ == ModemState::Online && escape_count_ == 3 && t - last_escape_ms_ >= guard_ms()) {
        escape_count_ = 0;
        handle(Event::EscapeSeen);
    }
}

// The conditions have to match those in tick(); a timer added there but not here would not wake
// the owner. The quiet period after a call needs no timer, as from_terminal() checks it when bytes
// arrive.
std::optional<std::int64_t> HayesModem::next_deadline_ms() const {
    if (state_ == ModemState::Ringing) return ring_due_ms_;
    if (state_ == ModemState::Dialing) return dial_deadline_ms_;
    if (state_ == ModemState::Online && escape_count_ == 3) return last_escape_ms_ + guard_ms();
    return std::nullopt;
}

void HayesModem::from_caller(std::span<const std::uint8_t> bytes) {
    if (state_ == ModemState::Online && !bytes.empty()) link_.to_terminal(bytes);
}

void HayesModem::from_terminal(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    std::int64_t t = now();
    // The pause is measured between writes, and dropped writes count too. After a hang-up at 0 ms,
    // writes at 1500 and 3000 are dropped, being 1500 ms apart, while one at 5000 is read.
    if (after_call_ && t - last_terminal_ms_ >= kQuietAfterCallMs) after_call_ = false;
    last_terminal_ms_ = t;
    // A board that is not ready (DTR low) or still talking to a caller who left is not giving
    // commands; its text could otherwise dial, hang up or reset the modem at random.
    if (after_call_ || (!dtr_ && dtr_mode_ != 0)) return;
    std::size_t at = 0;
    // The state is looked at again as the write is consumed, because a command can change it: in
    // "ATO\rhello" during a held call, the first four bytes are a command and "hello" goes to the
    // caller.
    while (at < bytes.size()) {
        if (state_ == ModemState::Online) {
            // Pass data on in runs; only the escape character needs a look of its own.
            std::size_t end = at;
            while (end < bytes.size() && state_ == ModemState::Online) online_byte(bytes[end++], t);
            // Escape characters are part of the run, so the caller receives them as data even when
            // they turn out to form an escape.
            link_.to_caller(bytes.subspan(at, end - at));
            at = end;
        } else if (state_ == ModemState::Dialing) {
            // The byte that cancels a dial is swallowed, and those after it are read as commands.
            ++at;
            handle(Event::DialAborted);
        } else {
            command_byte(bytes[at++]);
        }
    }
}

// Counts escape characters; tick() completes the sequence. With the default guard of 1000 ms and
// the last data at 0, "+" at 1000, 1200 and 1400 counts 1, 2, 3, and the escape takes effect at
// 2400. A value above 127 in S2 turns detection off.
void HayesModem::online_byte(std::uint8_t byte, std::int64_t t) {
    bool escape_enabled = registers_[2] <= 127;
    if (escape_enabled && byte == registers_[2]) {
        bool starts = escape_count_ == 0 && t - last_data_ms_ >= guard_ms();
        bool continues = escape_count_ > 0 && escape_count_ < 3 && t - last_escape_ms_ <= guard_ms();
        escape_count_ = (starts || continues) ? escape_count_ + 1 : 0;
        last_escape_ms_ = t;
    } else {
        escape_count_ = 0;
    }
    last_data_ms_ = t;
}

void HayesModem::command_byte(std::uint8_t byte) {
    // Echoed before it is interpreted, so the line that switches echo off is itself still echoed.
    if (echo_) link_.to_terminal(std::span(&byte, 1));
    char c = static_cast<char>(byte);
    switch (prefix_) {
        case Prefix::WantA:
            if (c == 'A' || c == 'a') prefix_ = Prefix::WantT;
            break;
        case Prefix::WantT:
            // Another "A" keeps waiting for "T", so "AAT" still starts a line. "A/" runs the last
            // line at once, without a line end.
            if (c == 'T' || c == 't') {
                prefix_ = Prefix::Line;
                line_.clear();
                line_overflow_ = false;
            } else if (c == '/') {
                prefix_ = Prefix::WantA;
                execute_line(last_line_);
            } else if (c != 'A' && c != 'a') {
                prefix_ = Prefix::WantA;
            }
            break;
        case Prefix::Line:
            if (byte == registers_[3]) {
                prefix_ = Prefix::WantA;
                // An overlong line is refused whole, not cut short, and last_line_ keeps the
                // earlier command for A/. Backspacing does not clear the overflow.
                if (line_overflow_) {
                    result(ModemResult::Error);
                } else {
                    last_line_ = line_;
                    execute_line(line_);
                }
            } else if (byte == registers_[5]) {
                if (!line_.empty()) line_.pop_back();
            } else if (byte >= 0x20 && byte < 0x7F) {
                if (line_.size() < kModemLineLimit) line_.push_back(c);
                else line_overflow_ = true;
            }
            break;
    }
}

void HayesModem::execute_line(const std::string& line) {
    // The whole line is parsed before anything runs, so a syntax error has no effect. A value
    // refused during execution leaves the earlier commands in force: "ATE0X9" turns echo off and
    // then reports ERROR. A bare "AT" gives an empty list and OK.
    auto commands = parse_modem_commands(line);
    if (!commands) {
        result(ModemResult::Error);
        return;
    }
    bool result_sent = false;
    for (const ModemCommand& command : *commands) {
        if (!execute(command, result_sent)) return;
    }
    if (!result_sent) result(ModemResult::Ok);
}

bool HayesModem::execute(const ModemCommand& command, bool& result_sent) {
    auto fail = [&] {
        result(ModemResult::Error);
        result_sent = true;
        return false;
    };
    auto finish = [&] {
        result_sent = true;
        return false;
    };
    const int n = command.number;
    switch (command.kind) {
        case ModemCommand::Kind::Dial: {
            bool can_dial = state_ == ModemState::Idle || state_ == ModemState::OffHook;
            auto target = parse_dial_target(command.dial);
            if (!can_dial || !target) return fail();
            pending_dial_ = *target;
            // The reply to ATD is sent later, when the dial ends, so the line stops here without
            // an OK.
            handle(Event::Dial);
            return finish();
        }
        case ModemCommand::Kind::SetRegister:
            // The parser lets through register numbers and values from 0 to 255 only, so neither
            // cast loses anything.
            registers_[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(command.value);
            return true;
        case ModemCommand::Kind::QueryRegister: {
            char text[8];
            // Three digits with leading zeros: the default S7 reads "050". It goes out through
            // send_text(), so ATQ1 does not silence it, and the OK follows at the end of the line.
            std::snprintf(text, sizeof text, "%03u", registers_[static_cast<std::size_t>(n)]);
            send_text(text);
            return true;
        }
        case ModemCommand::Kind::SelectRegister:
            return true;
        case ModemCommand::Kind::Ampersand:
            switch (command.letter) {
                case 'F': reset_settings(); return true;
                case 'C': if (!in_range(n, 1)) return fail(); carrier_mode_ = std::max(n, 0); return true;
                case 'D': if (!in_range(n, 3)) return fail(); dtr_mode_ = std::max(n, 0); return true;
                default: return true;   // &T and the rest: nothing to do on a network line
            }
        case ModemCommand::Kind::Basic:
            break;
    }
    switch (command.letter) {
        // handle() sends the reply for A and O, whether CONNECT, NO CARRIER or ERROR, so adding OK
        // would answer twice.
        case 'A': handle(Event::Answer); return finish();
        case 'O': handle(Event::ReturnOnline); return finish();
        case 'E': if (!in_range(n, 1)) return fail(); echo_ = n == 1; return true;
        case 'V': if (!in_range(n, 1)) return fail(); verbose_ = n == 1; return true;
        case 'Q': if (!in_range(n, 1)) return fail(); quiet_ = n == 1; return true;
        case 'X': if (!in_range(n, 4)) return fail(); result_level_ = std::max(n, 0); return true;
        case 'M': case 'L': return in_range(n, 3) ? true : fail();
        case 'H':
            if (!in_range(n, 1)) return fail();
            handle(n == 1 ? Event::GoOffHook : Event::HangUp);
            return true;
        case 'Z':
            // Resetting first makes the OK come out in the default format, even after ATQ1 or
            // ATV0.
            reset_settings();
            handle(Event::Reset);
            result(ModemResult::Ok);
            return finish();   // the rest of a line after Z is not read
        default: return true;  // commands this modem has no use for are accepted
    }
}

// Frames a reply: with the default S3 and S4, verbose "OK" becomes CR LF OK CR LF, and terse "0"
// becomes 0 CR.
void HayesModem::send_text(std::string_view text) {
    std::string out;
    if (verbose_) out += {static_cast<char>(registers_[3]), static_cast<char>(registers_[4])};
    out += text;
    out += static_cast<char>(registers_[3]);
    if (verbose_) out += static_cast<char>(registers_[4]);
    link_.to_terminal(std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
}

void HayesModem::result(ModemResult code) {
    if (quiet_) return;
    // Below X3 a modem knows nothing of busy lines or unanswered calls.
    if (result_level_ < 3 && (code == ModemResult::Busy || code == ModemResult::NoAnswer)) code = ModemResult::NoCarrier;
    // At 38400 this gives "CONNECT 38400", or "28" in numeric form. A rate missing from kRateCodes
    // keeps the plain 1, and X0 leaves the rate out of both forms.
    bool with_rate = code == ModemResult::Connect && result_level_ >= 1 && connect_rate_ > 300;
    if (verbose_) {
        std::string text = result_text(code);
        if (with_rate) text += " " + std::to_string(connect_rate_);
        send_text(text);
        return;
    }
    int number = static_cast<int>(code);
    if (with_rate) {
        auto found = std::find_if(kRateCodes.begin(), kRateCodes.end(),
                                  [&](const RateCode& r) { return r.rate == connect_rate_; });
        if (found != kRateCodes.end()) number = found->code;
    }
    send_text(std::to_string(number));
}

}  // namespace zq::serial
