// The display-adapter probe and the other judgements of what the terminal can do.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/terminal/terminal_traits.h"

namespace {

// The lambda takes unsigned char because std::tolower is undefined for the negative values a plain
// char can hold.
std::string lower(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return r;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// TERM is this name, or this name followed by a '-' variant.
bool termIs(std::string_view term, std::string_view name) {
    // The '-' test stops a short name from matching by prefix alone: "st" accepts "st-256color"
    // but not "sterm".
    return term.substr(0, name.size()) == name && (term.size() == name.size() || term[name.size()] == '-');
}

// Unset and empty both come back as "". Where mere presence counts, current() calls getenv itself.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Terminal families that have at least 8 colours even when TERM does not say so.
constexpr std::string_view kColourTerms[] = {
    "xterm", "screen", "tmux", "rxvt", "linux", "kitty", "alacritty", "foot", "wezterm", "konsole",
    "gnome", "vte", "putty", "st", "cygwin", "ansi", "ms-terminal", "mlterm", "eterm", "kterm",
    "aterm", "contour", "ghostty", "iterm", "iterm2", "nsterm", "terminator", "cons25", "pcansi",
    "interix", "hurd", "mintty", "vscode", "termite", "teraterm", "zellij", "wsvt25",
};

}  // namespace

// Gathers the variables in one place; the judgements below take the struct and do not call getenv.
// The window, tmux, xterm and mlterm flags are set even by an empty variable, while NO_COLOR has
// to have a value.
TerminalEnvironment TerminalEnvironment::current(bool outputIsTerminal) {
    TerminalEnvironment e;
    e.outputIsTerminal = outputIsTerminal;
    e.term = env("TERM");
    e.colorTerm = env("COLORTERM");
    e.termProgram = env("TERM_PROGRAM");
    e.kittyWindow = std::getenv("KITTY_WINDOW_ID") != nullptr;
    e.insideTmux = std::getenv("TMUX") != nullptr;
    e.xterm = std::getenv("XTERM_VERSION") != nullptr;
    e.mlterm = std::getenv("MLTERM") != nullptr;
    e.noColor = !env("NO_COLOR").empty();
    // The first non-empty variable wins, in the POSIX order of precedence. With LC_ALL empty and
    // LC_CTYPE "C", a LANG of "en_US.UTF-8" is never looked at.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        e.locale = env(name);
        if (!e.locale.empty()) break;
    }
    return e;
}

// The order of the tests is the rule: signs of monochrome come before signs of colour, so
// "xterm-mono" stays monochrome even with COLORTERM set to "truecolor".
AdapterClass classifyAdapter(const TerminalEnvironment& e) {
    const std::string term = lower(e.term);
    if (!e.outputIsTerminal || term.empty() || term == "dumb") return AdapterClass::MonochromeText;
    if (e.noColor) return AdapterClass::VgaMonochrome;
    if (contains(term, "mono") || term.ends_with("-m")) return AdapterClass::VgaMonochrome;
    // Any value of COLORTERM is enough for colour here; colourModeFor looks at what it says.
    if (!e.colorTerm.empty()) return AdapterClass::VgaColour;
    if (contains(term, "color") || contains(term, "256") || contains(term, "direct") || contains(term, "truecolor"))
        return AdapterClass::VgaColour;
    for (std::string_view name : kColourTerms)
        if (termIs(term, name)) return AdapterClass::VgaColour;
    return AdapterClass::VgaMonochrome;  // vt100, vt220 and other terminals without colour
}

bool localeIsUtf8(const TerminalEnvironment& e) {
    const std::string l = lower(e.locale);
    return contains(l, "utf-8") || contains(l, "utf8");
}

// The adapter is passed in, not classified again, and a monochrome one overrules whatever TERM or
// COLORTERM promise.
ColourMode colourModeFor(const TerminalEnvironment& e, AdapterClass adapter) {
    if (adapter == AdapterClass::VgaMonochrome || adapter == AdapterClass::MonochromeText)
        return ColourMode::Monochrome;
    // Has to come before the COLORTERM test, or a console session with COLORTERM=truecolor would
    // be given Truecolor.
    if (termIs(lower(e.term), "linux")) return ColourMode::LinuxConsole;
    // Where the terminal has more than its own 16 colours, the PC's exact ones: the menus then
    // match the picture (xterm's own blue is #0000EE, the PC's #0000AA).
    const std::string term = lower(e.term);
    const std::string ct = lower(e.colorTerm);
    if (ct == "truecolor" || ct == "24bit" || contains(term, "direct") || term == "xterm-kitty")
        return ColourMode::Truecolor;
    // XTERM_VERSION and MLTERM are inherited inside tmux and screen, where they describe the outer
    // terminal, so they are ignored there. TERM "screen" with XTERM_VERSION set gives Ansi16,
    // while "tmux-256color" still gives Colour256 by its name.
    const bool multiplexed = e.insideTmux || termIs(term, "screen") || termIs(term, "tmux");
    if (contains(term, "256") || (!multiplexed && (e.xterm || e.mlterm))) return ColourMode::Colour256;
    return ColourMode::Ansi16;
}

