#pragma once
// Music-macro tunes: T tempo, O octave, L default length, MS/MN articulation, notes A..G
// with # or - and a length, < one octave down, P pauses. Parsed into notes and durations;
// the terminal plays them silently, a test reads them.
#include <string_view>
#include <vector>

struct TuneNote {
    double frequency = 0;  // Hz; 0 for a pause
    double seconds = 0;    // sounding time
    double gapSeconds = 0; // silence after it (articulation)
};

struct Tune {
    std::vector<TuneNote> notes;
    double totalSeconds = 0;
};

Tune parseTune(std::string_view macro);
