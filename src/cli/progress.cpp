#include "cli/progress.h"

#include <cstdio>

namespace voltaris::cli {

namespace {
constexpr auto kDelay = std::chrono::seconds(1);
constexpr auto kInterval = std::chrono::milliseconds(250);
constexpr int kBarWidth = 30;
}  // namespace

Progress::Progress(bool enabled) : enabled_(enabled), start_(std::chrono::steady_clock::now()) {
    if (enabled_) thread_ = std::thread([this] { run(); });
}

Progress::~Progress() {
    if (!enabled_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (shown_) {
        std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
        std::fflush(stderr);
    }
}

void Progress::phase(const std::string& name) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    phase_ = name;
    done_ = total_ = 0;
}

void Progress::update(std::size_t done, std::size_t total) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = done;
    total_ = total;
}

void Progress::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, kDelay, [this] { return stop_; })) return;
    while (!stop_) {
        draw(lock);
        wake_.wait_for(lock, kInterval, [this] { return stop_; });
    }
}

void Progress::draw(std::unique_lock<std::mutex>&) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_).count();
    std::string line = "voltaris sweep: " + phase_;
    if (total_ > 0) {
        const int filled = int(double(done_) / double(total_) * kBarWidth);
        line += " [";
        line += std::string(std::size_t(filled), '#');
        line += std::string(std::size_t(kBarWidth - filled), ' ');
        line += "] ";
        line += std::to_string(done_);
        line += '/';
        line += std::to_string(total_);
        line += " buses";
    }
    line += ' ';
    line += std::to_string(seconds);
    line += " s";
    if (line == last_) return;  // only what changed goes to the terminal
    last_ = line;
    const std::size_t width = line.size();
    if (width < width_) line += std::string(width_ - width, ' ');
    width_ = std::max(width_, width);
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    shown_ = true;
}

}  // namespace voltaris::cli
