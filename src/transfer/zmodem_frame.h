#pragma once
// Zmodem framing: the header forms, ZDLE escaping and data subpackets, as pure encoder and decoder.
// The writer appends wire bytes to a buffer; the reader is fed whatever the line delivered and
// reports one event at a time, so the same code serves a socket, a test table and a fuzzer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zq::transfer::zmodem {

enum FrameType : int {
    ZRQINIT = 0, ZRINIT = 1, ZSINIT = 2, ZACK = 3, ZFILE = 4, ZSKIP = 5, ZNAK = 6, ZABORT = 7, ZFIN = 8,
    ZRPOS = 9, ZDATA = 10, ZEOF = 11, ZFERR = 12, ZCRC = 13, ZCHALLENGE = 14, ZCOMPL = 15, ZCAN = 16,
    ZFREECNT = 17, ZCOMMAND = 18, ZSTDERR = 19,
};
// Results that travel with the frame types.
inline constexpr int ZERROR = -1;
inline constexpr int ZTIMEOUT = -2;
inline constexpr int ZNOCARRIER = -3;

inline constexpr std::uint8_t ZPAD = '*';
inline constexpr std::uint8_t ZDLE = 0x18;
inline constexpr std::uint8_t ZBIN = 'A';    // binary header, CRC-16
inline constexpr std::uint8_t ZHEX = 'B';
inline constexpr std::uint8_t ZBIN32 = 'C';  // binary header, CRC-32
inline constexpr std::uint8_t XON = 0x11;
inline constexpr std::uint8_t XOFF = 0x13;

// Subpacket end letters after ZDLE.
inline constexpr std::uint8_t ZCRCE = 'h';  // end of frame, no reply
inline constexpr std::uint8_t ZCRCG = 'i';  // more follows, no reply
inline constexpr std::uint8_t ZCRCQ = 'j';  // more follows, reply ZACK
inline constexpr std::uint8_t ZCRCW = 'k';  // end of frame, reply ZACK

// ZRINIT flags in ZF0, and the ZFILE option to resume.
inline constexpr std::uint8_t CANFDX = 0x01, CANOVIO = 0x02, CANBRK = 0x04, CANFC32 = 0x20;
inline constexpr std::uint8_t ZCRESUM = 3;

// Header bytes in wire order: for positions least significant first; for flags ZF3 ZF2 ZF1 ZF0.
using Header = std::array<std::uint8_t, 4>;
inline constexpr std::size_t ZF0 = 3, ZF1 = 2;

Header position_header(std::uint32_t position);
std::uint32_t header_position(const Header& header);
Header flags_header(std::uint8_t zf0, std::uint8_t zf1 = 0);

// The status window's 10-character name of a frame type or result.
std::string_view frame_name(int type);

// Largest data subpacket taken from a sender: common senders go up to 8K.
inline constexpr std::size_t kMaxSubpacket = 8192;

class FrameWriter {
public:
    explicit FrameWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // Appends bytes escaped: ZDLE, XON, XOFF (and their parity forms), and CR after "@".
    void escaped(std::span<const std::uint8_t> bytes);
    void hex_header(int type, const Header& header);
    void binary_header(int type, const Header& header, bool crc32);
    void data(std::span<const std::uint8_t> bytes, std::uint8_t end, bool crc32);
    // Plain bytes (the cancel sequence, "rz\r", "OO").
    void raw(std::span<const std::uint8_t> bytes);

    std::uint8_t last_sent() const { return last_sent_; }

private:
    void put(std::uint8_t byte) {
        out_.push_back(byte);
        last_sent_ = byte;
    }
    void escaped_byte(std::uint8_t byte);

    std::vector<std::uint8_t>& out_;
    std::uint8_t last_sent_ = 0;
};

struct FrameEvent {
    enum class Kind {
        None,        // more bytes needed
        Header,      // type, header, format
        Data,        // end letter; the bytes in FrameReader::data()
        Cancelled,   // five CANs in a row
        BadHeader,   // garbage limit reached, or a malformed header
        BadCrc,      // header or data failed its check
        BadData,     // an escape that means nothing inside a subpacket
        LongPacket,  // more data than the reader was given room for
    };
    Kind kind = Kind::None;
    int type = 0;
    Header header{};
    std::uint8_t format = 0;  // ZBIN, ZHEX or ZBIN32
    std::uint8_t end = 0;     // ZCRCE .. ZCRCW
};

class FrameReader {
public:
    explicit FrameReader(std::size_t garbage_limit = 76800) : garbage_limit_(garbage_limit) {}

    // What the next bytes should be: a header, or a data subpacket of at most max bytes
    // (CRC-32 after a "C" header, else CRC-16).
    void expect_header();
    void expect_data(std::size_t max);

    // Consumes bytes until an event completes (or the input ends); returns how many were taken.
    std::size_t feed(std::span<const std::uint8_t> input, FrameEvent& event);

    std::span<const std::uint8_t> data() const { return {data_.data(), data_length_}; }
    std::uint8_t last_format() const { return last_format_; }

private:
    enum class State {
        Search,      // waiting for "*" (counting garbage and CANs)
        Pad,         // after one or more "*": ZDLE must follow
        Format,      // after "*" ZDLE: the format letter
        HexDigits,   // fourteen lower-case hex digits
        Binary,      // escaped type, header and CRC
        Data,        // escaped data up to an end letter
        DataCrc,     // escaped CRC after the end letter
    };
    // Result of the escape decoder: a byte, nothing yet, or a special value.
    static constexpr int kPending = -10, kEscapeError = -11, kGotCan = -12;
    static constexpr int kEndBase = 0x100;

    int unescape(std::uint8_t byte);
    FrameEvent::Kind search_byte(std::uint8_t byte);
    bool finish_header(FrameEvent& event);
    bool finish_data(FrameEvent& event);

    std::size_t garbage_limit_;
    State state_ = State::Search;
    std::size_t garbage_ = 0;
    int cans_ = 0;
    bool escape_ = false;
    int escape_cans_ = 0;
    int line_ends_to_drop_ = 0;
    std::uint8_t format_ = 0;
    std::uint8_t last_format_ = ZHEX;
    std::array<std::uint8_t, 9> header_bytes_{};  // type, 4 bytes, CRC (2 or 4)
    std::size_t header_count_ = 0;
    int hex_high_ = -1;
    std::vector<std::uint8_t> data_ = std::vector<std::uint8_t>(kMaxSubpacket);
    std::size_t data_length_ = 0;
    std::size_t data_max_ = kMaxSubpacket;
    std::uint8_t end_ = 0;
    std::array<std::uint8_t, 4> crc_bytes_{};
    std::size_t crc_count_ = 0;
};

}  // namespace zq::transfer::zmodem
