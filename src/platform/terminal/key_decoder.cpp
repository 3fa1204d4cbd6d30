#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr std::size_t kMaxSequence = 256;   // a CSI sequence without an end this long is noise
constexpr std::size_t kMaxApc = 4096;       // a graphics-protocol reply that lost its end

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// F1..F10 plain, or the Ctrl versions the program knows (Ctrl-F1..F5, F9, F10); "" if none.
std::string functionKey(int number, bool ctrl) {
    if (number < 1 || number > 10) return {};
    if (!ctrl) return key::extended(key::f1 + number - 1);
    if (number <= 5) return key::extended(key::ctrlF1 + number - 1);
    if (number == 9) return key::extended(key::ctrlF9);
    if (number == 10) return key::extended(key::ctrlF10);
    return {};
}

int digitFunction(unsigned char digit) { return digit == '0' ? 10 : digit - '0'; }

// Code page 437 byte for a Unicode character typed by the user; 0 when it has none.
uint8_t unicodeToCp437(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
    static const std::array<char32_t, 128> high = [] {
        std::array<char32_t, 128> t{};
        for (int b = 0; b < 128; ++b) t[b] = cp437ToUnicode(static_cast<uint8_t>(0x80 + b));
        return t;
    }();
    for (int b = 0; b < 128; ++b)
        if (high[b] == cp) return static_cast<uint8_t>(0x80 + b);
    return 0;
}

struct CsiParams {
    int first = -1;     // -1: absent
    int modifier = 1;   // xterm's 1 + (shift 1, alt 2, ctrl 4, ...)
};

CsiParams parseParams(std::string_view text) {
    CsiParams p;
    int index = 0;
    int value = -1;
    auto store = [&] {
        if (index == 0) p.first = value;
        else if (index == 1 && value >= 0) p.modifier = value;
    };
    for (char c : text) {
        if (isDigit(static_cast<unsigned char>(c))) {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 9999) value = 9999;
        } else if (c == ';') {
            store();
            ++index;
            value = -1;
        } else if (c == ':') {
            // sub-parameters (event types) carry nothing the program needs
            store();
            index += 10;
            value = -1;
        }
    }
    store();
    return p;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
    if (bytes.empty()) return;
    ++readCount_;
    buffer_.append(bytes);
    readOf_.insert(readOf_.end(), bytes.size(), readCount_);
    parse(false);
}

void KeyDecoder::timeout() { parse(true); }

std::string KeyDecoder::nextKey() {
    if (keys_.empty()) return {};
    std::string k = std::move(keys_.front());
    keys_.pop_front();
    return k;
}

int KeyDecoder::takeBeeps() {
    int b = beeps_;
    beeps_ = 0;
    return b;
}

void KeyDecoder::discardKeys() {
    keys_.clear();
    prefixLevel_ = 0;
}

void KeyDecoder::deliver(std::string k) {
    if (k.empty()) return;
    const std::string ctrlF(1, '\x06');
    if (prefixLevel_ == 0) {
        if (k == ctrlF) prefixLevel_ = 1;
        else keys_.push_back(std::move(k));
        return;
    }
    // Ctrl-F [Ctrl-F] digit: the function keys for terminals that send none.
    if (k == ctrlF) {
        if (++prefixLevel_ > 2) {
            ++beeps_;
            prefixLevel_ = 0;
        }
        return;
    }
    const bool ctrl = prefixLevel_ == 2;
    prefixLevel_ = 0;
    if (k.size() == 1 && isDigit(static_cast<unsigned char>(k[0]))) {
        std::string f = functionKey(digitFunction(static_cast<unsigned char>(k[0])), ctrl);
        if (f.empty()) ++beeps_;
        else keys_.push_back(std::move(f));
        return;
    }
    if (k == key::ordinary(key::esc)) return;  // Esc cancels the prefix
    keys_.push_back(std::move(k));
}

void KeyDecoder::deliverFunctionKey(int number, bool modified) {
    std::string f = functionKey(number, modified);
    if (f.empty()) {
        ++beeps_;  // e.g. Ctrl-F6: a combination the program does not have
        return;
    }
    deliver(std::move(f));
}

void KeyDecoder::deliverCharacter(char32_t cp) {
    if (uint8_t c = unicodeToCp437(cp)) deliver(key::ordinary(c));
    else ++beeps_;  // a character the program cannot show or store
}

