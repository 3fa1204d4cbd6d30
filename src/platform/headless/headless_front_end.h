#pragma once
// The front end for tests: keys come from a script, and everything the program showed,
// beeped or played can be read back. When the program waits for a key and the script is
// empty, KeysExhausted is thrown so that a test can stop the program where it stands.
#include <deque>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/front_end.h"
#include "platform/keys.h"

struct KeysExhausted {};

class HeadlessFrontEnd : public FrontEnd {
public:
    HeadlessFrontEnd();

    // Queue keys. type("abc") queues ordinary characters; press(key::f1) an extended key.
    void type(std::string_view text);
    void press(int scanCode);
    void pressKey(const std::string& key) { keys_.push_back({key, false}); }
    std::size_t pendingKeys() const { return keys_.size(); }

    void present(const Console& console) override;
    std::string readKey(int timeoutMs) override;
    void discardKeys() override;
    void beep() override { ++beeps; }
    void playTune(const Tune& tune) override;
    double secondsSinceMidnight() override { return clock; }
    void sleep(double seconds) override;
    AdapterClass probeAdapter() override { return adapter; }

    // Keys typed ahead while the program is busy: the next discardKeys() drops them,
    // while keys queued with type()/press() stand for keys typed after the program asked.
    void typeAhead(std::string_view text);
    void pressAhead(int scanCode);
    int beeps = 0;
    std::vector<Tune> tunes;
    double clock = 36000.0;           // 10:00:00
    double secondsPerRead = 0.001;    // simulated time that passes per key read
    AdapterClass adapter = AdapterClass::VgaColour;
    int presents = 0;

private:
    struct ScriptedKey {
        std::string key;
        bool ahead = false;
    };
    std::deque<ScriptedKey> keys_;
    long emptyPolls_ = 0;
};

// The 25 rows of a text screen as strings of 80 characters (code page 437 bytes, with
// the box characters as they are).
std::vector<std::string> screenLines(const TextScreen& screen);
// A whole text screen as one string, rows ending in '\n', trailing blanks trimmed.
std::string screenText(const TextScreen& screen);
// Writes the framebuffer in its shown colours as a PNG (for a visual check).
bool writeFramebufferPng(const GraphicsScreen& graphics, const std::string& path);
