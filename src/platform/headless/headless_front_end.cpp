/*
 * Runs a program from a queue of scripted keys and a simulated clock, so a test needs no real
 * waiting. Ordinary and typed-ahead keys share one queue in the order they were added; reading
 * takes from its front, and a flag decides what discarding may drop. Reads, tunes and sleeps move
 * the clock forward.
 */
#include "platform/headless/headless_front_end.h"

#include <sstream>

HeadlessFrontEnd::HeadlessFrontEnd() = default;

void HeadlessFrontEnd::type(std::string_view text) {
    for (char c : text) keys_.push_back({std::string(1, c), false});
}

void HeadlessFrontEnd::press(int scanCode) { keys_.push_back({key::extended(scanCode), false}); }

void HeadlessFrontEnd::typeAhead(std::string_view text) {
    for (char c : text) keys_.push_back({std::string(1, c), true});
}

void HeadlessFrontEnd::pressAhead(int scanCode) { keys_.push_back({key::extended(scanCode), true}); }

void HeadlessFrontEnd::present(const Console&) { ++presents; }

std::string HeadlessFrontEnd::readKey(int timeoutMs) {
    // Time passes even on an empty poll, so a loop waiting for a moment on the clock reaches it.
    clock += secondsPerRead;
    if (keys_.empty()) {
        // The program would wait for ever: the script has ended.
        if (timeoutMs > 0) throw KeysExhausted{};
        // Polling loops read without waiting; let them run a while, then stop them too.
        if (++emptyPolls_ > 100000) throw KeysExhausted{};
        return {};
    }
    // Any key restarts the count: the limit applies to empty polls in a row.
    emptyPolls_ = 0;
    std::string k = keys_.front().key;
    keys_.pop_front();
    return k;
}

// Stops at the first key not typed ahead, so flagged keys queued behind it stay.
void HeadlessFrontEnd::discardKeys() {
    while (!keys_.empty() && keys_.front().ahead) keys_.pop_front();
}

void HeadlessFrontEnd::playTune(const Tune& tune) {
    tunes.push_back(tune);
    clock += tune.totalSeconds;
}

void HeadlessFrontEnd::sleep(double seconds) {
    if (seconds > 0) clock += seconds;
    // Wraps at midnight: 86399.5 plus 1 second becomes 0.5.
    if (clock >= 86400.0) clock -= 86400.0;
}

std::vector<std::string> screenLines(const TextScreen& screen) {
    std::vector<std::string> lines;
    for (int r = 1; r <= TextScreen::rows; ++r) lines.push_back(screen.rowText(r));
    return lines;
}

std::string screenText(const TextScreen& screen) {
    std::ostringstream out;
    for (int r = 1; r <= TextScreen::rows; ++r) {
        std::string line = screen.rowText(r);
        // On a blank row the search gives npos, and npos + 1 is 0, so the whole row is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << '\n';
    }
    return out.str();
}