void KeyDecoder::parse(bool flush) {
    std::size_t pos = 0;
    unsigned crRead = 0;  // the read of a CR just decoded, 0 when the last byte was no CR
    while (pos < buffer_.size()) {
        const unsigned char b = static_cast<unsigned char>(buffer_[pos]);
        const unsigned read = readOf_[pos];
        if (b == kEsc) {
            if (parseEscape(pos, flush) == Step::NeedMore) break;
            crRead = 0;
            continue;
        }
        if (b >= 0x80) {
            if (parseUtf8(pos, flush) == Step::NeedMore) break;
            crRead = 0;
            continue;
        }
        ++pos;
        switch (b) {
        case 0x00:
            break;  // Ctrl-Space: nothing the program reads
        case '\r':
            deliver(key::ordinary(key::enter));
            crRead = read;
            continue;
        case '\n':
            if (crRead != read) deliver(key::ordinary(key::enter));  // CR LF is one Enter
            break;
        case 0x08:
        case 0x7F:
            deliver(key::ordinary(key::backspace));
            break;
        default:
            deliver(key::ordinary(b));
            break;
        }
        crRead = 0;
    }
    buffer_.erase(0, pos);
    readOf_.erase(readOf_.begin(), readOf_.begin() + static_cast<std::ptrdiff_t>(pos));
    if (flush) {
        buffer_.clear();
        readOf_.clear();
    }
}

KeyDecoder::Step KeyDecoder::parseEscape(std::size_t& pos, bool flush) {
    const std::size_t start = pos;
    const std::size_t size = buffer_.size();
    if (start + 1 >= size) {
        if (!flush) return Step::NeedMore;
        deliver(key::ordinary(key::esc));  // a lone ESC that nothing followed
        pos = start + 1;
        return Step::Done;
    }
    const unsigned char c = static_cast<unsigned char>(buffer_[start + 1]);
    const bool sameRead = readOf_[start + 1] == readOf_[start];
    // Esc then a letter (tmux sends them as one write when they come within its escape-time):
    // Esc clears the field and the letter is typed again, so both count. This holds for
    // "ESC [" and "ESC O" too once the wait has run out with nothing after them.
    const auto escThenKey = [&] {
        deliver(key::ordinary(key::esc));
        pos = start + 1;
        return Step::Done;
    };
    if ((c == '[' || c == 'O') && start + 2 >= size && flush) return escThenKey();
    if (c == '[') return parseCsi(pos, start + 2, flush, false);
    if (c == 'O') return parseSs3(pos, start + 2, flush, false);
    if (c == kEsc) {
        // ESC ESC [ ... in one read: Alt with a function key (rxvt). Otherwise Esc twice.
        if (sameRead && start + 2 < size && readOf_[start + 2] == readOf_[start]) {
            const unsigned char d = static_cast<unsigned char>(buffer_[start + 2]);
            if (d == '[') return parseCsi(pos, start + 3, flush, true);
            if (d == 'O') return parseSs3(pos, start + 3, flush, true);
        } else if (sameRead && start + 2 >= size && !flush) {
            return Step::NeedMore;
        }
        deliver(key::ordinary(key::esc));
        pos = start + 1;
        return Step::Done;
    }
    if (!sameRead) {
        // The ESC came in an earlier read: the user typed Esc, then this key.
        deliver(key::ordinary(key::esc));
        pos = start + 1;
        return Step::Done;
    }
    if (isDigit(c) && traits_.altDigits) {
        deliverFunctionKey(digitFunction(c), false);  // Alt+digit
        pos = start + 2;
        return Step::Done;
    }
    if (c == '_' || c == 'P' || c == ']') {
        // A terminal's reply string (graphics protocol, DCS, OSC) up to ST or BEL: swallowed.
        // Only when it looks like one: a reply starts with G, a digit, '?', '>' or '+', and its
        // first bytes come in one write; typing goes on as keys.
        if (start + 2 >= size) {
            if (!flush) return Step::NeedMore;
            return escThenKey();
        }
        const unsigned char lead = static_cast<unsigned char>(buffer_[start + 2]);
        const bool leadSameRead = readOf_[start + 2] == readOf_[start];
        if (leadSameRead &&
            (lead == 'G' || isDigit(lead) || lead == '?' || lead == '>' || lead == '+' || lead == '$')) {
            for (std::size_t i = start + 2; i < size; ++i) {
                const unsigned char x = static_cast<unsigned char>(buffer_[i]);
                if (x == 0x07) {
                    pos = i + 1;
                    return Step::Done;
                }
                if (x == kEsc && i + 1 < size && buffer_[i + 1] == '\\') {
                    pos = i + 2;
                    return Step::Done;
                }
            }
            if (!flush && size - start < kMaxApc) return Step::NeedMore;
            pos = size;
            return Step::Done;
        }
    }
    // Alt with any other key means nothing here; more likely Esc typed just before the key.
    return escThenKey();
}

