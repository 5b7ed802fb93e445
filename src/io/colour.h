#pragma once
// The colours a dialogue may ask for: the sysop configures each one as an ANSI colour.
namespace zq::io {

// Colour codes of set_colour: the configured ANSI colours, and the reset.
enum Colour : int {
    kColourBulletin = 7,
    kColourListing1 = 8,
    kColourListing2 = 9,
    kColourListing3 = 10,
    kColourMail = 11,
    kColourFile = 12,
    kColourMenu = 13,
    kColourReset = 14,
};

}  // namespace zq::io
