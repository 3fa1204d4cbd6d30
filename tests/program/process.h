#pragma once
// Runs a program as a user would start it, in a child process: each of descriptors 0..2
// closed, /dev/null, a file or a pseudo terminal; waits a bounded time, then kills it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace program_test {

enum class Stream { Closed, DevNull, File, PseudoTerminal };

struct Launch {
    std::vector<std::string> argv;
    Stream in = Stream::DevNull, out = Stream::File, err = Stream::File;
    std::string folder;                // working directory; "" keeps the test's
    std::vector<std::string> env;      // NAME=value added to the test's environment
    int timeoutSeconds = 20;
};

struct Outcome {
    bool timedOut = false;
    int exitStatus = -1;               // -1 unless it exited
    std::string out, err, terminal;    // the files of descriptors 1 and 2; what the terminal got
    bool terminalUnchanged = true;     // its settings after the run equal those before
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

inline Outcome run(const Launch& launch, const std::string& scratch) {
    Outcome result;
    std::filesystem::create_directories(scratch);
    const std::string outPath = scratch + "/stdout", errPath = scratch + "/stderr";
    const bool pty = launch.in == Stream::PseudoTerminal || launch.out == Stream::PseudoTerminal ||
                     launch.err == Stream::PseudoTerminal;
    int master = -1, slave = -1;
    std::string slaveName;
    termios before{};
    if (pty) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return result;
        slaveName = ::ptsname(master);
        slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);  // kept to read its settings
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        ::ioctl(slave, TIOCSWINSZ, &ws);
        ::tcgetattr(slave, &before);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        int tty = -1;
        if (pty) {
            ::setsid();
            tty = ::open(slaveName.c_str(), O_RDWR);
            ::ioctl(tty, TIOCSCTTY, 0);
        }
        const Stream kinds[3] = {launch.in, launch.out, launch.err};
        const std::string files[3] = {"/dev/null", outPath, errPath};
        for (int fd = 0; fd <= 2; ++fd) {
            int source = -1;
            switch (kinds[fd]) {
            case Stream::Closed: break;
            case Stream::DevNull: source = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY); break;
            case Stream::File: source = ::open(files[fd].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); break;
            case Stream::PseudoTerminal: source = ::dup(tty); break;
            }
            if (source >= 0 && source != fd) {
                ::dup2(source, fd);
                ::close(source);
            }
        }
        for (int fd = 0; fd <= 2; ++fd)
            if (kinds[fd] == Stream::Closed) ::close(fd);
        for (int fd = 3; fd < 256; ++fd) ::close(fd);
        if (!launch.folder.empty() && ::chdir(launch.folder.c_str()) != 0) ::_exit(126);
        for (const std::string& e : launch.env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(launch.timeoutSeconds);
    for (;;) {
        if (master >= 0) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char buf[4096];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0) result.terminal.append(buf, static_cast<std::size_t>(n));
            }
        } else {
            ::usleep(10000);
        }
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
    }
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (pty) {
        for (;;) {
            pollfd p{master, POLLIN, 0};
            char buf[4096];
            if (::poll(&p, 1, 0) <= 0) break;
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            result.terminal.append(buf, static_cast<std::size_t>(n));
        }
        termios after{};
        ::tcgetattr(slave, &after);
        result.terminalUnchanged = sameSettings(before, after);
        ::close(slave);
        ::close(master);
    }
    if (launch.out == Stream::File) result.out = readFile(outPath);
    if (launch.err == Stream::File) result.err = readFile(errPath);
    return result;
}

}  // namespace program_test
