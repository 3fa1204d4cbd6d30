#pragma once
// The front end for the user's terminal: raw termios and ANSI sequences, the 80x25 grid
// at the top left, keys decoded by byte sequence, the graphics screen as an image or as
// character art. The constructor takes over the terminal; the destructor gives it back.
#include <chrono>
#include <memory>
#include <string>

#include <termios.h>

#include "platform/front_end.h"
#include "platform/terminal/graphics_output.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen_writer.h"
#include "platform/terminal/terminal_traits.h"

class TerminalFrontEnd : public FrontEnd {
public:
    TerminalFrontEnd();
    ~TerminalFrontEnd() override;
    TerminalFrontEnd(const TerminalFrontEnd&) = delete;
    TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

    void present(const Console& console) override;
    // Throws ProgramEnd after SIGTERM or SIGHUP, and when the input has ended for good.
    std::string readKey(int timeoutMs) override;
    void discardKeys() override;
    void beep() override;
    void playTune(const Tune& tune) override;
    double secondsSinceMidnight() override;
    void sleep(double seconds) override;
    AdapterClass probeAdapter() override { return adapter_; }

private:
    enum class Shown { Nothing, Grid, Image, Notice };

    void handleSignals(bool mayThrow);
    void updateSize();
    void show();
    void repaint();
    void showNotice();
    void presentPlain(const Console& console);
    void writeOut(const std::string& bytes);
    bool readInput();  // false when the input has ended
    void queryTerminal(bool sixel, bool cellSize);
    PictureArea currentArea() const;
    void buildImage();
    std::string lastScreenText() const;
    std::string takeKey();

    int in_ = 0, out_ = 1;
    bool inTty_ = false, outTty_ = false;
    bool plain_ = true;         // no terminal control: frames as plain text lines
    bool outputDead_ = false;
    termios saved_{}, raw_{};
    TerminalEnvironment env_;
    AdapterClass adapter_ = AdapterClass::MonochromeText;
    bool utf8_ = false;
    PictureKind picture_ = PictureKind::Art;
    ArtStyle art_ = ArtStyle::Ascii;
    KeyDecoder decoder_;
    ScreenWriter writer_;
    int rows_ = 25, columns_ = 80;
    int cellWidth_ = 0, cellHeight_ = 0;  // in pixels, 0 when not reported
    bool cellSizeFromReply_ = false;      // from the terminal's answer, not from TIOCGWINSZ
    bool small_ = false;
    bool inputClosed_ = false;
    std::chrono::steady_clock::time_point lastByte_{};

    // The last frame built, kept for repaints after a resize or a suspension.
    bool haveFrame_ = false;
    bool frameIsText_ = true;
    uint64_t frameVersion_ = 0;
    bool frameIsImage_ = false;
    GlyphGrid grid_{};
    CursorState cursor_{};
    std::string image_;
    Picture lastPicture_{};       // the graphics screen behind image_
    PictureArea imageArea_{};     // the area image_ was made for
    Shown shown_ = Shown::Nothing;
    bool kittyOnScreen_ = false;
};

// The front end the program uses in a terminal.
std::unique_ptr<FrontEnd> makeTerminalFrontEnd();
