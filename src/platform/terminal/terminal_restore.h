#pragma once
// Giving the terminal back, whatever way the program ends: the saved termios settings and
// the bytes that leave the alternate screen are kept where a signal handler can use them.
// Also the signals the front end waits for (resize, resume, termination), reported through
// flags and a self-pipe that poll() can watch.
#include <csignal>
#include <string_view>
#include <termios.h>

namespace terminal_restore {

// Remembers the terminal as it was (saved, for inFd; null when input is no terminal) and
// the raw settings in use, and what to send to outFd (-1: nothing) when giving it back.
// Installs atexit, std::set_terminate and the signal handlers on first use.
void activate(int inFd, const termios* saved, const termios* raw, int outFd, std::string_view restoreBytes);
// Gives the terminal back now (async-signal-safe; does nothing when not active).
void restore();
// Enters raw mode again after a suspension (not from a signal handler).
void reenter(std::string_view enterBytes);
// Puts the default signal actions back (the front end is gone).
void deactivate();

// The read end of the self-pipe; readable after any of the signals below.
int signalFd();
void drainSignalFd();
// Set by SIGWINCH and SIGCONT; cleared by the taker.
bool takeResized();
bool takeResumed();
// The termination signal seen (SIGTERM, SIGHUP or SIGINT), 0 when none.
int terminateSignal();

}  // namespace terminal_restore
