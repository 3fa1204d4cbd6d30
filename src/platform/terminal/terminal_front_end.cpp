#include "platform/terminal/terminal_front_end.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <exception>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/program_error.h"
#include "platform/terminal/terminal_restore.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Alternate screen, autowrap off.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?7l";
constexpr std::string_view kLeave = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// How long the rest of an escape sequence may take to arrive.
constexpr milliseconds kEscapeWait{100};
// How long a terminal gets to answer the device-attributes question.
constexpr milliseconds kAttributesWait{250};
// A status for ProgramEnd when no key can ever arrive again.
constexpr int kInputEndedStatus = 1;

termios makeRaw(const termios& t) {
    termios raw = t;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    // ISIG stays on for Ctrl-Z; Ctrl-C and Ctrl-\ must not end the program with unsaved work.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

int millisecondsUntil(Clock::time_point t) {
    const auto d = std::chrono::ceil<milliseconds>(t - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(d, 0, 24LL * 3600 * 1000));
}

// Words wrapped to the width, for the notice in a terminal too small for the screen.
std::string wrapped(const std::string& text, int width, int rows) {
    std::string out, line;
    int lines = 0;
    std::size_t pos = 0;
    width = std::max(width, 1);
    while (pos < text.size() && lines < rows) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(pos, end - pos);
        pos = end + 1;
        while (!word.empty()) {
            if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
                out += line + "\r\n";
                line.clear();
                if (++lines >= rows) return out;
            }
            const std::size_t take = std::min<std::size_t>(word.size(), static_cast<std::size_t>(width));
            if (!line.empty()) line += ' ';
            line += word.substr(0, take);
            word.erase(0, take);
        }
    }
    if (!line.empty() && lines < rows) out += line;
    return out;
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd() : writer_(ColourMode::Ansi16, true) {
    inTty_ = ::isatty(in_) == 1;
    outTty_ = ::isatty(out_) == 1;
    env_ = TerminalEnvironment::current(outTty_);
    adapter_ = classifyAdapter(env_);
    utf8_ = localeIsUtf8(env_);
    decoder_ = KeyDecoder(keyboardTraitsFor(env_));
    writer_ = ScreenWriter(colourModeFor(env_, adapter_), utf8_);
    art_ = artStyleFor(env_);
    // Without a terminal that understands cursor addressing, frames go out as plain lines.
    plain_ = !outTty_ || adapter_ == AdapterClass::MonochromeText;
    const PictureChoice choice = plain_ ? PictureChoice{} : pictureFromEnvironment(env_);
    picture_ = choice.kind;

    bool haveTermios = false;
    if (inTty_ && ::tcgetattr(in_, &saved_) == 0) {
        raw_ = makeRaw(saved_);
        haveTermios = ::tcsetattr(in_, TCSANOW, &raw_) == 0;
    }
    std::string restoreBytes;
    if (!plain_) {
        if (picture_ == PictureKind::Kitty) restoreBytes += kittyDeleteImages();
        restoreBytes += kLeave;
    }
    terminal_restore::activate(in_, haveTermios ? &saved_ : nullptr, haveTermios ? &raw_ : nullptr,
                               plain_ ? -1 : out_, restoreBytes);
    if (!plain_) writeOut(std::string(kEnter));
    updateSize();
    // A picture is drawn to the pixels of the text area: ask for the cell size where the
    // terminal did not give it with its window size.
    const bool askCellSize = (picture_ != PictureKind::Art || choice.askDeviceAttributes) && cellWidth_ == 0;
    if ((choice.askDeviceAttributes || askCellSize) && inTty_ && !plain_)
        queryTerminal(choice.askDeviceAttributes, askCellSize);
    // A print waiting for a slow port or spooler still answers a resize, a suspension and
    // a request to end.
    setDeviceWaitWatch(terminal_restore::signalFd(), [this] { handleSignals(true); });
}

TerminalFrontEnd::~TerminalFrontEnd() {
    // Leaving the alternate screen takes the last screen away; on a PC its goodbye line or
    // error message stayed up after the program ended. Repeat its lines on the normal screen,
    // but not when the program was stopped from outside or is unwinding a failure.
    const bool orderly = terminal_restore::terminateSignal() == 0 && !inputClosed_ && std::uncaught_exceptions() == 0;
    setDeviceWaitWatch(-1, {});
    terminal_restore::deactivate();
    if (!plain_ && orderly && haveFrame_ && frameIsText_) writeOut(lastScreenText());
}

