/*
 * Encodes and decodes Zmodem frames. FrameWriter turns headers and data subpackets into wire bytes
 * with a CRC-16 or CRC-32 behind them and appends them to the caller's buffer. FrameReader is a
 * state machine fed in pieces of any size: expect_header or expect_data sets what comes next, and
 * feed runs until one event is complete. After a header the reader goes back to searching, so
 * expect_data must be called before the bytes of a subpacket are fed. The format of the last good
 * header decides which CRC that subpacket carries.
 */
#include "transfer/zmodem_frame.h"

#include <algorithm>
#include <array>

#include "transfer/crc.h"

namespace zq::transfer::zmodem {

namespace {

// Indexed by frame type, so the order must follow the enum; blanks fill each name to ten
// characters.
constexpr std::array<std::string_view, 20> kFrameNames = {
    "ZRQINIT   ", "ZRINIT    ", "ZSINIT    ", "ZACK      ", "ZFILE     ", "ZSKIP     ", "ZNAK      ",
    "ZABORT    ", "ZFIN      ", "ZRPOS     ", "ZDATA     ", "ZEOF      ", "ZFERR     ", "ZCRC      ",
    "ZCHALLENGE", "ZCOMPL    ", "ZCAN      ", "ZFREECNT  ", "ZCOMMAND  ", "ZSTDERR   ",
};

// Bytes that never go on the line plain: ZDLE and the flow-control bytes, with and without parity.
constexpr std::array<bool, 256> make_escape_table() {
    std::array<bool, 256> table{};
    for (int byte : {0x10, 0x11, 0x13, 0x18, 0x90, 0x91, 0x93}) table[static_cast<std::size_t>(byte)] = true;
    return table;
}
constexpr auto kMustEscape = make_escape_table();
// The bytes escaped_byte must look at: those always escaped, and CR (escaped after "@").
constexpr auto kMayEscape = [] {
    auto table = make_escape_table();
    table[0x0D] = true;
    return table;
}();

constexpr char kHexDigits[] = "0123456789abcdef";

int hex_value(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool is_flow_control(std::uint8_t byte) { return (byte & 0x7F) == XON || (byte & 0x7F) == XOFF; }

// Bytes of a subpacket that need more than a copy: ZDLE and the flow-control bytes.
constexpr std::array<bool, 256> kNeedsLook = [] {
    // 0x10 is not marked: the writer escapes it, yet the reader also takes it plain. An unmarked
    // byte is copied as data without passing through unescape.
    std::array<bool, 256> table{};
    table[ZDLE] = true;
    for (std::uint8_t byte : {XON, XOFF}) {
        table[byte] = true;
        table[byte | 0x80] = true;
    }
    return table;
}();

}  // namespace

// Least significant byte first: position 0x00012345 becomes 45 23 01 00.
Header position_header(std::uint32_t position) {
    return {static_cast<std::uint8_t>(position), static_cast<std::uint8_t>(position >> 8),
            static_cast<std::uint8_t>(position >> 16), static_cast<std::uint8_t>(position >> 24)};
}

std::uint32_t header_position(const Header& header) {
    // The top byte is widened before its shift, since 0x80 or more shifted by 24 would reach the
    // sign bit of an int.
    return header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<std::uint32_t>(header[3]) << 24);
}

Header flags_header(std::uint8_t zf0, std::uint8_t zf1) {
    Header header{};
    header[ZF0] = zf0;
    header[ZF1] = zf1;
    return header;
}

std::string_view frame_name(int type) {
    if (type >= 0 && type < static_cast<int>(kFrameNames.size())) return kFrameNames[static_cast<std::size_t>(type)];
    switch (type) {
        case ZERROR: return "ZERROR    ";
        case ZTIMEOUT: return "ZTIMEOUT  ";
        case ZNOCARRIER: return "ZNOCARRIER";
        default: break;
    }
    if (type < -3 && type > -100) return "PROGRAM ERROR";
    return "ZUNKNOWN  ";
}

// Sends ZDLE and then the byte with bit 6 flipped: 0x11 goes out as 18 51, and unescape flips the
// bit back. The choice depends on the byte before, so code that appends to out_ has to keep
// last_sent_ current.
void FrameWriter::escaped_byte(std::uint8_t byte) {
    // Some networks take "@" CR as a command: a CR right after "@" goes escaped.
    if (kMustEscape[byte] || (byte == 0x0D && (last_sent_ & 0x7F) == 0x40)) {
        put(ZDLE);
        put(byte ^ 0x40);
    } else {
        put(byte);
    }
}

void FrameWriter::escaped(std::span<const std::uint8_t> bytes) {
    out_.reserve(out_.size() + bytes.size() + bytes.size() / 16 + 16);
    const std::uint8_t* at = bytes.data();
    const std::uint8_t* end = at + bytes.size();
    // Runs of bytes that go plain are copied whole; only the rest goes byte by byte.
    while (at < end) {
        const std::uint8_t* run = at;
        while (at < end && !kMayEscape[*at]) ++at;
        if (at > run) {
            out_.insert(out_.end(), run, at);
            // The copy went around put, so the last byte is noted here; otherwise a CR after a run
            // ending in "@" would go out plain.
            last_sent_ = at[-1];
        }
        if (at < end) escaped_byte(*at++);
    }
}

void FrameWriter::raw(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) put(byte);
}

