#include "platform/console.h"

#include <cctype>

Console::Console(FrontEnd& frontEnd, std::string commandLine)
    : frontEnd_(frontEnd), commandLine_(std::move(commandLine)) {}

void Console::enterGraphics(DisplayKind kind) {
    graphics.enter(kind);
    mode_ = ScreenMode::Graphics;
}

void Console::enterText() {
    mode_ = ScreenMode::Text;
    screen.clear();
}

std::string Console::readKey() {
    frontEnd_.present(*this);
    return frontEnd_.readKey(0);
}

std::string Console::waitKey() {
    frontEnd_.present(*this);
    for (;;) {
        std::string k = frontEnd_.readKey(1000);
        if (!k.empty()) return k;
    }
}

void Console::discardKeys() { frontEnd_.discardKeys(); }

void Console::beep() { frontEnd_.beep(); }

void Console::play(std::string_view macro) {
    frontEnd_.present(*this);
    frontEnd_.playTune(parseTune(macro));
}

float Console::timer() { return static_cast<float>(frontEnd_.secondsSinceMidnight()); }

void Console::sleep(double seconds) {
    frontEnd_.present(*this);
    frontEnd_.sleep(seconds);
}

void Console::present() { frontEnd_.present(*this); }

std::string commandLineFromArgs(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first);
}
