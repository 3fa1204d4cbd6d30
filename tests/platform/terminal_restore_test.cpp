// The terminal front end on a pseudo terminal of its own, in a child process: raw mode while
// it runs, and the terminal exactly as it was after every way of ending.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/program_error.h"
#include "platform/terminal/terminal_front_end.h"

namespace {

// The child acts out one of these once its front end is up. The test table pairs each with the
// status the parent should collect.
enum class Ending { Destructor, Exit, Sigterm, Sighup, Sigsegv, StdTerminate, CtrlC };

// If setup fails, started stays false and the other members keep their zeros. The test asserts
// started first, so those zeros are not compared as if they were real settings.
struct Outcome {
    bool started = false;
    termios running{};  // the settings while the front end runs
    termios after{};
    int status = 0;     // as from waitpid
    std::string output;
};

// The child's side: the pseudo terminal becomes its controlling terminal, stdin and stdout.
[[noreturn]] void child(const char* slaveName, int ready, int go, Ending how) {
    ::setsid();
    // The child must lead a session of its own before TIOCSCTTY, because only a session leader
    // without a controlling terminal can acquire one.
    const int tty = ::open(slaveName, O_RDWR);
    // Codes 90 to 94 mark a failure inside the child. None matches an expected code: 0, 7, 128 +
    // SIGTERM = 143 or 128 + SIGHUP = 129.
    if (tty < 0) ::_exit(90);
    ::ioctl(tty, TIOCSCTTY, 0);
    ::dup2(tty, 0);
    ::dup2(tty, 1);
    const int quiet = ::open("/dev/null", O_WRONLY);  // std::terminate's message
    if (quiet >= 0) ::dup2(quiet, 2);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("TMUX", "test", 1);  // no device-attributes question
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::unsetenv("KITTY_WINDOW_ID");
    ::unsetenv("NO_COLOR");
    int code = 0;
    {
        // The inner scope makes the destructor run before the final _exit, which by itself runs
        // neither destructors nor atexit handlers.
        TerminalFrontEnd frontEnd;
        char c = 1;
        // A two-way handshake: the first byte says the front end is up, then the child waits until
        // the parent has read the running settings and typed any keys.
        if (::write(ready, &c, 1) != 1 || ::read(go, &c, 1) != 1) ::_exit(91);
        switch (how) {
        case Ending::Destructor:
            break;
        case Ending::Exit:
            std::exit(0);  // no unwinding: atexit gives the terminal back
        case Ending::Sigterm:
        case Ending::Sighup:
            ::raise(how == Ending::Sigterm ? SIGTERM : SIGHUP);
            // The signal is already raised when readKey starts waiting without limit, so it has to
            // throw ProgramEnd; a returned key gives 92. The catch sits inside the scope of
            // frontEnd, whose destructor still runs afterwards.
            try {
                frontEnd.readKey(-1);
                code = 92;
            } catch (const ProgramEnd& e) {
                code = e.status;
            }
            break;
        case Ending::Sigsegv:
            ::raise(SIGSEGV);
            ::_exit(93);
        case Ending::StdTerminate:
            std::terminate();
        case Ending::CtrlC: {
            // The parent types Ctrl-C and Ctrl-\: keys, not signals.
            const std::string a = frontEnd.readKey(5000), b = frontEnd.readKey(5000);
            code = a == "\x03" && b == "\x1c" ? 7 : 94;
            break;
        }
        }
    }
    ::_exit(code);
}

// A hang-up also makes poll return a positive count, so true may mean end of file rather than
// data. Callers therefore check what read returns.
bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

Outcome runInPseudoTerminal(Ending how, termios& before) {
    Outcome out;
    // O_NOCTTY keeps the test process from taking this terminal as its own controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return out;
    const std::string slaveName = ::ptsname(master);
    // This descriptor stays open until the end, so the settings can still be read after the child
    // has gone.
    const int slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);  // to read its settings
    // A new pseudo terminal reports a size of zero, so 30 rows by 100 columns are set before the
    // fork.
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = 100;
    ::ioctl(slave, TIOCSWINSZ, &ws);
    ::tcgetattr(slave, &before);
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return out;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master);
        ::close(slave);
        child(slaveName.c_str(), ready[1], go[0], how);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    // The parent has closed its copy of the write end, so a child that dies early causes end of
    // file at once: read returns 0 and started stays false without the full five seconds.
    out.started = readable(ready[0], 5000) && ::read(ready[0], &c, 1) == 1;
    ::tcgetattr(slave, &out.running);
    // The keys go in only after raw mode is confirmed and before the go byte. Under default
    // settings the terminal driver would turn them into SIGINT and SIGQUIT instead of queuing
    // them.
    if (how == Ending::CtrlC) {
        [[maybe_unused]] ssize_t w = ::write(master, "\x03\x1c", 2);
    }
    [[maybe_unused]] ssize_t w = ::write(go[1], "g", 1);
    // Collect what the child writes until it has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reading and the non-blocking wait alternate because a child that fills the terminal's buffer
    // would block in write and never end if the parent only waited.
    for (;;) {
        if (readable(master, 20)) {
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) out.output.append(buf, static_cast<std::size_t>(n));
        }
        if (::waitpid(pid, &out.status, WNOHANG) == pid) break;
        // A child stuck for ten seconds is killed, and the blocking wait then reaps it. No row of
        // the table expects SIGKILL.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &out.status, 0);
            break;
        }
    }
    // Bytes written just before the end can still be queued after waitpid succeeds, and the
    // restoring sequence is among the last, so the rest is drained without waiting.
    while (readable(master, 0)) {
        char buf[4096];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.output.append(buf, static_cast<std::size_t>(n));
    }
    ::tcgetattr(slave, &out.after);
    ::close(ready[0]);
    ::close(go[1]);
    ::close(slave);
    ::close(master);
    return out;
}

