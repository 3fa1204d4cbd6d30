/*
 * Turns a music macro into a list of notes in one pass from left to right. Tempo, default length,
 * octave and articulation are running settings that affect the notes after them. A setting out of
 * range or without its number leaves the old value, and unknown characters are skipped, so parsing
 * has no failure result.
 */
#include "platform/tune.h"

#include <cctype>
#include <cmath>

namespace {

struct TuneReader {
    std::string_view text;
    std::size_t pos = 0;

    bool done() const { return pos >= text.size(); }
    char peek() const { return done() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos]))); }
    // A number that follows, or -1 when none does.
    int number() {
        int value = -1;
        while (!done() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            value = (value < 0 ? 0 : value) * 10 + (text[pos] - '0');
            // The cap keeps the next multiplication by ten within int; further digits are still
            // consumed.
            if (value > 100000) value = 100000;
            ++pos;
        }
        return value;
    }
};

// Semitones of C D E F G A B above C.
constexpr int noteOffsets[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G

}  // namespace

Tune parseTune(std::string_view macro) {
    Tune tune;
    TuneReader r{macro};
    int tempo = 120;        // quarter notes a minute
    int defaultLength = 4;  // a quarter note
    int octave = 4;
    double articulation = 7.0 / 8.0;  // normal

    auto addNote = [&](double frequency, int length, int dots) {
        if (length < 1) length = 1;
        // At tempo 120 a quarter note lasts 60/120 * 4/4 = 0.5 s; one dot adds 0.25 s and a second
        // 0.125 s more.
        double seconds = (60.0 / tempo) * (4.0 / length);
        double extra = seconds;
        for (int i = 0; i < dots; ++i) {
            extra /= 2;
            seconds += extra;
        }
        // A pause is all gap. A 0.5 s note at 7/8 sounds for 0.4375 s and leaves 0.0625 s of
        // silence.
        double sounding = frequency > 0 ? seconds * articulation : 0;
        tune.notes.push_back({frequency, sounding, seconds - sounding});
        tune.totalSeconds += seconds;
    };

    while (!r.done()) {
        char c = r.peek();
        ++r.pos;
        if (c == 'T') {
            int n = r.number();
            if (n >= 32 && n <= 255) tempo = n;
        } else if (c == 'L') {
            int n = r.number();
            if (n >= 1 && n <= 64) defaultLength = n;
        } else if (c == 'O') {
            int n = r.number();
            if (n >= 0 && n <= 6) octave = n;
        } else if (c == '<') {
            if (octave > 0) --octave;
        } else if (c == '>') {
            if (octave < 6) ++octave;
        } else if (c == 'M') {
            char m = r.peek();
            if (m == 'S') articulation = 3.0 / 4.0;
            if (m == 'N') articulation = 7.0 / 8.0;
            if (m == 'L') articulation = 1.0;
            // F and B change nothing but must be consumed here, or the main loop would play them
            // as notes.
            if (m == 'S' || m == 'N' || m == 'L' || m == 'F' || m == 'B') ++r.pos;
        } else if (c >= 'A' && c <= 'G') {
            int semitone = noteOffsets[c - 'A'];
            char accidental = r.peek();
            if (accidental == '#' || accidental == '+') {
                ++semitone;
                ++r.pos;
            } else if (accidental == '-') {
                --semitone;
                ++r.pos;
            }
            int length = r.number();
            int dots = 0;
            while (r.peek() == '.') {
                ++dots;
                ++r.pos;
            }
            // Octave 3 begins with middle C.
            double n = octave * 12 + semitone - 36;
            // O3 C gives n = 0 and 261.6 Hz; A in the default octave 4 gives 48 + 9 - 36 = 21,
            // which is 880 Hz.
            addNote(261.6256 * std::pow(2.0, n / 12.0), length > 0 ? length : defaultLength, dots);
        } else if (c == 'P') {
            int length = r.number();
            int dots = 0;
            while (r.peek() == '.') {
                ++dots;
                ++r.pos;
            }
            addNote(0, length > 0 ? length : defaultLength, dots);
        } else if (c == 'N') {
            int n = r.number();
            if (n == 0) addNote(0, defaultLength, 0);
            // N37 is middle C, since 37 - 1 - 36 = 0. A missing number reads as -1 and adds
            // nothing, as does one above 84.
            if (n > 0 && n <= 84) addNote(261.6256 * std::pow(2.0, (n - 1 - 36) / 12.0), defaultLength, 0);
        }
        // Blanks, ';' and anything unknown are passed over.
    }
    return tune;
}
