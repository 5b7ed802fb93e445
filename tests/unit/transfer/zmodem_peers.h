/*
 * Each peer is a function object that a test installs on the bench line. A call decodes one batch
 * of engine output, passes every event to the subclass's react() and returns the joined answers.
 * Between calls the peer keeps its reader and its place in the session, so one object serves one
 * session and must be installed by reference. Tests set the public fields before the run and read
 * the recorded headers, positions and data afterwards.
 */
#pragma once
// Scripted Zmodem peers for PeerLine: they decode what the engine under test wrote with the
// framing reader and answer as a sender or a receiver would, with faults injected on request.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "transfer/zmodem_frame.h"

namespace zq::transfer::testing {

using namespace zmodem;

// Views the text without copying, so the text must outlive the span.
inline std::span<const std::uint8_t> bytes_span(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class PeerBase {
public:
    std::string operator()(std::string_view written) {
        std::string reply;
        auto input = bytes_span(written);
        while (!input.empty()) {
            FrameEvent event;
            // feed stops after an event, so the remaining bytes go round the loop again.
            input = input.subspan(reader_.feed(input, event));
            if (event.kind == FrameEvent::Kind::None) continue;
            if (event.kind == FrameEvent::Kind::Header) headers.push_back(event.type);
            if (event.kind == FrameEvent::Kind::Cancelled) cancelled = true;
            // The answer is worked out before the expect calls below, while the reader still holds
            // the subpacket this event reports.
            reply += react(event, reader_.data());
            bool data_follows = event.kind == FrameEvent::Kind::Header &&
                                (event.type == ZDATA || event.type == ZFILE || event.type == ZCOMMAND);
            // ZCRCG and ZCRCQ promise another subpacket in the same frame; after the other
            // endings, or an error, the next thing sought is a header.
            bool more = event.kind == FrameEvent::Kind::Data && (event.end == ZCRCG || event.end == ZCRCQ);
            if (data_follows || more) reader_.expect_data(kMaxSubpacket);
            else reader_.expect_header();
        }
        return reply;
    }
    virtual ~PeerBase() = default;

    std::vector<int> headers;  // types of the headers the engine sent, in order
    // Stays set once the engine has sent a cancel sequence.
    bool cancelled = false;

protected:
    // Returns the bytes to send back, or an empty string to stay silent. The data is meaningful
    // for Data events.
    virtual std::string react(const FrameEvent& event, std::span<const std::uint8_t> data) = 0;

    static std::string hex(int type, const Header& header) {
        std::vector<std::uint8_t> out;
        FrameWriter(out).hex_header(type, header);
        return std::string(out.begin(), out.end());
    }
    // Uses the 32-bit check for header and data. With with_data false just the header is written,
    // and data and end are ignored; ZEOF needs that, and so does ZDATA, whose subpackets are
    // appended separately.
    static std::string binary(int type, const Header& header, std::span<const std::uint8_t> data, std::uint8_t end,
                              bool with_data = true) {
        std::vector<std::uint8_t> out;
        FrameWriter writer(out);
        writer.binary_header(type, header, true);
        if (with_data) writer.data(data, end, true);
        return std::string(out.begin(), out.end());
    }

    // Lives across calls, so the engine may split a frame between two writes.
    FrameReader reader_;
};

struct OfferedFile {
    std::string info;   // the ZFILE subpacket
    std::string data;
};

// A sender of the given files; corrupt_at > 0 breaks the CRC of the subpacket that starts there once.
class ScriptedZmodemSender final : public PeerBase {
public:
    std::vector<OfferedFile> files;
    // Must equal the start of a subpacket, which is the requested position plus a multiple of
    // 1024. Zero turns the fault off, so a subpacket at position 0 cannot be damaged.
    std::size_t corrupt_at = 0;
    std::string command;  // sent as ZCOMMAND before any file when not empty
    bool resume = false;  // offers ask to resume an interrupted transfer
    // One entry per ZRPOS in order of arrival, so repeated requests show up.
    std::vector<std::uint32_t> positions_asked;

protected:
    std::string react(const FrameEvent& event, std::span<const std::uint8_t>) override {
        if (event.kind != FrameEvent::Kind::Header) return {};
        switch (event.type) {
            case ZRINIT:
                if (!command.empty()) {
                    // The exchange empties the field, so the command goes out once and the next
                    // ZRINIT leads on to the files.
                    std::string c = std::exchange(command, "");
                    return binary(ZCOMMAND, Header{}, bytes_span(c), ZCRCW);
                }
                // A ZRINIT after our ZEOF accepts the finished file and moves on to the next.
                // Without a ZEOF before it, the same file is offered again.
                if (sent_eof_) {
                    sent_eof_ = false;
                    ++current_;
                }
                return offer();
            case ZSKIP:
                ++current_;
                return offer();
            case ZRPOS: {
                std::uint32_t at = header_position(event.header);
                positions_asked.push_back(at);
                // Relies on the ZRPOS answering an offer, so that current_ refers to a file.
                const std::string& data = files[current_].data;
                std::string out = binary(ZDATA, position_header(at), {}, 0, false);
                std::vector<std::uint8_t> packets;
                FrameWriter writer(packets);
                // The whole rest of the file goes out in one reply. The test is <= so that an
                // empty file, or a request for the very end, still gets one empty subpacket with
                // ZCRCE.
                for (std::size_t p = at; p <= data.size(); p += 1024) {
                    std::size_t n = std::min<std::size_t>(1024, data.size() - p);
                    std::uint8_t end = p + n >= data.size() ? ZCRCE : ZCRCG;
                    std::size_t mark = packets.size();
                    writer.data(bytes_span(std::string_view(data).substr(p, n)), end, true);
                    if (corrupt_at != 0 && p == corrupt_at) {
                        // The remainder keeps the index inside the newest subpacket. With mark
                        // 2000 and 3200 bytes in packets, 3200 / 3 = 1066, and 1066 % 1200 leaves
                        // 1066, so byte 3066 is changed.
                        packets[mark + packets.size() / 3 % (packets.size() - mark)] ^= 0x01;
                        // Cleared so that the repeat of this subpacket arrives intact.
                        corrupt_at = 0;
                    }
                    // Needed when the length is a multiple of 1024: for 2048 bytes p would become
                    // 2048, still pass the loop test and add an empty subpacket after the end of
                    // the frame.
                    if (end == ZCRCE) break;
                }
                out.append(packets.begin(), packets.end());
                out += binary(ZEOF, position_header(static_cast<std::uint32_t>(data.size())), {}, 0, false);
                sent_eof_ = true;
                return out;
            }
            case ZCOMPL:
                return hex(ZFIN, Header{});
            case ZFIN:
                // The two letters that end a Zmodem session once both sides have sent ZFIN.
                return "OO";
            default:
                return {};
        }
    }

private:
    std::string offer() {
        // With no file left the batch ends in ZFIN instead of an offer.
        if (current_ >= files.size()) return hex(ZFIN, Header{});
        return binary(ZFILE, flags_header(resume ? ZCRESUM : 0), bytes_span(files[current_].info), ZCRCW);
    }
    std::size_t current_ = 0;
    bool sent_eof_ = false;
};

// A receiver: ZRINIT with a buffer length, every file taken from resume_at, one ZRPOS injected
// once interrupt_at bytes have arrived; that ZRPOS arrives as sent, hit on the line (a digit
// changed, so its check fails) or not at all, and a ZNAK from the sender brings it again.
class ScriptedZmodemReceiver final : public PeerBase {
public:
    enum class Interruption { Clean, Hit, Lost };
    // Announced in the reply to ZRQINIT, low byte first; the ZRINIT after a file carries zero
    // instead.
    std::uint16_t buffer_length = 0;
    std::uint32_t resume_at = 0;
    std::uint32_t interrupt_at = 0;
    Interruption interruption = Interruption::Clean;
    bool skip_first = false;
    std::vector<std::string> received;   // file data, one per completed file
    std::vector<std::string> names;
    // Holds accepted subpackets, parallel to subpacket_ends; those dropped after an interruption
    // are not recorded.
    std::vector<std::size_t> subpacket_sizes;
    std::vector<std::uint8_t> subpacket_ends;
    std::size_t raw_zrqinit = 0;

protected:
    std::string react(const FrameEvent& event, std::span<const std::uint8_t> data) override {
        if (event.kind == FrameEvent::Kind::Data) {
            if (in_file_) {
                // Reads up to the first NUL, so the file information must have one after the name.
                names.emplace_back(reinterpret_cast<const char*>(data.data()));
                in_file_ = false;
                if (skip_first) {
                    skip_first = false;
                    return hex(ZSKIP, Header{});
                }
                // The fill stands for the part already held from an earlier transfer. It makes the
                // size of current_ equal the resume position, and it also appears at the front of
                // the received text.
                current_.assign(std::min<std::size_t>(resume_at, 1u << 20), 'R');
                return hex(ZRPOS, position_header(resume_at));
            }
            // After asking for a position, a receiver drops data until a frame starts there.
            if (ignoring_) return {};
            current_.append(data.begin(), data.end());
            subpacket_sizes.push_back(data.size());
            subpacket_ends.push_back(event.end);
            if (interrupt_at != 0 && current_.size() >= interrupt_at) {
                // Goes back to half the threshold: with interrupt_at 4000, the data is cut to 2000
                // bytes and ZRPOS asks for 2000. Setting the threshold to zero makes this happen
                // once.
                std::uint32_t back = interrupt_at / 2;
                interrupt_at = 0;
                current_.resize(back);
                ignoring_ = true;
                std::string zrpos = hex(ZRPOS, position_header(back));
                if (interruption == Interruption::Clean) return zrpos;
                // Kept undamaged, so a ZNAK can bring the correct request.
                asked_again_ = zrpos;
                if (interruption == Interruption::Lost) return {};
                // Index 6 is the first position digit of the hex header. The CRC digits stay as
                // they were and no longer match.
                zrpos[6] = zrpos[6] == '0' ? '1' : '0';
                return zrpos;
            }
            // These two endings ask for an acknowledgement, which carries the number of bytes held
            // so far, resume fill included.
            if (event.end == ZCRCW || event.end == ZCRCQ)
                return hex(ZACK, position_header(static_cast<std::uint32_t>(current_.size())));
            return {};
        }
        if (event.kind != FrameEvent::Kind::Header) return {};
        switch (event.type) {
            case ZRQINIT:
                ++raw_zrqinit;
                return hex(ZRINIT, Header{static_cast<std::uint8_t>(buffer_length),
                                          static_cast<std::uint8_t>(buffer_length >> 8), 0, CANFDX | CANFC32});
            case ZFILE:
                in_file_ = true;
                return {};
            case ZDATA:
                ignoring_ = false;
                // The frame's own position wins: surplus bytes are cut off, and a gap would be
                // filled with zeros.
                if (header_position(event.header) != current_.size()) current_.resize(header_position(event.header));
                return {};
            case ZEOF:
                received.push_back(current_);
                return hex(ZRINIT, Header{0, 0, 0, CANFDX | CANFC32});
            case ZFIN:
                return hex(ZFIN, Header{});
            case ZNAK:
                // Handed out once; a further ZNAK gets no answer.
                return std::exchange(asked_again_, "");
            default:
                return {};
        }
    }

private:
    std::string asked_again_;
    bool in_file_ = false;
    bool ignoring_ = false;
    std::string current_;
};

// Name, NUL, decimal length, a space, the modification time in octal, and a closing NUL. For "a"
// and 5 the text after the first NUL is "5 14567322651".
inline std::string file_info(std::string_view name, std::size_t length) {
    std::string info(name);
    info.push_back('\0');
    info += std::to_string(length) + " 14567322651";
    info.push_back('\0');
    return info;
}

}  // namespace zq::transfer::testing