void FrameWriter::hex_header(int type, const Header& header) {
    std::array<std::uint8_t, 5> body{static_cast<std::uint8_t>(type), header[0], header[1], header[2], header[3]};
    // The CRC covers the five bytes themselves, not their hex digits. With its own two bytes that
    // makes seven, or fourteen digits: a ZRPOS to 1024 starts 0900040000.
    std::uint16_t crc = crc16(body);
    put(ZPAD);
    put(ZPAD);
    put(ZDLE);
    put(ZHEX);
    auto hex = [this](std::uint8_t byte) {
        put(static_cast<std::uint8_t>(kHexDigits[byte >> 4]));
        put(static_cast<std::uint8_t>(kHexDigits[byte & 0x0F]));
    };
    for (std::uint8_t byte : body) hex(byte);
    hex(static_cast<std::uint8_t>(crc >> 8));
    hex(static_cast<std::uint8_t>(crc));
    // The reader drops up to two line ends after a hex header, so these do not count as garbage
    // there.
    put(0x0D);
    put(0x0A);
    // The XON restarts a sender that a stray XOFF stopped; ZFIN and ZACK end exchanges and need none.
    if (type != ZFIN && type != ZACK) put(XON);
}

void FrameWriter::binary_header(int type, const Header& header, bool crc32) {
    std::array<std::uint8_t, 5> body{static_cast<std::uint8_t>(type), header[0], header[1], header[2], header[3]};
    put(ZPAD);
    put(ZDLE);
    put(crc32 ? ZBIN32 : ZBIN);
    escaped(body);
    if (crc32) {
        // Sent inverted and low byte first, so that the reader's run over body and CRC ends at
        // kCrc32Residue; the CRC-16 goes high byte first so that its run ends at 0.
        std::uint32_t crc = ~crc32_update(kCrc32Start, body);
        std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                                          static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)};
        escaped(bytes);
    } else {
        std::uint16_t crc = crc16(body);
        std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
        escaped(bytes);
    }
}