// Settles what the environment alone can tell. A choice returned untouched means no picture kind
// was recognised; askDeviceAttributes leaves the decision to the terminal's own reply.
PictureChoice pictureFromEnvironment(const TerminalEnvironment& e) {
    const std::string term = lower(e.term);
    const std::string program = lower(e.termProgram);
    PictureChoice c;
    // tmux and screen drop image sequences without a trace, whatever runs outside them.
    if (e.insideTmux || termIs(term, "tmux") || termIs(term, "screen")) return c;
    if (termIs(term, "linux")) return c;
    // Tested before sixel, so a terminal that matches both lists gets the kitty protocol.
    if (term == "xterm-kitty" || e.kittyWindow || contains(program, "kitty") || contains(program, "wezterm") ||
        contains(program, "ghostty") || contains(term, "ghostty") || contains(term, "wezterm")) {
        c.kind = PictureKind::Kitty;
        return c;
    }
    // In a build without sixel there is no use in asking the terminal, so the question is not
    // requested either.
    if (sixelAvailable()) {
        for (std::string_view name : {"foot", "mlterm", "yaft", "vt340", "contour"})
            if (termIs(term, name)) {
                c.kind = PictureKind::Sixel;
                return c;
            }
        if (contains(program, "mlterm") || contains(program, "contour")) {
            c.kind = PictureKind::Sixel;
            return c;
        }
        c.askDeviceAttributes = true;  // xterm -ti vt340, Konsole, Windows Terminal, ...
    }
    return c;
}

// The locale is tested first: a Linux console without UTF-8 gets Ascii, not Blocks.
ArtStyle artStyleFor(const TerminalEnvironment& e) {
    if (!localeIsUtf8(e)) return ArtStyle::Ascii;
    // The Linux console's fonts have the PC's block characters but no braille.
    if (termIs(lower(e.term), "linux")) return ArtStyle::Blocks;
    return ArtStyle::Braille;
}

// Inside tmux the keys arrive in tmux's own sequences, so an rxvt name in TERM does not count
// there.
bool keysFromRxvt(const TerminalEnvironment& e) {
    const std::string term = lower(e.term);
    return termIs(term, "rxvt") && !e.insideTmux;
}

bool altDigitsAreFunctionKeys(const TerminalEnvironment& e) {
    const std::string term = lower(e.term);
    return !(e.insideTmux || termIs(term, "tmux") || termIs(term, "screen"));
}

// The xterm flag alone is not enough, as it is inherited by programs running inside a multiplexer.
bool altDigitsAreEightBit(const TerminalEnvironment& e) { return e.xterm && altDigitsAreFunctionKeys(e); }

KeyboardTraits keyboardTraitsFor(const TerminalEnvironment& e) {
    KeyboardTraits t;
    t.utf8 = localeIsUtf8(e);
    t.rxvt = keysFromRxvt(e);
    t.altDigits = altDigitsAreFunctionKeys(e);
    t.eightBitAltDigits = altDigitsAreEightBit(e);
    return t;
}

// Finds a reply ESC [ 6 ; height ; width t anywhere in the text, since keys may stand before it.
// Height comes first: "\x1b[6;16;8t" gives height 16 and width 8. A malformed reply only moves the
// search on, so a good one behind it is still found. The two results are written on success alone.
bool cellSizeReply(std::string_view text, int& width, int& height) {
    for (std::size_t at = text.find("\x1b[6;"); at != std::string_view::npos; at = text.find("\x1b[6;", at + 1)) {
        int values[2] = {0, 0};
        int index = 0;
        std::size_t i = at + 4;
        for (; i < text.size() && i < at + 24; ++i) {
            const char c = text[i];
            if (c >= '0' && c <= '9') {
                // The cap keeps a long run of digits from overflowing int, and a capped value is
                // still far above 512, so the test below rejects it.
                values[index] = std::min(values[index] * 10 + (c - '0'), 100000);
            } else if (c == ';' && index == 0) {
                index = 1;
            } else {
                break;
            }
        }
        // A cell of a few pixels up to a few hundred: anything else is no answer to trust.
        if (i < text.size() && text[i] == 't' && index == 1 && values[0] >= 4 && values[1] >= 2 &&
            values[0] <= 512 && values[1] <= 512) {
            height = values[0];
            width = values[1];
            return true;
        }
    }
    return false;
}

// Measures a reply at the very start of the text, the final 'c' included: "\x1b[?62;4c" gives 8.
// Zero means either no reply or one that has not fully arrived, so the two cannot be told apart
// from the result.
std::size_t deviceAttributesReplyLength(std::string_view text) {
    if (text.substr(0, 3) != "\x1b[?") return 0;
    for (std::size_t i = 3; i < text.size() && i < 128; ++i) {
        const char c = text[i];
        if (c == 'c') return i + 1;
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == ';')) return 0;
    }
    return 0;
}

bool deviceAttributesListSixel(std::string_view reply) {
    const std::size_t n = deviceAttributesReplyLength(reply);
    if (n == 0) return false;
    // Three bytes of introducer and the final 'c' are taken off: a length of 8 leaves the 4
    // characters "62;4".
    std::string_view params = reply.substr(3, n - 4);
    // The first parameter is the terminal class; the rest are features.
    std::size_t pos = params.find(';');
    // pos stands on the ';' before the parameter under test. Whole parameters are compared, so
    // "62;14;46" does not match, and neither does "4;6", whose 4 is the terminal class.
    while (pos != std::string_view::npos) {
        const std::size_t next = params.find(';', pos + 1);
        if (params.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1) == "4")
            return true;
        pos = next;
    }
    return false;
}
