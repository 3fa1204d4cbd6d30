#pragma once
// What a front end provides to the console: showing the screens, keys, sound, clock.
// Front ends: terminal/ (the user's terminal) and headless/ (tests).
#include <string>

#include "platform/display_kind.h"
#include "platform/tune.h"

class Console;

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Shows the text screen or the graphics screen, as the console's mode says.
    virtual void present(const Console& console) = 0;
    // A key within timeoutMs ("" if none); 0 does not wait. Never spins.
    virtual std::string readKey(int timeoutMs) = 0;
    virtual void discardKeys() = 0;
    virtual void beep() = 0;
    virtual void playTune(const Tune& tune) = 0;
    virtual double secondsSinceMidnight() = 0;
    virtual void sleep(double seconds) = 0;
    virtual AdapterClass probeAdapter() = 0;
};
