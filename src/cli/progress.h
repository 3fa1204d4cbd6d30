#pragma once
// A progress line on standard error for work that takes more than a second: the phase,
// the time taken and, while faults are being solved, a bar of the buses done. It is drawn
// by a thread of its own, so that it moves while the engine factorizes, and only when it is
// enabled (standard error is a terminal). The line is cleared when the work ends.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace voltaris::cli {

class Progress {
public:
    explicit Progress(bool enabled);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void phase(const std::string& name);
    void update(std::size_t done, std::size_t total);

private:
    void run();
    void draw(std::unique_lock<std::mutex>& lock);

    bool enabled_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false, shown_ = false;
    std::string phase_, last_;
    std::size_t done_ = 0, total_ = 0;
    std::size_t width_ = 0;  // of the line last drawn
    std::chrono::steady_clock::time_point start_;
    std::thread thread_;
};

}  // namespace voltaris::cli
