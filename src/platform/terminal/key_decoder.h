#pragma once
// Turns the bytes a terminal sends into the program's keys, by byte sequence rather than
// terminfo, so that a TERM that does not match the terminal still gives the right keys.
//
// Fed one read() at a time: where one read ends matters, because ESC and a digit in the
// same read are Alt+digit (a function key) while an ESC that arrived in an earlier read
// followed by a digit is Esc and then the digit. When incomplete() is true, the caller
// waits about 100 ms for more bytes and then calls timeout(): a lone ESC becomes Esc and
// an unfinished sequence is dropped.
//
// Keys come out as in platform/keys.h: one character, or "\0" + scan code.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// How the terminal at hand sends what the byte sequences alone cannot tell apart.
struct KeyboardTraits {
    // The terminal sends UTF-8 (else single bytes).
    bool utf8 = true;
    // rxvt's numbering of shifted function keys, where Shift-F3..F10 send the codes of
    // F13..F20 (ESC [ 25 ~ ..); elsewhere those codes are the Linux console's Shift-F1..F8.
    bool rxvt = false;
    // ESC and a digit in one read are Alt+digit. Off behind a multiplexer (tmux, screen),
    // which joins an Esc and the digit typed soon after into one write, so that Esc then "1"
    // on a form would accept it as F1.
    bool altDigits = true;
    // Alt+digit arrives as the digit with its high bit set (xterm's eight-bit meta): C2 B0..B9
    // in UTF-8, B0..B9 otherwise. Those are also the characters ° ± ² ³ .. ¹, which every other
    // terminal sends for them, so only where this is set are they function keys.
    bool eightBitAltDigits = false;
};

class KeyDecoder {
public:
    explicit KeyDecoder(KeyboardTraits traits = {}) : traits_(traits) {}

    // The bytes of one read.
    void feed(std::string_view bytes);
    // No further byte came within the escape wait.
    void timeout();
    // The bytes seen so far end inside an escape sequence or a UTF-8 character.
    bool incomplete() const { return !buffer_.empty(); }

    bool hasKey() const { return !keys_.empty(); }
    // The next decoded key, "" when there is none.
    std::string nextKey();
    // Beeps owed for refused key combinations since the last call (e.g. Ctrl-F Ctrl-F 6).
    int takeBeeps();

    // Drops decoded keys and the Ctrl-F prefix; an unfinished sequence is kept so that its
    // tail does not later arrive as ordinary characters.
    void discardKeys();

private:
    enum class Step { Done, NeedMore };
    void parse(bool flush);
    Step parseEscape(std::size_t& pos, bool flush);
    Step parseCsi(std::size_t& pos, std::size_t start, bool flush, bool alt);
    Step parseSs3(std::size_t& pos, std::size_t start, bool flush, bool alt);
    Step parseUtf8(std::size_t& pos, bool flush);
    void deliver(std::string key);
    void deliverFunctionKey(int number, bool modified);
    void deliverCharacter(char32_t cp);

    KeyboardTraits traits_;
    std::string buffer_;           // bytes not yet decoded
    std::vector<unsigned> readOf_; // which read each buffered byte came from
    unsigned readCount_ = 0;
    std::deque<std::string> keys_;
    int prefixLevel_ = 0;          // Ctrl-F pressed once (1) or twice (2) before a digit
    int beeps_ = 0;
};