// Compares the four flag words and every control character. Line speeds are left out.
bool sameSettings(const termios& a, const termios& b) {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag)
        return false;
    for (int i = 0; i < NCCS; ++i)
        if (a.c_cc[i] != b.c_cc[i]) return false;
    return true;
}

TEST(TerminalRestore, EveryEndingGivesTheTerminalBack) {
    struct Case {
        const char* what;
        Ending how;
        int exitCode;   // -1: ends by the signal below
        int signal;
    } cases[] = {
        {"destructor", Ending::Destructor, 0, 0},
        {"exit without unwinding", Ending::Exit, -2, 0},  // any exit code
        {"SIGTERM leaves in order", Ending::Sigterm, 128 + SIGTERM, 0},
        {"SIGHUP leaves in order", Ending::Sighup, 128 + SIGHUP, 0},
        {"SIGSEGV", Ending::Sigsegv, -1, SIGSEGV},
        {"std::terminate", Ending::StdTerminate, -1, SIGABRT},
        {"Ctrl-C and Ctrl-\\ are keys", Ending::CtrlC, 7, 0},
    };
    for (const Case& c : cases) {
        termios before{};
        const Outcome o = runInPseudoTerminal(c.how, before);
        ASSERT_TRUE(o.started) << c.what;
        EXPECT_EQ(o.running.c_lflag & (ICANON | ECHO), 0u) << c.what;
        EXPECT_NE(o.running.c_lflag & ISIG, 0u) << c.what << ": Ctrl-Z still suspends";
        EXPECT_EQ(o.running.c_cc[VINTR], _POSIX_VDISABLE) << c.what;
        EXPECT_EQ(o.running.c_cc[VQUIT], _POSIX_VDISABLE) << c.what;
        EXPECT_TRUE(sameSettings(o.after, before)) << c.what;
        if (c.exitCode >= 0) {
            EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == c.exitCode) << c.what << " " << o.status;
        } else if (c.exitCode == -1) {
            EXPECT_TRUE(WIFSIGNALED(o.status) && WTERMSIG(o.status) == c.signal) << c.what << " " << o.status;
        }
        EXPECT_NE(o.output.find("\x1b[?1049h"), std::string::npos) << c.what;
        // Alternate screen left, cursor shown, autowrap back on, colours reset: in that order
        // after the alternate screen was entered.
        const std::size_t enter = o.output.find("\x1b[?1049h");
        // Searching from the end finds the last restore, so an earlier one cannot stand in for it.
        const std::size_t leave = o.output.rfind("\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l");
        EXPECT_TRUE(leave != std::string::npos && leave > enter) << c.what;
    }
}

}  // namespace