void FrameWriter::data(std::span<const std::uint8_t> bytes, std::uint8_t end, bool crc32) {
    escaped(bytes);
    put(ZDLE);
    // The end letter must not go through escaped(): the ZDLE before it marks it as an end and not
    // as data. The CRC takes in the letter but not that ZDLE.
    put(end);
    if (crc32) {
        std::uint32_t crc = ~crc32_update(crc32_update(kCrc32Start, bytes), std::span<const std::uint8_t>(&end, 1));
        std::array<std::uint8_t, 4> crc_bytes{static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                                              static_cast<std::uint8_t>(crc >> 16),
                                              static_cast<std::uint8_t>(crc >> 24)};
        escaped(crc_bytes);
    } else {
        std::uint16_t crc = crc16_update(crc16(bytes), end);
        std::array<std::uint8_t, 2> crc_bytes{static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
        escaped(crc_bytes);
    }
    if (end == ZCRCW) put(XON);
}

// line_ends_to_drop_ is left alone here and in expect_data, because the CR LF of a hex header can
// arrive after the next of these calls.
void FrameReader::expect_header() {
    state_ = State::Search;
    garbage_ = 0;
    cans_ = 0;
}

void FrameReader::expect_data(std::size_t max) {
    state_ = State::Data;
    data_length_ = 0;
    // data_ holds kMaxSubpacket bytes, so this clamp keeps the writes in feed inside it.
    data_max_ = max < kMaxSubpacket ? max : kMaxSubpacket;
    escape_ = false;
}

// Decodes one byte per call and keeps a half-read pair in escape_ between calls. A result of 0 to
// 0xFF is data, kEndBase plus a letter is an end mark (ZCRCW gives 0x16B), and the negative values
// mean nothing yet, a bad escape or a cancel.
int FrameReader::unescape(std::uint8_t byte) {
    if (!escape_) {
        if (byte == ZDLE) {
            escape_ = true;
            // The first ZDLE may open a pair or a row of CANs, so it already counts as one; the
            // fifth gives kGotCan.
            escape_cans_ = 1;
            return kPending;
        }
        // Flow control is always sent escaped: a plain one was added by the line.
        if (is_flow_control(byte)) return kPending;
        return byte;
    }
    if (byte == ZDLE) {
        if (++escape_cans_ >= 5) {
            escape_ = false;
            return kGotCan;
        }
        return kPending;
    }
    // Dropped with escape_ still set, so a flow-control byte that the line put inside a pair does
    // not break it.
    if (is_flow_control(byte)) return kPending;
    escape_ = false;
    if (byte >= ZCRCE && byte <= ZCRCW) return kEndBase + byte;
    if (byte == 'l') return 0x7F;
    if (byte == 'm') return 0xFF;
    // Bit 6 set and bit 5 clear marks a flipped control byte: 0x58 gives 0x18 and 0xD1 gives 0x91.
    if ((byte & 0x60) == 0x40) return byte ^ 0x40;
    return kEscapeError;
}

// Finds the start of a header: one or more "*", ZDLE, then a format letter, all compared without
// parity. A byte that fits nowhere sends the search back to its start and counts as garbage; the
// count runs on until expect_header or the limit clears it.
FrameEvent::Kind FrameReader::search_byte(std::uint8_t byte) {
    std::uint8_t seven = byte & 0x7F;
    if (state_ == State::Search || state_ == State::Pad) {
        if (seven == ZDLE && state_ == State::Search) {
            // Five CANs in a row cancel; ZDLEs scattered through line noise do not.
            if (++cans_ >= 5) {
                cans_ = 0;
                return FrameEvent::Kind::Cancelled;
            }
            return FrameEvent::Kind::None;
        }
        cans_ = 0;
        if (seven == ZPAD) {
            state_ = State::Pad;
            return FrameEvent::Kind::None;
        }
        if (seven == ZDLE) {
            state_ = State::Format;
            return FrameEvent::Kind::None;
        }
        // Stray control bytes leave the state as it is and are not counted: "*", XON, ZDLE still
        // opens a header.
        if (seven < 0x20 && seven != '\r' && seven != '\n') return FrameEvent::Kind::None;
    } else if (state_ == State::Format) {
        if (seven == ZBIN || seven == ZBIN32) {
            format_ = seven;
            state_ = State::Binary;
            header_count_ = 0;
            escape_ = false;
            return FrameEvent::Kind::None;
        }
        if (seven == ZHEX) {
            format_ = seven;
            state_ = State::HexDigits;
            header_count_ = 0;
            hex_high_ = -1;
            return FrameEvent::Kind::None;
        }
    }
    state_ = State::Search;
    if (++garbage_ >= garbage_limit_) {
        garbage_ = 0;
        return FrameEvent::Kind::BadHeader;
    }
    return FrameEvent::Kind::None;
}

// Called after each stored byte; false means more are needed. The CRC is run over the type, the
// four header bytes and the received CRC together, 7 bytes or 9 with CRC-32, and an intact header
// leaves a fixed end value.
bool FrameReader::finish_header(FrameEvent& event) {
    std::size_t crc_length = format_ == ZBIN32 ? 4 : 2;
    if (header_count_ < 5 + crc_length) return false;
    std::span<const std::uint8_t> all(header_bytes_.data(), 5 + crc_length);
    bool good = format_ == ZBIN32 ? crc32_update(kCrc32Start, all) == kCrc32Residue : crc16(all) == 0;
    state_ = State::Search;
    if (!good) {
        event.kind = FrameEvent::Kind::BadCrc;
        return true;
    }
    event.kind = FrameEvent::Kind::Header;
    event.type = header_bytes_[0];
    event.header = {header_bytes_[1], header_bytes_[2], header_bytes_[3], header_bytes_[4]};
    event.format = format_;
    // Changed by a good header only; finish_data uses it to pick the CRC of the subpackets that
    // follow.
    last_format_ = format_;
    if (format_ == ZHEX) line_ends_to_drop_ = 2;
    return true;
}

// Runs the check over data, end letter and received CRC in wire order. The bytes stay in data_
// until the next subpacket overwrites them, and event.end is set even when the check fails.
bool FrameReader::finish_data(FrameEvent& event) {
    bool crc32 = last_format_ == ZBIN32;
    if (crc_count_ < (crc32 ? 4u : 2u)) return false;
    std::span<const std::uint8_t> body(data_.data(), data_length_);
    std::span<const std::uint8_t> end(&end_, 1);
    std::span<const std::uint8_t> check(crc_bytes_.data(), crc32 ? 4 : 2);
    bool good = crc32 ? crc32_update(crc32_update(crc32_update(kCrc32Start, body), end), check) == kCrc32Residue
                      : crc16_update(crc16_update(crc16(body), end), check) == 0;
    state_ = State::Search;
    event.kind = good ? FrameEvent::Kind::Data : FrameEvent::Kind::BadCrc;
    event.end = end_;
    return true;
}

// Stops right after the byte that completes an event, so the caller must keep the input from the
// returned count on and feed it again: after a ZDATA header those bytes are the subpacket and need
// expect_data first.
std::size_t FrameReader::feed(std::span<const std::uint8_t> input, FrameEvent& event) {
    event = FrameEvent{};
    std::size_t used = 0;
    while (used < input.size()) {
        std::uint8_t byte = input[used++];
        if (line_ends_to_drop_ > 0) {
            std::uint8_t seven = byte & 0x7F;
            if (seven == '\r' || seven == '\n') {
                --line_ends_to_drop_;
                continue;
            }
            line_ends_to_drop_ = 0;
        }
        switch (state_) {
            case State::Search:
            case State::Pad:
            case State::Format: {
                FrameEvent::Kind kind = search_byte(byte);
                if (kind != FrameEvent::Kind::None) {
                    event.kind = kind;
                    return used;
                }
                break;
            }
            case State::HexDigits: {
                std::uint8_t seven = byte & 0x7F;
                // Control bytes between digits are skipped, but CR, LF and ZDLE go on to hex_value
                // and end the header as bad.
                if (seven < 0x20 && seven != '\r' && seven != '\n' && seven != ZDLE) break;
                int value = hex_value(seven);
                if (value < 0) {
                    state_ = State::Search;
                    event.kind = FrameEvent::Kind::BadHeader;
                    return used;
                }
                if (hex_high_ < 0) {
                    hex_high_ = value;
                    break;
                }
                header_bytes_[header_count_++] = static_cast<std::uint8_t>(hex_high_ << 4 | value);
                hex_high_ = -1;
                if (finish_header(event)) return used;
                break;
            }
            case State::Binary: {
                int value = unescape(byte);
                if (value == kPending) break;
                if (value < 0 || value > 0xFF) {
                    state_ = State::Search;
                    event.kind = value == kGotCan ? FrameEvent::Kind::Cancelled : FrameEvent::Kind::BadHeader;
                    return used;
                }
                header_bytes_[header_count_++] = static_cast<std::uint8_t>(value);
                if (finish_header(event)) return used;
                break;
            }
            case State::Data: {
                if (!escape_) {
                    // A run of plain bytes goes into the subpacket in one copy.
                    std::size_t start = used - 1;
                    // Stays within the room left: with 1000 of 1024 bytes held and 100 plain ones
                    // waiting, 24 are copied, and the next byte goes through unescape and is
                    // reported as LongPacket.
                    std::size_t limit = std::min(input.size(), start + (data_max_ - data_length_));
                    std::size_t end = start;
                    while (end < limit && !kNeedsLook[input[end]]) ++end;
                    if (end > start) {
                        std::copy(input.begin() + static_cast<std::ptrdiff_t>(start),
                                  input.begin() + static_cast<std::ptrdiff_t>(end),
                                  data_.begin() + static_cast<std::ptrdiff_t>(data_length_));
                        data_length_ += end - start;
                        used = end;
                        break;
                    }
                }
                int value = unescape(byte);
                if (value == kPending) break;
                if (value >= 0 && value <= 0xFF) {
                    // A full subpacket is still good if its end mark comes next; one more data
                    // byte makes it too long.
                    if (data_length_ >= data_max_) {
                        state_ = State::Search;
                        event.kind = FrameEvent::Kind::LongPacket;
                        return used;
                    }
                    data_[data_length_++] = static_cast<std::uint8_t>(value);
                    break;
                }
                if (value >= kEndBase) {
                    end_ = static_cast<std::uint8_t>(value - kEndBase);
                    state_ = State::DataCrc;
                    crc_count_ = 0;
                    break;
                }
                state_ = State::Search;
                event.kind = value == kGotCan ? FrameEvent::Kind::Cancelled : FrameEvent::Kind::BadData;
                return used;
            }
            case State::DataCrc: {
                int value = unescape(byte);
                if (value == kPending) break;
                // The CRC bytes are escaped like data, but an end mark among them is an error.
                if (value < 0 || value > 0xFF) {
                    state_ = State::Search;
                    event.kind = value == kGotCan ? FrameEvent::Kind::Cancelled : FrameEvent::Kind::BadData;
                    return used;
                }
                crc_bytes_[crc_count_++] = static_cast<std::uint8_t>(value);
                if (finish_data(event)) return used;
                break;
            }
        }
    }
    return used;
}

}  // namespace zq::transfer::zmodem
