#pragma once
// What the terminal can do, judged from the environment (and for sixel, from the
// terminal's device-attributes reply). Pure functions of a snapshot, so they can be tested.
#include <string>
#include <string_view>

#include "platform/display_kind.h"
#include "platform/terminal/graphics_output.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen_writer.h"

struct TerminalEnvironment {
    bool outputIsTerminal = false;
    std::string term, colorTerm, termProgram;
    bool kittyWindow = false;  // KITTY_WINDOW_ID set
    bool insideTmux = false;   // TMUX set
    bool xterm = false;        // XTERM_VERSION set: xterm itself, whatever TERM says
    bool mlterm = false;       // MLTERM set: mlterm itself
    bool noColor = false;      // NO_COLOR set and not empty
    std::string locale;        // the first of LC_ALL, LC_CTYPE, LANG that is set and not empty

    static TerminalEnvironment current(bool outputIsTerminal);
};

// No terminal, or TERM unset or dumb: monochrome text only. At least 8 colours: VGA colour.
// Fewer colours, or NO_COLOR: VGA monochrome.
AdapterClass classifyAdapter(const TerminalEnvironment& env);
bool localeIsUtf8(const TerminalEnvironment& env);
ColourMode colourModeFor(const TerminalEnvironment& env, AdapterClass adapter);

enum class PictureKind { Kitty, Sixel, Art };

struct PictureChoice {
    PictureKind kind = PictureKind::Art;
    // Nothing in the environment decides; a device-attributes reply listing 4 means sixel.
    bool askDeviceAttributes = false;
};
PictureChoice pictureFromEnvironment(const TerminalEnvironment& env);
ArtStyle artStyleFor(const TerminalEnvironment& env);
// The keys come straight from rxvt (not through tmux or screen, which send their own).
bool keysFromRxvt(const TerminalEnvironment& env);
// Alt+digit can be told from Esc and then a digit: not behind tmux or screen, which send
// an Esc and the next key typed within their escape time in one write.
bool altDigitsAreFunctionKeys(const TerminalEnvironment& env);
// Alt+digit arrives as the digit with its high bit set: xterm with its default eight-bit meta,
// straight (a multiplexer's environment names the terminal it started in, not the one now).
bool altDigitsAreEightBit(const TerminalEnvironment& env);
KeyboardTraits keyboardTraitsFor(const TerminalEnvironment& env);

// The cell size from a text-area report (ESC [ 6 ; height ; width t) anywhere in text;
// false, and width and height untouched, when there is none.
bool cellSizeReply(std::string_view text, int& width, int& height);
// True when a primary device-attributes reply (ESC [ ? ... c) lists 4 (sixel graphics).
bool deviceAttributesListSixel(std::string_view reply);
// The length of a complete primary device-attributes reply at the start of text, else 0.
std::size_t deviceAttributesReplyLength(std::string_view text);
