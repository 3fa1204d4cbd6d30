#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace {

using Keys = std::vector<std::string>;

std::string ext(int scan) { return key::extended(scan); }
std::string ch(int c) { return key::ordinary(c); }

struct Decoded {
    Keys keys;
    int beeps = 0;
    bool incomplete = false;
};

// Feeds each string as one read; with `wait`, the escape wait then runs out.
Decoded decode(const std::vector<std::string>& reads, bool wait = true, bool utf8 = true) {
    KeyDecoder d(utf8);
    Decoded out;
    for (const std::string& r : reads) d.feed(r);
    out.incomplete = d.incomplete();
    if (wait) d.timeout();
    while (d.hasKey()) out.keys.push_back(d.nextKey());
    out.beeps = d.takeBeeps();
    return out;
}

struct Case {
    const char* what;
    std::vector<std::string> reads;
    Keys keys;
    int beeps = 0;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class KeyTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyTable, Decodes) {
    const Case& c = GetParam();
    const Decoded got = decode(c.reads);
    EXPECT_EQ(got.keys, c.keys) << c.what;
    EXPECT_EQ(got.beeps, c.beeps) << c.what;
}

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
INSTANTIATE_TEST_SUITE_P(Xterm, KeyTable, ::testing::ValuesIn(kXterm));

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

const Case kFallbacks[] = {
    {"Shift-F1 counts as Ctrl", {"\x1b[1;2P"}, {ext(key::ctrlF1)}},
    {"Alt-F10 counts as Ctrl", {"\x1b[21;3~"}, {ext(key::ctrlF10)}},
    {"Shift-F5 counts as Ctrl", {"\x1b[15;2~"}, {ext(key::ctrlF5)}},
    {"Ctrl-F6 does not exist", {"\x1b[17;5~"}, {}, 1},
    {"Alt-1 is F1", {"\x1b" "1"}, {ext(key::f1)}},
    {"Alt-9 is F9", {"\x1b" "9"}, {ext(key::f9)}},
    {"Alt-0 is F10", {"\x1b" "0"}, {ext(key::f10)}},
    {"8-bit Alt-1", {"\xc2\xb1"}, {ext(key::f1)}},
    {"8-bit Alt-0", {"\xc2\xb0"}, {ext(key::f10)}},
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
    {"split 8-bit Alt digit", {"\xc2", "\xb2"}, {ext(key::f2)}},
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

const Case kSwallowed[] = {
    {"Insert and Delete", {"\x1b[2~\x1b[3~"}, {}},
    {"F11 F12", {"\x1b[23~\x1b[24~"}, {}},
    {"device attributes reply", {"\x1b[?62;4;6c"}, {}},
    {"kitty graphics reply", {"\x1b_Gi=1;OK\x1b\\"}, {}},
    {"unknown number", {"\x1b[99~"}, {}},
    {"nothing left over after unknown", {"\x1b[2~a"}, {"a"}},
    {"unfinished sequence dropped at the wait", {"\x1b[1"}, {}},
    {"unfinished UTF-8 dropped", {"\xe2\x94"}, {}},
    {"stray continuation byte", {"\x80" "a"}, {"a"}},
    {"NUL", {std::string(1, '\0')}, {}},
    {"overlong sequence", {"\x1b[" + std::string(40, '1') + "~b"}, {"b"}},
};
INSTANTIATE_TEST_SUITE_P(Swallowed, KeyTable, ::testing::ValuesIn(kSwallowed));

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
    for (const char* partial : {"\x1b", "\x1b[", "\x1b[15", "\x1bO", "\xc2"}) {
        const Decoded d = decode({partial}, false);
        EXPECT_TRUE(d.incomplete) << partial;
        EXPECT_TRUE(d.keys.empty()) << partial;
    }
    EXPECT_FALSE(decode({"\x1b[15~"}, false).incomplete);
}

TEST(KeyDecoder, AfterADroppedSequenceTheNextBytesAreKeys) {
    KeyDecoder d;
    d.feed("\x1b[1");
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
        {"\x1b[23~", "", ""},  // F11 in both (rxvt's Shift-F1): not a key of ours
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
            KeyDecoder d(true, rxvt);
            d.feed(c.bytes);
            EXPECT_EQ(d.nextKey(), rxvt ? c.rxvt : c.linux) << c.bytes + 1 << (rxvt ? " rxvt" : " linux");
            EXPECT_FALSE(d.hasKey());
        }
}

TEST(KeyDecoder, BehindAMultiplexerEscAndADigitInOneReadAreEscThenTheDigit) {
    KeyDecoder d(true, false, false);
    d.feed("\x1b" "1");
    EXPECT_EQ(d.nextKey(), ch(key::esc));
    EXPECT_EQ(d.nextKey(), "1");
    d.feed("\x06" "1");  // Ctrl-F then a digit still gives the function key
    EXPECT_EQ(d.nextKey(), ext(key::f1));
    EXPECT_FALSE(d.hasKey());
}

TEST(KeyDecoder, EightBitAltWithoutUtf8) {
    EXPECT_EQ(decode({"\xb1"}, true, false).keys, Keys{ext(key::f1)});
    EXPECT_EQ(decode({"\xb0"}, true, false).keys, Keys{ext(key::f10)});
    EXPECT_TRUE(decode({"\xe9"}, true, false).keys.empty());
}

TEST(KeyDecoder, DiscardKeepsAnUnfinishedSequence) {
    KeyDecoder d;
    d.feed("ab\x06\x1b[1");
    d.discardKeys();
    EXPECT_FALSE(d.hasKey());
    d.feed("5~");  // the rest of F5 arrives after the discard: F5, not "5~"
    EXPECT_EQ(d.nextKey(), ext(key::f5));
    d.feed("3");  // the Ctrl-F prefix was dropped too
    EXPECT_EQ(d.nextKey(), "3");
}

}  // namespace