KeyDecoder::Step KeyDecoder::parseCsi(std::size_t& pos, std::size_t i, bool flush, bool alt) {
    const std::size_t size = buffer_.size();
    // Linux console: ESC [ [ A..E are F1..F5.
    if (i < size && buffer_[i] == '[') {
        if (i + 1 >= size) {
            if (!flush) return Step::NeedMore;
            pos = size;
            return Step::Done;
        }
        const unsigned char f = static_cast<unsigned char>(buffer_[i + 1]);
        pos = i + 2;
        if (f >= 'A' && f <= 'E') deliverFunctionKey(f - 'A' + 1, alt);
        return Step::Done;
    }
    const std::size_t paramsStart = i;
    bool privateMarker = false;
    if (i < size) {
        const unsigned char c = static_cast<unsigned char>(buffer_[i]);
        if (c == '<' || c == '=' || c == '>' || c == '?') {
            privateMarker = true;
            ++i;
        }
    }
    bool intermediate = false;
    for (;; ++i) {
        if (i >= size) {
            if (!flush && i - paramsStart < kMaxSequence) return Step::NeedMore;
            pos = size;  // cut short: dropped
            return Step::Done;
        }
        if (i - paramsStart >= kMaxSequence) {
            pos = i;  // far too long for a key: dropped up to here
            return Step::Done;
        }
        const unsigned char c = static_cast<unsigned char>(buffer_[i]);
        if (isDigit(c) || c == ';' || c == ':') {
            if (intermediate) break;
            continue;
        }
        // rxvt-unicode ends shifted keys with '$' (ESC [ 7 $), where others put intermediates;
        // what follows it is the next key. (Replies with '$' carry a private marker.)
        if (c == '$' && !privateMarker && i > paramsStart) break;
        if (c >= 0x20 && c <= 0x2F) {
            intermediate = true;
            continue;
        }
        if (c >= 0x40 && c <= 0x7E) break;
        // A control byte inside a sequence: the sequence was broken; drop what came before.
        pos = i;
        return Step::Done;
    }
    const unsigned char final = static_cast<unsigned char>(buffer_[i]);
    pos = i + 1;
    if (privateMarker || (intermediate && final != '$')) return Step::Done;  // replies, not keys
    const CsiParams p = parseParams(std::string_view(buffer_).substr(paramsStart, i - paramsStart));
    const bool modified = alt || p.modifier > 1;

    switch (final) {
    case '~':
    case '^':   // rxvt: Ctrl
    case '$':   // rxvt: Shift
    case '@': { // rxvt: Ctrl+Shift
        const bool mod = modified || final != '~';
        switch (p.first) {
        case 1: case 7: deliver(key::extended(key::home)); break;
        case 2: deliver(key::extended(key::insert)); break;
        case 3: deliver(key::extended(key::del)); break;
        // F11 and F12; in rxvt also Shift-F1 and F2, which stay F11 and F12 rather than
        // become Ctrl-F1 and F2, keys that delete.
        case 23: deliver(key::extended(mod ? key::ctrlF11 : key::f11)); break;
        case 24: deliver(key::extended(mod ? key::ctrlF12 : key::f12)); break;
        case 4: case 8: deliver(key::extended(key::end)); break;
        case 5: deliver(key::extended(key::pageUp)); break;
        case 6: deliver(key::extended(key::pageDown)); break;
        case 11: case 12: case 13: case 14: case 15: deliverFunctionKey(p.first - 10, mod); break;
        case 17: case 18: case 19: case 20: case 21: deliverFunctionKey(p.first - 11, mod); break;
        // Shifted function keys: Linux console Shift-F1..F8, or rxvt Shift-F3..F10.
        case 25: case 26: case 28: case 29: case 31: case 32: case 33: case 34: {
            static constexpr int codes[] = {25, 26, 28, 29, 31, 32, 33, 34};
            const int index = static_cast<int>(std::find(std::begin(codes), std::end(codes), p.first) - codes);
            deliverFunctionKey(index + (traits_.rxvt ? 3 : 1), true);
            break;
        }
        default: break;  // paste marks and codes of no key
        }
        break;
    }
    case 'A': deliver(key::extended(key::up)); break;
    case 'B': deliver(key::extended(key::down)); break;
    case 'C': deliver(key::extended(key::right)); break;
    case 'D': deliver(key::extended(key::left)); break;
    case 'H': deliver(key::extended(key::home)); break;
    case 'F': deliver(key::extended(key::end)); break;
    case 'P': case 'Q': case 'R': case 'S':
        // ESC [ 1 ; m P..S are modified F1..F4. With other numbers it is a report we never asked for.
        if (p.first <= 1) deliverFunctionKey(final - 'P' + 1, modified);
        break;
    default:
        break;
    }
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::parseSs3(std::size_t& pos, std::size_t i, bool flush, bool alt) {
    const std::size_t size = buffer_.size();
    int modifier = 1;
    // Some terminals put the modifier between O and the final: ESC O 5 P.
    std::size_t j = i;
    while (j < size && isDigit(static_cast<unsigned char>(buffer_[j])) && j - i < 3) ++j;
    if (j >= size) {
        if (!flush) return Step::NeedMore;
        pos = size;
        return Step::Done;
    }
    if (j > i) modifier = std::stoi(buffer_.substr(i, j - i));
    const unsigned char f = static_cast<unsigned char>(buffer_[j]);
    if (f < 0x40 || f > 0x7E) {
        pos = j;  // broken sequence
        return Step::Done;
    }
    pos = j + 1;
    const bool modified = alt || modifier > 1;
    switch (f) {
    case 'P': case 'Q': case 'R': case 'S': deliverFunctionKey(f - 'P' + 1, modified); break;
    case 'A': case 'a': deliver(key::extended(key::up)); break;
    case 'B': case 'b': deliver(key::extended(key::down)); break;
    case 'C': case 'c': deliver(key::extended(key::right)); break;
    case 'D': case 'd': deliver(key::extended(key::left)); break;
    case 'H': deliver(key::extended(key::home)); break;
    case 'F': deliver(key::extended(key::end)); break;
    case 'M': deliver(key::ordinary(key::enter)); break;
    // Application keypad, should a terminal start in it.
    case 'j': deliver("*"); break;
    case 'k': deliver("+"); break;
    case 'm': deliver("-"); break;
    case 'n': deliver("."); break;
    case 'o': deliver("/"); break;
    default:
        if (f >= 'p' && f <= 'y') deliver(key::ordinary('0' + (f - 'p')));
        break;
    }
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::parseUtf8(std::size_t& pos, bool flush) {
    const unsigned char b = static_cast<unsigned char>(buffer_[pos]);
    if (!traits_.utf8) {
        // 8-bit Alt: the high bit set on the digit. Other bytes are in a character set not known here.
        if (traits_.eightBitAltDigits && b >= 0xB0 && b <= 0xB9)
            deliverFunctionKey(digitFunction(static_cast<unsigned char>(b - 0x80)), false);
        ++pos;
        return Step::Done;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) { length = 2; cp = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { length = 3; cp = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { length = 4; cp = b & 0x07; }
    else {
        ++pos;  // not a lead byte
        return Step::Done;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (pos + k >= buffer_.size()) {
            if (!flush) return Step::NeedMore;
            pos = buffer_.size();
            return Step::Done;
        }
        const unsigned char c = static_cast<unsigned char>(buffer_[pos + k]);
        if ((c & 0xC0) != 0x80) {
            ++pos;  // broken character: drop its lead byte only
            return Step::Done;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    pos += length;
    if (traits_.eightBitAltDigits && length == 2 && cp >= 0xB0 && cp <= 0xB9) {
        // xterm's 8-bit Alt+digit, sent as UTF-8 (C2 B0..B9).
        deliverFunctionKey(digitFunction(static_cast<unsigned char>(cp - 0x80)), false);
        return Step::Done;
    }
    deliverCharacter(cp);
    return Step::Done;
}