std::string TerminalFrontEnd::lastScreenText() const {
    std::vector<std::string> lines;
    for (int r = 0; r < kGridRows; ++r) {
        std::string line;
        for (int c = 0; c < kGridColumns; ++c) appendChar(line, grid_[r * kGridColumns + c].ch, utf8_);
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(std::move(line));
    }
    std::size_t first = 0, last = lines.size();
    while (first < last && lines[first].empty()) ++first;
    while (last > first && lines[last - 1].empty()) --last;
    std::string out;
    for (std::size_t i = first; i < last; ++i) out += lines[i] + "\n";
    return out;
}

std::unique_ptr<FrontEnd> makeTerminalFrontEnd() { return std::make_unique<TerminalFrontEnd>(); }

void TerminalFrontEnd::queryTerminal(bool sixel, bool cellSize) {
    // Every terminal answers the device attributes, so its answer ends the wait; a cell-size
    // report, when the terminal gives one, comes before it.
    writeOut(cellSize ? "\x1b[16t\x1b[c" : "\x1b[c");
    const auto deadline = Clock::now() + kAttributesWait;
    std::string got;
    for (;;) {
        const std::size_t at = got.find("\x1b[?");
        if (at != std::string::npos) {
            const std::size_t n = deviceAttributesReplyLength(std::string_view(got).substr(at));
            if (n > 0) {
                if (sixel && deviceAttributesListSixel(std::string_view(got).substr(at, n))) picture_ = PictureKind::Sixel;
                if (cellSize && cellSizeReply(std::string_view(got).substr(0, at), cellWidth_, cellHeight_))
                    cellSizeFromReply_ = true;
                // Whatever the user typed meanwhile is kept as keys.
                decoder_.feed(got.substr(0, at));
                decoder_.feed(got.substr(at + n));
                return;
            }
        }
        const int wait = millisecondsUntil(deadline);
        if (wait <= 0) break;
        pollfd p{in_, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[256];
        const ssize_t n = ::read(in_, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    decoder_.feed(got);  // no answer: a terminal without the question, or a slow link
}

void TerminalFrontEnd::writeOut(const std::string& bytes) {
    if (outputDead_) return;
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        const ssize_t w = ::write(out_, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd o{out_, POLLOUT, 0};
                ::poll(&o, 1, 1000);
                continue;
            }
            outputDead_ = true;  // the terminal or the pipe is gone
            return;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void TerminalFrontEnd::updateSize() {
    winsize ws{};
    if ((::ioctl(out_, TIOCGWINSZ, &ws) == 0 || ::ioctl(in_, TIOCGWINSZ, &ws) == 0) && ws.ws_col > 0 &&
        ws.ws_row > 0) {
        rows_ = ws.ws_row;
        columns_ = ws.ws_col;
        if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
            cellWidth_ = ws.ws_xpixel / ws.ws_col;
            cellHeight_ = ws.ws_ypixel / ws.ws_row;
            cellSizeFromReply_ = false;
        } else if (!cellSizeFromReply_) {
            cellWidth_ = cellHeight_ = 0;
        }
    } else {
        if (!cellSizeFromReply_) cellWidth_ = cellHeight_ = 0;
        rows_ = kGridRows;  // size unknown: assume it fits rather than show nothing
        columns_ = kGridColumns;
    }
    small_ = !plain_ && (rows_ < kGridRows || columns_ < kGridColumns);
}

void TerminalFrontEnd::handleSignals(bool mayThrow) {
    terminal_restore::drainSignalFd();
    if (mayThrow) {
        if (const int sig = terminal_restore::terminateSignal()) throw ProgramEnd{128 + sig};
    }
    const bool resumed = terminal_restore::takeResumed();
    const bool resized = terminal_restore::takeResized();
    if (resumed && (inTty_ || !plain_)) terminal_restore::reenter(plain_ ? std::string_view() : kEnter);
    if (resumed || resized) {
        updateSize();
        // A new cell size (a font zoomed) or terminal height gives the picture a new area.
        if (!plain_ && haveFrame_ && !frameIsText_ && picture_ != PictureKind::Art && !(currentArea() == imageArea_))
            buildImage();
        if (!plain_) repaint();
    }
}

void TerminalFrontEnd::present(const Console& console) {
    handleSignals(false);
    if (outputDead_) return;
    if (plain_) {
        presentPlain(console);
        return;
    }
    const bool text = console.mode() == ScreenMode::Text;
    const uint64_t version = text ? console.screen.version() : console.graphics.version();
    if (haveFrame_ && text == frameIsText_ && version == frameVersion_) return;  // nothing new to show
    haveFrame_ = true;
    frameIsText_ = text;
    frameVersion_ = version;
    if (text) {
        textGlyphs(console.screen, utf8_, grid_, cursor_);
        frameIsImage_ = false;
    } else {
        lastPicture_ = capturePicture(console.graphics);
        buildImage();
        if (!frameIsImage_) {
            artGlyphs(lastPicture_, art_, grid_);
            cursor_ = CursorState{1, 1, false};
        }
    }
    show();
}

PictureArea TerminalFrontEnd::currentArea() const {
    return pictureArea(picture_ == PictureKind::Sixel, cellWidth_, cellHeight_, rows_);
}

void TerminalFrontEnd::buildImage() {
    image_.clear();
    imageArea_ = currentArea();
    if (picture_ == PictureKind::Kitty) {
        // Drawn at the pixels of the 80x25 cells, so that the terminal shows it without scaling.
        image_ = kittyImage(imageArea_.width > 0 ? scaledTo(lastPicture_, imageArea_.width, imageArea_.height)
                                                 : lastPicture_, 1);
    } else if (picture_ == PictureKind::Sixel) {
        // A sixel image keeps its pixel size. Cell size unknown: as drawn, a 200-line picture
        // with its lines doubled so that it keeps its shape.
        if (imageArea_.width > 0) image_ = sixelImage(scaledTo(lastPicture_, imageArea_.width, imageArea_.height));
        else if (lastPicture_.height <= 200) image_ = sixelImage(scaledTo(lastPicture_, lastPicture_.width, lastPicture_.height * 2));
        else image_ = sixelImage(lastPicture_);
    }
    frameIsImage_ = !image_.empty();
}

void TerminalFrontEnd::show() {
    if (small_) {
        if (shown_ != Shown::Notice) showNotice();
        return;
    }
    if (!haveFrame_) return;
    std::string out;
    if (frameIsImage_) {
        if (shown_ != Shown::Image) {
            // The cells in the picture's background colour, so that what the image leaves
            // uncovered (the last row under a sixel image, a strip below it) matches it.
            out += "\x1b[0m\x1b[" + sgrParameters(writer_.mode(), 7, lastPicture_.background, false) + 'm';
            for (int r = 1; r <= kGridRows; ++r) out += "\x1b[" + std::to_string(r) + "H" + std::string(kGridColumns, ' ');
        }
        out += "\x1b[?25l\x1b[H";
        out += image_;
        if (picture_ == PictureKind::Kitty) kittyOnScreen_ = true;
        writer_.invalidate();  // the cells under the picture are no longer what the writer sent
        shown_ = Shown::Image;
    } else {
        if (kittyOnScreen_) {
            out += kittyDeleteImages();
            kittyOnScreen_ = false;
        }
        if (shown_ != Shown::Grid) writer_.invalidate();
        writer_.write(grid_, cursor_, out);
        shown_ = Shown::Grid;
    }
    writeOut(out);
}

void TerminalFrontEnd::repaint() {
    shown_ = Shown::Nothing;
    writer_.invalidate();
    show();
}

void TerminalFrontEnd::showNotice() {
    std::string out;
    if (kittyOnScreen_) {
        out += kittyDeleteImages();
        kittyOnScreen_ = false;
    }
    out += "\x1b[0m\x1b[2J\x1b[H\x1b[?25l";
    const std::string text = "VOLTARIS needs a terminal of at least 80 columns and 25 rows; this one has " +
                             std::to_string(columns_) + " columns and " + std::to_string(rows_) +
                             " rows. Please enlarge the window.";
    out += wrapped(text, columns_, rows_);
    writeOut(out);
    writer_.invalidate();
    shown_ = Shown::Notice;
}

void TerminalFrontEnd::presentPlain(const Console& console) {
    const bool text = console.mode() == ScreenMode::Text;
    const uint64_t version = text ? console.screen.version() : console.graphics.version();
    if (haveFrame_ && text == frameIsText_ && version == frameVersion_) return;
    haveFrame_ = true;
    frameIsText_ = text;
    frameVersion_ = version;
    if (text) textGlyphs(console.screen, utf8_, grid_, cursor_);
    else artGlyphs(capturePicture(console.graphics), art_, grid_);
    std::string out;
    for (int r = 0; r < kGridRows; ++r) {
        std::string line;
        for (int c = 0; c < kGridColumns; ++c) appendChar(line, grid_[r * kGridColumns + c].ch, utf8_);
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + '\n';
    }
    out += '\n';
    writeOut(out);
}

bool TerminalFrontEnd::readInput() {
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(in_, buf, sizeof buf);
        if (n > 0) {
            decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
            lastByte_ = Clock::now();
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;  // end of input, or the terminal hung up
    }
}

std::string TerminalFrontEnd::takeKey() {
    if (decoder_.takeBeeps() > 0) beep();
    return decoder_.nextKey();
}

std::string TerminalFrontEnd::readKey(int timeoutMs) {
    handleSignals(true);
    if (decoder_.hasKey()) return takeKey();
    const bool forever = timeoutMs < 0;
    const auto deadline = Clock::now() + milliseconds(std::max(timeoutMs, 0));
    const int sigFd = terminal_restore::signalFd();
    for (;;) {
        if (inputClosed_) {
            decoder_.timeout();
            if (decoder_.hasKey()) return takeKey();
            throw ProgramEnd{kInputEndedStatus};  // no key can ever come: end rather than wait forever
        }
        int wait = forever ? -1 : millisecondsUntil(deadline);
        if (decoder_.incomplete()) {
            const int escape = millisecondsUntil(lastByte_ + kEscapeWait);
            wait = wait < 0 ? escape : std::min(wait, escape);
        }
        pollfd fds[2] = {{in_, POLLIN, 0}, {sigFd, POLLIN, 0}};
        const int n = ::poll(fds, sigFd >= 0 ? 2 : 1, wait);
        if (n < 0 && errno != EINTR) inputClosed_ = true;
        handleSignals(true);
        if (n > 0 && fds[0].revents != 0 && !readInput()) inputClosed_ = true;
        if (decoder_.takeBeeps() > 0) beep();
        if (decoder_.incomplete() && Clock::now() >= lastByte_ + kEscapeWait) decoder_.timeout();
        // Keys pressed while the too-small notice hides the screen would act on it unseen.
        while (shown_ == Shown::Notice && decoder_.hasKey()) {
            takeKey();
            beep();
        }
        if (decoder_.hasKey()) return takeKey();
        if (!forever && Clock::now() >= deadline && !inputClosed_) return {};
    }
}

void TerminalFrontEnd::discardKeys() {
    // From a terminal, what was typed ahead is read and dropped; keys from a pipe or a file
    // are a script, not typing ahead, so they stay.
    if (inTty_) {
        for (int i = 0; i < 64; ++i) {
            pollfd p{in_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || p.revents == 0) break;
            if (!readInput()) {
                inputClosed_ = true;
                break;
            }
        }
    }
    decoder_.discardKeys();
    decoder_.takeBeeps();
}

void TerminalFrontEnd::beep() {
    if (outTty_) writeOut("\a");
}

void TerminalFrontEnd::playTune(const Tune& tune) {
    // No tone generator: the tune is silent but takes its time, as the program expects.
    if (tune.totalSeconds > 0) sleep(std::min(tune.totalSeconds, 600.0));
}

double TerminalFrontEnd::secondsSinceMidnight() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    ::localtime_r(&ts.tv_sec, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ts.tv_nsec / 1e9;
}

void TerminalFrontEnd::sleep(double seconds) {
    handleSignals(true);
    if (!(seconds > 0)) return;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::min(seconds, 3600.0)));
    const int sigFd = terminal_restore::signalFd();
    for (;;) {
        const int wait = millisecondsUntil(deadline);
        if (wait <= 0) return;
        pollfd p{sigFd, POLLIN, 0};
        ::poll(&p, sigFd >= 0 ? 1 : 0, wait);
        handleSignals(true);
    }
}
