#pragma once
// Shows the text sent to the caller on the local screen, inside a window of the screen buffer,
// the way an ANSI driver on the PC would: C0 controls, SGR colours, clearing, erasing and cursor
// movement. Everything else a stream may carry is swallowed. The parser's state is small and
// bounded: a sequence longer than the limits below is dropped whole, so no stream can overflow
// it or keep it from showing the text that follows.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/screen_buffer.h"

namespace zq::platform {

// How a carriage return moves the cursor. The board always sends CR LF to the local screen;
// text that ends its lines with CR alone (message text) is shown with NewLine.
enum class CarriageReturn {
    ReturnOnly,   // back to the window's left column; LF moves down
    NewLine,      // back to the left column and down one row; an LF right after it adds nothing
};

class AnsiMirror {
public:
    static constexpr std::uint8_t kDefaultAttribute = 0x07;
    static constexpr std::uint8_t kScrollAttribute = 0x0E;   // the row that scrolls in
    static constexpr std::size_t kMaxParameters = 16;
    static constexpr std::size_t kMaxSequence = 64;           // bytes after ESC
    static constexpr std::size_t kMaxControlString = 4096;    // a title or device string, swallowed
    static constexpr int kMaxParameterValue = 9999;

    // Rows 0-18, all columns: where the caller's session is shown above the status area.
    static TextWindow caller_area();

    explicit AnsiMirror(ScreenBuffer& screen, TextWindow window = caller_area());

    void feed(std::span<const std::uint8_t> bytes);
    void feed(std::string_view text);
    void feed(char byte);

    // Another window (split-screen chat halves); the cursor is kept when it lies inside.
    void set_window(TextWindow window);
    const TextWindow& window() const { return window_; }
    // Puts the text cursor at a screen position, clamped into the window.
    void move_cursor(int row, int column);

    void set_carriage_return(CarriageReturn mode) { carriage_return_ = mode; }
    std::uint8_t attribute() const;
    void set_attribute(std::uint8_t attribute);
    // Forgets any half-read sequence and returns to the default colours.
    void reset();
    bool in_sequence() const { return state_ != State::Ground; }

private:
    enum class State {
        Ground,         // text
        Escape,         // after ESC, waiting for '[' or the byte that ends a short sequence
        Intermediate,   // ESC followed by 20h-2Fh bytes (character set choices), waiting for its final byte
        Parameters,     // after ESC [, collecting parameters until a final byte 40h-7Eh
        Discard,        // a sequence that broke a limit, swallowed up to its final byte
        ControlString,  // ESC ] (and P, _, ^, X): a string for the terminal itself (a title, a device
                        // control), swallowed up to BEL or ESC \ and never shown
    };

    void put_byte(std::uint8_t byte);
    bool control(std::uint8_t byte);   // true when the byte was a control that was acted on
    void print(std::uint8_t byte);
    void line_feed();
    void collect(std::uint8_t byte);
    void dispatch(std::uint8_t final_byte);
    void select_graphic_rendition();
    void erase_in_display(int mode);
    void erase_in_line(int mode);
    int parameter(std::size_t index, int fallback) const;
    void begin_sequence();

    ScreenBuffer& screen_;
    TextWindow window_;
    CarriageReturn carriage_return_ = CarriageReturn::ReturnOnly;
    bool after_carriage_return_ = false;

    // Colours as SGR sets them, kept apart so that reverse video and bold combine.
    std::uint8_t foreground_ = 7;
    std::uint8_t background_ = 0;
    bool bold_ = false;
    bool blink_ = false;
    bool reverse_ = false;
    bool concealed_ = false;

    int saved_row_ = 0;
    int saved_column_ = 0;

    State state_ = State::Ground;
    std::size_t sequence_length_ = 0;
    std::array<int, kMaxParameters> parameters_{};
    std::size_t parameter_count_ = 0;   // parameters begun so far
    bool private_marker_ = false;       // '<' '=' '>' '?' or an intermediate byte: not ours
};

}  // namespace zq::platform
