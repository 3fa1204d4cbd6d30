/*
 * Plays the bytes that terminals send into a KeyDecoder and checks the keys and beeps that come
 * out. Most cases are table rows run through decode, which feeds each string as one read, lets the
 * escape wait run out and then collects the keys. Where one read ends and the next begins is part
 * of the input, since the same bytes can mean different keys when split. The KeyTable rows use the
 * default traits, while the recorded tables go through expectDecoded with the traits of a terminal
 * family. A few tests drive the decoder directly, to switch traits or to act between two reads.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace {

using Keys = std::vector<std::string>;

// ext and ch build expected values with the helpers from keys.h, so the tables do not depend on
// how a key is spelled as a string.
std::string ext(int scan) { return key::extended(scan); }
std::string ch(int c) { return key::ordinary(c); }

// incomplete is the state after the last read but before the wait runs out; keys and beeps are
// collected after it.
struct Decoded {
    Keys keys;
    int beeps = 0;
    bool incomplete = false;
};

// Feeds each string as one read; with `wait`, the escape wait then runs out.
Decoded decode(const std::vector<std::string>& reads, bool wait = true, KeyboardTraits traits = {}) {
    // A new decoder for each call, so no prefix or half sequence leaks from one table row into the
    // next.
    KeyDecoder d(traits);
    Decoded out;
    for (const std::string& r : reads) d.feed(r);
    // Asked before timeout, because timeout settles whatever is still pending and the answer would
    // be lost.
    out.incomplete = d.incomplete();
    if (wait) d.timeout();
    while (d.hasKey()) out.keys.push_back(d.nextKey());
    out.beeps = d.takeBeeps();
    return out;
}

// Each element of reads is a separate read: {"\x1b", "1"} is Esc and then 1, while the same two
// bytes in one string are Alt-1. A row that leaves out beeps still checks something, namely that
// there was none.
struct Case {
    const char* what;
    std::vector<std::string> reads;
    Keys keys;
    int beeps = 0;
};

// GoogleTest finds this by its name and the type of its argument, and prints the label instead of
// the raw bytes of the row.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class KeyTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyTable, Decodes) {
    const Case& c = GetParam();
    const Decoded got = decode(c.reads);
    EXPECT_EQ(got.keys, c.keys) << c.what;
    EXPECT_EQ(got.beeps, c.beeps) << c.what;
}

// A modified key carries a second parameter, 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl. So ESC
// [ 1 ; 5 P is F1 with 5 = 1 + 4, Ctrl. Function keys keep the modifier, but arrows drop it: ESC [
// 1 ; 5 A is plain Up. Home and End come in three spellings each and must all give the same key.
const Case kXterm[] = {
    // xterm, VTE, Konsole, tmux
    {"F1", {"\x1bOP"}, {ext(key::f1)}},
    {"F2", {"\x1bOQ"}, {ext(key::f2)}},
    {"F3", {"\x1bOR"}, {ext(key::f3)}},
    {"F4", {"\x1bOS"}, {ext(key::f4)}},
    {"F5", {"\x1b[15~"}, {ext(key::f5)}},
    {"F6", {"\x1b[17~"}, {ext(key::f6)}},
    {"F7", {"\x1b[18~"}, {ext(key::f7)}},
    {"F8", {"\x1b[19~"}, {ext(key::f8)}},
    {"F9", {"\x1b[20~"}, {ext(key::f9)}},
    {"F10", {"\x1b[21~"}, {ext(key::f10)}},
    {"Ctrl-F1", {"\x1b[1;5P"}, {ext(key::ctrlF1)}},
    {"Ctrl-F2", {"\x1b[1;5Q"}, {ext(key::ctrlF2)}},
    {"Ctrl-F3", {"\x1b[1;5R"}, {ext(key::ctrlF3)}},
    {"Ctrl-F4", {"\x1b[1;5S"}, {ext(key::ctrlF4)}},
    {"Ctrl-F5", {"\x1b[15;5~"}, {ext(key::ctrlF5)}},
    {"Ctrl-F9", {"\x1b[20;5~"}, {ext(key::ctrlF9)}},
    {"Ctrl-F10", {"\x1b[21;5~"}, {ext(key::ctrlF10)}},
    {"Home CSI 1~", {"\x1b[1~"}, {ext(key::home)}},
    {"Home SS3", {"\x1bOH"}, {ext(key::home)}},
    {"Home CSI H", {"\x1b[H"}, {ext(key::home)}},
    {"End CSI 4~", {"\x1b[4~"}, {ext(key::end)}},
    {"End SS3", {"\x1bOF"}, {ext(key::end)}},
    {"End CSI F", {"\x1b[F"}, {ext(key::end)}},
    {"arrows CSI", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {ext(key::up), ext(key::down), ext(key::right), ext(key::left)}},
    {"arrows SS3", {"\x1bOA\x1bOB\x1bOC\x1bOD"}, {ext(key::up), ext(key::down), ext(key::right), ext(key::left)}},
    {"Ctrl-Up is Up", {"\x1b[1;5A"}, {ext(key::up)}},
    {"PgUp PgDn", {"\x1b[5~\x1b[6~"}, {ext(key::pageUp), ext(key::pageDown)}},
};
// Every row becomes a test of its own, so one failing row does not hide the others.
INSTANTIATE_TEST_SUITE_P(Xterm, KeyTable, ::testing::ValuesIn(kXterm));

// rxvt shows modifiers by the last byte, '^' for Ctrl and '$' for Shift, and Alt by a second ESC
// in front. '$' does not end a sequence in the standard grammar, so a decoder that waited for a
// proper final byte would eat the letter after Shift-End. The Linux console's F1 to F5 have a
// second '[', which must not be taken as the end: one more byte follows.
const Case kRxvtLinux[] = {
    {"rxvt F1..F4", {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~"}, {ext(key::f1), ext(key::f2), ext(key::f3), ext(key::f4)}},
    {"rxvt Ctrl-F1", {"\x1b[11^"}, {ext(key::ctrlF1)}},
    {"rxvt Ctrl-F5", {"\x1b[15^"}, {ext(key::ctrlF5)}},
    {"rxvt Ctrl-F9", {"\x1b[20^"}, {ext(key::ctrlF9)}},
    {"rxvt Ctrl-F10", {"\x1b[21^"}, {ext(key::ctrlF10)}},
    {"rxvt Shift-F2 counts as Ctrl", {"\x1b[12$"}, {ext(key::ctrlF2)}},
    {"rxvt Alt-F1 counts as Ctrl", {"\x1b\x1b[11~"}, {ext(key::ctrlF1)}},
    {"rxvt Home End", {"\x1b[7~\x1b[8~"}, {ext(key::home), ext(key::end)}},
    {"rxvt Shift-End, then a letter in the same read", {"\x1b[8$" "a"}, {ext(key::end), "a"}},
    {"rxvt Ctrl-arrow", {"\x1bOa"}, {ext(key::up)}},
    {"Linux F1..F5", {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
     {ext(key::f1), ext(key::f2), ext(key::f3), ext(key::f4), ext(key::f5)}},
    {"Linux Shift-F1..F5 count as Ctrl", {"\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~"},
     {ext(key::ctrlF1), ext(key::ctrlF2), ext(key::ctrlF3), ext(key::ctrlF4), ext(key::ctrlF5)}},
};
INSTANTIATE_TEST_SUITE_P(RxvtAndLinux, KeyTable, ::testing::ValuesIn(kRxvtLinux));

// Ctrl-F, byte 0x06, is a prefix: once before a digit gives the function key, twice the Ctrl
// function key, with 0 standing for F10. A third one beeps and clears the prefix, so the 1 after
// it is just a 1. Ctrl-F6 and Ctrl-F7 have no key and beep. The literals are split because a hex
// escape takes in every hex digit that follows: "\x060" would be a single character, not Ctrl-F
// and 0.
const Case kFallbacks[] = {
    {"Shift-F1 counts as Ctrl", {"\x1b[1;2P"}, {ext(key::ctrlF1)}},
    {"Alt-F10 counts as Ctrl", {"\x1b[21;3~"}, {ext(key::ctrlF10)}},
    {"Shift-F5 counts as Ctrl", {"\x1b[15;2~"}, {ext(key::ctrlF5)}},
    {"Ctrl-F6 does not exist", {"\x1b[17;5~"}, {}, 1},
    {"Alt-1 is F1", {"\x1b" "1"}, {ext(key::f1)}},
    {"Alt-9 is F9", {"\x1b" "9"}, {ext(key::f9)}},
    {"Alt-0 is F10", {"\x1b" "0"}, {ext(key::f10)}},
    {"Ctrl-F 5 is F5", {"\x06", "5"}, {ext(key::f5)}},
    {"Ctrl-F 0 is F10", {"\x06" "0"}, {ext(key::f10)}},
    {"Ctrl-F Ctrl-F 1 is Ctrl-F1", {"\x06", "\x06", "1"}, {ext(key::ctrlF1)}},
    {"Ctrl-F Ctrl-F 5 is Ctrl-F5", {"\x06\x06" "5"}, {ext(key::ctrlF5)}},
    {"Ctrl-F Ctrl-F 9 is Ctrl-F9", {"\x06\x06" "9"}, {ext(key::ctrlF9)}},
    {"Ctrl-F Ctrl-F 0 is Ctrl-F10", {"\x06\x06" "0"}, {ext(key::ctrlF10)}},
    {"Ctrl-F Ctrl-F 7 beeps", {"\x06\x06" "7"}, {}, 1},
    {"Ctrl-F three times beeps", {"\x06\x06\x06" "1"}, {"1"}, 1},
    {"Ctrl-F then Esc cancels", {"\x06", "\x1b"}, {}},
    {"Ctrl-F then a letter is the letter", {"\x06" "a"}, {"a"}},
    {"Ctrl-F then F2 is F2", {"\x06", "\x1bOQ"}, {ext(key::f2)}},
};
INSTANTIATE_TEST_SUITE_P(Fallbacks, KeyTable, ::testing::ValuesIn(kFallbacks));

// Both Enter bytes give the same key, and a CR LF pair counts once only if it comes in one read.
// The UTF-8 bytes C3 A9 carry 3 and 0x29, that is 3 * 64 + 41 = 233 or U+00E9, which is 0x82 in
// code page 437.
const Case kOrdinary[] = {
    {"letters", {"aZ9"}, {"a", "Z", "9"}},
    {"DEL is Backspace", {"\x7f"}, {ch(key::backspace)}},
    {"Ctrl-H is Backspace", {"\x08"}, {ch(key::backspace)}},
    {"CR is Enter", {"\r"}, {ch(key::enter)}},
    {"LF is Enter", {"\n"}, {ch(key::enter)}},
    {"CR LF in one read is one Enter", {"\r\n"}, {ch(key::enter)}},
    {"CR then LF in two reads", {"\r", "\n"}, {ch(key::enter), ch(key::enter)}},
    {"Ctrl-C and Ctrl-\\ arrive as characters", {"\x03\x1c"}, {ch(3), ch(28)}},
    {"UTF-8 letter becomes its code page 437 byte", {"\xc3\xa9"}, {ch(0x82)}},
    {"keys mixed with a sequence", {"ab\x1bOPc"}, {"a", "b", ext(key::f1), "c"}},
};
INSTANTIATE_TEST_SUITE_P(Ordinary, KeyTable, ::testing::ValuesIn(kOrdinary));

// An ESC at the end of a read stays open, and the next read decides. If it starts with '[' the
// sequence goes on, so ESC and then [15~ is still F5; if it starts with a digit or letter, Esc was
// a key of its own. An ESC O P in the next read gives Esc and F1, whereas two ESCs within one read
// can be rxvt's Alt, as in the table above.
const Case kTiming[] = {
    {"lone Esc after the wait", {"\x1b"}, {ch(key::esc)}},
    {"Esc, then a digit in the next read", {"\x1b", "1"}, {ch(key::esc), "1"}},
    {"Esc, then a letter in the next read", {"\x1b", "x"}, {ch(key::esc), "x"}},
    {"Esc twice", {"\x1b\x1b"}, {ch(key::esc), ch(key::esc)}},
    {"Esc, then F1", {"\x1b", "\x1bOP"}, {ch(key::esc), ext(key::f1)}},
    {"key then Esc then digit", {"a\x1b", "2"}, {"a", ch(key::esc), "2"}},
    {"split after ESC", {"\x1b", "[15~"}, {ext(key::f5)}},
    {"split inside parameters", {"\x1b[1", "5~"}, {ext(key::f5)}},
    {"split after SS3", {"\x1bO", "P"}, {ext(key::f1)}},
    {"split over three reads", {"\x1b", "[2", "1;5~"}, {ext(key::ctrlF10)}},
    {"split Linux F-key", {"\x1b[", "[", "C"}, {ext(key::f3)}},
    {"split UTF-8 character", {"\xc2", "\xb2"}, {ch(0xFD)}},
};
INSTANTIATE_TEST_SUITE_P(Timing, KeyTable, ::testing::ValuesIn(kTiming));

// tmux (within its escape-time) and fast typing put Esc and the next key into one read. Only a
// digit makes that a function key; otherwise it is Esc and then the key, nothing lost.
const Case kEscThenKey[] = {
    {"Esc w in one read", {"\x1b" "w"}, {ch(key::esc), "w"}},
    {"Esc and a word in one read", {"\x1b" "BUS"}, {ch(key::esc), "B", "U", "S"}},
    {"Esc Enter", {"\x1b\r"}, {ch(key::esc), ch(key::enter)}},
    {"Esc Backspace", {"\x1b\x7f"}, {ch(key::esc), ch(key::backspace)}},
    {"Esc and a UTF-8 letter", {"\x1b\xc3\xa9"}, {ch(key::esc), ch(0x82)}},
    {"Esc O with nothing after it", {"\x1bO"}, {ch(key::esc), "O"}},
    {"Esc [ with nothing after it", {"\x1b["}, {ch(key::esc), "["}},
    {"Esc P with nothing after it", {"\x1bP"}, {ch(key::esc), "P"}},
    {"Esc P, digits typed later are keys", {"\x1bP", "12"}, {ch(key::esc), "P", "1", "2"}},
    {"Esc ] then text", {"\x1b]x"}, {ch(key::esc), "]", "x"}},
    {"after a Ctrl-F the Esc still cancels", {"\x06\x1b" "a"}, {"a"}},
};
INSTANTIATE_TEST_SUITE_P(EscThenKey, KeyTable, ::testing::ValuesIn(kEscThenKey));

// Keys no screen uses still arrive, so that the screen beeps at them.
const Case kUnused[] = {
    {"Insert and Delete", {"\x1b[2~\x1b[3~"}, {ext(key::insert), ext(key::del)}},
    {"Ctrl-Delete is Delete", {"\x1b[3;5~"}, {ext(key::del)}},
    {"F11 F12", {"\x1b[23~\x1b[24~"}, {ext(key::f11), ext(key::f12)}},
    {"Ctrl-F11 Shift-F12", {"\x1b[23;5~\x1b[24;2~"}, {ext(key::ctrlF11), ext(key::ctrlF12)}},
    {"a character without a code page 437 form beeps", {"\xe2\x82\xac"}, {}, 1},
};
INSTANTIATE_TEST_SUITE_P(Unused, KeyTable, ::testing::ValuesIn(kUnused));

// Input that is no key must give neither a key nor a beep, and must be taken up whole: after ESC [
// 99 ~ or 40 digits and '~' only the letter behind it arrives. A sequence cut off inside its
// parameters is dropped at the wait, unlike a bare ESC [, which becomes Esc and '['. NUL is built
// by count because a literal holding only \0 would convert to a string of length 0.
const Case kSwallowed[] = {
    {"device attributes reply", {"\x1b[?62;4;6c"}, {}},
    {"kitty graphics reply", {"\x1b_Gi=1;OK\x1b\\"}, {}},
    {"unknown number", {"\x1b[99~"}, {}},
    {"nothing left over after unknown", {"\x1b[99~a"}, {"a"}},
    {"unfinished sequence dropped at the wait", {"\x1b[1"}, {}},
    {"unfinished UTF-8 dropped", {"\xe2\x94"}, {}},
    {"stray continuation byte", {"\x80" "a"}, {"a"}},
    {"NUL", {std::string(1, '\0')}, {}},
    {"overlong sequence", {"\x1b[" + std::string(40, '1') + "~b"}, {"b"}},
};
INSTANTIATE_TEST_SUITE_P(Swallowed, KeyTable, ::testing::ValuesIn(kSwallowed));

// Called without the wait, so the partial input stays pending. The first byte of a two byte UTF-8
// character counts as unfinished just like an escape sequence.
TEST(KeyDecoder, WaitsForTheRestOfASequence) {
    for (const char* partial : {"\x1b", "\x1b[", "\x1b[15", "\x1bO", "\xc2"}) {
        const Decoded d = decode({partial}, false);
        EXPECT_TRUE(d.incomplete) << partial;
        EXPECT_TRUE(d.keys.empty()) << partial;
    }
    // A finished sequence leaves nothing to wait for.
    EXPECT_FALSE(decode({"\x1b[15~"}, false).incomplete);
}

TEST(KeyDecoder, AfterADroppedSequenceTheNextBytesAreKeys) {
    KeyDecoder d;
    d.feed("\x1b[1");
    // The parameter read so far must be forgotten here. If the 1 survived, the 5 fed next would
    // extend it to 15, the number of F5, instead of being a key.
    d.timeout();
    d.feed("5");
    ASSERT_TRUE(d.hasKey());
    EXPECT_EQ(d.nextKey(), "5");
    EXPECT_FALSE(d.hasKey());
}

TEST(KeyDecoder, ShiftedFunctionKeysOfRxvtAndTheLinuxConsole) {
    // The same codes: F13.. of the Linux console's Shift-F1.., or of rxvt's Shift-F3..
    struct Case {
        const char* bytes;
        std::string linux, rxvt;
    } cases[] = {
        {"\x1b[23~", ext(key::f11), ext(key::f11)},  // also rxvt's Shift-F1, which is not Ctrl-F1 there
        {"\x1b[25~", ext(key::ctrlF1), ext(key::ctrlF3)},
        {"\x1b[26~", ext(key::ctrlF2), ext(key::ctrlF4)},
        {"\x1b[28~", ext(key::ctrlF3), ext(key::ctrlF5)},
        {"\x1b[29~", ext(key::ctrlF4), ""},
        {"\x1b[31~", ext(key::ctrlF5), ""},
        {"\x1b[33~", "", ext(key::ctrlF9)},
        {"\x1b[34~", "", ext(key::ctrlF10)},
        {"\x1b[25^", ext(key::ctrlF1), ext(key::ctrlF3)},  // rxvt Ctrl-Shift-F3
    };
    for (const Case& c : cases)
        for (const bool rxvt : {false, true}) {
            KeyboardTraits traits;
            // The bytes alone cannot tell the two terminals apart: ESC [ 25 ~ is Ctrl-F1 on the
            // Linux console and Ctrl-F3 in rxvt. Only this flag changes between the two runs.
            traits.rxvt = rxvt;
            KeyDecoder d(traits);
            d.feed(c.bytes);
            // The + 1 skips the ESC, so that a failure message prints the rest as text and does
            // not send the terminal a real key sequence.
            EXPECT_EQ(d.nextKey(), rxvt ? c.rxvt : c.linux) << c.bytes + 1 << (rxvt ? " rxvt" : " linux");
            EXPECT_FALSE(d.hasKey());
        }
}

TEST(KeyDecoder, BehindAMultiplexerEscAndADigitInOneReadAreEscThenTheDigit) {
    KeyboardTraits behindTmux;
    // The default reads ESC and a digit in one read as a function key. A multiplexer may join two
    // separate key presses into one read, so with this off they stay two keys.
    behindTmux.altDigits = false;
    KeyDecoder d(behindTmux);
    d.feed("\x1b" "1");
    // No timeout has been called: the digit behind it settles the Esc at once.
    EXPECT_EQ(d.nextKey(), ch(key::esc));
    EXPECT_EQ(d.nextKey(), "1");
    d.feed("\x06" "1");  // Ctrl-F then a digit still gives the function key
    EXPECT_EQ(d.nextKey(), ext(key::f1));
    EXPECT_FALSE(d.hasKey());
}

TEST(KeyDecoder, EightBitAltWithoutUtf8) {
    KeyboardTraits xterm;
    xterm.utf8 = false;
    // Eight-bit meta sets the top bit of the character: '1' is 0x31, so Alt+1 arrives as 0xB1 and
    // gives F1, and 0xB0 is Alt+0, F10. 0xE9 is 'i' with that bit, not a digit, and gives no key.
    xterm.eightBitAltDigits = true;
    EXPECT_EQ(decode({"\xb1"}, true, xterm).keys, Keys{ext(key::f1)});
    EXPECT_EQ(decode({"\xb0"}, true, xterm).keys, Keys{ext(key::f10)});
    EXPECT_TRUE(decode({"\xe9"}, true, xterm).keys.empty());
    // Elsewhere such a byte is a character of a set not known here: not a function key.
    KeyboardTraits other;
    other.utf8 = false;
    EXPECT_TRUE(decode({"\xb1"}, true, other).keys.empty());
}

// The keys as four terminals sent them under X (xterm, xterm -ti vt340, mlterm, kitty), one
// key a read, byte for byte.
struct Family {
    const char* name;
    KeyboardTraits traits;
};
// Only this flag differs from the defaults. The byte 0xB1 is then expected as the UTF-8 character
// U+00B1, so Alt+1 comes as C2 B1.
KeyboardTraits eightBitMeta() {
    KeyboardTraits t;
    t.eightBitAltDigits = true;
    return t;
}
const Family kXtermFamily{"xterm", eightBitMeta()};  // xterm -ti vt340 sends the same
// mlterm and kitty share the default traits, so the decoder treats them alike; their tables differ
// because the terminals send different bytes. The name serves only the failure messages.
const Family kMlterm{"mlterm", {}};
const Family kKitty{"kitty", {}};

// The bytes are all written in hex, which also keeps a digit such as 0x31 from being drawn into
// the escape before it.
struct Recorded {
    const char* key;
    std::string bytes;
    Keys keys;
    int beeps = 0;
};

void expectDecoded(const Family& family, const std::vector<Recorded>& table) {
    for (const Recorded& r : table) {
        // One read for each row, followed by the wait. The lone ESC of the Escape key needs that
        // wait to become a key.
        const Decoded got = decode({r.bytes}, true, family.traits);
        EXPECT_EQ(got.keys, r.keys) << family.name << ": " << r.key;
        EXPECT_EQ(got.beeps, r.beeps) << family.name << ": " << r.key;
    }
}

// Here 1b 4f opens the F1 to F4 form and 1b 5b the bracket form, with 7e, '~', at the end of the
// numbered keys. Ctrl-F alone is only a prefix and leaves neither a key nor a beep even after the
// wait.
TEST(RecordedKeys, TheSameInEveryFamily) {
    const std::vector<Recorded> table = {
    {"F1", "\x1b\x4f\x50", {ext(key::f1)}},
    {"F2", "\x1b\x4f\x51", {ext(key::f2)}},
    {"F3", "\x1b\x4f\x52", {ext(key::f3)}},
    {"F4", "\x1b\x4f\x53", {ext(key::f4)}},
    {"F5", "\x1b\x5b\x31\x35\x7e", {ext(key::f5)}},
    {"F6", "\x1b\x5b\x31\x37\x7e", {ext(key::f6)}},
    {"F7", "\x1b\x5b\x31\x38\x7e", {ext(key::f7)}},
    {"F8", "\x1b\x5b\x31\x39\x7e", {ext(key::f8)}},
    {"F9", "\x1b\x5b\x32\x30\x7e", {ext(key::f9)}},
    {"F10", "\x1b\x5b\x32\x31\x7e", {ext(key::f10)}},
    {"shift+F10", "\x1b\x5b\x32\x31\x3b\x32\x7e", {ext(key::ctrlF10)}},
    {"alt+F1", "\x1b\x5b\x31\x3b\x33\x50", {ext(key::ctrlF1)}},
    {"alt+F10", "\x1b\x5b\x32\x31\x3b\x33\x7e", {ext(key::ctrlF10)}},
    {"Up", "\x1b\x5b\x41", {ext(key::up)}},
    {"Down", "\x1b\x5b\x42", {ext(key::down)}},
    {"Left", "\x1b\x5b\x44", {ext(key::left)}},
    {"Right", "\x1b\x5b\x43", {ext(key::right)}},
    {"Home", "\x1b\x5b\x48", {ext(key::home)}},
    {"End", "\x1b\x5b\x46", {ext(key::end)}},
    {"Prior", "\x1b\x5b\x35\x7e", {ext(key::pageUp)}},
    {"Next", "\x1b\x5b\x36\x7e", {ext(key::pageDown)}},
    {"BackSpace", "\x7f", {ch(key::backspace)}},
    {"Escape", "\x1b", {ch(key::esc)}},
    {"Return", "\x0d", {ch(key::enter)}},
    {"Tab", "\x09", {ch(9)}},
    {"Delete", "\x1b\x5b\x33\x7e", {ext(key::del)}},
    {"Insert", "\x1b\x5b\x32\x7e", {ext(key::insert)}},
    {"KP_Up", "\x1b\x5b\x41", {ext(key::up)}},
    {"KP_Home", "\x1b\x5b\x48", {ext(key::home)}},
    {"KP_End", "\x1b\x5b\x46", {ext(key::end)}},
    {"KP_Prior", "\x1b\x5b\x35\x7e", {ext(key::pageUp)}},
    {"KP_Next", "\x1b\x5b\x36\x7e", {ext(key::pageDown)}},
    {"KP_Enter", "\x0d", {ch(key::enter)}},
    {"ctrl+f", "\x06", {}},
    {"ctrl+backslash", "\x1c", {ch(28)}},
    };
    for (const Family& f : {kXtermFamily, kMlterm, kKitty}) expectDecoded(f, table);
}

// 3b is the ';' before the modifier, so 1b 5b 31 3b 35 50 reads ESC [ 1 ; 5 P, Ctrl-F1. Ctrl and
// Shift together are 1 + 4 + 1 = 6, and that also gives the Ctrl key, as do Shift or Alt alone.
TEST(RecordedKeys, CtrlAndShiftFunctionKeys) {
    // xterm, xterm -ti vt340 and kitty send them all.
    const std::vector<Recorded> table = {
        {"ctrl+F1", "\x1b\x5b\x31\x3b\x35\x50", {ext(key::ctrlF1)}},
        {"ctrl+F2", "\x1b\x5b\x31\x3b\x35\x51", {ext(key::ctrlF2)}},
        {"ctrl+F3", "\x1b\x5b\x31\x3b\x35\x52", {ext(key::ctrlF3)}},
        {"ctrl+F4", "\x1b\x5b\x31\x3b\x35\x53", {ext(key::ctrlF4)}},
        {"ctrl+F5", "\x1b\x5b\x31\x35\x3b\x35\x7e", {ext(key::ctrlF5)}},
        {"ctrl+F9", "\x1b\x5b\x32\x30\x3b\x35\x7e", {ext(key::ctrlF9)}},
        {"ctrl+F10", "\x1b\x5b\x32\x31\x3b\x35\x7e", {ext(key::ctrlF10)}},
        {"shift+F1", "\x1b\x5b\x31\x3b\x32\x50", {ext(key::ctrlF1)}},
        {"shift+F5", "\x1b\x5b\x31\x35\x3b\x32\x7e", {ext(key::ctrlF5)}},
    };
    expectDecoded(kXtermFamily, table);
    expectDecoded(kKitty, table);
    // mlterm keeps Ctrl-F1..F4 and Shift-F1, F2 for itself; what reaches the program:
    expectDecoded(kMlterm, {
        {"ctrl+F5", "\x1b\x5b\x31\x35\x3b\x35\x7e", {ext(key::ctrlF5)}},
        {"ctrl+F9", "\x1b\x5b\x32\x30\x3b\x35\x7e", {ext(key::ctrlF9)}},
        {"ctrl+F10", "\x1b\x5b\x32\x31\x3b\x35\x7e", {ext(key::ctrlF10)}},
        {"shift+F3", "\x1b\x5b\x31\x3b\x32\x52", {ext(key::ctrlF3)}},
        {"shift+F4", "\x1b\x5b\x31\x3b\x32\x53", {ext(key::ctrlF4)}},
        {"shift+F5", "\x1b\x5b\x31\x35\x3b\x32\x7e", {ext(key::ctrlF5)}},
        {"shift+F6", "\x1b\x5b\x31\x37\x3b\x32\x7e", {}, 1},  // no Ctrl-F6 in the program
        {"ctrl+shift+F1", "\x1b\x5b\x31\x3b\x36\x50", {ext(key::ctrlF1)}},
        {"alt+F1", "\x1b\x5b\x31\x3b\x33\x50", {ext(key::ctrlF1)}},
        {"alt+F2", "\x1b\x5b\x31\x3b\x33\x51", {ext(key::ctrlF2)}},
        {"ctrl+f ctrl+f 3", "\x06\x06\x33", {ext(key::ctrlF3)}},
    });
}

// Alt+digit reaches the program in different ways. With eight-bit meta '1' becomes 0x31 + 0x80 =
// 0xB1, sent in UTF-8 as C2 B1, and the trait of the xterm family turns that into F1.
TEST(RecordedKeys, AltDigits) {
    const std::vector<Recorded> eightBit = {
        {"alt+1", "\xc2\xb1", {ext(key::f1)}}, {"alt+2", "\xc2\xb2", {ext(key::f2)}},
        {"alt+3", "\xc2\xb3", {ext(key::f3)}}, {"alt+4", "\xc2\xb4", {ext(key::f4)}},
        {"alt+5", "\xc2\xb5", {ext(key::f5)}}, {"alt+6", "\xc2\xb6", {ext(key::f6)}},
        {"alt+7", "\xc2\xb7", {ext(key::f7)}}, {"alt+8", "\xc2\xb8", {ext(key::f8)}},
        {"alt+9", "\xc2\xb9", {ext(key::f9)}}, {"alt+0", "\xc2\xb0", {ext(key::f10)}},
    };
    expectDecoded(kXtermFamily, eightBit);
    // kitty puts an ESC before the digit. Both bytes must come in one read, as split over two they
    // would be Esc and a digit.
    expectDecoded(kKitty, {
        {"alt+1", "\x1b\x31", {ext(key::f1)}}, {"alt+2", "\x1b\x32", {ext(key::f2)}},
        {"alt+3", "\x1b\x33", {ext(key::f3)}}, {"alt+4", "\x1b\x34", {ext(key::f4)}},
        {"alt+5", "\x1b\x35", {ext(key::f5)}}, {"alt+6", "\x1b\x36", {ext(key::f6)}},
        {"alt+7", "\x1b\x37", {ext(key::f7)}}, {"alt+8", "\x1b\x38", {ext(key::f8)}},
        {"alt+9", "\x1b\x39", {ext(key::f9)}}, {"alt+0", "\x1b\x30", {ext(key::f10)}},
    });
    // mlterm sends Alt+digit as the characters ± ² ³ .. ¹ °, which it also sends when they
    // are typed: characters there (code page 437 where it has them, else a beep).
    expectDecoded(kMlterm, {
        {"alt+1", "\xc2\xb1", {ch(0xF1)}}, {"alt+2", "\xc2\xb2", {ch(0xFD)}},
        {"alt+3", "\xc2\xb3", {}, 1},       {"alt+5", "\xc2\xb5", {ch(0xE6)}},
        {"alt+7", "\xc2\xb7", {ch(0xFA)}}, {"alt+0", "\xc2\xb0", {ch(0xF8)}},
    });
}

TEST(RecordedKeys, DegreePlusMinusAndSquaredAreCharacters) {
    // In kitty, mlterm and every terminal but xterm: the code page 437 characters.
    const std::vector<Recorded> typed = {
        {"\u00b0", "\xc2\xb0", {ch(0xF8)}},
        {"\u00b1", "\xc2\xb1", {ch(0xF1)}},
        {"\u00b2", "\xc2\xb2", {ch(0xFD)}},
        {"\u00b0 after a letter in one read", "A\xc2\xb0", {"A", ch(0xF8)}},
    };
    KeyboardTraits vte;  // VTE, Konsole, foot, ...
    // The third family has a name but default traits, standing for terminals without eight-bit
    // meta. The row with a letter in front checks that the character is still recognised in the
    // middle of a read.
    for (const Family& f : {kMlterm, kKitty, Family{"vte", vte}}) expectDecoded(f, typed);
    // xterm with eight-bit meta sends the same bytes for Alt+0, Alt+1, Alt+2: there they
    // cannot be told apart, and the function keys win.
    expectDecoded(kXtermFamily, {
        {"\u00b0", "\xc2\xb0", {ext(key::f10)}},
        {"\u00b1", "\xc2\xb1", {ext(key::f1)}},
        {"\u00b2", "\xc2\xb2", {ext(key::f2)}},
    });
}

TEST(KeyDecoder, DiscardKeepsAnUnfinishedSequence) {
    KeyDecoder d;
    // One read leaves three things behind: two finished keys, a Ctrl-F prefix and the start of a
    // sequence. The discard must drop the first two and keep the third, because the terminal will
    // still send the rest of it and those bytes would otherwise turn into typed characters.
    d.feed("ab\x06\x1b[1");
    d.discardKeys();
    EXPECT_FALSE(d.hasKey());
    d.feed("5~");  // the rest of F5 arrives after the discard: F5, not "5~"
    EXPECT_EQ(d.nextKey(), ext(key::f5));
    d.feed("3");  // the Ctrl-F prefix was dropped too
    EXPECT_EQ(d.nextKey(), "3");
}

}  // namespace
