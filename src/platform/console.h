#pragma once
// The console services every screen uses: the text screen, the graphics screen and which
// of them is shown, keys, sound, clock and command line. Screens draw into memory; the
// front end shows it whenever the program waits.
#include <string>
#include <string_view>

#include "platform/display_kind.h"
#include "platform/front_end.h"
#include "platform/graphics_screen.h"
#include "platform/text_screen.h"

enum class ScreenMode { Text, Graphics };

class Console {
public:
    Console(FrontEnd& frontEnd, std::string commandLine);

    // Text screen.
    TextScreen screen;
    void clear() { screen.clear(); }
    void setColour(int fg) { screen.setColour(fg); }
    void setColour(int fg, int bg) { screen.setColour(fg, bg); }
    void setColour(int fg, int bg, int border) { screen.setColour(fg, bg, border); }
    void locate(int row, int col) { screen.locate(row, col); }
    void locate(int row, int col, bool cursorVisible) { screen.locate(row, col, cursorVisible); }
    void print(std::string_view text) { screen.print(text, false); }
    void printLine(std::string_view text) { screen.print(text, true); }
    void moveToColumn(int col) { screen.moveToColumn(col); }
    int charAt(int row, int col) const { return screen.charAt(row, col); }
    int cursorRow() const { return screen.cursorRow(); }
    int cursorColumn() const { return screen.cursorColumn(); }

    // Graphics screen. Entering a mode clears its screen; so does returning to text.
    GraphicsScreen graphics;
    void enterGraphics(DisplayKind kind);
    void enterText();
    ScreenMode mode() const { return mode_; }

    // Keys: "" when none is waiting, one character, or "\0" + scan code.
    std::string readKey();
    // Blocks (without spinning) until a key arrives and returns it.
    std::string waitKey();
    void discardKeys();

    void beep();
    // Plays a music-macro tune and returns when it has finished.
    void play(std::string_view macro);
    // Seconds since midnight, single precision as the program stores it.
    float timer();
    void sleep(double seconds);
    // What followed the program's name, in capitals, leading blanks removed.
    const std::string& commandLine() const { return commandLine_; }

    // Shows the present screen now (before a pause, or while busy).
    void present();
    FrontEnd& frontEnd() { return frontEnd_; }

private:
    FrontEnd& frontEnd_;
    std::string commandLine_;
    ScreenMode mode_ = ScreenMode::Text;
};

// The command line as the program sees it: arguments joined by blanks, in capitals,
// leading blanks removed.
std::string commandLineFromArgs(int argc, const char* const* argv);
